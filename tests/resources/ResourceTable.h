/*
 * Lists the compiled-in pictures with the names, bytes and pixel sizes the tests expect.
 * allResources holds the one table, the named accessors return references into it, and decode
 * turns an entry into an image.
 */
#pragma once

#include <BinaryData.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <ostream>

namespace testresources
{
// One compiled-in picture and the pixel size the window expects of it.
struct Resource
{
    const char* identifier;
    const char* fileName;
    // Points at the array inside BinaryData; nothing here owns or frees it.
    const char* data;
    int size;
    int width;
    int height;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Resource's namespace.
inline void PrintTo (const Resource& resource, std::ostream* os)
{
    *os << resource.fileName;
}

inline const std::array<Resource, 6>& allResources()
{
    // Built on the first call and kept until the program ends, so references to entries stay
    // valid. The accessors below pick entries by position: reordering the rows means changing
    // their indices.
    static const std::array<Resource, 6> resources{{
        {"TORVALE_BG_3_png", "TORVALE BG_3.png", BinaryData::TORVALE_BG_3_png,
         BinaryData::TORVALE_BG_3_pngSize, 826, 826},
        {"TORVALE_BG_4_png", "TORVALE BG_4.png", BinaryData::TORVALE_BG_4_png,
         BinaryData::TORVALE_BG_4_pngSize, 826, 826},
        {"TORVALE_glow_mask_png", "TORVALE_glow_mask.png", BinaryData::TORVALE_glow_mask_png,
         BinaryData::TORVALE_glow_mask_pngSize, 326, 326},
        {"knob_line_torvale_attack_png", "knob_line_torvale_attack.png",
         BinaryData::knob_line_torvale_attack_png, BinaryData::knob_line_torvale_attack_pngSize, 159, 159},
        {"knob_line_torvale_release_png", "knob_line_torvale_release.png",
         BinaryData::knob_line_torvale_release_png, BinaryData::knob_line_torvale_release_pngSize, 159, 159},
        {"thresh_slider_handle_torvale_png", "thresh_slider_handle_torvale.png",
         BinaryData::thresh_slider_handle_torvale_png, BinaryData::thresh_slider_handle_torvale_pngSize, 87,
         79},
    }};
    return resources;
}

// Decoded the way the window does it, through the image cache.
inline juce::Image decode (const Resource& resource)
{
    // The returned image shares its pixels with the cache, so drawing into it would alter later
    // results.
    return juce::ImageCache::getFromMemory (resource.data, resource.size);
}

inline const Resource& backgroundVariant3()
{
    return allResources()[0];
}
inline const Resource& backgroundVariant4()
{
    return allResources()[1];
}
inline const Resource& glowMask()
{
    return allResources()[2];
}
inline const Resource& attackPointer()
{
    return allResources()[3];
}
inline const Resource& releasePointer()
{
    return allResources()[4];
}
inline const Resource& thresholdHandle()
{
    return allResources()[5];
}
} // namespace testresources
