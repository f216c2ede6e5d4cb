#pragma once

namespace veldrin
{

/** The voice both engines take for a new note: the first free one, else the oldest releasing
    one, else the oldest (by start order, unsigned). */
template <typename Voices>
auto& pickVoice (Voices& voices)
{
    for (auto& v : voices)
        if (! v.active)
            return v;

    auto* oldestReleasing = static_cast<decltype (&voices[0])> (nullptr);
    auto* oldest = &voices[0];
    for (auto& v : voices)
    {
        if (v.releasing && (oldestReleasing == nullptr || v.order < oldestReleasing->order))
            oldestReleasing = &v;
        if (v.order < oldest->order)
            oldest = &v;
    }
    return oldestReleasing != nullptr ? *oldestReleasing : *oldest;
}

} // namespace veldrin
