/*
 * Supplies what a host without a C runtime still needs: helpers the compiler calls by name,
 * operator new and delete on the process heap, and small text, number and console routines. Memory
 * from operator new comes from allocate and goes back through release. The number printers build
 * their digits in stack buffers, and all output ends in print, which writes unbuffered, so a
 * message is out before ExitProcess ends the program.
 */
#include "Runtime.h"

extern "C"
{
    __declspec(dllimport) void* __stdcall GetStdHandle (uint32_t which);
    __declspec(dllimport) int __stdcall WriteFile (void* file, const void* data, uint32_t size,
                                                   uint32_t* written, void* overlapped);
    __declspec(dllimport) void* __stdcall GetProcessHeap();
    __declspec(dllimport) void* __stdcall HeapAlloc (void* heap, uint32_t flags, size_t size);
    __declspec(dllimport) int __stdcall HeapFree (void* heap, uint32_t flags, void* memory);

    // The compiler emits references to these in an MSVC-ABI object: floating point in use, calls of
    // a pure virtual function, and block copies and fills.
    int _fltused = 0;

    int __cdecl _purecall()
    {
        rt::print ("aax-msvc-host: pure virtual function called\n");
        ExitProcess (3);
    }

    void* __cdecl memset (void* destination, int value, size_t size)
    {
        // The volatile access stops the optimiser from recognising the loop as a fill and
        // replacing it with a call to memset, which would recurse without end.
        auto* bytes = static_cast<volatile unsigned char*> (destination);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = (unsigned char) value;
        return destination;
    }

    void* __cdecl memcpy (void* destination, const void* source, size_t size)
    {
        // Volatile for the same reason as in memset. The blocks must not overlap.
        auto* to = static_cast<volatile unsigned char*> (destination);
        const auto* from = static_cast<const unsigned char*> (source);
        for (size_t i = 0; i < size; ++i)
            to[i] = from[i];
        return destination;
    }
}

namespace
{
constexpr uint32_t zeroMemory = 0x00000008; // HEAP_ZERO_MEMORY

void* allocate (size_t size)
{
    // A request for zero bytes takes one, so each new expression gets memory of its own. Failure
    // ends the process, so operator new does not return null.
    void* memory = HeapAlloc (GetProcessHeap(), zeroMemory, size == 0 ? 1 : size);
    if (memory == nullptr)
    {
        rt::print ("aax-msvc-host: out of memory\n");
        ExitProcess (3);
    }
    return memory;
}

void release (void* memory)
{
    if (memory != nullptr)
        HeapFree (GetProcessHeap(), 0, memory);
}
} // namespace

void* operator new (size_t size)
{
    return allocate (size);
}
void* operator new[] (size_t size)
{
    return allocate (size);
}
void operator delete (void* memory) noexcept
{
    release (memory);
}
void operator delete[] (void* memory) noexcept
{
    release (memory);
}
void operator delete (void* memory, size_t) noexcept
{
    release (memory);
}
void operator delete[] (void* memory, size_t) noexcept
{
    release (memory);
}

namespace rt
{
int arguments (wchar_t** words, int maxWords)
{
    // The command line is split in place: each word ends where its closing space or quote was.
    wchar_t* cursor = GetCommandLineW();
    int count = 0;
    while (*cursor != 0 && count < maxWords)
    {
        while (*cursor == L' ' || *cursor == L'\t')
            ++cursor;
        if (*cursor == 0)
            break;
        // A quote counts only as a word's first character and is left out of the word: "a b" c
        // gives the words a b and c.
        const bool quoted = *cursor == L'"';
        if (quoted)
            ++cursor;
        words[count++] = cursor;
        while (*cursor != 0 && (quoted ? *cursor != L'"' : (*cursor != L' ' && *cursor != L'\t')))
            ++cursor;
        // Without the step past the new terminator, the outer loop would take it for the end of
        // the command line.
        if (*cursor != 0)
            *cursor++ = 0;
    }
    return count;
}

size_t length (const char* text)
{
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

bool equal (const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    while (*a != 0 && *a == *b)
        ++a, ++b;
    return *a == *b;
}

bool equalBytes (const void* a, const void* b, size_t numBytes)
{
    const auto* x = static_cast<const unsigned char*> (a);
    const auto* y = static_cast<const unsigned char*> (b);
    for (size_t i = 0; i < numBytes; ++i)
        if (x[i] != y[i])
            return false;
    return true;
}

void copyText (char* destination, size_t capacity, const char* source)
{
    // One place is kept for the terminator: a capacity of 4 turns abcdef into abc. The capacity
    // must be at least 1, and a null source gives empty text.
    size_t n = 0;
    if (source != nullptr)
        for (; n + 1 < capacity && source[n] != 0; ++n)
            destination[n] = source[n];
    destination[n] = 0;
}

bool parseDecimal (const char* text, double& value)
{
    const char* c = text;
    const bool negative = *c == '-';
    if (*c == '-' || *c == '+')
        ++c;
    if (*c < '0' || *c > '9')
        return false;
    double result = 0.0;
    for (; *c >= '0' && *c <= '9'; ++c)
        result = result * 10.0 + (*c - '0');
    if (*c == '.')
        for (double scale = 0.1; *++c >= '0' && *c <= '9'; scale /= 10.0)
            result += (*c - '0') * scale;
    // Text left over, as in 1.5x, is refused, and value keeps what it held.
    if (*c != 0)
        return false;
    value = negative ? -result : result;
    return true;
}

void print (const char* text)
{
    uint32_t written = 0;
    WriteFile (GetStdHandle ((uint32_t) -11 /* STD_OUTPUT_HANDLE */), text, (uint32_t) length (text),
               &written, nullptr);
}

void printInteger (int64_t value)
{
    char digits[24];
    int n = sizeof (digits) - 1;
    digits[n] = 0;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude
    // 9223372036854775808 does not fit the signed type.
    uint64_t magnitude = negative ? 0 - (uint64_t) value : (uint64_t) value;
    do
    {
        digits[--n] = (char) ('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        digits[--n] = '-';
    print (digits + n);
}

void printNumber (double value)
{
    if (value != value)
    {
        print ("nan");
        return;
    }
    if (value < 0)
    {
        print ("-");
        value = -value;
    }
    // At the limit, the product with 1000 below is 1.0e18, which still fits int64_t. Infinity ends
    // here too.
    if (value > 1.0e15)
    {
        print ("huge");
        return;
    }
    // Adding 0.5 rounds to the nearest thousandth: 2.0006 becomes 2001, printed as 2 and then
    // .001.
    const auto thousandths = (int64_t) (value * 1000.0 + 0.5);
    printInteger (thousandths / 1000);
    char fraction[5] = {'.', (char) ('0' + thousandths / 100 % 10), (char) ('0' + thousandths / 10 % 10),
                        (char) ('0' + thousandths % 10), 0};
    print (fraction);
}

void printFourCC (uint32_t code)
{
    // The most significant byte comes first: 0x656c636b prints as 'elck'.
    char text[7] = {'\'', (char) (code >> 24), (char) (code >> 16), (char) (code >> 8), (char) code, '\'', 0};
    print (text);
}
} // namespace rt
