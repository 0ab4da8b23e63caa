// The download source of an application list: the platform's files, the listed images and a new scatter
// file in one working folder below the tool folder.
#include "kestrow/engines/mediatek/download_mtk.h"

#include <cctype>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "kestrow/engines/common/sys_utils.h"
#include "platform/bounded_file.h"

namespace corv::kestrow {
namespace {

namespace fs = std::filesystem;

// Application lists and scatter parts are a page of text each.
constexpr std::size_t kMaxListBytes = 4 * 1024 * 1024;

// The lines of a text file without their line ends (LF or CR LF). The file is opened without waiting: a
// FIFO, a device or a folder in its place is refused, and the reason (path and kind) kept in `reason` after a
// blank, as is the reason a missing file is not read.
bool ReadLines(const fs::path& path, std::vector<std::string>* lines, std::string* reason = nullptr)
{
    auto text = ReadBoundedFile(path, kMaxListBytes);
    if (!text) {
        if (reason)
            *reason = " " + text.error().text;
        return false;
    }
    lines->clear();
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines->push_back(line);
    }
    return true;
}

// A name that stays inside the folder it is joined to: no separator, not "." or "..".
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

bool CDownload_MTK::JUDGE_SCAT_FILE(const std::string& path, int* kind)
{
    auto opened = OpenRegularFileForReading(path);
    if (!opened) {
        std::string text = Format_Text("FAIL, JUDGE_SCAT_FILE, Open %s file failed!", path.c_str());
        text += " " + opened.error().text;
        return Fail(text);
    }
    const int first = std::fgetc(*opened);
    std::fclose(*opened);
    if (first == EOF)
        return Fail("FAIL, JUDGE_SCAT_FILE, Read scat file failed!");
    unsigned char c = static_cast<unsigned char>(first);
    *kind = (c < 0x80 && std::isalnum(c)) ? 1 : 0;
    return true;
}

bool CDownload_MTK::Prepare_Download_Source(const std::string& appList, const std::string& platform,
                                            std::string* scatter)
{
    // The working folder is emptied before each preparation: it must lie below a tool folder that was set,
    // never at a path made from an empty setting.
    if (toolDir.empty() || !fs::path(toolDir).is_absolute())
        return Fail("FAIL, Prepare_Download_Source, the tool folder is not set!");
    if (!IsPlainFileName(platform))
        return Fail(Format_Text("FAIL, Prepare_Download_Source, Platform %s is not a folder name!", platform.c_str()));
    const fs::path base = fs::path(toolDir) / "dl_src";
    const fs::path work = base / "temp_download";
    const fs::path source = base / platform;
    downloadSourceFolder = work.string();
    std::error_code ec;
    fs::create_directories(work, ec);
    if (fs::is_symlink(work, ec) || !Delete_Directory(work))
        return Fail(Format_Text("FAIL, Prepare_Download_Source, Clear %s fail!", work.c_str()));
    return Copy_Platform_Files(source.string(), work.string()) && COPY_APP_FILE(appList, work.string()) &&
           SETUP_APP_SCAT_FILE(appList, source.string(), work.string(), scatter);
}

bool CDownload_MTK::Copy_Platform_Files(const std::string& source, const std::string& work)
{
    std::error_code ec;
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError))
            continue;
        std::string name = it->path().filename().string();
        std::string upper = To_Upper(name);
        if (upper.find(".TXT") != std::string::npos || upper.find(".CFG") != std::string::npos)
            continue;
        std::string reason;
        if (!Copy_Regular_File(it->path(), fs::path(work) / name, &reason))
            return Fail(Format_Text("ERROR, Copy file %s fail! %s", name.c_str(), reason.c_str()));
    }
    if (ec)
        return Fail(Format_Text("ERROR, Copy file %s fail!", source.c_str()));
    return true;
}

bool CDownload_MTK::COPY_APP_FILE(const std::string& appList, const std::string& work)
{
    std::vector<std::string> lines;
    std::string reason;
    if (!ReadLines(appList, &lines, &reason))
        return Fail("FAIL, COPY_APP_FILE, Open app file fail!" + reason);
    std::string folder;
    if (!Get_File_Directory(appList, &folder))
        return Fail("ERROR, COPY_APP_FILE, Get app file directory fail!");
    for (const std::string& line : lines) {
        if (line.empty())
            continue;
        // The list names images beside it; a path would copy from or over files elsewhere.
        if (!IsPlainFileName(line))
            return Fail(Format_Text("FAIL, COPY_APP_FILE, %s is not a file name!", line.c_str()));
        if (!Copy_Regular_File(fs::path(folder) / line, fs::path(work) / line, &reason))
            return Fail(Format_Text("ERROR, COPY_APP_FILE, Copy app file %s fail! %s", line.c_str(), reason.c_str()));
    }
    return true;
}

bool CDownload_MTK::SETUP_APP_SCAT_FILE(const std::string& appList, const std::string& source, const std::string& work,
                                        std::string* scatter)
{
    std::string extension = "cfg";
    std::vector<std::string> part1, part2, apps;
    std::string reason;
    if (!ReadLines(fs::path(source) / "1.cfg", &part1, &reason)) {
        // A first part that stands there but is refused is told as it is, not passed over for the other.
        if (CheckRegularFile(fs::path(source) / "1.cfg").error().kind != ErrorKind::NotFound)
            return Fail("FAIL, SETUP_APP_SCAT_FILE, Open 1 file fail!" + reason);
        extension = "txt";
        if (!ReadLines(fs::path(source) / "1.txt", &part1, &reason))
            return Fail("FAIL, SETUP_APP_SCAT_FILE, Open 1 file fail!" + reason);
    }
    const fs::path out = fs::path(work) / ("scat." + extension);
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    if (!file)
        return Fail("FAIL, SETUP_APP_SCAT_FILE, Open new scat file fail!");
    for (const std::string& line : part1)
        file << line << "\r\n";
    if (!ReadLines(appList, &apps, &reason))
        return Fail("FAIL, SETUP_APP_SCAT_FILE, Open app file fail!" + reason);
    for (const std::string& line : apps) {
        if (line.empty())
            continue;
        if (!IsPlainFileName(line))
            return Fail(Format_Text("FAIL, SETUP_APP_SCAT_FILE, %s is not a file name!", line.c_str()));
        file << "    - file: " << line << "\r\n";
    }
    if (!ReadLines(fs::path(source) / ("2." + extension), &part2, &reason))
        return Fail("FAIL, SETUP_APP_SCAT_FILE, Open 2 file fail!" + reason);
    for (const std::string& line : part2)
        file << line << "\r\n";
    file.close();
    if (!file)  // a full disk, the file-size limit: named with the file
        return Fail("FAIL, SETUP_APP_SCAT_FILE, Open new scat file fail! " + out.string() + ": " + std::strerror(errno));
    *scatter = out.string();
    return true;
}

}  // namespace corv::kestrow
