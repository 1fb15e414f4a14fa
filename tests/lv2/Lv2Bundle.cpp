/*
 * Resolves the bundle path the build compiled in and swaps LV2_PATH or HOME for as long as a guard
 * object lives. Each guard saves the old value on construction and puts it back on destruction, so
 * guards on the same variable must end in reverse order. The environment belongs to the whole
 * process, so code that should see the change has to read it within the guard's lifetime.
 */
#include "Lv2Bundle.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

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

ScopedLv2Home::ScopedLv2Home()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "torvale-lv2-home-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then names the new folder. On failure folder
    // stays empty, which tells the destructor that HOME was never touched.
    if (mkdtemp (pattern.data()) == nullptr)
        return;
    folder = pattern;
    std::error_code error;
    const auto lv2 = std::filesystem::path (folder) / ".lv2";
    std::filesystem::create_directory (lv2, error);
    if (!error)
        std::filesystem::create_directory_symlink (bundlePath(), lv2 / "TORVALE.lv2", error);
    if (const char* old = std::getenv ("HOME"))
        previous = old;
    setenv ("HOME", folder.c_str(), 1);
    ready = !error;
}

ScopedLv2Home::~ScopedLv2Home()
{
    if (folder.empty())
        return;
    if (previous)
        setenv ("HOME", previous->c_str(), 1);
    else
        unsetenv ("HOME");
    std::error_code error;
    std::filesystem::remove_all (folder, error); // the link goes, not the bundle it points to
}
} // namespace lv2bundle
