// Which of the host's AAX_IString functions each call of a module lands in, and whether the host's calls
// land in a string the module made, down to its deletion (the probe module, StringProbe.cpp).

#include "StringLayout.h"

#include "AAX_IString.h"
#include "Runtime.h"

namespace
{
enum class Call
{
    none,
    destructor,
    length,
    maxLength,
    get,
    set,
    assignText,
    assignString
};

const char* nameOf (Call call)
{
    constexpr const char* names[] = {"nothing",
                                     "the destructor",
                                     "Length",
                                     "MaxLength",
                                     "Get",
                                     "Set",
                                     "operator= (const char*)",
                                     "operator= (const AAX_IString&)"};
    return names[(int) call];
}

// A host's string that notes which of its functions ran last.
class RecordingString final : public AAX_IString
{
public:
    explicit RecordingString (const char* initial) { rt::copyText (text, sizeof (text), initial); }
    ~RecordingString() override { last = Call::destructor; }

    uint32_t Length() const override { return note (Call::length), (uint32_t) rt::length (text); }
    uint32_t MaxLength() const override { return note (Call::maxLength), sizeof (text) - 1; }
    const char* Get() const override { return note (Call::get), text; }
    void Set (const char* value) override
    {
        note (Call::set);
        rt::copyText (text, sizeof (text), value);
    }
    AAX_IString& operator= (const AAX_IString& other) override
    {
        note (Call::assignString);
        rt::copyText (text, sizeof (text), other.Get());
        return *this;
    }
    AAX_IString& operator= (const char* value) override
    {
        note (Call::assignText);
        rt::copyText (text, sizeof (text), value);
        return *this;
    }

    Call takeLast()
    {
        const Call call = last;
        last = Call::none;
        return call;
    }
    const char* value() const { return text; }

private:
    void note (Call call) const { last = call; }

    char text[256];
    mutable Call last = Call::none;
};

int failures = 0;

void expect (bool condition, const char* what)
{
    if (condition)
        return;
    ++failures;
    rt::print ("FAIL: ");
    rt::print (what);
    rt::print ("\n");
}

// One call made by the module: it must land in the function it names, and nowhere else.
void expectLanding (RecordingString& string, Call expected)
{
    const Call landed = string.takeLast();
    rt::print ("a module's call of ");
    rt::print (nameOf (expected));
    rt::print (" landed in ");
    rt::print (nameOf (landed));
    rt::print ("\n");
    if (landed != expected)
        ++failures;
}

template <class Function>
Function probeEntry (void* module, const char* name)
{
    auto* address = GetProcAddress (module, name);
    if (address == nullptr)
    {
        rt::print ("FAIL: the probe module does not export ");
        rt::print (name);
        rt::print ("\n");
        ExitProcess (1);
    }
    return (Function) address;
}
} // namespace

int checkStringLayout (const wchar_t* probePath)
{
    void* probe = LoadLibraryW (probePath);
    if (probe == nullptr)
    {
        rt::print ("FAIL: LoadLibrary of the probe module\n");
        return 1;
    }

    // The module calls the host's string. Length comes first: with the wrong layout it lands in
    // another function that returns without harm, so the fault is reported before anything crashes.
    RecordingString host ("abc");
    const uint32_t length = probeEntry<uint32_t (*) (const AAX_IString*)> (probe, "probeLength") (&host);
    expectLanding (host, Call::length);
    expect (length == 3, "Length through the module");
    const uint32_t maxLength =
        probeEntry<uint32_t (*) (const AAX_IString*)> (probe, "probeMaxLength") (&host);
    expectLanding (host, Call::maxLength);
    expect (maxLength == 255, "MaxLength through the module");
    const char* got = probeEntry<const char* (*) (const AAX_IString*)> (probe, "probeGet") (&host);
    expectLanding (host, Call::get);
    expect (got == host.value(), "Get through the module");
    probeEntry<void (*) (AAX_IString*, const char*)> (probe, "probeSet") (&host, "set");
    expectLanding (host, Call::set);
    expect (rt::equal (host.value(), "set"), "Set through the module");
    probeEntry<void (*) (AAX_IString*, const char*)> (probe, "probeAssignText") (&host, "text");
    expectLanding (host, Call::assignText);
    expect (rt::equal (host.value(), "text"), "operator= (const char*) through the module");
    RecordingString other ("other");
    probeEntry<void (*) (AAX_IString*, const AAX_IString*)> (probe, "probeAssignString") (&host, &other);
    expectLanding (host, Call::assignString);
    expect (rt::equal (host.value(), "other"), "operator= (const AAX_IString&) through the module");

    // The host calls a string the module made, and deletes it as MSVC code does: through slot 0,
    // the deleting destructor, which must free it in the module.
    auto liveStrings = probeEntry<int (*)()> (probe, "probeLiveStrings");
    AAX_IString* made = probeEntry<AAX_IString* (*) (const char*)> (probe, "probeNewString") ("module");
    expect (made != nullptr && liveStrings() == 1, "the module makes a string");
    expect (made->Length() == 6 && made->MaxLength() == 63, "Length and MaxLength of the module's string");
    expect (rt::equal (made->Get(), "module"), "Get of the module's string");
    made->Set ("host");
    expect (rt::equal (made->Get(), "host"), "Set of the module's string");
    *made = "typed";
    expect (rt::equal (made->Get(), "typed"), "operator= (const char*) of the module's string");
    *made = other;
    expect (rt::equal (made->Get(), "other"), "operator= (const AAX_IString&) of the module's string");
    delete made;
    expect (liveStrings() == 0, "deleting the module's string runs its destructor in the module");

    FreeLibrary (probe);
    rt::print (failures == 0 ? "every call landed where it was meant to\n"
                             : "calls landed in the wrong place\n");
    return failures == 0 ? 0 : 1;
}
