#pragma once

// A string of fixed capacity behind AAX_IString, with no library beneath it: the host (MSVC ABI) and
// the probe module (mingw) each compile it on their own side of the boundary.

#include "AAX_IString.h"

template <uint32_t capacity>
class TextString : public AAX_IString
{
public:
    TextString() = default;
    explicit TextString (const char* initial) { Set (initial); }

    uint32_t Length() const override
    {
        uint32_t n = 0;
        while (text[n] != 0)
            ++n;
        return n;
    }
    uint32_t MaxLength() const override { return capacity - 1; }
    const char* Get() const override { return text; }
    void Set (const char* value) override
    {
        uint32_t n = 0;
        for (; value != nullptr && n + 1 < capacity && value[n] != 0; ++n)
            text[n] = value[n];
        text[n] = 0;
    }
    AAX_IString& operator= (const AAX_IString& other) override
    {
        Set (other.Get());
        return *this;
    }
    AAX_IString& operator= (const char* value) override
    {
        Set (value);
        return *this;
    }

private:
    char text[capacity] = {};
};
