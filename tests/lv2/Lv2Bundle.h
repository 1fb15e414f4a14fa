#pragma once

#include <string>

// Where the build put TORVALE.lv2, and the URI hosts know it by.
namespace lv2bundle
{
inline constexpr const char* uri = TORVALE_LV2_URI;

// The bundle folder, and the folder holding it and nothing else: an LV2_PATH of its own.
std::string bundlePath();
std::string searchFolder();
} // namespace lv2bundle
