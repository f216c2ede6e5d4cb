/*
 * Holds one removed sound with the time of its removal, so that bringBack can publish it again
 * while isOffered agrees.
 */
#include "editor/RemovedSound.h"

namespace veldrin
{

void RemovedSound::keep (const VeldrinAudioProcessor& processor, juce::uint32 now)
{
    // Cleared first, so an earlier sound is not offered when the current one turns out not to be
    // kept.
    forget();
    auto saved = processor.getSavedSound();
    auto current = processor.getCurrentSource();
    if (saved.builtIn || current == nullptr)
        return;
    source = std::move (current);
    copy = std::move (saved.copy);
    rate = saved.rate;
    name = saved.name;
    keptAt = now;
}

bool RemovedSound::isOffered (const VeldrinAudioProcessor& processor, juce::uint32 now) const
{
    // Unsigned difference: correct across the counter's wrap.
    return source != nullptr && now - keptAt < offeredForMs && processor.isBuiltInSound();
}

bool RemovedSound::bringBack (VeldrinAudioProcessor& processor, juce::uint32 now)
{
    if (! isOffered (processor, now))
        return false;
    // The source and copy are moved out, so the offer can be used only once.
    processor.publishSource (std::move (source), std::move (copy), rate, name, false);
    forget();
    return true;
}

void RemovedSound::forget()
{
    source.reset();
    copy = {};
    rate = 0.0;
    name = {};
    keptAt = 0;
}

} // namespace veldrin
