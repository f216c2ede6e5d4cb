/*
 * Ties each slot to a parameter by name and copies the values for a block; bind must come first,
 * since snapshot follows the stored pointers without testing them.
 */
#include "plugin/RawParameters.h"

namespace veldrin
{

const char* RawParameters::idOf (int slot) noexcept
{
    static constexpr const char* ids[] = {
#define VELDRIN_RAW_PARAMETER_NAME(name) #name,
        VELDRIN_RAW_PARAMETERS (VELDRIN_RAW_PARAMETER_NAME)
#undef VELDRIN_RAW_PARAMETER_NAME
    };
    return juce::isPositiveAndBelow (slot, (int) count) ? ids[slot] : "";
}

void RawParameters::bind (juce::AudioProcessorValueTreeState& parameters)
{
    for (int slot = 0; slot < count; ++slot)
    {
        // An ID the tree does not know gives a null pointer, so each slot's name must match its ID
        // in the layout exactly.
        slots[(size_t) slot] = parameters.getRawParameterValue (idOf (slot));
        jassert (slots[(size_t) slot] != nullptr);
    }
}

RawParameters::Snapshot RawParameters::snapshot() const noexcept
{
    Snapshot s;
    for (size_t slot = 0; slot < slots.size(); ++slot)
        s.values[slot] = slots[slot]->load (std::memory_order_relaxed);
    return s;
}

} // namespace veldrin
