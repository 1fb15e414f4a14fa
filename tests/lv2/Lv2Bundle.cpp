/*
 * Gives the built LV2 bundle's folder and its parent, and swaps LV2_PATH for the length of a
 * scope.
 */
#include "Lv2Bundle.h"

#include <cstdlib>
#include <filesystem>

namespace lv2bundle
{
std::string bundlePath()
{
    return std::filesystem::weakly_canonical (TORVALE_LV2_BUNDLE).string();
}

std::string searchFolder()
{
    return std::filesystem::path (bundlePath()).parent_path().string();
}

ScopedLv2Path::ScopedLv2Path (const std::string& path)
{
    // Copied before setenv, which may overwrite the text getenv points to; an unset variable
    // leaves previous empty.
    if (const char* old = std::getenv ("LV2_PATH"))
        previous = old;
    setenv ("LV2_PATH", path.c_str(), 1);
}

ScopedLv2Path::~ScopedLv2Path()
{
    if (previous)
        setenv ("LV2_PATH", previous->c_str(), 1);
    else
        unsetenv ("LV2_PATH");
}
} // namespace lv2bundle
