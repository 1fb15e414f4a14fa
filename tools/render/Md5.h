#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// RFC 1321 digest, fed incrementally: FLAC headers carry one of the decoded audio.
class Md5
{
public:
    Md5();

    void add (const void* data, size_t numBytes);
    std::array<std::uint8_t, 16> finish();

private:
    void processBlock (const std::uint8_t* block);

    std::array<std::uint32_t, 4> state;
    std::array<std::uint8_t, 64> pending{};
    std::uint64_t totalBytes = 0;
};
