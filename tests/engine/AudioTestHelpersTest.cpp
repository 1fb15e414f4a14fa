/*
 * Checks the test signals and the measures against each other: a signal is generated at a level in
 * decibels, and rmsDb has to read that level back. The finiteness check is given signals with one
 * bad sample planted in them.
 */
#include "AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testaudio;

TEST (AudioTestHelpers, SignalsHaveTheLevelsTheyAreAskedFor)
{
    // One second at 1 kHz holds 1000 whole periods, so no partial cycle disturbs the RMS value.
    EXPECT_NEAR (rmsDb (sine (48000, 48000.0, 1000.0, -20.0f)), -20.0f, 0.01f);
    EXPECT_NEAR (rmsDb (noise (48000, -30.0f)), -30.0f, 0.1f);
    EXPECT_NEAR (rmsDb (steady (100, -60.0f)), -60.0f, 0.001f);
    EXPECT_TRUE (std::isinf (rmsDb (silence (10))));
    // The last argument selects the sequence: 7 repeats itself, 8 gives another one.
    EXPECT_EQ (noise (16, -10.0f, 7), noise (16, -10.0f, 7));
    EXPECT_NE (noise (16, -10.0f, 7), noise (16, -10.0f, 8));
}

TEST (AudioTestHelpers, FinitenessCheckSeesNaNAndInfinity)
{
    auto signal = steady (8, -6.0f);
    EXPECT_TRUE (allFinite (signal.data(), 8));
    signal[5] = std::nanf ("");
    EXPECT_FALSE (allFinite (signal.data(), 8));
    signal[5] = INFINITY;
    auto buffer = toBuffer (signal, 2);
    EXPECT_FALSE (allFinite (buffer));
    EXPECT_EQ (buffer.getNumChannels(), 2);
    EXPECT_EQ (join ({silence (3), steady (2, 0.0f)}).size(), 5u);
}

TEST (AudioTestHelpers, SweepMovesLinearlyInDecibels)
{
    const auto rising = sweep (1001, -90.0f, 0.0f);
    EXPECT_FLOAT_EQ (std::abs (rising.front()), dbToGain (-90.0f));
    EXPECT_FLOAT_EQ (std::abs (rising.back()), 1.0f);
    // 90 dB over 1000 steps is 0.09 dB per sample. The 21 samples from 490 centre on index 500, at
    // -90 + 45 = -45 dB; index 100 lies at -81 dB.
    EXPECT_NEAR (rmsDb (rising.data() + 490, 21), -45.0f, 0.1f);
    EXPECT_NEAR (rmsDb (rising.data() + 100, 1), -81.0f, 0.001f);
    for (size_t i = 1; i < rising.size(); ++i)
        ASSERT_GT (std::abs (rising[i]), std::abs (rising[i - 1]));

    const auto falling = sweep (11, -10.0f, -20.0f);
    // Ten steps of -1 dB put index 5 at -15 dB.
    EXPECT_NEAR (rmsDb (falling.data() + 5, 1), -15.0f, 0.001f);
    for (size_t i = 1; i < falling.size(); ++i)
        ASSERT_LT (falling[i] * falling[i - 1], 0.0f)
            << "the sign alternates, so any window sees a steady level";
}
