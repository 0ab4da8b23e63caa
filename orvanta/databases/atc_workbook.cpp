/*
 * Turns an .xlsx workbook into rows of four texts and such rows back into a workbook. Reading
 * treats the bytes as a zip archive in memory and follows relationships from the root to the
 * workbook, and from there to its first sheet and shared strings; each XML part runs through expat
 * with callbacks that fill plain structures. Shared strings have to be parsed before the sheet,
 * because its cells may hold only indexes into them. Writing hands the rows to libxlsxwriter
 * inside a file replacement. Both directions handle the _xHHHH_ escapes, so a literal text of that
 * shape reads back unchanged.
 */
#include "orvanta/databases/atc_workbook.h"
#include "platform/replace_file.h"
#include "platform/bounded_file.h"
#include "platform/utf.h"

#include <expat.h>
#include <minizip/unzip.h>
#include <xlsxwriter.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <system_error>

namespace corv {

namespace {

// No part of a workbook this catalogue exchanges comes near this; a larger one is refused, not inflated.
constexpr std::size_t kMaxPartSize = 64u << 20;

Error Malformed(std::string text) { return Error::Make(ErrorKind::Malformed, std::move(text)); }

// ---- the zip container, read from memory ----

struct MemoryZip {
    // A view, not a copy: the caller's bytes have to outlive the reader built on them.
    std::string_view bytes;
    // Stays within 0 to bytes.size(); the end itself is a legal position, where a read gives 0
    // bytes.
    ZPOS64_T position = 0;
};

// The opaque pointer set by ZipReader comes back as the stream, so the read, tell and seek
// callbacks all work on that one MemoryZip. Path and mode are ignored.
voidpf ZCALLBACK ZipOpen(voidpf opaque, const void*, int) { return opaque; }
uLong ZCALLBACK ZipRead(voidpf, voidpf stream, void* buf, uLong size)
{
    auto* zip = static_cast<MemoryZip*>(stream);
    if (zip->position >= zip->bytes.size())
        return 0;
    // Clamped to what is left: with 100 bytes and the position at 90, a request for 16 copies 10
    // and moves the position to 100.
    const uLong n = static_cast<uLong>(std::min<ZPOS64_T>(size, zip->bytes.size() - zip->position));
    std::memcpy(buf, zip->bytes.data() + zip->position, n);
    zip->position += n;
    return n;
}
uLong ZCALLBACK ZipWrite(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T ZCALLBACK ZipTell(voidpf, voidpf stream) { return static_cast<MemoryZip*>(stream)->position; }
long ZCALLBACK ZipSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* zip = static_cast<MemoryZip*>(stream);
    ZPOS64_T base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = zip->position; break;
    case ZLIB_FILEFUNC_SEEK_END: base = zip->bytes.size(); break;
    default: return -1;
    }
    // Compared by subtraction so that base + offset cannot wrap round. With 100 bytes and base 60,
    // offset 40 is accepted and 41 refused. The offset is unsigned, so a negative step arrives as
    // a huge value and is refused too.
    if (offset > zip->bytes.size() - std::min<ZPOS64_T>(base, zip->bytes.size()))
        return -1;
    zip->position = base + offset;
    return 0;
}
int ZCALLBACK ZipClose(voidpf, voidpf) { return 0; }
int ZCALLBACK ZipError(voidpf, voidpf) { return 0; }

class ZipReader {
public:
    // minizip keeps a pointer to m_zip through io.opaque, which is why the class can be neither
    // copied nor moved.
    explicit ZipReader(std::string_view bytes) : m_zip{bytes, 0}
    {
        zlib_filefunc64_def io{};
        io.zopen64_file = ZipOpen;
        io.zread_file = ZipRead;
        io.zwrite_file = ZipWrite;
        io.ztell64_file = ZipTell;
        io.zseek64_file = ZipSeek;
        io.zclose_file = ZipClose;
        io.zerror_file = ZipError;
        io.opaque = &m_zip;
        // The name is only a label, since ZipOpen ignores it. A null handle means minizip found no
        // archive in the bytes.
        m_handle = unzOpen2_64("workbook", &io);
    }
    ~ZipReader()
    {
        if (m_handle)
            unzClose(m_handle);
    }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // To be asked before the first call of Part.
    bool IsOpen() const { return m_handle != nullptr; }

    // The part's inflated bytes; nullopt when the archive has no such part, an error when it cannot be read.
    Result<std::optional<std::string>> Part(const std::string& name)
    {
        // The 1 asks for a case-sensitive match, so a part whose name differs only in case counts
        // as absent.
        if (unzLocateFile(m_handle, name.c_str(), 1) != UNZ_OK)
            return std::optional<std::string>();
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(m_handle, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return Malformed("The workbook part " + name + " cannot be read");
        // Refuses by the declared size before anything is inflated; a part of exactly 64 MiB still
        // passes.
        if (info.uncompressed_size > kMaxPartSize)
            return Malformed("The workbook part " + name + " is too large");
        if (unzOpenCurrentFile(m_handle) != UNZ_OK)
            return Malformed("The workbook part " + name + " cannot be read");
        std::string text;
        char buffer[16384];
        int n = 0;
        while ((n = unzReadCurrentFile(m_handle, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            // Output is counted as well as declared, so the text can pass the limit by at most one
            // buffer of 16384 bytes before the part is refused.
            if (text.size() > kMaxPartSize) {
                unzCloseCurrentFile(m_handle);
                return Malformed("The workbook part " + name + " is too large");
            }
        }
        // minizip compares the checksum when a fully read part is closed, so this result matters
        // as much as the last read's: if either reports a failure, the text is dropped.
        const int closed = unzCloseCurrentFile(m_handle);
        if (n < 0 || closed != UNZ_OK)
            return Malformed("The workbook part " + name + " is damaged");
        return std::optional<std::string>(std::move(text));
    }

private:
    MemoryZip m_zip;
    unzFile m_handle = nullptr;
};

// ---- XML ----

std::string_view LocalName(const char* name)
{
    // The parser is created without namespace handling, so names arrive with their prefix. Cutting
    // at the last colon makes "r:id" into "id" and "x:row" into "row", whatever prefix the
    // producer chose.
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

using Attributes = std::map<std::string, std::string, std::less<>>;

// Callbacks for one parse; an empty one is skipped. The views they receive hold only during the
// call, and expat may deliver one run of text in several pieces, so text handlers append rather
// than assign.
struct XmlHandlers {
    std::function<void(std::string_view name, const Attributes& attributes)> start;
    std::function<void(std::string_view name)> end;
    std::function<void(std::string_view text)> text;
};

// Parses the whole part in one call. The handlers are passed to expat by address and reach their
// results through captured references, so both have to live until this returns. The part name
// serves only the error text.
Status ParseXml(const std::string& xml, const std::string& part, XmlHandlers& handlers)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser)
        return Error::Make(ErrorKind::System, "No memory for the XML parser");
    XML_SetUserData(parser, &handlers);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char** attrs) {
            auto* h = static_cast<XmlHandlers*>(data);
            if (!h->start)
                return;
            Attributes attributes;
            // expat passes names and values in turn, closed by a null. Two attributes with the
            // same local name share one entry, and the later value stays.
            for (int i = 0; attrs[i] && attrs[i + 1]; i += 2)
                attributes[std::string(LocalName(attrs[i]))] = attrs[i + 1];
            h->start(LocalName(name), attributes);
        },
        [](void* data, const XML_Char* name) {
            auto* h = static_cast<XmlHandlers*>(data);
            if (h->end)
                h->end(LocalName(name));
        });
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* s, int len) {
        auto* h = static_cast<XmlHandlers*>(data);
        if (h->text)
            h->text(std::string_view(s, static_cast<std::size_t>(len)));
    });
    // The part size limit keeps the length well inside an int. The final 1 marks this as all the
    // input, so a document cut short is reported as an error.
    const bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
    std::string error;
    // Line number and error code belong to the parser, so the message has to be built before the
    // parser is freed.
    if (!ok)
        error = "The workbook part " + part + " is not well-formed XML (line " +
                std::to_string(XML_GetCurrentLineNumber(parser)) + ": " +
                XML_ErrorString(XML_GetErrorCode(parser)) + ")";
    XML_ParserFree(parser);
    if (!ok)
        return Malformed(error);
    return {};
}

// A missing attribute and an empty one both give an empty view. The view points into the map and
// is valid only as long as that is.
std::string_view Attribute(const Attributes& attributes, std::string_view name)
{
    const auto it = attributes.find(name);
    return it == attributes.end() ? std::string_view() : std::string_view(it->second);
}

// ---- workbook parts ----

// The relationships of a part: id -> target, and type -> target for the types asked for.
struct Relations {
    // If an id is repeated, the last target replaces the earlier ones.
    std::map<std::string, std::string> byId;
    // Holds each relationship in document order, which makes TargetOfType return the first match.
    std::vector<std::pair<std::string, std::string>> byType;
};

Result<Relations> ParseRelations(const std::string& xml, const std::string& part)
{
    Relations relations;
    XmlHandlers handlers;
    handlers.start = [&](std::string_view name, const Attributes& attributes) {
        if (name != "Relationship")
            return;
        const std::string target(Attribute(attributes, "Target"));
        relations.byId[std::string(Attribute(attributes, "Id"))] = target;
        relations.byType.emplace_back(std::string(Attribute(attributes, "Type")), target);
    };
    if (auto ok = ParseXml(xml, part, handlers); !ok)
        return ok.error();
    return relations;
}

std::optional<std::string> TargetOfType(const Relations& relations, std::string_view typeEnd)
{
    // Only the end of the type is compared, because the Transitional and Strict forms of the
    // format use different URI beginnings for the same relationship. The slash in the wanted
    // ending keeps a longer last word from matching.
    for (const auto& [type, target] : relations.byType)
        if (type.size() >= typeEnd.size() && type.compare(type.size() - typeEnd.size(), typeEnd.size(), typeEnd) == 0)
            return target;
    return std::nullopt;
}

// A relationship target as a name inside the archive: absolute targets start at the root, others at the
// folder of the part that holds the relationship; "." and ".." steps are resolved.
std::string ResolveTarget(std::string_view folder, std::string_view target)
{
    // The folder is joined without adding a separator, so it has to be empty or end in "/", as
    // FolderOf returns it.
    std::string joined = !target.empty() && target.front() == '/' ? std::string(target.substr(1))
                                                                   : std::string(folder) + std::string(target);
    std::vector<std::string> steps;
    std::size_t start = 0;
    // The last step ends at joined.size(), which sets start one past it and ends the loop. Folder
    // "xl/" with target "../xl/worksheets/sheet1.xml" resolves to "xl/worksheets/sheet1.xml".
    while (start <= joined.size()) {
        const std::size_t slash = std::min(joined.find('/', start), joined.size());
        const std::string step = joined.substr(start, slash - start);
        if (step == "..") {
            // A ".." at the root has nothing to remove and is dropped.
            if (!steps.empty())
                steps.pop_back();
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        start = slash + 1;
    }
    std::string name;
    for (const std::string& step : steps)
        name += (name.empty() ? "" : "/") + step;
    return name;
}

// Keeps the trailing slash: "xl/workbook.xml" gives "xl/", and a part at the root gives an empty
// folder.
std::string FolderOf(const std::string& part)
{
    const std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// "xl/workbook.xml" keeps its relationships in "xl/_rels/workbook.xml.rels".
std::string RelsOf(const std::string& part)
{
    const std::size_t slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return folder + "_rels/" + file + ".rels";
}

// Strips space, tab, CR and LF only; other white space, such as a no-break space, stays part of
// the text.
std::string Trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// Workbook texts carry the characters XML cannot hold as "_xHHHH_", the hex of one UTF-16 unit, and a literal
// "_x" that would read as such an escape as "_x005F_x...". A surrogate pair is two escapes in a row; an
// escape that names half a pair alone, or a NUL, is kept as it stands.
bool IsEscapeAt(std::string_view text, std::size_t at)
{
    // An escape is exactly seven characters, as in "_x000D_". The length test comes first, so
    // callers may pass any position up to or beyond the end, as DecodeEscapes does when it looks
    // for a second escape.
    if (at + 7 > text.size() || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_')
        return false;
    for (std::size_t i = at + 2; i < at + 6; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// Only for a position IsEscapeAt has accepted: the four digits are then known to be hex, and the
// result is at most 0xFFFF.
unsigned EscapedUnit(std::string_view text, std::size_t at)
{
    return static_cast<unsigned>(std::stoul(std::string(text.substr(at + 2, 4)), nullptr, 16));
}

std::string DecodeEscapes(std::string_view text)
{
    if (text.find("_x") == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (!IsEscapeAt(text, i)) {
            out += text[i++];
            continue;
        }
        const unsigned unit = EscapedUnit(text, i);
        // A high surrogate counts only with a low one right behind it. "_xD83D__xDE00_" gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and both escapes, 14 characters, are consumed.
        if (unit >= 0xD800 && unit <= 0xDBFF && IsEscapeAt(text, i + 7)) {
            const unsigned low = EscapedUnit(text, i + 7);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                i += 14;
                continue;
            }
        }
        if (unit == 0 || (unit >= 0xD800 && unit <= 0xDFFF)) {
            out.append(text.substr(i, 7));
        } else {
            AppendUtf8(out, static_cast<char32_t>(unit));
        }
        // Decoded output is not scanned again, so "_x005F_x0041_" becomes the literal "_x0041_"
        // and not "A".
        i += 7;
    }
    return out;
}

// A text as a cell must hold it to read back the same: each literal "_x" that looks like an escape gets its
// underscore escaped. (The writer escapes control characters itself.)
std::string EscapeLiteralEscapes(const std::string& text)
{
    if (text.find("_x") == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size() + 7);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the new escape's first six characters are added; the text's own underscore,
        // appended next, closes it. "_x0041_" thus becomes "_x005F_x0041_", which DecodeEscapes
        // turns back.
        if (IsEscapeAt(text, i))
            out += "_x005F";
        out += text[i];
    }
    return out;
}

// A number cell as text: its shortest form ("1" for "1.0"), or the text as stored when it reads as no number.
std::string NumberText(const std::string& stored)
{
    const std::string text = Trimmed(stored);
    if (text.empty())
        return text;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // Anything strtod does not take to the last character, such as "12 kg", and values out of
    // range, infinite or NaN keep their text.
    if (end != text.c_str() + text.size() || errno != 0 || !std::isfinite(value))
        return text;
    char buffer[40];
    // Fifteen significant digits hide the noise of binary fractions: a stored 0.30000000000000004
    // reads as "0.3". Larger whole numbers go to exponent form.
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

// Gives the strings in file order, as cells refer to them by position.
Result<std::vector<std::string>> ParseSharedStrings(const std::string& xml, const std::string& part)
{
    std::vector<std::string> strings;
    int phoneticDepth = 0;
    bool inItem = false;
    bool inText = false;
    XmlHandlers handlers;
    handlers.start = [&](std::string_view name, const Attributes&) {
        if (name == "si") {
            inItem = true;
            // Added at the start of the item, so an item without text still takes its place and
            // later indexes do not shift.
            strings.emplace_back();
        } else if (name == "rPh") {
            ++phoneticDepth;
        } else if (name == "t") {
            // Rich text splits an item into several "t" elements, which are joined; those inside
            // "rPh" are pronunciation hints and would otherwise be mixed into the text.
            inText = inItem && phoneticDepth == 0;
        }
    };
    handlers.end = [&](std::string_view name) {
        if (name == "si") {
            inItem = false;
            // Decoded once the item is complete, because an escape may be split between two pieces
            // of text.
            strings.back() = DecodeEscapes(strings.back());
        }
        else if (name == "rPh")
            --phoneticDepth;
        else if (name == "t")
            inText = false;
    };
    handlers.text = [&](std::string_view text) {
        if (inText)
            strings.back().append(text);
    };
    if (auto ok = ParseXml(xml, part, handlers); !ok)
        return ok.error();
    return strings;
}

// "BC12" -> column 54 (0-based) and row 12; nullopt for anything else.
std::optional<std::pair<long, long>> CellReference(std::string_view ref)
{
    long column = 0;
    std::size_t i = 0;
    for (; i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])); ++i) {
        // Letters are digits 1 to 26 in base 26: for "BC", B gives 2 and C gives 2 * 26 + 3 = 55,
        // returned as 54.
        column = column * 26 + (std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
        // Checked at each letter, and the row likewise at each digit, so a long reference is
        // refused before the number can overflow. The limits are those of an .xlsx sheet: 16384
        // columns and 1048576 rows.
        if (column > 16384)
            return std::nullopt;
    }
    if (i == 0 || i == ref.size())
        return std::nullopt;
    long row = 0;
    for (; i < ref.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(ref[i])))
            return std::nullopt;
        row = row * 10 + (ref[i] - '0');
        if (row > 1048576)
            return std::nullopt;
    }
    if (row < 1)
        return std::nullopt;
    return std::make_pair(column - 1, row);
}

// Reads plain decimal digits, for row numbers and shared string indexes alike. Returns 0 for text
// that is no such number, so a caller to whom 0 is a valid value has to tell the two apart itself.
long RowNumber(std::string_view text)
{
    long row = 0;
    // Eight digits at most keep the result below 100000000, within a 32-bit long.
    if (text.empty() || text.size() > 8)
        return 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return 0;
        row = row * 10 + (c - '0');
    }
    return row;
}

Result<std::vector<WorkbookRow>> ParseSheet(const std::string& xml, const std::string& part,
                                            const std::vector<std::string>& shared)
{
    std::vector<WorkbookRow> rows;
    // Handlers cannot stop the parse, so the first bad cell is remembered here and reported after
    // it.
    std::optional<Error> failure;
    long row = 0;
    long column = -1;
    std::string type;
    std::string value;
    std::string inlineText;
    bool inCell = false, inValue = false, inInline = false, inText = false;
    int phoneticDepth = 0;

    XmlHandlers handlers;
    handlers.start = [&](std::string_view name, const Attributes& attributes) {
        if (name == "row") {
            const long given = RowNumber(Attribute(attributes, "r"));
            // Row numbers are optional in the format; a row without a usable one follows the row
            // before it.
            row = given > 0 ? given : row + 1;
            column = -1;
        } else if (name == "c") {
            inCell = true;
            type = std::string(Attribute(attributes, "t"));
            value.clear();
            inlineText.clear();
            const auto ref = CellReference(Attribute(attributes, "r"));
            if (ref) {
                // The cell's own reference wins over the row element and over counting. Later
                // cells without a reference go on from here.
                column = ref->first;
                row = ref->second;
            } else {
                // The row start set the column to -1, so a first cell without a reference lands in
                // column A.
                ++column;
            }
        } else if (inCell && name == "v") {
            inValue = true;
        } else if (inCell && name == "is") {
            inInline = true;
        } else if (inInline && name == "rPh") {
            ++phoneticDepth;
        } else if (inInline && name == "t") {
            inText = phoneticDepth == 0;
        }
    };
    handlers.end = [&](std::string_view name) {
        if (name == "v") {
            inValue = false;
        } else if (name == "t") {
            inText = false;
        } else if (name == "rPh") {
            --phoneticDepth;
        } else if (name == "is") {
            inInline = false;
        } else if (name == "c" && inCell) {
            inCell = false;
            // Cells outside A to D or past the row limit are dropped before their content is
            // looked at, so a bad string index in column E does not fail the import.
            if (column < 0 || column > 3 || row < 1 || row > kAtcWorkbookMaxRow)
                return;
            std::string text;
            if (type == "s") {
                const long index = RowNumber(Trimmed(value));
                // RowNumber gives 0 for unreadable text too, so index 0 is accepted only when
                // written as "0". Otherwise a damaged index would silently pick the first string.
                if (Trimmed(value).empty() || (index == 0 && Trimmed(value) != "0") ||
                    static_cast<std::size_t>(index) >= shared.size()) {
                    if (!failure)
                        failure = Malformed("Cell " + std::string(1, static_cast<char>('A' + column)) +
                                            std::to_string(row) + " names a shared string the workbook lacks");
                    return;
                }
                text = shared[static_cast<std::size_t>(index)];
            } else if (type == "inlineStr") {
                text = DecodeEscapes(inlineText);
            } else if (type == "b") {
                text = Trimmed(value) == "1" ? "TRUE" : Trimmed(value).empty() ? "" : "FALSE";
            } else if (type == "str") {
                text = DecodeEscapes(value);
            } else if (type == "e" || type == "d") {
                text = value;
            } else {
                // Reached by cells with no type as well as type "n": a cell is a number by
                // default.
                text = NumberText(value);
            }
            text = Trimmed(text);
            // Blank cells do not lengthen the result, so it ends at the last row with text, and a
            // blank cell never wipes an earlier one at the same place.
            if (text.empty())
                return;
            // Grows to the row's own number, which fills skipped rows with empty entries and
            // allows rows in any order.
            if (rows.size() < static_cast<std::size_t>(row))
                rows.resize(static_cast<std::size_t>(row));
            rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column)] = std::move(text);
        }
    };
    handlers.text = [&](std::string_view text) {
        // Formula source lies in another element and matches neither flag, so only a formula's
        // stored result is taken.
        if (inValue)
            value.append(text);
        else if (inText)
            inlineText.append(text);
    };
    if (auto ok = ParseXml(xml, part, handlers); !ok)
        return ok.error();
    if (failure)
        return *failure;
    return rows;
}

}  // namespace

namespace {
Status WriteWorkbookFile(const std::string& made, const std::filesystem::path& file,
                         const std::vector<WorkbookRow>& rows);
}  // namespace

Status WriteAtcWorkbook(const std::filesystem::path& file, const std::vector<WorkbookRow>& rows)
{
    // Saved in one save (platform/replace_file.h): the library writes the workbook into the new, still unnamed
    // file (reopened through its descriptor's entry in /proc), which takes the file's place only when whole. A
    // link is written through; a read-only file, a FIFO, a device or a folder is refused before anything is
    // written; nothing a kill could leave stands beside the file.
    return ReplaceFileWith(
        file, [&](int fd) { return WriteWorkbookFile("/proc/self/fd/" + std::to_string(fd), file, rows); });
}

namespace {
// The workbook written by the library into the file `made`; `file` is the name the user sees in errors.
Status WriteWorkbookFile(const std::string& made, const std::filesystem::path& file, const std::vector<WorkbookRow>& rows)
{
    lxw_workbook* workbook = workbook_new(made.c_str());
    if (!workbook)
        return Error::Make(ErrorKind::System, "Cannot create the workbook " + file.string());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    std::optional<Error> failure;
    // After the first failure the remaining calls do nothing, so the error names the first row
    // that failed. Rows are counted from 0 here and from 1 in the message.
    const auto put = [&](lxw_row_t row, lxw_col_t column, const std::string& text, lxw_format* format) {
        if (failure)
            return;
        const lxw_error written = worksheet_write_string(sheet, row, column, text.c_str(), format);
        if (written != LXW_NO_ERROR)
            failure = Error::Make(ErrorKind::InvalidArgument,
                                  "Row " + std::to_string(row + 1) + " cannot be written: " + lxw_strerror(written));
    };
    for (lxw_col_t c = 0; c < 4; ++c)
        put(0, c, kAtcWorkbookHeader[c], c == 0 ? bold : nullptr);
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (lxw_col_t c = 0; c < 4; ++c)
            if (!rows[i][c].empty())
                put(static_cast<lxw_row_t>(i + 1), c, EscapeLiteralEscapes(rows[i][c]), nullptr);
    // Called even after a failed cell: closing is what writes the file out and also what frees the
    // workbook with its sheet and format.
    const lxw_error closed = workbook_close(workbook);
    // A cell's failure came first and names the row, so it is kept over an error from closing.
    if (!failure && closed != LXW_NO_ERROR)
        failure = Error::Make(ErrorKind::System, "Cannot write the workbook " + file.string() + ": " + lxw_strerror(closed));
    if (failure)
        return *failure;
    return {};
}
}  // namespace

// Entry 0 is sheet row 1, header included: rows[i] of an export comes back as entry i + 1.
Result<std::vector<WorkbookRow>> ReadAtcWorkbookBytes(std::string_view bytes)
{
    ZipReader zip(bytes);
    if (!zip.IsOpen())
        return Malformed("The file is no workbook (.xlsx)");

    // For parts the workbook cannot do without: turns an absent part into an error, where zip.Part
    // alone reports it as nullopt.
    const auto need = [&zip](const std::string& name) -> Result<std::string> {
        auto part = zip.Part(name);
        if (!part)
            return part.error();
        if (!*part)
            return Malformed("The workbook has no part " + name);
        return std::move(**part);
    };

    // The usual place, used when the archive has no root relationships or they name no office
    // document. Root relationships that exist but cannot be read are still an error.
    std::string workbookPart = "xl/workbook.xml";
    auto rootRels = zip.Part("_rels/.rels");
    if (!rootRels)
        return rootRels.error();
    if (*rootRels) {
        auto relations = ParseRelations(**rootRels, "_rels/.rels");
        if (!relations)
            return relations.error();
        if (auto target = TargetOfType(*relations, "/officeDocument"))
            workbookPart = ResolveTarget("", *target);
    }

    auto workbookXml = need(workbookPart);
    if (!workbookXml)
        return workbookXml.error();
    std::string firstSheetId;
    bool haveSheet = false;
    XmlHandlers handlers;
    handlers.start = [&](std::string_view name, const Attributes& attributes) {
        // The first sheet is the first one the workbook lists, whatever its part is called.
        if (name == "sheet" && !haveSheet) {
            haveSheet = true;
            // This is the relationship id, written "r:id" in the file; "sheetId" is a separate
            // attribute and does not lead to a part.
            firstSheetId = std::string(Attribute(attributes, "id"));
        }
    };
    if (auto ok = ParseXml(*workbookXml, workbookPart, handlers); !ok)
        return ok.error();
    if (!haveSheet)
        return Malformed("The workbook has no sheet");

    const std::string relsPart = RelsOf(workbookPart);
    auto relsXml = need(relsPart);
    if (!relsXml)
        return relsXml.error();
    auto relations = ParseRelations(*relsXml, relsPart);
    if (!relations)
        return relations.error();
    const auto sheetTarget = relations->byId.find(firstSheetId);
    if (sheetTarget == relations->byId.end())
        return Malformed("The workbook does not say where its first sheet is");
    const std::string folder = FolderOf(workbookPart);
    const std::string sheetPart = ResolveTarget(folder, sheetTarget->second);

    std::vector<std::string> shared;
    // A workbook without this relationship is accepted, as its texts may all be inline. With the
    // list left empty, a cell in A to D that refers to a shared string makes ParseSheet fail.
    if (auto target = TargetOfType(*relations, "/sharedStrings")) {
        const std::string sharedPart = ResolveTarget(folder, *target);
        auto sharedXml = need(sharedPart);
        if (!sharedXml)
            return sharedXml.error();
        auto strings = ParseSharedStrings(*sharedXml, sharedPart);
        if (!strings)
            return strings.error();
        shared = std::move(*strings);
    }

    auto sheetXml = need(sheetPart);
    if (!sheetXml)
        return sheetXml.error();
    return ParseSheet(*sheetXml, sheetPart, shared);
}

Result<std::vector<WorkbookRow>> ReadAtcWorkbook(const std::filesystem::path& file)
{
    // Opened without waiting and judged first: a FIFO or a device is refused with the reason.
    constexpr std::size_t kMaxWorkbookBytes = 64u << 20;
    auto bytes = ReadBoundedFile(file, kMaxWorkbookBytes);
    if (!bytes)
        return bytes.error();
    // The bytes are only viewed during parsing and the rows own their texts, so the buffer may go
    // when this returns.
    return ReadAtcWorkbookBytes(*bytes);
}

}  // namespace corv
