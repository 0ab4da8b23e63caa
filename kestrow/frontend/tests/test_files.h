// Files of the Kestrow front-end tests: written with their folders (given or random bytes), read whole, and a
// fresh folder a test.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>

#include "platform/tests/temp_dir.h"

namespace corv::kestrow::test_files {

inline void WriteFile(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    corv::test::WriteFile(file, text);
}

using corv::test::ReadFile;

// A file of `size` bytes drawn from a generator seeded with `seed`: the same bytes for the same seed.
inline void WriteRandomFile(const std::filesystem::path& file, std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    WriteFile(file, bytes);
}

// A fresh folder "<name>-XXXXXX" under the system temp folder (kept after the test, for a look at it).
inline std::filesystem::path MakeTempDir(const char* name)
{
    std::string dir = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    EXPECT_NE(::mkdtemp(dir.data()), nullptr);
    return dir;
}

}  // namespace corv::kestrow::test_files
