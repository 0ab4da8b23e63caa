// The 9X15 flow: the boot chain through the streaming protocol on the module's diagnostic port, then,
// once the module has restarted into fastboot mode, the other images through the fastboot program, then
// back to the diagnostic port. QCN backup and restore may frame the download.
//
// A module in fastboot mode carries no port number, only its USB serial number and its place on the bus.
// A channel takes as its own the device at its module's place (the place its port had), or the one device
// that shows up after its own reset (while it holds the fastboot lock, so no other channel resets a module
// meanwhile), and names it with "-s" in every run.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "kestrow/engines/common/port_utils.h"
#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/engines/common/vendor_runner.h"
#include "kestrow/engines/qualcomm/download_qualcomm.h"
#include "kestrow/engines/qualcomm/fastboot_output.h"

namespace corv::kestrow {

std::recursive_mutex g_csFastbootDl;
std::recursive_mutex g_csFastbootDetect;
std::atomic<std::uint8_t> g_FbBusy{0};

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint32_t kMaxDmssBlock = 1017;
constexpr std::uint32_t kMaxStreamBlock = 1024;
constexpr std::size_t kFastbootRead = 2001;            // reads of at most 2000 bytes
constexpr std::size_t kMaxDeviceListing = 64 * 1024;   // far beyond any bus's worth of devices

// Line ends as blanks, for a status line.
std::string Blanked(std::string_view text)
{
    std::string out(text);
    std::replace(out.begin(), out.end(), '\r', ' ');
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

int WholeSecondsSince(Clock::time_point start)
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
}

}  // namespace

std::string CDownload_Qualcomm::Fastboot_Path() const
{
    if (!fastbootProgram.empty())
        return fastbootProgram;
    return toolDir + "/QCMM/CH" + std::to_string(channel) + "/fastboot";
}

bool CDownload_Qualcomm::Run_Fastboot(const std::string& op, const std::vector<std::string>& args,
                                      std::chrono::milliseconds limit, const std::string& statusPrefix,
                                      const std::string& failText, const std::string& endText)
{
    VendorProgramCall call;
    call.argv = {Fastboot_Path()};
    if (!fastbootSerial.empty()) {
        call.argv.push_back("-s");
        call.argv.push_back(fastbootSerial);
    }
    call.argv.insert(call.argv.end(), args.begin(), args.end());
    call.readSize = kFastbootRead;
    call.timeout = limit;
    call.startFailText = "FAIL, " + op + ", Create process fail!";
    call.timeoutText = "FAIL, " + op + ", Time out!";
    CLineAssembler lines;
    auto show = [&](const std::vector<std::string>& complete) {
        for (const std::string& line : complete) {
            Send_Status(statusPrefix + line);
            Send_Log(statusPrefix + line);
        }
    };
    auto showRest = [&] {
        if (std::string rest = lines.Flush(); !rest.empty())
            show({rest});
    };
    call.onChunk = [&](CVendorRun& run, std::string_view chunk) {
        show(lines.Feed(chunk));
        if (!failText.empty() && run.text.Contains("fail")) {
            showRest();
            statusText = failText;
            return RunVerdict::Fail;
        }
        if (run.text.Contains("finished") && run.text.Contains("total time")) {
            showRest();
            return RunVerdict::Pass;
        }
        return RunVerdict::Continue;
    };
    call.onEnd = [&](CVendorRun&) {
        showRest();
        statusText = endText;
        return RunVerdict::Fail;
    };
    return Run_Vendor_Program(*this, call);
}

bool CDownload_Qualcomm::FB_DEVICE_Count(int* count, std::vector<FASTBOOT_DEVICE>* devices)
{
    *count = 0;
    if (devices)
        devices->clear();
    VendorProgramCall call;
    // The long listing gives each device's place on the bus beside its serial.
    call.argv = {Fastboot_Path(), "devices", "-l"};
    call.readSize = kFastbootRead;
    call.timeout = fbDevicesTimeout;
    call.startFailText = "FAIL, FB_DEVICE, Create process fail!";
    call.timeoutText = "FAIL, FB_DEVICE, Time out!";
    std::string output;
    call.onChunk = [&](CVendorRun&, std::string_view chunk) {
        output.append(chunk);
        if (output.size() <= kMaxDeviceListing)
            return RunVerdict::Continue;
        statusText = "FAIL, FB_DEVICE, Device list is too long!";
        return RunVerdict::Fail;
    };
    // The list counts only when the program ended by itself and said it succeeded.
    call.onEnd = [&](CVendorRun& run) {
        if (run.exitCode == 0)
            return RunVerdict::Pass;
        statusText = Format_Text("FAIL, FB_DEVICE, fastboot devices ended with code %d!", run.exitCode);
        return RunVerdict::Fail;
    };
    const bool listed = Run_Vendor_Program(*this, call);
    if (!output.empty())
        Send_Status(To_Lower(Blanked(output.substr(0, kFastbootRead - 1))));
    if (!listed)
        return false;
    *count = Count_Fastboot_Devices(output);
    if (devices)
        *devices = Parse_Fastboot_Devices(output);
    return true;
}

bool CDownload_Qualcomm::FB_DEVICE()
{
    int count = 0;
    std::vector<FASTBOOT_DEVICE> devices;
    if (!FB_DEVICE_Count(&count, &devices))
        return false;
    // A module of this kind names itself "mdm..." in fastboot mode.
    std::vector<const FASTBOOT_DEVICE*> modules;
    for (const FASTBOOT_DEVICE& device : devices)
        if (To_Lower(device.serial).find("mdm") != std::string::npos)
            modules.push_back(&device);
    auto atOwnPlace = [this](const FASTBOOT_DEVICE& device) {
        return std::find(fastbootPlaces.begin(), fastbootPlaces.end(), device.place) != fastbootPlaces.end();
    };
    const FASTBOOT_DEVICE* own = nullptr;
    if (!fastbootSerial.empty()) {
        // The device this run took already: by its serial, and still at the module's place when that is known.
        for (const FASTBOOT_DEVICE* device : modules)
            if (device->serial == fastbootSerial &&
                (fastbootPlaces.empty() || device->place.empty() || atOwnPlace(*device)))
                own = device;
    } else if (!fastbootPlaces.empty()) {
        // The module's own place on the bus: a device anywhere else is another channel's module.
        for (const FASTBOOT_DEVICE* device : modules)
            if (atOwnPlace(*device))
                own = device;
    } else if (modules.size() == 1) {
        // A port with no place on the bus: the one module in fastboot mode is taken, as a single channel
        // would; with several there is no telling which is this channel's.
        own = modules.front();
    }
    if (own == nullptr)
        return false;
    fastbootSerial = own->serial;
    return true;
}

bool CDownload_Qualcomm::FB_DL_FILE(const QC_FILE_ITEM& item)
{
    if (!item.present) {
        statusText = "ERROR, FB_DL_FILE, No FB file!";
        Send_Status();
        return false;
    }
    std::string partition = To_Lower(item.name);
    if (partition.find("app") != std::string::npos)
        partition = "aboot";
    const std::string failText = Format_Text("FAIL, FB_DL_FILE, Download %s fail!", partition.c_str());
    if (!Run_Fastboot("FB_DL_FILE", {"flash", partition, item.path}, fbFlashTimeout,
                      "FB Download [ " + partition + " ] ", failText, failText))
        return false;
    bytesSent += item.size;
    Send_Progress_Pos(bytesSent, bytesTotal);
    return true;
}

bool CDownload_Qualcomm::FB_REBOOT()
{
    return Run_Fastboot("FB_REBOOT", {"reboot"}, fbRebootTimeout, "FB reboot ", {}, "FAIL, FB_REBOOT, Reboot fail!");
}

bool CDownload_Qualcomm::FB_ERASE()
{
    return Run_Fastboot("FB_ERASE", {"erase", "misc"}, fbEraseTimeout, "FB erase misc ", {},
                        "FAIL, FB_ERASE, Erase misc fail!");
}

bool CDownload_Qualcomm::FB_DL_Images()
{
    Send_Status("Start fastboot downloading ......");
    std::this_thread::sleep_for(500ms);
    // The secondary boot loader and the application boot loader always; the rest when the package has them.
    std::vector<const QC_FILE_ITEM*> images = {&imageTable[1], &imageTable[3]};
    for (int slot : {4, 5, 6, 39, 40, 41, 42, 43})
        if (imageTable[slot].present)
            images.push_back(&imageTable[slot]);
    for (const QC_FILE_ITEM* cache : {&yaffsHeadAaItem, &yaffsHeadAbItem})
        if (cache->present)
            images.push_back(cache);
    for (const QC_FILE_ITEM* image : images) {
        if (Stopped())
            return false;
        if (!FB_DL_FILE(*image))
            return false;
    }
    if (!FB_ERASE())
        return false;
    statusText = "PASS, FW download success.";
    Send_Status();
    return true;
}

bool CDownload_Qualcomm::Stream_FB_Stage(bool withProgress, std::uint32_t* streamBlock)
{
    if (withProgress)
        Send_Progress_Pos(0, 1);
    Send_Status("Open com port......");
    blockKind = 0;
    comSync.baudRate = static_cast<std::uint32_t>(baudRate);
    comThr.baudRate = static_cast<std::uint32_t>(baudRate);
    moduleUsbPath = Usb_Path_Of_Port(comPort);
    if (!COM_PORT_OPEN()) {
        statusText = Format_Text("%s [1st Open]", Com_Error_Text().c_str());
        return false;
    }
    switch (ctrlDlType) {
    case 0: dlType = -1; break;
    case 1: dlType = 1; break;
    case 2: dlType = 2; break;
    default: return Fail("Error, Ctrl dl type is wrong!");
    }
    dloadPort = -1;
    switch (ctrlDloadPort) {
    case 0:
        if (!Ping_DLoad_Port(bbChip))
            return false;
        break;
    case 1:
    case 2: dloadPort = ctrlDloadPort; break;
    default: return Fail("ERROR, Ctrl dload port is wrong!");
    }
    if (dlType == -1) {
        // The switch into download mode goes over the diagnostic port only.
        if (dloadPort == 2)
            return Fail("ERROR, dload port does not use uart port!");
        if (dloadPort != 1)
            return Fail("ERROR, dload port is wrong!");
        if (!Switch_To_DL_Mode())
            return false;
        if (!Reopen_Com_Port("DIAG Switching", 6000)) {
            statusText += " [Diag Open]";
            return false;
        }
    }
    if (dlType == -1 || dlType == 0) {
        if (!Ping_Downloader())
            return false;
    } else if (dlType != 1 && dlType != 2) {
        return Fail("ERROR, DL type is wrong!");
    }
    Send_Dl_Mode(dlType);
    if (!Send_Dmss_Cmd_No_OP())
        return false;

    if (withProgress) {
        Start_Progress_Count();
        for (const QC_FILE_ITEM* item : {&sbl2TmpItem, &appsblTmpItem})
            if (item->present)
                bytesTotal += item->size;
        bytesTotal += imageTable[1].size + partitionItem.size;
        for (int slot = kIndexedSlots; slot < kImageSlots; ++slot)
            if (imageTable[slot].present)
                bytesTotal += imageTable[slot].size;
        for (const QC_FILE_ITEM* item : {&yaffsHeadAaItem, &yaffsHeadAbItem})
            if (item->present)
                bytesTotal += item->size;
    }

    std::uint32_t dmssBlock = 0;
    if (!READ_DMSS_HW_INFO(&dmssBlock))
        return false;
    switch (dmssBlock) {
    case 256:
    case 1536:
    case 4096:
    case 8192:
    case 16384:
        blockKind = 0;
        dmssBlock = std::min(dmssBlock, kMaxDmssBlock);
        break;
    case 512: blockKind = 1; break;
    default: return Fail(Format_Text("ERROR, Flash block size [ 0x%X ] is wrong!", dmssBlock));
    }
    const QC_FILE_ITEM* programmer = dlType == 1 ? &hexEItem : dlType == 2 ? &hexNItem : nullptr;
    if (programmer == nullptr)
        return Fail("ERROR, DL type is wrong!");
    if (withProgress)
        bytesTotal += programmer->size;
    if (!Download_Programmer(*programmer, dmssBlock))
        return false;
    if (!Reopen_Com_Port("Detect", 5000)) {
        statusText += " [2nd Open]";
        return false;
    }

    if (!Send_Stream_Cmd_Hello(2, streamBlock))
        return false;
    *streamBlock = std::min(*streamBlock, kMaxStreamBlock);
    if (*streamBlock == 0)
        return Fail("FAIL, Streaming block size is 0!");
    (void)Send_Stream_Cmd_Close(-1);
    statusText.clear();
    if (!Send_Stream_Cmd_Security_Mode(1))
        return false;
    // The second partition table first, when the package has one; the module may refuse it.
    return Download_Partition_Table_With_Fallback();
}

int CDownload_Qualcomm::DL_Dmss_Streaming_FB()
{
    auto release = [this] {
        COM_PORT_CLOSE();
        comSync.Close();
        PKT_BUFF_FREE(&txPkt);
        PKT_BUFF_FREE(&rxPkt);
    };
    auto fail = [&] {
        Send_Status();
        release();
        return 1;
    };
    std::uint32_t streamBlock = 0;
    if (!Stream_FB_Stage(true, &streamBlock) || !Stream_DL_Boot_Images(streamBlock))
        return fail();
    release();
    if (!Set_Result_Of_Dl_Type("ERROR, DL type 2 is wrong!"))
        return fail();
    Send_Status();
    return 0;
}

bool CDownload_Qualcomm::Stream_DL_Boot_Images(std::uint32_t blockSize)
{
    for (const QC_FILE_ITEM* item : {&imageTable[0], &sbl2TmpItem, &imageTable[2], &appsblTmpItem}) {
        if (!Send_Stream_Cmd_Open_Multi_Image_Cus_V1(item->name) ||
            !Send_Mbn_File_V3(blockSize, item->name, item->path) || !Send_Stream_Cmd_Close(2))
            return false;
    }
    return true;
}

bool CDownload_Qualcomm::DL_Dmss_Streaming_FB_Sbl2()
{
    auto release = [this] {
        COM_PORT_CLOSE();
        comSync.Close();
        PKT_BUFF_FREE(&txPkt);
        PKT_BUFF_FREE(&rxPkt);
    };
    std::uint32_t streamBlock = 0;
    const QC_FILE_ITEM& sbl2 = imageTable[1];
    bool done = Stream_FB_Stage(false, &streamBlock) && Send_Stream_Cmd_Open_Multi_Image_Cus_V1(sbl2.name) &&
                Send_Mbn_File_V3(streamBlock, sbl2.name, sbl2.path) && Send_Stream_Cmd_Close(2);
    const bool withEfs = formatFlag && efsItem.present;
    if (done && withEfs)
        done = Download_Efs(streamBlock);
    if (done && !Send_Stream_Cmd_Reset()) {
        if (statusText.empty())
            statusText = "FAIL, Stream reset has no reply!";
        Append_Op_Name("Send_Stream_Cmd_Reset");
        done = false;
    }
    release();
    if (!done)
        return false;
    statusText = withEfs ? "PASS, FW download success." : "PASS, FW upgrade success.";
    Send_Status();
    return true;
}

int CDownload_Qualcomm::DL_Flow_Fastboot()
{
    auto fail = [this] {
        Send_Status();
        return 1;
    };
    qcnWarning.clear();
    const int channelPort = comPort;
    // The module's place on the bus, from its port: where the port is now, or where the port map had it
    // while the module is away (a module left in fastboot mode has no port).
    fastbootSerial.clear();
    fastbootPlaces = Usb_Places_Of_Com(comPort);
    moduleUsbPath = fastbootPlaces.size() == 1 ? fastbootPlaces.front() : std::string();
    const auto start = Clock::now();
    bool fastbootBranch = false;
    for (;;) {
        std::this_thread::sleep_for(900ms);
        if (Stopped())
            return fail();
        const int seconds = WholeSecondsSince(start);
        Send_Status(Format_Text("INIT & Detect adb port ...... %ds", seconds));
        if (seconds >= fbDetectSeconds)
            break;
        if (FB_DEVICE() && g_FbBusy.load() == 0) {
            fastbootBranch = true;
            break;
        }
    }
    statusText.clear();

    if (!fastbootBranch) {
        // A device seen while another channel held the fastboot stage is not taken; the reset decides.
        fastbootSerial.clear();
        // The module runs its firmware or a download mode on its COM port.
        Load_Com_Params();
        if (!Is_Com_Port_Exist(comPort)) {
            if (!Detect_Dynamic_Com_Port(comPort, 25))
                return fail();
            std::this_thread::sleep_for(6500ms);
        }
        if (backupFlag && !BACKUP_QCN(qcnBItem))
            return fail();
        if (qcnAFlag && !RESTORE_QCN(qcnBItem, qcnAItem)) {
            if (!downloadFlag)
                return fail();
            // The download goes on, but the report must say that the module's NV data was not restored.
            qcnWarning = "WARNING, QCN restore failed: " + statusText;
            statusText.clear();
            Send_Status(qcnWarning);
            Send_Log(qcnWarning);
        }
        if (downloadFlag) {
            if (DL_Dmss_Streaming_FB() != 0)
                return 1;
            if (!Wait_FB_Download(true))
                return fail();
        }
    } else {
        // The module already is this channel's fastboot device: no streaming stage.
        comPort = -1;
        Start_Progress_Count();
        bytesTotal += imageTable[1].size;
        for (int slot = kIndexedSlots; slot < kImageSlots; ++slot)
            if (imageTable[slot].present)
                bytesTotal += imageTable[slot].size;
        for (const QC_FILE_ITEM* item : {&yaffsHeadAaItem, &yaffsHeadAbItem})
            if (item->present)
                bytesTotal += item->size;
        // Its diagnostic port comes back where the page's port setting says.
        savedComPort = channelPort;
        if (!Wait_FB_Download(false))
            return fail();
    }

    if (optionFlag && !DL_Dmss_Streaming_FB_Sbl2())
        return fail();
    if (restoreFlag) {
        if (downloadFlag || optionFlag) {
            int port = 0;
            if (!Update_USB_DL_Port(comPort, &port))
                return fail();
            comPort = port;
            Load_Com_Params();
            std::this_thread::sleep_for(3000ms);
        }
        if (!RESTORE_QCN(qcnBItem, qcnAItem))
            return fail();
    }
    if (!qcnWarning.empty()) {
        statusText = qcnWarning;
        Send_Status();
    }
    return 0;
}

bool CDownload_Qualcomm::Wait_FB_Download(bool switchFirst)
{
    Send_Status("Wait for fastboot download ......");
    std::lock_guard stage(g_csFastbootDl);
    struct BusyFlag {
        BusyFlag() { g_FbBusy.store(1); }
        ~BusyFlag() { g_FbBusy.store(0); }
    } busyFlag;
    return (!switchFirst || Switch_FB()) && FB_DL_2();
}

bool CDownload_Qualcomm::FB_DL_2()
{
    Send_Status("Find fastboot mode ......");
    std::lock_guard detect(g_csFastbootDetect);
    if (!FB_DEVICE())
        return Fail("ERROR, FB_DL_2, Detect adb fail!");
    return FB_DL_Images() && Switch_DM();
}

bool CDownload_Qualcomm::Switch_FB()
{
    Send_Status("Switch fastboot mode ......");
    int previous = 0;
    std::vector<FASTBOOT_DEVICE> before;
    if (!FB_DEVICE_Count(&previous, &before))
        return Fail("ERROR, Switch_FB, Read adb quan 1st fail!");
    if (!COM_PORT_OPEN())
        return Fail("ERROR, Switch_FB, " + Com_Error_Text());
    if (!Send_Stream_Cmd_Reset()) {
        Send_Status();
        COM_PORT_CLOSE();
        PKT_BUFF_FREE(&txPkt);
        PKT_BUFF_FREE(&rxPkt);
        return false;
    }
    COM_PORT_CLOSE();
    PKT_BUFF_FREE(&txPkt);
    PKT_BUFF_FREE(&rxPkt);
    const auto resetAt = Clock::now();
    for (;;) {
        if (Stopped()) {
            Send_Status();
            return false;
        }
        int count = 0;
        std::vector<FASTBOOT_DEVICE> now;
        if (!FB_DEVICE_Count(&count, &now))
            return Fail("ERROR, Switch_FB, Read adb quan fail!");
        // Exactly one device more than at the previous look, and it is the new one: our module. Where the
        // module's place is known, a new device elsewhere is someone else's.
        if (count == previous + 1) {
            std::vector<const FASTBOOT_DEVICE*> fresh;
            for (const FASTBOOT_DEVICE& device : now)
                if (std::find_if(before.begin(), before.end(), [&](const FASTBOOT_DEVICE& old) {
                        return old.serial == device.serial;
                    }) == before.end())
                    fresh.push_back(&device);
            const bool ownPlace = fresh.size() == 1 &&
                                  (fastbootPlaces.empty() || fresh.front()->place.empty() ||
                                   std::find(fastbootPlaces.begin(), fastbootPlaces.end(), fresh.front()->place) !=
                                       fastbootPlaces.end());
            if (ownPlace) {
                fastbootSerial = fresh.front()->serial;
                Send_Log("Fastboot device " + fastbootSerial);
                Send_Status("Switch fastboot mode completely");
                return true;
            }
        }
        const int remaining = fbSwitchSeconds - WholeSecondsSince(resetAt);
        Send_Status(Format_Text("Switch fastboot, detect adb (%d) ...... %d", count, remaining));
        if (remaining < 1) {
            statusText = "FAIL, Switch_FB, Detect adb device time out!";
            Send_Status();
            return false;
        }
        previous = count;
        before = std::move(now);
        std::this_thread::sleep_for(700ms);
    }
}

bool CDownload_Qualcomm::Switch_DM()
{
    Send_Status("Switch dm mode ......");
    // The reboot's own result does not decide: the port that comes back does. A reboot that reported a
    // failure leaves its text in the log; the run keeps the flashing's result text.
    const std::string kept = statusText;
    if (!FB_REBOOT())
        Send_Log(statusText);
    int port = 0;
    if (!Update_USB_DL_Port(comPort >= 0 ? comPort : savedComPort, &port))
        return false;
    comPort = port;
    Load_Com_Params();
    statusText = kept;
    Send_Status("Switch dm mode completely");
    return true;
}

}  // namespace corv::kestrow
