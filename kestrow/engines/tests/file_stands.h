// What stands in a file's place in the tests of files that are not regular ones (a FIFO that nothing writes, a
// folder, a link to /dev/zero), and the words a refusal names it with.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <ostream>

namespace corv::kestrow::testing {

struct FileStand {
    const char* name;
    const char* kind;
    std::function<void(const std::filesystem::path&)> make;
};

inline void PrintTo(const FileStand& stand, std::ostream* os) { *os << stand.name; }

inline const FileStand kFifoStand{"Fifo", "a FIFO",
                                  [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }};
inline const FileStand kFolderStand{"Folder", "a folder",
                                    [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }};
inline const FileStand kDevZeroStand{"LinkToDevZero", "a device", [](const std::filesystem::path& p) {
                                         std::filesystem::create_symlink("/dev/zero", p);
                                     }};

}  // namespace corv::kestrow::testing
