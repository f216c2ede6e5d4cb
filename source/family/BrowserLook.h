#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace family
{

/** The look of the file browser's tree: plain text rows on a transparent background, a soft
    rounded highlight for the selection, small white triangles for folders, a faint scroll bar. */
class BrowserLook : public juce::LookAndFeel_V4
{
public:
    BrowserLook();

    /** The browser's font: the shared face at this height with this extra kerning factor. */
    static juce::Font small (float size, float kerning);

    void drawFileBrowserRow (juce::Graphics&, int width, int height,
                             const juce::File& file, const juce::String& filename, juce::Image* icon,
                             const juce::String& fileSizeDescription, const juce::String& fileTimeDescription,
                             bool isDirectory, bool isItemSelected, int itemIndex,
                             juce::DirectoryContentsDisplayComponent&) override;

    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area,
                                   juce::Colour backgroundColour, bool isOpen, bool isMouseOver) override;

    /** The corners of the folder triangle for a box centred on `centre`: pointing down when open,
        right when closed. */
    static std::array<juce::Point<float>, 3> triangle (juce::Point<float> centre, bool isOpen);
};

} // namespace family
