/*
 * Loads the five ".fls" files of a folder into fixed slots and drives the vendor's console tool
 * with them. LOAD_FW_FILE fills flsItems and has to succeed before Download_FW, which hands the
 * stored paths to the tool without checking them again. DL_FLS_FILE_IN_EXE settles the USB number,
 * by a scan or from the channel, resets the output state with Begin_Output and starts the tool.
 * Each chunk the tool prints then passes through Apply_Output_Rules, whose phase, base and weight
 * members carry the progress from one chunk to the next until it gives a verdict. Failure texts
 * travel in statusText.
 */
#include "kestrow/engines/intel/download_intel.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "kestrow/engines/common/sys_utils.h"
#include "platform/bounded_file.h"

namespace corv::kestrow {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Indexed by slot like kSlotWeights and flsItems, so the three must keep the same order.
constexpr const char* kSlotLabels[kFlsSlots] = {"PSI", "SLB", "FW", "MOD", "MSY"};
// Each file's share of the progress bar, in thousandths; the boot loader's start adds 50 before them.
constexpr int kSlotWeights[kFlsSlots] = {100, 100, 100, 500, 100};
// With the five weights this makes 50 + 100 + 100 + 100 + 500 + 100 = 950, the base that
// Apply_Output_Rules asks for before a pass; the pass itself moves the bar to 1000.
constexpr int kBootPermille = 50;

// Written in lower case because CRunnerText holds the output lower-cased; a capital letter here
// would never match.
constexpr const char* kBootActive = "boot-loader is active";
constexpr const char* kSendingData = "sending data. (usb raw mode)";

}  // namespace

// A function-local static gives the whole process one mutex, created on first use even when
// several threads come at once.
std::mutex& Intel_Usb_Scan_Lock()
{
    static std::mutex lock;
    return lock;
}

// The first test that fits wins, so the order decides names that fit two: "MOD_FW" goes to slot 2,
// not 3, and "MOD_MSY" to slot 4. "PSI" and "SLB" must match whole. On failure *slot is left as it
// was.
bool Get_Fls_File_Index(const std::string& name, int* slot, std::string* failText)
{
    if (name == "PSI")
        *slot = 0;
    else if (name == "SLB")
        *slot = 1;
    else if (name.find("_FW") != std::string::npos)
        *slot = 2;
    else if (name.find("MSY") != std::string::npos)
        *slot = 4;
    else if (name.find("MOD_") != std::string::npos || name.find("SAM_") != std::string::npos)
        *slot = 3;
    else {
        *failText = Format_Text("FAIL, Get %s.fls file index error!", name.c_str());
        return false;
    }
    return true;
}

bool CDownload_Intel::LOAD_FW_FILE(const std::string& chosenPath)
{
    // The old set goes first, so after a failed load the earlier files are no longer there and the
    // slots may be partly filled.
    flsItems = {};
    std::string folder;
    if (!Get_File_Directory(chosenPath, &folder)) {
        statusText = "ERROR, Get fls file directory fail!";
        Send_Status();
        return false;
    }
    // The folder's files in the order of their upper-cased names, so the same folder loads the same way
    // on every file system.
    std::vector<std::pair<std::string, std::string>> files;  // upper-cased name, file name
    // A folder that cannot be opened raises no exception: the list stays empty and the check for
    // missing slots below fails the load.
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // An entry whose type cannot be read counts as no directory and stays in the list;
        // CheckRegularFile judges it later if it is an ".FLS" file.
        std::error_code typeError;
        if (it->is_directory(typeError))
            continue;
        std::string fileName = it->path().filename().string();
        files.emplace_back(To_Upper(fileName), fileName);
    }
    std::sort(files.begin(), files.end());

    for (const auto& [upper, fileName] : files) {
        // Files without ".FLS" are passed over, but one that has it and fits no slot fails the
        // whole load.
        std::size_t at = upper.find(".FLS");
        if (at == std::string::npos)
            continue;
        std::string name = upper;
        name.erase(at, 4);
        int slot = 0;
        if (!Get_Fls_File_Index(name, &slot, &statusText)) {
            Send_Status();
            return false;
        }
        // The vendor program reads these files; one that is a FIFO, a device or a link to one would hold it.
        if (auto regular = CheckRegularFile(folder + "/" + fileName); !regular) {
            statusText = "ERROR, " + regular.error().text;
            Send_Status();
            return false;
        }
        // Two files for one slot are no error: the later one in sorted order replaces the earlier.
        flsItems[slot] = {name, folder + "/" + fileName, true};
    }
    for (int slot = 0; slot < kFlsSlots; ++slot) {
        if (!flsItems[slot].present) {
            statusText = Format_Text("ERROR, LOAD_FW_FILE, There is no %s.file!", kSlotLabels[slot]);
            Send_Status();
            return false;
        }
    }
    return true;
}

// Finds the module by change: an instance whose channel number is positive and differs from the
// look before is taken. For example, an instance listed with 0 and then with 7 gives *usbNumber =
// 7. Both outputs are written on success alone.
bool CDownload_Intel::Scan_Active_Usb_Ch(int* usbNumber, std::string* instance)
{
    // Held until the scan returns. A second engine therefore takes its baseline after this one has
    // found its module, and sees that module's channel as already known.
    std::lock_guard lock(Intel_Usb_Scan_Lock());
    std::vector<UsbChannel> channels;
    if (!channelReader(usbDevId, &channels)) {
        statusText = Format_Text("FAIL, Scan_Active_Usb_Ch, Get 1 usb(%s) ch fail!", usbDevId.c_str());
        Send_Status();
        return false;
    }
    // An instance that is not listed has no channel, so one that arrives later counts as changed.
    std::map<std::string, int> baseline;
    for (const UsbChannel& c : channels)
        baseline[c.instance] = c.number;

    const auto start = Clock::now();
    for (;;) {
        auto passed = Clock::now() - start;
        // Tested before each look, so the pause and the read of the last round can carry the scan
        // a little past scanTimeout.
        if (passed > scanTimeout) {
            statusText = "FAIL, Scan_Active_Usb_Ch, Time out fail!";
            Send_Status();
            return false;
        }
        if (!channelReader(usbDevId, &channels)) {
            statusText = Format_Text("FAIL, Scan_Active_Usb_Ch, Get 2 usb(%s) ch fail!", usbDevId.c_str());
            Send_Status();
            return false;
        }
        int seconds = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(passed).count());
        std::map<std::string, int> now;
        for (const UsbChannel& c : channels) {
            Send_Status(Format_Text("Scan active usb dev( %s ), ch( %d ), %dS", c.instance.c_str(), c.number, seconds));
            int before = baseline.count(c.instance) ? baseline[c.instance] : 0;
            if (c.number != before && c.number > 0) {
                Send_Status(Format_Text("Scan active usb dev( %s ), ch( %d => %d )", c.instance.c_str(), before,
                                        c.number));
                *usbNumber = c.number;
                *instance = c.instance;
                return true;
            }
            now[c.instance] = c.number;
        }
        // Each look is compared with the one just before it. An instance that vanishes drops out
        // of the map, so coming back with the same number, say 5, counts as 0 => 5.
        baseline = std::move(now);
        std::this_thread::sleep_for(scanInterval);
    }
}

// Every channel runs the tool from a folder of its own: channel 3 gives toolDir +
// "/INT/CH3/DownloadTool.exe".
std::string CDownload_Intel::Tool_Path() const
{
    return toolDir + "/INT/CH" + std::to_string(channel) + "/" + kIntelToolName;
}

// Has to run after the files are loaded and before the tool starts, since the markers are the
// lower-cased paths the tool is expected to echo. A slot without a path leaves an empty marker,
// which the rules skip.
void CDownload_Intel::Begin_Output()
{
    m_phase = Phase::BeforeBoot;
    m_basePermille = 0;
    m_weightPermille = 0;
    for (int slot = 0; slot < kFlsSlots; ++slot)
        m_markers[slot] = To_Lower(flsItems[slot].path);
}

// Moves through the phases: the boot line leads to BetweenFiles, a file's path followed by the
// sending line to InFile, and 100 percent back to BetweenFiles. Matched text is cut off, while a
// match still incomplete stays in run.text for the next chunk.
RunVerdict CDownload_Intel::Apply_Output_Rules(CVendorRun& run, std::string_view chunk)
{
    std::string shown(chunk);
    // The chunk is shown in its own case on one line; the rules below work on the lower-cased
    // run.text instead.
    std::replace(shown.begin(), shown.end(), '\r', ' ');
    std::replace(shown.begin(), shown.end(), '\n', ' ');
    Send_Status(shown);
    if (logFlag)
        Send_Log(shown);

    CRunnerText& text = run.text;
    // One chunk may carry the end of one file and the start of the next: go on while the phase moves.
    for (bool moved = true; moved;) {
        moved = false;
        if (m_phase == Phase::BeforeBoot) {
            std::size_t at = text.Find(kBootActive);
            if (at == std::string::npos)
                break;
            m_basePermille += kBootPermille;
            if (ownerWnd)
                ownerWnd->ProgressPos(channel, m_basePermille);
            text.EraseTo(at + std::char_traits<char>::length(kBootActive));
            run.Milestone();
            m_phase = Phase::BetweenFiles;
            moved = true;
        } else if (m_phase == Phase::BetweenFiles) {
            // npos is the largest size_t, so "at < first" turns down a marker that is not found as
            // well as one further on. The earliest path in the text wins, whatever order the tool
            // works in.
            std::size_t first = std::string::npos;
            int slot = -1;
            for (int s = 0; s < kFlsSlots; ++s) {
                if (m_markers[s].empty())
                    continue;
                std::size_t at = text.Find(m_markers[s]);
                if (at < first) {
                    first = at;
                    slot = s;
                }
            }
            if (slot < 0)
                break;
            m_weightPermille = kSlotWeights[slot];
            // Nothing is cut until both the path and the sending line are there, so the two may
            // arrive in different chunks.
            std::size_t sending = text.Find(kSendingData, first + m_markers[slot].size());
            if (sending == std::string::npos)
                break;
            text.EraseTo(sending);
            run.Milestone();
            m_phase = Phase::InFile;
            moved = true;
        } else {
            for (;;) {
                std::size_t at = text.Find("progress:");
                if (at == std::string::npos)
                    break;
                std::size_t numberStart = at + 9;
                std::size_t percent = text.Find("%", numberStart);
                // A number cut in two by the end of a chunk waits here, with its "progress:" still
                // in the text, until the percent sign comes.
                if (percent == std::string::npos)
                    break;
                std::string number = text.Text().substr(numberStart, percent - numberStart);
                text.EraseTo(percent + 1);
                if (number.empty())
                    continue;
                double v = std::strtod(number.c_str(), nullptr);
                // With base 350 and weight 500, "30" gives 30 * 500 / 100 + 350 = 500, the middle
                // of the bar.
                int position = static_cast<int>(v * m_weightPermille / 100.0) + m_basePermille;
                if (ownerWnd)
                    ownerWnd->ProgressPos(channel, std::clamp(position, 0, 1000));
                run.Milestone();
                // The finished file's whole weight goes into the base, for example 50 + 100 = 150
                // after PSI, and the rest of the text is searched for the next file.
                if (number.find("100") != std::string::npos) {
                    m_basePermille += m_weightPermille;
                    m_phase = Phase::BetweenFiles;
                    moved = true;
                    break;
                }
            }
        }
    }

    // Both words must stand in the text left after the last cut, so words printed before the last
    // progress figure do not count.
    if (text.Contains("success!") && text.Contains("verify ok") && m_basePermille >= 950) {
        if (ownerWnd)
            ownerWnd->ProgressPos(channel, 1000);
        return RunVerdict::Pass;
    }
    // The tool's error lines, not the file names it echoes: a folder such as "/home/errol" is no error.
    std::string errors = text.Text();
    for (const std::string& marker : m_markers) {
        if (marker.empty())
            continue;
        // Blanks of the same length replace the path, so the text around it keeps its place and
        // cannot join up into a false "erro".
        for (std::size_t at = errors.find(marker); at != std::string::npos; at = errors.find(marker, at + 1))
            std::fill_n(errors.begin() + static_cast<std::ptrdiff_t>(at), marker.size(), ' ');
    }
    if (errors.find("erro") != std::string::npos) {
        statusText = "FAIL, DL_FLS_FILE_IN_EXE, Download error!";
        return RunVerdict::Fail;
    }
    return RunVerdict::Continue;
}

bool CDownload_Intel::DL_FLS_FILE_IN_EXE()
{
    // A tool that is not there is told before the wait for the module's USB channel, not after it.
    if (std::string reason; !Vendor_Program_Startable(Tool_Path(), &reason)) {
        statusText = "FAIL, DL_FLS_FILE_IN_EXE, Create process fail! " + reason;
        Send_Status();
        return false;
    }
    int number = 0;
    std::string instance;
    if (usbNumberMode == 0) {
        // No status is sent here because the scan has already sent its own failure text.
        if (!Scan_Active_Usb_Ch(&number, &instance))
            return false;
    } else if (usbNumberMode == 1) {
        number = channel;
    } else {
        statusText = Format_Text("FAIL, DL_FLS_FILE_IN_EXE, Unknown USB number mode %d!", usbNumberMode);
        Send_Status();
        return false;
    }

    VendorProgramCall call;
    call.argv = {Tool_Path(), "-c", Format_Text("USB%d", number), "--boot-timeout", "10000", "--erase-mode",
                 std::to_string(eraseMode)};
    // The paths go in slot order: PSI, SLB, FW, MOD, MSY.
    for (const FLS_ITEM& item : flsItems)
        call.argv.push_back(item.path);
    call.workingDir = fs::path(Tool_Path()).parent_path();
    call.readSize = 4095;
    call.timeout = toolTimeout;
    call.startFailText = "FAIL, DL_FLS_FILE_IN_EXE, Create process fail!";
    call.timeoutText = "FAIL, DL_FLS_FILE_IN_EXE, Timeout!";
    call.exitGrace = exitGrace;
    call.onChunk = [this](CVendorRun& run, std::string_view chunk) { return Apply_Output_Rules(run, chunk); };
    // A pass can come from Apply_Output_Rules alone: output that ends without a verdict is a
    // failure, and the exit status is not looked at.
    call.onEnd = [this](CVendorRun&) {
        statusText = "FAIL, DL_FLS_FILE_IN_EXE, Tool ended without success!";
        return RunVerdict::Fail;
    };
    Begin_Output();
    if (!Run_Vendor_Program(*this, call)) {
        // The rules and the runner leave their failure text in statusText without sending it from
        // this file, so it goes out here once for all of them.
        Send_Status();
        return false;
    }
    // The tool lets go of the module's port shortly after it reports success.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    return true;
}

int CDownload_Intel::Download_FW()
{
    // The device list gathered here fills usbDevNames and usbDevCount; the scan takes a baseline
    // of its own and does not use it.
    return Run_Download(
        [this] {
            std::vector<UsbChannel> channels;
            usbDevNames.clear();
            usbDevCount = 0;
            if (!channelReader(usbDevId, &channels))
                Fail_Run(2, Format_Text("FAIL, Scan_Usb_Dev, Get usb(%s) dev fail!", usbDevId.c_str()));
            for (const UsbChannel& c : channels)
                usbDevNames.push_back(c.instance);
            usbDevCount = static_cast<int>(usbDevNames.size());
            // The exception carries just a number, since each failing path of DL_FLS_FILE_IN_EXE
            // has already set and sent its text.
            if (!DL_FLS_FILE_IN_EXE())
                throw EngineAbort{3};
        },
        "PASS, FW upgrade success.");
}

}  // namespace corv::kestrow
