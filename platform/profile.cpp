/*
 * Parses ini text into a list of lines, answers look-ups from that list, edits it in place and
 * writes it back. Parse sorts the lines into headers, keys and others; Get, Set and Keys first
 * find a section's header, then scan on to the next header. Edits change the list only, and reach
 * the disk when Save or SaveAs is called. The free functions at the end load the file anew on each
 * call, and the writing one holds a process-wide lock from load to save. Code that uses
 * ProfileFile directly does not take that lock.
 */
#include "platform/profile.h"

#include "platform/bounded_file.h"
#include "platform/replace_file.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace corv {
namespace {

constexpr std::size_t npos = std::string::npos;

// The result is a view into the caller's text and must not outlive it. Spaces and tabs are cut; a
// CR or LF stays.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // tolower is defined for unsigned char values and EOF, while a plain char may be negative
        // for bytes from 0x80 up. Folding goes byte by byte, with no notion of multi-byte letters.
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y && std::tolower(x) != std::tolower(y))
            return false;
    }
    return true;
}

std::string_view StripQuotes(std::string_view v)
{
    // The size test keeps a lone quote from pairing with itself, which would make size() - 2 wrap
    // around. One matching pair is removed at most, so "a' stays as it is.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != npos; }

// Refuses names that would not read back as the same name after a save. A ']' would end a section
// name early, an '=' would split a key too soon, and a leading '[' or ';' would turn the key's
// line into a header or a comment. A name of blanks alone is refused too.
Status CheckName(std::string_view what, std::string_view name, std::string_view forbidden)
{
    if (Trim(name).empty() || HasLineBreak(name) || name.find_first_of(forbidden) != npos)
        return Error::Make(ErrorKind::InvalidArgument, "invalid ini " + std::string(what) + " name \"" +
                                                           std::string(name) + "\"");
    return {};
}

// One lock for every read-modify-write of a file by this process, so two threads writing
// different keys of one file both keep their value.
std::mutex& WriteMutex()
{
    static std::mutex m;
    return m;
}

}  // namespace

// For example, " -0x1Fz" loses its blank and sign, switches to base 16, adds up 1 * 16 + 15 = 31,
// stops at 'z' and gives -31.
int ParseProfileInt(std::string_view text)
{
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    unsigned base = 10;
    // The prefix counts only with a hex digit behind it. "0x" and "0xg" are read as decimal
    // instead, where the digit 0 is taken and 'x' ends the number.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && std::isxdigit(static_cast<unsigned char>(s[2]))) {
        base = 16;
        s.remove_prefix(2);
    }
    // Digits past the range of an int wrap like the 32-bit arithmetic of the reader this replaces.
    std::uint32_t value = 0;
    for (char c : s) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
            digit = static_cast<unsigned>(std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
        else
            break;
        // Unsigned arithmetic is reduced modulo 2^32, so "4294967297" ends as 1.
        value = value * base + digit;
    }
    // Negating while still unsigned avoids signed overflow: "-2147483648" holds 2147483648 before
    // and after this step, and the cast turns it into the lowest int.
    if (negative)
        value = 0u - value;
    return static_cast<int>(value);
}

ProfileFile ProfileFile::Parse(std::string_view text)
{
    ProfileFile p;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        p.m_bom = "\xEF\xBB\xBF";
        text.remove_prefix(3);
    }
    // The first line end decides what later added lines get. Text without an LF, or with an empty
    // first line that ends in a bare LF, keeps the default LF.
    std::size_t firstEnd = text.find('\n');
    if (firstEnd != npos && firstEnd > 0 && text[firstEnd - 1] == '\r')
        p.m_eol = "\r\n";

    // Each line keeps its own line end, so a file read and written back is the same file byte for byte,
    // whatever mix of line ends it has. A CR that ends the file is that last line's end.
    bool inSection = false;
    std::size_t pos = 0;
    // Text that ends in LF leaves pos equal to the size, so no extra empty line is recorded after
    // it.
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        std::string_view raw = text.substr(pos, end == npos ? npos : end - pos);
        pos = end == npos ? text.size() : end + 1;
        Line line;
        if (!raw.empty() && raw.back() == '\r') {
            raw.remove_suffix(1);
            line.eol = "\r";
        }
        if (end != npos)
            line.eol += "\n";
        line.raw = std::string(raw);
        std::string_view t = Trim(raw);
        if (!t.empty() && t.front() == '[') {
            // The name ends at the first ']': for "[ab]" close is 3 and two characters are taken.
            // Without a ']' the rest of the line is the name. Whatever follows the bracket
            // survives in raw only.
            std::size_t close = t.find(']');
            line.kind = Line::Kind::Section;
            line.section = std::string(Trim(t.substr(1, close == npos ? npos : close - 1)));
            // Until the first header is met, key-like lines stay of kind Other: they are written
            // back but cannot be looked up.
            inSection = true;
        } else if (inSection && !t.empty() && t.front() != ';') {
            // The first '=' splits the line, so "a=b=c" is key a with value b=c. A line without
            // one stays Other.
            std::size_t eq = t.find('=');
            if (eq != npos) {
                line.kind = Line::Kind::Key;
                line.section = std::string(Trim(t.substr(0, eq)));
                line.value = std::string(StripQuotes(Trim(t.substr(eq + 1))));
            }
        }
        p.m_lines.push_back(std::move(line));
    }
    return p;
}

Result<ProfileFile> ProfileFile::Load(const std::filesystem::path& file)
{
    auto text = ReadBoundedFile(file, kMaxProfileBytes);
    if (!text) {
        // The path is kept in the empty profile, so a later Save creates the file there.
        if (text.error().kind == ErrorKind::NotFound)
            return ProfileFile(file);
        return text.error();
    }
    ProfileFile p = Parse(*text);
    p.m_file = file;
    return p;
}

std::size_t ProfileFile::FindSection(std::string_view section) const
{
    std::string_view name = Trim(section);
    // The first match wins. When a section name occurs twice, Get, Set and Keys see the first
    // block, whereas the delete methods work on all of them.
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind == Line::Kind::Section && EqualNoCase(m_lines[i].section, name))
            return i;
    return npos;
}

std::size_t ProfileFile::FindKey(std::size_t sectionLine, std::string_view key) const
{
    std::string_view name = Trim(key);
    // For a key line the field named section holds the key's name. The scan ends at the next
    // header, so a key of another section is not taken for this one.
    for (std::size_t i = sectionLine + 1; i < m_lines.size() && m_lines[i].kind != Line::Kind::Section; ++i)
        if (m_lines[i].kind == Line::Kind::Key && EqualNoCase(m_lines[i].section, name))
            return i;
    return npos;
}

std::optional<std::string> ProfileFile::Get(std::string_view section, std::string_view key) const
{
    std::size_t s = FindSection(section);
    if (s == npos)
        return std::nullopt;
    std::size_t k = FindKey(s, key);
    if (k == npos)
        return std::nullopt;
    return m_lines[k].value;
}

std::string ProfileFile::Get(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    auto v = Get(section, key);
    // A key that is present with an empty value gives the empty string here, not the default;
    // GetInt gives the default for it.
    return v ? *v : std::string(defaultValue);
}

int ProfileFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const
{
    auto v = Get(section, key);
    if (!v || Trim(*v).empty())
        return defaultValue;
    return ParseProfileInt(*v);
}

Status ProfileFile::Set(std::string_view section, std::string_view key, std::string_view value)
{
    // All checks run before the first change, so a refused call leaves the lines untouched and
    // adds no empty section.
    if (auto ok = CheckName("section", section, "[]"); !ok)
        return ok;
    if (auto ok = CheckName("key", key, "=[;"); !ok)
        return ok;
    // A line break would split the value into further lines on the next load, and these could read
    // as keys or headers.
    if (HasLineBreak(value))
        return Error::Make(ErrorKind::InvalidArgument,
                           "ini value for \"" + std::string(key) + "\" must not contain a line break");

    std::size_t s = FindSection(section);
    if (s == npos) {
        Line header;
        header.kind = Line::Kind::Section;
        header.section = std::string(Trim(section));
        header.raw = "[" + header.section + "]";
        s = m_lines.size();
        InsertLine(s, std::move(header));
    }
    Line line;
    line.kind = Line::Kind::Key;
    // Stored as Parse would store it, so Get gives the same result before a save and after a
    // reload. The raw line below keeps the quotes and blanks as passed.
    line.value = std::string(StripQuotes(Trim(value)));
    std::size_t k = FindKey(s, key);
    if (k != npos) {
        line.section = m_lines[k].section;  // keep the spelling the file already uses
        line.raw = line.section + "=" + std::string(value);
        // The replaced line hands over its own end, so a last line without one still has none.
        line.eol = std::move(m_lines[k].eol);
        m_lines[k] = std::move(line);
        return {};
    }
    line.section = std::string(Trim(key));
    line.raw = line.section + "=" + std::string(value);
    // After the last key of the section, so trailing blank lines and comments stay between sections.
    std::size_t at = s + 1;
    for (std::size_t i = s + 1; i < m_lines.size() && m_lines[i].kind != Line::Kind::Section; ++i)
        if (m_lines[i].kind == Line::Kind::Key)
            at = i + 1;
    InsertLine(at, std::move(line));
    return {};
}

void ProfileFile::InsertLine(std::size_t at, Line line)
{
    line.eol = m_eol;
    // Only the last line can lack an LF. Adding b=2 to a file that ends in "a=1" without a line
    // end gives that line m_eol and leaves b=2 without one.
    if (at == m_lines.size() && at > 0 && m_lines[at - 1].eol.find('\n') == npos) {
        // The file's last line had no full line end: it gets one, and the new last line keeps what it had.
        Line& last = m_lines[at - 1];
        std::swap(line.eol, last.eol);
        // A CR left at the end of that line must not merge into its new end: "x\r" + LF reads back as "x".
        if (!last.raw.empty() && last.raw.back() == '\r' && last.eol == "\n")
            last.eol = "\r\n";
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

Status ProfileFile::SetInt(std::string_view section, std::string_view key, int value)
{
    return Set(section, key, std::to_string(value));
}

bool ProfileFile::HasSection(std::string_view section) const { return FindSection(section) != npos; }

bool ProfileFile::DeleteSection(std::string_view section)
{
    bool deleted = false;
    // Erasing shifts the indexes, so the search starts again from the top. Each round removes at
    // least the matched header, which ends the loop.
    for (std::size_t s = FindSection(section); s != npos; s = FindSection(section)) {
        std::size_t end = s + 1;
        while (end < m_lines.size() && m_lines[end].kind != Line::Kind::Section)
            ++end;
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(s), m_lines.begin() + static_cast<std::ptrdiff_t>(end));
        deleted = true;
    }
    return deleted;
}

bool ProfileFile::DeleteKey(std::string_view section, std::string_view key)
{
    const std::string_view sectionName = Trim(section);
    const std::string_view keyName = Trim(key);
    bool deleted = false;
    bool inSection = false;
    for (std::size_t i = 0; i < m_lines.size();) {
        const Line& line = m_lines[i];
        // Checked again at each header, so repeated blocks of the section are covered and other
        // sections are passed over.
        if (line.kind == Line::Kind::Section)
            inSection = EqualNoCase(line.section, sectionName);
        if (inSection && line.kind == Line::Kind::Key && EqualNoCase(line.section, keyName)) {
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
            deleted = true;
            // The next line has moved into index i, so i must not advance. The reference line is
            // no longer valid after the erase.
            continue;
        }
        ++i;
    }
    return deleted;
}

std::vector<std::string> ProfileFile::Sections() const
{
    std::vector<std::string> names;
    for (const Line& l : m_lines) {
        if (l.kind != Line::Kind::Section)
            continue;
        bool seen = false;
        // Compared without case, as the look-ups do: [Main] and [MAIN] are listed once, as first
        // spelled.
        for (const auto& n : names)
            seen = seen || EqualNoCase(n, l.section);
        if (!seen)
            names.push_back(l.section);
    }
    return names;
}

std::vector<std::string> ProfileFile::Keys(std::string_view section) const
{
    std::vector<std::string> names;
    // Lists the first block of that name, the same one Get reads, so each name returned can be
    // fetched.
    std::size_t s = FindSection(section);
    if (s == npos)
        return names;
    for (std::size_t i = s + 1; i < m_lines.size() && m_lines[i].kind != Line::Kind::Section; ++i) {
        if (m_lines[i].kind != Line::Kind::Key)
            continue;
        bool seen = false;
        for (const auto& n : names)
            seen = seen || EqualNoCase(n, m_lines[i].section);
        if (!seen)
            names.push_back(m_lines[i].section);
    }
    return names;
}

// The reverse of Parse: mark, raw lines and their own ends are joined, and the parsed names and
// values play no part.
std::string ProfileFile::Text() const
{
    std::string out = m_bom;
    for (const Line& line : m_lines) {
        out += line.raw;
        out += line.eol;
    }
    return out;
}

Status ProfileFile::Save() const
{
    if (m_file.empty())
        return Error::Make(ErrorKind::InvalidArgument, "profile has no file name");
    return SaveAs(m_file);
}

Status ProfileFile::SaveAs(const std::filesystem::path& file) const
{
    std::error_code ec;
    std::filesystem::path target = file;
    // Write through a symbolic link to the file it names rather than replacing the link.
    // A link to a file that does not exist yet names the file to create.
    for (int depth = 0; depth < 40 && std::filesystem::is_symlink(target, ec); ++depth) {
        auto resolved = std::filesystem::canonical(target, ec);
        if (!ec) {
            target = resolved;
            break;
        }
        const auto named = std::filesystem::read_symlink(target, ec);
        if (ec)
            break;
        target = named.is_absolute() ? named : target.parent_path() / named;
    }
    // A file the reader refused (a FIFO, a device, a folder, a huge file) is never replaced by what this
    // program holds in its place.
    if (auto ok = CheckReplaceable(target, kMaxProfileBytes); !ok)
        return ok;
    const std::string text = Text();
    // Load would refuse a larger file, so it is turned down before any folder or file is made.
    if (text.size() > kMaxProfileBytes)
        return Error::Make(ErrorKind::InvalidArgument, "the settings for " + target.string() + " would exceed " +
                                                           std::to_string(kMaxProfileBytes) + " bytes");
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), ec);
    // A new file is made as a direct creation would make it (the umask and the folder's default permissions
    // apply); an existing file keeps its mode, and one that is read-only is refused.
    if (Status saved = ReplaceFileWhole(file, text, 0666); !saved) {
        // Worded as the callers take a failed write apart: "<step> <file>: <why>", or "<file> is <what>; ...".
        Error e = saved.error();
        const std::string reason = SaveFailureReason(e, file);
        const std::size_t colon = reason.find(": ");
        if (reason == "the file is read-only")
            e.text = file.string() + " is read-only; nothing was written to it";
        else if (colon != std::string::npos && reason.find(' ') > colon)
            e.text = reason.substr(0, colon) + " " + file.string() + reason.substr(colon);
        else
            e.text = file.string() + ": " + reason;
        return e;
    }
    return {};
}

std::string ReadProfileString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                              std::string_view defaultValue)
{
    auto p = ProfileFile::Load(file);
    // A failed load and a missing key look the same to the caller.
    if (!p)
        return std::string(defaultValue);
    return p->Get(section, key, defaultValue);
}

int ReadProfileInt(const std::filesystem::path& file, std::string_view section, std::string_view key,
                   int defaultValue)
{
    auto p = ProfileFile::Load(file);
    if (!p)
        return defaultValue;
    return p->GetInt(section, key, defaultValue);
}

Status WriteProfileString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                          std::string_view value)
{
    // Taken before the load: a thread that loaded earlier would save a copy without the other
    // thread's new key.
    std::lock_guard<std::mutex> lock(WriteMutex());
    auto p = ProfileFile::Load(file);
    // Going on with an empty profile here would replace the file's other settings with this one
    // key.
    if (!p)
        return p.error();
    if (auto ok = p->Set(section, key, value); !ok)
        return ok;
    return p->Save();
}

}  // namespace corv
