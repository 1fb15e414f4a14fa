/*
 * Draws a gate analysis as one image: two mirrored level lanes, a gain reduction lane below them
 * and a time axis shared by all three. The entry point at the end lays out fixed rectangles and
 * calls the helpers from back to front: lane fills, shading, time grid, then data. The lane
 * helpers walk the analysis columns by index and put column x at x pixels from the lane's left
 * edge, passing over unused ones. Both level lanes use the same decibel mapping, so their heights
 * compare directly.
 */
#include "RenderPlot.h"

#include <cmath>

namespace renderplot
{
namespace
{
// Level drawn at the centre line of the waveform lanes. The mappings divide by its negation, so it
// has to stay below zero.
constexpr float floorDb = -90.0f;

const juce::Colour background{0xffffffff};
const juce::Colour ink{0xff1d2330};
const juce::Colour faintInk{0xff6b7280};
const juce::Colour grid{0xffe3e6ea};
const juce::Colour laneBackground{0xfff7f8fa};
const juce::Colour closedShade{0xffe6e8ec};
const juce::Colour inputColour{0xff3566b8};
const juce::Colour outputColour{0xff1b8a5a};
const juce::Colour reductionColour{0xffe0662b};

// JUCE 8 builds fonts from FontOptions, while earlier major versions take size and style directly;
// both branches ask for the same size and weight.
juce::Font makeFont (float size, bool bold = false)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (size, bold ? juce::Font::bold : juce::Font::plain));
#else
    return juce::Font (size, bold ? juce::Font::bold : juce::Font::plain);
#endif
}

// Maps a linear magnitude to a share of the lane's half height, 0 at the floor and 1 at full
// scale. A magnitude of 0.001 is -60 dB, so it gives (-60 + 90) / 90 = 0.33; anything above 1.0 is
// held at 1.
float dbHeight (float magnitude)
{
    // The negated test turns away NaN as well as zero and negative values, so the logarithm only
    // sees positive input.
    if (!(magnitude > 0.0f))
        return 0.0f;
    const float db = 20.0f * std::log10 (magnitude);
    return juce::jlimit (0.0f, 1.0f, (db - floorDb) / -floorDb);
}

double niceTimeStep (double seconds)
{
    static const double steps[] = {0.001, 0.002, 0.005, 0.01,  0.02,   0.05,   0.1,   0.2,
                                   0.25,  0.5,   1.0,   2.0,   5.0,    10.0,   15.0,  30.0,
                                   60.0,  120.0, 300.0, 600.0, 1200.0, 1800.0, 3600.0};
    // The steps must stay in ascending order, because the first one that cuts the duration into at
    // most 12 intervals wins. For 100 s, a step of 5 would give 20 intervals, so 10 is returned.
    for (double step : steps)
        if (seconds / step <= 12.0)
            return step;
    // Reached only above 12 hours (12 x 3600 s); past 24 hours the axis therefore gets more than
    // 12 intervals.
    return 7200.0;
}

juce::String timeLabel (double seconds, double step)
{
    if (step >= 60.0)
    {
        // Minutes are not carried into hours, so 7200 s reads "120:00"; the padding keeps 300 s as
        // "5:00" rather than "5:0".
        const int total = juce::roundToInt (seconds);
        return juce::String (total / 60) + ":" + juce::String (total % 60).paddedLeft ('0', 2);
    }
    const int decimals = step >= 1.0 ? 0 : step >= 0.1 ? 1 : step >= 0.01 ? 2 : 3;
    return juce::String (seconds, decimals);
}

void drawVerticalCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> lane)
{
    // Puts the unrotated transform back on return; without it the lane frame that callers draw
    // next would be turned as well.
    juce::Graphics::ScopedSaveState state (g);
    // With the left margin of 84 the centre falls at x = 22, so the 18 pixel high text box covers
    // 13 to 31 once turned and stays clear of the scale numbers, which start at 40.
    const auto centre = juce::Point<float> ((float) lane.getX() - 62.0f, (float) lane.getCentreY());
    g.addTransform (
        juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
    g.setColour (ink);
    g.setFont (makeFont (13.0f));
    g.drawText (text, juce::Rectangle<float> (centre.x - 80.0f, centre.y - 9.0f, 160.0f, 18.0f),
                juce::Justification::centred, false);
}

void fillLane (juce::Graphics& g, juce::Rectangle<int> lane)
{
    g.setColour (laneBackground);
    g.fillRect (lane);
}

// Tints the columns whose lowest gain passes the closed threshold, so a brief closing within a
// column is enough to shade its full pixel. Nothing here clips to the lane: the analysis needs as
// many columns as the lane has pixels to line up with the time axis.
void shadeClosed (juce::Graphics& g, const GateAnalysis& analysis, juce::Rectangle<int> lane)
{
    const auto& columns = analysis.getColumns();
    g.setColour (closedShade);
    for (size_t x = 0; x < columns.size(); ++x)
        if (columns[x].used && GateAnalysis::reductionDb (columns[x].gainMin) > GateAnalysis::closedAboveDb)
            g.fillRect (lane.getX() + (int) x, lane.getY(), 1, lane.getHeight());
}

void drawWaveformLane (juce::Graphics& g, const GateAnalysis& analysis, juce::Rectangle<int> lane,
                       const juce::String& name, juce::Colour colour, bool output)
{

    const float centreY = (float) lane.getCentreY();
    // The 2 pixels taken off keep full-scale bars inside the frame: a 140 pixel lane leaves 68 on
    // each side of the centre.
    const float half = (float) lane.getHeight() * 0.5f - 2.0f;

    g.setFont (makeFont (12.0f));
    for (float db : {0.0f, -30.0f, -60.0f})
    {
        // The same mapping as dbHeight, but starting from decibels: -30 dB lies 60 / 90 of the way
        // out, about 45 of 68 pixels. The line is mirrored below the centre, while the number is
        // written only at the upper one.
        const float h = (db - floorDb) / -floorDb * half;
        g.setColour (grid.darker (0.05f));
        g.drawHorizontalLine (juce::roundToInt (centreY - h), (float) lane.getX(), (float) lane.getRight());
        g.drawHorizontalLine (juce::roundToInt (centreY + h), (float) lane.getX(), (float) lane.getRight());
        g.setColour (faintInk);
        g.drawText (juce::String (juce::roundToInt (db)), lane.getX() - 44,
                    juce::roundToInt (centreY - h) - 8, 38, 16, juce::Justification::centredRight, false);
    }
    g.setColour (grid.darker (0.2f));
    g.drawHorizontalLine (juce::roundToInt (centreY), (float) lane.getX(), (float) lane.getRight());
    g.setColour (faintInk);
    g.drawText (juce::String (juce::roundToInt (floorDb)), lane.getX() - 44, juce::roundToInt (centreY) - 8,
                38, 16, juce::Justification::centredRight, false);

    // Peaks in a light tint, the column's RMS solid over them: over a long file every column
    // holds a peak near full scale, and only the RMS still shows where the gate closed.
    const auto& columns = analysis.getColumns();
    for (size_t x = 0; x < columns.size(); ++x)
    {
        const auto& c = columns[x];
        if (!c.used)
            continue;
        const float px = (float) (lane.getX() + (int) x);
        // Clamping at zero makes each peak bar start at the centre line: if a column holds only
        // negative samples, its maximum adds no height above the centre. The minimum is negated
        // below for the same reason.
        const float top = dbHeight (std::max (0.0f, output ? c.outMax : c.inMax));
        const float bottom = dbHeight (std::max (0.0f, -(output ? c.outMin : c.inMin)));
        if (top > 0.0f || bottom > 0.0f)
        {
            g.setColour (colour.withAlpha (0.35f));
            // At least one pixel tall, so a level barely above the floor still leaves a mark.
            g.fillRect (px, centreY - top * half, 1.0f, juce::jmax (1.0f, (top + bottom) * half));
        }

        const float rms = dbHeight (output ? c.outRms() : c.inRms());
        if (rms > 0.0f)
        {
            g.setColour (colour);
            // RMS has no sign, so its bar extends equally to both sides of the centre.
            g.fillRect (px, centreY - rms * half, 1.0f, juce::jmax (1.0f, 2.0f * rms * half));
        }
    }

    drawVerticalCaption (g, name, lane);
    g.setColour (grid.darker (0.3f));
    g.drawRect (lane);
}

void drawReductionLane (juce::Graphics& g, const GateAnalysis& analysis, juce::Rectangle<int> lane,
                        double deepestDb)
{

    // Rounds the deepest reduction up to a multiple of 12 dB, with 12 as the least, so that
    // pixelsPerDb never divides by zero. A depth of 30.5 dB gives ceil (2.54) x 12 = 36.
    const float scaleDb = (float) juce::jmax (12.0, std::ceil (deepestDb / 12.0) * 12.0);
    const float pixelsPerDb = (float) (lane.getHeight() - 2) / scaleDb;
    // Deep scales get a line every 24 dB to keep the numbers apart: a 72 dB scale is marked 0, 24,
    // 48 and 72.
    const float stepDb = scaleDb > 60.0f ? 24.0f : 12.0f;

    g.setFont (makeFont (12.0f));
    for (float db = 0.0f; db <= scaleDb + 0.01f; db += stepDb)
    {
        const int y = lane.getY() + 1 + juce::roundToInt (db * pixelsPerDb);
        g.setColour (grid.darker (0.05f));
        g.drawHorizontalLine (y, (float) lane.getX(), (float) lane.getRight());
        g.setColour (faintInk);
        g.drawText (juce::String (juce::roundToInt (db)), lane.getX() - 44, y - 8, 38, 16,
                    juce::Justification::centredRight, false);
    }

    const auto& columns = analysis.getColumns();
    const float top = (float) lane.getY() + 1.0f;
    // Reduction grows downwards from the lane's top, and values deeper than the scale are held at
    // its lower end, so a gain near zero cannot draw outside the lane.
    auto yFor = [&] (float gain)
    { return top + juce::jmin (scaleDb, GateAnalysis::reductionDb (gain)) * pixelsPerDb; };

    // The column's average reduction as area and line, and its range as a lighter band, so that
    // a long file shows how deep the gate went as well as how far it usually was.
    juce::Path line;
    bool started = false;
    for (size_t x = 0; x < columns.size(); ++x)
    {
        const auto& c = columns[x];
        // Skipping leaves the current sub-path open, so the line runs straight across a gap to the
        // next used column.
        if (!c.used)
            continue;
        const float px = (float) (lane.getX() + (int) x);
        const float average = yFor (c.averageGain());

        g.setColour (reductionColour.withAlpha (0.3f));
        g.fillRect (px, top, 1.0f, average - top);
        g.setColour (reductionColour.withAlpha (0.2f));
        // The highest gain means the least reduction and so gives the band's upper edge. One pixel
        // is the minimum, which keeps a column of constant gain visible.
        g.fillRect (px, yFor (c.gainMax), 1.0f, juce::jmax (1.0f, yFor (c.gainMin) - yFor (c.gainMax)));

        const juce::Point<float> p (px + 0.5f, average);
        if (!started)
            line.startNewSubPath (p);
        else
            line.lineTo (p);
        started = true;
    }
    g.setColour (reductionColour);
    // Stroked after the loop so that no later column's area or band covers the line.
    g.strokePath (line, juce::PathStrokeType (1.6f));

    drawVerticalCaption (g, "gain reduction, dB", lane);
    g.setColour (grid.darker (0.3f));
    g.drawRect (lane);
}

void drawTimeAxis (juce::Graphics& g, const GateAnalysis& analysis, juce::Rectangle<int> span, int axisY,
                   std::initializer_list<juce::Rectangle<int>> lanes)
{
    const double duration = (double) analysis.getNumSamples() / analysis.getSampleRate();
    // Also catches the NaN of 0 / 0. A positive duration is needed below, where tick positions are
    // divided by it.
    if (!(duration > 0.0))
        return;

    const double step = niceTimeStep (duration);
    g.setFont (makeFont (12.0f));
    // The small tolerance keeps the final tick when repeated addition ends slightly above the
    // duration.
    for (double t = 0.0; t <= duration + step * 1e-6; t += step)
    {
        // Scaled by width - 1 so that a tick at the very end lands on the last pixel inside the
        // lanes, offset 1091 of 1092.
        const int x = span.getX() + juce::roundToInt (t / duration * (span.getWidth() - 1));
        g.setColour (grid);
        for (const auto& lane : lanes)
            g.drawVerticalLine (x, (float) lane.getY(), (float) lane.getBottom());
        g.setColour (faintInk);
        g.drawVerticalLine (x, (float) axisY, (float) axisY + 5.0f);
        g.drawText (timeLabel (t, step), x - 40, axisY + 6, 80, 16, juce::Justification::centred, false);
    }

    g.setColour (faintInk);
    g.setFont (makeFont (13.0f));
    g.drawText (step >= 60.0 ? "time (min:s)" : "time (s)", span.getX(), axisY + 24, span.getWidth(), 18,
                juce::Justification::centred, false);
}

void drawLegend (juce::Graphics& g, int right, int y)
{
    struct Entry
    {
        juce::Colour colour;
        const char* text;
        int width;
    };
    const Entry entries[] = {{inputColour, "input", 70},
                             {outputColour, "output", 76},
                             {closedShade.darker (0.1f), "gate closed (reduction > 1 dB)", 226},
                             {reductionColour, "gain reduction", 120}};

    // Steps left by the summed entry widths, 492 pixels, so the legend ends at the given right
    // edge. An entry added or widened moves the start left, towards the note on the same row,
    // which may reach x = 644; the legend now starts at 684.
    int x = right;
    for (const auto& e : entries)
        x -= e.width;

    g.setFont (makeFont (13.0f));
    for (const auto& e : entries)
    {
        g.setColour (e.colour);
        g.fillRect (x, y + 4, 12, 12);
        g.setColour (ink);
        g.drawText (e.text, x + 17, y, e.width - 17, 20, juce::Justification::centredLeft, false);
        x += e.width;
    }
}
} // namespace

juce::Image draw (const GateAnalysis& analysis, const juce::String& title, const juce::String& subtitle)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);

    g.setColour (ink);
    g.setFont (makeFont (20.0f, true));
    g.drawText (title, marginLeft, 10, width - marginLeft - marginRight, 26, juce::Justification::centredLeft,
                true);
    g.setColour (faintInk);
    g.setFont (makeFont (13.0f));
    g.drawText (subtitle, marginLeft, 36, width - marginLeft - marginRight, 18,
                juce::Justification::centredLeft, true);
    drawLegend (g, width - marginRight, 58);
    g.setColour (faintInk);
    g.setFont (makeFont (12.0f));
    g.drawText ("per pixel column: peak (light) and RMS (solid); reduction average (line) and range (band)",
                marginLeft, 58, 560, 20, juce::Justification::centredLeft, true);

    const juce::Rectangle<int> span (marginLeft, 0, columns, height);
    // Three lanes of 140 pixels with gaps of 12, ending at y = 528; the tick labels and axis
    // caption below them end at 570, within the image height of 600.
    const juce::Rectangle<int> inputLane (marginLeft, 84, columns, 140);
    const juce::Rectangle<int> outputLane (marginLeft, 236, columns, 140);
    const juce::Rectangle<int> reductionLane (marginLeft, 388, columns, 140);

    for (auto lane : {inputLane, outputLane, reductionLane})
        fillLane (g, lane);
    // Has to follow the lane fills, which are opaque and would cover it, and precede the grid and
    // bars, which it would otherwise hide.
    shadeClosed (g, analysis, inputLane);
    shadeClosed (g, analysis, outputLane);

    drawTimeAxis (g, analysis, span, reductionLane.getBottom(), {inputLane, outputLane, reductionLane});
    drawWaveformLane (g, analysis, inputLane, "input level, dBFS", inputColour, false);
    drawWaveformLane (g, analysis, outputLane, "output level, dBFS", outputColour, true);
    drawReductionLane (g, analysis, reductionLane, analysis.summary().deepestReductionDb);
    return image;
}
} // namespace renderplot
