// A stand-in for the decoder program that misbehaves on purpose, chosen by the sound file's name,
// so the tests can show that nothing it does harms the instrument.
#include "decoder/DecoderProtocol.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace veldrin::decoder;

struct Answer
{
    std::string bytes;
    template <typename T>
    Answer& put (T value) { bytes.append (reinterpret_cast<const char*> (&value), sizeof value); return *this; }
    Answer& raw (const char* data, size_t size) { bytes.append (data, size); return *this; }
};

/** A well-formed answer: one channel of a 440 Hz sine at 44100 Hz. */
Answer sound (std::uint32_t channels, double rate, std::uint64_t claimedFrames, std::uint64_t realFrames)
{
    Answer a;
    a.raw (startMark, 8).put (kindSound).put (channels).put (rate).put (claimedFrames).put (std::uint32_t (4)).raw ("TEST", 4);
    for (std::uint32_t c = 0; c < channels; ++c)
        for (std::uint64_t i = 0; i < realFrames; ++i)
            a.put ((float) (0.5 * std::sin (6.283185307179586 * 440.0 * (double) i / 44100.0)));
    return a.raw (endMark, 8);
}

void write (const std::string& bytes)
{
    std::fwrite (bytes.data(), 1, bytes.size(), stdout);
    std::fflush (stdout);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
        return 64;
    const std::string name = argv[1];
    auto is = [&name] (const char* what) { return name.find (what) != std::string::npos; };

    if (is ("crash"))
    {
        write (sound (1, 44100.0, 4096, 4096).bytes.substr (0, 40));   // half an answer, then down
        std::raise (SIGSEGV);
    }
    if (is ("stall"))
        for (;;)
            pause();
    if (is ("lingers"))
    {
        write (sound (1, 44100.0, 4096, 4096).bytes);   // a whole answer, then it never ends
        for (;;)
            pause();
    }
    if (is ("orphan"))
    {
        // A whole answer, then a process of its own that keeps the answer's pipe open after the
        // program itself has ended; it leaves its id beside the sound file for the test to check.
        write (sound (1, 44100.0, 4096, 4096).bytes);
        if (fork() == 0)
        {
            if (auto* f = std::fopen ((name + ".pid").c_str(), "w"))
            {
                std::fprintf (f, "%d\n", (int) getpid());
                std::fclose (f);
            }
            for (;;)
                pause();
        }
        return 0;
    }
    if (is ("flood"))
        for (;;)
            write (std::string (65536, 'x'));
    if (is ("garbage"))
    {
        std::string junk;
        for (int i = 0; i < 100000; ++i)
            junk.push_back ((char) (i * 7919 % 251));
        write (junk);
        return 0;
    }
    if (is ("silent"))
        return 0;
    if (is ("error"))
    {
        write (sound (1, 44100.0, 4096, 4096).bytes);   // a whole answer, but a failing status
        return 1;
    }
    if (is ("lies"))
        write (sound (1, 44100.0, 8192, 4096).bytes);
    else if (is ("huge"))
        write (sound (1, 44100.0, std::uint64_t (1) << 40, 4096).bytes);
    else if (is ("channels"))
        write (sound (3, 44100.0, 4096, 4096).bytes);
    else if (is ("rate"))
        write (sound (1, std::nan (""), 4096, 4096).bytes);
    else if (is ("trailing"))
        write (sound (1, 44100.0, 4096, 4096).bytes + "more");
    else
        write (sound (1, 44100.0, 4096, 4096).bytes);   // behaves
    return 0;
}
