// The audio path of one block: upkeep of the held keys, rendering between events, display values.
#include "plugin/VeldrinAudioProcessor.h"
#include "engine/ExactlyEqual.h"

#include <cmath>

namespace
{
constexpr double stepTolerance = 1.0e-9;   // beats

// Gives the first multiple of stepLength after position, on a grid counted from beat zero: with
// steps of 0.25, position 0.6 gives 0.25 * (2 + 1) = 0.75. The tolerance makes a position that
// rounding left a hair under 0.75 count as being on it, so the answer is 1.0 and not the same step
// again.
double nextStepAfter (double position, double stepLength)
{
    return stepLength * (std::floor (position / stepLength + stepTolerance) + 1.0);
}
} // namespace

void VeldrinAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // Cleared before the channel test, so a buffer with fewer than two channels goes out silent.
    if (! buffer.hasBeenCleared())
        buffer.clear();
    if (buffer.getNumChannels() < 2)
        return;

    const int n = buffer.getNumSamples();
    const auto values = raw.snapshot();

    // A new sound is adopted before queued starts are drained, so no start lands on a sound
    // that is about to be retired.
    const bool soundChanged = adoptWorldSound();
    keyboard.drainWorldQueue();

    takeSnapshots (values);
    // Waits until takeSnapshots has put this block's world settings in place.
    if (soundChanged)
        keyboard.restartWorldNotes();
    keyboard.followZones (zonesFrom (values));
    keyboard.followScale (values.asInt (P::scale));
    keyboard.followHarmony (desiredHarmony (values));

    setOutputTargets (values);
    // The size of one buffer stands for all four, so they must be kept at equal lengths.
    if (synthLeft.size() < (size_t) n)
        for (auto* b : { &synthLeft, &synthRight, &worldLeft, &worldRight })
            b->resize ((size_t) n);
    for (auto* b : { &synthLeft, &synthRight, &worldLeft, &worldRight })
        std::fill (b->begin(), b->begin() + n, 0.0f);

    int rendered = 0;
    for (const auto metadata : midi)
    {
        // The clamp keeps time from running backwards or past the block. With n = 512 and two
        // events at 100, samples 0 to 99 are rendered once and both events are handled before
        // sample 100; one stamped 600 takes effect at 512.
        const int end = juce::jlimit (rendered, n, metadata.samplePosition);
        if (end > rendered)
            renderStretch (rendered, end - rendered);
        rendered = std::max (rendered, end);
        if (metadata.numBytes > 0)
            handleEvent (metadata.data, metadata.numBytes);
    }
    // The rest after the last event, or the whole block when there was none.
    if (n > rendered)
        renderStretch (rendered, n - rendered);

    publishVoiceDisplay();
    const auto broken = output.process (synthLeft.data(), synthRight.data(), worldLeft.data(), worldRight.data(),
                                        buffer.getWritePointer (0), buffer.getWritePointer (1), n);
    // An engine that produced a non-finite sample starts afresh rather than keep producing them.
    if (broken.synth)
        for (auto& v : synth.voices)
            v.active = false;
    if (broken.world)
        world.stopAll();
    // The audition comes after the output stage, whose inputs are the synth and world buffers, so
    // it does not pass through it.
    playAudition (buffer, n);
}

// The result tells processBlock whether to restart the world notes. In a block without a new
// sound, the pointer comparison is all that happens.
bool VeldrinAudioProcessor::adoptWorldSound()
{
    if (audioSource.load() == world.source)
        return false;
    return keyboard.adoptWorldSound (holdNewest (audioSource, heldSource));
}

// Tempo falls back to 120 and the transport to stopped for what the host does not report. A host
// that plays but gives no quarter-note position counts as stopped, since there is no place to
// follow.
void VeldrinAudioProcessor::readHostPosition()
{
    double tempo = 120.0;
    bool playing = false;
    double quarterNotes = 0.0;
    if (auto* hostPlayHead = getPlayHead())
    {
        if (const auto position = hostPlayHead->getPosition())
        {
            if (const auto bpm = position->getBpm())
                tempo = *bpm;
            if (const auto ppq = position->getPpqPosition())
            {
                playing = position->getIsPlaying();
                quarterNotes = *ppq;
            }
        }
    }

    // The floor of 20 also keeps the division finite. At 120 beats per minute and 48000 Hz this is
    // 0.5 * 48000 = 24000 samples per beat.
    synth.samplesPerBeat = 60.0 / std::max (tempo, 20.0) * sampleRate;
    synth.hostPlaying = playing;
    // A playing host's position replaces the running count at each block. Otherwise the count goes
    // on from where renderStretch left it.
    if (playing)
    {
        synth.position = quarterNotes;
        synth.nextStep = nextStepAfter (quarterNotes, synth.settings.rate);   // still the previous block's
    }
}

// Runs before any sample is rendered, so both engines keep one set of values for the block. The
// host position is read while the synth's rate is still the old one, and the rate test at the end
// puts nextStep right if the rate has changed.
void VeldrinAudioProcessor::takeSnapshots (const veldrin::RawParameters::Snapshot& values)
{
    auto& w = world.settings;
    w.attack = values[P::attackW];
    w.release = values[P::releaseW];
    w.pluck = values[P::pluckW];
    w.stretch = values[P::still];
    w.scale = values.asInt (P::scale);
    w.tuningRoot = keyboard.followLowestHeldKey();
    w.tune = values[P::tune];
    w.purity = values[P::purity];

    readHostPosition();

    auto& s = synth.settings;
    s.wave = values.asInt (P::wave);
    s.pulseAmount = values[P::pulse];
    s.pattern = values.asInt (P::pattern);
    s.style = values.asInt (P::mode);
    s.layer = values.asInt (P::layer);
    s.scale = values.asInt (P::scale);
    // Relies on zr1 and the seven parameters after it being numbered in zone order. The harmony
    // loops need the same of their six.
    for (int z = 0; z < 8; ++z)
        s.zoneRhythms[(size_t) z] = values.asInt (P::zr1 + z);
    s.attack = values[P::attack];
    s.release = values[P::release];
    s.cutoff = values[P::cutoff];
    s.layerAmount = values[P::layerAmt];
    s.pulseMix = values[P::pulseMix];
    s.pluck = values[P::pluck];
    // Settings outlive the block, so without this reset a harmony switched off would keep its bit.
    // Bit k belongs to hm2 + k: the first and third switched on give 1 + 4 = 5.
    s.pulseHarmonyMask = 0;
    for (int k = 0; k < 6; ++k)
        if (values.on (P::hm2 + k))
            s.pulseHarmonyMask |= 1 << k;
    s.byNote = values.on (P::byNote);
    const double stepLength = veldrin::Synth::stepLengthForRate (values.asInt (P::rate));
    // Moves the next step onto the new grid, counted from the current position. With the same
    // rate, nextStep stands as it is.
    if (! veldrin::exactlyEqual (stepLength, s.rate))
        synth.nextStep = nextStepAfter (synth.position, stepLength);
    s.rate = stepLength;
}

// Uses the same bit order as pulseHarmonyMask. Bits are only set here, so a new HarmonyMasks has
// to start with both masks at zero.
veldrin::Keyboard::HarmonyMasks VeldrinAudioProcessor::desiredHarmony (const veldrin::RawParameters::Snapshot& values)
{
    veldrin::Keyboard::HarmonyMasks masks;
    for (int k = 0; k < 6; ++k)
    {
        if (values.on (P::sh2 + k)) masks.synth |= 1 << k;
        if (values.on (P::wh2 + k)) masks.world |= 1 << k;
    }
    return masks;
}

//==============================================================================
void VeldrinAudioProcessor::handleEvent (const juce::uint8* data, int numBytes)
{
    // Needs at least one byte, which processBlock checks; missing data bytes count as 0.
    const int status = data[0];
    const int d1 = numBytes > 1 ? (data[1] & 0x7f) : 0;
    const int d2 = numBytes > 2 ? (data[2] & 0x7f) : 0;
    // Drops the channel, so 0x93 is handled as 0x90 and all channels play alike.
    const int type = status & 0xf0;

    // A note-on with velocity 0 is a note-off in MIDI and falls through to the next branch.
    if (type == 0x90 && d2 > 0)
        noteOn (d1, (float) d2 / 127.0f);
    else if (type == 0x80 || type == 0x90)
        keyboard.noteOff (d1);
    else if (type == 0xb0)
    {
        // Controller 64 is the sustain pedal, down from value 64, and so can't be learned. From
        // 120 up are channel mode messages: 120 (all sound off) and 123 (all notes off) are
        // obeyed, with true passed only for 120, and the others are ignored.
        if (d1 == 64)
            keyboard.pedal (d2 >= 64);
        else if (d1 < 120)
            learnController (d1, d2);
        else if (d1 == 120 || d1 == 123)
            keyboard.allNotesOff (d1 == 120);
    }
}

// The route is taken from the live parameters at this moment, not from the block's snapshot.
void VeldrinAudioProcessor::noteOn (int key, float velocity)
{
    const auto route = routeFor (key);
    keyboard.noteOn (key, velocity, route);
    if (! route.synthOn)
        writeNoteRing (key, velocity);   // a key only the world plays still reaches the editor
}

//==============================================================================
void VeldrinAudioProcessor::renderStretch (int offset, int numSamples)
{
    // The synth is rendered in pieces that end where a step falls, so step() acts between the
    // right two samples. The world part has no steps and is rendered in one go at the end.
    int done = 0;
    while (done < numSamples)
    {
        int piece = numSamples - done;
        bool stepBounded = false;
        if (synth.settings.pulseAmount > 0.001f && synth.heldCount > 0)
        {
            // The same 1e-9 beat tolerance as the step test below, so that rounding in the
            // accumulated position cannot push a step one sample late.
            const int untilStep = (int) std::ceil ((synth.nextStep - synth.position - stepTolerance) * synth.samplesPerBeat);
            // At least one sample, so the loop moves on even when a step is already due. A step
            // 0.25 beats away at 24000 samples per beat gives a piece of 6000.
            piece = std::min (piece, std::max (1, untilStep));
            stepBounded = true;
        }
        synth.renderVoices (synthLeft.data() + offset + done, synthRight.data() + offset + done, piece);
        synth.position += piece / synth.samplesPerBeat;
        // With no pulse or no held key, pieces are not cut at steps and none is played, but
        // nextStep still moves past the position, so no missed steps pile up for later.
        if (synth.position >= synth.nextStep - stepTolerance)
        {
            if (stepBounded)
                synth.step();
            synth.nextStep = nextStepAfter (synth.position, synth.settings.rate);
        }
        done += piece;
    }
    world.render (worldLeft.data() + offset, worldRight.data() + offset, numSamples);
}

// Synth voices take the first slots and world voices those after them; note -1 marks an idle
// voice. Note and level are stored separately, so a reader can catch one new and the other old.
void VeldrinAudioProcessor::publishVoiceDisplay()
{
    for (int i = 0; i < veldrin::Synth::numVoices; ++i)
    {
        const auto& v = synth.voices[(size_t) i];
        voiceNotes[(size_t) i].store (v.active ? v.note : -1);
        voiceLevels[(size_t) i].store (v.active ? v.level : 0.0f);
    }
    for (int i = 0; i < veldrin::WorldPlayer::numVoices; ++i)
    {
        const auto& v = world.voices[(size_t) i];
        const size_t slot = (size_t) (veldrin::Synth::numVoices + i);
        voiceNotes[slot].store (v.active ? v.note : -1);
        voiceLevels[slot].store (v.active ? v.level : 0.0f);
    }
}

void VeldrinAudioProcessor::setOutputTargets (const veldrin::RawParameters::Snapshot& values)
{
    veldrin::OutputStage::Settings s;
    s.tilt = values[P::tilt];
    s.world = values[P::world];
    s.space = values[P::space];
    s.depth = values[P::depth];
    s.levelDb = values[P::level];
    s.cutoffWorld = values[P::cutoffW];
    s.drive = values[P::drive];
    s.driveWorld = values[P::driveW];
    output.setTargets (s);
}
