#pragma once

#include "GlowConfig.h"
#include "GlowGradientRaster.h"

#include <array>

// The two radial gradients of the glow over a w x h buffer: the pulse glow centred at intensity
// pulse, and the ambient glow at intensity ambient centred at (centreX, centreY), fractions of the size.
juce::ColourGradient makeGlowPulseGradient (const GlowConfig&, float pulse, float w, float h);
juce::ColourGradient makeGlowAmbientGradient (const GlowConfig&, float ambient, float w, float h,
                                              float centreX, float centreY);

// What a glow picture is made of besides its size and mask: the colours of both gradients' stops (all zero
// for a part that is left out) and the ambient glow's centre. Frames that agree on it are the same pixels
// at any size, so a frame that would repeat the last one need be neither rendered nor shown again.
struct GlowLook
{
    std::array<juce::uint32, 8> pulse{};
    std::array<juce::uint32, 6> ambient{};
    std::array<juce::uint32, 2> centre{}; // the ambient centre's float bits: any change counts

    bool operator== (const GlowLook& other) const noexcept
    {
        return pulse == other.pulse && ambient == other.ambient && centre == other.centre;
    }
    bool operator!= (const GlowLook& other) const noexcept { return !operator== (other); }
};

GlowLook makeGlowLook (const GlowConfig&, float pulse, float ambient, float centreX, float centreY);

// Draws the uncut glow into the ARGB buffer through Graphics, replacing its contents. A part at
// intensity 0.001 or less is left out.
void renderGlowImage (juce::Image& buffer, const GlowConfig& config, float pulse, float ambient,
                      float centreX, float centreY);

// The same picture as renderGlowImage, byte for byte, from gradient indices kept between frames.
// Pixels whose factor in the optional single-channel image of the buffer's size is 0 are left
// transparent without being computed: masking would clear them anyway. With applyFactors the other
// factors are applied too, as applyGlowFeatherMask would apply them afterwards, in the same pass. With an
// area (non-overlapping rectangles in the buffer's pixels) only its pixels are rendered: the caller keeps
// the rest of the buffer clear and its factors 0.
class GlowRenderer
{
public:
    void render (juce::Image& buffer, const GlowConfig& config, float pulse, float ambient, float centreX,
                 float centreY, const juce::Image& factors, bool applyFactors = false,
                 const juce::RectangleList<int>* area = nullptr);

    // The same picture as render with applyFactors over the area, but only the pixels that differ from
    // what the buffer holds are written, and where they are is added to changed: for each band of
    // bandHeight rows of each rectangle (the last one may be shorter), from the band's first differing
    // column to one past its last. One pass in place of a render and a comparison with the last frame.
    void renderChanges (juce::Image& buffer, const GlowConfig& config, float pulse, float ambient,
                        float centreX, float centreY, const juce::Image& factors,
                        const juce::RectangleList<int>& area, int bandHeight,
                        juce::RectangleList<int>& changed);

private:
    // Sets up the frame's tables and calls rows (renderRow, out): renderRow (dest, y, firstX, endX, change)
    // renders columns [firstX, endX) of row y into dest, indexed by column, and with a change (a
    // GlowRowChange*) writes only the pixels that differ and widens it over them; out is the buffer's
    // pixel data.
    template <typename Rows>
    void renderRows (juce::Image& buffer, const GlowConfig& config, float pulse, float ambient, float centreX,
                     float centreY, const juce::Image& factors, bool applyFactors, Rows&& rows);

    GlowGradientIndexMap pulseIndices, ambientIndices;
    juce::HeapBlock<juce::PixelARGB> pulseColours, ambientColours;
    // What is rendered one pixel at a time of a row that is compared with the last before it goes in.
    juce::HeapBlock<juce::uint32> rowPixels;
    int rowPixelsSize = 0;
};
