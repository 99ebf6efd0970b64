#pragma once
// The version record of a program file. The program carries its version (from CMake's
// project version) in an ELF section of its own, `.tarn_version`, holding the signature
// 0xFEEF04BD and the version as two 32-bit words: major.minor, then build.revision.
#include <cstdint>
#include <string>

namespace tarn {

inline constexpr std::uint32_t kVersionSignature = 0xFEEF04BDu;
inline constexpr const char *kVersionSection = ".tarn_version";

struct TVersionRecord {
    std::uint32_t Signature;
    std::uint32_t FileVersionMS; // major << 16 | minor
    std::uint32_t FileVersionLS; // build << 16 | revision
};

// "a.b.c.d", or empty when the file cannot be read, is no ELF file, has no version
// section or the section does not hold a valid record.
std::string Get_FileVersion(const std::string &fileName);

// "X64" in a 64-bit build, "X32" in a 32-bit one.
const char *Bitness_Label();

} // namespace tarn
