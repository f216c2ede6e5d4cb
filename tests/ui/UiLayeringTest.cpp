/*
 * Reads the controls' source files as text and fails on any include line that reaches up to the
 * processor or the editor.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

// The controls know parameters and tables, never the processor or the editor that owns them.
TEST (UiLayering, ControlsIncludeNeitherTheProcessorNorTheEditor)
{
    const auto source = juce::File (VELDRIN_TEST_DATA).getParentDirectory().getChildFile ("source");
    juce::Array<juce::File> files;
    for (auto& f : source.getChildFile ("ui").findChildFiles (juce::File::findFiles, false, "*.h;*.cpp"))
        files.add (f);
    for (auto* name : { "WorldSlot.h", "WorldSlot.cpp", "WavePicker.h", "WavePicker.cpp" })
        files.add (source.getChildFile ("editor").getChildFile (name));
    // The four named files are in the list whether or not the folder search finds anything, so
    // only a count above four proves that it did.
    ASSERT_GT (files.size(), 4);

    for (auto& f : files)
    {
        juce::StringArray lines;
        f.readLines (lines);
        for (auto& line : lines)
        {
            if (! line.trimStart().startsWith ("#include"))
                continue;
            EXPECT_FALSE (line.contains ("VeldrinAudioProcessor")) << f.getFileName() << ": " << line;
            // The four files from the editor folder may include their neighbours there.
            if (f.getParentDirectory().getFileName() == "ui")
                EXPECT_FALSE (line.contains ("\"editor/")) << f.getFileName() << ": " << line;
        }
    }
}
