#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace veldrin
{

/** Stands in for a child control of the editor whose own class is not in this build yet: it takes
    its place, bounds, visibility and tooltip, carries the values the editor hands to it and
    forwards plain clicks to the callbacks the editor wires. It draws nothing. */
struct PlaceholderChild : juce::Component, juce::SettableTooltipClient
{
    // What the editor writes on every repaint.
    float glow = 0.4f;
    float flash = 0.0f, flashScale = 0.6f;
    int step = 0;
    float clock = 0.0f;
    bool hasSound = false, dragOver = false;
    juce::String text;

    std::function<void()> onClick, onMenu, onButton, onClose;

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (e.mods.isPopupMenu())
        {
            if (onMenu) onMenu();
            return;
        }
        if (e.getDistanceFromDragStart() > 4)
            return;
        if (onClick) onClick();
        else if (onClose) onClose();
    }
};

/** Stands in for the world browser: its file tree (over a folder list that is never scanned) and
    the three callbacks the editor wires. */
struct PlaceholderBrowser : PlaceholderChild
{
    PlaceholderBrowser() { addAndMakeVisible (tree); }
    void resized() override { tree.setBounds (getLocalBounds().reduced (6, 98)); }

    std::function<void (const juce::File&)> onPreview, onChoose;
    juce::TimeSliceThread thread { "Browser files" };
    juce::DirectoryContentsList list { nullptr, thread };
    juce::FileTreeComponent tree { list };
};

} // namespace veldrin
