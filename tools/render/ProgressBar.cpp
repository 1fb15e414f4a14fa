/*
 * Draws a progress bar by rewriting one terminal line on standard error. update() drops calls that
 * come too early or too often and passes the rest to draw(), which sets shown. finish() erases the
 * line if shown is set, and the destructor calls it, so a caller that returns early leaves no
 * half-drawn bar behind.
 */
#include "ProgressBar.h"

#include <cstdio>
#include <unistd.h>

namespace
{
constexpr juce::uint32 showAfterMs = 400;
constexpr juce::uint32 redrawEveryMs = 100;
constexpr int barWidth = 30;
} // namespace

ProgressBar::ProgressBar (bool enabledIn, const juce::String& labelIn)
    : enabled (enabledIn)
    , label (labelIn)
    , startedMs (juce::Time::getMillisecondCounter())
{
}

ProgressBar::~ProgressBar()
{
    finish();
}

bool ProgressBar::standardErrorIsTerminal()
{
    return ::isatty (STDERR_FILENO) == 1;
}

void ProgressBar::update (double fraction)
{
    if (!enabled)
        return;

    const auto now = juce::Time::getMillisecondCounter();
    // Both differences are unsigned, so they stay right when the millisecond counter wraps round
    // to zero.
    if (now - startedMs < showAfterMs || (shown && now - lastDrawnMs < redrawEveryMs))
        return;

    lastDrawnMs = now;
    draw (fraction);
}

void ProgressBar::draw (double fraction)
{
    fraction = juce::jlimit (0.0, 1.0, fraction);
    const int filled = juce::roundToInt (fraction * barWidth);
    const double elapsed = (juce::Time::getMillisecondCounter() - startedMs) / 1000.0;

    juce::String line = "\r" + label + " [" + juce::String::repeatedString ("#", filled) +
                        juce::String::repeatedString ("-", barWidth - filled) + "] " +
                        juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) + "%";
    // Too small a fraction would make the estimate jump about. At 0.25 after 10 s it gives 10 /
    // 0.25 - 10 = 30 s left.
    if (fraction > 0.02)
        line << "  " << juce::String (juce::roundToInt (juce::jmax (0.0, elapsed / fraction - elapsed)))
             << " s left";

    std::fprintf (stderr, "%s\033[K", line.toRawUTF8());
    std::fflush (stderr);
    shown = true;
}

void ProgressBar::finish()
{
    if (shown)
    {
        std::fprintf (stderr, "\r\033[K");
        std::fflush (stderr);
    }
    shown = false;
    enabled = false;
}
