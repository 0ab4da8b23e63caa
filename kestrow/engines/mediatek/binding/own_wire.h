// The wire side of Kestrow's own MediaTek binding (PROTOCOL.md): frames, answers and scatter files, as the
// binding reads them from the module and the firmware folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kestrow/engines/mediatek/mtk_library.h"

namespace corv::kestrow::mtkwire {

// Result codes of this binding (0 is success); the module's own refusals are kModuleStatus + its status.
enum Code : int {
    kStopped = 1000,
    kPortOpen = 1001,
    kNoAnswer = 1002,
    kBadAnswer = 1003,
    kFlashIdRefused = 1004,
    kNoAgent = 1005,
    kNoFirmware = 1006,
    kFileRead = 1007,
    kBadHandle = 1008,
    kBadScatter = 1009,
    kNoMoreFiles = 1010,
    kPortWrite = 1011,
    kHungUp = 1012,
    kModuleStatus = 2000,
};

std::uint32_t Crc(const std::vector<std::uint8_t>& bytes);
// The check of what `crc` covered followed by `bytes`: Crc of a whole is CrcAdd over its pieces, from Crc({}).
std::uint32_t CrcAdd(std::uint32_t crc, const std::vector<std::uint8_t>& bytes);
void Put32(std::vector<std::uint8_t>* out, std::uint32_t v);
// The little-endian word at `at`; the caller makes sure four bytes are there.
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at);

// Reads an answer's fields in order; any read past the end marks the answer broken.
class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& b) : m_b(b) {}
    std::uint32_t U32()
    {
        if (!Has(4))
            return 0;
        const std::uint32_t v = Get32(m_b, m_at);
        m_at += 4;
        return v;
    }
    std::uint16_t U16()
    {
        if (!Has(2))
            return 0;
        const auto v = static_cast<std::uint16_t>(m_b[m_at] | m_b[m_at + 1] << 8);
        m_at += 2;
        return v;
    }
    std::string Text()
    {
        const std::size_t n = U16();
        if (!Has(n))
            return {};
        std::string s(m_b.begin() + static_cast<std::ptrdiff_t>(m_at), m_b.begin() + static_cast<std::ptrdiff_t>(m_at + n));
        m_at += n;
        return s;
    }
    bool Broken() const { return m_broken; }

private:
    bool Has(std::size_t n)
    {
        if (m_at + n > m_b.size())
            m_broken = true;
        return !m_broken;
    }
    const std::vector<std::uint8_t>& m_b;
    std::size_t m_at = 0;
    bool m_broken = false;
};

// Takes the first whole frame out of the received bytes `rx` (bytes before a frame's start are dropped):
// 0 with its type and payload, 0 with type 0 when no frame is complete yet, or kBadAnswer for a frame whose
// check is wrong (it is dropped).
int TakeFrame(std::vector<std::uint8_t>* rx, std::uint8_t* type, std::vector<std::uint8_t>* payload);

// A scatter file's text: "- file: NAME" lines name the images (plain names, in `folder`), a following
// "kind: N" line gives the image's kind (0x200 when none does), "setting_version: N" the setting's version
// (2 when none does); comments start with '#'. A text that names no image has version 0. kBadScatter for
// a name with a folder in it or a number that does not parse.
int ParseScatterText(const std::string& text, const std::string& folder, int* version, std::vector<MtkRomInfo>* roms);

}  // namespace corv::kestrow::mtkwire
