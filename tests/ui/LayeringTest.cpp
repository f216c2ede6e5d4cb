// The editor's layers point one way: the controls and panels know parameters, the key split and
// the engine's static tables, never the processor or the editor that owns them; the sand's
// simulation holds no window code, and its painter knows neither the editor nor the processor;
// the decoder program knows nothing of the plug-in; the shared kit knows nothing of this product.
#include <juce_core/juce_core.h>
#include "TestFolders.h"

#include <gtest/gtest.h>

namespace
{
/** The include lines of the given files that name any of `forbidden`, except the allowed ones. */
juce::StringArray offendingIncludes (const juce::Array<juce::File>& files, std::initializer_list<const char*> forbidden,
                                     std::initializer_list<const char*> allowed = {})
{
    juce::StringArray found;
    for (const auto& f : files)
    {
        juce::StringArray lines;
        f.readLines (lines);
        for (const auto& line : lines)
        {
            if (! line.trimStart().startsWith ("#include"))
                continue;
            bool isAllowed = false;
            for (auto* a : allowed)
                isAllowed = isAllowed || line.contains (a);
            for (auto* name : forbidden)
                if (line.contains (name) && ! isAllowed)
                    found.add (f.getFileName() + ": " + line.trim());
        }
    }
    return found;
}

juce::File sourceFolder (const char* name) { return veldrin::test::testsFolder().getSiblingFile ("source").getChildFile (name); }

juce::Array<juce::File> codeIn (const char* folder)
{
    return sourceFolder (folder).findChildFiles (juce::File::findFiles, false, "*.h;*.cpp;*.inl");
}
} // namespace

TEST (Layering, ControlsAndPanelsKnowNeitherTheProcessorNorTheEditor)
{
    auto files = codeIn ("ui");
    ASSERT_GT (files.size(), 10);
    EXPECT_EQ (offendingIncludes (files, { "editor/", "plugin/" }, { "plugin/KeySplit.h" }).joinIntoString ("\n"), "");

    // The world slot and the wave picker live beside the editor but need no processor either.
    juce::Array<juce::File> slotAndPicker;
    for (auto* name : { "WorldSlot.h", "WorldSlot.cpp", "WavePicker.h", "WavePicker.cpp" })
        slotAndPicker.add (sourceFolder ("editor").getChildFile (name));
    EXPECT_EQ (offendingIncludes (slotAndPicker, { "VeldrinAudioProcessor" }).joinIntoString ("\n"), "");
}

TEST (Layering, TheSharedKitKnowsNothingOfTheProduct)
{
    auto files = codeIn ("family");
    ASSERT_GT (files.size(), 4);
    EXPECT_EQ (offendingIncludes (files, { "plugin/", "engine/", "analysis/", "ui/", "editor/", "Veldrin" }).joinIntoString ("\n"), "");
}

TEST (Layering, TheAudioSideIncludesNoWindowCode)
{
    juce::Array<juce::File> files;
    for (auto* folder : { "plugin", "engine", "analysis" })
        files.addArray (codeIn (folder));
    // The processor creates the editor, so its own file may name it; nothing else below the window
    // may. The kit's readers of outside bytes and its platform seams hold no window code and serve
    // both sides.
    const auto found = offendingIncludes (files, { "editor/", "ui/", "family/" },
                                          { "family/PlainXml.h", "family/BoundedFileReading.h", "family/RegularFiles.h",
                                            "family/BinaryLocation.h", "family/UserFolders.h" });
    for (const auto& line : found)
        EXPECT_TRUE (line.startsWith ("VeldrinAudioProcessor.cpp:")) << line;
}

TEST (Layering, TheSandsSimulationHoldsNoWindowCodeAndItsPainterNoEditor)
{
    const auto sand = codeIn ("sand");
    ASSERT_GT (sand.size(), 10);
    juce::Array<juce::File> simulation;
    for (const auto& f : sand)
        if (! f.getFileName().startsWith ("SandPainter") && ! f.getFileName().startsWith ("SandBlend"))
            simulation.add (f);
    ASSERT_GT (simulation.size(), 8);
    EXPECT_EQ (offendingIncludes (simulation, { "juce_gui", "juce_graphics", "SandPainter", "SandBlend", "editor/", "ui/",
                                                "family/", "plugin/" }).joinIntoString ("\n"), "");
    EXPECT_EQ (offendingIncludes (sand, { "editor/", "plugin/", "standalone/" }).joinIntoString ("\n"), "");
}

TEST (Layering, TheDecoderProgramKnowsNothingOfThePlugIn)
{
    const auto files = codeIn ("decoder");
    ASSERT_GT (files.size(), 8);
    // It shares the kit's one way of opening files with the plug-in, and nothing else.
    EXPECT_EQ (offendingIncludes (files, { "plugin/", "engine/", "analysis/", "editor/", "ui/", "sand/", "standalone/", "family/" },
                                  { "family/RegularFiles.h", "family/BoundedFileReading.h" }).joinIntoString ("\n"), "");

    // The plug-in, in turn, takes only the protocol they speak from the decoder's folder.
    juce::Array<juce::File> pluginSide;
    for (auto* folder : { "plugin", "engine", "analysis", "editor", "ui", "sand", "standalone" })
        pluginSide.addArray (codeIn (folder));
    EXPECT_EQ (offendingIncludes (pluginSide, { "decoder/" }, { "decoder/DecoderProtocol.h" }).joinIntoString ("\n"), "");
}
