#pragma once

// Writing sound files for the tools, tests and benchmarks. The one place that knows how each
// framework version wants a writer made (JUCE 8.0.9 takes an options object and owns the stream
// through a unique_ptr; earlier versions take the settings as arguments and a raw stream).
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace veldrin::audiofiles
{

#define VELDRIN_JUCE_VERSION_NUMBER (JUCE_MAJOR_VERSION * 10000 + JUCE_MINOR_VERSION * 100 + JUCE_BUILDNUMBER)

struct WriterSettings
{
    double sampleRate = 48000.0;
    int channels = 1;
    int bitsPerSample = 16;
    int quality = 0;   // the format's quality option index (Ogg Vorbis)
};

/** A writer of the format onto the stream. On success the writer owns the stream and `stream` is
    left empty; on failure `stream` is untouched. */
inline std::unique_ptr<juce::AudioFormatWriter> createWriter (juce::AudioFormat& format,
                                                              std::unique_ptr<juce::OutputStream>& stream,
                                                              const WriterSettings& settings)
{
#if VELDRIN_JUCE_VERSION_NUMBER >= 80009
    return format.createWriterFor (stream, juce::AudioFormatWriterOptions {}
                                               .withSampleRate (settings.sampleRate)
                                               .withNumChannels (settings.channels)
                                               .withBitsPerSample (settings.bitsPerSample)
                                               .withQualityOptionIndex (settings.quality));
#else
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), settings.sampleRate,
                                                                             (unsigned int) settings.channels,
                                                                             settings.bitsPerSample, {}, settings.quality));
    if (writer != nullptr)
        stream.release();
    return writer;
#endif
}

/** Writes the whole buffer to the file, replacing it; false if the file or the writer could not be
    made. The rate and bit depth come from the settings, the channel count from the buffer. */
inline bool writeAudioFile (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& buffer,
                            WriterSettings settings)
{
    file.deleteFile();
    auto fileStream = std::make_unique<juce::FileOutputStream> (file);
    if (! fileStream->openedOk())
        return false;
    std::unique_ptr<juce::OutputStream> stream (std::move (fileStream));
    settings.channels = buffer.getNumChannels();
    auto writer = createWriter (format, stream, settings);
    return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

/** A WAV file of the buffer. */
inline bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bitsPerSample = 16)
{
    juce::WavAudioFormat wav;
    return writeAudioFile (wav, file, buffer, { sampleRate, buffer.getNumChannels(), bitsPerSample, 0 });
}

} // namespace veldrin::audiofiles
