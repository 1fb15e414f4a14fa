#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace torvale::aax
{
// The layer's own controls state, the 'elck' chunk: every host-visible parameter's normalised value,
// master bypass included. Byte layout in TorvaleAaxHost.h.
struct ControlValue
{
    std::string identifier;
    double normalisedValue;
};

std::vector<uint8_t> encodeControlsChunk (const std::vector<ControlValue>& values);

// Nothing for a chunk that is short, long, of another layout or version, or holds an identifier
// of 0 or more than 31 bytes or a value that is not a number between 0 and 1.
std::optional<std::vector<ControlValue>> decodeControlsChunk (const void* data, size_t size);
} // namespace torvale::aax
