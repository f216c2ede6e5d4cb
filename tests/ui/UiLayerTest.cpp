#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

// The ui folder sits below the editor and beside the plug-in: it may use the key split reader and
// the engine's static tables, never the processor or anything of the editor.
TEST (UiLayer, IncludesNeitherTheProcessorNorTheEditor)
{
    const auto ui = juce::File (VELDRIN_TEST_DATA).getParentDirectory().getChildFile ("source/ui");
    ASSERT_TRUE (ui.isDirectory());

    int files = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (ui, false, "*.h;*.cpp"))
    {
        ++files;
        juce::StringArray lines;
        lines.addLines (entry.getFile().loadFileAsString());
        for (const auto& line : lines)
        {
            const auto text = line.trim();
            if (! text.startsWith ("#include"))
                continue;
            EXPECT_FALSE (text.contains ("editor/")) << entry.getFile().getFileName() << ": " << text;
            EXPECT_FALSE (text.contains ("plugin/") && ! text.contains ("plugin/KeySplit.h"))
                << entry.getFile().getFileName() << ": " << text;
        }
    }
    EXPECT_GT (files, 0);
}
