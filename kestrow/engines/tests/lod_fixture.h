// .lod files for the RDA tests, written by hand in the layout the chip maker's tools produce: "#" header
// lines (the firmware's with "#$MODE="), per phase an "@" address line and one word per line in 8 hex
// digits, "#" blocks between phases and a final "#" block. A temporary folder holds them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace corv::kestrow::testing {

struct LodPhase {
    std::uint32_t address = 0;
    std::vector<std::uint32_t> words;
    std::string skipBlock;  // "#" lines before the address line (phases after the first); empty: none
};

inline std::string LodText(const std::vector<LodPhase>& phases, const std::string& eol = "\n",
                           const std::string& header = "#$MODE=FLSH_SPI32M", const std::string& trailer = "#checksum=1")
{
    std::string text;
    if (!header.empty())
        text += "#Built by the chip maker's linker" + eol + header + eol;
    char line[16];
    for (const LodPhase& phase : phases) {
        text += phase.skipBlock;
        std::snprintf(line, sizeof line, "@%08x", phase.address);
        text += line + eol;
        for (std::uint32_t w : phase.words) {
            std::snprintf(line, sizeof line, "%08x", w);
            text += line + eol;
        }
    }
    if (!trailer.empty())
        text += trailer + eol;
    return text;
}

inline std::vector<std::uint32_t> RandomWords(std::size_t n, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint32_t> words(n);
    for (auto& w : words)
        w = static_cast<std::uint32_t>(random());
    return words;
}

// Words made only of the bytes the frames escape, and of the start flag.
inline std::vector<std::uint32_t> EscapeHeavyWords(std::size_t n)
{
    static const std::uint8_t bytes[] = {0x11, 0x13, 0x5C, 0xAD, 0x5C, 0x5C, 0x13, 0x11};
    std::vector<std::uint32_t> words(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t w = 0;
        for (int k = 0; k < 4; ++k)
            w |= static_cast<std::uint32_t>(bytes[(i + static_cast<std::size_t>(k) * 3) % 8]) << (8 * k);
        words[i] = w;
    }
    return words;
}

// The phase's words as the flash holds them (little-endian).
inline std::vector<std::uint8_t> WordBytes(const std::vector<std::uint32_t>& words)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(words.size() * 4);
    for (std::uint32_t w : words)
        for (int k = 0; k < 4; ++k)
            bytes.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
    return bytes;
}

class RdaTempFolder {
public:
    RdaTempFolder()
    {
        char name[] = "/tmp/corv-rda-XXXXXX";
        if (::mkdtemp(name) != nullptr)
            m_path = name;
    }
    ~RdaTempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& Path() const { return m_path; }
    std::string Write(const std::string& name, const std::string& text) const
    {
        std::filesystem::path file = m_path / name;
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }

private:
    std::filesystem::path m_path;
};

}  // namespace corv::kestrow::testing
