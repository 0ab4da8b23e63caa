#include "kestrow/engines/qualcomm/fastboot_output.h"

namespace corv::kestrow {
namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

std::vector<std::string> Parse_Fastboot_Devices(std::string_view output)
{
    static constexpr std::string_view kState = "fastboot";
    std::vector<std::string> serials;
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        std::string_view line = output.substr(0, end);
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
        while (!line.empty() && Blank(line.back()))
            line.remove_suffix(1);
        const std::size_t tab = line.find('\t');
        if (tab == 0 || tab == std::string_view::npos || line.substr(tab + 1) != kState)
            continue;
        const std::string_view serial = line.substr(0, tab);
        bool plain = true;
        for (char c : serial)
            plain = plain && c > ' ' && c != 0x7F;
        if (plain)
            serials.emplace_back(serial);
    }
    return serials;
}

int Count_Fastboot_Devices(std::string_view output)
{
    return static_cast<int>(Parse_Fastboot_Devices(output).size());
}

std::vector<std::string> CLineAssembler::Feed(std::string_view chunk)
{
    std::vector<std::string> lines;
    for (char c : chunk) {
        if (c == '\r' || c == '\n') {
            if (!m_partial.empty())
                lines.push_back(std::move(m_partial));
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
