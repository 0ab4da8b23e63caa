// AT-command workbooks picked by the user: any file reads as rows or is refused with a reason. Half the runs
// take the input as the file itself; the other half cut it at NUL bytes into the four XML parts of a
// workbook (workbook, its relationships, shared strings, first sheet) and pack them into a zip, so the XML
// readers see the fuzzer's bytes without the zip layer in between.
#include "fuzz/fuzz_support.h"
#include "orvanta/databases/atc_workbook.h"

#include <minizip/zip.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::string PackParts(std::string_view rest)
{
    static const char* const kNames[] = {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml",
                                         "xl/worksheets/sheet1.xml"};
    std::vector<std::string_view> parts;
    while (parts.size() < 3) {
        const std::size_t nul = rest.find('\0');
        if (nul == std::string_view::npos)
            break;
        parts.push_back(rest.substr(0, nul));
        rest.remove_prefix(nul + 1);
    }
    parts.push_back(rest);

    static const std::string file = [] {
        char name[] = "/tmp/corv-fuzz-workbook-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd >= 0)
            ::close(fd);
        return std::string(name);
    }();
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return {};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (zipOpenNewFileInZip64(zip, kNames[i], nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0) != ZIP_OK)
            break;
        zipWriteInFileInZip(zip, parts[i].data(), static_cast<unsigned>(parts[i].size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    corv::fuzz::FuzzInput in(data, size);
    const bool packed = (in.Byte() & 1) != 0;
    const std::string_view rest = in.Rest();
    const std::string bytes = packed ? PackParts(rest) : std::string(rest);

    auto rows = corv::ReadAtcWorkbookBytes(bytes);
    if (!rows.ok()) {
        FUZZ_CHECK(!rows.error().text.empty(), "a refused workbook says why");
        return 0;
    }
    FUZZ_CHECK(rows->size() <= static_cast<std::size_t>(corv::kAtcWorkbookMaxRow), "no row past the last one read");
    for (const corv::WorkbookRow& row : *rows)
        for (const std::string& cell : row)
            FUZZ_CHECK(cell.empty() || (cell.front() != ' ' && cell.back() != ' '), "cells are trimmed");
    if (!rows->empty()) {
        bool any = false;
        for (const std::string& cell : rows->back())
            any = any || !cell.empty();
        FUZZ_CHECK(any, "the last row read holds text");
    }
    return 0;
}
