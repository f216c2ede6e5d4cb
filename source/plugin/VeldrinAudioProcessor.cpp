#include "plugin/VeldrinAudioProcessor.h"

VeldrinAudioProcessor::VeldrinAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "STATE", createLayout())
{
    synth.setSampleRate (44100.0);
    world.setSampleRate (44100.0);

    auto fetch = [this] (const juce::String& id) { return parameters.getRawParameterValue (id); };
    raw.tilt = fetch ("tilt");          raw.world = fetch ("world");
    raw.space = fetch ("space");        raw.level = fetch ("level");
    raw.attack = fetch ("attack");      raw.release = fetch ("release");
    raw.cutoff = fetch ("cutoff");      raw.wave = fetch ("wave");
    raw.layer = fetch ("layer");        raw.layerAmt = fetch ("layerAmt");
    raw.scale = fetch ("scale");        raw.pulseMix = fetch ("pulseMix");
    raw.pulse = fetch ("pulse");        raw.rate = fetch ("rate");
    raw.pattern = fetch ("pattern");    raw.byNote = fetch ("byNote");
    raw.mode = fetch ("mode");          raw.still = fetch ("still");
    raw.tune = fetch ("tune");          raw.purity = fetch ("purity");
    raw.fade = fetch ("fade");          raw.pluck = fetch ("pluck");
    raw.drive = fetch ("drive");        raw.attackW = fetch ("attackW");
    raw.releaseW = fetch ("releaseW");  raw.cutoffW = fetch ("cutoffW");
    raw.pluckW = fetch ("pluckW");      raw.driveW = fetch ("driveW");
    raw.depth = fetch ("depth");
    const char* const harmonySuffixes[6] = { "2", "3", "5", "6", "7", "8" };
    for (int k = 0; k < 6; ++k)
    {
        raw.hm[k] = fetch (juce::String ("hm") + harmonySuffixes[k]);
        raw.sh[k] = fetch (juce::String ("sh") + harmonySuffixes[k]);
        raw.wh[k] = fetch (juce::String ("wh") + harmonySuffixes[k]);
    }
    for (int z = 0; z < 8; ++z)
        raw.zr[z] = fetch ("zr" + juce::String (z + 1));
    for (int i = 0; i < 3; ++i)
        raw.split[i] = fetch ("split" + juce::String (i + 1));
    for (int i = 0; i < 4; ++i)
        raw.zone[i] = fetch ("zone" + juce::String (i + 1));

    for (int i = 0; i < numLearnTargets; ++i)
    {
        learnParams[(size_t) i] = parameters.getParameter (learnId (i));
        learnCC[(size_t) i].store (-1);
    }
    learnArmed.store (-1);
    learnCC[(size_t) learnIndex ("still")].store (1);

    keySynthGain.fill (1.0f);
    keyWorldGain.fill (1.0f);

    synth.onNote = [this] (int note, float velocity)
    {
        writeNoteRing (note, velocity);
        lastNoteVelocity.store (velocity, std::memory_order_relaxed);
        noteStarts.fetch_add (1);
    };

    for (auto& entry : noteRing)
        entry.store (0);
    for (int i = 0; i < numDisplaySlots; ++i)
    {
        voiceNotes[(size_t) i].store (-1);
        voiceLevels[(size_t) i].store (0.0f);
    }

    setLatencySamples (veldrin::Limiter::lookAheadFor (44100.0));
    useBuiltInSound();
}

VeldrinAudioProcessor::~VeldrinAudioProcessor() = default;

void VeldrinAudioProcessor::writeNoteRing (int note, float velocity)
{
    const int v = juce::jlimit (1, 127, (int) (127.0f * velocity));
    const int write = noteRingWrite.load (std::memory_order_relaxed);
    noteRing[(size_t) (write % noteRingSize)].store (note | (v << 8), std::memory_order_relaxed);
    noteRingWrite.store (write + 1, std::memory_order_relaxed);
}

bool VeldrinAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* VeldrinAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void VeldrinAudioProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    keyVelocity.fill (0.0f);
    keySynthGain.fill (1.0f);
    keyWorldGain.fill (1.0f);
    appliedSynthHarmony = 0;
    appliedWorldHarmony = 0;
    pedalHeld.fill (false);
    pedalDown = false;
    keyOnSynth.fill (false);
    keyOnWorld.fill (false);

    const size_t bufferSize = (size_t) std::max (maximumBlockSize, 4096);
    for (auto* b : { &synthLeft, &synthRight, &worldLeft, &worldRight })
        b->assign (bufferSize, 0.0f);

    synth.setSampleRate (newSampleRate);
    synth.allOff (true);
    world.prepare (newSampleRate);

    output.prepare (newSampleRate, maximumBlockSize);
    setLatencySamples (output.latencySamples());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VeldrinAudioProcessor();
}
