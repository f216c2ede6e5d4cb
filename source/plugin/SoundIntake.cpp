// Sounds in: loading files, the built-in drone, the hand-off to the audio thread and the audition.
#include "analysis/BuiltInDrone.h"
#include "analysis/SoundCopy.h"
#include "engine/FiniteSamples.h"
#include "plugin/VeldrinAudioProcessor.h"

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

juce::String VeldrinAudioProcessor::cleanSoundName (const juce::String& name)
{
    // A name is shown in the window and written into the saved state, which must stay valid
    // XML 1.0: control characters (a file name may hold any but '/') become spaces.
    juce::String clean;
    for (auto c : name.substring (0, maxSoundNameLength))
        clean += (c < 0x20 || c == 0x7f || c == 0xfffe || c == 0xffff) ? juce::juce_wchar (' ') : c;
    return clean;
}

namespace
{
/** "rain.wav: the file is cut short" */
juce::String refusal (const juce::File& file, const juce::String& why)
{
    return VeldrinAudioProcessor::cleanSoundName (file.getFileName()) + ": " + (why.isNotEmpty() ? why : juce::String ("it cannot be read"));
}
} // namespace

bool VeldrinAudioProcessor::loadSoundFile (const juce::File& file)
{
    // Read in the decoder's own process: the file is untrusted, the host's session is not ours to risk.
    // A refused file says why, in the window: the user made it and expects it to play.
    auto sound = soundDecoder.decode (file, { longestSoundSeconds, true, shortestSoundSamples });
    if (! sound)
    {
        postSoundNotice (refusal (file, soundDecoder.getLastProblem()));
        return false;
    }
    if (publish (std::move (sound->channels.front()), sound->sampleRate, file.getFileNameWithoutExtension()))
        return true;
    postSoundNotice (refusal (file, "it could not be used as a world"));
    return false;
}

VeldrinAudioProcessor::SoundNotice VeldrinAudioProcessor::getSoundNotice() const
{
    const std::lock_guard<std::mutex> guard (noticeLock);
    return soundNotice;
}

void VeldrinAudioProcessor::postSoundNotice (const juce::String& text)
{
    const std::lock_guard<std::mutex> guard (noticeLock);
    soundNotice.text = text;
    ++soundNotice.serial;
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
    return publishCopy (veldrin::sixteenBitCopy (samples), rate, name);
}

bool VeldrinAudioProcessor::publishCopy (std::vector<juce::int16> copy, double rate, const juce::String& name)
{
    if (! isSaneSampleRate (rate) || copy.empty())
        return false;

    // The world is analysed from the very samples the state saves, so that a project reopened
    // plays the world it played when it was saved, bit for bit.
    auto source = std::make_shared<veldrin::TonalSource>();
    source->analyse (veldrin::samplesOfCopy (copy), rate);
    publishSource (std::move (source), std::move (copy), rate, cleanSoundName (name));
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
    auto sound = soundDecoder.decode (file, { 12.0, false, 64 });
    if (! sound)
    {
        postSoundNotice (refusal (file, soundDecoder.getLastProblem()));
        return;
    }

    auto clip = std::make_shared<PreviewData>();
    clip->left = std::move (sound->channels[0]);
    if (sound->channels.size() >= 2)
        clip->right = std::move (sound->channels[1]);
    clip->sampleRate = sound->sampleRate;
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
        // Added after the limiter: a loud file heard over a playing instrument must still stay
        // within full scale.
        outLeft[i] = juce::jlimit (-1.0f, 1.0f, outLeft[i] + 0.8f * (clip.left[(size_t) index] * (1.0f - f) + clip.left[(size_t) index + 1] * f));
        outRight[i] = juce::jlimit (-1.0f, 1.0f, outRight[i] + 0.8f * (right[(size_t) index] * (1.0f - f) + right[(size_t) index + 1] * f));
        previewPosition += step;
    }
}

VeldrinAudioProcessor::SavedSound VeldrinAudioProcessor::getSavedSound() const
{
    const std::lock_guard<std::mutex> guard (intakeLock);
    return { soundCopy, soundRate, soundName, builtIn.load() };
}
