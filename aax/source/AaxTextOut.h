#pragma once

#include "TorvaleAaxHost.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace torvale::aax
{
// Copies text into a host's buffer of capacity bytes, terminator included.
inline TvAaxResult copyText (const std::string& text, char* buffer, int32_t capacity)
{
    if (buffer == nullptr)
        return TVAAX_ERR_NULL_ARGUMENT;
    if (capacity <= 0 || text.size() + 1 > static_cast<size_t> (capacity))
        return TVAAX_ERR_BUFFER_TOO_SMALL;

    std::memcpy (buffer, text.c_str(), text.size() + 1);
    return TVAAX_OK;
}
} // namespace torvale::aax
