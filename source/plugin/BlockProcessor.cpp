// The audio path of one block: keyboard logic, rendering between events, display values.
#include "plugin/VeldrinAudioProcessor.h"

#include <cmath>

namespace
{
constexpr float synthHarmonyLevel = 0.6f;
constexpr float worldHarmonyLevel = 0.7f;
constexpr double stepTolerance = 1.0e-9;   // beats

double nextStepAfter (double position, double stepLength)
{
    return stepLength * (std::floor (position / stepLength + stepTolerance) + 1.0);
}
} // namespace

void VeldrinAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    if (! buffer.hasBeenCleared())
        buffer.clear();
    if (buffer.getNumChannels() < 2)
        return;

    const int n = buffer.getNumSamples();

    // A new sound is adopted before queued starts are drained, so no start lands on a sound
    // that is about to be retired.
    const bool soundChanged = adoptWorldSound();
    drainWorldQueue();

    takeSnapshots();
    const auto desired = desiredHarmony();
    if (soundChanged)
        restartWorldNotes();
    followZones();
    followScale();
    followHarmony (desired);

    setOutputTargets();
    if (synthLeft.size() < (size_t) n)
        for (auto* b : { &synthLeft, &synthRight, &worldLeft, &worldRight })
            b->resize ((size_t) n);
    for (auto* b : { &synthLeft, &synthRight, &worldLeft, &worldRight })
        std::fill (b->begin(), b->begin() + n, 0.0f);

    int rendered = 0;
    for (const auto metadata : midi)
    {
        const int end = juce::jlimit (rendered, n, metadata.samplePosition);
        if (end > rendered)
            renderStretch (rendered, end - rendered);
        rendered = std::max (rendered, end);
        if (metadata.numBytes > 0)
            handleEvent (metadata.data, metadata.numBytes);
    }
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
        for (auto& v : world.voices)
            v.active = false;
    playAudition (buffer, n);
}

bool VeldrinAudioProcessor::adoptWorldSound()
{
    if (audioSource.load() == world.source)
        return false;
    const auto* newest = holdNewest (audioSource, heldSource);

    for (auto& v : world.voices)
        v.active = false;
    world.sustain = false;
    world.clearQueue();
    world.source = newest;
    return true;
}

void VeldrinAudioProcessor::drainWorldQueue()
{
    world.startedThisBlock = 0;
    int walked = 0;
    while (walked < world.queueCount && world.startedThisBlock < veldrin::WorldPlayer::maxStartsPerBlock)
    {
        const auto entry = world.queue[(size_t) walked++];
        if (world.source == nullptr)
            continue;

        auto* voice = world.startVoice (entry.note, entry.velocity, entry.key, entry.harmonySlot);
        ++world.startedThisBlock;
        if (voice != nullptr && entry.releasedWhileQueued)
        {
            voice->held = false;
            if (world.sustain)
                voice->sustained = true;
            else
                world.release (*voice);
        }
    }
    std::move (world.queue.begin() + walked, world.queue.begin() + world.queueCount, world.queue.begin());
    world.queueCount -= walked;
}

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

    synth.samplesPerBeat = 60.0 / std::max (tempo, 20.0) * sampleRate;
    synth.hostPlaying = playing;
    if (playing)
    {
        synth.position = quarterNotes;
        synth.nextStep = nextStepAfter (quarterNotes, synth.settings.rate);   // still the previous block's
    }
}

void VeldrinAudioProcessor::takeSnapshots()
{
    if (synth.heldCount > 0)
        lowestHeldKey = synth.lowestHeldKey();

    auto& w = world.settings;
    w.attack = value (raw.attackW);
    w.release = value (raw.releaseW);
    w.pluck = value (raw.pluckW);
    w.stretch = value (raw.still);
    w.scale = asInt (raw.scale);
    w.tuningRoot = lowestHeldKey;
    w.tune = value (raw.tune);
    w.purity = value (raw.purity);

    readHostPosition();

    auto& s = synth.settings;
    s.wave = asInt (raw.wave);
    s.pulseAmount = value (raw.pulse);
    s.pattern = asInt (raw.pattern);
    s.style = asInt (raw.mode);
    s.layer = asInt (raw.layer);
    s.scale = asInt (raw.scale);
    for (int z = 0; z < 8; ++z)
        s.zoneRhythms[(size_t) z] = asInt (raw.zr[z]);
    s.attack = value (raw.attack);
    s.release = value (raw.release);
    s.cutoff = value (raw.cutoff);
    s.layerAmount = value (raw.layerAmt);
    s.pulseMix = value (raw.pulseMix);
    s.pluck = value (raw.pluck);
    s.pulseHarmonyMask = 0;
    for (int k = 0; k < 6; ++k)
        if (on (raw.hm[k]))
            s.pulseHarmonyMask |= 1 << k;
    s.byNote = on (raw.byNote);
    const double stepLength = veldrin::Synth::stepLengthForRate (asInt (raw.rate));
    if (stepLength != s.rate)
        synth.nextStep = nextStepAfter (synth.position, stepLength);
    s.rate = stepLength;
}

VeldrinAudioProcessor::HarmonyMasks VeldrinAudioProcessor::desiredHarmony() const
{
    HarmonyMasks masks { 0, 0 };
    for (int k = 0; k < 6; ++k)
    {
        if (on (raw.sh[k])) masks.synth |= 1 << k;
        if (on (raw.wh[k])) masks.world |= 1 << k;
    }
    return masks;
}

//==============================================================================
void VeldrinAudioProcessor::pressSynthKey (int key, float velocity)
{
    synth.pressKeyState (key, velocity);
    synth.start (key, velocity, -1.0, 0.0f, synth.settings.release, -1, -1);
    synth.onNote (key, velocity);
}

void VeldrinAudioProcessor::startSynthHarmony (int key, int slot, float velocity)
{
    const int note = synth.stepsAbove (key, synth.harmonySteps (slot));
    if (note >= 0 && note <= 127)
        synth.start (note, velocity, -1.0, 0.0f, synth.settings.release, key, slot);
}

void VeldrinAudioProcessor::startWorldNote (int note, float velocity, int key, int slot)
{
    if (! world.hasPlayableSource() || note < 0 || note > 127)
        return;
    if (world.queueCount == 0 && world.startedThisBlock < veldrin::WorldPlayer::maxStartsPerBlock)
    {
        world.startVoice (note, velocity, key, slot);
        ++world.startedThisBlock;
    }
    else
    {
        world.enqueue ({ note, velocity, key, slot, false });
    }
}

// Harmony voices of a key that is down or held by the pedal: sustained ones go too, or a scale
// change under the pedal would leave the old harmony sounding beside the new.
void VeldrinAudioProcessor::releaseSynthVoices (int rootKey, int slot)
{
    for (auto& v : synth.voices)
        if (v.active && v.rootKey == rootKey && v.harmonySlot == slot && (v.held || v.sustained) && v.gate < 0)
            synth.release (v);
}

void VeldrinAudioProcessor::releaseWorldVoices (int key, int slot)
{
    world.removeQueued (key, slot);
    for (auto& v : world.voices)
        if (v.active && v.rootKey == key && v.harmonySlot == slot && (v.held || v.sustained))
            world.release (v);
}

void VeldrinAudioProcessor::letGoSynthKey (int key)
{
    synth.keyDown[(size_t) key] = false;
    if (synth.pedalDown)
    {
        synth.keySustained[(size_t) key] = true;
        for (auto& v : synth.voices)
        {
            if (v.active && v.rootKey == key && v.held && v.gate < 0)
            {
                v.held = false;
                v.sustained = true;
            }
        }
    }
    else
    {
        for (auto& v : synth.voices)
            if (v.active && v.rootKey == key && v.held && v.gate < 0)
                synth.release (v);
        synth.removeHeldKey (key);
    }
}

void VeldrinAudioProcessor::letGoWorldKey (int key)
{
    world.markQueuedReleased (key);
    for (auto& v : world.voices)
    {
        if (! v.active || v.rootKey != key || ! v.held)
            continue;
        v.held = false;
        if (world.sustain)
            v.sustained = true;
        else
            world.release (v);
    }
}

void VeldrinAudioProcessor::restartWorldNotes()
{
    for (int j = 0; j < 128; ++j)
    {
        if (keyVelocity[(size_t) j] <= 0.0f || ! keyOnWorld[(size_t) j])
            continue;
        const float level = keyVelocity[(size_t) j] * keyWorldGain[(size_t) j];
        startWorldNote (j, level, j, -1);
        for (int k = 0; k < 6; ++k)
            if (appliedWorldHarmony & (1 << k))
                startWorldNote (synth.stepsAbove (j, synth.harmonySteps (k)), level * worldHarmonyLevel, j, k);
        if (pedalHeld[(size_t) j])
            letGoWorldKey (j);
    }
}

void VeldrinAudioProcessor::followZones()
{
    for (int j = 0; j < 128; ++j)
    {
        const float velocity = keyVelocity[(size_t) j];
        if (velocity <= 0.0f)
            continue;
        const auto route = routeFor (j);

        if (route.synthOn && ! keyOnSynth[(size_t) j])
        {
            keySynthGain[(size_t) j] = route.synthLevel;
            pressSynthKey (j, velocity * route.synthLevel);
            for (int k = 0; k < 6; ++k)
                if (appliedSynthHarmony & (1 << k))
                    startSynthHarmony (j, k, velocity * synthHarmonyLevel * route.synthLevel);
            keyOnSynth[(size_t) j] = true;
            if (pedalHeld[(size_t) j])
                letGoSynthKey (j);
        }
        else if (! route.synthOn && keyOnSynth[(size_t) j])
        {
            for (auto& v : synth.voices)
                if (v.active && v.rootKey == j)
                    synth.release (v);
            synth.keyDown[(size_t) j] = false;
            synth.keySustained[(size_t) j] = false;
            synth.removeHeldKey (j);
            keyOnSynth[(size_t) j] = false;
        }

        if (route.worldOn && ! keyOnWorld[(size_t) j])
        {
            keyWorldGain[(size_t) j] = route.worldLevel;
            startWorldNote (j, velocity * route.worldLevel, j, -1);
            for (int k = 0; k < 6; ++k)
                if (appliedWorldHarmony & (1 << k))
                    startWorldNote (synth.stepsAbove (j, synth.harmonySteps (k)), velocity * worldHarmonyLevel * route.worldLevel, j, k);
            keyOnWorld[(size_t) j] = true;
            if (pedalHeld[(size_t) j])
                letGoWorldKey (j);
        }
        else if (! route.worldOn && keyOnWorld[(size_t) j])
        {
            world.removeQueued (j, veldrin::WorldPlayer::anySlot);
            for (auto& v : world.voices)
                if (v.active && v.rootKey == j)
                    world.release (v);
            keyOnWorld[(size_t) j] = false;
        }
    }
}

void VeldrinAudioProcessor::followScale()
{
    const int scale = asInt (raw.scale);
    if (scale == appliedScale)
        return;

    for (int j = 0; j < 128; ++j)
    {
        if (keyVelocity[(size_t) j] <= 0.0f)
            continue;
        for (int k = 0; k < 6; ++k)
        {
            releaseSynthVoices (j, k);
            releaseWorldVoices (j, k);
        }
    }
    appliedSynthHarmony = 0;
    appliedWorldHarmony = 0;
    appliedScale = scale;
}

void VeldrinAudioProcessor::followHarmony (HarmonyMasks desired)
{
    if (desired.synth == appliedSynthHarmony && desired.world == appliedWorldHarmony)
        return;

    const int synthAdded = desired.synth & ~appliedSynthHarmony;
    const int synthRemoved = appliedSynthHarmony & ~desired.synth;
    const int worldAdded = desired.world & ~appliedWorldHarmony;
    const int worldRemoved = appliedWorldHarmony & ~desired.world;

    for (int j = 0; j < 128; ++j)
    {
        const float velocity = keyVelocity[(size_t) j];
        if (velocity <= 0.0f)
            continue;
        for (int k = 0; k < 6; ++k)
        {
            const int bit = 1 << k;
            if (keyOnSynth[(size_t) j])
            {
                if (synthAdded & bit)
                    startSynthHarmony (j, k, velocity * synthHarmonyLevel * keySynthGain[(size_t) j]);
                else if (synthRemoved & bit)
                    releaseSynthVoices (j, k);
            }
            if (keyOnWorld[(size_t) j])
            {
                if (worldAdded & bit)
                    startWorldNote (synth.stepsAbove (j, synth.harmonySteps (k)),
                                    velocity * worldHarmonyLevel * keyWorldGain[(size_t) j], j, k);
                else if (worldRemoved & bit)
                    releaseWorldVoices (j, k);
            }
        }
        if (pedalHeld[(size_t) j])
        {
            if (keyOnSynth[(size_t) j])
                letGoSynthKey (j);
            if (keyOnWorld[(size_t) j])
                letGoWorldKey (j);
        }
    }
    appliedSynthHarmony = desired.synth;
    appliedWorldHarmony = desired.world;
}

//==============================================================================
void VeldrinAudioProcessor::handleEvent (const juce::uint8* data, int numBytes)
{
    const int status = data[0];
    const int d1 = numBytes > 1 ? (data[1] & 0x7f) : 0;
    const int d2 = numBytes > 2 ? (data[2] & 0x7f) : 0;
    const int type = status & 0xf0;

    if (type == 0x90 && d2 > 0)
        noteOn (d1, (float) d2 / 127.0f);
    else if (type == 0x80 || type == 0x90)
        noteOff (d1);
    else if (type == 0xb0)
    {
        if (d1 == 64)
            pedalChange (d2 >= 64);
        else if (d1 < 120)
            learnController (d1, d2);
        else if (d1 == 120 || d1 == 123)
            allNotes (d1 == 120);
    }
}

void VeldrinAudioProcessor::noteOn (int key, float velocity)
{
    keyVelocity[(size_t) key] = std::max (velocity, 0.01f);
    pedalHeld[(size_t) key] = false;

    const auto route = routeFor (key);
    keyOnSynth[(size_t) key] = route.synthOn;
    keyOnWorld[(size_t) key] = route.worldOn;
    keySynthGain[(size_t) key] = route.synthLevel;
    keyWorldGain[(size_t) key] = route.worldLevel;

    if (route.synthOn)
        pressSynthKey (key, velocity * route.synthLevel);
    else
        writeNoteRing (key, velocity);   // a key only the world plays still reaches the editor

    if (route.worldOn)
        startWorldNote (key, velocity * route.worldLevel, key, -1);

    for (int k = 0; k < 6; ++k)
    {
        if (route.synthOn && (appliedSynthHarmony & (1 << k)))
            startSynthHarmony (key, k, velocity * synthHarmonyLevel * route.synthLevel);
        if (route.worldOn && (appliedWorldHarmony & (1 << k)))
            startWorldNote (synth.stepsAbove (key, synth.harmonySteps (k)), velocity * worldHarmonyLevel * route.worldLevel, key, k);
    }
}

void VeldrinAudioProcessor::noteOff (int key)
{
    if (pedalDown)
    {
        pedalHeld[(size_t) key] = true;
    }
    else
    {
        keyVelocity[(size_t) key] = 0.0f;
        keyOnSynth[(size_t) key] = false;
        keyOnWorld[(size_t) key] = false;
    }

    letGoSynthKey (key);
    letGoWorldKey (key);
}

void VeldrinAudioProcessor::pedalChange (bool down)
{
    if (down)
    {
        pedalDown = true;
        synth.pedalDown = true;
        world.sustain = true;
        return;
    }

    pedalDown = false;
    for (int k = 0; k < 128; ++k)
    {
        if (! pedalHeld[(size_t) k])
            continue;
        pedalHeld[(size_t) k] = false;
        keyVelocity[(size_t) k] = 0.0f;
        keyOnSynth[(size_t) k] = false;
        keyOnWorld[(size_t) k] = false;
    }

    synth.pedalDown = false;
    for (auto& v : synth.voices)
        if (v.active && v.sustained)
            synth.release (v);
    for (int k = 0; k < 128; ++k)
    {
        if (! synth.keySustained[(size_t) k])
            continue;
        synth.keySustained[(size_t) k] = false;
        if (! synth.keyDown[(size_t) k])
            synth.removeHeldKey (k);
    }

    world.sustain = false;
    for (auto& v : world.voices)
        if (v.active && v.sustained)
            world.release (v);
}

void VeldrinAudioProcessor::allNotes (bool soundOff)
{
    keyOnSynth.fill (false);
    keyOnWorld.fill (false);
    keyVelocity.fill (0.0f);
    pedalHeld.fill (false);
    synth.allOff (soundOff);
    for (auto& v : world.voices)
    {
        if (! v.active)
            continue;
        if (soundOff)
            v.active = false;
        else
            world.release (v);
    }
    world.sustain = false;
    world.clearQueue();
}

//==============================================================================
void VeldrinAudioProcessor::renderStretch (int offset, int numSamples)
{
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
            piece = std::min (piece, std::max (1, untilStep));
            stepBounded = true;
        }
        synth.renderVoices (synthLeft.data() + offset + done, synthRight.data() + offset + done, piece);
        synth.position += piece / synth.samplesPerBeat;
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

void VeldrinAudioProcessor::setOutputTargets()
{
    veldrin::OutputStage::Settings s;
    s.tilt = value (raw.tilt);
    s.world = value (raw.world);
    s.space = value (raw.space);
    s.depth = value (raw.depth);
    s.levelDb = value (raw.level);
    s.cutoffWorld = value (raw.cutoffW);
    s.drive = value (raw.drive);
    s.driveWorld = value (raw.driveW);
    output.setTargets (s);
}
