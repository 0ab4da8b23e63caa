// The download run: boot monitor set-up, the RAM-run loader, then the firmware through the loader's
// flash-programmer command slots.
#include "kestrow/engines/rda/download_rda.h"

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "kestrow/engines/common/notice.h"
#include "platform/bounded_file.h"

namespace corv::kestrow {
namespace {

using namespace std::chrono_literals;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A file the load took that has since become a FIFO or a device is not waited on.
// The file, or nothing with the reason after a blank in `reason`.
FilePtr OpenForRun(const std::string& path, std::string* reason)
{
    auto opened = OpenRegularFileForReading(path);
    if (!opened) {
        *reason = " " + opened.error().text;
        return nullptr;
    }
    return FilePtr(*opened);
}

// Boot monitor addresses.
constexpr std::uint32_t kAddrProbe = 0x01A24004;
constexpr std::uint32_t kAddrChipId = 0x01A24000;
constexpr std::uint32_t kAddrHostCtrl = 0xA1A25000;
constexpr std::uint32_t kAddrSysCtrl = 0x01A000A0;
constexpr std::uint32_t kAddrEbcConfigPtr = 0x81C00278;
constexpr std::uint32_t kEbcConfigMagic = 0xB0075EC7;
constexpr std::uint32_t kAddrEbcCs0 = 0x01A0440C;
constexpr std::uint32_t kAddrEbcCs1 = 0x01A04418;
constexpr std::uint32_t kAddrRamrunStart = 0x81C000A0;
constexpr std::uint32_t kAddrFpcInfoPtr = 0x81C0027C;
// A phase at this address holds the boot sector's parameters, never more than eight words.
constexpr std::uint32_t kAddrBootParams = 0x02000000;

// The loader's buffers are sized by the loader itself; a word frame carries at most kRdaMaxFrameDwords.
constexpr std::uint32_t kMaxBuffDwords = kRdaMaxFrameDwords;
constexpr std::uint32_t kRamrunBlockDwords = 1024;
// The FCS table lists chunks of this many words from each phase's start.
constexpr std::uint32_t kFcsChunkDwords = 0x2000;
constexpr std::uint32_t kEraseBytes = 0x10000;

bool IsHostModeEvent(const RdaFrame& frame)
{
    return frame.type == kRdaTypeEvent && frame.data.size() == 4 && frame.data[0] == 0x01 && frame.data[1] == 0x00 &&
           frame.data[2] == 0x00 && frame.data[3] == 0xFF;
}

}  // namespace

CDownload_RDA::CDownload_RDA()
{
    comSimple.xonChar = 0;
    comSimple.xoffChar = 0;
}

CDownload_RDA::~CDownload_RDA()
{
    ClosePort();
    PKT_BUFF_FREE(&txPkt);
    PKT_BUFF_FREE(&rxPkt);
}

bool CDownload_RDA::Fail(const std::string& text)
{
    statusText = text;
    if (text != kTextStopped && Line_Hung_Up()) {
        // The port as the page lists it: "COM<n> (<path>) hung up".
        const std::string reason = Format_Text("COM%d (%s) hung up", comPort, comSimple.hComm->Path().c_str());
        if (statusText.find(reason) == std::string::npos)
            statusText += " [" + reason + "]";
    }
    return false;
}

bool CDownload_RDA::Line_Hung_Up() const
{
    return comSimple.hComm && comSimple.hComm->HungUp();
}

void CDownload_RDA::Pause(std::chrono::milliseconds time)
{
    if (pauseHook)
        pauseHook(time);
    else
        std::this_thread::sleep_for(time);
}

void CDownload_RDA::SendProgressPos(double fraction)
{
    if (!ownerWnd)
        return;
    double clamped = std::clamp(fraction, 0.0, 1.0);
    ownerWnd->ProgressPos(channel, static_cast<int>(clamped * 1000.0));
}

void CDownload_RDA::Release_Run()
{
    ClosePort();
    PKT_BUFF_FREE(&txPkt);
    PKT_BUFF_FREE(&rxPkt);
}

int CDownload_RDA::Download_FW()
{
    return Run_Download(
        [this] {
            bytesSent = 0;
            if (!Is_Com_Port_Exist(comPort))
                Fail_Run(1, Format_Text("FAIL, Confirm com port %d fail! ", comPort) + Com_Port_Absence(comPort));
            PKT_BUFF_FREE(&txPkt);
            PKT_BUFF_FREE(&rxPkt);
            PKT_BUFF_CALLOC(&rxPkt, 4096);

            Send_Status("Open com port......");
            comSimple.comPort = comPort;
            comSimple.baudRate = baudRate;
            comSimple.flowMode = 2;
            comSimple.xonChar = 0x11;
            comSimple.xoffChar = 0x13;
            if (!Open_Com_Simple(&comSimple))
                Fail_Run(2, comSimple.errorText);

            Send_Status("Probe port......");
            if (!Probe_Port())
                Fail_Run(3);
            Send_Status("Lock XCPU......");
            if (!Lock_XCPU())
                Fail_Run(4);
            Send_Status("Enter Host Mode......");
            if (!Enter_Host_Mode())
                Fail_Run(5);
            Send_Status("Config Ebc Ram......");
            if (!Config_Ebc_Ram())
                Fail_Run(6);
            Send_Status("Read Chip ID......");
            std::uint32_t chipId = 0;
            if (!Read_Chip_ID(&chipId))
                Fail_Run(7);
            if (chipId != kRdaChipId)
                Fail_Run(8, Format_Text("FAIL, Do not support HW %04X", chipId));
            Send_Status("Download ramrun file......");
            if (!DL_Ramrun_Lod_File(ramrunLod))
                Fail_Run(9);
            Send_Status("Read FPC Access Info......");
            if (!Read_Fpc_Access_Info())
                Fail_Run(10);
            Send_Status("Download fw file......");
            if (!DL_FW_LOD_FILE(fwLod))
                Fail_Run(11);
            Release_Run();
        },
        "PASS, FW upgrade success.", [this] { Release_Run(); });
}

bool CDownload_RDA::Probe_Port()
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::uint32_t value = 0;
        if (!Read_DWORD(kAddrProbe, &value, 2))
            continue;
        if (value == 0x09120711 || value == 0x10090911 || value == 0xFFFFFFFF)
            return true;
        statusText = Format_Text("FAIL, Probe port read data 0x%X;", value);
    }
    return false;
}

bool CDownload_RDA::Lock_XCPU()
{
    auto writeReg = [this](std::uint32_t reg, std::uint8_t value) {
        return Write_REG(value, reg) || Fail(Format_Text("FAIL, Lock XCPU, Write reg, 0x%X, 0x%X!", reg, value));
    };
    if (!writeReg(3, 0x80))
        return false;
    std::uint8_t unused = 0;
    if (!Read_REG(&unused))
        return Fail(Format_Text("FAIL, Lock XCPU, Read reg, 0x%X!", 0));
    if (!writeReg(0, 0x08) || !writeReg(3, 0x80))
        return false;
    Pause(2000ms);
    return true;
}

bool CDownload_RDA::Enter_Host_Mode()
{
    auto writeDword = [this](std::uint32_t address, std::uint32_t value) {
        return Write_DWORD(value, address) ||
               Fail(Format_Text("FAIL, Enter host mode, Write dword, 0x%08X, 0x%08X!", address, value));
    };
    auto writeReg = [this](std::uint32_t reg, std::uint8_t value) {
        return Write_REG(value, reg) ||
               Fail(Format_Text("FAIL, Enter host mode, Write reg, 0x%08X, 0x%02X!", reg, value));
    };
    if (!writeDword(kAddrHostCtrl, 0x66) || !writeDword(kAddrHostCtrl, 0x99))
        return false;
    std::uint32_t saved = 0;
    if (!Read_DWORD(kAddrSysCtrl, &saved, 2))
        return false;
    if (!writeDword(kAddrSysCtrl, saved | 0x000A0000))
        return false;
    Pause(1000ms);
    if (!writeReg(0, 5))
        return false;
    Pause(1000ms);
    if (!writeReg(3, 0x80) || !writeReg(1, 2) || !writeReg(5, 0xFD))
        return false;
    if (!Read_Rsp_PKT(5, IsHostModeEvent)) {
        if (Stop_Requested())
            return false;
        return Fail(rxPkt.Data_Length == 0 ? "FAIL, Enter host mode, no data!" : "FAIL, Enter host mode, no right data!");
    }
    std::uint8_t type = 0;
    std::uint8_t data[8] = {};
    std::uint32_t length = 0;
    bool found = false;
    while (!found && Get_Data_From_Read_PKT(&type, data, sizeof data, &length)) {
        found = type == kRdaTypeEvent && length == 4 &&
                (data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24) == kEventHostMode;
    }
    if (!found)
        return Fail("FAIL, Enter host mode, no right data!");
    return writeDword(kAddrSysCtrl, saved);
}

bool CDownload_RDA::Config_Ebc_Ram()
{
    std::uint32_t unused = 0;
    std::uint32_t p = 0;
    if (!Read_DWORD(kAddrSysCtrl, &unused, 2) || !Read_DWORD(kAddrEbcConfigPtr, &p, 2))
        return false;
    bool inRom = (p >= 0x81C00000 && p <= 0x81C0FFFF) || (p >= 0xA1C00000 && p <= 0xA1C0FFFF);
    if (!inRom)
        return true;
    std::uint32_t magic = 0;
    if (!Read_DWORD(p + 4, &magic, 2))
        return false;
    if (magic != kEbcConfigMagic)
        return true;
    std::uint32_t v1 = 0;
    std::uint32_t v2 = 0;
    if (!Read_DWORD(p + 8, &v1, 2) || !Read_DWORD(p + 12, &v2, 2))
        return false;
    for (auto [address, value] : {std::pair{kAddrEbcCs0, v1}, std::pair{kAddrEbcCs1, v2}}) {
        if (!Write_DWORD(value, address))
            return Fail(Format_Text("FAIL, Config ebc ram, Write dword, 0x%08X, 0x%08X!", address, value));
    }
    return true;
}

bool CDownload_RDA::Read_Chip_ID(std::uint32_t* chipId)
{
    std::uint32_t value = 0;
    if (!Read_DWORD(kAddrChipId, &value, 3))
        return Fail(Format_Text("FAIL, Read chip id, Read dword, 0x%08X", kAddrChipId));
    *chipId = value >> 16;
    return true;
}

int CDownload_RDA::Skip_File_Data(std::FILE* file, std::uint32_t n, char* buffer, std::uint32_t bufferSize)
{
    while (n > 0) {
        std::uint32_t piece = std::min(n, bufferSize);
        int r = Read_File_Data(file, buffer, piece, true);
        if (r != 0)
            return r;
        n -= piece;
    }
    return 0;
}

namespace {

// Checks an address line as read from the file: "@", the phase's address in 8 digits.
bool CheckAddressLine(CDownload_RDA& engine, const char* line, std::uint32_t expected, const char* step)
{
    if (line[0] != '@') {
        engine.statusText = Format_Text("FAIL, %s, Addr head (%c) is wrong!", step, line[0]);
        return false;
    }
    std::uint32_t address = 0;
    if (!Hex8_To_Dword(line + 1, &address) || address != expected) {
        engine.statusText =
            Format_Text("FAIL, %s, Addr data (0x%08X) is wrong, not 0x%08X!", step, address, expected);
        return false;
    }
    return true;
}

}  // namespace

bool CDownload_RDA::DL_Ramrun_Lod_File(RDA_LOD_PARAMS lod)
{
    const std::uint32_t lineLength = 8 + lod.dw_Lod_Type;
    std::string reason;
    FilePtr file = OpenForRun(lod.cs_Path, &reason);
    if (!file)
        return Fail(Format_Text("FAIL, Dl ramrun lod file, Open %s.lod file failed!", lod.cs_Name.c_str()) + reason);
    std::vector<std::uint32_t> words(kRamrunBlockDwords + 8);
    const std::uint32_t textSize = lineLength * kRamrunBlockDwords + 8;
    std::vector<char> text(textSize + 1);

    if (lod.dwr_Phase_Skip[0] > 0 && Skip_File_Data(file.get(), lod.dwr_Phase_Skip[0], text.data(), textSize) != 0)
        return Fail("Err 1; DL ramrun lod file;");
    for (std::uint32_t phase = 0; phase < lod.dw_Phase_Quan; ++phase) {
        // A loader file has no skip blocks between phases: a "#" here fails as a wrong address line.
        if (Read_File_Data(file.get(), text.data(), lineLength + 1, true) != 0)
            return Fail("Err 2; DL ramrun lod file;");
        if (!CheckAddressLine(*this, text.data(), lod.dwr_Phase_Addr[phase], "Dl ramrun lod file"))
            return false;
        std::uint32_t address = lod.dwr_Phase_Addr[phase];
        for (std::uint32_t done = 0; done < lod.dwr_Phase_Dword_Quan[phase];) {
            std::uint32_t n = std::min(kRamrunBlockDwords, lod.dwr_Phase_Dword_Quan[phase] - done);
            if (Read_File_Data(file.get(), text.data(), n * lineLength, true) != 0)
                return Fail("Err 3; DL ramrun lod file;");
            text[n * lineLength] = '\0';
            std::uint32_t count = 0;
            if (!Hex_Text_To_Dwords(text.data(), words.data(), n, &count) || count != n)
                return Fail(Format_Text("FAIL, Dl ramrun lod file, Trans dword data, %u != %u;", count, n));
            if (!Write_DWORD_BLOCK(address, words.data(), n))
                return Fail("FAIL, Dl ramrun lod file, Write dword block fail!");
            address += 4 * n;
            done += n;
        }
    }
    file.reset();

    if (!Write_DWORD(0xFF, kAddrRamrunStart))
        return Fail(Format_Text("FAIL, Dl ramrun lod file, Write dword, 0x%08X, 0x%08X!", kAddrRamrunStart, 0xFFu));
    if (!Write_REG(0xFF, 5))
        return Fail(Format_Text("FAIL, Dl ramrun lod file, Write reg, 0x%08X, 0x%02X!", 5u, 0xFFu));
    PKT_BUFF_DEL_ALL(&rxPkt);
    if (!Wait_DWORD(kEventRamrunStarted))
        return Fail(Stop_Requested() ? kTextStopped : "FAIL, Dl ramrun lod file, Wait dword, 0xFF000004;");
    if (!Wait_DWORD(kEventRamrunHello))
        return Fail(Stop_Requested() ? kTextStopped : "FAIL, Dl ramrun lod file, Wait dword, 0x00000057;");
    if (!Wait_DWORD(EVENT_FLASH_PROG_READY))
        return Fail(Stop_Requested() ? kTextStopped : "FAIL, Dl ramrun lod file, Wait dword, EVENT_FLASH_PROG_READY;");
    return true;
}

bool CDownload_RDA::Read_Fpc_Access_Info()
{
    FPC_ACCESS_INFO info;
    std::uint32_t pointer = 0;
    std::uint32_t unused = 0;
    std::uint32_t buffBytes = 0;
    if (!Read_DWORD(kAddrFpcInfoPtr, &pointer, 2) || !Read_DWORD(pointer + 0xA4, &info.dw_Ctrl_Addr, 2))
        return false;
    info.dw_Cmd0_Addr = info.dw_Ctrl_Addr + 4;
    info.dw_Cmd1_Addr = info.dw_Ctrl_Addr + 24;
    if (!Read_DWORD(info.dw_Ctrl_Addr, &unused, 2))
        return false;
    for (int k = 0; k < 3; ++k) {
        if (!Read_DWORD(info.dw_Ctrl_Addr + 44 + 4 * static_cast<std::uint32_t>(k), &info.dwr_Buff_Addr[k], 2))
            return false;
    }
    if (!Read_DWORD(info.dw_Ctrl_Addr + 56, &buffBytes, 2))
        return false;
    info.dw_Buff_Dword_Quan = buffBytes >> 2;
    // The buffer size comes from the chip and sizes our buffers and frames: a word frame holds at most
    // 16382 words, so a larger (or empty) buffer is a loader we cannot feed.
    if (info.dw_Buff_Dword_Quan < 1 || info.dw_Buff_Dword_Quan > kMaxBuffDwords)
        return Fail(Format_Text("FAIL, Read fpc access info, Buffer size 0x%08X is wrong!", buffBytes));
    fpcInfo = info;
    return true;
}

bool CDownload_RDA::Write_Fpc_Cmd(std::uint32_t slotAddress, const std::uint32_t (&block)[5])
{
    return Write_DWORD_BLOCK(slotAddress, block, 5);
}

bool CDownload_RDA::DL_FW_LOD_FILE(RDA_LOD_PARAMS lod)
{
    const std::uint32_t w = fpcInfo.dw_Buff_Dword_Quan;
    if (w < 1 || w > kMaxBuffDwords)
        return Fail(Format_Text("FAIL, Dl fw lod file, Buffer size %u is wrong!", w));
    const std::uint32_t lineLength = 8 + lod.dw_Lod_Type;
    std::string reason;
    FilePtr file = OpenForRun(lod.cs_Path, &reason);
    if (!file)
        return Fail(Format_Text("FAIL, Dl fw lod file, Open %s.lod file failed!", lod.cs_Name.c_str()) + reason);
    std::vector<std::uint32_t> words(w + 8);
    const std::uint32_t textSize = w * lineLength + 8;
    std::vector<char> text(textSize + 1);
    PKT_BUFF_DEL_ALL(&rxPkt);
    if (comSimple.hComm)
        (void)comSimple.hComm->Flush(FlushQueue::Input);

    const std::uint32_t slotAddr[2] = {fpcInfo.dw_Cmd0_Addr, fpcInfo.dw_Cmd1_Addr};
    std::uint32_t s = 0;
    std::uint32_t issued = 0;
    bool waitFlag = false;
    std::uint32_t d = 0;
    // Program blocks sent; the FCS list made at load time has one entry per 8192 words, so a loader whose
    // buffers split the phases otherwise does not fit this firmware.
    std::uint32_t blocks = 0;
    auto waitSlot = [this](std::uint32_t slot, const char* text) {
        return Wait_DWORD(EVENT_FLASH_PROG_READY + slot) ||
               Fail(Stop_Requested() ? std::string(kTextStopped)
                                     : Format_Text(text, EVENT_FLASH_PROG_READY + slot));
    };

    for (std::uint32_t i = 0; i < lod.dw_Phase_Quan; ++i) {
        if (lod.dwr_Phase_Skip[i] > 0 && Skip_File_Data(file.get(), lod.dwr_Phase_Skip[i], text.data(), textSize) != 0)
            return Fail("Err 1; DL fw lod file;");
        if (Read_File_Data(file.get(), text.data(), lineLength + 1, true) != 0)
            return Fail("Err 2; DL fw lod file;");
        if (!CheckAddressLine(*this, text.data(), lod.dwr_Phase_Addr[i], "Dl fw lod file"))
            return false;
        const std::uint32_t phaseWords = lod.dwr_Phase_Dword_Quan[i];
        if (lod.dwr_Phase_Addr[i] == kAddrBootParams && phaseWords > 8) {
            RaiseNotice("FAIL, Dl fw lod file, dwr_Phase_Addr == 0x02000000, error!");
            return Fail("FAIL, Dl fw lod file, dwr_Phase_Addr == 0x02000000, error!");
        }
        std::uint32_t offset = lod.dwr_Phase_Addr[i] & 0x00FFFFFF;

        // One sector erase at the phase's start.
        if (waitFlag && !waitSlot(s, "FAIL, Dl fw lod file, Wait for rsp-1 0x%08X timeout!"))
            return false;
        const std::uint32_t erase[5] = {fpc_none, offset, fpcInfo.dwr_Buff_Addr[s], kEraseBytes, 0};
        if (!Write_Fpc_Cmd(slotAddr[s], erase))
            return Fail("FAIL, Dl fw lod file, Write fpc cmd info fpc none 0 fail!");
        if (!Write_DWORD(fpc_erase_sector, slotAddr[s]))
            return Fail("FAIL, Dl fw lod file, Write fpc cmd info fpc erase sector 0 fail!");
        if (++issued >= 2)
            waitFlag = true;
        s = 1 - s;

        for (std::uint32_t done = 0; done < phaseWords;) {
            std::uint32_t n = std::min(w, phaseWords - done);
            if (Read_File_Data(file.get(), text.data(), n * lineLength, true) != 0)
                return Fail("Err 3; DL fw lod file;");
            text[n * lineLength] = '\0';
            std::uint32_t count = 0;
            if (!Hex_Text_To_Dwords(text.data(), words.data(), n, &count) || count != n)
                return Fail(Format_Text("FAIL, Dl fw lod file, Trans dword data [%u], 0x%X != 0x%X;", i + 1, count, n));
            const std::uint32_t buffer = fpcInfo.dwr_Buff_Addr[d % 3];
            if (!Write_DWORD_BLOCK(buffer, words.data(), n))
                return Fail("FAIL, DL_FW_LOD_FILE, " + statusText);
            ++blocks;
            if (waitFlag && !waitSlot(s, "FAIL, Dl fw lod file, Wait for rsp-2 0x%08X timeout!"))
                return false;
            const std::uint32_t program[5] = {fpc_none, offset, buffer, 4 * n, 0};
            if (!Write_Fpc_Cmd(slotAddr[s], program))
                return Fail("FAIL, Dl fw lod file, Write fpc cmd info fpc none 0 fail!");
            if (!Write_DWORD(fpc_program, slotAddr[s]))
                return Fail("FAIL, Dl fw lod file, Write fpc cmd info fpc program fail!");
            waitFlag = true;
            ++issued;
            ++d;
            offset += 4 * n;
            done += n;
            s = 1 - s;
        }
    }
    file.reset();
    if (blocks != lod.dw_Fcs_Quan)
        return Fail(Format_Text("FAIL, Dl fw lod file, Block quan is %u, FCS quan is %u, It is error.", blocks,
                                lod.dw_Fcs_Quan));
    if (!waitSlot(s, "FAIL, Dl fw lod file, Wait for rsp-3 0x%08X timeout!"))
        return false;

    // The check: for every chunk of every phase its flash offset, its length and its FCS.
    std::vector<std::uint32_t> table;
    std::uint32_t fcsIndex = 0;
    for (std::uint32_t i = 0; i < lod.dw_Phase_Quan; ++i) {
        std::uint32_t offset = lod.dwr_Phase_Addr[i] & 0x00FFFFFF;
        for (std::uint32_t done = 0; done < lod.dwr_Phase_Dword_Quan[i]; done += kFcsChunkDwords) {
            std::uint32_t n = std::min(kFcsChunkDwords, lod.dwr_Phase_Dword_Quan[i] - done);
            table.insert(table.end(), {offset + 4 * done, 4 * n, lod.dwr_Fcs[fcsIndex++]});
        }
    }
    if (!table.empty()) {
        // The table goes into one of the loader's buffers, which holds w words.
        if (table.size() > w)
            return Fail(Format_Text("FAIL, Dl fw lod file, FCS table of %zu words does not fit the buffer of %u!",
                                    table.size(), w));
        const std::uint32_t buffer = fpcInfo.dwr_Buff_Addr[d % 3];
        if (!Write_DWORD_BLOCK(buffer, table.data(), static_cast<std::uint32_t>(table.size())))
            return Fail("FAIL, Dl fw lod file, Write dword fcs block data fail!");
        const std::uint32_t check[5] = {fpc_none, 0, buffer, static_cast<std::uint32_t>(table.size() / 3), 0};
        if (!Write_Fpc_Cmd(slotAddr[s], check))
            return Fail("FAIL, Dl fw lod file, Write fpc cmd info, fpc_none, fail!");
        if (!Write_DWORD(fpc_check_fcs, slotAddr[s]))
            return Fail("FAIL, Dl fw lod file, Write fpc cmd info, fpc_check_fcs, fail!");
        if (!waitSlot(1 - s, "FAIL, Dl fw lod file, Wait for rsp-4 0x%08X timeout!"))
            return false;
        if (!waitSlot(s, "FAIL, Dl fw lod file, Wait for rsp-5 0x%08X timeout!"))
            return false;
        s = 1 - s;
    }
    const std::uint32_t end[5] = {fpc_end, 0, 0, 0, 0};
    if (!Write_Fpc_Cmd(slotAddr[s], end))
        return Fail("FAIL, Dl fw lod file, Write fpc cmd info, fpc_end, fail!");
    if (!waitSlot(s, "FAIL, Dl fw lod file, Wait for rsp-6 0x%08X timeout!"))
        return false;
    Pause(1000ms);
    return true;
}

}  // namespace corv::kestrow
