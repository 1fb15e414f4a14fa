#pragma once

#include <string>
#include <vector>

// The symbols a shared library offers to the dynamic linker: defined, global, weak or unique,
// and not hidden. Read from the file's dynamic symbol table, the same table dlsym searches.
// Empty when the file is not a 64-bit ELF object.
std::vector<std::string> exportedSymbols (const std::string& path);
