#pragma once

#include "analysis/TonalSource.h"
#include "engine/OutputStage.h"
#include "engine/Synth.h"
#include "engine/WorldPlayer.h"
#include "plugin/KeySplit.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

/** The audio processor the host creates: parameters, both engines, keyboard and routing state,
    MIDI learn, the world sound hand-off and the values the editor displays. */
class VeldrinAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numLearnTargets = 21;
    static constexpr int numDisplaySlots = veldrin::Synth::numVoices + veldrin::WorldPlayer::numVoices;
    static constexpr int noteRingSize = 64;

    VeldrinAudioProcessor();
    ~VeldrinAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    // juce::AudioProcessor
    const juce::String getName() const override { return "OA Veldrin"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }
    double getTailLengthSeconds() const override { return 6.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    juce::AudioProcessorEditor* createEditor() override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Key zones
    veldrin::Route routeFor (int key) const;

    // MIDI learn
    static int learnIndex (const juce::String& id);
    static juce::String learnId (int index);
    void armLearn (const juce::String& id);
    void forgetLearn (const juce::String& id);
    void cancelLearn();

    /** Makes a new world sound current; the audio thread adopts it at the top of its next block. */
    void publishSource (std::shared_ptr<const veldrin::TonalSource> source);

    // Parameter tree (item 1)
    juce::AudioProcessorValueTreeState parameters;

    // Note-start signal for the editor (item 2)
    std::atomic<int> noteStarts { 0 };
    float lastNoteVelocity = 0.0f;

    // Engines (items 3, 4)
    veldrin::Synth synth;
    veldrin::WorldPlayer world;

    // Output stage: space reverb, limiter, mix state and the two saturators (items 5, 6, 7, 9)
    veldrin::OutputStage output;

    // Keyboard state (item 8)
    int lowestHeldKey = 57;
    std::array<float, 128> keyVelocity {};
    std::array<bool, 128> pedalHeld {};
    bool pedalDown = false;
    int appliedSynthHarmony = 0;
    int appliedWorldHarmony = 0;
    int appliedScale = 1;
    double sampleRate = 44100.0;

    // Cached raw parameter values (item 10)
    struct RawParameters
    {
        std::atomic<float>* tilt; std::atomic<float>* world; std::atomic<float>* space; std::atomic<float>* level;
        std::atomic<float>* attack; std::atomic<float>* release; std::atomic<float>* cutoff;
        std::atomic<float>* wave; std::atomic<float>* layer; std::atomic<float>* layerAmt;
        std::atomic<float>* hm[6]; std::atomic<float>* scale;
        std::atomic<float>* pulseMix; std::atomic<float>* pulse; std::atomic<float>* rate; std::atomic<float>* pattern;
        std::atomic<float>* byNote; std::atomic<float>* zr[8]; std::atomic<float>* mode;
        std::atomic<float>* still; std::atomic<float>* tune; std::atomic<float>* purity;
        std::atomic<float>* sh[6]; std::atomic<float>* wh[6];
        std::atomic<float>* fade; std::atomic<float>* split[3]; std::atomic<float>* zone[4];
        std::atomic<float>* pluck; std::atomic<float>* drive;
        std::atomic<float>* attackW; std::atomic<float>* releaseW; std::atomic<float>* cutoffW;
        std::atomic<float>* pluckW; std::atomic<float>* driveW; std::atomic<float>* depth;
    };
    RawParameters raw {};

    // Routing state (item 11)
    std::array<bool, 128> keyOnSynth {};
    std::array<bool, 128> keyOnWorld {};
    std::array<float, 128> keySynthGain {};
    std::array<float, 128> keyWorldGain {};

    // Work buffers (item 12)
    std::vector<float> synthLeft, synthRight, worldLeft, worldRight;

    // World sound hand-off (item 13)
    std::atomic<const veldrin::TonalSource*> audioSource { nullptr };
    std::shared_ptr<const veldrin::TonalSource> currentSource;
    std::vector<std::pair<juce::uint32, std::shared_ptr<const veldrin::TonalSource>>> retiredSources;

    // Voice display (item 14)
    std::array<std::atomic<int>, numDisplaySlots> voiceNotes;
    std::array<std::atomic<float>, numDisplaySlots> voiceLevels;

    // Note ring (item 15)
    std::array<int, noteRingSize> noteRing {};
    int noteRingWrite = 0;

    // MIDI learn (item 16)
    std::array<std::atomic<int>, numLearnTargets> learnCC;
    std::atomic<int> learnArmed { -1 };
    std::array<juce::RangedAudioParameter*, numLearnTargets> learnParams {};

private:
    struct HarmonyMasks { int synth, world; };

    void writeNoteRing (int note, float velocity);
    void handleEvent (const juce::uint8* data, int numBytes);
    void noteOn (int key, float velocity);
    void noteOff (int key);
    void pedalChange (bool down);
    void allNotes (bool soundOff);
    void learnController (int controller, int value);

    void pressSynthKey (int key, float velocity);
    void startSynthHarmony (int key, int slot, float velocity);
    void startWorldNote (int note, float velocity, int key, int slot);
    void releaseSynthVoices (int rootKey, int slot);
    void releaseWorldVoices (int key, int slot);

    void drainWorldQueue();
    bool adoptWorldSound();
    void readHostPosition();
    void takeSnapshots();
    HarmonyMasks desiredHarmony() const;
    void restartWorldNotes();
    void followZones();
    void followScale();
    void followHarmony (HarmonyMasks desired);
    void renderStretch (int offset, int numSamples);
    void publishVoiceDisplay();
    void setOutputTargets();
    void retireOldSources();

    static bool on (const std::atomic<float>* p) { return p->load (std::memory_order_relaxed) > 0.5f; }
    static float value (const std::atomic<float>* p) { return p->load (std::memory_order_relaxed); }
    static int asInt (const std::atomic<float>* p) { return (int) p->load (std::memory_order_relaxed); }

    double previousStepLength = 0.5;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeldrinAudioProcessor)
};
