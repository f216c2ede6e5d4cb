// The Windows forms of the platform seams, run under Wine: starting and stopping the decoder
// program, opening only regular files, finding the binary the code lives in, the per-user folders
// and the font. The same program plays the child processes the tests start (see main).
#include <gtest/gtest.h>

#include "plugin/DecoderProcess.h"
#include "plugin/SoundFileDecoder.h"
#include "plugin/VeldrinAudioProcessor.h"
#include "family/BinaryLocation.h"
#include "family/BoundedFileReading.h"
#include "family/Fonts.h"
#include "family/RegularFiles.h"
#include "family/ScalingEditor.h"
#include "analysis/FftwPlans.h"
#include "Signals.h"
#include "TempFiles.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <thread>

namespace
{
// Checks process starting, file opening, decoding, folders and fonts on Windows with real
// processes and files. The executable has two roles: main looks at its first argument, and one of
// these four mode words turns it into a child with a scripted behaviour instead of a test run.
// Process tests start that child through DecoderProcess and learn what happened only from its
// output, its exit status and, for a grandchild, the process id it prints. Decoding tests write or
// load small sounds, then measure the pitch that comes back. They need the decoder program and a
// "sounds" folder beside this executable.
const juce::String echoMode = "--echo-arguments", grandparentMode = "--start-grandchild", sleepMode = "--sleep",
                   exitMode = "--exit-with";

juce::File thisProgram() { return juce::File::getSpecialLocation (juce::File::currentExecutableFile); }

/** Everything a started process writes, until it closes its output. */
juce::String readAll (veldrin::DecoderProcess& child)
{
    // Bytes are gathered first and turned into text once at the end, so a UTF-8 letter split
    // between two reads still comes out whole.
    juce::MemoryOutputStream out;
    char buffer[4096];
    for (int got; (got = child.read (buffer, sizeof buffer)) > 0;)
        out.write (buffer, (size_t) got);
    return out.toString();
}

// Waits on the process handle, which Windows signals when the process ends. SYNCHRONIZE is the one
// access right that wait needs. False means it was still running after the given time.
bool processEnds (DWORD pid, int milliseconds)
{
    const HANDLE process = OpenProcess (SYNCHRONIZE, FALSE, pid);
    if (process == nullptr)
        return true;   // already gone
    const bool ended = WaitForSingleObject (process, (DWORD) milliseconds) == WAIT_OBJECT_0;
    CloseHandle (process);
    return ended;
}

/** A folder of its own in the temporary folder, with a space and letters beyond ASCII in its name. */
struct ScratchFolder
{
    // The two escaped bytes are one UTF-8 letter; the escape stops there because "n" is not a
    // hexadecimal digit.
    juce::File folder = veldrin::test::uniqueTempFile (juce::CharPointer_UTF8 ("Veldrin Kl\xc3\xa4nge"));
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
};

// Writes a mono 24-bit tone at half of full scale and hands the path back, so a test can create
// and name its input in one expression. The writer is destroyed on return, which completes the WAV
// header before anyone opens the file.
juce::File writeSineWav (const juce::File& file, double hz, double rate, double seconds)
{
    juce::AudioBuffer<float> sound (1, (int) (rate * seconds));
    // The phase is worked out in double from the sample index, not accumulated, so rounding
    // doesn't drift the pitch that the tests measure to a few cents.
    for (int i = 0; i < sound.getNumSamples(); ++i)
        sound.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 24, {}, 0));
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (sound, 0, sound.getNumSamples()))
        ADD_FAILURE() << "cannot write " << file.getFullPathName();
    return file;
}
} // namespace

TEST (WindowsDecoderProcess, ArgumentsArriveUnchanged)
{
    // The awkward cases for a Windows command line: spaces, quotes, a backslash at the very end,
    // backslashes right before a quote, and an empty argument. The empty one must not be last,
    // because the trimEnd below would remove its blank line along with the final newline.
    const juce::StringArray arguments { thisProgram().getFullPathName(), echoMode, "plain", "two words", "a \"quoted\" word",
                                        "C:\\trailing\\", "back\\\\\"slash", "", juce::CharPointer_UTF8 ("Kl\xc3\xa4nge") };
    veldrin::DecoderProcess child;
    ASSERT_TRUE (child.start (arguments));
    const auto echoed = juce::StringArray::fromLines (readAll (child).trimEnd());
    EXPECT_TRUE (child.waitForCleanExit (10000));
    juce::StringArray expected (arguments);
    // Drops the program path and the mode word, since the child echoes from its third argument on.
    expected.removeRange (0, 2);
    EXPECT_EQ (echoed.joinIntoString ("|"), expected.joinIntoString ("|"))
        << "a file whose path has spaces, quotes or accents would reach the decoder mangled";
}

TEST (WindowsDecoderProcess, ExitStatusTellsACleanEndFromAFailure)
{
    // The status travels as text and the child returns it as its exit code: "0" must count as
    // clean, "3" must not.
    for (const auto& [status, clean] : { std::pair { "0", true }, std::pair { "3", false } })
    {
        veldrin::DecoderProcess child;
        ASSERT_TRUE (child.start ({ thisProgram().getFullPathName(), exitMode, status }));
        readAll (child);
        EXPECT_EQ (child.waitForCleanExit (10000), clean) << status;
    }
    // A program that doesn't exist has to fail in start itself, not later as a bad exit status.
    veldrin::DecoderProcess missing;
    EXPECT_FALSE (missing.start ({ thisProgram().getSiblingFile ("no-such-program.exe").getFullPathName() }));
}

TEST (WindowsDecoderProcess, StoppingItStopsWhatItStartedToo)
{
    veldrin::DecoderProcess child;
    ASSERT_TRUE (child.start ({ thisProgram().getFullPathName(), grandparentMode }));
    // The child reports its grandchild's id, then waits; both hold the output open.
    char line[32] {};
    // Reads one byte at a time and stops at the newline, because the output stays open while both
    // processes sleep. At most 31 characters are stored, so the zeroed last one still ends the
    // string.
    int got = 0;
    while (got < (int) sizeof line - 1 && child.read (line + got, 1) == 1 && line[got] != '\n')
        ++got;
    // Parsed as 64 bits because a process id is an unsigned 32-bit number and may exceed the int
    // range. An empty line gives 0, which the next check rejects.
    const auto grandchild = (DWORD) juce::String (line).getLargeIntValue();
    ASSERT_GT (grandchild, 0u) << "the child did not start its grandchild";

    // The clock covers the stop, the read and both waits. Left alone, the processes would sleep
    // for 60 seconds, so finishing within 10 shows that the stop ended them.
    const auto started = juce::Time::getMillisecondCounter();
    child.killGroup();
    char rest[16];
    // Zero marks the end of the output, which comes only when no process holds its writing end any
    // more, the grandchild included.
    EXPECT_EQ (child.read (rest, sizeof rest), 0) << "the output stays open after a stop: a stuck decoder would hang the instrument";
    EXPECT_FALSE (child.waitForCleanExit (10000));
    EXPECT_TRUE (processEnds (grandchild, 10000)) << "a process the decoder started outlives it";
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 10000u);
}

TEST (WindowsDecoderProcess, ClosingItWithoutWaitingEndsEverything)
{
    // Declared outside the inner block so the id outlives the child object, whose destructor is
    // what this test exercises: neither killGroup nor waitForCleanExit is called.
    DWORD grandchild = 0;
    {
        veldrin::DecoderProcess child;
        ASSERT_TRUE (child.start ({ thisProgram().getFullPathName(), grandparentMode }));
        char line[32] {};
        for (int got = 0; got < (int) sizeof line - 1 && child.read (line + got, 1) == 1 && line[got] != '\n'; ++got) {}
        grandchild = (DWORD) juce::String (line).getLargeIntValue();
        ASSERT_GT (grandchild, 0u);
    }
    EXPECT_TRUE (processEnds (grandchild, 10000)) << "a decoder left running after the instrument let go of it";
}

TEST (WindowsRegularFiles, OnlyAFileOnDiskIsRead)
{
    ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("settings.xml");
    ASSERT_TRUE (file.replaceWithText ("<a/>"));
    // A fresh identifier in the name keeps two runs at once from colliding on the same pipe.
    const auto pipeName = "\\\\.\\pipe\\veldrin-test-" + juce::Uuid().toString();
    // The pipe has to exist and stay open through the loop, so that a refusal comes from its kind
    // and not from a missing name.
    const HANDLE pipe = CreateNamedPipeW (pipeName.toWideCharPointer(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE (pipe, INVALID_HANDLE_VALUE);

    // An empty reason on an unreadable row means that some reason must be given but its wording
    // isn't compared.
    struct Case { juce::String path; bool readable; juce::String why; };
    const Case cases[] = {
        { file.getFullPathName(), true, {} },
        { scratch.folder.getFullPathName(), false, "it is a folder, not a regular file" },
        { scratch.folder.getChildFile ("missing.wav").getFullPathName(), false, "there is no such file" },
        { "\\\\.\\NUL", false, "" },
        { pipeName, false, "" },
    };
    for (const auto& c : cases)
    {
        const auto stream = family::openRegularFile (juce::File (c.path));
        EXPECT_EQ (stream != nullptr, c.readable) << c.path;
        if (stream != nullptr)
            EXPECT_EQ (stream->readEntireStreamAsString(), "<a/>");
        const auto why = family::whyNotARegularFile (juce::File (c.path));
        EXPECT_EQ (why.isEmpty(), c.readable) << c.path << ": " << why;
        if (c.why.isNotEmpty())
            EXPECT_EQ (why, c.why) << c.path;
    }
    CloseHandle (pipe);

    // The text "<a/>" is 4 bytes, so a limit of 4 still admits it and a limit of 3 doesn't: the
    // limit is inclusive.
    EXPECT_TRUE (family::readBoundedRegularFile (file, 4).has_value());
    EXPECT_FALSE (family::readBoundedRegularFile (file, 3).has_value()) << "a file past its limit was read";
}

TEST (WindowsBinaryLocation, TheProgramFindsItself)
{
    // Any address inside this executable would do; a function defined here is certain to be one.
    const auto found = family::binaryContaining (reinterpret_cast<const void*> (&thisProgram));
    EXPECT_EQ (found, thisProgram());
    EXPECT_TRUE (veldrin::SoundFileDecoder::programBesideThisBinary().getFileName() == "veldrin-decoder.exe");
}

TEST (WindowsSoundDecoder, ASoundFileIsReadThroughTheDecoderProgram)
{
    ScratchFolder scratch;
    const auto wav = writeSineWav (scratch.folder.getChildFile ("tone 440.wav"), 440.0, 44100.0, 1.0);
    veldrin::SoundFileDecoder decoder;
    ASSERT_TRUE (decoder.getProgram().existsAsFile()) << "veldrin-decoder.exe is not beside the program";
    const auto sound = decoder.decode (wav, {});
    ASSERT_TRUE (sound.has_value()) << "the sound file was refused: " << decoder.getLastProblem();
    EXPECT_EQ (sound->sampleRate, 44100.0);
    ASSERT_EQ (sound->channels.size(), 1u);
    EXPECT_EQ (sound->channels[0].size(), 44100u);
    const double hz = veldrin::test::zeroCrossingFrequency (sound->channels[0], 44100.0);
    // The error is in cents, 1200 to the octave. Two cents at 440 Hz is about 0.5 Hz either way.
    EXPECT_NEAR (1200.0 * std::log2 (hz / 440.0), 0.0, 2.0) << hz << " Hz";

    // The same decoder is used again after a success, so the reason must belong to this latest
    // call.
    EXPECT_FALSE (decoder.decode (scratch.folder, {}).has_value());
    EXPECT_EQ (decoder.getLastProblem(), "it is a folder, not a regular file");
}

TEST (WindowsSoundDecoder, PhoneAndAppleRecordingsAreRead)
{
    // Small files made with Debian's ffmpeg and opusenc: a 330 Hz tone of half a second each.
    const struct { const char* name; double rate; } cases[] = {
        { "tone 330 aac.m4a", 44100.0 },
        { "tone 330 alac.m4a", 22050.0 },
        { "tone 330 alac.caf", 22050.0 },
        { "tone 330.opus", 48000.0 },   // Opus always decodes at 48 kHz
    };
    veldrin::SoundFileDecoder decoder;
    for (const auto& c : cases)
    {
        // Adds the file name to every failure in this pass of the loop.
        SCOPED_TRACE (c.name);
        const auto file = thisProgram().getSiblingFile ("sounds").getChildFile (c.name);
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
        const auto sound = decoder.decode (file, {});
        ASSERT_TRUE (sound.has_value()) << "refused: " << decoder.getLastProblem();
        EXPECT_EQ (sound->sampleRate, c.rate);
        ASSERT_EQ (sound->channels.size(), 1u);
        // Half a second is expected, give or take 1% of that length: 22050 frames ± 220 at 44.1
        // kHz. Lossy formats may pad the sound, so an exact count would be too strict.
        EXPECT_NEAR ((double) sound->frames(), c.rate * 0.5, c.rate * 0.005);
        const double hz = veldrin::test::zeroCrossingFrequency (sound->channels[0], c.rate, (size_t) (c.rate * 0.05));
        // Five cents at 330 Hz is just under 1 Hz.
        EXPECT_NEAR (1200.0 * std::log2 (hz / 330.0), 0.0, 5.0) << hz << " Hz";
    }

    // One cut short is refused with its reason, not played in part.
    ScratchFolder scratch;
    juce::MemoryBlock bytes;
    thisProgram().getSiblingFile ("sounds").getChildFile ("tone 330 alac.caf").loadFileAsData (bytes);
    const auto half = scratch.folder.getChildFile ("half.caf");
    // Keeps the first half of the bytes, so the file begins like a proper recording and runs out
    // partway.
    half.replaceWithData (bytes.getData(), bytes.getSize() / 2);
    EXPECT_FALSE (decoder.decode (half, {}).has_value());
    EXPECT_EQ (decoder.getLastProblem(), "the file is cut short");
}

TEST (WindowsSoundDecoder, TheInstrumentTakesASoundFile)
{
    ScratchFolder scratch;
    const auto wav = writeSineWav (scratch.folder.getChildFile ("hum.wav"), 220.0, 48000.0, 2.0);
    // Must come before the processor, so that JUCE is set up first and is shut down only after the
    // processor is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    VeldrinAudioProcessor processor;
    EXPECT_TRUE (processor.loadSoundFile (wav)) << processor.soundDecoder.getLastProblem();
    EXPECT_EQ (processor.getSoundName(), "hum");
    // A voice note from a phone, as Opus.
    EXPECT_TRUE (processor.loadSoundFile (thisProgram().getSiblingFile ("sounds").getChildFile ("tone 330.opus")))
        << processor.soundDecoder.getLastProblem();
    EXPECT_EQ (processor.getSoundName(), "tone 330");
    // The second load must have replaced the first sound: its 220 Hz lies far outside the 326.7 to
    // 333.3 Hz accepted here.
    EXPECT_NEAR (processor.getCurrentSource()->fundamental, 330.0, 330.0 * 0.01);
}

TEST (WindowsFolders, SettingsAndPlanCacheLiveInTheUsersApplicationData)
{
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    // Compares paths only, at any depth below the folder, so neither file has to exist yet.
    EXPECT_TRUE (family::ScalingEditor::settingsOptions().getDefaultFile().isAChildOf (appData))
        << family::ScalingEditor::settingsOptions().getDefaultFile().getFullPathName();
    EXPECT_TRUE (veldrin::FftwPlans::defaultWisdomFile().isAChildOf (appData))
        << veldrin::FftwPlans::defaultWisdomFile().getFullPathName();
}

TEST (WindowsFonts, TextUsesAnInstalledRelativeOfTheFace)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto face = family::installedFace();
    EXPECT_TRUE (juce::StringArray ({ "Helvetica Neue", "Nimbus Sans", "Nimbus Sans L", "TeX Gyre Heros", "Liberation Sans", "Arial" })
                     .contains (face))
        << "the editor's text would fall back to " << face;
    // Asks the typeface actually resolved for its name, which would differ if JUCE had substituted
    // another face.
    EXPECT_EQ (family::font (14.0f).getTypefacePtr()->getName(), face);
}

// The modes are checked before GoogleTest sees the arguments, so a child never runs the tests and
// starts children of its own. Any other first argument goes on to GoogleTest.
int main (int argc, char** argv)
{
    // The child processes the tests start are this same program in another mode.
    if (argc >= 2 && juce::String (argv[1]) == echoMode)
    {
        int count = 0;
        // Takes the wide command line because argv arrives in the system code page, which may lack
        // some letters. Printing as UTF-8 matches what readAll decodes.
        auto** wide = CommandLineToArgvW (GetCommandLineW(), &count);
        for (int i = 2; i < count; ++i)
            std::printf ("%s\n", juce::String (wide[i]).toRawUTF8());
        return 0;
    }
    if (argc >= 3 && juce::String (argv[1]) == exitMode)
        return std::atoi (argv[2]);
    if (argc >= 2 && juce::String (argv[1]) == sleepMode)
    {
        // Far longer than the 10 second waits in the tests, yet finite, so a process left behind
        // still ends by itself.
        Sleep (60000);
        return 0;
    }
    if (argc >= 2 && juce::String (argv[1]) == grandparentMode)
    {
        STARTUPINFOW startup { sizeof startup };
        PROCESS_INFORMATION started {};
        // CreateProcessW may write into the command line it is given, so it needs a modifiable
        // buffer. The quotes keep a program path with spaces in one piece.
        std::wstring commandLine (("\"" + thisProgram().getFullPathName() + "\" " + sleepMode).toWideCharPointer());
        // Inherits this process's output, as a careless decoder library's helper would.
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle (STD_INPUT_HANDLE);
        startup.hStdOutput = GetStdHandle (STD_OUTPUT_HANDLE);
        startup.hStdError = GetStdHandle (STD_ERROR_HANDLE);
        // TRUE lets the grandchild inherit the handles set above. On failure no id is printed, so
        // the waiting test reads an empty line and fails.
        if (! CreateProcessW (nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started))
            return 5;
        std::printf ("%lu\n", (unsigned long) started.dwProcessId);
        // Output to a pipe is buffered, so without the flush the id would stay here throughout the
        // sleep while the test waits for it.
        std::fflush (stdout);
        Sleep (60000);
        return 0;
    }
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
