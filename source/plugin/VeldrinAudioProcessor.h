#pragma once

#include "analysis/RealTransform.h"
#include "analysis/TonalSource.h"
#include "engine/OutputStage.h"
#include "engine/Synth.h"
#include "engine/WorldPlayer.h"
#include "plugin/KeySplit.h"
#include "plugin/Keyboard.h"
#include "plugin/RawParameters.h"
#include "plugin/SoundFileDecoder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

/** The audio processor the host creates: parameters, both engines, keyboard and routing state,
    MIDI learn, the world sound hand-off and the values the editor displays. */
// The transforms' Use is a base so that it goes after every member: the last instance to go ends
// the background planning only once nothing of its own can start a transform.
class VeldrinAudioProcessor : public juce::AudioProcessor, private veldrin::RealTransform::Use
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
    /** The one program's name, as hosts list it among presets. */
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    juce::AudioProcessorEditor* createEditor() override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    /** Restores a saved state as setStateInformation does; false, with the reason, when the data
        is refused and nothing changed. */
    bool restoreState (const void* data, size_t size, juce::String& why);
    /** The largest state a real project holds: 20 s of sound at the highest rate a sound may have,
        as Base64 text (4/3 of its 16-bit samples), with room for the parameters and the map. */
    static constexpr size_t largestStateBytes = 64u << 20;

    // Key zones
    veldrin::Route routeFor (int key) const;

    // MIDI learn
    static int learnIndex (const juce::String& id);
    static juce::String learnId (int index);
    /** The learn index of a rim arc's other value ("attack" and "attackW", …), or -1. */
    static int learnTwin (int index);
    void armLearn (const juce::String& id);
    void forgetLearn (const juce::String& id);
    void cancelLearn();

    // World sound intake (message thread, or the host's thread for a state restore)
    /** A clip auditioned from the browser. */
    struct PreviewData
    {
        std::vector<float> left, right;   // right is empty for a mono file
        double sampleRate = 44100.0;
    };

    /** Reads up to 20 s of a sound file, mixes it to mono and makes it the world. Ignores files
        that cannot be read or are shorter than `shortestSoundSamples`. Returns whether the world changed. */
    bool loadSoundFile (const juce::File& file);
    /** The fewest samples a sound may have, from a file or from a saved state alike. */
    static constexpr int shortestSoundSamples = 2048;
    /** Makes the built-in drone the world again. */
    void useBuiltInSound();
    /** Makes the 16-bit copy of mono samples and publishes it (publishCopy). A rate that is not a
        sane positive number is refused and the previous sound stays. Returns whether it was taken. */
    bool publish (std::vector<float> samples, double rate, const juce::String& name);
    /** Analyses a 16-bit copy (the samples a saved state keeps) and hands it to the audio thread;
        the copy is kept as it is for the next save. Refused like publish. */
    bool publishCopy (std::vector<juce::int16> copy, double rate, const juce::String& name);
    /** A sound's name as it is shown and saved: at most `maxSoundNameLength` characters, with
        control characters turned into spaces. */
    static juce::String cleanSoundName (const juce::String& name);
    static constexpr int maxSoundNameLength = 256;
    /** Auditions up to 12 s of a file on top of the output; ignored if unreadable or under 64 samples. */
    void auditionFile (const juce::File& file);
    /** How many audition clips have been handed to the audio thread so far. */
    int getAuditionCount() const noexcept { return previewGeneration.load(); }
    /** Reads sound files for loadSoundFile and auditionFile outside this process; says why a file was refused. */
    veldrin::SoundFileDecoder soundDecoder;

    /** Hands an already analysed sound to the audio thread, with the 16-bit copy the state saves. */
    void publishSource (std::shared_ptr<const veldrin::TonalSource> source, std::vector<juce::int16> copy = {},
                        double copyRate = 0.0, const juce::String& name = {}, bool isBuiltIn = false);

    juce::String getSoundName() const;
    /** The latest word on a sound the world did not take (a refused file, an unusable sound in a
        restored state), for the window to show. `serial` grows with every notice, so each is shown
        once. Any thread but the audio thread. */
    struct SoundNotice
    {
        juce::String text;
        int serial = 0;
    };
    SoundNotice getSoundNotice() const;
    void postSoundNotice (const juce::String& text);
    bool isBuiltInSound() const noexcept { return builtIn.load(); }
    /** The 16-bit copy of the world sound and its rate, as the saved state stores them. */
    std::pair<std::vector<juce::int16>, double> getSoundCopy() const;

    /** What a saved state keeps of the world sound, read consistently in one go. */
    struct SavedSound
    {
        std::vector<juce::int16> copy;
        double rate = 0.0;
        juce::String name;
        bool builtIn = true;
    };
    SavedSound getSavedSound() const;

    // What the editor reads (message thread).
    /** The analysed world sound the audio thread is handed now (never null after construction). */
    std::shared_ptr<const veldrin::TonalSource> getCurrentSource() const;
    int getVoiceNote (int slot) const noexcept { return voiceNotes[(size_t) slot].load (std::memory_order_relaxed); }
    float getVoiceLevel (int slot) const noexcept { return voiceLevels[(size_t) slot].load (std::memory_order_relaxed); }
    /** Count of note events ever written to the note ring. */
    int getNoteRingWrite() const noexcept { return noteRingWrite.load (std::memory_order_acquire); }
    /** One packed note event (note in bits 0-7, velocity 1-127 above); index taken modulo the ring size. */
    int getNoteRingEntry (int index) const noexcept { return noteRing[(size_t) (index & (noteRingSize - 1))].load (std::memory_order_relaxed); }
    int getNoteStarts() const noexcept { return noteStarts.load(); }
    float getLastNoteVelocity() const noexcept { return lastNoteVelocity.load (std::memory_order_relaxed); }
    /** The controller learnt for a target (-1 for none), and the target waiting for one (-1 for none). */
    int getLearnedController (int target) const noexcept { return learnCC[(size_t) target].load(); }
    int getArmedLearnTarget() const noexcept { return learnArmed.load(); }
    /** Count of moves a learnt controller made on a target, so the editor can show the value. */
    int getLearntMoves (int target) const noexcept { return learntMoves[(size_t) target].load (std::memory_order_relaxed); }

    /** The longest stretch of a sound the world takes, from a file or a saved state. */
    static constexpr double longestSoundSeconds = 20.0;
    static bool isSaneSampleRate (double rate) noexcept { return std::isfinite (rate) && rate >= 1000.0 && rate <= 1.0e6; }
    static constexpr juce::uint32 sourceRetireMs = 5000;
    static constexpr juce::uint32 previewRetireMs = 15000;

    // Parameter tree (item 1)
    juce::AudioProcessorValueTreeState parameters;

    // Engines (items 3, 4)
    veldrin::Synth synth;
    veldrin::WorldPlayer world;

    // Output stage: space reverb, limiter, mix state and the two saturators (items 5, 6, 7, 9)
    veldrin::OutputStage output;

    // Keys, pedal, routing, harmony upkeep and the world-start queue (items 8, 11)
    veldrin::Keyboard keyboard { synth, world };

    // MIDI learn (item 16)
    std::array<std::atomic<int>, numLearnTargets> learnCC;
    std::atomic<int> learnArmed { -1 };
    std::array<std::atomic<int>, numLearnTargets> learntMoves {};
    std::array<juce::RangedAudioParameter*, numLearnTargets> learnParams {};

private:
    using P = veldrin::RawParameters;

    double sampleRate = 44100.0;

    // Cached raw parameter values (item 10)
    veldrin::RawParameters raw;
    // The rim arcs' lock, read when a learn completes.
    std::atomic<float>* lockArcs = nullptr;

    // Work buffers (item 12)
    std::vector<float> synthLeft, synthRight, worldLeft, worldRight;

    // World sound hand-off (item 13). The audio thread reads the plain pointers and never frees.
    std::atomic<const veldrin::TonalSource*> audioSource { nullptr };
    std::atomic<const PreviewData*> previewPointer { nullptr };
    std::atomic<int> previewGeneration { 0 };
    // What the audio side currently uses: never freed while held, however old.
    std::atomic<const veldrin::TonalSource*> heldSource { nullptr };
    std::atomic<const PreviewData*> heldPreview { nullptr };

    // Display values for the editor (items 2, 14, 15), written by the audio thread. Relaxed atomics:
    // the editor only draws them, but its reads must not race the writes.
    std::atomic<int> noteStarts { 0 };
    std::atomic<float> lastNoteVelocity { 0.0f };
    std::array<std::atomic<int>, numDisplaySlots> voiceNotes;
    std::array<std::atomic<float>, numDisplaySlots> voiceLevels;
    std::array<std::atomic<int>, noteRingSize> noteRing {};
    std::atomic<int> noteRingWrite { 0 };

    void writeNoteRing (int note, float velocity);
    /** Tells an LV2 host every parameter's value (see the definition). */
    void announceParameterValues();
    /** A restored value that is not a number (hand-edited or corrupted state) falls back to the default. */
    void resetNonFiniteParameters();
    /** A parameter tree of every parameter, valued from a restored state where it names them. */
    juce::ValueTree knownParametersFrom (const juce::XmlElement& restored);
    /** Brings back a sound a saved state carries (Base64 of 16-bit samples); returns why it was
        not usable (the current sound then stays), or nothing when it now plays. */
    juce::String restoreSound (const juce::String& base64, double rate, const juce::String& name);
    /** Binds the learn targets a saved "midiMap" text names. */
    void applyLearnMap (const juce::String& map);
    void handleEvent (const juce::uint8* data, int numBytes);
    void noteOn (int key, float velocity);
    void learnController (int controller, int value);

    bool adoptWorldSound();
    void readHostPosition();
    void takeSnapshots (const P::Snapshot& values);
    static veldrin::Keyboard::HarmonyMasks desiredHarmony (const P::Snapshot& values);
    static veldrin::Zones zonesFrom (const P::Snapshot& values);
    void renderStretch (int offset, int numSamples);
    void publishVoiceDisplay();
    void setOutputTargets (const P::Snapshot& values);
    void playAudition (juce::AudioBuffer<float>& buffer, int numSamples);

    /** Reads the newest object a writer has published and announces it as held, re-reading until
        the two agree, so the message side can never free it in between. */
    template <typename T>
    static const T* holdNewest (const std::atomic<const T*>& newest, std::atomic<const T*>& held)
    {
        const T* object = newest.load();
        for (;;)
        {
            held.store (object);
            const T* check = newest.load();
            if (check == object)
                return object;
            object = check;
        }
    }

    template <typename T>
    using RetireList = std::vector<std::pair<juce::uint32, std::shared_ptr<const T>>>;
    template <typename T>
    static void retire (RetireList<T>& list, std::shared_ptr<const T>& current, juce::uint32 maxAge, const T* held);

    // Message-side ownership of the world sound and the audition clip; publish and the audition
    // are serialised by this lock (never taken by the audio thread).
    mutable std::mutex intakeLock;
    mutable std::mutex noticeLock;
    SoundNotice soundNotice;
    std::shared_ptr<const veldrin::TonalSource> currentSource;
    RetireList<veldrin::TonalSource> retiredSources;
    std::shared_ptr<const PreviewData> currentPreview;
    RetireList<PreviewData> retiredPreviews;
    std::vector<juce::int16> soundCopy;
    double soundRate = 22050.0;
    juce::String soundName;
    std::atomic<bool> builtIn { true };

    // Audio side of the audition
    int lastPreviewGeneration = 0;
    const PreviewData* playingPreview = nullptr;
    double previewPosition = 0.0;


    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeldrinAudioProcessor)
};
