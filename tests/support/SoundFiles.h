#pragma once

// Small sound files for the intake tests, made in C++ or with sox and lame.
#include "TempFiles.h"
#include "AudioFileWriting.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace veldrin::test
{

struct TempFolder
{
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::File folder = uniqueTempFile ("veldrin-test");
};

/** Channel c holds a sine at frequency × (c + 1). */
inline juce::AudioBuffer<float> tone (double rate, int length, int channels, double frequency = 330.0, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (c + 1) * i / rate));
    return buffer;
}

/** Writes a buffer with one of the framework's writers ("wav", "aiff", "flac", "ogg"). */
inline juce::File writeWith (const juce::String& format, const juce::File& file, const juce::AudioBuffer<float>& buffer,
                             double rate, int bits = 16)
{
    std::unique_ptr<juce::AudioFormat> writerFormat;
    if (format == "wav") writerFormat = std::make_unique<juce::WavAudioFormat>();
    if (format == "aiff") writerFormat = std::make_unique<juce::AiffAudioFormat>();
    if (format == "flac") writerFormat = std::make_unique<juce::FlacAudioFormat>();
    if (format == "ogg") writerFormat = std::make_unique<juce::OggVorbisAudioFormat>();
    audiofiles::writeAudioFile (*writerFormat, file, buffer, { rate, buffer.getNumChannels(), bits, format == "ogg" ? 5 : 0 });
    return file;
}

/** A 64-bit float WAV, plain or in the extensible layout. */
inline juce::File writeFloat64Wav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, bool extensible)
{
    const int channels = buffer.getNumChannels(), frames = buffer.getNumSamples();
    juce::MemoryOutputStream out;
    const int fmtSize = extensible ? 40 : 16;
    const int dataBytes = frames * channels * 8;
    out.write ("RIFF", 4);
    out.writeInt (4 + 8 + fmtSize + 8 + dataBytes);
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (fmtSize);
    out.writeShort ((short) (extensible ? 0xFFFE : 3));
    out.writeShort ((short) channels);
    out.writeInt ((int) rate);
    out.writeInt ((int) rate * channels * 8);
    out.writeShort ((short) (channels * 8));
    out.writeShort (64);
    if (extensible)
    {
        out.writeShort (22);
        out.writeShort (64);
        out.writeInt (channels == 2 ? 3 : 4);
        const unsigned char floatGuid[16] = { 3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71 };
        out.write (floatGuid, 16);
    }
    out.write ("data", 4);
    out.writeInt (dataBytes);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out.writeDouble ((double) buffer.getSample (c, i));
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

/** The 38-byte AIFF whose COMM chunk says its samples are 0 bits wide, with no sound data. */
inline juce::File writeZeroBitAiff (const juce::File& file)
{
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian (30);
    out.write ("AIFF", 4);
    out.write ("COMM", 4);
    out.writeIntBigEndian (18);
    out.writeShortBigEndian (1);        // channels
    out.writeIntBigEndian (44100);      // frames
    out.writeShortBigEndian (0);        // bits per sample
    const unsigned char rate44100[10] = { 0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0 };
    out.write (rate44100, 10);
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

/** A short AIFF whose comment chunks each claim 65535 comments they do not hold; with
    `pastTheEnd`, one last comment chunk also claims far more bytes than the file has. */
inline juce::File writeAiffWithBoastfulComments (const juce::File& file, int chunks, bool pastTheEnd = false)
{
    juce::MemoryOutputStream body;
    body.write ("AIFF", 4);
    body.write ("COMM", 4);
    body.writeIntBigEndian (18);
    body.writeShortBigEndian (1);
    body.writeIntBigEndian (4096);
    body.writeShortBigEndian (16);
    const unsigned char rate44100[10] = { 0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0 };
    body.write (rate44100, 10);
    for (int i = 0; i < chunks; ++i)
    {
        body.write ("COMT", 4);
        body.writeIntBigEndian (2);
        body.writeShortBigEndian ((short) 0xFFFF);
    }
    body.write ("SSND", 4);
    body.writeIntBigEndian (8 + 4096 * 2);
    body.writeIntBigEndian (0);
    body.writeIntBigEndian (0);
    for (int i = 0; i < 4096; ++i)
        body.writeShortBigEndian ((short) (i * 13));
    if (pastTheEnd)
    {
        body.write ("COMT", 4);
        body.writeIntBigEndian (0x7FFFFFF0);
        body.writeShortBigEndian ((short) 0xFFFF);
    }
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian ((int) body.getDataSize());
    out << body.getMemoryBlock();
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

/** Runs sox or lame; false if it is missing or fails. */
inline bool runTool (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    return process.start (arguments, 0) && process.waitForProcessToFinish (60000) && process.getExitCode() == 0;
}

/** A mono tone at `rate` through a 16-bit WAV into `file` by sox (extra options before the output). */
inline bool soxTone (const juce::File& file, double rate, const juce::StringArray& options = {}, double seconds = 1.0, double frequency = 330.0)
{
    juce::StringArray args { "sox", "-n", "-r", juce::String ((int) rate), "-c", "1" };
    args.addArray (options);
    args.addArray ({ file.getFullPathName(), "synth", juce::String (seconds), "sine", juce::String (frequency), "vol", "0.5" });
    return runTool (args);
}

/** An MP3 of a mono tone; lame picks MPEG-1 at 32–48 kHz, MPEG-2 at 16–24 kHz and MPEG-2.5 at 8–12 kHz. */
inline bool lameTone (const juce::File& mp3, double rate, double seconds = 1.0, double frequency = 330.0)
{
    const auto wav = mp3.withFileExtension ("source.wav");
    writeWith ("wav", wav, tone (rate, (int) (rate * seconds), 1, frequency), rate);
    // The rate is kept as it is (lame would otherwise resample at low bitrates).
    const bool ok = runTool ({ "lame", "--quiet", "-b", "64", "--resample", juce::String (rate / 1000.0), wav.getFullPathName(),
                               mp3.getFullPathName() });
    wav.deleteFile();
    return ok && mp3.existsAsFile();
}

/** Converts a WAV of a mono tone at `rate` with the ffmpeg program: `options` name the codec and
    the rest (".m4a" with "-c:a aac", ".caf" with "-c:a alac", …); the container follows the name. */
inline bool ffmpegTone (const juce::File& file, double rate, const juce::StringArray& options, double seconds = 1.0,
                        double frequency = 330.0, int channels = 1)
{
    const auto wav = file.withFileExtension ("source.wav");
    writeWith ("wav", wav, tone (rate, (int) (rate * seconds), channels, frequency), rate);
    juce::StringArray args { "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", wav.getFullPathName() };
    args.addArray (options);
    args.add (file.getFullPathName());
    const bool ok = runTool (args);
    wav.deleteFile();
    return ok && file.getSize() > 0;
}

/** An Ogg Opus file of a mono tone by opusenc (from opus-tools), the way most Opus files are made. */
inline bool opusencTone (const juce::File& file, double rate, double seconds = 1.0, double frequency = 330.0)
{
    const auto wav = file.withFileExtension ("source.wav");
    writeWith ("wav", wav, tone (rate, (int) (rate * seconds), 1, frequency), rate);
    const bool ok = runTool ({ "opusenc", "--quiet", wav.getFullPathName(), file.getFullPathName() });
    wav.deleteFile();
    return ok && file.getSize() > 0;
}

} // namespace veldrin::test
