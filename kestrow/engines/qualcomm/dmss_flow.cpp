// The DMSS streaming flow of chip types 0 and 1: bring the module into its download mode, load and start
// the RAM programmer, write the partition table and the images with the streaming protocol, reset.
#include <chrono>
#include <fstream>
#include <thread>

#include "kestrow/engines/common/port_utils.h"
#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/engines/qualcomm/download_qualcomm.h"

namespace corv::kestrow {
namespace {

using namespace std::chrono_literals;

// Runs the job for one module: an optional QCN backup, the firmware download and an optional QCN
// restore, where a failed step ends the job. The download settles dlType and dloadPort, loads the
// matching programmer, reopens the port and then streams the partition table, the images and, when
// formatting, the EFS image before the reset. dlType also selects the final text, while bytesSent
// and bytesTotal carry the progress through the steps. moduleUsbPath is noted before the download,
// so that the module's port can be found again for the restore. The int methods return 0 for
// success and 1 for failure.
constexpr std::uint32_t kMaxDmssBlock = 1017;
// Upper limit for the block size from the hello reply; a smaller size given by the module stands.
constexpr std::uint32_t kMaxStreamBlock = 1024;
// A partition table is a few hundred bytes that go out in one packet; a file far larger is no partition table.
constexpr std::uint64_t kMaxPartitionTableBytes = 1024 * 1024;

}  // namespace

int CDownload_Qualcomm::DL_Flow_Dmss_Streaming()
{
    Load_Com_Params();
    if (!Is_Com_Port_Exist(comPort)) {
        if (!Detect_Dynamic_Com_Port(comPort, 25)) {
            Send_Status();
            return 1;
        }
        // The module's port has just appeared: let its firmware come up.
        std::this_thread::sleep_for(8000ms);
    }
    if (backupFlag && !BACKUP_QCN(qcnBItem)) {
        // The backup's own refusals (a QCN path that names no file) are not sent by the backup itself.
        Send_Status();
        return 1;
    }
    if (downloadFlag && DL_Dmss_Streaming() != 0)
        return 1;
    // After a download the module has restarted and may have come back under another port number,
    // so the port is looked up again and its settings are reloaded. Without a download the port is
    // still the one used above.
    if (restoreFlag || qcnAFlag) {
        if (downloadFlag) {
            int port = 0;
            if (!Update_USB_DL_Port(comPort, &port))
                return 1;
            comPort = port;
            Load_Com_Params();
            std::this_thread::sleep_for(3000ms);
        }
        if (!RESTORE_QCN(qcnBItem, qcnAItem))
            return 1;
    }
    return 0;
}

int CDownload_Qualcomm::DL_Dmss_Streaming()
{
    // The way out for failures: set statusText first, since it is sent before anything is closed.
    // Both ports are closed and both packets released, just as the success path does at its end.
    auto fail = [this] {
        Send_Status();
        COM_PORT_CLOSE();
        comSync.Close();
        PKT_BUFF_FREE(&txPkt);
        PKT_BUFF_FREE(&rxPkt);
        return 1;
    };
    // Changes the rate in both port objects, so they agree whichever one is in use. Call it ahead
    // of an open or reopen.
    auto setBaud = [this](int baud) {
        comSync.baudRate = static_cast<std::uint32_t>(baud);
        comThr.baudRate = static_cast<std::uint32_t>(baud);
    };

    Send_Progress_Pos(0, 1);
    Send_Status("Open com port......");
    blockKind = 0;
    setBaud(baudRate);
    // Read while the port is still present; Update_USB_DL_Port compares it with the ports that
    // appear after the reset.
    moduleUsbPath = Usb_Path_Of_Port(comPort);
    if (!COM_PORT_OPEN()) {
        statusText = Format_Text("%s [1st Open]", Com_Error_Text().c_str());
        return fail();
    }

    // -1 means undecided and leaves the type to the pings below; 1 and 2 are the operator's
    // choice.
    switch (ctrlDlType) {
    case 0: dlType = -1; break;
    case 1: dlType = 1; break;
    case 2: dlType = 2; break;
    default: statusText = "Error, Ctrl dl type is wrong!"; return fail();
    }
    dloadPort = -1;
    // Has to follow the switch above: in case 0 the ping may recognise a boot loader and set
    // dlType, which that switch would overwrite.
    switch (ctrlDloadPort) {
    case 0:
        if (!Ping_DLoad_Port(bbChip))
            return fail();
        break;
    case 1:
    case 2: dloadPort = ctrlDloadPort; break;
    default: statusText = "Error, Ctrl dload port is wrong!"; return fail();
    }

    // Still undecided means no boot loader has been recognised, so the module is first switched to
    // download mode over the kind of port found.
    if (dlType == -1) {
        if (dloadPort == 1) {
            if (!Switch_To_DL_Mode())
                return fail();
            if (!Reopen_Com_Port("DIAG Switching", 4500)) {
                statusText += " [Diag Open]";
                return fail();
            }
        } else if (dloadPort == 2) {
            // The module takes the switch command at 115200 baud and then speaks at the download rate.
            setBaud(115200);
            (void)Reopen_Com_Port("Reopen com to change baudrate......", 0);
            // The result of the reopen is not tested; the module's answer to this command decides.
            if (!Switch_To_DL_Mode_Uart())
                return fail();
            // Back to the rate that the command has just named, before the port is opened again.
            setBaud(baudRate);
            if (!Reopen_Com_Port("UART Switching", 4000)) {
                statusText += " [Uart Open]";
                return fail();
            }
        } else {
            statusText = "Error, dload port is wrong!";
            return fail();
        }
    }
    // Switching does not set dlType, so after it the downloader is asked for its type. A type
    // already known to be 1 or 2 skips the question.
    if (dlType == -1 || dlType == 0) {
        if (!Ping_Downloader())
            return fail();
    } else if (dlType != 1 && dlType != 2) {
        statusText = "Error, DL type is wrong!";
        return fail();
    }
    Send_Dl_Mode(dlType);

    // Resets both counters, so it must run before the programmer's size is added further down.
    Start_Progress_Count();

    std::uint32_t dmssBlock = 0;
    if (!READ_DMSS_HW_INFO(&dmssBlock))
        return fail();
    // Of the sizes taken here 256 stays as it is, while 4096 and 16384 come down to 1017. A size
    // of 512 is used in full with blockKind 1, and any other ends the download.
    if (dmssBlock == 256 || dmssBlock == 4096 || dmssBlock == 16384) {
        blockKind = 0;
        dmssBlock = std::min(dmssBlock, kMaxDmssBlock);
    } else if (dmssBlock == 512) {
        blockKind = 1;
    } else {
        statusText = Format_Text("ERROR, Flash block size [ 0x%X ] is wrong!", dmssBlock);
        return fail();
    }

    const QC_FILE_ITEM* programmer = dlType == 1 ? &hexEItem : dlType == 2 ? &hexNItem : nullptr;
    if (programmer == nullptr) {
        statusText = "ERROR, DL type is wrong!";
        return fail();
    }
    // The programmer depends on dlType, so its size joins the total here and not in
    // Start_Progress_Count.
    bytesTotal += programmer->size;
    if (!Download_Programmer(*programmer, dmssBlock))
        return fail();
    if (!Reopen_Com_Port("Detect", 4500)) {
        statusText += " [2nd Open]";
        return fail();
    }

    std::uint32_t streamBlock = 0;
    if (!Send_Stream_Cmd_Hello(2, &streamBlock))
        return fail();
    streamBlock = std::min(streamBlock, kMaxStreamBlock);
    // With a block of 0, Send_Mbn_File_V3 would read nothing and report a non-empty file as having
    // ended early.
    if (streamBlock == 0) {
        statusText = "FAIL, Streaming block size is 0!";
        return fail();
    }
    (void)Send_Stream_Cmd_Close(-1);
    // The result of the close above is ignored, so the text it may have left must not be carried
    // into the next step.
    statusText.clear();
    if (!Send_Stream_Cmd_Security_Mode(0))
        return fail();
    (void)Send_Write_DLoad_Flag(1);
    if (!Download_Partition_Table(partitionItem))
        return fail();
    if (!Download_Images(streamBlock))
        return fail();
    // The same condition as in Start_Progress_Count; if the two differ, the progress no longer
    // ends at the total.
    if (formatFlag && efsItem.present && !Download_Efs(streamBlock))
        return fail();
    (void)Send_Write_DLoad_Flag(0);
    if (!Send_Stream_Cmd_Reset()) {
        // A reset can fail without a text; this gives the operator a reason, to which the
        // operation name is then appended.
        if (statusText.empty())
            statusText = "FAIL, Stream reset has no reply!";
        Append_Op_Name("Send_Stream_Cmd_Reset");
        return fail();
    }
    COM_PORT_CLOSE();
    comSync.Close();
    PKT_BUFF_FREE(&txPkt);
    PKT_BUFF_FREE(&rxPkt);
    if (!Set_Result_Of_Dl_Type("ERROR, DL type 2 is wrong!"))
        return fail();
    Send_Status();
    return 0;
}

// Adds up what the flow will stream: the present images, the partition table and, when formatting,
// the EFS image.
void CDownload_Qualcomm::Start_Progress_Count()
{
    bytesSent = 0;
    bytesTotal = 0;
    for (int slot = 0; slot < kIndexedSlots; ++slot)
        if (imageTable[slot].present)
            bytesTotal += imageTable[slot].size;
    bytesTotal += partitionItem.size;
    if (formatFlag && efsItem.present)
        bytesTotal += efsItem.size;
}

// Turns dlType into the final text, download for 1 and upgrade for 2. For any other value the
// caller supplies the error text.
bool CDownload_Qualcomm::Set_Result_Of_Dl_Type(const char* wrongType)
{
    if (dlType == 1)
        statusText = "PASS, FW download success.";
    else if (dlType == 2)
        statusText = "PASS, FW upgrade success.";
    else {
        statusText = wrongType;
        return false;
    }
    return true;
}

// Reads the whole table into memory and sends it as one packet, so its progress line shows 100%
// straight away.
bool CDownload_Qualcomm::Download_Partition_Table(const QC_FILE_ITEM& item)
{
    Send_Log(item.path);
    std::string refusal;
    UniqueFile file = Open_Regular_File(item.path, &refusal);
    if (!file) {
        const std::string text = "FAIL, Open partition table file failed!" + (refusal.empty() ? "" : " " + refusal);
        Send_Log(text);
        return Fail(text);
    }
    std::uint64_t size = 0;
    Get_File_Size(item.path, &size);
    // A partition table is a few kilobytes; one that claims more is not read into memory.
    if (size > kMaxPartitionTableBytes)
        return Fail("FAIL, Read pt file failed!");
    // The eight spare bytes keep the buffer from being empty for a file of size 0. They are cut
    // off again before sending, so the module gets exactly the file.
    std::vector<std::uint8_t> table(static_cast<std::size_t>(size) + 8);
    if (std::fread(table.data(), 1, static_cast<std::size_t>(size), file.get()) != size)
        return Fail("FAIL, Read pt file failed!");
    table.resize(static_cast<std::size_t>(size));
    Send_Status(Format_Text("Download %s ( %d / %d ) ...... %.1f%%", item.name.c_str(), static_cast<int>(size),
                            static_cast<int>(size), 100.0));
    // Counted before the module has accepted the table, which is why the fallback below has to
    // restore the count after a refusal.
    bytesSent += static_cast<std::uint32_t>(size);
    Send_Progress_Pos(bytesSent, bytesTotal);
    if (!Send_Stream_Cmd_Partition_Table(table, 0))
        return false;
    Send_Status("Download partition table file finished");
    Send_Log("Download partition table file finished");
    return true;
}

// Tries the second table first, when there is one, and then the regular one. A failure is reported
// with Send_Status only once the regular table has failed too.
bool CDownload_Qualcomm::Download_Partition_Table_With_Fallback()
{
    if (partition2Item.present) {
        const std::uint32_t before = bytesSent;
        if (Download_Partition_Table(partition2Item))
            return true;
        // A stop or a lost port ends the step; a refused table leaves the count as it was before it.
        if (Run_Must_End())
            return false;
        bytesSent = before;
    }
    if (Download_Partition_Table(partitionItem))
        return true;
    Send_Status();
    return false;
}

// Images go out in slot order, each one opened, written and closed before the next is opened. The
// first failure ends the loop, so later slots are not touched.
bool CDownload_Qualcomm::Download_Images(std::uint32_t blockSize)
{
    for (int slot = 0; slot < kIndexedSlots; ++slot) {
        const QC_FILE_ITEM& item = imageTable[slot];
        if (!item.present)
            continue;
        // These chips open an image by a type number looked up from its name; the chips below are
        // sent the name itself.
        if (bbChip == QC_BB_6695 || bbChip == QC_BB_6270) {
            std::uint8_t type = 0;
            if (!Get_Multi_Image_Type(item.name, &type) || !Send_Stream_Cmd_Open_Multi_Image(type))
                return false;
        } else if (bbChip == QC_BB_9X15) {
            if (!Send_Stream_Cmd_Open_Multi_Image_Cus_V1(item.name))
                return false;
        } else if (bbChip == QC_BB_9X07 || bbChip == QC_BB_9X45 || bbChip == QC_BB_9X06) {
            if (!Send_Stream_Cmd_Open_Multi_Image_Cus_V2(item.name))
                return false;
            std::this_thread::sleep_for(500ms);
        } else {
            return Fail(Format_Text("FAIL, Image download, chip type %d is not supported!", static_cast<int>(bbChip)));
        }
        if (!Send_Mbn_File_V3(blockSize, item.name, item.path))
            return false;
        std::this_thread::sleep_for(50ms);
        if (!Send_Stream_Cmd_Close(2))
            return false;
    }
    return true;
}

// The first test is a range over the enum, so it relies on the order of the chip values.
// QC_BB_9X15 falls within it and opens EFS by number 9, although its other images are opened by
// name.
bool CDownload_Qualcomm::Download_Efs(std::uint32_t blockSize)
{
    if (bbChip >= QC_BB_6695 && bbChip <= QC_BB_9X15) {
        if (!Send_Stream_Cmd_Open_Multi_Image(9))
            return false;
    } else if (bbChip == QC_BB_9X07 || bbChip == QC_BB_9X45 || bbChip == QC_BB_9X06) {
        if (!Send_Stream_Cmd_Open_Multi_Image_Cus_V2(efsItem.name))
            return false;
    } else {
        return Fail(Format_Text("FAIL, EFS download, chip type %d is not supported!", static_cast<int>(bbChip)));
    }
    return Send_Mbn_File_V3(blockSize, efsItem.name, efsItem.path) && Send_Stream_Cmd_Close(2);
}

// Sends the file block by block, with the offset in the file as the write address. With blocks of
// 1024, a file of 2500 bytes goes out as 1024, 1024 and 452 bytes at addresses 0, 1024 and 2048.
bool CDownload_Qualcomm::Send_Mbn_File_V3(std::uint32_t blockSize, const std::string& name, const std::string& path)
{
    // The file is read ahead in large pieces: one read of the disk serves many blocks.
    std::string refusal;
    UniqueFile file = Open_Regular_File(path, &refusal);
    if (!file)
        return Fail(Format_Text("FAIL, Open %s.mbn file failed!", name.c_str()) + (refusal.empty() ? "" : " " + refusal));
    // Has to come before the first read of the stream. The buffer is 262144 bytes, enough for 256
    // blocks of 1024.
    std::setvbuf(file.get(), nullptr, _IOFBF, std::size_t{256} << 10);
    std::uint64_t size = 0;
    Get_File_Size(path, &size);
    std::vector<std::uint8_t> block(blockSize + 8);
    std::uint64_t sentOfFile = 0;
    for (;;) {
        if (Stopped())
            return false;
        const auto count = static_cast<std::uint32_t>(std::fread(block.data(), 1, blockSize, file.get()));
        // Tested before the count, because a read error can also return 0 bytes and would
        // otherwise be judged as the end of the file.
        if (std::ferror(file.get()))
            return Fail("FAIL, Read mbn file failed!");
        if (count == 0) {
            if (sentOfFile >= size)
                return true;  // the whole file went out (a file of size 0 sends nothing)
            // The file got shorter while it was written: what went out is not the image.
            return Fail(Format_Text("FAIL, Read mbn file failed! %s.mbn ends after %llu of %llu bytes", name.c_str(),
                                    static_cast<unsigned long long>(sentOfFile),
                                    static_cast<unsigned long long>(size)));
        }
        // Taken before the count is added, so it is the offset at which this block starts.
        const auto address = static_cast<std::uint32_t>(sentOfFile);
        bytesSent += count;
        sentOfFile += count;
        Send_Status(Format_Text("Download %s ( %d / %d ) ...... %.1f%%", name.c_str(), static_cast<int>(sentOfFile),
                                static_cast<int>(size), size ? sentOfFile * 100.0 / size : 100.0));
        Send_Progress_Pos(bytesSent, bytesTotal);
        if (!Send_Mbn_Pkt_Data_V3(address, block.data(), count))
            return false;
        if (sentOfFile >= size)
            return true;
    }
}

// Finds the module's port after its restart. The old number is taken if it is among the new ports;
// otherwise the place on the USB bus and the list of diagnostic ports decide.
bool CDownload_Qualcomm::Update_USB_DL_Port(int port, int* newPort)
{
    const bool shortWait = bbChip == QC_BB_9X07 || bbChip == QC_BB_8953 || bbChip == QC_BB_9X45;
    int found[kMaxPortList] = {};
    int count = 0;
    if (!Get_New_Dynamic_Com_Port(found, &count, shortWait ? 30 : 60)) {
        Send_Status();
        return false;
    }
    for (int i = 0; i < count; ++i)
        if (found[i] == port) {
            *newPort = port;
            return true;
        }
    // A module that is not on USB has no place to tell its port by: the one port that appeared is its own.
    if (moduleUsbPath.empty() && count == 1) {
        *newPort = found[0];
        return true;
    }
    // Only a port on the module's own place on the bus is the module's; without one, only a
    // diagnostic port of the module's kind.
    std::vector<int> candidates;
    // Stays empty when no USB path was noted, in which case the pool below holds all the new
    // ports.
    for (int i = 0; i < count; ++i)
        if (!moduleUsbPath.empty() && Usb_Path_Of_Port(found[i]) == moduleUsbPath)
            candidates.push_back(found[i]);
    int diag[kMaxPortList] = {};
    int diagCount = 0;
    (void)Read_Reg_USB_DM_Port(diag, &diagCount);
    // The result of the lookup is ignored, so its text goes too; an empty list just means no match
    // below.
    statusText.clear();
    const std::vector<int> pool = moduleUsbPath.empty() ? std::vector<int>(found, found + count) : candidates;
    // The pool is the outer loop, so its order decides: the first new port that is also a
    // diagnostic port wins.
    for (int candidate : pool)
        for (int i = 0; i < diagCount; ++i)
            if (diag[i] == candidate) {
                *newPort = candidate;
                return true;
            }
    // One port on the module's own place is accepted even if it is not listed as diagnostic. With
    // two or more there is nothing to choose by, and the search fails.
    if (!moduleUsbPath.empty() && candidates.size() == 1) {
        *newPort = candidates[0];
        return true;
    }
    statusText = "FAIL, Update_USB_DL_Port, No right port!";
    Send_Status();
    return false;
}

}  // namespace corv::kestrow
