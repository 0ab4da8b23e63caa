// MD5 message digest (RFC 1321). CHAP responses, the upgrade tool's FTP fetch and the FOTA package tool all
// check and build their digests with this one implementation.
#pragma once

#include "platform/result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corv {

// Digest context: Init, any number of Update calls, Final, then Digest().
class CMD5 {
public:
    CMD5() { Init(); }

    void Init();
    // Adds len octets to the message; whole 64-octet blocks go straight to Transform.
    void Update(const void* p, std::size_t len);
    // Pads the message, writes the digest and clears state, count and buffer (the digest stays).
    void Final();
    // The compression function on one 64-octet block.
    void Transform(const std::uint8_t* block);

    const std::array<std::uint8_t, 16>& Digest() const { return m_digest; }

private:
    std::uint32_t m_state[4];
    std::uint32_t m_count[2];  // message length in bits, low word first
    std::uint8_t m_buffer[64];
    std::array<std::uint8_t, 16> m_digest{};
};

// 32 lower-case hex digits, two per octet in digest order.
std::string MD5DigestToHex(const std::array<std::uint8_t, 16>& digest);

// Digest of the text's octets (a terminating zero is not part of it).
std::string MD5String(std::string_view text);

// Digest of a file's content, read in blocks of 1024 octets. An error when the file cannot be opened or a
// read fails; end of file ends the message.
Result<std::string> MD5File(const std::string& path);

}  // namespace corv
