/*
 * Reads a program's version from a named section of its ELF file and formats it as four dotted
 * numbers. Get_FileVersion checks the magic and picks the 32- or 64-bit layout for Section_Bytes,
 * which finds the section through the section-name table; Read_At does each positioned read. Any
 * failure along the way yields an empty string.
 */
#include "app/file_version.h"

#include <cstring>
#include <elf.h>
#include <fstream>
#include <vector>

namespace tarn {

namespace {

template <typename T> bool Read_At(std::ifstream &in, std::uint64_t offset, T *out, std::size_t count = 1) {
    // Clears the eof and fail bits left by an earlier short read, which would otherwise make this
    // seek and read fail.
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char *>(out), static_cast<std::streamsize>(sizeof(T) * count));
    return static_cast<std::size_t>(in.gcount()) == sizeof(T) * count;
}

// The bytes of a named section, empty when there is none. Only native-endian files.
template <typename Ehdr, typename Shdr>
std::vector<char> Section_Bytes(std::ifstream &in, const char *wanted) {
    Ehdr eh{};
    // e_shentsize must equal Shdr's size so the table reads as an array; the counts and sizes are
    // capped to bound the allocations.
    if (!Read_At(in, 0, &eh) || eh.e_shentsize != sizeof(Shdr) || eh.e_shnum == 0 ||
        eh.e_shstrndx >= eh.e_shnum || eh.e_shnum > 65000)
        return {};
    std::vector<Shdr> sections(eh.e_shnum);
    if (!Read_At(in, eh.e_shoff, sections.data(), sections.size()))
        return {};
    const Shdr &names = sections[eh.e_shstrndx];
    if (names.sh_size == 0 || names.sh_size > (1u << 24))
        return {};
    // One extra zero byte ends the last name even when the table lacks its own terminator, so
    // strcmp stays inside the buffer.
    std::vector<char> nameTable(names.sh_size + 1, '\0');
    if (!Read_At(in, names.sh_offset, nameTable.data(), names.sh_size))
        return {};
    for (const Shdr &s : sections) {
        if (s.sh_name >= names.sh_size || std::strcmp(nameTable.data() + s.sh_name, wanted) != 0)
            continue;
        // The first section with the wanted name decides: one with no file bytes, empty, or over
        // 4096 bytes gives an empty result.
        if (s.sh_type == SHT_NOBITS || s.sh_size == 0 || s.sh_size > 4096)
            return {};
        std::vector<char> bytes(s.sh_size);
        if (!Read_At(in, s.sh_offset, bytes.data(), bytes.size()))
            return {};
        return bytes;
    }
    return {};
}

} // namespace

std::string Get_FileVersion(const std::string &fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return {};
    unsigned char ident[EI_NIDENT] = {};
    if (!Read_At(in, 0, ident, EI_NIDENT) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return {};
    std::vector<char> bytes;
    if (ident[EI_CLASS] == ELFCLASS64)
        bytes = Section_Bytes<Elf64_Ehdr, Elf64_Shdr>(in, kVersionSection);
    else if (ident[EI_CLASS] == ELFCLASS32)
        bytes = Section_Bytes<Elf32_Ehdr, Elf32_Shdr>(in, kVersionSection);
    TVersionRecord record{};
    if (bytes.size() < sizeof record)
        return {};
    std::memcpy(&record, bytes.data(), sizeof record);
    if (record.Signature != kVersionSignature)
        return {};
    return std::to_string(record.FileVersionMS >> 16) + '.' + std::to_string(record.FileVersionMS & 0xFFFF) + '.' +
           std::to_string(record.FileVersionLS >> 16) + '.' + std::to_string(record.FileVersionLS & 0xFFFF);
}

const char *Bitness_Label() { return sizeof(void *) == 8 ? "X64" : "X32"; }

} // namespace tarn
