#include "GRMeter.h"
#include "ComponentTestHelpers.h"

#include <gtest/gtest.h>

using namespace componenttest;

namespace
{
constexpr int pitch = 7;

// Drives the meter's ticks until the display has long settled on the target.
void settle (GRMeter& meter, float db)
{
    meter.setGainReduction (db);
    for (int i = 0; i < 60; ++i)
        meter.timerCallback();
}

// One letter per dot, read back from the rendered pixels: O off, l low, M mid, L lit (with halo).
// '?' marks a dot whose pixels match no band, or a halo where none belongs.
std::string readDots (GRMeter& meter, int count)
{
    const auto image = render (meter);
    const auto off = storedForm (juce::Colour (0x146c4c28));
    const auto low = storedForm (juce::Colour (0x9ee6d1b5));
    const auto mid = storedForm (juce::Colour (0xffe6d1b5));
    const auto lit = storedForm (juce::Colours::white);
    const auto cx = meter.getWidth() / 2;

    std::string dots;

    for (int i = 0; i < count; ++i)
    {
        // Fully inside the 4 px dot, and just left of it: outside the dot, inside a halo.
        const auto core = storedPixel (image, cx - 1, i * pitch + 1);
        const auto haloAlpha = alphaAt (image, cx - 3, i * pitch + 1);
        const auto haloIsWhite =
            (storedPixel (image, cx - 3, i * pitch + 1) & 0xffffff) == (juce::uint32) haloAlpha * 0x010101u;

        char c = '?';
        if (core == lit && haloAlpha >= 60 && haloIsWhite)
            c = 'L';
        else if (haloAlpha == 0)
            c = core == mid ? 'M' : core == low ? 'l' : core == off ? 'O' : '?';

        dots += c;
    }

    return dots;
}

std::string dotsOf (std::string lead, int count)
{
    lead.resize ((size_t) count, 'O');
    return lead;
}

struct DotCase
{
    float db;
    int segments;
    std::string expected; // padded with off dots
};

void PrintTo (const DotCase& c, std::ostream* os)
{
    *os << c.db << " dB over " << c.segments << " dots";
}

class MeterDots : public ::testing::TestWithParam<DotCase>
{
};
}

TEST (GRMeter, StartsDarkWithItsThirtyThreeMillisecondTimer)
{
    GRMeter meter;
    meter.setBounds (0, 0, 20, 140);

    EXPECT_TRUE (meter.isTimerRunning());
    EXPECT_EQ (meter.getTimerInterval(), 33);
    EXPECT_EQ (meter.getDisplayDb(), 0.0f);
    EXPECT_EQ (readDots (meter, 20), dotsOf ("", 20));
}

TEST_P (MeterDots, SettledValueLightsItsDots)
{
    const auto& param = GetParam();
    GRMeter meter;
    meter.setSegmentCount (param.segments);
    meter.setBounds (0, 0, 20, param.segments * pitch);
    settle (meter, param.db);

    EXPECT_EQ (readDots (meter, param.segments), dotsOf (param.expected, param.segments))
        << param.db << " dB";
}

const DotCase dotCases[] = {
    {0.0f, 20, ""},
    {0.05f, 20, ""},
    // Either side of each band's lower edge: low from 0.1, mid from 0.4, lit from 0.7.
    {0.08f, 20, ""},
    {0.12f, 20, "l"},
    {0.38f, 20, "l"},
    {0.42f, 20, "M"},
    {0.68f, 20, "M"},
    {0.72f, 20, "L"},
    {5.08f, 20, "LLLLL"},
    {5.12f, 20, "LLLLLl"},
    {3.5f, 20, "LLLM"},
    {6.0f, 20, "LLLLLL"},
    {-6.0f, 20, "LLLLLL"},
    {12.3f, 20, "LLLLLLLLLLLLl"},
    {20.0f, 20, std::string (20, 'L')},
    {48.0f, 20, std::string (20, 'L')},
    {-30.0f, 20, std::string (20, 'L')},
    // The 0-20 dB scale is spread over however many dots there are.
    {3.5f, 10, "LL"},
    {5.0f, 10, "LLM"},
    {10.0f, 25, "LLLLLLLLLLLLM"},
    {20.0f, 25, std::string (25, 'L')},
    {10.0f, 40, std::string (20, 'L')},
};

INSTANTIATE_TEST_SUITE_P (GRMeter, MeterDots, ::testing::ValuesIn (dotCases));

TEST (GRMeter, DotsSitOnePitchApartFromTheTopCentredInTheWidth)
{
    GRMeter meter;
    meter.setBounds (0, 0, 30, 140);
    settle (meter, 20.0f);
    const auto image = render (meter);

    // Dot i covers x 13..17 and y 7i..7i+4; its halo reaches one pixel further.
    for (int i = 0; i < 20; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (storedPixel (image, 14, 7 * i + 1), 0xffffffffu);
        EXPECT_EQ (storedPixel (image, 15, 7 * i + 2), 0xffffffffu);
        EXPECT_GE (alphaAt (image, 12, 7 * i + 2), 60) << "nearly full halo a pixel beside the dot";
        EXPECT_EQ (alphaAt (image, 11, 7 * i + 2), 0);
        EXPECT_EQ (alphaAt (image, 20, 7 * i + 2), 0);
    }

    for (int y = 138; y < 140; ++y)
        for (int x = 0; x < 30; ++x)
            EXPECT_EQ (alphaAt (image, x, y), 0) << x << ", " << y;
}

TEST (GRMeter, RisesByFourFifthsAndFallsByHalfPerTick)
{
    GRMeter meter;
    meter.setBounds (0, 0, 20, 140);

    meter.setGainReduction (10.0f);
    EXPECT_EQ (meter.getDisplayDb(), 0.0f) << "the value waits for the next tick";

    const float rising[] = {8.0f, 9.6f, 9.92f, 9.984f};
    for (auto expected : rising)
    {
        meter.timerCallback();
        EXPECT_NEAR (meter.getDisplayDb(), expected, 1.0e-4f);
    }

    settle (meter, 10.0f);
    ASSERT_EQ (meter.getDisplayDb(), 10.0f);

    meter.setGainReduction (0.0f);
    auto expected = 10.0f;
    for (int tick = 1; tick <= 12; ++tick)
    {
        meter.timerCallback();
        expected *= 0.5f;
        EXPECT_FLOAT_EQ (meter.getDisplayDb(), expected) << "tick " << tick;
    }
}

// Each tick repaints just the dots whose colour it changes: a fall from 10 dB halves the reading every
// tick and stops costing anything once no dot changes any more, long before the display reaches 0.
TEST (GRMeter, RepaintsExactlyTheDotsWhoseColourChanges)
{
    struct Move
    {
        float from, to;
        int ticks;
    };
    for (const auto move :
         {Move{10.0f, 0.0f, 20}, Move{0.0f, 12.0f, 12}, Move{12.0f, 3.5f, 15}, Move{3.5f, 22.0f, 10}})
    {
        SCOPED_TRACE (std::to_string (move.from) + " to " + std::to_string (move.to) + " dB");
        // One meter is watched, its twin is rendered: the watcher stands in for the painting.
        GRMeter watched, drawn;
        for (auto* m : {&watched, &drawn})
        {
            m->setBounds (0, 0, 20, 140);
            settle (*m, move.from);
            m->setGainReduction (move.to);
        }

        int repaints = 0;
        juce::RectangleList<int> areas;
        countRepaints (watched, repaints, &areas);

        int quietTicks = 0;
        for (int tick = 1; tick <= move.ticks; ++tick)
        {
            SCOPED_TRACE ("tick " + std::to_string (tick));
            const auto before = render (drawn);
            areas.clear();
            watched.timerCallback();
            drawn.timerCallback();
            const auto changed = changedPixels (before, render (drawn));
            EXPECT_TRUE (repaintsCoverExactly (areas, changed));
            quietTicks += areas.isEmpty() ? 1 : 0;
        }
        EXPECT_GT (quietTicks, 0) << "a settled or settling reading stops repainting";
    }
}

TEST (GRMeter, SteadyValueCausesNoRepaint)
{
    GRMeter meter;
    meter.setBounds (0, 0, 20, 140);
    settle (meter, -7.0f);
    ASSERT_EQ (meter.getDisplayDb(), 7.0f);

    int repaints = 0;
    countRepaints (meter, repaints);

    for (auto db : {7.0f, -7.0f})
    {
        meter.setGainReduction (db);
        meter.timerCallback();
    }

    EXPECT_EQ (repaints, 0);
    EXPECT_EQ (meter.getDisplayDb(), 7.0f);
}

TEST (GRMeter, ChangingTheSegmentCountRepaints)
{
    GRMeter meter;
    meter.setBounds (0, 0, 20, 140);
    int repaints = 0;
    countRepaints (meter, repaints);

    meter.setSegmentCount (20);
    EXPECT_EQ (repaints, 1);
}
