// The engines' packet buffer: storage of a fixed size in which packets are built and replies collected.
// The data always sits at the start of the storage. Misuse (no storage, adding more than fits, dropping
// more than is held) is a fault of the calling code: it raises a notice and changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace corv::kestrow {

struct PKT_BUFF {
    std::uint8_t* ucp_Buff = nullptr;
    std::uint32_t Total_Size = 0;
    std::uint32_t Data_Length = 0;
};

// Zeroed storage of `size` bytes. A buffer that still holds storage keeps it and raises
// "ERROR, PKT_BUFF_CALLOC, ucp_Buff != NULL"; false then.
bool PKT_BUFF_CALLOC(PKT_BUFF* buffer, std::uint32_t size);
// Appends n bytes when n is smaller than the free space, so one byte always stays free.
bool PKT_BUFF_ADD_DATA(std::uint32_t n, PKT_BUFF* buffer, const std::uint8_t* bytes);
// Drops the first n bytes; the rest moves to the front and the freed tail is zeroed.
bool PKT_BUFF_DEL_DATA(PKT_BUFF* buffer, std::uint32_t n);
// Copies min(n, Data_Length) bytes to `destination` and drops them; returns the count (0 without storage).
std::uint32_t PKT_BUFF_EXTRACT_DATA(std::uint32_t n, PKT_BUFF* buffer, std::uint8_t* destination);
// Empties the buffer and zeroes its storage.
bool PKT_BUFF_DEL_ALL(PKT_BUFF* buffer);
void PKT_BUFF_FREE(PKT_BUFF* buffer);

// The first offset at which the n-byte pattern lies wholly inside the first `length` bytes.
std::optional<std::size_t> Find_Bytes(std::size_t n, const std::uint8_t* bytes, std::size_t length,
                                      const std::uint8_t* pattern);

// Owns a PKT_BUFF and frees it when it goes away; for members and locals that must not leak on a throw.
class PktBuffHolder {
public:
    PktBuffHolder() = default;
    ~PktBuffHolder() { PKT_BUFF_FREE(&m_buff); }
    PktBuffHolder(const PktBuffHolder&) = delete;
    PktBuffHolder& operator=(const PktBuffHolder&) = delete;

    PKT_BUFF* operator->() { return &m_buff; }
    const PKT_BUFF* operator->() const { return &m_buff; }
    PKT_BUFF* get() { return &m_buff; }
    const PKT_BUFF* get() const { return &m_buff; }

private:
    PKT_BUFF m_buff;
};

}  // namespace corv::kestrow
