/*
 * Cuts framed answers out of a growing receive buffer and reads the line-based text that lists
 * firmware images. TakeFrame finds a frame, reads its length with Get32, checks it with Crc and
 * removes it from the buffer, so the caller keeps one buffer and calls again after more bytes
 * arrive. ParseScatterText cleans each line with Trim and reads its numbers with Number. Nothing
 * here keeps state between calls; malformed frames and texts come back as the header's codes.
 */
#include "kestrow/engines/mediatek/binding/own_wire.h"

#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace corv::kestrow::mtkwire {
namespace {

std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    std::size_t start = s.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : s.substr(start);
}

// A whole decimal or 0x-hex number of 32 bits.
bool Number(const std::string& text, std::uint32_t* value)
{
    // strtoull accepts a minus sign and wraps the value, so signs are refused before it runs.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull)
        return false;
    *value = static_cast<std::uint32_t>(v);
    return true;
}

}  // namespace

std::uint32_t Crc(const std::vector<std::uint8_t>& bytes)
{
    return CrcAdd(0, bytes);
}

std::uint32_t CrcAdd(std::uint32_t crc, const std::vector<std::uint8_t>& bytes)
{
    return static_cast<std::uint32_t>(::crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
}

void Put32(std::vector<std::uint8_t>* out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

int TakeFrame(std::vector<std::uint8_t>* rx, std::uint8_t* type, std::vector<std::uint8_t>* payload)
{
    for (;;) {
        std::size_t start = 0;
        while (start + 1 < rx->size() && !((*rx)[start] == 'M' && (*rx)[start + 1] == 'K'))
            ++start;
        // When no marker is found the last byte stays, since it may be the 'M' of a marker whose
        // 'K' has not arrived.
        rx->erase(rx->begin(), rx->begin() + static_cast<std::ptrdiff_t>(start));
        if (rx->size() < 7)
            return 0;
        const std::uint32_t length = Get32((*rx), 3);
        // With such a length the two marker bytes are taken for chance data; dropping just those
        // lets the search go on in what followed instead of waiting for a huge frame.
        if (length > (1u << 20)) {
            rx->erase(rx->begin(), rx->begin() + 2);
            continue;
        }
        if (rx->size() < 11 + length)
            return 0;
        // The check covers type, length and payload but not the marker: with a 3-byte payload the
        // body is bytes 2 to 9, the check starts at 10 and the frame takes 14 bytes.
        std::vector<std::uint8_t> body(rx->begin() + 2, rx->begin() + 7 + length);
        const bool good = Get32((*rx), 7 + length) == Crc(body);
        rx->erase(rx->begin(), rx->begin() + 11 + length);
        if (!good)
            return kBadAnswer;
        *type = body[0];
        payload->assign(body.begin() + 5, body.end());
        return 0;
    }
}

int ParseScatterText(const std::string& text, const std::string& folder, int* version, std::vector<MtkRomInfo>* roms)
{
    std::istringstream in(text);
    int declared = 2;
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("- file:", 0) == 0) {
            const std::string name = Trim(line.substr(7));
            if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
                name == "." || name == "..")
                return kBadScatter;
            MtkRomInfo rom;
            rom.kind = 0x200;
            // No separator is added, so folder has to end with its own.
            rom.path = folder + name;
            roms->push_back(rom);
        } else if (line.rfind("kind:", 0) == 0 && !roms->empty()) {
            std::uint32_t kind = 0;
            if (!Number(Trim(line.substr(5)), &kind))
                return kBadScatter;
            roms->back().kind = kind;
        } else if (line.rfind("setting_version:", 0) == 0) {
            std::uint32_t number = 0;
            if (!Number(Trim(line.substr(16)), &number) || number > 0xFFFF)
                return kBadScatter;
            declared = static_cast<int>(number);
        }
    }
    *version = roms->empty() ? 0 : declared;
    return 0;
}

}  // namespace corv::kestrow::mtkwire
