/*
 * Runs a noise gate sample by sample, with one detector and one gain shared by all channels. Each
 * sample's mean square enters a 512-entry running sum, whose RMS in dB drives an open, hold and
 * close decision; that sets a target gain, which is smoothed and applied in place. Window, gate
 * state and smoothed gain persist between calls, so a stream can be split into blocks without
 * restarting them.
 */
#include "ReferenceGate.h"

#include <algorithm>
#include <cmath>
#include <functional>

bool ReferenceGate::Step::operator== (const Step& other) const
{
    // Bit for bit: the smoothed gain and the level are exact, not merely close.
    return std::equal_to<float>() (levelDb, other.levelDb) &&
           std::equal_to<float>() (gainReductionDb, other.gainReductionDb) && gateOpen == other.gateOpen &&
           holdSamplesLeft == other.holdSamplesLeft;
}

void ReferenceGate::processBlock (float* const* channels, int numChannels, int numSamples, double sampleRate,
                                  float thresholdDb, float attackMs, float releaseMs)
{
    if (numChannels == 0)
        return;

    const float sr = (float) sampleRate;
    // Share of the old gain kept per sample: 10 ms at 48000 Hz is 480 samples, so exp(-1/480),
    // about 0.998.
    attackCoefficient = std::exp (-1.0f / ((sr * attackMs) / 1000.0f));
    releaseCoefficient = std::exp (-1.0f / ((sr * releaseMs) / 1000.0f));
    const int hold = (int) ((sampleRate * 100.0) / 1000.0);
    // A threshold of -40 closes below -42 and reaches full reduction below -47.
    const float closeDb = thresholdDb - 2.0f;
    const float floorDb = closeDb - 5.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        // A sample that cannot be squared finitely (not a number, infinite, or too large) counts as
        // silence; so does a mean that overflows.
        float s = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float square = channels[ch][i] * channels[ch][i];
            if (std::isfinite (square))
                s = s + square;
        }
        if (numChannels > 1)
            s = s / (float) numChannels;
        if (!std::isfinite (s))
            s = 0.0f;

        // The index points at the oldest square, which must leave the sum before its slot is
        // overwritten.
        windowSum = windowSum - detectorWindow[(size_t) windowIndex];
        detectorWindow[(size_t) windowIndex] = s;
        windowSum = windowSum + s;
        windowIndex = (windowIndex + 1) % 512;
        if (windowIndex == 0)
        {
            double exact = 0.0;
            for (float v : detectorWindow)
                exact += (double) v;
            windowSum = (float) exact;
        }

        const float m = windowSum * 0.001953125f;
        const float v = std::sqrt (m) + 1e-10f;
        // Rounding can leave the sum slightly negative; the root is then NaN, fails this test and
        // reads as -100.
        if (v > 0.0f)
            levelDb = std::max (20.0f * std::log10 (v), -100.0f);
        else
            levelDb = -100.0f;

        // Hold is armed only on opening, so the level cannot close the gate until it runs out.
        if (holdSamplesLeft > 0)
        {
            holdSamplesLeft = holdSamplesLeft - 1;
            gateOpen = true;
        }
        else if (gateOpen)
        {
            if (levelDb < closeDb)
                gateOpen = false;
        }
        else if (levelDb > thresholdDb)
        {
            holdSamplesLeft = hold;
            gateOpen = true;
        }

        float target;
        if (gateOpen)
            target = 0.0f;
        else if (levelDb < floorDb)
            target = -48.0f;
        else if (levelDb >= closeDb)
            target = 0.0f; // the hysteresis band of a closed gate: unity, never a boost
        else
            target = (1.0f - (levelDb - floorDb) / 5.0f) * (-48.0f);

        // A rising gain uses attack, a falling one release.
        const float c = target > gainReductionDb ? attackCoefficient : releaseCoefficient;
        gainReductionDb = (1.0f - c) * target + c * gainReductionDb;

        const float g = gainReductionDb > -100.0f ? std::pow (10.0f, gainReductionDb * 0.05f) : 0.0f;

        if (trace != nullptr)
            trace->push_back ({levelDb, gainReductionDb, gateOpen, holdSamplesLeft});

        for (int ch = 0; ch < numChannels; ++ch)
        {
            channels[ch][i] = channels[ch][i] * g;
            if (ch < 8)
                channelReductionDb[(size_t) ch] = -gainReductionDb;
        }
    }

    // Measured after gating, on the first channel only. Zero samples give 0/0, and the NaN
    // compares false.
    float p = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        p = p + channels[0][i] * channels[0][i];
    p = p / (float) numSamples;
    signalPresent = std::sqrt (p) > 0.001f;
}
