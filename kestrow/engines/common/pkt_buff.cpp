/*
 * Packet storage whose data starts at offset 0, plus a byte search. PKT_BUFF_CALLOC must come
 * first, since adding, deleting and extracting refuse a null ucp_Buff with a notice. Both partial
 * removals go through Drop, which closes the gap at the front and zeroes the freed tail.
 */
#include "kestrow/engines/common/pkt_buff.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kestrow/engines/common/notice.h"

namespace corv::kestrow {
namespace {

template <class... Args>
std::string Format(const char* format, Args... args)
{
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

void Drop(PKT_BUFF* buffer, std::uint32_t n)
{
    // Callers make sure n is at most Data_Length, or this unsigned subtraction would wrap. With
    // Data_Length 5 and n 2, bytes 2 to 4 move to 0 to 2 and bytes 3 and 4 are zeroed; the ranges
    // can overlap, hence memmove.
    std::uint32_t rest = buffer->Data_Length - n;
    if (rest > 0)
        std::memmove(buffer->ucp_Buff, buffer->ucp_Buff + n, rest);
    std::memset(buffer->ucp_Buff + rest, 0, buffer->Data_Length - rest);
    buffer->Data_Length = rest;
}

}  // namespace

bool PKT_BUFF_CALLOC(PKT_BUFF* buffer, std::uint32_t size)
{
    if (buffer->ucp_Buff != nullptr) {
        RaiseNotice("ERROR, PKT_BUFF_CALLOC, ucp_Buff != NULL");
        return false;
    }
    // Size 0 still allocates one byte, and the trailing parentheses zero the storage.
    buffer->ucp_Buff = new std::uint8_t[size == 0 ? 1 : size]();
    buffer->Total_Size = size;
    buffer->Data_Length = 0;
    return true;
}

bool PKT_BUFF_ADD_DATA(std::uint32_t n, PKT_BUFF* buffer, const std::uint8_t* bytes)
{
    if (buffer->ucp_Buff == nullptr) {
        RaiseNotice("ERROR, PKT_BUFF_ADD_DATA, ucp_Buff = NULL");
        return false;
    }
    // The first test keeps the subtraction in the second from wrapping. With Total_Size 8 and
    // Data_Length 5, n 2 is accepted and n 3 refused.
    if (buffer->Data_Length > buffer->Total_Size || n >= buffer->Total_Size - buffer->Data_Length) {
        RaiseNotice(Format("ERROR, PKT_BUFF_ADD_DATA, Total_Size = %u, Data_Length = %u, Add_Quan = %u;",
                           buffer->Total_Size, buffer->Data_Length, n));
        return false;
    }
    if (n > 0)
        std::memcpy(buffer->ucp_Buff + buffer->Data_Length, bytes, n);
    buffer->Data_Length += n;
    return true;
}

bool PKT_BUFF_DEL_DATA(PKT_BUFF* buffer, std::uint32_t n)
{
    if (buffer->ucp_Buff == nullptr) {
        RaiseNotice("ERROR, PKT_BUFF_DEL_DATA, ucp_Buff = NULL");
        return false;
    }
    if (n > buffer->Data_Length) {
        RaiseNotice(Format("ERROR, PKT_BUFF_DEL_DATA, Data_Length = %u, Del_Quan = %u;", buffer->Data_Length, n));
        return false;
    }
    Drop(buffer, n);
    return true;
}

std::uint32_t PKT_BUFF_EXTRACT_DATA(std::uint32_t n, PKT_BUFF* buffer, std::uint8_t* destination)
{
    if (buffer->ucp_Buff == nullptr) {
        RaiseNotice("ERROR, PKT_BUFF_EXTRACT_DATA, ucp_Buff = NULL");
        return 0;
    }
    std::uint32_t count = n < buffer->Data_Length ? n : buffer->Data_Length;
    // A null destination skips the copy, yet the bytes are still dropped and counted.
    if (count > 0 && destination != nullptr)
        std::memcpy(destination, buffer->ucp_Buff, count);
    Drop(buffer, count);
    return count;
}

bool PKT_BUFF_DEL_ALL(PKT_BUFF* buffer)
{
    if (buffer->ucp_Buff == nullptr) {
        RaiseNotice("ERROR, PKT_BUFF_DEL_ALL, ucp_Buff = NULL");
        return false;
    }
    std::memset(buffer->ucp_Buff, 0, buffer->Total_Size);
    buffer->Data_Length = 0;
    return true;
}

void PKT_BUFF_FREE(PKT_BUFF* buffer)
{
    // Deleting null is harmless, so a second free does nothing; resetting the pointer lets
    // PKT_BUFF_CALLOC accept the buffer again.
    delete[] buffer->ucp_Buff;
    buffer->ucp_Buff = nullptr;
    buffer->Total_Size = 0;
    buffer->Data_Length = 0;
}

std::optional<std::size_t> Find_Bytes(std::size_t n, const std::uint8_t* bytes, std::size_t length,
                                      const std::uint8_t* pattern)
{
    if (n == 0 || length < n || bytes == nullptr)
        return std::nullopt;
    // Length 5 with n 2 tries offsets 0 to 3, so memcmp stays inside the given bytes.
    for (std::size_t i = 0; i + n <= length; ++i) {
        if (std::memcmp(bytes + i, pattern, n) == 0)
            return i;
    }
    return std::nullopt;
}

}  // namespace corv::kestrow
