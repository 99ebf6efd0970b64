/*
 * Checks that Get_FileVersion returns the version record the program's executable carries, and an
 * empty string for files without one. Bitness_Label follows the pointer size.
 */
#include "app/file_version.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tarn {
namespace {

TEST(FileVersion, ReadsTheRecordTheProgramCarries) {
    EXPECT_EQ(Get_FileVersion(TARNWICK_EXE), TARN_PROJECT_VERSION);
}

TEST(FileVersion, FilesWithoutARecordGiveNothing) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string text = "/tmp/tarn-version-" + std::to_string(::getpid()) + ".txt";
    // Starts with the ELF magic byte but holds nothing valid after it. The pid keeps concurrent
    // runs apart.
    std::ofstream(text) << "\x7F" "ELF but not really";
    // The test binary, the fake file, a missing path and a directory must all give "".
    for (const std::string &file : {self, text, std::string("/nonexistent/tarnwick"), std::string("/")}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(Get_FileVersion(file), "");
    }
    std::filesystem::remove(text);
}

TEST(FileVersion, BitnessFollowsThePointerSize) {
    EXPECT_STREQ(Bitness_Label(), sizeof(void *) == 8 ? "X64" : "X32");
}

} // namespace
} // namespace tarn
