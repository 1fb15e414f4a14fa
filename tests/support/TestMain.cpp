#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Starts JUCE's message manager once for every test executable, so GUI classes and timers work.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
