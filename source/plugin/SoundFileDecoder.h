#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <optional>
#include <vector>

namespace veldrin
{

/** Reads sound files through the decoder program, in a process of its own: whatever a file does
    to a decoder library, the instrument only ever sees samples or a refusal. A crash, an error,
    a stall past the time limit or a malformed answer all mean "refused". Message thread. */
class SoundFileDecoder
{
public:
    struct Request
    {
        double maxSeconds = 20.0;
        bool mixToMono = true;     // otherwise the first two channels (one for a mono file)
        int minimumFrames = 1;
    };

    struct Sound
    {
        std::vector<std::vector<float>> channels;   // one or two, all of the same length
        double sampleRate = 0.0;
        juce::String formatName;                    // the reader that took the file

        size_t frames() const noexcept { return channels.empty() ? 0 : channels.front().size(); }
    };

    static constexpr int defaultTimeLimitMs = 5000;

    /** The start of the file, or nothing if it was refused (see getLastProblem). */
    std::optional<Sound> decode (const juce::File& file, const Request& request);

    /** Why the last refused file was refused ("it is a folder, not a regular file", "it has 65535
        channels", …), once, for a caller or a test to show after the file's name; never logged. */
    juce::String getLastProblem() const;

    /** The decoder program: by default the one beside the binary this code was loaded from
        (the plug-in's shared library, or the application). */
    juce::File getProgram() const;
    void setProgram (const juce::File& program);
    static juce::File programBesideThisBinary();

    void setTimeLimitMs (int milliseconds) noexcept { timeLimitMs = milliseconds; }

private:
    std::optional<Sound> refuse (const juce::String& why);
    class AnswerReader;
    std::optional<Sound> readAnswer (AnswerReader& in, const Request& request);

    mutable std::mutex lock;
    juce::File program = programBesideThisBinary();
    juce::String lastProblem;
    int timeLimitMs = defaultTimeLimitMs;
};

} // namespace veldrin
