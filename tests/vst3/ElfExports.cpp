/*
 * Loads a file into memory and walks its ELF section headers to gather the names in its dynamic
 * symbol tables. Headers and symbols are copied out through readAt, which checks them against the
 * file's size. A symbol table or name that runs past the end gives an empty list rather than a
 * partial one.
 */
#include "ElfExports.h"

#include <cstring>
#include <elf.h>
#include <fstream>
#include <iterator>

namespace
{
template <typename T>
bool readAt (const std::vector<char>& file, size_t offset, T& out)
{
    // Subtracting from the size, instead of adding to the offset, keeps a huge offset from
    // wrapping round and passing.
    if (offset > file.size() || file.size() - offset < sizeof (T))
        return false;
    std::memcpy (&out, file.data() + offset, sizeof (T));
    return true;
}
} // namespace

std::vector<std::string> exportedSymbols (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    const std::vector<char> file ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

    Elf64_Ehdr header{};
    if (!readAt (file, 0, header) || std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64)
        return {};

    std::vector<std::string> names;

    for (size_t i = 0; i < header.e_shnum; ++i)
    {
        Elf64_Shdr symbols{};
        if (!readAt (file, header.e_shoff + i * header.e_shentsize, symbols) || symbols.sh_type != SHT_DYNSYM)
            continue;

        // For a dynamic symbol table, sh_link is the index of the section that holds its names.
        Elf64_Shdr strings{};
        if (!readAt (file, header.e_shoff + symbols.sh_link * header.e_shentsize, strings))
            return {};

        const size_t count = symbols.sh_entsize > 0 ? symbols.sh_size / symbols.sh_entsize : 0;
        // Entry 0 is the reserved undefined symbol in ELF.
        for (size_t s = 1; s < count; ++s)
        {
            Elf64_Sym symbol{};
            if (!readAt (file, symbols.sh_offset + s * symbols.sh_entsize, symbol))
                return {};

            const auto binding = ELF64_ST_BIND (symbol.st_info);
            const auto visibility = ELF64_ST_VISIBILITY (symbol.st_other);
            const bool offered = binding == STB_GLOBAL || binding == STB_WEAK || binding == STB_GNU_UNIQUE;

            // An undefined section index marks a symbol the library imports.
            if (symbol.st_shndx == SHN_UNDEF || !offered || visibility == STV_HIDDEN ||
                visibility == STV_INTERNAL)
                continue;

            const size_t nameOffset = strings.sh_offset + symbol.st_name;
            if (nameOffset >= file.size())
                return {};
            // The length is capped at the end of the file in case the closing zero is absent.
            names.emplace_back (file.data() + nameOffset,
                                strnlen (file.data() + nameOffset, file.size() - nameOffset));
        }
    }

    return names;
}
