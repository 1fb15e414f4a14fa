#pragma once

// What a host must find in the module. Hosts store the codes, class IDs, parameter IDs and the
// state layout in their sessions, so these are written out here rather than taken from the build.

#include <juce_core/juce_core.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <cstdint>

namespace expected
{
inline constexpr const char* name = "TORVALE";
inline constexpr const char* vendor = "OSKELD AUDIO";
inline constexpr const char* version = "1.4.0";
inline constexpr const char* subCategories = "Fx|Dynamics";
inline constexpr std::int32_t manyInstances = 0x7FFFFFFF;
inline constexpr std::int32_t unicodeFactoryFlag = 16;
// The one program, as the hosts' preset menus list it.
inline constexpr const char* programName = "Default";

// The VST3 SDK version string is the one the framework ships; for the two JUCE releases the
// project builds with it is known, and must also be what the headers the test was built with say.
#if JUCE_MAJOR_VERSION == 8 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER == 12
inline constexpr const char* sdkVersion = "VST 3.8.0";
#elif JUCE_MAJOR_VERSION == 7 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER == 5
inline constexpr const char* sdkVersion = "VST 3.7.2";
#else
inline constexpr const char* sdkVersion = kVstVersionString;
#endif

struct VstClass
{
    const char* role;
    const char* category;
    unsigned char id[16]; // as the platform stores a TUID
    const char* guid;
};

// The framework's scheme: 0xABCDEF01, a word per role, then the manufacturer and plug-in codes.
// Windows stores the first three fields little-endian (COM layout), other platforms big-endian.
#if COM_COMPATIBLE
inline constexpr VstClass classes[] = {
    {"component",
     "Audio Module Class",
     {0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA, 'O', 's', 'k', 'd', 'T', 'r', 'v', 'l'},
     "{ABCDEF01-9182-FAEB-4F73-6B645472766C}"},
    {"controller",
     "Component Controller Class",
     {0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB, 'O', 's', 'k', 'd', 'T', 'r', 'v', 'l'},
     "{ABCDEF01-1234-ABCD-4F73-6B645472766C}"},
};
#else
inline constexpr VstClass classes[] = {
    {"component",
     "Audio Module Class",
     {0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 'O', 's', 'k', 'd', 'T', 'r', 'v', 'l'},
     "{ABCDEF01-9182-FAEB-4F73-6B645472766C}"},
    {"controller",
     "Component Controller Class",
     {0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD, 'O', 's', 'k', 'd', 'T', 'r', 'v', 'l'},
     "{ABCDEF01-1234-ABCD-4F73-6B645472766C}"},
};
#endif

struct Parameter
{
    std::uint32_t id;
    const char* title;
    float minimum, maximum, defaultValue; // plain values
    const char* defaultText;
    const char* minimumText;
    const char* maximumText;
    bool isBypass;
};

// Host order: the three gate parameters, then the bypass the binding adds.
inline constexpr Parameter parameters[] = {
    {602006635u, "Threshold", -80.0f, -10.0f, -68.0f, "-68.0 dB", "-80.0 dB", "-10.0 dB", false},
    {740224584u, "Attack", 0.1f, 50.0f, 26.0f, "26.0 ms", "0.1 ms", "50.0 ms", false},
    {1090594823u, "Release", 5.0f, 500.0f, 200.0f, "200.0 ms", "5.0 ms", "500.0 ms", false},
    {0x62797073u, "Bypass", 0.0f, 1.0f, 0.0f, nullptr, nullptr, nullptr, true},
};

inline double normalised (const Parameter& p, float plain)
{
    return (double) ((plain - p.minimum) / (p.maximum - p.minimum));
}
} // namespace expected
