/*
 * Turns a list of parameter identifiers and normalised values into the 'elck' byte layout and
 * back. Numbers are taken apart and rebuilt byte by byte, so the stored order is little-endian
 * whatever the machine's own order is. Decoding walks the entries with one running position and
 * answers with the complete list or nothing, so a caller never sees half a chunk.
 */
#include "AaxControlsChunk.h"

#include "TorvaleAaxHost.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace torvale::aax
{
namespace
{
constexpr uint8_t magic[4] = {'e', 'l', 'c', 'k'};
constexpr size_t headerSize = 12;
constexpr size_t maximumIdentifierLength = TVAAX_MAX_IDENTIFIER - 1;

void appendUint32 (std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back (static_cast<uint8_t> (value >> shift));
}

void appendDouble (std::vector<uint8_t>& out, double value)
{
    // memcpy gives the shifts an integer to work on without breaking the aliasing rules.
    uint64_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    for (int shift = 0; shift < 64; shift += 8)
        out.push_back (static_cast<uint8_t> (bits >> shift));
}

uint32_t readUint32 (const uint8_t* p)
{
    return static_cast<uint32_t> (p[0]) | static_cast<uint32_t> (p[1]) << 8 |
           static_cast<uint32_t> (p[2]) << 16 | static_cast<uint32_t> (p[3]) << 24;
}

double readDouble (const uint8_t* p)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    double value = 0.0;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}
} // namespace

std::vector<uint8_t> encodeControlsChunk (const std::vector<ControlValue>& values)
{
    std::vector<uint8_t> out (std::begin (magic), std::end (magic));
    appendUint32 (out, TVAAX_CONTROLS_CHUNK_VERSION);
    appendUint32 (out, static_cast<uint32_t> (values.size()));

    for (const auto& value : values)
    {
        // Cut to the 31 bytes the decoder accepts. "MasterBypassID" has 14, so its entry takes 1 +
        // 14 + 8 = 23 bytes.
        const auto length = std::min (value.identifier.size(), maximumIdentifierLength);
        out.push_back (static_cast<uint8_t> (length));
        out.insert (out.end(), value.identifier.begin(),
                    value.identifier.begin() + static_cast<long> (length));
        appendDouble (out, value.normalisedValue);
    }
    return out;
}

std::optional<std::vector<ControlValue>> decodeControlsChunk (const void* data, size_t size)
{
    if (data == nullptr || size < headerSize)
        return std::nullopt;

    const auto* bytes = static_cast<const uint8_t*> (data);
    if (std::memcmp (bytes, magic, sizeof (magic)) != 0 ||
        readUint32 (bytes + 4) != TVAAX_CONTROLS_CHUNK_VERSION)
        return std::nullopt;

    const uint32_t count = readUint32 (bytes + 8);
    std::vector<ControlValue> values;
    size_t position = headerSize;

    // The count reserves no memory; one that is too large fails below once the bytes run out.
    for (uint32_t i = 0; i < count; ++i)
    {
        if (position >= size)
            return std::nullopt;

        const size_t length = bytes[position++];
        // position is at most size here, so the unsigned subtraction cannot wrap.
        if (length == 0 || length > maximumIdentifierLength || size - position < length + sizeof (double))
            return std::nullopt;

        ControlValue value{std::string (reinterpret_cast<const char*> (bytes + position), length), 0.0};
        position += length;
        value.normalisedValue = readDouble (bytes + position);
        position += sizeof (double);

        // NaN would pass both range comparisons, hence isfinite first.
        if (!std::isfinite (value.normalisedValue) || value.normalisedValue < 0.0 ||
            value.normalisedValue > 1.0)
            return std::nullopt;

        values.push_back (std::move (value));
    }

    // Bytes left over after the last entry also make the chunk malformed.
    if (position != size)
        return std::nullopt;

    return values;
}
} // namespace torvale::aax
