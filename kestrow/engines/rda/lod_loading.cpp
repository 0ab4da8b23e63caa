// Loading the .lod files into their records, and the file reads of the download.
#include "kestrow/engines/rda/download_rda.h"

#include <sys/stat.h>

#include <cctype>
#include <limits>
#include <memory>
#include <vector>

#include "platform/bounded_file.h"

namespace corv::kestrow {
namespace {

// unique_ptr calls the deleter only for a non-null file, so a failed open needs no check here.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The file when it is a regular one; a FIFO or a device named here is refused without blocking, with the reason.
FilePtr OpenLod(const std::string& path, std::string* reason)
{
    auto opened = OpenRegularFileForReading(path);
    if (!opened) {
        *reason = opened.error().text;
        return nullptr;
    }
    return FilePtr(*opened);
}

// Byte reads with the line number of the byte read last, for messages about a damaged line.
class LodReader {
public:
    explicit LodReader(std::FILE* file) : m_file(file) {}

    // 1 a byte, 0 the end of the file, -1 a read failure.
    int Get(char* c)
    {
        // Kept as an int until the EOF test; as a char, a 0xFF byte could not be told from the end
        // of the file.
        int v = std::getc(m_file);
        if (v == EOF)
            return std::ferror(m_file) ? -1 : 0;
        // The count moves on with the byte after a LF, so the LF still belongs to the line it
        // ends. After the first LF, Line() is 1 and NextLine() is 2.
        if (m_newline)
            ++m_line;
        m_newline = v == '\n';
        *c = static_cast<char>(v);
        return 1;
    }
    // The count read before the end of the file; -1 on a read failure.
    int Read(char* out, int n)
    {
        // A count below n means the file ended early; the bytes read until then are already in
        // `out`.
        for (int k = 0; k < n; ++k) {
            int r = Get(&out[k]);
            if (r <= 0)
                return r < 0 ? -1 : k;
        }
        return n;
    }
    // The line of the byte read last (1 before the first), and of the byte read next.
    std::uint32_t Line() const { return m_line; }
    std::uint32_t NextLine() const { return m_newline ? m_line + 1 : m_line; }

private:
    std::FILE* m_file;
    std::uint32_t m_line = 1;
    bool m_newline = false;
};

// Reads the line end of the lod type: 1 good, 0 the file ended, -1 a read failure, -2 another byte.
int ReadLineEnd(LodReader& in, std::uint32_t lodType)
{
    char c = 0;
    // Type 2 needs a CR before the LF; otherwise the LF must come at once. A file that ends
    // between CR and LF gives 0, like one that ends before both.
    if (lodType == 2) {
        int r = in.Get(&c);
        if (r <= 0)
            return r;
        if (c != '\r')
            return -2;
    }
    int r = in.Get(&c);
    if (r <= 0)
        return r;
    return c == '\n' ? 1 : -2;
}

bool FileSize(std::FILE* file, std::uint64_t* size)
{
    struct stat st {};
    // Asks the open descriptor, not the path, so the size belongs to the very file being read even
    // if the path has since been given to another.
    if (::fstat(::fileno(file), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

}  // namespace

// Returns 0 for a full read, -1 for a null file, 1 for a read error, 2 when nothing came and 5
// when fewer than n bytes came. The failures leave their text in statusText. A request for 0 bytes
// succeeds without touching the buffer.
int CDownload_RDA::Read_File_Data(std::FILE* file, void* buffer, std::uint32_t n, bool progress, std::uint32_t* got)
{
    // Cleared before the first return, so the caller finds a valid count whatever the result.
    if (got)
        *got = 0;
    if (file == nullptr) {
        statusText = "FAIL, Read file, Handle is invalid; ";
        return -1;
    }
    std::size_t read = n > 0 ? std::fread(buffer, 1, n, file) : 0;
    if (got)
        *got = static_cast<std::uint32_t>(read);
    if (read < n && std::ferror(file)) {
        statusText = "FAIL, Read file, Read fail; ";
        return 1;
    }
    // Counted before the checks for a short read, so bytes that did arrive move the progress even
    // when the call then fails with 5.
    if (progress && read > 0) {
        bytesSent += static_cast<std::uint32_t>(read);
        // With 32768 of 131072 bytes sent the fraction is 0.25, shown as 25.0%. A total of 0 gives
        // 0 instead of a division by zero.
        double fraction = bytesTotal > 0 ? static_cast<double>(bytesSent) / bytesTotal : 0.0;
        Send_Status(Format_Text("Download file ( %u / %u ) ...... %.1f%%", bytesSent, bytesTotal, fraction * 100.0));
        SendProgressPos(fraction);
    }
    if (read == 0 && n > 0) {
        statusText = "FAIL, Read file, Nothing response; ";
        return 2;
    }
    if (read < n) {
        statusText = "FAIL, Read file, Not enough response; ";
        return 5;
    }
    return 0;
}

// Scans the header for the mode line and stores the text after its "=" in flashMode, in upper
// case. flashMode changes only on success.
bool CDownload_RDA::Load_Lod_File_Params(const std::string& path)
{
    std::string reason;
    FilePtr file = OpenLod(path, &reason);
    std::uint64_t size = 0;
    if (!file && !reason.empty())
        return Fail(Format_Text("FAIL, Load_Lod_File_Params, Open lod file failed, %s! %s", path.c_str(), reason.c_str()));
    if (!file || !FileSize(file.get(), &size))
        return Fail(Format_Text("FAIL, Load_Lod_File_Params, Open lod file failed, %s!", path.c_str()));
    LodReader in(file.get());
    std::string line;
    bool collecting = false;
    bool found = false;
    std::string mode;
    // The flash-mode line lies in the header, before the first "@".
    auto test = [&]() {
        // Compared in upper case, so the key matches in either case; the mode is cut from the same
        // copy. "#$mode=abc" gives "ABC".
        std::string upper = line;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::size_t at = upper.find("#$MODE=");
        if (at == std::string::npos)
            return false;
        // 7 is the length of "#$MODE=". An empty rest is accepted as a mode.
        mode = upper.substr(at + 7);
        found = true;
        return true;
    };
    for (std::uint64_t i = 0; i < size && !found; ++i) {
        char c = 0;
        int r = in.Get(&c);
        if (r < 0)
            return Fail("Err 1 load lod file params;");
        if (r == 0)
            break;
        if (c == '#') {
            // A "#" inside a collected line ends it as a line end would: what came before is
            // tested, then collecting starts afresh from this "#".
            if (collecting && test())
                break;
            line.assign(1, '#');
            collecting = true;
        } else if (c == '\r' || c == '\n') {
            // In a CR LF file the CR ends the line; the LF then finds nothing being collected and
            // does nothing.
            if (collecting && !test()) {
                line.clear();
                collecting = false;
            }
        } else if (c == '@') {
            // The last header line may run into the "@" without a line end, so it is tested before
            // the search stops.
            if (collecting)
                test();
            break;
        } else if (collecting) {
            line.push_back(c);
        }
    }
    if (!found)
        return Fail("FAIL, Load_Lod_File_Params, No flash mode data!");
    flashMode = mode;
    return true;
}

// Appends one check value per chunk to the record. The index runs on across phases, so phases must
// be passed in file order, each once; an empty phase adds no value.
bool CDownload_RDA::Calc_Lod_Fcs(RDA_LOD_PARAMS* lod, const std::uint32_t* words, std::uint32_t byteCount)
{
    std::vector<std::uint8_t> chunk;
    for (std::uint32_t start = 0; start < byteCount; start += kLodFcsChunkBytes) {
        // The last chunk may be short: 40000 bytes give chunks of 32768 and 7232.
        std::uint32_t n = std::min(kLodFcsChunkBytes, byteCount - start);
        chunk.resize(n);
        for (std::uint32_t k = 0; k < n; ++k) {
            std::uint32_t at = start + k;
            // Words are laid out least significant byte first: 0x12345678 is checked as 78 56 34
            // 12.
            chunk[k] = static_cast<std::uint8_t>(words[at / 4] >> (8 * (at % 4)));
        }
        // The limit covers the whole file, not one phase, and is tested before the write that
        // would pass the array's end.
        if (lod->dw_Fcs_Quan >= kLodMaxFcs)
            return Fail(Format_Text("FAIL, Load lod file, %s fcs quan %u is wrong!", lod->cs_Name.c_str(),
                                    lod->dw_Fcs_Quan + 1));
        lod->dwr_Fcs[lod->dw_Fcs_Quan++] = Lod_Fcs24(chunk.data(), n);
    }
    return true;
}

// Reads the file in a single pass: header, first address line, then data lines, skip blocks and
// further address lines until the end. After a failure the record may be partly filled and must
// not be used.
bool CDownload_RDA::Load_Lod_File(RDA_LOD_PARAMS* lod)
{
    // Copied out first because the reset of the record clears them too.
    const std::string name = lod->cs_Name;
    const std::string path = lod->cs_Path;
    *lod = RDA_LOD_PARAMS{};
    lod->cs_Name = name;
    lod->cs_Path = path;

    std::string reason;
    FilePtr file = OpenLod(path, &reason);
    std::uint64_t size = 0;
    if (!file && !reason.empty())
        return Fail(Format_Text("FAIL, Open %s.lod file failed! %s", name.c_str(), reason.c_str()));
    if (!file || !FileSize(file.get(), &size))
        return Fail(Format_Text("FAIL, Open %s.lod file failed!", name.c_str()));
    // Sizes and skip counts in the record are 32-bit.
    if (size > std::numeric_limits<std::uint32_t>::max())
        return Fail(Format_Text("FAIL, Load lod file, %s.lod is too large!", name.c_str()));
    lod->dw_File_Size = static_cast<std::uint32_t>(size);
    LodReader in(file.get());

    auto badLine = [&](std::uint32_t line) {
        return Fail(Format_Text("FAIL, Load lod file, %s line %u is not 8 hex digits!", name.c_str(), line));
    };
    auto badLineEnd = [&](std::uint32_t line) {
        return Fail(Format_Text("FAIL, Load lod file, %s line %u does not end in %s!", name.c_str(), line,
                                lod->dw_Lod_Type == 2 ? "CR LF" : "LF"));
    };

    // The header runs to the first "@".
    char c = 0;
    std::uint32_t header = 0;
    for (;;) {
        int r = in.Get(&c);
        if (r < 0)
            return Fail("Err 1 load lod file;");
        if (r == 0)
            return Fail("FAIL, Load lod file, does not find '@'");
        if (c == '@')
            break;
        // The "@" itself is not counted.
        ++header;
    }
    char digits[8];
    // Taken right after the "@", so a message names the address line even if the digits run into
    // the next one.
    std::uint32_t line = in.Line();
    if (in.Read(digits, 8) != 8)
        return Fail("Err 2 load lod file;");
    std::uint32_t address = 0;
    if (!Hex8_To_Dword(digits, &address))
        return badLine(line);
    // The first address line decides how every line ends.
    int r = in.Get(&c);
    if (r != 1)
        return Fail("Err 3 load lod file;");
    if (c == '\n') {
        lod->dw_Lod_Type = 1;
    } else if (c == '\r') {
        r = in.Get(&c);
        if (r != 1)
            return Fail("Err 4 load lod file;");
        if (c != '\n')
            return Fail("FAIL, Load lod file, Lod type 1 is wrong!");
        lod->dw_Lod_Type = 2;
    } else {
        return Fail("FAIL, Load lod file, Lod type 2 is wrong!");
    }

    // `phase` is the index of the open phase, while dw_Phase_Quan counts the closed ones; the two
    // are equal while a phase is open.
    std::uint32_t phase = 0;
    lod->dwr_Phase_Skip[0] = header;
    lod->dwr_Phase_Addr[0] = address;
    std::vector<std::uint32_t> words;
    words.reserve(kLodMaxPhaseDwords);
    std::uint64_t totalWords = 0;

    // Computes the checks of the collected words and records their number. Must run before
    // startPhase, which takes its index from the raised dw_Phase_Quan and empties `words`.
    auto closePhase = [&]() {
        if (!Calc_Lod_Fcs(lod, words.data(), static_cast<std::uint32_t>(words.size() * 4)))
            return false;
        lod->dwr_Phase_Dword_Quan[phase] = static_cast<std::uint32_t>(words.size());
        totalWords += words.size();
        ++lod->dw_Phase_Quan;
        return true;
    };
    // After its "@": the address digits and the line end; `shortText` when the file ends inside them.
    auto startPhase = [&](std::uint32_t skip, const char* shortText) {
        // With 200 phases closed the next index would be 200, one past the end of the arrays.
        if (lod->dw_Phase_Quan == kLodMaxPhases)
            return Fail(Format_Text("FAIL, Load lod file, %s phase %u is wrong!", name.c_str(), kLodMaxPhases + 1));
        std::uint32_t at = in.Line();
        int got = in.Read(digits, 8);
        if (got != 8)
            return Fail(shortText);
        std::uint32_t value = 0;
        if (!Hex8_To_Dword(digits, &value))
            return badLine(at);
        int end = ReadLineEnd(in, lod->dw_Lod_Type);
        if (end == -2)
            return badLineEnd(at);
        if (end != 1)
            return Fail(shortText);
        phase = lod->dw_Phase_Quan;
        lod->dwr_Phase_Skip[phase] = skip;
        lod->dwr_Phase_Addr[phase] = value;
        words.clear();
        return true;
    };

    for (;;) {
        // Taken before the read, because a short line makes the eight-digit read run on into the
        // following line.
        line = in.NextLine();
        r = in.Get(&c);
        // The end of the file is an error here: a good file ends inside a skip block, so one that
        // stops after a data line is taken as cut off.
        if (r != 1)
            return Fail("Err 5 load lod file;");
        if (c == '#') {
            // A skip block: every byte up to the next "@"; the file ends inside the last one.
            std::uint32_t skip = 1;
            bool atEnd = false;
            for (;;) {
                r = in.Get(&c);
                if (r < 0)
                    return Fail("Err 7 load lod file;");
                if (r == 0) {
                    atEnd = true;
                    break;
                }
                if (c == '@')
                    break;
                ++skip;
            }
            if (atEnd)
                break;
            // The phase is closed only when the "@" turns up; at the end of the file the
            // closePhase after the loop does it.
            if (!closePhase() || !startPhase(skip, "Err 8 load lod file;"))
                return false;
            continue;
        }
        if (c == '@') {
            // An address line directly after data, or after another address line, has no bytes to
            // skip. In the second case the closed phase holds no words.
            if (!closePhase() || !startPhase(0, "Err 6 load lod file;"))
                return false;
            continue;
        }
        // The byte read to tell the line's kind is already the first digit. An empty line ends up
        // here too and is refused, as its line end is no digit.
        digits[0] = c;
        int got = in.Read(digits + 1, 7);
        if (got < 0 || got != 7)
            return Fail("Err 5 load lod file;");
        std::uint32_t word = 0;
        if (!Hex8_To_Dword(digits, &word))
            return badLine(line);
        int end = ReadLineEnd(in, lod->dw_Lod_Type);
        if (end == -2)
            return badLineEnd(line);
        if (end != 1)
            return Fail("Err 5 load lod file;");
        // Tested before the push: word 65536 is still taken, the next one fails.
        if (words.size() == kLodMaxPhaseDwords)
            return Fail(Format_Text("FAIL, Load lod file, %s phase %u has more than %u words!", name.c_str(),
                                    phase + 1, kLodMaxPhaseDwords));
        words.push_back(word);
    }
    if (!closePhase())
        return false;
    // Single phases may be empty, but not all of them.
    if (totalWords == 0)
        return Fail(Format_Text("FAIL, Load lod file, %s holds no data!", name.c_str()));
    return true;
}

}  // namespace corv::kestrow
