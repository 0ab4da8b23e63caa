#pragma once
// Recorded devices for tests that run under umockdev-wrapper: the records in the tests' data folders carry a
// comment header that umockdev does not read.

#include <umockdev.h>
#include <fstream>
#include <string>

namespace corv::test {

// The record in `path` without its comment lines and leading blank lines; empty when the file cannot be read.
inline std::string ReadUmockdevRecord(const std::string& path)
{
    std::ifstream in(path);
    std::string record;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            record += line + "\n";
        else if (line.empty() && !record.empty())
            record += "\n";
    return record;
}

// Adds the devices of `record` to the test bed; false with umockdev's reason in `why`.
inline bool AddUmockdevRecord(UMockdevTestbed* testbed, const std::string& record, std::string& why)
{
    if (record.empty()) {
        why = "empty device record";
        return false;
    }
    GError* error = nullptr;
    if (umockdev_testbed_add_from_string(testbed, record.c_str(), &error))
        return true;
    why = error ? error->message : "unknown umockdev error";
    if (error)
        g_error_free(error);
    return false;
}

} // namespace corv::test
