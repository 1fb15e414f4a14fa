#include "GateEngine.h"

#include <algorithm>
#include <cmath>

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
}

float GateEngine::coefficientFor (float sampleRate, float timeMs) noexcept
{
    return std::exp (-1.0f / ((sampleRate * timeMs) / 1000.0f));
}

int GateEngine::holdSamplesFor (double sampleRate) noexcept
{
    return static_cast<int> ((sampleRate * holdMs) / 1000.0);
}

float GateEngine::closedTargetDb (float level, float thresholdDb) noexcept
{
    const float closeDb = thresholdDb - hysteresisDb;
    const float floorDb = closeDb - rampWidthDb;

    if (level < floorDb)
        return closedFloorDb;

    // Above the close threshold the ramp would boost a closed gate; hold it at unity instead. At
    // the close threshold itself the ramp's float rounding can leave a hair above 0 dB, so that
    // level takes the unity answer too.
    if (level >= closeDb)
        return 0.0f;

    return (1.0f - (level - floorDb) / rampWidthDb) * closedFloorDb;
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

float GateEngine::detectorStep (float meanSquare) noexcept
{
    // A mean square that overflows would poison the running sum for the rest of the session.
    if (!std::isfinite (meanSquare))
        meanSquare = 0.0f;

    windowSum = windowSum - detectorWindow[(size_t) windowIndex];
    detectorWindow[(size_t) windowIndex] = meanSquare;
    windowSum = windowSum + meanSquare;
    windowIndex = (windowIndex + 1) % windowLength;

    // The running float sum drifts without bound over a long session; resum the ring exactly
    // once per lap so the error never outlives one window.
    if (windowIndex == 0)
    {
        double exact = 0.0;
        for (float value : detectorWindow)
            exact += value;
        windowSum = static_cast<float> (exact);
    }

    return windowSum;
}

bool GateEngine::process (float* const* channels, int numChannels, int numSamples, double sampleRate,
                          Settings settings, std::atomic<float>* reductionOut) noexcept
{
    const float sr = static_cast<float> (sampleRate);
    attackCoefficient = coefficientFor (sr, settings.attackMs);
    releaseCoefficient = coefficientFor (sr, settings.releaseMs);

    const int holdLength = holdSamplesFor (sampleRate);
    const float thresholdDb = settings.thresholdDb;
    const float closeDb = thresholdDb - hysteresisDb;
    const int published = reductionOut != nullptr ? std::min (numChannels, publishedChannels) : 0;

    // The level needs a logarithm per sample, but most samples only ask which side of a threshold it
    // lies on. Window sums safely clear of a threshold (by 0.01 dB, far beyond the logarithm's
    // rounding) answer that without it; only sums near a threshold, or on the ramp, get the exact
    // level. The decisions are the same either way.
    const SumBounds closeBounds = boundsFor (closeDb);
    const SumBounds openBounds = boundsFor (thresholdDb);
    const SumBounds floorBounds = boundsFor (closeDb - rampWidthDb);
    bool levelIsCurrent = true;

    // The level and the linear gain only change when their inputs do; in silence and in a settled
    // gate the transcendental calls are skipped with bit-identical results.
    float lastSum = std::nanf ("");
    float lastGainDb = std::nanf ("");
    float gain = 1.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        float meanSquare = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            // A sample that cannot be squared finitely is silence to the detector; the other
            // channels still count.
            const float square = channels[ch][i] * channels[ch][i];
            if (std::isfinite (square))
                meanSquare += square;
        }
        if (numChannels > 1)
            meanSquare = meanSquare / static_cast<float> (numChannels);

        const float sum = detectorStep (meanSquare);
        const auto exactLevel = [&]
        {
            if (!(sum == lastSum))
            {
                lastSum = sum;
                levelDb = levelFor (sum);
            }
            levelIsCurrent = true;
            return levelDb;
        };
        levelIsCurrent = false;

        float target = 0.0f;
        if (holdSamplesLeft > 0)
        {
            --holdSamplesLeft;
            gateOpen = true;
        }
        else if (gateOpen)
        {
            if (!closeBounds.surelyAbove (sum) && exactLevel() < closeDb)
                gateOpen = false;
        }
        else if (!floorBounds.surelyBelow (sum) &&
                 (openBounds.surelyAbove (sum) || exactLevel() > thresholdDb))
        {
            holdSamplesLeft = holdLength;
            gateOpen = true;
        }

        if (!gateOpen)
            target =
                floorBounds.surelyBelow (sum) ? closedFloorDb : closedTargetDb (exactLevel(), thresholdDb);
        const float c = target > gainReductionDb ? attackCoefficient : releaseCoefficient;
        gainReductionDb = (1.0f - c) * target + c * gainReductionDb;

        if (!(gainReductionDb == lastGainDb))
        {
            lastGainDb = gainReductionDb;
            gain = gainReductionDb > silentGainDb ? std::pow (10.0f, gainReductionDb * 0.05f) : 0.0f;
        }

        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] *= gain;

        for (int ch = 0; ch < published; ++ch)
            reductionOut[ch].store (-gainReductionDb, std::memory_order_relaxed);
    }

    if (!levelIsCurrent && numSamples > 0)
        levelDb = levelFor (windowSum);

    if (numChannels == 0)
        return false;

    float power = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        power += channels[0][i] * channels[0][i];
    power = power / static_cast<float> (numSamples);

    // An empty block gives 0 / 0: not a number, and no signal.
    return std::sqrt (power) > signalPresentRms;
}
