#pragma once

// What the host needs of a C runtime, written here: no MSVC C runtime or C++ library exists on
// these machines, and a host built with the MSVC ABI must not lean on mingw's. Windows is reached
// through kernel32 only.

#include <stddef.h>
#include <stdint.h>

extern "C"
{
    __declspec(dllimport) void* __stdcall LoadLibraryW (const wchar_t* fileName);
    __declspec(dllimport) void* __stdcall GetProcAddress (void* module, const char* name);
    __declspec(dllimport) int __stdcall FreeLibrary (void* module);
    __declspec(dllimport) uint32_t __stdcall GetLastError();
    __declspec(dllimport) wchar_t* __stdcall GetCommandLineW();
    __declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess (uint32_t exitCode);

    void* __cdecl memcpy (void* destination, const void* source, size_t size);
    void* __cdecl memset (void* destination, int value, size_t size);
}

namespace rt
{
// The host's program arguments, split as the C runtime would for plain and quoted words.
int arguments (wchar_t** words, int maxWords);

size_t length (const char* text);
bool equal (const char* a, const char* b);
bool equalBytes (const void* a, const void* b, size_t numBytes);
void copyText (char* destination, size_t capacity, const char* source);

// Decimal text of a number as a host would type it: optional sign, digits, optional fraction.
// Returns false on anything else.
bool parseDecimal (const char* text, double& value);

void print (const char* text);
void printNumber (double value); // three decimals
void printInteger (int64_t value);
void printFourCC (uint32_t code);
} // namespace rt
