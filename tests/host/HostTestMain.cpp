#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "host/TestDisplay.h"

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // Before the framework opens its own connection to X, if there is a display.
    testDisplay::prepare();
    // Hosted plug-ins need JUCE's message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
