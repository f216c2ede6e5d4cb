// veldrin-render: renders MIDI through the instrument to a WAV file, without a host.
#include "AudioFileWriting.h"
#include "MidiFileEvents.h"
#include "family/BoundedFileReading.h"
#include "plugin/VeldrinAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cstdio>
#include <iostream>

#include <unistd.h>

namespace
{
const char* const usage =
    "usage: veldrin-render [options] OUT.wav\n"
    "  --midi FILE.mid     play a Standard MIDI File (all tracks merged); default: a built-in demo phrase\n"
    "  --sound FILE        load a world sound as a drop on the window would\n"
    "  --state FILE        restore a saved state before rendering\n"
    "  --save-state FILE   save the state after rendering\n"
    "  --set ID=VALUE      set a parameter to a real (unnormalised) value; repeatable\n"
    "  --rate HZ           sample rate (default 48000)\n"
    "  --block N           block size (default 512)\n"
    "  --tempo BPM         host tempo (default 120)\n"
    "  --tail SECONDS      render this long after the last event (default 3)\n"
    "  --version           print the version and stop\n";

/** A play head for a transport that plays from the start at a fixed tempo. */
class FixedTempoPlayHead : public juce::AudioPlayHead
{
public:
    double bpm = 120.0, rate = 48000.0;
    juce::int64 samplePosition = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        // Time and musical position both derive from samplePosition, which the render loop must
        // set before each block. At 48000 Hz and 120 BPM, sample 48000 is 1 second and quarter
        // note 2.
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        info.setTimeInSamples (samplePosition);
        info.setTimeInSeconds ((double) samplePosition / rate);
        info.setPpqPosition ((double) samplePosition / rate * bpm / 60.0);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        return info;
    }
};

struct Options
{
    juce::File out, midi, sound, state, saveState;
    std::vector<std::pair<juce::String, juce::String>> sets;
    double rate = 48000.0, tempo = 120.0, tail = 3.0;
    int block = 512;
};

bool parseNumber (const juce::String& text, double& result)
{
    const auto trimmed = text.trim();
    // The character filter keeps out forms that strtod would accept, such as inf, nan and 0x10. It
    // still lets through 1-2, which the end-pointer test rejects, and 1e999, which overflows to
    // infinity and fails isfinite.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return false;
    char* end = nullptr;
    result = std::strtod (trimmed.toRawUTF8(), &end);
    return end != nullptr && *end == '\0' && std::isfinite (result);
}

int fail (const juce::String& message)
{
    std::cerr << "veldrin-render: " << message << "\n";
    return 2;
}

bool parseOptions (const juce::StringArray& args, Options& o, juce::String& error)
{
    // Named options are matched before the leading-dash test, and what is left is the output path,
    // allowed once. --help and --version exit as soon as they are reached, so a bad option earlier
    // on the line still fails first.
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        auto next = [&] (juce::String& into) {
            // Takes the following argument whatever it looks like and moves i past it, so --tail
            // -1 reaches the range check instead of being read as an unknown option.
            if (i + 1 >= args.size()) { error = a + " needs a value"; return false; }
            into = args[++i];
            return true;
        };
        auto number = [&] (double& into, double lo, double hi) {
            juce::String text;
            if (! next (text)) return false;
            if (! parseNumber (text, into) || into < lo || into > hi)
            {
                error = "bad value for " + a + ": '" + text + "' (expected " + juce::String (lo) + " to " + juce::String (hi) + ")";
                return false;
            }
            return true;
        };
        juce::String text;
        double value = 0;
        if (a == "--midi")            { if (! next (text)) return false; o.midi = juce::File::getCurrentWorkingDirectory().getChildFile (text); }
        else if (a == "--sound")      { if (! next (text)) return false; o.sound = juce::File::getCurrentWorkingDirectory().getChildFile (text); }
        else if (a == "--state")      { if (! next (text)) return false; o.state = juce::File::getCurrentWorkingDirectory().getChildFile (text); }
        else if (a == "--save-state") { if (! next (text)) return false; o.saveState = juce::File::getCurrentWorkingDirectory().getChildFile (text); }
        else if (a == "--set")
        {
            if (! next (text)) return false;
            if (! text.containsChar ('='))
            {
                error = "--set expects ID=VALUE, got '" + text + "'";
                return false;
            }
            // Splits at the first equals sign only: a=1=2 gives the ID a and the text 1=2, which
            // parseNumber would refuse.
            o.sets.emplace_back (text.upToFirstOccurrenceOf ("=", false, false).trim(), text.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (a == "--rate")  { if (! number (o.rate, 8000.0, 384000.0)) return false; }
        else if (a == "--block") { if (! number (value, 1.0, 65536.0)) return false; o.block = (int) value; }
        else if (a == "--tempo") { if (! number (o.tempo, 20.0, 999.0)) return false; }
        else if (a == "--tail")  { if (! number (o.tail, 0.0, 600.0)) return false; }
        else if (a == "--help" || a == "-h") { std::cout << usage; std::exit (0); }
        else if (a == "--version") { std::cout << "veldrin-render " << JucePlugin_VersionString << "\n"; std::exit (0); }
        else if (a.startsWith ("-")) { error = "unknown option " + a; return false; }
        else if (o.out == juce::File()) o.out = juce::File::getCurrentWorkingDirectory().getChildFile (a);
        else { error = "more than one output file given"; return false; }
    }
    if (o.out == juce::File())
    {
        error = "no output file given";
        return false;
    }
    return true;
}

bool applyParameter (VeldrinAudioProcessor& p, const juce::String& id, const juce::String& text, juce::String& error)
{
    auto* parameter = p.parameters.getParameter (id);
    if (parameter == nullptr)
    {
        error = "unknown parameter ID '" + id + "'";
        return false;
    }
    double value = 0;
    if (! parseNumber (text, value))
    {
        error = "bad number '" + text + "' for " + id;
        return false;
    }
    const auto range = parameter->getNormalisableRange();
    // The limits are in real units, while the setter below takes a value from 0 to 1. On a linear
    // range from 0 to 10, 2.5 becomes 0.25 and 11 is refused.
    if (value < range.start || value > range.end)
    {
        error = id + " must be between " + juce::String (range.start) + " and " + juce::String (range.end) + ", got " + text;
        return false;
    }
    parameter->setValueNotifyingHost (range.convertTo0to1 ((float) value));
    return true;
}

void showProgress (double fraction)
{
    const int width = 40;
    // The first field prints this many marks and the second pads with spaces, so the bar keeps its
    // width and each redraw covers the last. A fraction of 0.25 gives 10 marks, 30 spaces and 25%.
    // The fraction must lie between 0 and 1.
    const int filled = (int) (fraction * width);
    std::fprintf (stderr, "\r[%.*s%*s] %3d%%", filled, "########################################", width - filled, "", (int) (fraction * 100));
    std::fflush (stderr);
}
} // namespace

int main (int argc, char* argv[])
{
    // Declared first so that JUCE stays initialised until the processor and the other locals have
    // been destroyed.
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    Options options;
    juce::String error;
    if (! parseOptions (args, options, error))
        return fail (error + "\n" + usage);

    std::vector<veldrin::render::TimedEvent> events;
    // A file keeps its own tempo map, so --tempo then changes only what the play head reports; the
    // demo phrase is also timed by it.
    if (options.midi != juce::File())
    {
        if (! readMidiFile (options.midi, events, error))
            return fail (error);
    }
    else
    {
        events = veldrin::render::demoPhrase (options.tempo);
    }

    VeldrinAudioProcessor processor;
    // The saved state goes in first, then the sound, then the --set values, so the explicit
    // options are applied on top of what was restored.
    if (options.state != juce::File())
    {
        const auto data = family::readBoundedRegularFile (options.state, (juce::int64) VeldrinAudioProcessor::largestStateBytes);
        if (! data)
            return fail ("cannot read state file " + options.state.getFullPathName() + " (a regular file of at most "
                         + juce::String ((juce::int64) VeldrinAudioProcessor::largestStateBytes >> 20) + " MB)");
        juce::String why;
        if (! processor.restoreState (data->getData(), data->getSize(), why))
            return fail ("cannot restore state file " + options.state.getFullPathName() + ": " + why);
    }
    if (options.sound != juce::File())
    {
        // A dangling symbolic link does not count as existing, so the second test lets it through
        // to loadSoundFile, which then supplies the reason for a failure.
        if (! options.sound.exists() && ! options.sound.isSymbolicLink())
            return fail ("no such sound file " + options.sound.getFullPathName());
        if (! processor.loadSoundFile (options.sound))
            return fail ("cannot use " + options.sound.getFullPathName() + " as a sound: " + processor.soundDecoder.getLastProblem());
    }
    // Applied in command-line order, so a repeated ID ends with its last value, and the first bad
    // entry stops the program before rendering.
    for (const auto& [id, text] : options.sets)
        if (! applyParameter (processor, id, text, error))
            return fail (error);

    FixedTempoPlayHead playHead;
    playHead.bpm = options.tempo;
    playHead.rate = options.rate;
    // The play head, channel layout, rate and block size must be in place before prepareToPlay,
    // which in turn must precede processBlock. options.block is the largest block the loop will
    // pass.
    processor.setPlayHead (&playHead);
    processor.setPlayConfigDetails (0, 2, options.rate, options.block);
    processor.prepareToPlay (options.rate, options.block);

    // The list is sorted, so back() is the latest event; with no events only the tail is rendered.
    // The demo phrase at 120 BPM ends at beat 22, or 11 s, so a 3 s tail at 48000 Hz gives 672000
    // samples.
    const double lastEvent = events.empty() ? 0.0 : events.back().seconds;
    const auto totalSamples = (juce::int64) std::ceil ((lastEvent + options.tail) * options.rate);
    juce::AudioBuffer<float> output (2, (int) totalSamples);
    juce::AudioBuffer<float> block (2, options.block);
    juce::MidiBuffer midi;

    const auto startTime = std::chrono::steady_clock::now();
    // The bar redraws one line in place: only worth it on a terminal, never in a log file.
    const bool showBar = isatty (fileno (stderr)) != 0 && totalSamples > (juce::int64) options.rate;
    size_t nextEvent = 0;
    for (juce::int64 pos = 0; pos < totalSamples; pos += options.block)
    {
        // The last block is cut to what remains: 672000 samples in blocks of 512 leave 256.
        const int n = (int) std::min<juce::int64> (options.block, totalSamples - pos);
        midi.clear();
        // nextEvent only moves forward, so an event is never sent twice; it goes into the first
        // block that ends after it. With 48000 Hz and blocks of 512, an event at 0.25 s is sample
        // 12000, which falls in the block starting at 11776 at offset 224. The max keeps the
        // offset from going negative.
        while (nextEvent < events.size())
        {
            const auto at = (juce::int64) std::llround (events[nextEvent].seconds * options.rate);
            if (at >= pos + n)
                break;
            midi.addEvent (events[nextEvent].message, (int) std::max<juce::int64> (0, at - pos));
            ++nextEvent;
        }
        playHead.samplePosition = pos;
        // Reuses the allocation, which fits because n never exceeds options.block; the previous
        // samples are already in output.
        block.setSize (2, n, false, false, true);
        processor.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, (int) pos, block, ch, 0, n);
        if (showBar && (pos / options.block) % 64 == 0)
            showProgress ((double) pos / (double) totalSamples);
    }
    if (showBar)
    {
        // The loop reports only block starts, so the full bar is drawn here; the newline keeps
        // later output off its line.
        showProgress (1.0);
        std::fprintf (stderr, "\n");
    }
    // Measured before the files are written, so the speed figure leaves out that disk time.
    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - startTime).count();

    if (options.saveState != juce::File())
    {
        // Taken after rendering, so it reflects the processor as the played events left it. A
        // failure here returns before the WAV file is written.
        juce::MemoryBlock data;
        processor.getStateInformation (data);
        if (! options.saveState.replaceWithData (data.getData(), data.getSize()))
            return fail ("cannot write state file " + options.saveState.getFullPathName());
    }

    if (! veldrin::audiofiles::writeWavFile (options.out, output, options.rate, 24))
        return fail ("cannot write " + options.out.getFullPathName());

    const double seconds = (double) totalSamples / options.rate;
    // The peak is the largest absolute sample over both channels, and the 1e-9 floor prevents a
    // division by zero when the elapsed time is too short to measure.
    std::printf ("rendered %.2f s to %s, peak %.3f, %.1fx real time\n", seconds, options.out.getFullPathName().toRawUTF8(),
                 (double) output.getMagnitude (0, output.getNumSamples()), seconds / std::max (elapsed, 1e-9));
    return 0;
}
