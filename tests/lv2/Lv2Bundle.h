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

// A home of its own whose ~/.lv2 holds the built bundle, as after the quick start, for as long as the
// object lives: the framework's LV2 hosting reads ~/.lv2 and the system folders, not LV2_PATH.
class ScopedLv2Home
{
public:
    ScopedLv2Home();
    ~ScopedLv2Home();
    ScopedLv2Home (const ScopedLv2Home&) = delete;
    ScopedLv2Home& operator= (const ScopedLv2Home&) = delete;

    bool isReady() const { return ready; }

private:
    std::string folder;
    std::optional<std::string> previous;
    bool ready = false;
};
} // namespace lv2bundle
