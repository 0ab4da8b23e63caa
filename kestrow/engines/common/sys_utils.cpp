/*
 * Holds the file, text, settings and log helpers, which are independent of one another and share
 * no state. Functions that can fail report it by their return value, and several also hand back a
 * reason for the operator. File sources are opened through the platform's regular-file check
 * before anything is read. The converters between UTF-8 and UTF-16 check strictly and store their
 * result only once the whole input has proved valid.
 */
#include "kestrow/engines/common/sys_utils.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <system_error>

#include "platform/append_whole.h"
#include "platform/bounded_file.h"
#include "platform/profile.h"

namespace corv::kestrow {

// Gives /a for /a/b.txt and an empty folder for /b.txt; without a slash the caller's folder is
// left unchanged.
bool Get_File_Directory(const std::string& path, std::string* folder)
{
    auto at = path.find_last_of('/');
    if (at == std::string::npos)
        return false;
    *folder = path.substr(0, at);
    return true;
}

bool Get_File_Size(const std::string& path, std::uint64_t* size, std::string* refusal)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        if (refusal) {
            // The second check is made only for its text, and only when the caller asked for one.
            auto regular = CheckRegularFile(path);
            *refusal = regular ? std::string() : regular.error().text;
        }
        return false;
    }
    auto n = std::filesystem::file_size(path, ec);
    if (ec)
        return false;
    *size = n;
    return true;
}

// The returned pointer owns the stream and closes it through FileCloser; a null one closes
// nothing.
UniqueFile Open_Regular_File(const std::string& path, std::string* refusal)
{
    refusal->clear();
    auto opened = OpenRegularFileForReading(path);
    if (!opened) {
        *refusal = opened.error().text;
        return nullptr;
    }
    return UniqueFile(*opened);
}

bool Copy_Regular_File(const std::filesystem::path& from, const std::filesystem::path& to, std::string* reason)
{
    // The source is opened before the target is created, so a refused source leaves an existing
    // target untouched.
    auto opened = OpenRegularFileForReading(from);
    if (!opened) {
        *reason = opened.error().text;
        return false;
    }
    std::FILE* in = *opened;
    std::FILE* out = std::fopen(to.c_str(), "wb");
    if (!out) {
        *reason = Error::FromErrno("create " + to.string(), errno).text;
        // Closed only after the reason is built, since fclose may change errno. From here on both
        // streams are raw pointers, so each way out has to close them.
        std::fclose(in);
        return false;
    }
    std::vector<char> buffer(64 * 1024);
    bool ok = true;
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
        if (n > 0 && std::fwrite(buffer.data(), 1, n, out) != n) {
            *reason = Error::FromErrno("write " + to.string(), errno).text;
            ok = false;
            break;
        }
        // A short read means the end or an error, and ferror tells which. A file of 70000 bytes is
        // read as 65536 and then 4464, and the second read ends the loop.
        if (n < buffer.size()) {
            if (std::ferror(in)) {
                *reason = Error::FromErrno("read " + from.string(), errno).text;
                ok = false;
            }
            break;
        }
    }
    std::fclose(in);
    // Closing flushes what is still buffered, so a full disk may show only here. The close comes
    // first in the condition so that it runs in every case, and ok keeps an earlier reason from
    // being overwritten.
    if (std::fclose(out) != 0 && ok) {
        *reason = Error::FromErrno("write " + to.string(), errno).text;
        ok = false;
    }
    return ok;
}

bool Delete_Directory(const std::filesystem::path& folder)
{
    std::error_code ec;
    if (folder.empty() || !folder.is_absolute())
        return false;
    if (std::filesystem::is_symlink(folder, ec) || !std::filesystem::is_directory(folder, ec))
        return false;
    // The root test needs the resolved path: /tmp/.. is absolute and a folder, but resolves to the
    // root and is refused.
    auto real = std::filesystem::canonical(folder, ec);
    if (ec || real == real.root_path())
        return false;
    // An entry that cannot be removed does not stop the others; it only turns the result to false.
    bool ok = true;
    for (const auto& entry : std::filesystem::directory_iterator(real, ec)) {
        // remove_all does not follow links: a link inside goes, its target stays.
        std::error_code one;
        std::filesystem::remove_all(entry.path(), one);
        if (one)
            ok = false;
    }
    return ok && !ec;
}

std::string To_Lower(std::string_view text)
{
    std::string out(text);
    // The cast matters: tolower is undefined for negative values, which bytes from 0x80 up would
    // be where char is signed.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string To_Upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Splitting a,,b at the comma stores a and b and returns 2. Items beyond the capacity are dropped
// without a sign, so a result equal to the capacity may mean that more text was left. The array
// must have room for capacity strings.
int Split_String(std::string_view text, std::string_view delimiters, std::string* items, int capacity)
{
    int count = 0;
    std::size_t start = 0;
    while (start <= text.size() && count < capacity) {
        std::size_t end = text.find_first_of(delimiters, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            items[count++] = std::string(text.substr(start, end - start));
        start = end + 1;
    }
    return count;
}

int MultiByteToWideStr(std::string_view text, std::u16string* wide)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        char32_t cp;
        int extra;
        // The lead byte gives the first bits and the number of bytes to follow. For E2 82 AC, cp
        // starts as 2 with two to come, then grows to 0x82 and 0x20AC.
        if (b < 0x80) { cp = b; extra = 0; }
        else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; extra = 1; }
        else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; extra = 2; }
        else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; extra = 3; }
        else return -1;
        if (extra > 0 && i + static_cast<std::size_t>(extra) >= text.size())
            return -1;  // a sequence cut off at the end
        for (int k = 1; k <= extra; ++k) {
            auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80)
                return -1;
            cp = (cp << 6) | (c & 0x3F);
        }
        // The smallest value each length may carry, indexed by the number of following bytes. It
        // rejects overlong forms: C0 80 decodes to 0, below the 0x80 a two-byte sequence needs.
        // Surrogate values and those above 0x10FFFF are refused too.
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return -1;
        if (cp >= 0x10000) {
            // Values past 16 bits become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
            // splits into D83D and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    *wide = std::move(out);
    return static_cast<int>(wide->size());
}

bool WideToMultiByteStr(std::u16string_view wide, std::string* text)
{
    std::string out;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t cp = wide[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate needs a low one right after it; the length is tested first so that
            // the next unit is read only if there is one.
            if (i + 1 >= wide.size() || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF)
                return false;
            // Reverses the split above: D83D and DE00 give 0x1F600. The increment consumes the low
            // half, so the loop does not meet it as a stray.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[++i] - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // The lead byte carries the top bits and each following byte six more: 0xE9 becomes C3
            // A9.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    *text = std::move(out);
    return true;
}

std::string Read_Ini_String(const std::filesystem::path& file, std::string_view section, std::string_view key,
                            std::string_view defaultValue)
{
    std::string value = ReadProfileString(file, section, key, defaultValue);
    if (value.size() > 4095)
        value.resize(4095);  // what the settings readers of the pages take in
    return value;
}

bool Write_Ini_Int(const std::filesystem::path& file, std::string_view section, std::string_view key, int value)
{
    return WriteProfileString(file, section, key, std::to_string(value)).ok();
}

int Write_Log_Bytes(std::FILE* log, std::string_view bytes)
{
    return AppendWhole(log, bytes);
}

// The error must be an errno value, such as the nonzero result of Write_Log_Bytes.
std::string Log_Write_Failure_Text(const std::string& path, int error)
{
    return "ERROR, The log file " + path + " cannot be written (" + std::strerror(error) +
           "); its lines are lost, the run goes on.";
}

}  // namespace corv::kestrow
