#pragma once

#include <cstdint>

/** What the decoder program and the instrument agree on.

    The instrument starts the program as
        veldrin-decoder SOUNDFILE SECONDS mono|first-two
    with an absolute path, and reads its standard output, where the program writes, in this
    machine's byte order:
        magic "VLDNDEC1", uint32 kind,
        kind 1 (a sound): uint32 channels, double sampleRate, uint64 frames, uint32 nameBytes,
                          the reader's format name in UTF-8, then float samples channel after channel;
        kind 2 (refused): uint32 textBytes, the reason in UTF-8;
        and last the end mark "VLDNEND1".
    Exit status 0 with a complete answer and nothing after it is the only success. */
namespace veldrin::decoder
{
constexpr char startMark[8] = { 'V', 'L', 'D', 'N', 'D', 'E', 'C', '1' };
constexpr char endMark[8] = { 'V', 'L', 'D', 'N', 'E', 'N', 'D', '1' };
constexpr std::uint32_t kindSound = 1, kindRefused = 2;
constexpr std::uint32_t maxTextBytes = 1024;
constexpr const char* monoMode = "mono";
constexpr const char* firstTwoMode = "first-two";
constexpr const char* programName = "veldrin-decoder";
} // namespace veldrin::decoder
