#include "AudioTestHelpers.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace enginetest;
using namespace testaudio;

namespace
{
// Gate state after every sample, from processing in blocks of one sample (the output does not
// depend on the block size, see GateExactnessTest).
struct Trace
{
    std::vector<bool> open;
    std::vector<int> hold;
    std::vector<float> levelDb;
    std::vector<float> gainDb;
};

Trace traceSamples (TORVALEAudioProcessor& processor, Channels& signal, int start = 0, int numSamples = -1)
{
    if (numSamples < 0)
        numSamples = (int) signal[0].size() - start;

    Trace trace;
    for (int i = start; i < start + numSamples; ++i)
    {
        processBlock (processor, signal, i, 1);
        const auto& gate = processor.getGate();
        trace.open.push_back (gate.gateOpen);
        trace.hold.push_back (gate.holdSamplesLeft);
        trace.levelDb.push_back (gate.levelDb);
        trace.gainDb.push_back (gate.gainReductionDb);
    }
    return trace;
}

int firstOpen (const Trace& trace, int from = 0)
{
    for (int i = from; i < (int) trace.open.size(); ++i)
        if (trace.open[(size_t) i])
            return i;
    return -1;
}

float reduction (const TORVALEAudioProcessor& processor, int channel = 0)
{
    return processor.channelReductionDb[(size_t) channel].load();
}
} // namespace

TEST (GateBehaviour, SilenceFromResetClosesAtOnceAndReleasesTowardTheFloor)
{
    auto processor = makeProcessor (2, 48000.0);
    auto signal = channels (silence (48000 * 3), 2);
    processBlock (*processor, signal, 0, 1);
    EXPECT_FALSE (processor->getGate().gateOpen)
        << "an empty window reads -100 dB, below any close threshold";
    EXPECT_FALSE (processor->signalPresent.load());

    // With the default release of 200 ms the reduction reaches 1 - 1/e of the floor after 9600 samples.
    processBlock (*processor, signal, 1, 9599);
    EXPECT_NEAR (reduction (*processor), 48.0f * (1.0f - std::exp (-1.0f)), 0.02f);

    // In float the smoothing stops where a step falls below half a unit in the last place: for a
    // release of 200 ms at 48 kHz that is within 0.02 dB of the floor.
    const float settleTolerance = 0.03f;

    float previous = reduction (*processor);
    for (int start = 9600; start < (int) signal[0].size(); start += 4800)
    {
        processBlock (*processor, signal, start, 4800);
        EXPECT_GE (reduction (*processor), previous);
        EXPECT_LE (reduction (*processor), 48.0f);
        EXPECT_FALSE (processor->signalPresent.load());
        previous = reduction (*processor);
    }
    EXPECT_NEAR (reduction (*processor), 48.0f, settleTolerance);
    EXPECT_FALSE (processor->getGate().gateOpen);
    for (const auto& channel : signal)
        for (float sample : channel)
            ASSERT_EQ (sample, 0.0f);
}

TEST (GateBehaviour, FullScaleSineFromResetReopensWithinAFewSamplesAndStaysOpen)
{
    auto processor = makeProcessor (1, 48000.0);
    setParameters (*processor, {-40.0f, 26.0f, 200.0f});
    // 1500 Hz: the window holds exactly 16 periods, so the full window reads a steady level.
    auto signal = channels (sine (48000, 48000.0, 1500.0, -3.0103f), 1);

    const auto trace = traceSamples (*processor, signal, 0, 4096);
    EXPECT_FALSE (trace.open[0]) << "the window is still empty on the first sample";

    const int opening = firstOpen (trace);
    ASSERT_GT (opening, 0);
    EXPECT_LE (opening, 8);
    EXPECT_EQ (trace.hold[(size_t) opening], 4800);
    EXPECT_GT (trace.levelDb[(size_t) opening], -40.0f);
    EXPECT_LE (trace.levelDb[(size_t) opening - 1], -40.0f);

    // Back toward unity with the attack time constant: 26 ms is 1248 samples at 48 kHz.
    const float atOpening = trace.gainDb[(size_t) opening];
    ASSERT_LT (atOpening, 0.0f);
    EXPECT_NEAR (trace.gainDb[(size_t) opening + 1248] / atOpening, std::exp (-1.0f), 1e-3f);
    for (int i = opening + 1; i < 4096; ++i)
    {
        ASSERT_TRUE (trace.open[(size_t) i]) << "sample " << i;
        ASSERT_GE (trace.gainDb[(size_t) i], trace.gainDb[(size_t) i - 1]) << "sample " << i;
        ASSERT_LE (trace.gainDb[(size_t) i], 0.0f);
    }
    for (int i = 512; i < 4096; ++i)
        ASSERT_NEAR (trace.levelDb[(size_t) i], -3.01f, 0.05f) << "sample " << i;

    // Long after the hold has run out the level alone keeps it open.
    processBlock (*processor, signal, 4096, 48000 - 4096);
    EXPECT_TRUE (processor->getGate().gateOpen);
    EXPECT_EQ (processor->getGate().holdSamplesLeft, 0);
    EXPECT_NEAR (processor->getGate().levelDb, -3.01f, 0.05f);
    EXPECT_NEAR (reduction (*processor), 0.0f, 1e-6f);
    EXPECT_TRUE (processor->signalPresent.load());
}

TEST (GateBehaviour, ClosedTargetFollowsTheRampBetweenFloorAndCloseThreshold)
{
    struct Case
    {
        float levelDb;
        float expectedDb;
    };
    // Threshold -40 dB: close threshold -42, floor threshold -47.
    const Case cases[] = {{-100.0f, -48.0f}, {-48.0f, -48.0f}, {-47.0f, -48.0f}, {-46.0f, -38.4f},
                          {-44.5f, -24.0f},  {-43.0f, -9.6f},  {-42.0f, 0.0f},   {-41.0f, 0.0f},
                          {-40.0f, 0.0f},    {-20.0f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR (GateEngine::closedTargetDb (c.levelDb, -40.0f), c.expectedDb, 1e-4f)
            << "level " << c.levelDb;
}

TEST (GateBehaviour, ClosedGateSettlesAtTheRampGainForASteadyLevel)
{
    struct Case
    {
        float levelDb;
        float expectedReductionDb;
    };
    // Threshold -40 dB, gate closed by silence first. Levels in the hysteresis band (-42 to -40)
    // keep the gate closed but at unity: the ramp would otherwise boost there. The tolerance
    // allows for the float smoothing stopping short of its target (see the silence case).
    const Case cases[] = {{-60.0f, 48.0f}, {-47.5f, 48.0f}, {-46.0f, 38.4f}, {-44.5f, 24.0f},
                          {-43.0f, 9.6f},  {-41.0f, 0.0f},  {-40.05f, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.levelDb);
        auto processor = makeProcessor (2, 48000.0);
        setParameters (*processor, {-40.0f, 26.0f, 200.0f});
        auto signal = channels (join ({silence (4800), steady (48000 * 3, c.levelDb)}), 2);
        processInBlocks (*processor, signal, 512);

        EXPECT_FALSE (processor->getGate().gateOpen);
        EXPECT_NEAR (reduction (*processor, 0), c.expectedReductionDb, 0.03f);
        EXPECT_EQ (reduction (*processor, 1), reduction (*processor, 0));
        EXPECT_NEAR (rmsDb (signal[0].data() + 48000 * 2, 48000), c.levelDb - c.expectedReductionDb, 0.03f);
        EXPECT_LE (processor->getGate().gainReductionDb, 0.0f);
    }
}

TEST (GateBehaviour, HoldCountsFromTheOpeningSample)
{
    for (const double sampleRate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (sampleRate);
        const int hold = (int) (sampleRate / 10.0);
        auto processor = makeProcessor (1, sampleRate);
        setParameters (*processor, {-40.0f, 1.0f, 50.0f});

        // Close with silence, then a burst much shorter than the hold, then silence again.
        auto signal = channels (join ({silence (4800), steady (64, 0.0f), silence (hold + 4000)}), 1);
        processBlock (*processor, signal, 0, 4800);
        ASSERT_FALSE (processor->getGate().gateOpen);

        const auto trace = traceSamples (*processor, signal, 4800);
        const int opening = firstOpen (trace);
        ASSERT_GE (opening, 0);
        EXPECT_LT (opening, 64);
        EXPECT_EQ (trace.hold[(size_t) opening], hold);
        for (int i = opening + 1; i <= opening + hold; ++i)
        {
            ASSERT_TRUE (trace.open[(size_t) i]) << "sample " << i - opening << " after the opening";
            ASSERT_EQ (trace.hold[(size_t) i], hold - (i - opening));
            ASSERT_GE (trace.gainDb[(size_t) i], trace.gainDb[(size_t) i - 1]) << "the gain may not fall yet";
        }
        // The level has long been -100 dB: the gate closes on the first sample it may.
        const auto firstFree = (size_t) (opening + hold + 1);
        EXPECT_FALSE (trace.open[firstFree]);
        EXPECT_LT (trace.gainDb[firstFree], trace.gainDb[firstFree - 1]);
    }
}

TEST (GateBehaviour, HysteresisKeepsAnOpenGateOpenAndAClosedGateClosed)
{
    // Threshold -40 dB, close threshold -42 dB; -41 dB lies in the band between them.
    const int second = 48000;
    auto processor = makeProcessor (2, 48000.0);
    setParameters (*processor, {-40.0f, 1.0f, 50.0f});

    auto signal = channels (join ({steady (second / 5, -10.0f), steady (second * 2, -41.0f),
                                   steady (second / 2, -30.0f), steady (second / 5, -41.0f), silence (2048)}),
                            2);
    int position = 0;
    auto run = [&] (int numSamples)
    {
        processBlock (*processor, signal, position, numSamples);
        position += numSamples;
    };

    run (second / 5);
    ASSERT_TRUE (processor->getGate().gateOpen);

    // Open, hold long run out, level in the band: stays open at unity however long it lasts.
    for (int i = 0; i < 2 * second; i += 1000)
    {
        run (std::min (1000, 2 * second - i));
        ASSERT_TRUE (processor->getGate().gateOpen) << "closed " << i << " samples into the band";
    }
    EXPECT_EQ (processor->getGate().gainReductionDb, 0.0f);

    // Rising above the threshold again does not re-arm the hold of an open gate.
    for (int i = 0; i < second / 2; i += 100)
    {
        run (100);
        ASSERT_EQ (processor->getGate().holdSamplesLeft, 0);
    }
    run (second / 5);
    EXPECT_TRUE (processor->getGate().gateOpen);

    // So with no hold to run out the gate shuts as soon as the window has emptied below -42 dB.
    const auto trace = traceSamples (*processor, signal, position, 2048);
    int closing = -1;
    for (int i = 0; i < 2048 && closing < 0; ++i)
        if (!trace.open[(size_t) i])
            closing = i;
    ASSERT_GT (closing, 0);
    EXPECT_LE (closing, 512);
    EXPECT_LT (trace.levelDb[(size_t) closing], -42.0f);
    EXPECT_GE (trace.levelDb[(size_t) closing - 1], -42.0f);
}

TEST (GateBehaviour, AClosedGateOpensOnlyAboveTheThreshold)
{
    auto processor = makeProcessor (1, 48000.0);
    setParameters (*processor, {-40.0f, 1.0f, 50.0f});
    auto signal = channels (join ({silence (4800), steady (48000 * 2, -41.0f), steady (2048, -39.5f)}), 1);

    processBlock (*processor, signal, 0, 4800 + 48000 * 2);
    EXPECT_FALSE (processor->getGate().gateOpen);
    EXPECT_EQ (processor->getGate().holdSamplesLeft, 0);
    EXPECT_NEAR (processor->getGate().gainReductionDb, 0.0f, 1e-4f)
        << "the band's target is unity, not a boost";

    const auto trace = traceSamples (*processor, signal, 4800 + 48000 * 2);
    const int opening = firstOpen (trace);
    ASSERT_GE (opening, 0);
    EXPECT_LE (opening, 512);
    EXPECT_GT (trace.levelDb[(size_t) opening], -40.0f);
    EXPECT_EQ (trace.hold[(size_t) opening], 4800);
}

// Ties, on an exactly representable level: an amplitude of 2^-7 gives mean squares of 2^-14 whose
// running sums are all exact, so once the window is full every sample reads the same level.
TEST (GateBehaviour, TiesKeepTheGateAsItIs)
{
    std::vector<float> steadyTie (4096);
    for (size_t i = 0; i < steadyTie.size(); ++i)
        steadyTie[i] = (i % 2 == 0) ? 0.0078125f : -0.0078125f;

    auto run = [&] (GateEngine& gate, float thresholdDb)
    {
        auto copy = steadyTie;
        float* channel = copy.data();
        gate.process (&channel, 1, (int) copy.size(), 48000.0, {thresholdDb, 1.0f, 50.0f}, nullptr);
    };

    // Closed, level exactly at the threshold: stays closed; a hair lower threshold opens it.
    GateEngine closed;
    run (closed, 0.0f);
    ASSERT_FALSE (closed.gateOpen);
    const float level = closed.levelDb;
    run (closed, 0.0f);
    ASSERT_EQ (closed.levelDb, level) << "the level must be exactly steady for a tie";
    run (closed, level);
    EXPECT_FALSE (closed.gateOpen);
    run (closed, std::nextafter (level, -1000.0f));
    EXPECT_TRUE (closed.gateOpen);

    // Open with no hold left, level exactly at the close threshold: stays open; a hair higher
    // threshold closes it.
    float threshold = level + 2.0f;
    while (threshold - 2.0f < level)
        threshold = std::nextafter (threshold, 1000.0f);
    while (threshold - 2.0f > level)
        threshold = std::nextafter (threshold, -1000.0f);
    ASSERT_EQ (threshold - 2.0f, level);
    ASSERT_GT (std::nextafter (threshold, 1000.0f) - 2.0f, level);

    GateEngine open;
    run (open, -100.0f);
    ASSERT_TRUE (open.gateOpen);
    ASSERT_EQ (open.holdSamplesLeft, 0);
    ASSERT_EQ (open.levelDb, level);
    run (open, threshold);
    EXPECT_TRUE (open.gateOpen);
    run (open, std::nextafter (threshold, 1000.0f));
    EXPECT_FALSE (open.gateOpen);
}

// Every threshold a host can set: the closed gate's target stays within [-48, 0] dB, with -48 at
// the floor threshold and unity at the close threshold exactly, whatever the float rounding of
// the two thresholds.
TEST (GateBehaviour, ClosedTargetNeverBoostsForAnyThreshold)
{
    TORVALEAudioProcessor processor;
    const auto& range = processor.parameters.getParameter (ParameterIDs::threshold)->getNormalisableRange();
    for (int step = 0; step <= 700; ++step)
    {
        const float t = range.snapToLegalValue (-80.0f + 0.1f * (float) step);
        const float close = t - 2.0f;
        const float floor = close - 5.0f;
        ASSERT_EQ (GateEngine::closedTargetDb (floor, t), -48.0f) << t;
        ASSERT_EQ (GateEngine::closedTargetDb (std::nextafter (floor, -1000.0f), t), -48.0f) << t;
        ASSERT_EQ (GateEngine::closedTargetDb (close, t), 0.0f) << t;
        ASSERT_EQ (GateEngine::closedTargetDb (t, t), 0.0f) << t;

        float level = close;
        for (int i = 0; i < 64; ++i)
        {
            level = std::nextafter (level, -1000.0f);
            const float target = GateEngine::closedTargetDb (level, t);
            ASSERT_LE (target, 0.0f) << t << " at " << level;
            ASSERT_GE (target, -48.0f) << t << " at " << level;
        }
        for (float l = floor; l <= close; l += 0.01f)
        {
            const float target = GateEngine::closedTargetDb (l, t);
            ASSERT_LE (target, 0.0f) << t << " at " << l;
            ASSERT_GE (target, -48.0f) << t << " at " << l;
        }
    }
}

TEST (GateBehaviour, ReductionIsPublishedForEachInputChannel)
{
    for (const int numChannels : {1, 2})
    {
        SCOPED_TRACE (numChannels);
        auto processor = makeProcessor (numChannels, 48000.0);
        setParameters (*processor, {-40.0f, 5.0f, 50.0f});

        // The right channel at half the left's amplitude: scaling by 0.5 is exact, so equal gains
        // show as an exact factor of 0.5 between the outputs.
        const auto left = join ({noise (9000, -20.0f), silence (4800), noise (4800, -45.0f)});
        Channels signal{left};
        if (numChannels == 2)
        {
            signal.push_back (left);
            for (auto& s : signal[1])
                s *= 0.5f;
        }

        for (int start = 0; start < (int) left.size(); start += 480)
        {
            processBlock (*processor, signal, start, std::min (480, (int) left.size() - start));
            EXPECT_EQ (reduction (*processor, 0), -processor->getGate().gainReductionDb);
            if (numChannels == 2)
            {
                EXPECT_EQ (reduction (*processor, 1), reduction (*processor, 0));
            }
            for (int ch = numChannels; ch < GateEngine::publishedChannels; ++ch)
                ASSERT_EQ (reduction (*processor, ch), 0.0f) << "entry " << ch;
        }
        EXPECT_GT (reduction (*processor, 0), 1.0f);

        if (numChannels == 2)
        {
            for (size_t i = 0; i < left.size(); ++i)
                ASSERT_EQ (signal[1][i], 0.5f * signal[0][i]) << "sample " << i;
        }

        // prepareToPlay puts the published values back to their reset value.
        processor->prepareToPlay (48000.0, 512);
        for (int ch = 0; ch < GateEngine::publishedChannels; ++ch)
            EXPECT_EQ (reduction (*processor, ch), 0.0f);
    }
}

TEST (GateBehaviour, SignalPresentFollowsTheProcessedFirstChannel)
{
    struct Case
    {
        const char* what;
        float thresholdDb;
        float leftDb;
        float rightDb;
        bool expected;
    };
    const float quiet = -200.0f;
    const Case cases[] = {
        {"gated by 48 dB down to about -68 dB", -10.0f, -20.0f, -20.0f, false},
        {"open, just above RMS 0.001", -80.0f, -59.9f, -59.9f, true},
        {"open, just below RMS 0.001", -80.0f, -60.1f, -60.1f, false},
        {"only the first channel counts (silent)", -80.0f, quiet, -10.0f, false},
        {"only the first channel counts (loud)", -80.0f, -10.0f, quiet, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeProcessor (2, 48000.0);
        setParameters (*processor, {c.thresholdDb, 26.0f, 200.0f});
        Channels signal{steady (48000 * 3, c.leftDb), steady (48000 * 3, c.rightDb)};
        processInBlocks (*processor, signal, 4800);
        EXPECT_EQ (processor->signalPresent.load(), c.expected);
    }
}

TEST (GateBehaviour, ZeroLengthBlockOnlyClearsSignalPresentAndRecomputesCoefficients)
{
    auto processor = makeProcessor (2, 48000.0);
    setParameters (*processor, {-40.0f, 10.0f, 100.0f});
    auto signal = channels (join ({noise (3000, -10.0f), silence (700)}), 2);
    processInBlocks (*processor, signal, 3700);
    ASSERT_TRUE (processor->signalPresent.load());
    ASSERT_GT (processor->getGate().holdSamplesLeft, 0);

    const GateEngine before = processor->getGate();
    const float reductionBefore = reduction (*processor);
    setParameter (*processor, ParameterIDs::attack, 0.1f);
    setParameter (*processor, ParameterIDs::release, 200.0f);

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor->processBlock (empty, midi);

    const auto& after = processor->getGate();
    EXPECT_FALSE (processor->signalPresent.load());
    expectSameGateState (after, before);
    EXPECT_EQ (reduction (*processor), reductionBefore);
    EXPECT_NEAR (after.attackCoefficient, std::exp (-1.0 / 4.8), 1e-6);
    EXPECT_NE (after.attackCoefficient, before.attackCoefficient);
    EXPECT_NEAR (1.0 - after.releaseCoefficient, 1.0 / 9600.0, 1e-3 / 9600.0);
}

TEST (GateBehaviour, CoefficientsAndHoldFollowTheSampleRate)
{
    struct Case
    {
        double sampleRate;
        float attackMs;
        float releaseMs;
    };
    const Case cases[] = {{48000.0, 0.1f, 200.0f},
                          {44100.0, 26.0f, 5.0f},
                          {96000.0, 50.0f, 500.0f},
                          {8000.0, 0.1f, 5.0f},
                          {192000.0, 12.3f, 123.4f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        auto processor = makeProcessor (1, c.sampleRate);
        setParameters (*processor, {-40.0f, c.attackMs, c.releaseMs});
        const auto settings = rawSettings (*processor);
        auto signal = channels (silence (16), 1);
        processInBlocks (*processor, signal, 16);

        // exp (-1 / time constant in samples): the one-pole factor per sample.
        const auto expected = [&] (float ms) { return std::exp (-1.0 / (c.sampleRate * ms / 1000.0)); };
        EXPECT_NEAR (processor->getGate().attackCoefficient, expected (settings.attackMs), 2e-7);
        EXPECT_NEAR (processor->getGate().releaseCoefficient, expected (settings.releaseMs), 2e-7);
    }

    // 100 ms, truncated to whole samples.
    EXPECT_EQ (GateEngine::holdSamplesFor (44100.0), 4410);
    EXPECT_EQ (GateEngine::holdSamplesFor (48000.0), 4800);
    EXPECT_EQ (GateEngine::holdSamplesFor (96000.0), 9600);
    EXPECT_EQ (GateEngine::holdSamplesFor (11025.0), 1102);
    EXPECT_EQ (GateEngine::holdSamplesFor (48000.0 / 1.001), 4795);
}

TEST (GateBehaviour, SampleRateOfPrepareToPlayDrivesTheGate)
{
    auto processor = std::make_unique<TORVALEAudioProcessor>();
    EXPECT_EQ (processor->getCurrentSampleRate(), 44100.0) << "until the first prepareToPlay";
    processor->prepareToPlay (96000.0, 256);
    EXPECT_EQ (processor->getCurrentSampleRate(), 96000.0);

    setParameters (*processor, {-40.0f, 1.0f, 50.0f});
    auto signal = channels (join ({silence (1000), steady (600, 0.0f)}), 2);
    processInBlocks (*processor, signal, 256);
    EXPECT_TRUE (processor->getGate().gateOpen);
    EXPECT_GT (processor->getGate().holdSamplesLeft, 9000);
    EXPECT_LE (processor->getGate().holdSamplesLeft, 9600);
}
