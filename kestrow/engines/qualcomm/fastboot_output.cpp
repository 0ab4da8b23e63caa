/*
 * Turns printed text into device records and whole lines. The parser takes a complete listing in
 * one call and keeps no state between calls; the count is the size of its result. The line
 * assembler carries an unfinished line from one Feed to the next, so pieces must come in order,
 * with Flush after the last.
 */
#include "kestrow/engines/qualcomm/fastboot_output.h"

#include <algorithm>

namespace corv::kestrow {
namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

std::vector<FASTBOOT_DEVICE> Parse_Fastboot_Devices(std::string_view output)
{
    static constexpr std::string_view kState = "fastboot";
    static constexpr std::string_view kUsb = "usb:";
    std::vector<FASTBOOT_DEVICE> devices;
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        std::string_view line = output.substr(0, end);
        // Without a final newline the rest is taken whole, so the last line still counts and the
        // loop ends.
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
        while (!line.empty() && Blank(line.back()))
            line.remove_suffix(1);
        std::vector<std::string_view> fields;
        if (const std::size_t tab = line.find('\t'); tab != std::string_view::npos) {
            // "<serial>\tfastboot": the serial is everything before the tab.
            fields = {line.substr(0, tab), line.substr(tab + 1)};
        } else {
            // The long listing: fields apart by blanks.
            while (!line.empty()) {
                const std::size_t blank = line.find(' ');
                // Padding yields empty pieces, which are skipped: "ab  fastboot" gives "ab" and
                // "fastboot".
                if (blank != 0)
                    fields.push_back(line.substr(0, blank));
                line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
            }
        }
        // The tab form can yield an empty serial, the blank form cannot.
        if (fields.size() < 2 || fields.size() > 3 || fields[0].empty() || fields[1] != kState)
            continue;
        auto plain = [](std::string_view text) {
            return std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c != 0x7F; });
        };
        if (!plain(fields[0]))
            continue;
        FASTBOOT_DEVICE device;
        device.serial = std::string(fields[0]);
        if (fields.size() == 3) {
            // A bare "usb:" or another third field rejects the whole line, not just the place.
            if (!fields[2].starts_with(kUsb) || fields[2].size() == kUsb.size() || !plain(fields[2]))
                continue;
            device.place = std::string(fields[2].substr(kUsb.size()));
        }
        devices.push_back(std::move(device));
    }
    return devices;
}

int Count_Fastboot_Devices(std::string_view output)
{
    return static_cast<int>(Parse_Fastboot_Devices(output).size());
}

std::vector<std::string> CLineAssembler::Feed(std::string_view chunk)
{
    std::vector<std::string> lines;
    for (char c : chunk) {
        // "\r\n" ends one line, even split across chunks: the '\n' finds nothing pending.
        if (c == '\r' || c == '\n') {
            if (!m_partial.empty())
                lines.push_back(std::move(m_partial));
            // A moved-from string has unspecified content, so it is emptied before reuse.
            m_partial.clear();
        } else {
            m_partial += c;
        }
    }
    return lines;
}

std::string CLineAssembler::Flush()
{
    std::string rest = std::move(m_partial);
    m_partial.clear();
    return rest;
}

}  // namespace corv::kestrow
