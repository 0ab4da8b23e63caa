/*
 * Copies a module's NV items into a file of fixed-size records and writes them back, with AT
 * commands over the engine's port. Backup and restore both begin with Begin_Nv_Run, which opens
 * the port and reads the item limits; after that the run itself owns closing the port. Backup
 * takes the items in batches: first the data, then the parameters of the items that have data,
 * then the records, whose layout depends on those parameters. Restore goes record by record and
 * asks the module for the parameters again, because a record does not hold its data length.
 * Failures travel as a false result plus a text in m_engine.statusText, which some methods send at
 * once and others leave to their caller.
 */
#include "kestrow/engines/qualcomm/nv_at.h"
#include "platform/bounded_file.h"
#include "platform/replace_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace corv::kestrow {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// One round of 20 commands with the 10 ms pause after each takes at least 200 ms, which fits
// inside the one-second resend period.
constexpr std::size_t kBatchSize = 20;
// Counted from the start of a phase and not extended by replies, so an unanswered item is asked
// about five times before the phase gives up.
constexpr auto kPhaseLimit = 5s;
constexpr auto kResendPeriod = 1s;
constexpr std::uint32_t kNvAtBaudRate = 115200;

// The result is cut at 511 characters. Long values such as NV hex data are therefore appended to
// the result by the caller and not passed through the format.
std::string Text(const char* format, auto... values)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

}  // namespace

// The result is false in every case, so a caller can fail with "return Fail(...)". With `send`
// false the text only waits in statusText, and a caller further up sends it by passing statusText
// back in with `send` true.
bool CNvAtBackup::Fail(const std::string& text, bool send)
{
    m_engine.statusText = text;
    if (send)
        m_engine.Send_Status(text);
    return false;
}

// Replaces statusText but sends nothing. A caller that wants the stop shown at once has to send
// that text itself, as the restore loop does through Fail.
bool CNvAtBackup::Stopped()
{
    if (!m_engine.Stop_Requested())
        return false;
    m_engine.statusText = "Operation has been stopped!";
    return true;
}

bool CNvAtBackup::Open_Port()
{
    // The AT commands go at 115200 whatever the run's own rate is: only the two port objects take it, so a
    // download later in the same run still switches and flashes the module at the run's rate.
    m_engine.Load_Com_Params();
    m_engine.comSync.baudRate = kNvAtBaudRate;
    m_engine.comThr.baudRate = kNvAtBaudRate;
    return m_engine.COM_PORT_OPEN();
}

// The reply is filled in even when Query reports failure. The callers here ignore the returned
// value and judge by the reply text, so an empty or partial answer has to be caught by their own
// checks.
bool CNvAtBackup::Collect(const std::string& command, bool crOnly, int seconds, std::string* reply)
{
    const std::string line = command + (crOnly ? "\r" : "\r\n");
    std::vector<std::uint8_t> bytes;
    const bool ok = m_engine.Query(reinterpret_cast<const std::uint8_t*>(line.data()),
                                   static_cast<std::uint32_t>(line.size()), seconds, &bytes);
    reply->assign(bytes.begin(), bytes.end());
    return ok;
}

// Does not wait for an answer, unlike Collect. That lets Run_Batch_Phase have many commands
// outstanding and pick up the replies through Received as they come.
bool CNvAtBackup::Write_Command(const std::string& command)
{
    const std::string line = command + "\r";
    return m_engine.WRITE_MULTI_BYTE(reinterpret_cast<const std::uint8_t*>(line.data()),
                                     static_cast<std::uint32_t>(line.size()));
}

// A failed read gives an empty string, the same as no data yet. The batch loop counts on the bytes
// staying in the port's buffer until DEL_BYTE removes them, so a half-received reply is seen
// again, longer, on the next pass.
std::string CNvAtBackup::Received()
{
    std::vector<std::uint8_t> bytes;
    if (!m_engine.READ_BYTE(&bytes))
        return {};
    return std::string(bytes.begin(), bytes.end());
}

// Drops bytes from the buffer of the port object that commType selects; with another commType
// nothing is removed.
void CNvAtBackup::DEL_BYTE(std::size_t count)
{
    if (m_engine.commType == 0)
        PKT_BUFF_DEL_DATA(&m_engine.comSync.pktBuff, static_cast<std::uint32_t>(count));
    else if (m_engine.commType == 1)
        m_engine.comThr.BufferDiscard(m_engine.comThr.recvBuffer, static_cast<int>(count));
}

// Repeats a one-second query until "OK" shows up. The time is checked between queries, so the last
// one can run past `seconds`. ATE1 turns command echo on, so "OK" is searched for anywhere in the
// reply and not expected at its start. A failure text stays in statusText unsent.
bool CNvAtBackup::Send_AT_In_AT(int seconds)
{
    m_engine.Send_Status("Send at in at......");
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(seconds)) {
        if (Stopped())
            return false;
        std::string reply;
        Collect("ATE1", false, 1, &reply);
        if (reply.size() >= 2 && reply.find("OK") != std::string::npos)
            return true;
        std::this_thread::sleep_for(1ms);
    }
    m_engine.statusText = "FAIL, Send_AT_In_AT, Query byte timeout!";
    return false;
}

bool CNvAtBackup::Read_Nv_Max_Item_Max_Len_In_AT(NvLimits* limits)
{
    m_engine.Send_Status("Read Nv max item and len......");
    std::string reply;
    Collect("AT+JNVR=?", false, 3, &reply);
    // Checked before the reply is parsed, so a stop during the query is reported as a stop and not
    // as a bad reply.
    if (Stopped())
        return Fail(m_engine.statusText, true);
    const NvLimitsReading r = ParseNvLimitsReply(reply);
    if (!r.limits)
        return Fail(r.error, true);
    *limits = *r.limits;
    return true;
}

// There are three outcomes: true with the hex text and its length, true with length -1 when the
// module answers ERROR, and false when no usable reply came. A caller must look at `length` before
// it uses `hex`, which is left unchanged on ERROR.
bool CNvAtBackup::Read_Nv_Item_Data_In_AT(int item, int index, std::string* hex, int* length)
{
    m_engine.Send_Status(Text("Read Nv item %d - %d", item, index));
    std::string reply;
    Collect(Text("AT+JNVR=%d,%d", item, index), false, 2, &reply);
    if (reply.empty())
        return Fail("FAIL, Read_Nv_Item_Data_In_AT, No data!", true);
    // ERROR is a normal answer here: Write_Batch reads indexes upward until it gets one, and takes
    // it as the end of the item.
    if (reply.find("ERROR") != std::string::npos) {
        *length = -1;
        return true;
    }
    if (reply.find("OK") == std::string::npos)
        return Fail("FAIL, Read_Nv_Item_Data_In_AT, No rsp ok data!", true);
    // The tag with its colon, space and quote is 8 characters long. For +JNVR: "0A1B" the tag is
    // at 0 and the closing quote at 12, so the hex has 12 - 0 - 8 = 4 characters. An echoed
    // command cannot match, since it has "=" after the name.
    const auto open = reply.find("+JNVR: \"");
    const auto close = open == std::string::npos ? open : reply.find('"', open + 8);
    // The two npos tests must stay ahead of the subtraction, which means something only when both
    // positions were found.
    if (open == std::string::npos || close == std::string::npos || close - open - 8 > kMaxNvHexChars)
        return Fail("FAIL, Read_Nv_Item_Data_In_AT, No right key data!", true);
    *hex = reply.substr(open + 8, close - open - 8);
    *length = static_cast<int>(hex->size());
    return true;
}

bool CNvAtBackup::Read_Nv_Item_Params_In_AT(int item, int* p3, int* p4)
{
    std::string reply;
    Collect(Text("AT+JNVR=%d", item), false, 2, &reply);
    if (reply.empty())
        return Fail("FAIL, Read_Nv_Item_Params_In_AT, No data!", true);
    if (reply.find("OK") == std::string::npos)
        return Fail("FAIL, Read_Nv_Item_Params_In_AT, No rsp ok data!", true);
    // An echoed "AT+JNVR=5" does not match because of the colon. From a reply line "+JNVR:
    // 5,1,2,64" the numbers are 5, 1, 2 and 64, giving p3 = 2 and p4 = 64.
    const auto tag = reply.find("+JNVR:");
    if (tag == std::string::npos)
        return Fail("FAIL, Read_Nv_Item_Params_In_AT, No right key data!", true);
    // Digits, commas and the line end make the four numbers; anything else is skipped.
    long long numbers[4] = {};
    long long value = 0;
    bool digits = false;
    int count = 0;
    for (std::size_t i = tag + 6; i < reply.size() && count < 4; ++i) {
        const char c = reply[i];
        if (c >= '0' && c <= '9') {
            // Further digits are dropped once the value has ten, so a long run of digits cannot
            // overflow the long long.
            if (value < 1000000000)
                value = value * 10 + (c - '0');
            digits = true;
        } else if (c == ',' || c == '\r' || c == '\n') {
            // A number counts only when a comma or line end closes it and it had a digit, so an
            // empty field adds nothing: "5,,2,64" gives three numbers and fails the count check
            // below.
            if (digits)
                numbers[count++] = value;
            value = 0;
            digits = false;
            // The numbers must all stand on the tag's own line; digits on later lines are not
            // taken in.
            if (c != ',')
                break;
        }
    }
    if (count < 4)
        return Fail(Text("FAIL, Read_Nv_Item_Params_In_AT, Params count (%d) is wrong!", count), true);
    *p3 = static_cast<int>(numbers[2]);
    *p4 = static_cast<int>(numbers[3]);
    return true;
}

// A false result means there was no recognisable answer, and its text is left unsent for the
// caller. A refusal by the module is not a failure at this level, so the restore can count it and
// go on.
bool CNvAtBackup::Write_Nv_Item_Data_In_AT(int item, int index, const std::string& hex, bool* refused)
{
    m_engine.Send_Status(Text("Write Nv item %d - %d", item, index));
    std::string reply;
    Collect(Text("AT+JNVW=%d,%d,", item, index) + "\"" + hex + "\"", true, 3, &reply);
    if (reply.empty())
        return Fail(Text("FAIL, Write_Nv_Item_Data_In_AT, Item(%d) index(%d) no data!", item, index), false);
    if (reply.find("OK") != std::string::npos) {
        *refused = false;
        return true;
    }
    if (reply.find("ERROR") != std::string::npos) {
        *refused = true;
        return true;
    }
    return Fail(Text("FAIL, Write_Nv_Item_Data_In_AT, Item(%d) index(%d) no right rsp!", item, index), false);
}

// Keeps several commands in flight and matches replies by content, not by order. The phase ends
// when `handle` returns a value, on a stop, on a failed write, on a malformed reply or at the time
// limit.
bool CNvAtBackup::Run_Batch_Phase(const std::string& timeoutText, const std::function<std::string()>& commands,
                                  const std::function<NvParse(const std::string& received, std::size_t* consumed)>& parse,
                                  const std::function<std::string()>& malformedText,
                                  const std::function<std::optional<bool>()>& handle)
{
    // Repeated commands can leave late answers from an earlier phase in the buffer; they would
    // otherwise be parsed as replies of this one.
    m_engine.Clear_Com_Rx_Buffer();
    const auto start = Clock::now();
    // Set one period back so that the first pass sends at once.
    auto lastSend = start - kResendPeriod;
    for (;;) {
        if (Stopped())
            return false;
        if (Clock::now() - start > kPhaseLimit)
            return Fail(timeoutText, true);
        // The commands go out together; the ones still unanswered again once a second.
        if (Clock::now() - lastSend >= kResendPeriod) {
            lastSend = Clock::now();
            // `commands` must return an empty string at the end of a round, or this loop would not
            // end. Items answered since the last round are skipped, because the batch is looked at
            // anew on each call.
            for (std::string command = commands(); !command.empty(); command = commands()) {
                if (!Write_Command(command))
                    return Fail(m_engine.Com_Error_Text(), true);
                std::this_thread::sleep_for(10ms);
            }
        }
        std::size_t consumed = 0;
        const NvParse state = parse(Received(), &consumed);
        // Nothing is deleted here: the partial reply stays in the buffer and is parsed again with
        // whatever arrives next.
        if (state == NvParse::Incomplete) {
            std::this_thread::sleep_for(5ms);
            continue;
        }
        // Removed before the state is looked at, so bytes that are neither a reply nor malformed
        // also leave the buffer and cannot hold up what follows them.
        DEL_BYTE(consumed);
        if (state == NvParse::Malformed)
            return Fail(malformedText(), true);
        if (state != NvParse::Reply)
            continue;
        // The condition tests whether there is a value, not what it is: an optional holding false
        // ends the phase as failed, while an empty one keeps it waiting.
        if (const std::optional<bool> end = handle())
            return *end;
    }
}

namespace {

// Hands out the command of each batch item that `waiting` picks, one per call, then "" once, and starts
// over on the next round.
std::function<std::string()> WaitingCommands(const std::vector<CNvAtBackup::BatchItem>& batch,
                                             std::function<bool(const CNvAtBackup::BatchItem&)> waiting,
                                             std::function<std::string(const CNvAtBackup::BatchItem&)> command)
{
    // The position sits behind a shared_ptr because std::function may copy the lambda, and copies
    // must go on from the same place. The batch is held by reference and must outlive the returned
    // function. With items 0, 1, 2 and item 1 answered, the calls give the commands for 0 and 2,
    // then "", then 0 again.
    auto next = std::make_shared<std::size_t>(0);
    return [&batch, next, waiting = std::move(waiting), command = std::move(command)]() -> std::string {
        while (*next < batch.size()) {
            const CNvAtBackup::BatchItem& b = batch[(*next)++];
            if (waiting(b))
                return command(b);
        }
        *next = 0;
        return {};
    };
}

}  // namespace

// Asks for index 0 of each item and stores the result in `state` and `hex`. The parse and handle
// functions share `r`: the first fills it and the second reads it right after, for the same reply.
bool CNvAtBackup::Read_Batch_Data(std::vector<BatchItem>& batch)
{
    NvDataReply r;
    return Run_Batch_Phase(
        Text("FAIL, BACKUP_QCN_IN_AT, Item send(%d), Read item data timeout!", static_cast<int>(batch.size())),
        WaitingCommands(batch, [](const BatchItem& b) { return b.state == 0; },
                        [](const BatchItem& b) { return Text("AT+JNVR=%d,%d", b.item, 0); }),
        [&r](const std::string& received, std::size_t* consumed) {
            r = ParseNvDataReply(received);
            *consumed = r.consumed;
            return r.state;
        },
        [] { return std::string("ERROR, BACKUP_QCN_IN_AT, Item data reply is malformed!"); },
        [&]() -> std::optional<bool> {
            m_engine.Send_Status(Text("Read Nv item %d - %d", r.item, r.index));
            for (BatchItem& b : batch) {
                // Replies for another index or for an item outside the batch change nothing. A
                // second answer to a repeated command just overwrites the first.
                if (b.item != r.item || r.index != 0)
                    continue;
                if (r.refused) {
                    b.state = -1;
                } else if (r.hex.size() < 2) {
                    // A count of 0 must not reach `state`, where it would mean the item is still
                    // waiting, and a single hex digit is not a whole byte. Both end the backup.
                    return Fail(Text("ERROR, BACKUP_QCN_IN_AT, Item(%d, %d) data count(%d) is wrong!", r.item,
                                     r.index, static_cast<int>(r.hex.size())), true);
                } else {
                    b.state = static_cast<int>(r.hex.size());
                    b.hex = r.hex;
                }
            }
            bool done = true;
            for (const BatchItem& b : batch)
                done = done && b.state != 0;
            return done ? std::optional<bool>(true) : std::nullopt;
        });
}

// Works on the `state` left by Read_Batch_Data. Items with data are marked -2 and asked for; the
// others keep p3 = -1, which makes Write_Batch pass over them.
bool CNvAtBackup::Read_Batch_Params(std::vector<BatchItem>& batch)
{
    int marked = 0;
    for (BatchItem& b : batch)
        if (b.state >= 2) {
            b.p3 = b.p4 = -2;
            ++marked;
        }
    // Without this return the phase would send nothing, get no reply to handle and run into its
    // timeout.
    if (marked == 0)
        return true;
    NvParamsReply r;
    return Run_Batch_Phase(
        Text("ERROR, BACKUP_QCN_IN_AT, Read params send(%d) timeout!", marked),
        WaitingCommands(batch, [](const BatchItem& b) { return b.p3 == -2; },
                        [](const BatchItem& b) { return Text("AT+JNVR=%d", b.item); }),
        [&r](const std::string& received, std::size_t* consumed) {
            r = ParseNvParamsReply(received);
            *consumed = r.consumed;
            return r.state;
        },
        [&r] { return Text("FAIL, Get_AT_Nv_Item_Params, Params count (%d) is wrong!", r.count); },
        [&]() -> std::optional<bool> {
            for (BatchItem& b : batch)
                if (b.item == r.item && b.p3 == -2) {
                    b.p3 = r.p3;
                    b.p4 = r.p4;
                }
            bool done = true;
            for (const BatchItem& b : batch) {
                done = done && b.p3 != -2;
                // p4 counts bytes and `state` counts hex digits, so the two must agree: p4 = 64
                // needs 128 digits. The largest block that passes is 128 bytes, or 256 digits.
                if (b.p3 >= 0 && (b.p4 * 2 != b.state || b.p4 > 128 || b.state > 256))
                    return Fail(Text("ERROR, BACKUP_QCN_IN_AT, Item(%d), index(%d), P4(%d), HexCnt(%d), Error 1!",
                                     b.item, 0, b.p4, b.state), true);
            }
            return done ? std::optional<bool>(true) : std::nullopt;
        });
}

// Turns each item with data into records. An item with p3 = 0 gives one record from the hex
// already read; any other gives one record per index, with index 0 from the batch and the rest
// read here one at a time.
bool CNvAtBackup::Write_Batch(std::vector<BatchItem>& batch, std::FILE* file)
{
    for (BatchItem& b : batch) {
        if (b.p3 == -1)
            continue;
        const bool indexed = b.p3 != 0;
        std::string hex = b.hex;
        for (int index = 0;; ++index) {
            const int count = static_cast<int>(hex.size());
            // An indexed record spends one byte of its block on the index, so it holds at most 127
            // data bytes, or 254 digits. Each index must have the same length p4, because the
            // restore applies a single p4 to all records of an item.
            if (indexed && (b.p4 * 2 != count || b.p4 >= 128 || count >= 256))
                return Fail(Text("ERROR, BACKUP_QCN_IN_AT, Item(%d), index(%d), P4(%d), HexCnt(%d), Error 2!", b.item,
                                 index, b.p4, count), true);
            const auto bytes = NvHexToBytes(hex);
            if (!bytes)
                return Fail(Text("FAIL, BACKUP_QCN_IN_AT, Nv item %d index %d data count (%d) is wrong!", b.item, index,
                                 count), true);
            const auto record = MakeNvkRecord(static_cast<std::uint16_t>(b.item), indexed, index, *bytes);
            if (!record)
                return Fail(Text("ERROR, BACKUP_QCN_IN_AT, Item(%d), index(%d), P4(%d), HexCnt(%d), Error 2!", b.item,
                                 index, b.p4, count), true);
            // A failed write names why (a full disk, the file-size limit).
            if (std::fwrite(record->data(), 1, 3, file) != 3)
                return Fail(std::string("FAIL, BACKUP_QCN_IN_AT, Write head data fail! ") + std::strerror(errno), true);
            if (std::fwrite(record->data() + 3, 1, kNvkBlockSize, file) != kNvkBlockSize)
                return Fail(std::string(indexed ? "FAIL, BACKUP_QCN_IN_AT, Write data 2 block fail! "
                                                : "FAIL, BACKUP_QCN_IN_AT, Write data 1 block fail! ") +
                                std::strerror(errno),
                            true);
            if (!indexed)
                break;
            int length = 0;
            // Overwrites `hex` with the next index's data, which the next turn checks and writes.
            // A failure has already been sent by the read itself.
            if (!Read_Nv_Item_Data_In_AT(b.item, index + 1, &hex, &length))
                return false;
            if (length == -1)
                break;
            if (length > 256 || length % 2 != 0)
                return Fail(Text("FAIL, BACKUP_QCN_IN_AT, Nv item %d index %d data count (%d) is wrong!", b.item,
                                 index + 1, length), true);
        }
        b.hex.clear();
    }
    return true;
}

// The order is fixed: the data phase decides which items need parameters, and the parameters
// decide how the records are laid out. The first failure stops the chain.
bool CNvAtBackup::Backup_Batch(std::vector<BatchItem>& batch, std::FILE* file)
{
    return Read_Batch_Data(batch) && Read_Batch_Params(batch) && Write_Batch(batch, file);
}

namespace {

struct PortCloser {
    CDownload_Qualcomm& e;
    ~PortCloser() { e.COM_PORT_CLOSE(); }
};

}  // namespace

// The guard is created after the port has opened, so a failed open does not close anything. Limits
// below 1 count as failure and close the port again.
bool CNvAtBackup::Begin_Nv_Run(const NvRunTexts& texts, NvLimits* limits)
{
    m_engine.Send_Progress_Pos(0, 1);
    if (!Open_Port())
        return Fail(m_engine.Com_Error_Text() + texts.openError, true);
    // Closed again here on failure; once the limits are good, the run closes it when it ends.
    struct CloseOnFailure {
        CDownload_Qualcomm& e;
        bool keep = false;
        ~CloseOnFailure()
        {
            if (!keep)
                e.COM_PORT_CLOSE();
        }
    } guard{m_engine};
    if (!Read_Nv_Max_Item_Max_Len_In_AT(limits))
        return false;
    if (limits->maxItem < 1)
        return Fail(Text(texts.maxItem, limits->maxItem), true);
    if (limits->maxLength < 1)
        return Fail(Text(texts.maxLength, limits->maxLength), true);
    guard.keep = true;
    return true;
}

bool CNvAtBackup::BACKUP_QCN_IN_AT(const QC_FILE_ITEM& item)
{
    NvLimits limits;
    if (!Begin_Nv_Run({" [Backup qcn in at port open]", "ERROR, BACKUP_QCN_IN_AT, Max item (%d) is wrong!",
                       "ERROR, BACKUP_QCN_IN_AT, Max len (%d) is wrong!"},
                      &limits))
        return false;
    PortCloser closer{m_engine};

    // The backup is written in one save (platform/replace_file.h): it takes the target's name only when it is
    // complete (the format has no count or checksum, so a cut-off file would later restore as if it were whole),
    // through a link, keeping an existing backup whole on any failure; a read-only backup, a folder or a FIFO at
    // the target is refused and left as it is. Nothing else beside the target is touched.
    const std::filesystem::path target = item.path;
    const std::string createText = Text("FAIL, BACKUP_QCN_IN_AT, Create %s.nvk file failed!", item.name.c_str());
    // Tells a failure that the batch has already reported from one of the file itself, so that its
    // text is not replaced by the create error below.
    bool told = false;
    const Status saved = ReplaceFileWith(
        target,
        [&](int fd) -> Status {
            // fclose also closes the descriptor beneath the stream. The duplicate takes that, and
            // the descriptor passed in stays open for ReplaceFileWith.
            const int own = ::dup(fd);
            std::FILE* file = own < 0 ? nullptr : ::fdopen(own, "wb");
            if (!file) {
                // Saved at once, since close may change errno.
                const int err = errno;
                if (own >= 0)
                    ::close(own);
                return Error::FromErrno(target.string(), err);
            }
            bool ok = true;
            // Item numbers run from 0 up to and including maxItem. With maxItem = 45 the batches
            // start at 0, 20 and 40 and hold 20, 20 and 6 items.
            for (int start = 0; ok && start <= limits.maxItem;) {
                std::vector<BatchItem> batch;
                for (int n = start; n <= limits.maxItem && batch.size() < kBatchSize; ++n) {
                    BatchItem b;
                    b.item = n;
                    batch.push_back(b);
                }
                ok = Backup_Batch(batch, file);
                start += static_cast<int>(batch.size());
                if (ok)
                    m_engine.Send_Progress_Pos(static_cast<std::uint64_t>(start),
                                               static_cast<std::uint64_t>(limits.maxItem));
            }
            // Buffered data may fail to reach the disk only at this point, so the flush result
            // decides whether the save counts as complete. Its errno is kept before fclose can
            // change it.
            const bool flushed = std::fflush(file) == 0;
            const int err = errno;
            std::fclose(file);
            if (!ok) {
                // The batch has told its failure already.
                told = true;
                // The error makes the save fail so that an incomplete backup does not take the
                // target's name. Its text is not shown, because `told` is set.
                return Error::Make(ErrorKind::Cancelled, "backup stopped");
            }
            if (!flushed)
                return Error::FromErrno(target.string(), err);
            return {};
        },
        0666);
    if (!saved) {
        if (told)
            return false;
        return Fail(createText + " " + saved.error().text, true);
    }
    m_engine.Send_Status(Text("Save nv data as %s successfully. %s", item.name.c_str(), item.path.c_str()));
    return true;
}

// Writes records as it reads them and undoes nothing: when a later record ends the run, the
// earlier ones are already in the module.
bool CNvAtBackup::RESTORE_QCN_IN_AT(const QC_FILE_ITEM& item)
{
    NvLimits limits;
    if (!Begin_Nv_Run({", RESTORE_QCN_IN_AT", "ERROR, RESTORE_QCN_IN_AT, Max item(%d) is wrong!",
                       "ERROR, RESTORE_QCN_IN_AT, Max len(%d) is wrong!"},
                      &limits))
        return false;
    PortCloser closer{m_engine};

    // Opened without waiting: a FIFO, a device or a folder in the file's place is refused with what it is.
    std::FILE* file = nullptr;
    if (auto opened = OpenRegularFileForReading(item.path); opened) {
        file = *opened;
    } else {
        std::string text = Text("FAIL, RESTORE_QCN_IN_AT, Open %s.nvk file failed!", item.name.c_str());
        text += " " + opened.error().text;
        return Fail(text, true);
    }
    struct FileCloser {
        std::FILE* f;
        ~FileCloser() { std::fclose(f); }
    } fileCloser{file};

    // An item number from a record lies between 0 and 65535, so -1 makes the first record ask for
    // its parameters.
    int previousItem = -1, p3 = 0, p4 = 0;
    int records = 0, refusedRecords = 0;
    for (;;) {
        if (Stopped())
            return Fail(m_engine.statusText, true);
        NvkRecord record{};
        const std::size_t n = std::fread(record.data(), 1, record.size(), file);
        // Zero bytes can mean the end of the file or a read error; only ferror tells them apart.
        if (n == 0) {
            if (std::ferror(file))
                return Fail("FAIL, RESTORE_QCN_IN_AT, Read nvk file failed!", true);
            break;
        }
        if (n != kNvkRecordSize)
            return Fail(Text("FAIL, RESTORE_QCN_IN_AT, Read nvk file byte(%d) is wrong!", static_cast<int>(n)), true);
        if (record[0] != kNvkMark)
            return Fail(Text("FAIL, RESTORE_QCN_IN_AT, NVK file head byte(0x%X) is wrong!", record[0]), true);
        // The low byte comes first: 0x34 followed by 0x12 is item 0x1234, or 4660.
        const int nvItem = record[1] | record[2] << 8;
        // Consecutive records of one item share a single parameter query; p3 and p4 keep their
        // values between turns.
        if (nvItem != previousItem) {
            if (!Read_Nv_Item_Params_In_AT(nvItem, &p3, &p4))
                return false;
            previousItem = nvItem;
        }
        // The length comes from the module, not from the file: it must fit the record's block.
        const bool indexed = p3 != 0;
        // This bound keeps the span below inside the record: 127 bytes from offset 4 and 128 bytes
        // from offset 3 both end at byte 131.
        if (p4 < 0 || p4 > (indexed ? 127 : 128))
            return Fail(Text("FAIL, RESTORE_QCN_IN_AT, Item(%d) P4(%d) is wrong!", nvItem, p4), true);
        // In an indexed record byte 3 is the index and the data starts at byte 4; otherwise the
        // data starts at byte 3 and index 0 is used.
        const int index = indexed ? record[3] : 0;
        const std::uint8_t* data = record.data() + (indexed ? 4 : 3);
        bool refused = false;
        if (!Write_Nv_Item_Data_In_AT(nvItem, index,
                                      NvBytesToHex(std::span<const std::uint8_t>(data, static_cast<std::size_t>(p4))),
                                      &refused))
            return Fail(m_engine.statusText, true);
        ++records;
        // A refusal does not stop the loop, so the remaining records still get written; the count
        // decides the result after the last one.
        refusedRecords += refused ? 1 : 0;
        m_engine.Send_Progress_Pos(static_cast<std::uint64_t>(nvItem), static_cast<std::uint64_t>(limits.maxItem));
    }
    // A record the module refused is not restored: the run says so instead of reporting success.
    if (refusedRecords > 0)
        return Fail(Text("FAIL, RESTORE_QCN_IN_AT, Module refused %d of %d records!", refusedRecords, records), true);
    m_engine.Send_Status("Restore nv data to module successfully");
    return true;
}

}  // namespace corv::kestrow
