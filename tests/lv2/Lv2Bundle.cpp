#include "Lv2Bundle.h"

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
} // namespace lv2bundle
