// Loads an installed copy of the instrument as a DAW would (the framework's VST3 or LV2 hosting),
// checks what the host sees and that a chord sounds. The package tests point it at the places an
// installed package or install.sh put the plug-in.
//   veldrin-installed-plugin --vst3 "<folder>/OA Veldrin.vst3" --version V
//   veldrin-installed-plugin --lv2 <folder holding OA Veldrin.lv2> --version V
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <iostream>

namespace
{
const char* const lv2Uri = "https://ollavan.audio/plugins/veldrin";

int failures = 0;

void check (bool ok, const juce::String& what)
{
    std::cout << (ok ? "ok:   " : "FAIL: ") << what << "\n";
    if (! ok)
        ++failures;
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormatManager& formats, juce::AudioPluginFormat* format,
                                                 const juce::String& identifier, juce::PluginDescription& description)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format->findAllTypesForFile (types, identifier);
    check (types.size() == 1, "one plug-in found at " + identifier + " (" + juce::String (types.size()) + ")");
    if (types.size() != 1)
        return {};
    description = *types[0];
    juce::String error;
    auto instance = formats.createPluginInstance (description, 48000.0, 512, error);
    check (instance != nullptr, "the host made an instance" + (error.isEmpty() ? juce::String() : ": " + error));
    return instance;
}

/** A chord held for a second, then let go: the peak of what it played, and whether all was finite. */
std::pair<float, bool> playChord (juce::AudioPluginInstance& plugin)
{
    plugin.setPlayConfigDetails (0, 2, 48000.0, 512);
    plugin.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    float peak = 0.0f;
    bool finite = true;
    for (int block = 0; block < 150; ++block)
    {
        juce::MidiBuffer midi;
        for (int note : { 48, 60, 64, 67 })
        {
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            if (block == 94)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        }
        buffer.clear();
        plugin.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float s = buffer.getSample (c, i);
                finite = finite && std::isfinite (s);
                peak = std::max (peak, std::abs (s));
            }
    }
    plugin.releaseResources();
    return { peak, finite };
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::String vst3, lv2Folder, version;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]), value (juce::CharPointer_UTF8 (argv[i + 1]));
        if (option == "--vst3") vst3 = value;
        else if (option == "--lv2") lv2Folder = value;
        else if (option == "--version") version = value;
    }
    if ((vst3.isEmpty() == lv2Folder.isEmpty()) || version.isEmpty())
    {
        std::cerr << "usage: veldrin-installed-plugin (--vst3 BUNDLE | --lv2 FOLDER) --version V\n";
        return 2;
    }

    juce::AudioPluginFormatManager formats;   // owns the format, which outlives the instance
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    if (vst3.isNotEmpty())
    {
        check (juce::File (vst3).isDirectory(), "the VST3 bundle is there: " + vst3);
        auto* format = new juce::VST3PluginFormat();
        formats.addFormat (format);
        plugin = load (formats, format, vst3, description);
    }
    else
    {
        // Only the folder given is searched besides the standard places, which hold no copy of it
        // (the test checks that), so the plug-in found is the one installed there.
        auto* format = new juce::LV2PluginFormat();
        formats.addFormat (format);
        const auto uris = format->searchPathsForPlugins (juce::FileSearchPath (lv2Folder), true, false);
        check (uris.contains (lv2Uri), "the LV2 plug-in is found in " + lv2Folder);
        plugin = load (formats, format, lv2Uri, description);
    }
    if (plugin != nullptr)
    {
        check (description.name == "OA Veldrin", "name \"" + description.name + "\"");
        check (description.manufacturerName == "Ollavan Audio", "vendor \"" + description.manufacturerName + "\"");
        check (description.isInstrument, "an instrument");
        if (vst3.isNotEmpty())
            check (description.version == version, "version \"" + description.version + "\", expected \"" + version + "\"");
        const auto [peak, finite] = playChord (*plugin);
        check (finite, "every sample finite");
        check (peak > 0.01f && peak <= 1.5f, "a chord sounds (peak " + juce::String (peak, 4) + ")");
        plugin.reset();
    }
    std::cout << (failures == 0 ? "installed plug-in: all checks passed\n" : "installed plug-in: FAILED\n");
    return failures == 0 ? 0 : 1;
}
