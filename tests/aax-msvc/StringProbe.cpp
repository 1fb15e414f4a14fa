// A module's side of AAX_IString and nothing else, built with mingw as the plug-in is: each export makes
// one call through the SDK's declaration of the class, so the MSVC-ABI host can see which of its string's
// functions a module's call lands in, and can call a string this module made. Built twice, against the
// SDK copy the plug-in is built from and against the SDK as published, to show what the layout fix
// changes.

#include "TextString.h"

namespace
{
int liveStrings = 0;

class ModuleString final : public TextString<64>
{
public:
    explicit ModuleString (const char* initial)
        : TextString<64> (initial)
    {
        ++liveStrings;
    }
    ~ModuleString() override { --liveStrings; }
};
} // namespace

#define PROBE extern "C" __declspec(dllexport)

PROBE uint32_t probeLength (const AAX_IString* s)
{
    return s->Length();
}
PROBE uint32_t probeMaxLength (const AAX_IString* s)
{
    return s->MaxLength();
}
PROBE const char* probeGet (const AAX_IString* s)
{
    return s->Get();
}
PROBE void probeSet (AAX_IString* s, const char* value)
{
    s->Set (value);
}
PROBE void probeAssignText (AAX_IString* s, const char* value)
{
    *s = value;
}
PROBE void probeAssignString (AAX_IString* s, const AAX_IString* other)
{
    *s = *other;
}

PROBE AAX_IString* probeNewString (const char* initial)
{
    return new ModuleString (initial);
}
PROBE int probeLiveStrings()
{
    return liveStrings;
}
