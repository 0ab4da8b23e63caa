// Files of the Kestrow front-end tests: written with their folders, read whole, and a fresh folder a test.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/tests/temp_dir.h"

namespace corv::kestrow::test_files {

inline void WriteFile(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    corv::test::WriteFile(file, text);
}

using corv::test::ReadFile;

// A fresh folder "<name>-XXXXXX" under the system temp folder (kept after the test, for a look at it).
inline std::filesystem::path MakeTempDir(const char* name)
{
    std::string dir = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    EXPECT_NE(::mkdtemp(dir.data()), nullptr);
    return dir;
}

}  // namespace corv::kestrow::test_files
