/*
 * Gives drawn controls the values and handlers that assistive technology reads and operates. A
 * parameter's value is read straight from the parameter but written through the control's
 * attachment, and a change typed as text ends in the same numeric setter, so clamping, snapping
 * and the host gesture happen in one place. The classes stay private to this file, and callers get
 * them through the factory functions as JUCE interfaces.
 */
#include "ui/ControlAccessibility.h"

namespace veldrin
{

namespace
{
class ParameterValue final : public juce::AccessibilityValueInterface
{
public:
    ParameterValue (juce::RangedAudioParameter& p, juce::ParameterAttachment& a, std::function<juce::String()> t)
        : parameter (p), attachment (a), text (std::move (t)) {}

    bool isReadOnly() const override { return false; }

    double getCurrentValue() const override
    {
        // The parameter stores 0 to 1; the conversion puts the number on the same scale as
        // `getRange`.
        return parameter.convertFrom0to1 (parameter.getValue());
    }

    juce::String getCurrentValueAsString() const override { return text(); }

    void setValue (double newValue) override
    {
        const auto& range = parameter.getNormalisableRange();
        // Clamped before snapping, so a request beyond either end lands on the nearest end of the
        // range.
        const auto clamped = juce::jlimit (range.start, range.end, (float) newValue);
        attachment.setValueAsCompleteGesture (range.snapToLegalValue (clamped));
    }

    void setValueAsString (const juce::String& newValue) override
    {
        const auto trimmed = newValue.trim();
        if (dynamic_cast<juce::AudioParameterChoice*> (&parameter) != nullptr)
        {
            // A choice is set by its name, which the parameter itself turns into a normalised
            // value; `setValue` expects the parameter's units, hence the conversion.
            const auto normalised = parameter.getValueForText (trimmed);
            setValue (parameter.convertFrom0to1 (normalised));
            return;
        }
        // The readouts show whole percent of the normalised value, or the value in its unit.
        auto number = trimmed.retainCharacters ("0123456789.-+").getDoubleValue();
        // "40%" becomes 0.4 of the normalised range and is then converted to units, while "-6.0
        // dB" keeps -6.0 as it is. Percentages are held to 0 to 100 before the conversion.
        if (trimmed.containsChar ('%'))
            number = parameter.convertFrom0to1 ((float) juce::jlimit (0.0, 1.0, number / 100.0));
        setValue (number);
    }

    AccessibleValueRange getRange() const override
    {
        const auto& range = parameter.getNormalisableRange();
        // A continuous parameter has interval 0, which gives no step to move by, so a hundredth of
        // the range stands in: 0.6 for a range of -60 to 0.
        const auto interval = range.interval > 0.0f ? range.interval : (range.end - range.start) / 100.0f;
        return { { range.start, range.end }, interval };
    }

private:
    // Held by reference: the parameter and the attachment must outlive this value.
    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment& attachment;
    std::function<juce::String()> text;
};

class ReadOnlyValue final : public juce::AccessibilityTextValueInterface
{
public:
    explicit ReadOnlyValue (std::function<juce::String()> t) : text (std::move (t)) {}
    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return text(); }
    void setValueAsString (const juce::String&) override {}

private:
    std::function<juce::String()> text;
};

class ControlHandler final : public juce::AccessibilityHandler
{
public:
    using juce::AccessibilityHandler::AccessibilityHandler;

    juce::String getHelp() const override
    {
        // `getTooltip` is not a const method, so the cast is needed to call it from here. A
        // control without tooltips gives empty help.
        if (auto* client = dynamic_cast<const juce::TooltipClient*> (&getComponent()))
            return const_cast<juce::TooltipClient*> (client)->getTooltip();
        return {};
    }
};
} // namespace

std::unique_ptr<juce::AccessibilityValueInterface>
    parameterValue (juce::RangedAudioParameter& parameter,
                    juce::ParameterAttachment& attachment,
                    std::function<juce::String()> text)
{
    return std::make_unique<ParameterValue> (parameter, attachment, std::move (text));
}

std::unique_ptr<juce::AccessibilityValueInterface> readOnlyValue (std::function<juce::String()> text)
{
    return std::make_unique<ReadOnlyValue> (std::move (text));
}

std::unique_ptr<juce::AccessibilityHandler>
    controlHandler (juce::Component& control,
                    juce::AccessibilityRole role,
                    juce::AccessibilityActions actions,
                    std::unique_ptr<juce::AccessibilityValueInterface> value)
{
    // The handler takes over both the actions and the value; the caller keeps neither.
    return std::make_unique<ControlHandler> (control, role, std::move (actions),
                                             juce::AccessibilityHandler::Interfaces { std::move (value) });
}

void makeKeyboardReachable (juce::Component& control, const juce::String& title)
{
    control.setTitle (title);
    control.setWantsKeyboardFocus (true);
    // Wanting the focus would otherwise let a mouse click take it as well.
    control.setMouseClickGrabsKeyboardFocus (false);
}

} // namespace veldrin
