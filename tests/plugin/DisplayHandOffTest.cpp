// The editor reads the display values on the message thread while the audio thread writes them.
// Run under ThreadSanitizer (tools/sanitize.sh tsan) this also shows that no read races a write.
#include "ProcessorHarness.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <thread>

using namespace veldrin::test;

TEST (DisplayHandOff, NoteEventsReadWhileTheAudioThreadWritesThem)
{
    Harness h (48000.0, 64);
    h.set ("pulse", 0.0f);   // only the played keys write events
    constexpr int blocks = 400;
    std::atomic<bool> done { false };
    std::thread audio ([&] {
        for (int b = 0; b < blocks; ++b)
            h.run ({ on (36 + b % 48, 1 + b % 127), off (36 + (b + 47) % 48, 32) });
        done = true;
    });

    bool counterNeverGoesBack = true, entriesWellFormed = true, velocityInRange = true;
    int lastWrite = 0;
    while (! done)
    {
        const int write = h.p->getNoteRingWrite();
        counterNeverGoesBack = counterNeverGoesBack && write >= lastWrite;
        lastWrite = write;
        if (write > 0)
        {
            const int entry = h.p->getNoteRingEntry (write - 1);
            const int note = entry & 0xff, velocity = entry >> 8;
            entriesWellFormed = entriesWellFormed && note >= 36 && note < 84 && velocity >= 1 && velocity <= 127;
        }
        const float v = h.p->getLastNoteVelocity();
        velocityInRange = velocityInRange && v >= 0.0f && v <= 1.0f;
    }
    audio.join();

    EXPECT_TRUE (counterNeverGoesBack);
    EXPECT_TRUE (entriesWellFormed);
    EXPECT_TRUE (velocityInRange);
    EXPECT_EQ (h.p->getNoteRingWrite(), blocks);   // one event per played key
    EXPECT_NEAR (h.p->getNoteRingEntry (blocks - 1) >> 8, 1 + (blocks - 1) % 127, 1);
}
