#include "AudioTestHelpers.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <random>

using namespace enginetest;
using namespace testaudio;

namespace
{
int seconds (double sampleRate, double s)
{
    return (int) (sampleRate * s);
}

std::vector<float> bursts (double sampleRate, int count)
{
    std::vector<float> out;
    for (int i = 0; i < count; ++i)
    {
        const auto burst = sine (seconds (sampleRate, 0.02), sampleRate, 1000.0, -3.0103f);
        out.insert (out.end(), burst.begin(), burst.end());
        out.resize (out.size() + (size_t) seconds (sampleRate, 0.15 + 0.01 * i), 0.0f);
    }
    return out;
}

// Steady segments around a threshold of -40 dB: above it, in the hysteresis band, on the ramp, below the
// floor.
std::vector<float> steps (double sampleRate)
{
    std::vector<float> out;
    for (const float level :
         {-37.0f, -41.0f, -42.5f, -44.0f, -46.0f, -48.0f, -39.5f, -41.5f, -70.0f, -30.0f, -45.0f})
    {
        const auto part = steady (seconds (sampleRate, 0.15), level);
        out.insert (out.end(), part.begin(), part.end());
    }
    return out;
}

// Samples that cannot be squared finitely, at the same instants in every channel (one channel's
// bad sample alone is the subject of its own test).
void addNonFinite (std::vector<std::vector<float>>& signal)
{
    const float bad[] = {std::nanf (""), INFINITY, -INFINITY, 1e30f, FLT_MAX, -FLT_MAX, 1e20f};
    std::mt19937 rng (5);
    const size_t length = signal[0].size();
    for (size_t i = 0; i < length / 3000; ++i)
    {
        const size_t position = rng() % length;
        for (auto& channel : signal)
            channel[position] = bad[i % std::size (bad)];
    }
}

struct SignalCase
{
    const char* name;
    std::function<std::vector<float> (double sampleRate)> make;
    bool randomSettings;
    bool nonFinite = false;
};

const SignalCase signalCases[] = {
    {"noise", [] (double sr) { return noise (seconds (sr, 1.5), -35.0f, 3); }, true},
    {"sweep",
     [] (double sr) {
         return join ({sweep (seconds (sr, 0.75), -90.0f, 0.0f), sweep (seconds (sr, 0.75), 0.0f, -90.0f)});
     },
     true},
    {"bursts", [] (double sr) { return bursts (sr, 8); }, true},
    {"steps", [] (double sr) { return steps (sr); }, false},
    {"non-finite",
     [] (double sr) {
         return join ({noise (seconds (sr, 0.5), -25.0f, 4), bursts (sr, 4)});
     },
     true, true},
    {"tiny",
     [] (double sr)
     {
         return join ({noise (seconds (sr, 0.3), -400.0f, 6), noise (seconds (sr, 0.3), -300.0f, 7),
                       sweep (seconds (sr, 0.3), -780.0f, -700.0f)});
     },
     true},
};

Channels makeChannels (const SignalCase& signalCase, double sampleRate, int numChannels)
{
    const auto signal = signalCase.make (sampleRate);
    Channels out{signal};
    if (numChannels == 2)
    {
        // A different right channel, so that the mean square really mixes two signals.
        std::vector<float> right (signal.rbegin(), signal.rend());
        for (auto& s : right)
            s *= 0.7f;
        out.push_back (std::move (right));
    }
    if (signalCase.nonFinite)
        addNonFinite (out);
    return out;
}

GateSettings randomSettings (std::mt19937& rng)
{
    auto pick = [&] (float minimum, int steps)
    { return minimum + 0.1f * (float) (rng() % (unsigned) (steps + 1)); };
    return {pick (-80.0f, 700), pick (0.1f, 499), pick (5.0f, 4950)};
}

// Compares the processor's state after a block with the reference's; the first difference fails.
testing::AssertionResult sameState (TORVALEAudioProcessor& processor, const ReferenceGate& reference,
                                    int numChannels)
{
    const auto& gate = processor.getGate();
    auto fail = [] (const char* what, double actual, double expected)
    { return testing::AssertionFailure() << what << ": " << actual << " instead of " << expected; };

    if (!sameSample (gate.windowSum, reference.windowSum))
        return fail ("windowSum", gate.windowSum, reference.windowSum);
    if (gate.windowIndex != reference.windowIndex)
        return fail ("windowIndex", gate.windowIndex, reference.windowIndex);
    if (!sameSample (gate.levelDb, reference.levelDb))
        return fail ("levelDb", gate.levelDb, reference.levelDb);
    if (!sameSample (gate.gainReductionDb, reference.gainReductionDb))
        return fail ("gainReductionDb", gate.gainReductionDb, reference.gainReductionDb);
    if (gate.gateOpen != reference.gateOpen)
        return fail ("gateOpen", gate.gateOpen, reference.gateOpen);
    if (gate.holdSamplesLeft != reference.holdSamplesLeft)
        return fail ("holdSamplesLeft", gate.holdSamplesLeft, reference.holdSamplesLeft);
    if (!sameSample (gate.attackCoefficient, reference.attackCoefficient))
        return fail ("attackCoefficient", gate.attackCoefficient, reference.attackCoefficient);
    if (!sameSample (gate.releaseCoefficient, reference.releaseCoefficient))
        return fail ("releaseCoefficient", gate.releaseCoefficient, reference.releaseCoefficient);
    for (int ch = 0; ch < 8; ++ch)
    {
        const float expected = ch < numChannels ? reference.channelReductionDb[(size_t) ch] : 0.0f;
        if (!sameSample (processor.channelReductionDb[(size_t) ch].load(), expected))
            return fail ("channelReductionDb", processor.channelReductionDb[(size_t) ch].load(), expected);
    }
    if (processor.signalPresent.load() != reference.signalPresent)
        return fail ("signalPresent", processor.signalPresent.load(), reference.signalPresent);
    return testing::AssertionSuccess();
}

void compareWithReference (const SignalCase& signalCase, double sampleRate, int numChannels)
{
    const int blockSizes[] = {0, 1, 2, 3, 17, 64, 100, 511, 512, 513, 1000, 2048, 4097};
    std::mt19937 rng (11);
    auto processor = makeProcessor (numChannels, sampleRate);
    ReferenceGate reference;
    auto actual = makeChannels (signalCase, sampleRate, numChannels);
    auto expected = actual;
    const int length = (int) actual[0].size();

    setParameters (*processor,
                   signalCase.randomSettings ? randomSettings (rng) : GateSettings{-40.0f, 5.0f, 80.0f});
    int start = 0;
    while (start < length)
    {
        const int n = std::min (blockSizes[rng() % std::size (blockSizes)], length - start);
        if (signalCase.randomSettings && rng() % 3 == 0)
            setParameters (*processor, randomSettings (rng));

        const auto settings = rawSettings (*processor);
        processBlock (*processor, actual, start, n);
        referenceBlock (reference, expected, start, n, sampleRate, settings);

        const long outside = firstOutsideContract (actual, expected, start);
        ASSERT_TRUE (outside < 0 || outside >= start + n)
            << "output outside the contract at sample " << outside << ": " << actual[0][(size_t) outside]
            << " instead of " << expected[0][(size_t) outside];
        ASSERT_TRUE (sameState (*processor, reference, numChannels)) << "after the block at " << start;
        start += n;
    }
}
} // namespace

// The processor against the independent transcription, on varied signals, layouts and sample rates,
// with blocks of random length (empty ones included) and the host changing the parameters between
// blocks: after every block the detector, the level, the gate state, the smoothed gain in dB, the
// published reduction and the signal-present flag are bit for bit the reference's, and every output
// sample keeps the contract (the linear gain is a fast power of ten, within 1e-6).
TEST (GateExactness, KeepsTheContractWithTheReference)
{
    for (const double sampleRate : {44100.0, 48000.0, 96000.0})
        for (const int numChannels : {1, 2})
            for (const auto& signalCase : signalCases)
            {
                SCOPED_TRACE (testing::Message() << signalCase.name << ", " << numChannels << " channel(s), "
                                                 << sampleRate << " Hz");
                compareWithReference (signalCase, sampleRate, numChannels);
            }
}

// Every decision happens at the same sample as in the reference: one sample per block, the level,
// the smoothed gain, the gate state and the hold count after each sample, bit for bit.
TEST (GateExactness, DecisionsHappenAtTheReferenceSamples)
{
    std::mt19937 rng (17);
    for (const double sampleRate : {44100.0, 96000.0})
        for (const int numChannels : {1, 2})
            for (const auto& signalCase : signalCases)
            {
                SCOPED_TRACE (testing::Message() << signalCase.name << ", " << numChannels << " channel(s), "
                                                 << sampleRate << " Hz");
                auto processor = makeProcessor (numChannels, sampleRate);
                setParameters (*processor, signalCase.randomSettings ? randomSettings (rng)
                                                                     : GateSettings{-40.0f, 5.0f, 80.0f});
                auto actual = makeChannels (signalCase, sampleRate, numChannels);
                auto expected = actual;

                std::vector<ReferenceGate::Step> referenceTrace;
                ReferenceGate reference;
                reference.trace = &referenceTrace;
                referenceBlock (reference, expected, 0, (int) expected[0].size(), sampleRate,
                                rawSettings (*processor));

                for (size_t i = 0; i < referenceTrace.size(); ++i)
                {
                    processBlock (*processor, actual, (int) i, 1);
                    const auto& gate = processor->getGate();
                    const ReferenceGate::Step step{gate.levelDb, gate.gainReductionDb, gate.gateOpen,
                                                   gate.holdSamplesLeft};
                    const auto& want = referenceTrace[i];
                    ASSERT_TRUE (step == want)
                        << "sample " << i << ": open " << step.gateOpen << " hold " << step.holdSamplesLeft
                        << " level " << step.levelDb << " gain " << step.gainReductionDb
                        << " instead of open " << want.gateOpen << " hold " << want.holdSamplesLeft
                        << " level " << want.levelDb << " gain " << want.gainReductionDb;
                }
                EXPECT_EQ (firstOutsideContract (actual, expected), -1);
            }
}

// The fast power of ten against the exact one over the whole range of gains, every path of it giving
// the same value, so the output can depend neither on where a block or a run of samples starts nor
// on the processor's vector width.
TEST (GateExactness, LinearGainsStayWithinTheContractOfThePowerOfTen)
{
    std::vector<float> db;
    for (float x = 0.0f; x >= -100.5f; x -= 0.00037f)
        db.push_back (x);
    for (float x = 0.0f; x > -1e-3f; x = std::nextafter (x, -1.0f) * 1.5f - 1e-30f)
        db.push_back (x);
    const float special[] = {-0.0f,    -48.0f,    -100.0f,       std::nextafter (-100.0f, 0.0f),
                             -1000.0f, -INFINITY, std::nanf ("")};
    db.insert (db.end(), std::begin (special), std::end (special));

    // One long run takes the widest vector path the processor has, runs of four the four-wide one,
    // single values the scalar one.
    std::vector<float> gains (db.size()), inFours (db.size());
    GateEngine::linearGains (db.data(), gains.data(), (int) db.size());
    for (size_t i = 0; i < db.size(); i += 4)
        GateEngine::linearGains (db.data() + i, inFours.data() + i,
                                 (int) std::min<size_t> (4, db.size() - i));

    double worst = 0.0;
    for (size_t i = 0; i < db.size(); ++i)
    {
        float one = 0.0f;
        GateEngine::linearGains (&db[i], &one, 1);
        ASSERT_TRUE (sameSample (one, gains[i]) && sameSample (inFours[i], gains[i]))
            << db[i] << " dB: " << one << " alone, " << inFours[i] << " in fours, " << gains[i]
            << " in a run";

        const float exact = db[i] > -100.0f ? std::pow (10.0f, db[i] * 0.05f) : 0.0f;
        ASSERT_TRUE (std::isfinite (gains[i])) << db[i] << " dB";
        worst = std::max (worst, std::abs ((double) gains[i] - (double) exact));
    }
    EXPECT_LE (worst, 1.2e-7) << "two units in the last place of unity";
    EXPECT_EQ (gains[0], 1.0f) << "unity must pass the signal untouched";
    for (size_t i = db.size() - 5; i < db.size(); ++i)
    {
        if (i != db.size() - 4)
        {
            EXPECT_EQ (gains[i], 0.0f) << db[i] << " dB is silence";
        }
    }
}

// The gate's arithmetic never produces a non-finite sample or a gain above unity, whatever
// finite input and settings it gets.
TEST (GateExactness, FiniteInputGivesFiniteOutputNeverLouder)
{
    auto extremes = [] (int n)
    {
        std::vector<float> out ((size_t) n);
        const float values[] = {FLT_MAX, -FLT_MAX, 1e20f, 1e-42f, 0.0f, 1.0f, -1e-30f, 3e19f};
        std::mt19937 rng (9);
        for (auto& s : out)
            s = values[rng() % std::size (values)];
        return out;
    };
    const GateSettings corners[] = {
        {-80.0f, 0.1f, 5.0f}, {-10.0f, 50.0f, 500.0f}, {-80.0f, 50.0f, 5.0f}, {-10.0f, 0.1f, 500.0f}};

    for (const double sampleRate : {8000.0, 44100.0, 192000.0})
        for (const auto& settings : corners)
        {
            SCOPED_TRACE (testing::Message() << sampleRate << " Hz, threshold " << settings.thresholdDb);
            auto processor = makeProcessor (2, sampleRate);
            setParameters (*processor, settings);
            const Channels input{join ({extremes (20000), noise (20000, -40.0f), sweep (20000, -120.0f, 6.0f),
                                        silence (30000)}),
                                 join ({noise (30000, 0.0f), extremes (30000), steady (30000, -45.0f)})};
            auto output = input;
            processInBlocks (*processor, output, 733);

            for (size_t ch = 0; ch < 2; ++ch)
                for (size_t i = 0; i < input[0].size(); ++i)
                {
                    ASSERT_TRUE (std::isfinite (output[ch][i])) << "sample " << i;
                    ASSERT_LE (std::abs (output[ch][i]), std::abs (input[ch][i])) << "sample " << i;
                }
            for (int ch = 0; ch < 8; ++ch)
            {
                EXPECT_GE (processor->channelReductionDb[(size_t) ch].load(), 0.0f);
                EXPECT_LE (processor->channelReductionDb[(size_t) ch].load(), 48.0f);
            }
        }
}

// However the host splits the audio, the output and the state are the same, bit for bit; blocks
// larger than the size announced to prepareToPlay (512) included. Against the reference the state is
// exact and the output keeps the contract.
TEST (GateExactness, OutputDoesNotDependOnTheBlockSize)
{
    const double sampleRate = 48000.0;
    for (const int numChannels : {1, 2})
    {
        SCOPED_TRACE (numChannels);
        Channels session{join ({silence (3000), steps (sampleRate), bursts (sampleRate, 5),
                                noise (20000, -30.0f), sweep (30000, 0.0f, -90.0f), silence (20000)})};
        if (numChannels == 2)
            session.push_back (join ({noise (40000, -50.0f), steps (sampleRate)}));
        session.back().resize (session[0].size(), 0.0f);

        auto whole = session;
        ReferenceGate reference;
        referenceBlock (reference, whole, 0, (int) whole[0].size(), sampleRate, {-40.0f, 5.0f, 80.0f});

        Channels firstSplit;
        for (const int blockSize : {1, 64, 512, 1000, 4096})
        {
            SCOPED_TRACE (blockSize);
            auto processor = makeProcessor (numChannels, sampleRate, 512);
            setParameters (*processor, {-40.0f, 5.0f, 80.0f});
            auto split = session;
            processInBlocks (*processor, split, blockSize);

            if (firstSplit.empty())
                firstSplit = split;
            EXPECT_EQ (firstDifference (split, firstSplit), -1);
            EXPECT_EQ (firstOutsideContract (split, whole), -1);
            const auto& gate = processor->getGate();
            EXPECT_EQ (gate.detectorWindow, reference.detectorWindow);
            EXPECT_EQ (gate.windowSum, reference.windowSum);
            EXPECT_EQ (gate.gainReductionDb, reference.gainReductionDb);
            EXPECT_EQ (gate.gateOpen, reference.gateOpen);
            EXPECT_EQ (gate.holdSamplesLeft, reference.holdSamplesLeft);
            EXPECT_EQ (processor->channelReductionDb[0].load(), reference.channelReductionDb[0]);
        }
    }
}

// The running sum is kept exact over a whole session: after a minute of loud noise a steady
// -60 dB signal reads its true level and an open gate at -68 dB passes it untouched.
TEST (GateExactness, RunningSumDoesNotDriftOverALongSession)
{
    const double sampleRate = 48000.0;
    const int loudLength = seconds (sampleRate, 60.0) + 123; // ends part way through a lap
    const int quietLength = 4096;

    const Channels loud{noise (loudLength, -4.8f, 21), noise (loudLength, -4.8f, 22)};
    const Channels quietInput = channels (steady (quietLength, -60.0f), 2);

    // The same passage through a plain running float sum ends far from -60 dB: the session is
    // long enough to expose a drifting detector.
    std::array<float, 512> ring{};
    float sum = 0.0f;
    size_t index = 0;
    auto push = [&] (float s)
    {
        sum = sum - ring[index];
        ring[index] = s;
        sum = sum + s;
        index = (index + 1) % ring.size();
    };
    for (int i = 0; i < loudLength; ++i)
        push ((loud[0][(size_t) i] * loud[0][(size_t) i] + loud[1][(size_t) i] * loud[1][(size_t) i]) / 2.0f);
    for (int i = 0; i < quietLength; ++i)
        push (quietInput[0][(size_t) i] * quietInput[0][(size_t) i]);
    const float naiveDb = sum > 0.0f ? 20.0f * std::log10 (std::sqrt (sum / 512.0f)) : -100.0f;
    ASSERT_GT (std::abs (naiveDb + 60.0f), 1.0f) << "the scenario no longer exposes drift";

    auto processor = makeProcessor (2, sampleRate);
    setParameters (*processor, {-68.0f, 26.0f, 200.0f});
    auto loudOutput = loud;
    processInBlocks (*processor, loudOutput, 4096);
    ASSERT_TRUE (processor->getGate().gateOpen);

    auto quiet = quietInput;
    for (int i = 0; i < quietLength; i += 128)
    {
        processBlock (*processor, quiet, i, 128);
        ASSERT_TRUE (processor->getGate().gateOpen) << "closed " << i << " samples into the quiet part";
        // Once the loud samples have left the window and the sum has been renewed once.
        if (i >= 1024)
        {
            ASSERT_NEAR (processor->getGate().levelDb, -60.0f, 0.1f) << i << " samples into the quiet part";
        }
    }
    EXPECT_EQ (firstDifference (quiet, quietInput), -1) << "an open gate passes the signal unchanged";
}

// A non-finite input sample counts as silence in the detector and is itself multiplied by the
// gain: once it has left the window the gate behaves as if a zero had been there.
TEST (GateExactness, NonFiniteSamplesCountAsSilenceInTheDetector)
{
    struct Bad
    {
        int position;
        float value;
    };
    const Bad bad[] = {{5000, std::nanf ("")}, {5003, INFINITY}, {24000, -INFINITY}, {24001, std::nanf ("")}};
    const int settled = 24001 + 512;

    for (const int numChannels : {1, 2})
    {
        SCOPED_TRACE (numChannels);
        auto clean = channels (join ({noise (20000, -20.0f, 31), silence (3000), noise (10000, -44.0f, 32),
                                      bursts (48000.0, 3)}),
                               numChannels);
        auto dirty = clean;
        for (const auto& b : bad)
            for (auto& channel : dirty)
                channel[(size_t) b.position] = b.value;
        for (const auto& b : bad)
            for (auto& channel : clean)
                channel[(size_t) b.position] = 0.0f;

        for (auto* signal : {&clean, &dirty})
        {
            auto processor = makeProcessor (numChannels, 48000.0);
            setParameters (*processor, {-40.0f, 5.0f, 80.0f});
            processInBlocks (*processor, *signal, 256);
            EXPECT_TRUE (std::isfinite (processor->getGate().windowSum));
        }

        EXPECT_EQ (firstDifference (dirty, clean, settled), -1);
        for (const auto& channel : dirty)
            for (size_t i = 0; i < channel.size(); ++i)
            {
                const auto isBad = std::any_of (std::begin (bad), std::end (bad),
                                                [&] (const Bad& b) { return (size_t) b.position == i; });
                ASSERT_EQ (std::isfinite (channel[i]), !isBad) << "sample " << i;
            }
        for (const auto& b : bad)
        {
            if (!std::isnan (b.value))
            {
                EXPECT_EQ (dirty[0][(size_t) b.position], b.value) << "multiplied by a gain above 0";
            }
        }
    }
}

// One channel's sample that cannot be squared finitely counts as silence in the detector on its
// own: the other channel's sample at that instant is still measured.
TEST (GateExactness, NonFiniteSampleInOneChannelLeavesTheOtherChannelMeasured)
{
    // A closed gate on its ramp (threshold -30 dB, mean level about -34 dB): any change in the
    // measured level shows in the gain.
    auto clean = Channels{noise (20000, -33.0f, 41), noise (20000, -35.5f, 42)};
    auto dirty = clean;
    std::vector<std::pair<size_t, size_t>> bad; // channel, sample
    for (size_t i = 3000; i < 3400; i += 2)
        bad.emplace_back (1, i);
    bad.emplace_back (0, 5000);
    bad.emplace_back (1, 6000);
    bad.emplace_back (0, 7000);
    const float values[] = {std::nanf (""), INFINITY, 1e30f, -FLT_MAX};
    for (size_t k = 0; k < bad.size(); ++k)
    {
        dirty[bad[k].first][bad[k].second] = k < 200 ? values[0] : values[k - 199];
        clean[bad[k].first][bad[k].second] = 0.0f;
    }

    for (auto* signal : {&clean, &dirty})
    {
        auto processor = makeProcessor (2, 48000.0);
        setParameters (*processor, {-30.0f, 5.0f, 80.0f});
        processInBlocks (*processor, *signal, 256);
        EXPECT_FALSE (processor->getGate().gateOpen);
    }

    for (const auto& b : bad)
        dirty[b.first][b.second] = 0.0f;
    EXPECT_EQ (firstDifference (dirty, clean), -1) << "the gate heard a different level";
}
