#pragma once

// dlopen, dlsym, dlclose and dlerror over LoadLibrary, so that the test host in tests/vst3 loads
// the Windows module unchanged. RTLD_NOLOAD asks whether the module is mapped
// (GetModuleHandleEx, which takes a reference as dlopen does); the other flags mean nothing here.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#define RTLD_LAZY 0x1
#define RTLD_NOW 0x2
#define RTLD_LOCAL 0x0
#define RTLD_NOLOAD 0x4

namespace torvale_dlfcn
{
inline std::string& lastError()
{
    static thread_local std::string text;
    return text;
}

inline std::wstring widePath (const char* path)
{
    std::string copy (path != nullptr ? path : "");
    for (auto& c : copy)
        if (c == '/')
            c = '\\';
    const int length = ::MultiByteToWideChar (CP_UTF8, 0, copy.c_str(), -1, nullptr, 0);
    std::wstring wide ((size_t) (length > 0 ? length : 1), L'\0');
    ::MultiByteToWideChar (CP_UTF8, 0, copy.c_str(), -1, wide.data(), length);
    wide.resize (wide.size() - 1);
    return wide;
}

inline void noteError (const char* what, const char* path)
{
    lastError() = std::string (what) + " " + (path != nullptr ? path : "") + ": Windows error " +
                  std::to_string ((unsigned long) ::GetLastError());
}
} // namespace torvale_dlfcn

inline void* dlopen (const char* path, int mode)
{
    const auto wide = torvale_dlfcn::widePath (path);
    HMODULE module = nullptr;
    if ((mode & RTLD_NOLOAD) != 0)
    {
        if (!::GetModuleHandleExW (0, wide.c_str(), &module))
            module = nullptr;
        return module;
    }
    module = ::LoadLibraryExW (wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr)
        torvale_dlfcn::noteError ("LoadLibrary", path);
    return module;
}

inline void* dlsym (void* handle, const char* name)
{
    return reinterpret_cast<void*> (::GetProcAddress (static_cast<HMODULE> (handle), name));
}

inline int dlclose (void* handle)
{
    return ::FreeLibrary (static_cast<HMODULE> (handle)) ? 0 : -1;
}

inline char* dlerror()
{
    return torvale_dlfcn::lastError().data();
}
