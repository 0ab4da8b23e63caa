// The boot monitor's frames on the engine's port: building, writing, collecting and finding answers.
#include "kestrow/engines/rda/download_rda.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

namespace corv::kestrow {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Waits up to `pass` for the port to have input, so a pass ends as soon as bytes arrive.
void AwaitInput(const SIMPLE_COM& port, std::chrono::milliseconds pass)
{
    if (!port.hComm) {
        std::this_thread::sleep_for(pass);
        return;
    }
    pollfd p{port.hComm->Fd(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(pass.count())) < 0 && errno == EINTR)
        return;
}

bool IsEvent(const RdaFrame& frame, std::uint32_t code)
{
    if (frame.type != kRdaTypeEvent || frame.data.size() != 4)
        return false;
    std::uint32_t v = frame.data[0] | frame.data[1] << 8 | frame.data[2] << 16 | static_cast<std::uint32_t>(frame.data[3]) << 24;
    return v == code;
}

}  // namespace

bool CDownload_RDA::PKT_ADD_ESC_BYTE(std::uint8_t byte, PKT_BUFF* buffer)
{
    if (Rda_Needs_Escape(byte)) {
        std::uint8_t pair[2] = {kRdaEscape, static_cast<std::uint8_t>(~byte)};
        return PKT_BUFF_ADD_DATA(2, buffer, pair);
    }
    return PKT_BUFF_ADD_DATA(1, buffer, &byte);
}

namespace {

// Appends the parts of one frame to txPkt in order and remembers the number of the first part that did
// not fit, for the builder's failure text.
class FrameWriter {
public:
    FrameWriter(CDownload_RDA& engine, std::uint32_t size) : m_engine(engine)
    {
        // Room for every byte escaped: whether a frame can be sent must not depend on the data it carries.
        PKT_BUFF_FREE(&engine.txPkt);
        PKT_BUFF_CALLOC(&engine.txPkt, Rda_Frame_Room(size));
        const std::uint8_t flag = kRdaStartFlag;
        if (!PKT_BUFF_ADD_DATA(1, &engine.txPkt, &flag))
            m_failedPart = 1;
        Add(2, static_cast<std::uint8_t>(size >> 8));
        Add(3, static_cast<std::uint8_t>(size));
        Add(4, kRdaFlowByte);
    }
    // A byte of the frame; payload bytes (parts 5 to 10) count into the check byte.
    void Add(int part, std::uint8_t byte)
    {
        if (m_failedPart != 0)
            return;
        if (part >= 5 && part < 14)
            m_check ^= byte;
        if (!m_engine.PKT_ADD_ESC_BYTE(byte, &m_engine.txPkt))
            m_failedPart = part;
    }
    // 0 when the whole frame fits, else the number of the part that did not.
    int Finish()
    {
        Add(14, m_check);
        return m_failedPart;
    }

private:
    CDownload_RDA& m_engine;
    std::uint8_t m_check = kRdaFlowByte;
    int m_failedPart = 0;
};

}  // namespace

bool CDownload_RDA::PKT_CMD_LOAD_BYTE(std::uint8_t data, std::uint32_t address, std::uint8_t command)
{
    FrameWriter frame(*this, 7);
    frame.Add(5, command);
    for (int k = 0; k < 4; ++k)
        frame.Add(6 + k, static_cast<std::uint8_t>(address >> (8 * k)));
    frame.Add(10, data);
    if (int part = frame.Finish(); part != 0)
        return Fail(Format_Text("PKT_CMD_LOAD_BYTE, Error:%d", part));
    return true;
}

bool CDownload_RDA::PKT_CMD_LOAD_DWORD(const std::uint32_t* words, std::uint32_t count, std::uint32_t address,
                                       std::uint8_t command)
{
    if (count == 0 || count > kRdaMaxFrameDwords)
        return Fail(Format_Text("PKT_CMD_LOAD_DWORD, %u words do not fit one frame!", count));
    FrameWriter frame(*this, 4 * count + 6);
    frame.Add(5, command);
    for (int k = 0; k < 4; ++k)
        frame.Add(6, static_cast<std::uint8_t>(address >> (8 * k)));
    for (std::uint32_t i = 0; i < count; ++i)
        for (int k = 0; k < 4; ++k)
            frame.Add(10, static_cast<std::uint8_t>(words[i] >> (8 * k)));
    if (int part = frame.Finish(); part != 0)
        return Fail(Format_Text("PKT_CMD_LOAD_DWORD, Error:%d", part));
    return true;
}

bool CDownload_RDA::WRITE_PKT()
{
    if (!comSimple.hComm || txPkt.ucp_Buff == nullptr) {
        comSimple.errorText = Format_Text("FATL, WriteFile Error = %d", EBADF);
        return false;
    }
    // One blocking write of the whole frame; the deadline leaves the line three times the time the frame
    // needs at the port's rate, and never less than five seconds.
    const std::uint32_t length = txPkt.Data_Length;
    const std::uint32_t baud = std::max<std::uint32_t>(comSimple.baudRate, 1200);
    auto lineTime = std::chrono::milliseconds(static_cast<std::uint64_t>(length) * 10 * 1000 / baud);
    auto timeout = std::max<std::chrono::milliseconds>(5s, 3 * lineTime);
    auto written = comSimple.hComm->Write(std::span<const std::uint8_t>(txPkt.ucp_Buff, length), timeout);
    if (!written) {
        comSimple.errorText = Format_Text("FATL, WriteFile Error = %d", written.error().code);
        return false;
    }
    if (*written != length) {
        comSimple.errorText = Format_Text("FATL, WriteFile Error = %d", ETIMEDOUT);
        return false;
    }
    return true;
}

bool CDownload_RDA::Write_REG(std::uint8_t value, std::uint32_t reg)
{
    if (!PKT_CMD_LOAD_BYTE(value, reg, kRdaCmdWriteReg))
        return false;
    if (!WRITE_PKT())
        return Fail("Write_REG, WRITE_PKT, Fail!");
    return true;
}

bool CDownload_RDA::Write_DWORD(std::uint32_t value, std::uint32_t address)
{
    if (!PKT_CMD_LOAD_DWORD(&value, 1, address, kRdaCmdWriteWord))
        return false;
    if (!WRITE_PKT())
        return Fail("Write_DWORD, WRITE_PKT, Fail!");
    return true;
}

bool CDownload_RDA::Write_DWORD_BLOCK(std::uint32_t address, const std::uint32_t* words, std::uint32_t count)
{
    if (!PKT_CMD_LOAD_DWORD(words, count, address, kRdaCmdWriteBlock))
        return false;
    if (!WRITE_PKT())
        return Fail("Write_DWORD_BLOCK, WRITE_PKT, Fail!");
    return true;
}

bool CDownload_RDA::READ_PKT()
{
    if (!comSimple.hComm)
        return true;
    auto waiting = comSimple.hComm->InputWaiting();
    if (!waiting || *waiting == 0)
        return true;
    const std::size_t expected = *waiting;
    std::vector<std::uint8_t> bytes(expected);
    std::size_t read = 0;
    auto got = comSimple.hComm->ReadSome(bytes);
    if (got) {
        read = *got;
    } else {
        comSimple.errorText = Format_Text("FAIL, ReadFile Error = %d", got.error().code);
    }
    if (read < expected)
        return Fail(Format_Text("ERROR, READ_PKT, Read byte fail, E = %zu, R = %zu!", expected, read));
    if (rxPkt.ucp_Buff == nullptr || !PKT_BUFF_ADD_DATA(static_cast<std::uint32_t>(read), &rxPkt, bytes.data()))
        return Fail("FAIL, READ_PKT, COM buff add byte error!");
    return true;
}

bool CDownload_RDA::Get_Data_From_Read_PKT(std::uint8_t* type, std::uint8_t* data, std::uint32_t capacity,
                                           std::uint32_t* length)
{
    RdaFrame frame;
    if (rxPkt.ucp_Buff == nullptr || !Rda_Find_Frame(rxPkt.ucp_Buff, rxPkt.Data_Length, &frame))
        return Fail("FAIL, Get data from read pkt, no flag!");
    // The frame goes, with everything before it.
    PKT_BUFF_DEL_DATA(&rxPkt, static_cast<std::uint32_t>(frame.end));
    *type = frame.type;
    auto n = static_cast<std::uint32_t>(std::min<std::size_t>(frame.data.size(), capacity));
    std::copy_n(frame.data.begin(), n, data);
    *length = static_cast<std::uint32_t>(frame.data.size());
    return true;
}

bool CDownload_RDA::Read_Rsp_PKT(int seconds, const std::function<bool(const RdaFrame&)>& wanted)
{
    // An answer is complete when a whole valid frame of the kind asked for has arrived, however many
    // bursts it came in; everything else is left in rxPkt for the caller.
    auto start = Clock::now();
    for (;;) {
        if (Stop_Requested())
            return Fail(kTextStopped);
        (void)READ_PKT();
        if (rxPkt.ucp_Buff != nullptr && rxPkt.Data_Length > 0) {
            const std::uint8_t* bytes = rxPkt.ucp_Buff;
            std::size_t length = rxPkt.Data_Length;
            RdaFrame frame;
            while (Rda_Find_Frame(bytes, length, &frame)) {
                if (!wanted || wanted(frame))
                    return true;
                bytes += frame.end;
                length -= frame.end;
            }
        }
        // A pulled cable answers nothing more: no use waiting out the time-out.
        if (Line_Hung_Up())
            return Fail("FAIL, Read rsp pkt");
        if (Clock::now() - start >= std::chrono::seconds(seconds))
            return Fail("FAIL, Read rsp pkt, timeout, no data!");
        AwaitInput(comSimple, 100ms);
    }
}

bool CDownload_RDA::Query_PKT(int seconds, const std::function<bool(const RdaFrame&)>& wanted)
{
    statusText.clear();
    if (comSimple.hComm)
        (void)comSimple.hComm->Flush(FlushQueue::Input);
    if (!WRITE_PKT())
        return Fail("FAIL, Query pkt, Write pkt, " + comSimple.errorText);
    if (rxPkt.ucp_Buff != nullptr)
        PKT_BUFF_DEL_ALL(&rxPkt);
    return Read_Rsp_PKT(seconds, wanted);
}

namespace {

bool ReadAnswer(const RdaFrame& frame, std::size_t length)
{
    return frame.type == kRdaTypeReadAnswer && frame.data.size() == length;
}

}  // namespace

bool CDownload_RDA::Read_DWORD(std::uint32_t address, std::uint32_t* value, int seconds)
{
    if (!PKT_CMD_LOAD_BYTE(kRdaReadRequestId, address, kRdaCmdReadWord))
        return false;
    if (!Query_PKT(seconds, [](const RdaFrame& f) { return ReadAnswer(f, 4); }))
        return false;
    std::uint8_t type = 0;
    std::uint8_t data[8] = {};
    std::uint32_t length = 0;
    while (Get_Data_From_Read_PKT(&type, data, sizeof data, &length)) {
        if (type == kRdaTypeReadAnswer && length == 4) {
            *value = data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
            return true;
        }
    }
    return false;
}

bool CDownload_RDA::Read_REG(std::uint8_t* value)
{
    if (!PKT_CMD_LOAD_BYTE(kRdaReadRequestId, 0, kRdaCmdReadReg))
        return false;
    if (!Query_PKT(3, [](const RdaFrame& f) { return ReadAnswer(f, 1); }))
        return false;
    std::uint8_t type = 0;
    std::uint8_t data[8] = {};
    std::uint32_t length = 0;
    while (Get_Data_From_Read_PKT(&type, data, sizeof data, &length)) {
        if (type == kRdaTypeReadAnswer && length == 1) {
            *value = data[0];
            return true;
        }
    }
    return false;
}

bool CDownload_RDA::Wait_DWORD(std::uint32_t code)
{
    // rxPkt is not emptied first: an event that came in earlier counts. Other frames are dropped.
    auto start = Clock::now();
    for (;;) {
        if (Stop_Requested())
            return Fail(kTextStopped);
        (void)READ_PKT();
        RdaFrame frame;
        while (rxPkt.ucp_Buff != nullptr && Rda_Find_Frame(rxPkt.ucp_Buff, rxPkt.Data_Length, &frame)) {
            PKT_BUFF_DEL_DATA(&rxPkt, static_cast<std::uint32_t>(frame.end));
            if (IsEvent(frame, code))
                return true;
        }
        if (Line_Hung_Up())
            return Fail("FAIL, Wait dword");
        if (Clock::now() - start >= 5s)
            return Fail("FAIL, Wait dword, timeout, no data!");
        AwaitInput(comSimple, 10ms);
    }
}

void CDownload_RDA::ClosePort()
{
    Close_Com_Simple(&comSimple);
}

}  // namespace corv::kestrow
