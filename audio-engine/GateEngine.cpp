#include "GateEngine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// The float comparisons here are exact on purpose: each asks whether an input is exactly the one a
// cached result was made from, or whether a gain is exactly unity. JUCE 8's recommended warnings flag them.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wfloat-equal"
#endif

namespace
{
constexpr float windowScale = 0.001953125f; // 1 / windowLength
constexpr float rmsOffset = 1e-10f;
constexpr float levelFloorDb = -100.0f;
constexpr float hysteresisDb = 2.0f;
constexpr float rampWidthDb = 5.0f;
constexpr float closedFloorDb = -48.0f;
constexpr double holdMs = 100.0;
constexpr float silentGainDb = -100.0f;
constexpr float signalPresentRms = 0.001f;
} // namespace

void GateEngine::reset() noexcept
{
    detectorWindow.fill (0.0f);
    windowIndex = 0;
    windowSum = 0.0f;
    levelDb = levelFloorDb;
    gainReductionDb = 0.0f;
    gateOpen = true;
    holdSamplesLeft = 0;
    attackCoefficient = 0.0f;
    releaseCoefficient = 0.0f;
    lapSum = 0.0;
    levelSum = std::numeric_limits<float>::quiet_NaN();
}

float GateEngine::coefficientFor (float sampleRate, float timeMs) noexcept
{
    return std::exp (-1.0f / ((sampleRate * timeMs) / 1000.0f));
}

int GateEngine::holdSamplesFor (double sampleRate) noexcept
{
    return static_cast<int> ((sampleRate * holdMs) / 1000.0);
}

namespace
{
float rampTargetDb (float level, float closeDb, float floorDb) noexcept
{
    if (level < floorDb)
        return closedFloorDb;

    // Above the close threshold the ramp would boost a closed gate; hold it at unity instead. At
    // the close threshold itself the ramp's float rounding can leave a hair above 0 dB, so that
    // level takes the unity answer too.
    if (level >= closeDb)
        return 0.0f;

    return (1.0f - (level - floorDb) / rampWidthDb) * closedFloorDb;
}
} // namespace

float GateEngine::closedTargetDb (float level, float thresholdDb) noexcept
{
    const float closeDb = thresholdDb - hysteresisDb;
    return rampTargetDb (level, closeDb, closeDb - rampWidthDb);
}

float GateEngine::levelFor (float sum) noexcept
{
    const float rms = std::sqrt (sum * windowScale) + rmsOffset;
    return rms > 0.0f ? std::max (20.0f * std::log10 (rms), levelFloorDb) : levelFloorDb;
}

GateEngine::SumBounds GateEngine::boundsFor (float levelDbValue) noexcept
{
    // Window sums whose level lies 0.01 dB below or above the given one, in double.
    const auto sumAt = [] (double db)
    {
        const double rms = std::pow (10.0, db / 20.0) - (double) rmsOffset;
        return rms > 0.0 ? rms * rms * windowLength : 0.0;
    };
    return {static_cast<float> (sumAt (levelDbValue - 0.01)),
            static_cast<float> (sumAt (levelDbValue + 0.01))};
}

namespace
{
// 2^f on [-0.5, 0.5] as 1 + f P(f): relative error under 2e-7.
constexpr float exp2Poly[] = {1.535336188319500e-4f, 1.339887440266574e-3f, 9.618437357674640e-3f,
                              5.550332471162809e-2f, 2.402264791363012e-1f, 6.931472028550421e-1f};
constexpr float log2Of10 = 3.32192809488736234787f;

float linearGain (float db) noexcept
{
    if (!(db > silentGainDb))
        return 0.0f;
    const float a = db * 0.05f * log2Of10;
    const float n = std::nearbyint (a);
    const float f = a - n;
    float p = exp2Poly[0];
    for (int k = 1; k < 6; ++k)
        p = p * f + exp2Poly[k];
    return std::ldexp (1.0f + f * p, (int) n);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
typedef float Floats4 __attribute__ ((vector_size (16)));
typedef std::int32_t Ints4 __attribute__ ((vector_size (16)));
typedef float Floats8 __attribute__ ((vector_size (32)));
typedef std::int32_t Ints8 __attribute__ ((vector_size (32)));

// The same arithmetic as linearGain, 4 or 8 floats at a time, in the compiler's generic vectors: one
// body for every width, without fused multiply-adds, so that every path gives the same result on
// every machine. Adding 1.5 * 2^23 rounds to the nearest integer exactly as nearbyint does at these
// magnitudes, and leaves that integer in the low bits of the sum. Lanes at -100 dB or below (where
// 2^n could leave the normal range) and NaN lanes are masked to 0. Vector casts reinterpret bits.
// (The vector types are template arguments: a vector_size that depends on a template parameter is
// silently dropped by gcc 12.)
template <typename Floats, typename Ints>
__attribute__ ((always_inline)) inline int linearGainsIn (const float* gainDb, float* gain, int n) noexcept
{
    constexpr int Lanes = (int) (sizeof (Floats) / sizeof (float));
    constexpr float roundingShift = 12582912.0f;
    constexpr std::int32_t roundingShiftBits = 0x4b400000;

    int i = 0;
    for (; i + Lanes <= n; i += Lanes)
    {
        Floats db;
        std::memcpy (&db, gainDb + i, sizeof (db));
        const Floats a = db * 0.05f * log2Of10;
        const Floats shifted = a + roundingShift;
        const Floats f = a - (shifted - roundingShift);
        Floats p = f * exp2Poly[0] + exp2Poly[1];
        for (int k = 2; k < 6; ++k)
            p = p * f + exp2Poly[k];
        p = 1.0f + f * p;
        const Ints scale = ((Ints) shifted - roundingShiftBits + 127) << 23;
        const Floats out = (Floats) ((Ints) (p * (Floats) scale) & (db > silentGainDb));
        std::memcpy (gain + i, &out, sizeof (out));
    }
    return i;
}

// The linear gains applied to every channel as they are worked out, one vector at a time, with no
// pass of their own.
template <typename Floats, typename Ints>
__attribute__ ((always_inline)) inline int applyGainsIn (const float* gainDb, float* const* channels,
                                                         int numChannels, int start, int n) noexcept
{
    constexpr int Lanes = (int) (sizeof (Floats) / sizeof (float));
    int i = 0;
    for (; i + Lanes <= n; i += Lanes)
    {
        Floats gain;
        linearGainsIn<Floats, Ints> (gainDb + i, reinterpret_cast<float*> (&gain), Lanes);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* samples = channels[ch] + start + i;
            Floats x;
            std::memcpy (&x, samples, sizeof (x));
            x = x * gain;
            std::memcpy (samples, &x, sizeof (x));
        }
    }
    return i;
}

#define TORVALE_GATE_VECTORS 1
__attribute__ ((target ("avx2"))) int linearGainsAvx2 (const float* gainDb, float* gain, int n) noexcept
{
    return linearGainsIn<Floats8, Ints8> (gainDb, gain, n);
}

int linearGainsSse2 (const float* gainDb, float* gain, int n) noexcept
{
    return linearGainsIn<Floats4, Ints4> (gainDb, gain, n);
}

__attribute__ ((target ("avx2"))) int applyGainsAvx2 (const float* gainDb, float* const* channels,
                                                      int numChannels, int start, int n) noexcept
{
    return applyGainsIn<Floats8, Ints8> (gainDb, channels, numChannels, start, n);
}

int applyGainsSse2 (const float* gainDb, float* const* channels, int numChannels, int start, int n) noexcept
{
    return applyGainsIn<Floats4, Ints4> (gainDb, channels, numChannels, start, n);
}

// Decided once when the module loads, never on the audio thread. (Wider vectors would bring fused
// multiply-adds with them, and a different rounding.)
const bool useAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports ("avx2"));
#endif
} // namespace

void GateEngine::linearGains (const float* gainDb, float* gain, int n) noexcept
{
    int i = 0;
#if TORVALE_GATE_VECTORS
    if (useAvx2)
        i = linearGainsAvx2 (gainDb, gain, n);
    i += linearGainsSse2 (gainDb + i, gain + i, n - i);
#endif
    for (; i < n; ++i)
        gain[i] = linearGain (gainDb[i]);
}

namespace
{
// Multiplies samples start to start + n of every channel by the linear gains of gainDb.
void applyGains (const float* gainDb, float* const* channels, int numChannels, int start, int n) noexcept
{
    int i = 0;
#if TORVALE_GATE_VECTORS
    if (useAvx2)
        i = applyGainsAvx2 (gainDb, channels, numChannels, start, n);
    i += applyGainsSse2 (gainDb + i, channels, numChannels, start + i, n - i);
#endif
    for (; i < n; ++i)
    {
        const float gain = linearGain (gainDb[i]);
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][start + i] = channels[ch][start + i] * gain;
    }
}
} // namespace

struct GateEngine::BlockConstants
{
    float thresholdDb;
    float closeDb;
    float floorDb;
    int holdLength;
    float attack, attackComplement;
    float release, releaseComplement;
    SumBounds close, open, floor;
    // Sums at or under this read below the floor, the close and the opening threshold: a closed gate
    // stays closed and heads for the floor, its most common case, tested first.
    float quietBelow;
};

namespace
{
// One body for the baseline and, where the vectors are, for the AVX2 build of it.
#if TORVALE_GATE_VECTORS
#define TORVALE_GATE_INLINE __attribute__ ((always_inline)) inline
#else
#define TORVALE_GATE_INLINE inline
#endif
TORVALE_GATE_INLINE void meanSquaresIn (float* const* channels, int numChannels, int start, int n,
                                        float* out) noexcept
{
    // A sample that cannot be squared finitely is silence to the detector; the other channels still
    // count. Written as plain loops over contiguous samples so that they vectorise.
    const float* first = channels[0] + start;
    for (int i = 0; i < n; ++i)
    {
        const float square = first[i] * first[i];
        out[i] = square <= FLT_MAX ? square : 0.0f;
    }
    if (numChannels == 1)
        return;

    for (int ch = 1; ch < numChannels; ++ch)
    {
        const float* samples = channels[ch] + start;
        for (int i = 0; i < n; ++i)
        {
            const float square = samples[i] * samples[i];
            out[i] = out[i] + (square <= FLT_MAX ? square : 0.0f);
        }
    }
    // A mean square that overflows would poison the running sum for the rest of the session.
    const float count = static_cast<float> (numChannels);
    for (int i = 0; i < n; ++i)
    {
        const float mean = out[i] / count;
        out[i] = mean <= FLT_MAX ? mean : 0.0f;
    }
}

#if TORVALE_GATE_VECTORS
__attribute__ ((target ("avx2"))) void meanSquaresAvx2 (float* const* channels, int numChannels, int start,
                                                        int n, float* out) noexcept
{
    meanSquaresIn (channels, numChannels, start, n, out);
}
#endif
} // namespace

void GateEngine::meanSquares (float* const* channels, int numChannels, int start, int n, float* out) noexcept
{
#if TORVALE_GATE_VECTORS
    if (useAvx2)
        return meanSquaresAvx2 (channels, numChannels, start, n, out);
#endif
    meanSquaresIn (channels, numChannels, start, n, out);
}

namespace
{
// The one-pole toward the target: attack while rising, release otherwise. The target moves
// smoothly with the window's level and the gain lags it, so the branch is well predicted; the gain
// stays a float, and the serial chain is one multiply and one add per sample.
struct Smoother
{
    float attack, attackComplement, release, releaseComplement, gainDb;

    // A fixed target with its shares of the step worked out once, the same products either way.
    struct Target
    {
        float db, attackShare, releaseShare;
    };

    Target toward (float targetDb) const noexcept
    {
        return {targetDb, attackComplement * targetDb, releaseComplement * targetDb};
    }

    void step (const Target& target, float* out) noexcept
    {
        if (target.db > gainDb)
            gainDb = target.attackShare + attack * gainDb;
        else
            gainDb = target.releaseShare + release * gainDb;
        *out = gainDb;
    }

    void step (float targetDb, float* out) noexcept { step (toward (targetDb), out); }

    float value() const noexcept { return gainDb; }
};
} // namespace

bool GateEngine::stepGate (const float* meanSquare, float* gainDb, int n,
                           const BlockConstants& constants) noexcept
{
    // Locals throughout: the ring's stores (floats too) could otherwise alias the serial chain's
    // values and the constants.
    const BlockConstants k = constants;
    const float* ring = detectorWindow.data() + windowIndex;
    float sum = windowSum;
    double lap = lapSum;
    const float gainDbBefore = gainReductionDb;
    Smoother smoother{k.attack, k.attackComplement, k.release, k.releaseComplement, gainDbBefore};
    bool open = gateOpen;
    int hold = holdSamplesLeft;
    float levelSumNow = levelSum;
    float levelDbNow = levelDb;

    const auto exactLevel = [&levelSumNow, &levelDbNow] (float windowSumNow)
    {
        if (!(windowSumNow == levelSumNow))
        {
            levelSumNow = windowSumNow;
            levelDbNow = levelFor (windowSumNow);
        }
        return levelDbNow;
    };

    const auto closedTarget = [&]
    {
        if (k.close.surelyAbove (sum))
            return 0.0f;
        return k.floor.surelyBelow (sum) ? closedFloorDb
                                         : rampTargetDb (exactLevel (sum), k.closeDb, k.floorDb);
    };

    // Most samples only ask which side of a threshold the level lies on; sums safely clear of it (by
    // 0.01 dB, far beyond the logarithm's rounding) answer that without the logarithm, and only sums
    // near a threshold, or on the ramp, get the exact level. The decisions are the same either way.
    const auto gateStep = [&] (int i)
    {
        if (hold > 0)
        {
            --hold;
            open = true;
        }
        else if (open)
        {
            if (!k.close.surelyAbove (sum) && exactLevel (sum) < k.closeDb)
                open = false;
        }
        else if (k.open.surelyAbove (sum) || (!k.open.surelyBelow (sum) && exactLevel (sum) > k.thresholdDb))
        {
            hold = k.holdLength;
            open = true;
        }

        smoother.step (open ? 0.0f : closedTarget(), gainDb + i);
    };

    const auto advance = [&] (int i)
    {
        const float s = meanSquare[i];
        sum = (sum - ring[i]) + s;
        lap += static_cast<double> (s);
    };

    // Stretches where no decision can fall get loops of their own, leaving only the window and the
    // smoothing toward a fixed target per sample: the hold, an open gate clearly above its close
    // threshold, a closed one clearly under its floor and its opening threshold. Each stops on the
    // first sample that leaves its stretch, with that sample's sum taken and its step still to do. The
    // last sample always takes the general step, after the lap's resum.
    const int last = n - 1;
    int i = 0;
    const auto unity = smoother.toward (0.0f);
    const auto floor = smoother.toward (closedFloorDb);
    const auto runToward = [&] (const Smoother::Target& target, const auto& stays)
    {
        for (; i < last; ++i)
        {
            advance (i);
            if (!stays())
                return;
            smoother.step (target, gainDb + i);
        }
    };

    while (i < last)
    {
        if (hold > 0)
        {
            const int end = std::min (last, i + hold);
            hold -= end - i;
            open = true;
            for (; i < end; ++i)
            {
                advance (i);
                smoother.step (unity, gainDb + i);
            }
            continue;
        }
        if (open)
            runToward (unity, [&] { return k.close.surelyAbove (sum); });
        else
            for (;;)
            {
                runToward (floor, [&] { return sum <= k.quietBelow; });
                // On the ramp or in the hysteresis band, still clear of the opening threshold.
                if (i == last || !k.open.surelyBelow (sum))
                    break;
                smoother.step (closedTarget(), gainDb + i++);
            }
        if (i < last)
            gateStep (i++);
    }

    advance (last);
    // The running float sum drifts without bound over a long session; the lap's exact sum replaces it
    // once per lap so the error never outlives one window.
    if (windowIndex + n == windowLength)
    {
        sum = static_cast<float> (lap);
        lap = 0.0;
    }
    gateStep (last);

    std::copy (meanSquare, meanSquare + n, detectorWindow.data() + windowIndex);
    windowIndex = (windowIndex + n) % windowLength;
    windowSum = sum;
    lapSum = lap;
    gainReductionDb = smoother.value();
    gateOpen = open;
    holdSamplesLeft = hold;
    levelSum = levelSumNow;
    levelDb = levelDbNow;

    // Off the serial chain: a plain loop that vectorises, and only for a gain that ends where it began.
    if (!(gainReductionDb == gainDbBefore))
        return false;
    int moved = 0;
    for (int j = 0; j < n; ++j)
        moved |= gainDb[j] != gainDbBefore;
    return moved == 0;
}

bool GateEngine::process (float* const* channels, int numChannels, int numSamples, double sampleRate,
                          const Settings& settings, std::atomic<float>* reductionOut) noexcept
{
    const float sr = static_cast<float> (sampleRate);
    if (!(sr == cache.sampleRate && settings.attackMs == cache.attackMs &&
          settings.releaseMs == cache.releaseMs))
    {
        cache.sampleRate = sr;
        cache.attackMs = settings.attackMs;
        cache.releaseMs = settings.releaseMs;
        cache.attack = coefficientFor (sr, settings.attackMs);
        cache.release = coefficientFor (sr, settings.releaseMs);
    }
    attackCoefficient = cache.attack;
    releaseCoefficient = cache.release;
    if (numChannels <= 0)
        return false;

    const float closeDb = settings.thresholdDb - hysteresisDb;
    if (!(settings.thresholdDb == cache.thresholdDb))
    {
        cache.thresholdDb = settings.thresholdDb;
        cache.close = boundsFor (closeDb);
        cache.open = boundsFor (settings.thresholdDb);
        cache.floor = boundsFor (closeDb - rampWidthDb);
        cache.quietBelow = std::min (cache.floor.below, cache.open.below);
        if (!(cache.quietBelow < cache.close.above))
            cache.quietBelow = -1.0f; // no sum is that small
    }
    if (!(sampleRate == cache.holdRate))
    {
        cache.holdRate = sampleRate;
        cache.holdLength = holdSamplesFor (sampleRate);
    }
    const BlockConstants k{settings.thresholdDb,  closeDb,
                           closeDb - rampWidthDb, cache.holdLength,
                           attackCoefficient,     1.0f - attackCoefficient,
                           releaseCoefficient,    1.0f - releaseCoefficient,
                           cache.close,           cache.open,
                           cache.floor,           cache.quietBelow};

    // The mean squares are one vector pass, the gate a tight serial one, the linear gains with the
    // multiply a vector pass again. A settled gain keeps its linear value from run to run; being the
    // same function of the gain in dB either way, the output does not depend on how the block is split.
    alignas (16) float meanSquare[runLength];
    alignas (16) float gain[runLength];
    float settledDb = std::numeric_limits<float>::quiet_NaN();
    float settledGain = 1.0f;

    for (int start = 0; start < numSamples;)
    {
        const int n = std::min ({numSamples - start, runLength, windowLength - windowIndex});
        meanSquares (channels, numChannels, start, n, meanSquare);
        const float gainDbBefore = gainReductionDb;
        const bool steady = stepGate (meanSquare, gain, n, k);

        if (steady)
        {
            if (!(gainDbBefore == settledDb))
            {
                settledDb = gainDbBefore;
                settledGain = linearGain (gainDbBefore);
            }
            if (settledGain != 1.0f)
                for (int ch = 0; ch < numChannels; ++ch)
                {
                    float* samples = channels[ch] + start;
                    for (int i = 0; i < n; ++i)
                        samples[i] = samples[i] * settledGain;
                }
        }
        else
        {
            applyGains (gain, channels, numChannels, start, n);
        }
        start += n;
    }

    if (numSamples > 0)
    {
        // The level is taken only where a decision or the ramp needed it; the state holds the last
        // sample's.
        if (!(windowSum == levelSum))
        {
            levelSum = windowSum;
            levelDb = levelFor (windowSum);
        }
        // Relaxed stores: a reader cannot tell the last sample's value from one stored after every sample.
        const int published = reductionOut != nullptr ? std::min (numChannels, publishedChannels) : 0;
        for (int ch = 0; ch < published; ++ch)
            reductionOut[ch].store (-gainReductionDb, std::memory_order_relaxed);
    }

    // Eight partial sums, so the loop vectorises.
    float partial[8] = {};
    const float* first = channels[0];
    int i = 0;
    for (; i + 8 <= numSamples; i += 8)
        for (int j = 0; j < 8; ++j)
            partial[j] = partial[j] + first[i + j] * first[i + j];
    for (int j = 0; i < numSamples; ++i, ++j)
        partial[j] = partial[j] + first[i] * first[i];
    float power = ((partial[0] + partial[4]) + (partial[1] + partial[5])) +
                  ((partial[2] + partial[6]) + (partial[3] + partial[7]));
    power = power / static_cast<float> (numSamples);

    // An empty block gives 0 / 0: not a number, and no signal.
    return std::sqrt (power) > signalPresentRms;
}
