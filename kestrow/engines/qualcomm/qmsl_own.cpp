/*
 * Talks to the module over a serial port in HDLC frames and moves its NV items between the module
 * and a QCN file. Each handle leads to a Connection, which holds the port, the item list and the
 * records between calls. A backup runs connect, definition file, LoadNVsFromMobile, WriteNVsToQCN;
 * a restore runs connect, LoadNVsFromQCN, WriteNVsToMobile. The steps hand data on through the
 * Connection alone, so their order matters. Exchanges with the module go through Request and
 * TakeFrame, while the two QCN file functions need no connection.
 */
#include "kestrow/engines/qualcomm/qmsl_own.h"
#include "platform/bounded_file.h"
#include "platform/replace_file.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include <unistd.h>

#include "kestrow/engines/common/port_utils.h"
#include "kestrow/engines/qualcomm/hdlc.h"
#include "platform/serial.h"

namespace corv::kestrow {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The array has a ninth byte, the terminating zero; the file carries the first 8 only, hence the
// literal 8 where it is copied and compared.
constexpr char kQcnMagic[] = "CORVQCN1";
// Magic and the 4-byte record count. A file is this head, the records and a 4-byte CRC: two
// records give 12 + 2 * 131 + 4 = 278 bytes.
constexpr std::size_t kQcnHead = 8 + 4;
// Item number, index and data, with no padding. The 128 must agree with the size of QCN_RECORD's
// data and with the offsets in NvCall.
constexpr std::size_t kQcnRecord = 2 + 1 + 128;
// Every NV item number once with a few indexes: more than any module holds.
constexpr std::size_t kMaxQcnRecords = 65536 * 4;
constexpr std::size_t kMaxDefinitionBytes = 16 * 1024 * 1024;
constexpr std::uint8_t kNvRead = 0x26;
constexpr std::uint8_t kNvWrite = 0x27;
constexpr std::uint8_t kModeChange = 0x29;
constexpr std::uint8_t kModeQuery = 0xF1;
constexpr std::uint8_t kStatusQuery = 0x0C;
// The index travels as one byte, so 0 to 255 is the whole range.
constexpr int kMaxIndexes = 256;

// The common reflected CRC-32, bit by bit: the text "123456789" gives 0xCBF43926. The subtraction
// turns the lowest bit into a mask of all ones or all zeros, so the polynomial is applied only
// when a 1 is shifted out.
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t n)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Lowest byte first whatever the host's byte order: 0x1234 in 2 bytes appends 34 12. Higher bytes
// that do not fit are dropped.
void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The reverse of PutLe. The caller makes sure that `bytes` bytes can be read at `p`.
std::uint32_t Le(const std::uint8_t* p, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

// State of one open port. It has no lock of its own, so a handle is to be used by one thread at a
// time.
struct Connection {
    std::thread::id owner;  // the thread that connected: channels run on threads of their own
    std::unique_ptr<SerialPort> port;
    // Bytes received but not yet taken as a frame. After a frame is taken, its closing flag stays
    // at the front.
    std::vector<std::uint8_t> pending;
    std::uint16_t ftmCommandCode = 75;
    // Filled by the definition file; says which items a backup asks for.
    std::vector<std::uint16_t> definedItems;
    // Records read from the module or from a QCN file, whichever came last; both write calls take
    // them from here.
    std::vector<QCN_RECORD> values;
    std::string qcnWriteReason;
};

class OwnQmsl : public IQmslLibrary {
public:
    void QLIB_SetLibraryMode(int) override {}
    void QLIB_SetTargetType(int) override {}

    QmslHandle QLIB_ConnectServer(int comPort) override
    {
        auto path = Com_Port_Path(comPort);
        if (!path)
            return 0;
        // Opened before the lock is taken, so a slow port does not hold up the other channels.
        auto port = SerialPort::Open(*path, SerialSettings{});
        if (!port)
            return 0;
        std::lock_guard lock(m_mutex);
        // Counts up from 0, so the first handle is 1 and 0 stays free to mean "not connected".
        const QmslHandle handle = ++m_lastHandle;
        m_connections[handle] = std::make_shared<Connection>();
        m_connections[handle]->port = std::move(*port);
        m_connections[handle]->owner = std::this_thread::get_id();
        return handle;
    }

    void QLIB_FlushRxBuffer(QmslHandle h) override
    {
        if (auto c = Find(h)) {
            (void)c->port->Flush(FlushQueue::Input);
            // Without this, a late answer already read from the port could still be taken for the
            // reply to the next request.
            c->pending.clear();
        }
    }

    int QLIB_IsPhoneConnected(QmslHandle h) override
    {
        auto c = Find(h);
        std::vector<std::uint8_t> reply;
        // Any answer but the echo of the query: a port that only echoes is no phone.
        return c && Request(*c, {kStatusQuery}, 0, &reply, 500ms, false) ? 1 : 0;
    }

    void QLIB_SetLogFlags(QmslHandle, int) override {}

    int QLIB_FTM_GET_COMMAND_CODE(QmslHandle h, std::uint16_t* code) override
    {
        auto c = Find(h);
        if (!c)
            return 0;
        *code = c->ftmCommandCode;
        return 1;
    }

    int QLIB_FTM_SET_COMMAND_CODE(QmslHandle h, std::uint16_t code) override
    {
        auto c = Find(h);
        if (!c)
            return 0;
        c->ftmCommandCode = code;
        return 1;
    }

    int QLIB_GetPhoneOperatingMode(QmslHandle h, std::uint32_t* mode) override
    {
        std::uint8_t ftm = 0;
        return QueryMode(h, mode, &ftm);
    }

    int QLIB_DIAG_CONTROL_F(QmslHandle h, int mode) override
    {
        auto c = Find(h);
        std::vector<std::uint8_t> request{kModeChange};
        PutLe(request, static_cast<std::uint32_t>(mode), 2);
        std::vector<std::uint8_t> reply;
        if (!c || !Request(*c, request, kModeChange, &reply, 2s))
            return 0;
        // Success needs the mode repeated in the answer: mode 3 goes out as 29 03 00 and bytes 1
        // and 2 must come back as 03 00. Such an answer can equal the request byte for byte, so
        // Request is not told to skip echoes here. Modes outside 0 to 65535 cannot match.
        return reply.size() >= 3 && Le(&reply[1], 2) == static_cast<std::uint32_t>(mode) ? 1 : 0;
    }

    int QLIB_IsFTM_Mode(QmslHandle h, std::uint8_t* flag) override
    {
        std::uint32_t mode = 0;
        return QueryMode(h, &mode, flag);
    }

    int QLIB_NV_ClearNVValues(QmslHandle h) override
    {
        auto c = Find(h);
        if (!c)
            return 0;
        c->definedItems.clear();
        c->values.clear();
        return 1;
    }

    // A file that was read but holds no usable list returns 1 with kQcnBadDefinitionFile, so
    // callers need to check the result code as well as the return value. The earlier list is
    // replaced only on success.
    int QLIB_NV_LoadNVDefinitionFile(QmslHandle h, const std::string& path, std::uint16_t* value,
                                     std::uint16_t* resultCode) override
    {
        auto c = Find(h);
        *value = 0;
        auto read = ReadBoundedFile(path, kMaxDefinitionBytes);
        if (!c || !read) {
            *resultCode = kQcnNoDefinitionFile;
            return 0;
        }
        const std::string& text = *read;
        // Finds the ids by pattern and not by parsing the file. The word boundary keeps an
        // attribute such as grid="5" from matching.
        static const std::regex id(R"re(\bid\s*=\s*"(\d{1,5})")re");
        std::vector<std::uint16_t> items;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), id); it != std::sregex_iterator(); ++it) {
            const unsigned long number = std::stoul((*it)[1]);
            // Five digits can reach 99999, but an item number has 16 bits: 65535 passes, 70000
            // rejects the whole file.
            if (number > 0xFFFF) {
                *resultCode = kQcnBadDefinitionFile;
                return 1;
            }
            items.push_back(static_cast<std::uint16_t>(number));
        }
        if (items.empty()) {
            *resultCode = kQcnBadDefinitionFile;
            return 1;
        }
        c->definedItems = std::move(items);
        *value = static_cast<std::uint16_t>(c->definedItems.size());
        *resultCode = kQcnOk;
        return 1;
    }

    int QLIB_NV_LoadNVsFromMobile(QmslHandle h, std::uint16_t* value, std::uint16_t* resultCode) override
    {
        auto c = Find(h);
        *value = 0;
        if (!c || c->definedItems.empty()) {
            *resultCode = kQcnBadDefinitionFile;
            return 0;
        }
        // Collected apart and moved in at the end, so a module that falls silent midway leaves the
        // connection's earlier records whole.
        std::vector<QCN_RECORD> records;
        for (std::uint16_t item : c->definedItems) {
            // Index after index until the module has no more; an item it lacks has no record.
            for (int index = 0; index < kMaxIndexes; ++index) {
                QCN_RECORD record{item, static_cast<std::uint8_t>(index), {}};
                std::uint16_t status = 0;
                if (!NvCall(*c, kNvRead, &record, &status)) {
                    *resultCode = kQcnPhoneSilent;
                    return 0;
                }
                // Any nonzero status ends this item only. If indexes 0 and 1 answer 0 and index 2
                // does not, the item yields two records and the loop goes on to the next item.
                if (status != 0)
                    break;
                records.push_back(record);
            }
        }
        c->values = std::move(records);
        *value = static_cast<std::uint16_t>(c->values.size());
        *resultCode = kQcnOk;
        return 1;
    }

    // With no records loaded this still writes a valid file of 16 bytes with a count of 0. The
    // reason is cleared first, so it belongs to the latest attempt.
    int QLIB_NV_WriteNVsToQCN(QmslHandle h, const std::string& path, std::uint16_t* resultCode) override
    {
        auto c = Find(h);
        if (c)
            c->qcnWriteReason.clear();
        if (!c || !Write_Qcn_File(path, c->values, &c->qcnWriteReason)) {
            *resultCode = kQcnFileNotWritten;
            return 0;
        }
        *resultCode = kQcnOk;
        return 1;
    }

    int QLIB_NV_LoadNVsFromQCN(QmslHandle h, const std::string& path, std::uint16_t* value,
                               std::uint16_t* resultCode) override
    {
        auto c = Find(h);
        *value = 0;
        std::vector<QCN_RECORD> records;
        *resultCode = Read_Qcn_File(path, &records);
        if (!c || *resultCode != kQcnOk)
            return 0;
        c->values = std::move(records);
        *value = static_cast<std::uint16_t>(c->values.size());
        return 1;
    }

    int QLIB_NV_WriteNVsToMobile(QmslHandle h, std::uint16_t* resultCode) override
    {
        auto c = Find(h);
        if (!c) {
            *resultCode = kQcnPhoneSilent;
            return 0;
        }
        // Records go out in file order and the first silence or refusal stops the run; those
        // already accepted stay written in the module.
        for (const QCN_RECORD& value : c->values) {
            QCN_RECORD record = value;
            std::uint16_t status = 0;
            if (!NvCall(*c, kNvWrite, &record, &status)) {
                *resultCode = kQcnPhoneSilent;
                return 0;
            }
            if (status != 0) {
                *resultCode = kQcnPhoneRefused;
                return 0;
            }
        }
        *resultCode = kQcnOk;
        return 1;
    }

    void QLIB_DisconnectServer(QmslHandle h) override
    {
        // Drops the map's share only. A call still running on the connection holds its own
        // pointer, so the port object lives until that call returns.
        std::lock_guard lock(m_mutex);
        m_connections.erase(h);
    }

    // The connections of the calling thread: another channel's connection stays in use.
    void QLIB_DisconnectAllServers() override
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_connections, [](const auto& entry) { return entry.second->owner == std::this_thread::get_id(); });
    }

    std::string QcnWriteReason(QmslHandle h) override
    {
        auto c = Find(h);
        return c ? c->qcnWriteReason : std::string();
    }

private:
    // The lock covers the lookup alone. Exchanges that take seconds then run without it, and the
    // returned pointer keeps the connection alive meanwhile.
    std::shared_ptr<Connection> Find(QmslHandle h)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_connections.find(h);
        return it == m_connections.end() ? nullptr : it->second;
    }

    int QueryMode(QmslHandle h, std::uint32_t* mode, std::uint8_t* ftm)
    {
        auto c = Find(h);
        std::vector<std::uint8_t> reply;
        if (!c || !Request(*c, {kModeQuery}, kModeQuery, &reply, 2s) || reply.size() < 3)
            return 0;
        *mode = reply[1];
        *ftm = reply[2];
        return 1;
    }

    // One NV read or write of `record`; the answer's data (for a read) and status come back.
    bool NvCall(Connection& c, std::uint8_t code, QCN_RECORD* record, std::uint16_t* status)
    {
        // Code, item, index, 128 data bytes and a 2-byte status: 134 bytes in all. The answer has
        // the same layout, so its data starts at offset 4 and its status at 132.
        std::vector<std::uint8_t> request{code};
        PutLe(request, record->item, 2);
        request.push_back(record->index);
        request.insert(request.end(), record->data.begin(), record->data.end());
        PutLe(request, 0, 2);
        std::vector<std::uint8_t> reply;
        // The item and index are compared so that an answer about another record is not stored
        // under this one. A mismatch counts as no answer, whereas a refusal by the module returns
        // true with a nonzero status.
        if (!Request(c, request, code, &reply, 2s) || reply.size() != request.size() ||
            Le(&reply[1], 2) != record->item || reply[3] != record->index)
            return false;
        *status = static_cast<std::uint16_t>(Le(&reply[4 + 128], 2));
        if (code == kNvRead && *status == 0)
            std::copy(reply.begin() + 4, reply.begin() + 4 + 128, record->data.begin());
        return true;
    }

    // Sends the request and waits for a good frame whose first byte is `code` (any good frame when `code`
    // is 0). Frames of other codes, frames with a wrong check and, unless `echoCounts`, the request's own
    // echo are passed over.
    bool Request(Connection& c, const std::vector<std::uint8_t>& body, std::uint8_t code,
                 std::vector<std::uint8_t>* reply, std::chrono::milliseconds limit, bool echoCounts = true)
    {
        const auto frame = Hdlc_Encode(body);
        if (!c.port->Write(frame, 1s) || !c.port->Drain())
            return false;
        // One deadline for the whole wait: frames that are passed over do not extend it.
        const auto deadline = Clock::now() + limit;
        for (;;) {
            // Buffered bytes are tried before the clock, so a frame that has already arrived
            // counts even when the time has just run out.
            if (TakeFrame(c, code, reply)) {
                if (echoCounts || *reply != body)
                    return true;
                continue;
            }
            const auto now = Clock::now();
            if (now >= deadline)
                return false;
            std::uint8_t buffer[512];
            // Waits for a single byte with the time that is left, then picks up as many as 511
            // more with ReadSome. Asking for the full buffer here could wait on bytes that a short
            // answer never sends.
            auto got = c.port->Read(std::span(buffer, 1),
                                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
            if (!got)
                return false;
            if (*got == 0)
                continue;
            c.pending.push_back(buffer[0]);
            auto more = c.port->ReadSome(std::span(buffer + 1, sizeof buffer - 1));
            if (more)
                c.pending.insert(c.pending.end(), buffer + 1, buffer + 1 + *more);
        }
    }

    // Takes frames off the front of `pending` until one passes the check and has the wanted code;
    // false means that more bytes are needed. An incomplete frame is left in place for the next
    // call.
    static bool TakeFrame(Connection& c, std::uint8_t code, std::vector<std::uint8_t>* reply)
    {
        for (;;) {
            std::size_t end = 0;
            // A flag at index 0 opens the frame and does not end it. `end` is therefore at least 1
            // when a frame is found, and the erase below always makes progress.
            while (end < c.pending.size() && (c.pending[end] != kHdlcFlag || end == 0))
                ++end;
            if (end >= c.pending.size())
                return false;
            std::vector<std::uint8_t> body;
            for (std::size_t i = c.pending[0] == kHdlcFlag ? 1 : 0; i < end; ++i) {
                std::uint8_t b = c.pending[i];
                if (b == kHdlcEscape && i + 1 < end)
                    b = c.pending[++i] ^ kHdlcEscapeXor;
                body.push_back(b);
            }
            // The closing flag is kept, since it may also open the next frame. Two flags in a row
            // merely give an empty body, which is skipped.
            c.pending.erase(c.pending.begin(), c.pending.begin() + static_cast<std::ptrdiff_t>(end));
            std::size_t length = 0;
            if (body.empty() || !Hdlc_Check_Body(body.data(), body.size(), &length) || length == 0)
                continue;
            body.resize(length);
            if (code == 0 || body[0] == code) {
                *reply = std::move(body);
                return true;
            }
        }
    }

    std::mutex m_mutex;
    QmslHandle m_lastHandle = 0;
    std::map<QmslHandle, std::shared_ptr<Connection>> m_connections;
};

}  // namespace

// `reason` may be null and is written only on failure.
bool Write_Qcn_File(const std::string& path, const std::vector<QCN_RECORD>& records, std::string* reason)
{
    std::vector<std::uint8_t> bytes(kQcnMagic, kQcnMagic + 8);
    PutLe(bytes, static_cast<std::uint32_t>(records.size()), 4);
    for (const QCN_RECORD& r : records) {
        PutLe(bytes, r.item, 2);
        bytes.push_back(r.index);
        bytes.insert(bytes.end(), r.data.begin(), r.data.end());
    }
    // The CRC is computed before PutLe appends it, so it covers the magic, the count and the
    // records but not itself.
    PutLe(bytes, Crc32(bytes.data(), bytes.size()), 4);
    const Status saved =
        ReplaceFileWhole(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!saved && reason)
        *reason = saved.error().text;
    return saved.ok();
}

// Records are added only after every check has passed, so any result but kQcnOk leaves `records`
// empty.
QcnResultCode Read_Qcn_File(const std::string& path, std::vector<QCN_RECORD>* records)
{
    records->clear();
    // Opened without waiting; a FIFO, a device or a folder in the file's place reads as no file.
    auto read = ReadBoundedFile(path, kQcnHead + 4 + kMaxQcnRecords * kQcnRecord);
    if (!read) {
        std::error_code ec;
        // Only a regular file too large for its records is a malformed one.
        return read.error().kind == ErrorKind::Malformed && std::filesystem::is_regular_file(path, ec)
                   ? kQcnFileMalformed
                   : kQcnFileMissing;
    }
    const std::vector<std::uint8_t> bytes(read->begin(), read->end());
    // Has to come first: the count at offset 8, the subtractions below and the CRC at the end all
    // rely on at least 16 bytes.
    if (bytes.size() < kQcnHead + 4 || !std::equal(kQcnMagic, kQcnMagic + 8, bytes.begin()))
        return kQcnFileMalformed;
    const std::uint32_t count = Le(&bytes[8], 4);
    // The count must fit the size with nothing left over: 278 bytes leave 262, which is 2 records
    // of 131. This also keeps the loop below inside the buffer.
    if ((bytes.size() - kQcnHead - 4) / kQcnRecord != count || (bytes.size() - kQcnHead - 4) % kQcnRecord != 0)
        return kQcnFileMalformed;
    if (Crc32(bytes.data(), bytes.size() - 4) != Le(&bytes[bytes.size() - 4], 4))
        return kQcnFileMalformed;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* p = &bytes[kQcnHead + i * kQcnRecord];
        QCN_RECORD r;
        r.item = static_cast<std::uint16_t>(Le(p, 2));
        r.index = p[2];
        std::copy(p + 3, p + kQcnRecord, r.data.begin());
        records->push_back(r);
    }
    return kQcnOk;
}

std::unique_ptr<IQmslLibrary> MakeOwnQmslLibrary()
{
    return std::make_unique<OwnQmsl>();
}

}  // namespace corv::kestrow
