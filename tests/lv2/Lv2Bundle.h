#pragma once

#include <optional>
#include <string>

// Where the build put TORVALE.lv2, and the URI hosts know it by.
namespace lv2bundle
{
inline constexpr const char* uri = TORVALE_LV2_URI;

// The bundle folder, and the folder holding it and nothing else: an LV2_PATH of its own.
std::string bundlePath();
std::string searchFolder();

// LV2_PATH, which lilv reads when it loads its world, set for as long as the object lives.
class ScopedLv2Path
{
public:
    explicit ScopedLv2Path (const std::string& path);
    ~ScopedLv2Path();
    ScopedLv2Path (const ScopedLv2Path&) = delete;
    ScopedLv2Path& operator= (const ScopedLv2Path&) = delete;

private:
    std::optional<std::string> previous;
};
} // namespace lv2bundle
