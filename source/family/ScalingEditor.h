#pragma once

#include "family/SharedSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace family
{

/** The window a host sees: it shows a content component laid out at a fixed design size, scaled
    as one picture by the window's size. The scale is kept per user in a settings file shared by
    the family of plug-ins (key "scale"), read when the window opens and written when it closes. */
class ScalingEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr double minScale = 0.7, maxScale = 2.5;

    /** Takes ownership of `content`, sized by its own constructor to its design size.
        `settingsFile` replaces the shared settings file's location (tests); empty means the
        per-user default. */
    ScalingEditor (juce::AudioProcessor& owner, juce::Component* content, juce::File settingsFile = {});
    ~ScalingEditor() override;

    /** Gives the content a new design size and resizes the window, keeping the scale. */
    void setContentSize (int width, int height);

    /** The shared settings file, freshly read. */
    std::unique_ptr<SharedSettings> sharedOptions() const;

    /** The scale a window opens at for the text stored under "scale": a number clamped to the
        limits; anything that is not a finite number (missing, "nan", "inf", words) gives 1.0. */
    static double scaleFromSettings (const juce::String& stored);

    /** The scale a window of the given design size opens at on a screen whose usable area is
        given: the stored scale, made smaller where the window and a title bar would not fit (never
        below the smallest scale; unchanged when the area is unknown or too small for any scale). */
    static double scaleThatFits (double scale, int width, int height, juce::Rectangle<int> usable);
    static constexpr int framesWidth = 16, framesHeight = 48;

    /** Where and how the family's settings file is kept (the framework's properties format). */
    static juce::PropertiesFile::Options settingsOptions();

    juce::Component* getContent() const noexcept { return content.get(); }
    /** The window width over the design width. */
    double getScale() const noexcept { return (double) getWidth() / naturalWidth; }

    void resized() override;
    /** Fills what the scaled content leaves uncovered (less than a pixel at the bottom, where the
        window's size was rounded). */
    void paint (juce::Graphics&) override;

private:
    void applyLimits();
    static juce::Rectangle<int> usableScreenArea();

    juce::File settingsFile;
    juce::Component holder;
    std::unique_ptr<juce::Component> content;
    int naturalWidth = 1, naturalHeight = 1, contentHeight = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScalingEditor)
};

} // namespace family
