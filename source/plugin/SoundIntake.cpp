// Sounds in: loading files, the built-in drone, the hand-off to the audio thread and the audition.
#include "analysis/BuiltInDrone.h"
#include "engine/FiniteSamples.h"
#include "plugin/VeldrinAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

/** An uncompressed file whose header promises more sample data than the file holds: its readers
    would quietly fill the missing part with silence. */
bool isTruncatedPcm (const juce::AudioFormatReader& reader, const juce::File& file)
{
    const auto format = reader.getFormatName();
    if (! format.containsIgnoreCase ("WAV") && ! format.containsIgnoreCase ("AIFF"))
        return false;
    const auto dataBytes = reader.lengthInSamples * (juce::int64) reader.numChannels * (juce::int64) (reader.bitsPerSample / 8);
    return file.getSize() < dataBytes;
}

/** Reads up to `maxSeconds` of every channel; false when the reader cannot deliver them. */
bool readStart (juce::AudioFormatReader& reader, double maxSeconds, juce::AudioBuffer<float>& into)
{
    const auto n = (int) std::min<juce::int64> (reader.lengthInSamples, (juce::int64) (reader.sampleRate * maxSeconds));
    const int channels = (int) reader.numChannels;
    if (n <= 0 || channels <= 0)
        return false;
    into.setSize (channels, n);
    return reader.read (&into, 0, n, 0, true, true);
}
} // namespace

template <typename T>
void VeldrinAudioProcessor::retire (RetireList<T>& list, std::shared_ptr<const T>& current, juce::uint32 maxAge, const T* held)
{
    // Old objects are freed here, on the message side, once old enough and no longer in use.
    const auto now = juce::Time::getMillisecondCounter();
    list.erase (std::remove_if (list.begin(), list.end(),
                                [&] (const auto& entry) { return now - entry.first > maxAge && entry.second.get() != held; }),
                list.end());
    if (current != nullptr)
        list.emplace_back (now, std::move (current));
}

bool VeldrinAudioProcessor::loadSoundFile (const juce::File& file)
{
    auto reader = openReader (file);
    if (reader == nullptr || reader->lengthInSamples < 2048 || ! isSaneSampleRate (reader->sampleRate) || isTruncatedPcm (*reader, file))
        return false;

    juce::AudioBuffer<float> buffer;
    if (! readStart (*reader, 20.0, buffer))
        return false;

    std::vector<float> mono ((size_t) buffer.getNumSamples(), 0.0f);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::add (mono.data(), buffer.getReadPointer (ch), buffer.getNumSamples());
    juce::FloatVectorOperations::multiply (mono.data(), 1.0f / (float) buffer.getNumChannels(), buffer.getNumSamples());

    return publish (std::move (mono), reader->sampleRate, file.getFileNameWithoutExtension());
}

void VeldrinAudioProcessor::useBuiltInSound()
{
    const auto& drone = veldrin::BuiltInDrone::shared();
    publishSource (drone.analysis, drone.copy, veldrin::BuiltInDrone::sampleRate, "a quiet drone (built in)", true);
}

bool VeldrinAudioProcessor::publish (std::vector<float> samples, double rate, const juce::String& name)
{
    if (! isSaneSampleRate (rate) || samples.empty())
        return false;

    veldrin::cleanSamples (samples);
    auto copy = veldrin::sixteenBitCopy (samples);
    auto source = std::make_shared<veldrin::TonalSource>();
    source->analyse (std::move (samples), rate);
    publishSource (std::move (source), std::move (copy), rate, name);
    return true;
}

void VeldrinAudioProcessor::publishSource (std::shared_ptr<const veldrin::TonalSource> source, std::vector<juce::int16> copy,
                                           double copyRate, const juce::String& name, bool isBuiltIn)
{
    const std::lock_guard<std::mutex> guard (intakeLock);
    builtIn.store (isBuiltIn);
    soundCopy = std::move (copy);
    soundRate = copyRate > 0.0 ? copyRate : source->sampleRate;
    soundName = name;
    retire (retiredSources, currentSource, sourceRetireMs, heldSource.load());
    currentSource = std::move (source);
    audioSource.store (currentSource.get());
}

void VeldrinAudioProcessor::auditionFile (const juce::File& file)
{
    auto reader = openReader (file);
    if (reader == nullptr || reader->lengthInSamples < 64 || ! isSaneSampleRate (reader->sampleRate) || isTruncatedPcm (*reader, file))
        return;
    juce::AudioBuffer<float> buffer;
    if (! readStart (*reader, 12.0, buffer))
        return;

    auto clip = std::make_shared<PreviewData>();
    clip->left.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    if (buffer.getNumChannels() >= 2)
        clip->right.assign (buffer.getReadPointer (1), buffer.getReadPointer (1) + buffer.getNumSamples());
    clip->sampleRate = reader->sampleRate;
    veldrin::cleanSamples (clip->left);
    veldrin::cleanSamples (clip->right);

    const std::lock_guard<std::mutex> guard (intakeLock);
    retire (retiredPreviews, currentPreview, previewRetireMs, heldPreview.load());
    currentPreview = std::move (clip);
    previewPointer.store (currentPreview.get());
    previewGeneration.fetch_add (1);   // after the pointer: a reader that sees the generation sees the clip
}

std::shared_ptr<const veldrin::TonalSource> VeldrinAudioProcessor::getCurrentSource() const
{
    const std::lock_guard<std::mutex> guard (intakeLock);
    return currentSource;
}

juce::String VeldrinAudioProcessor::getSoundName() const
{
    const std::lock_guard<std::mutex> guard (intakeLock);
    return soundName;
}

std::pair<std::vector<juce::int16>, double> VeldrinAudioProcessor::getSoundCopy() const
{
    const std::lock_guard<std::mutex> guard (intakeLock);
    return { soundCopy, soundRate };
}

void VeldrinAudioProcessor::playAudition (juce::AudioBuffer<float>& buffer, int numSamples)
{
    const int generation = previewGeneration.load();
    if (generation != lastPreviewGeneration)
    {
        lastPreviewGeneration = generation;
        playingPreview = holdNewest (previewPointer, heldPreview);
        previewPosition = 0.0;
    }
    if (playingPreview == nullptr)
        return;

    const auto& clip = *playingPreview;
    const auto& right = clip.right.empty() ? clip.left : clip.right;
    const double step = clip.sampleRate / sampleRate;
    const auto length = (juce::int64) clip.left.size();
    auto* outLeft = buffer.getWritePointer (0);
    auto* outRight = buffer.getWritePointer (1);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto index = (juce::int64) previewPosition;
        if (index + 1 >= length)
        {
            playingPreview = nullptr;
            heldPreview.store (nullptr);
            return;
        }
        const float f = (float) (previewPosition - (double) index);
        outLeft[i] += 0.8f * (clip.left[(size_t) index] * (1.0f - f) + clip.left[(size_t) index + 1] * f);
        outRight[i] += 0.8f * (right[(size_t) index] * (1.0f - f) + right[(size_t) index + 1] * f);
        previewPosition += step;
    }
}

VeldrinAudioProcessor::SavedSound VeldrinAudioProcessor::getSavedSound() const
{
    const std::lock_guard<std::mutex> guard (intakeLock);
    return { soundCopy, soundRate, soundName, builtIn.load() };
}
