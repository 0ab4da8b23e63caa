// Private-profile (ini) files with the reading and writing rules the ported code was written against:
// section and key names match without regard to case, a missing file, section or key gives the default,
// a value in matching quotes loses them, integers are read from their leading digits, and writing a value
// creates the file when needed and keeps every other line of it as it was.
#pragma once

#include "platform/result.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corv {

// Settings files hold a few kilobytes. A path that is not a regular file (a FIFO, a device, a folder, or a
// link to one) or holds more than this is refused by every reader without blocking, reads as an error (the
// Read* functions give their defaults), and is never overwritten by a writer.
inline constexpr std::size_t kMaxProfileBytes = 4 * 1024 * 1024;

// The value of a key, or the default when the file, the section or the key is missing.
std::string ReadProfileString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                              std::string_view defaultValue);
// The value as an integer: the default when the key is missing or empty, else ParseProfileInt.
int ReadProfileInt(const std::filesystem::path& file, std::string_view section, std::string_view key,
                   int defaultValue);
// Sets the value, creating the file, the section or the key as needed; the rest of the file is kept.
Status WriteProfileString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                          std::string_view value);

// Integer reading of a stored value: leading blanks, an optional sign, then decimal digits (or hex after
// "0x") up to the first other character. Text without digits ("abc") reads as 0, as the ported code expects.
int ParseProfileInt(std::string_view text);

// One ini file held in memory: load once, read many values, change some, save. Lines that are not touched
// (comments, blank lines, unknown keys, their order) are written back unchanged.
class ProfileFile {
public:
    ProfileFile() = default;
    explicit ProfileFile(std::filesystem::path file) : m_file(std::move(file)) {}

    // A missing file loads as an empty profile; an unreadable or refused one (see kMaxProfileBytes) is an
    // error that names the file and the reason.
    static Result<ProfileFile> Load(const std::filesystem::path& file);
    static ProfileFile Parse(std::string_view text);

    const std::filesystem::path& Path() const { return m_file; }

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    std::string Get(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const;
    Status Set(std::string_view section, std::string_view key, std::string_view value);
    Status SetInt(std::string_view section, std::string_view key, int value);

    bool HasSection(std::string_view section) const;
    // Removes every section of that name with its keys and the lines up to the next section; false when
    // there was none.
    bool DeleteSection(std::string_view section);
    // Removes the key's lines, with their line ends, from every section of that name; the other lines stay
    // byte for byte. False when there was none.
    bool DeleteKey(std::string_view section, std::string_view key);
    // Names as written in the file, in file order, first occurrence only.
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;

    std::string Text() const;
    // Writes the whole file in one save (platform/replace_file.h): through a link, keeping the old file's mode,
    // whole or not at all. A file that Load refuses, or a read-only one, is left as it is and the save fails.
    Status Save() const;
    Status SaveAs(const std::filesystem::path& file) const;

private:
    struct Line {
        std::string raw;      // the line as it stands in the file, without its line end
        std::string eol;      // its own line end: CR LF, LF, a lone CR at the end of the file, or none
        std::string section;  // section header name, or the key of a key line
        std::string value;    // value of a key line, quotes stripped
        enum class Kind { Other, Section, Key } kind = Kind::Other;
    };
    // Index of the header line of the first section with that name, or npos.
    std::size_t FindSection(std::string_view section) const;
    std::size_t FindKey(std::size_t sectionLine, std::string_view key) const;
    // Inserts a new line before index `at`; at the end it takes over the file's last line end.
    void InsertLine(std::size_t at, Line line);

    std::filesystem::path m_file;
    std::vector<Line> m_lines;
    std::string m_bom;                 // a UTF-8 byte-order mark at the start is kept
    std::string m_eol = "\n";          // the line end the file uses, for lines we add
};

}  // namespace corv
