// Opens the instrument's window through JUCE's VST3 hosting, as a DAW would: its size, the
// remembered scale (resizing is what stores it), closing and reopening. The per-user settings file is redirected to
// a temporary home folder for the duration of each test.
#include "support/TempFiles.h"
#include "host/HostedInstrument.h"
#include "support/FamilySettings.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

namespace
{
struct EditorHost : ::testing::Test
{
    juce::File home = veldrin::test::uniqueTempFile ("veldrin-home");
    juce::String realHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    std::unique_ptr<juce::AudioPluginInstance> plugin;

    void SetUp() override
    {
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        plugin = veldrin::test::loadVst3 (veldrin::test::builtVst3Path());
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, 512);
    }

    void TearDown() override
    {
        plugin.reset();
        setenv ("HOME", realHome.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    juce::File settings() const { return veldrin::test::familySettingsIn (home); }
    double storedScale() const { return veldrin::test::storedScaleIn (home); }
};
} // namespace

TEST_F (EditorHost, OpensAtTheDesignSizeClosesAndReopensAtTheStoredScale)
{
    ASSERT_TRUE (plugin->hasEditor());
    {
        std::unique_ptr<juce::AudioProcessorEditor> window (plugin->createEditorIfNeeded());
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getWidth(), 760);
        EXPECT_EQ (window->getHeight(), 520);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        plugin->processBlock (buffer, midi);   // playing with the window open
        juce::MessageManager::getInstance()->runDispatchLoopUntil (60);   // a couple of animation frames
    }
    // Opened and closed without a resize by the user: no scale is written (a scale the window
    // was only fitted to must not replace the user's own).
    EXPECT_DOUBLE_EQ (storedScale(), -1.0);

    // Another instrument of the family closed at 150 %: the next window opens at that scale.
    juce::PropertiesFile file (settings(), [] { juce::PropertiesFile::Options o; o.storageFormat = juce::PropertiesFile::storeAsXML; return o; }());
    file.setValue ("scale", 1.5);
    ASSERT_TRUE (file.save());
    std::unique_ptr<juce::AudioProcessorEditor> again (plugin->createEditorIfNeeded());
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->getWidth(), 1140);
    EXPECT_EQ (again->getHeight(), 780);
    again.reset();
    EXPECT_DOUBLE_EQ (storedScale(), 1.5);

    // Closed and reopened several times while playing, nothing is left behind.
    for (int i = 0; i < 3; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> window (plugin->createEditorIfNeeded());
        ASSERT_NE (window, nullptr);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
    }
}
