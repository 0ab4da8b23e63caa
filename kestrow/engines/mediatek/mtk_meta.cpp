// META mode and NV clearing of the MediaTek engine.
#include "kestrow/engines/mediatek/download_mtk.h"

#include <sstream>
#include <thread>

#include "kestrow/engines/common/port_utils.h"
#include "platform/bounded_file.h"

namespace corv::kestrow {
namespace {

// File-system calls count 39 as success too.
bool FsOk(int code) { return code == 0 || code == 39; }

// Clear_Nv_Files treats the two folders differently: files here are weighed against the loaded
// patterns, while those in the user folder are deleted without any pattern check.
const char* const kSystemNvFolder = "Z:\\";
const char* const kUserNvFolder = "C:\\UFS";

// 50 patterns of a few bytes each; far more than any NV type file holds, far less than a runaway read.
constexpr std::size_t kMaxNvTypeFileBytes = 1024 * 1024;

}  // namespace

// A stop request is tested before the code, so a call that succeeded still yields false once a
// stop is pending. Only 0 passes here; file-system callers test FsOk first, because 39 would be
// turned into a failure text.
bool CDownload_MTK::Check_Meta_Result(int code, const char* step)
{
    if (Stopped())
        return Fail(kTextStopped);
    if (code == 0)
        return true;
    std::string text = MtkMetaLibrary()->CodeText(code).substr(0, 255);
    return Fail(Format_Text("FAIL, %s, [%d], %s", step, code, text.c_str()));
}

bool CDownload_MTK::Load_Nv_Type_File(int nvType, const std::string& folder)
{
    // Opened without waiting and read up to a bound: 50 patterns are taken, so a longer file is not an NV
    // type file. A FIFO, a device or a folder in its place is refused with its path and kind.
    auto text = ReadBoundedFile(folder + "/" + Format_Text("TYPE_%d.txt", nvType), kMaxNvTypeFileBytes);
    if (!text) {
        statusText = Format_Text("FAIL, Open Nv Type %d File!", nvType);
        statusText += " " + text.error().text;
        Send_Status();
        return false;
    }
    // One pattern a line. Line ends of either system are dropped and empty lines skipped: an empty pattern
    // would match every file and a pattern ending in CR would match none.
    nvPatterns.clear();
    std::istringstream file(*text);
    for (std::string line; std::getline(file, line) && static_cast<int>(nvPatterns.size()) < kMtkMaxNvPatterns;) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (line.empty())
            continue;
        // Only the first 31 characters count, so a longer line matches every name that contains
        // that shortened part.
        nvPatterns.push_back(line.substr(0, 31));
    }
    return true;
}

bool CDownload_MTK::Init_META()
{
    auto meta = MtkMetaLibrary();
    // The order matters: the first call supplies metaHandle, which Init and the later connect,
    // listing, delete and disconnect calls need. If it fails, Init is not attempted.
    if (!Check_Meta_Result(meta->GetAvailableHandle(&metaHandle), "META_GetAvailableHandle") ||
        !Check_Meta_Result(meta->Init(metaHandle), "META_Init_r")) {
        Send_Status();
        return false;
    }
    return true;
}

// Belongs between a failed connect and Send_Status, so that the sent text already carries the
// reason. After a stop the text is left alone, since a missing port would not be the cause.
void CDownload_MTK::Name_Missing_Port()
{
    if (Stopped())
        return;
    if (const std::string absence = Com_Port_Absence(comPort); !absence.empty())
        statusText += ": " + absence;
}

// The arguments chip and clock reach only the UART path (mode 0). Modes 1 and 2 take chipCode and
// clockCode from the object instead.
bool CDownload_MTK::Enter_Meta_Mode(int chip, int clock)
{
    if (downloadMode == 0)
        return Enter_Meta_Mode_Uart(chip, clock);
    if (downloadMode == 1 || downloadMode == 2)
        return Enter_Meta_Mode_Usb();
    statusText = Format_Text("FAIL, Enter_Meta_Mode, download mode %d is wrong!", downloadMode);
    Send_Status();
    return false;
}

bool CDownload_MTK::Enter_Meta_Mode_Uart(int chip, int clock)
{
    if (Stopped())
        return Fail(kTextStopped);
    Send_Status("Enter meta mode in uart......");
    MtkMetaRequest request;
    request.comPort = comPort;
    // A port without a path does not end the attempt here; an empty path is passed on and the
    // connect result decides.
    request.portPath = Com_Port_Path(comPort).value_or("");
    request.chipCode = chip;
    request.clockCode = clock;
    request.baudCodes = {6, 7, 8, 9};
    request.connectTimeoutMs = 40000;
    request.bootInBrom = [this] {
        Send_Status("Boot meta in brom stage......");
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    };
    if (!Check_Meta_Result(MtkMetaLibrary()->ConnectWithTarget(metaHandle, request, &stopRequest),
                           "META_ConnectWithTarget_r")) {
        Name_Missing_Port();
        Send_Status();
        return false;
    }
    Send_Status("Enter meta mode in uart success.");
    return true;
}

bool CDownload_MTK::Enter_Meta_Mode_Usb()
{
    if (Stopped())
        return Fail(kTextStopped);
    Send_Status("Enter meta mode in usb......");
    int port = 0;
    if (!Search_Dynamic_Com_Port(&port)) {
        Send_Status();
        return false;
    }
    // Stored in the member because Name_Missing_Port looks up comPort, which must be the port just
    // found and not an earlier setting.
    comPort = port;
    if (Stopped())
        return Fail(kTextStopped);
    MtkMetaRequest request;
    request.comPort = comPort;
    request.portPath = Com_Port_Path(comPort).value_or("");
    request.usb = true;
    request.chipCode = chipCode;
    request.clockCode = clockCode;
    request.connectTimeoutMs = 20000;
    request.bootInBrom = [this] {
        Send_Status("Boot meta in brom stage......");
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    };
    if (!Check_Meta_Result(MtkMetaLibrary()->ConnectWithTarget(metaHandle, request, &stopRequest),
                           "META_ConnectWithTargetByUSB")) {
        Name_Missing_Port();
        Send_Status();
        return false;
    }
    Send_Status("Enter meta mode in usb success.");
    return true;
}

// Returns 0 for a complete listing and 1 for an error, a stop or too many files. After 1 the
// vector may hold part of the folder, so callers must not act on it.
int CDownload_MTK::Meta_List_Files(const std::string& folder, std::vector<std::string>* names)
{
    names->clear();
    auto meta = MtkMetaLibrary();
    MtkHandle search = 0;
    int rc = meta->FindStart(metaHandle, folder, "*.*", &search);
    if (!FsOk(rc)) {
        Check_Meta_Result(rc, "META_FAT_Find_Start_r");
        return 1;
    }
    int result = 0;
    // Each round reads the current entry before moving on, so FindStart has to leave the search at
    // the first one. FindNext returning anything but 0 or 39 ends the list with result still 0.
    for (;;) {
        if (Stopped()) {
            Fail(kTextStopped);
            result = 1;
            break;
        }
        std::string name;
        rc = meta->FindGetFileInfo(search, &name);
        if (!FsOk(rc)) {
            Check_Meta_Result(rc, "META_FAT_Find_GetFileInfo");
            result = 1;
            break;
        }
        // A folder with more names than the listing keeps could neither be kept nor cleared in full.
        if (static_cast<int>(names->size()) == kMtkMaxListedFiles) {
            Fail(Format_Text("FAIL, Meta_List_Files, %s holds more than %d files!", folder.c_str(),
                             kMtkMaxListedFiles));
            result = 1;
            break;
        }
        names->push_back(name.substr(0, 259));
        if (!FsOk(meta->FindNext(search)))
            break;
    }
    // Every way out of the loop passes through here, so the search is closed after errors and
    // stops too. A close error is reported only when nothing failed earlier, which keeps the first
    // cause in the text.
    rc = meta->FindClose(&search);
    if (result == 0 && !FsOk(rc)) {
        Check_Meta_Result(rc, "META_FAT_Find_Close");
        result = 1;
    }
    return result;
}

bool CDownload_MTK::Disconnect_Meta()
{
    // The disconnect call is made even after a stop, because the argument is evaluated before the
    // stop is tested; the result is then false all the same.
    if (!Check_Meta_Result(MtkMetaLibrary()->Disconnect(metaHandle), "META_DisconnectInMetaMode_r")) {
        Send_Status();
        return false;
    }
    return true;
}

// Needs a connected metaHandle and loaded nvPatterns. Deletions are not rolled back: a stop or
// error midway leaves the files removed so far gone. System files cover progress up to 90 percent,
// user files the rest.
bool CDownload_MTK::Clear_Nv_Files()
{
    auto meta = MtkMetaLibrary();
    auto fail = [this] {
        // Sent before disconnecting, since a failing Disconnect_Meta would put its own text in
        // place of the real cause.
        Send_Status();
        Disconnect_Meta();
        return false;
    };
    Send_Status("Init clear nv files......");

    std::vector<std::string> files;
    if (Meta_List_Files(kSystemNvFolder, &files) != 0)
        return fail();
    if (files.empty()) {
        statusText = "FAIL, Do not find any nv files.";
        return fail();
    }
    // Which files the patterns keep is settled before anything is deleted: without a single match the
    // patterns are wrong for this module, and deleting the rest would wipe its calibration.
    std::vector<bool> keep(files.size(), false);
    int matched = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (const std::string& pattern : nvPatterns) {
            if (Stopped()) {
                statusText = kTextStopped;
                return fail();
            }
            // A pattern may occur anywhere in the name, and case matters. Leaving at the first hit
            // makes matched count files, not pattern hits.
            if (files[i].find(pattern) != std::string::npos) {
                keep[i] = true;
                ++matched;
                break;
            }
        }
    }
    if (matched == 0) {
        statusText = "FAIL, There are not matched files in NV!";
        return fail();
    }

    const int listed = static_cast<int>(files.size());
    int keptSoFar = 0;
    for (int i = 0; i < listed; ++i) {
        if (Stopped()) {
            statusText = kTextStopped;
            return fail();
        }
        if (keep[static_cast<std::size_t>(i)]) {
            ++keptSoFar;
        } else {
            int rc = meta->Delete(metaHandle, files[static_cast<std::size_t>(i)]);
            if (!FsOk(rc)) {
                Check_Meta_Result(rc, "META_FAT_Delete_r, Sys");
                return fail();
            }
            std::this_thread::sleep_for(deletePause);
        }
        // With 4 files listed, the second gives 2 * 90 / 4 = 45 percent. Kept files advance the
        // percentage too, while the first number in brackets counts only those kept.
        double percent = (i + 1) * 90.0 / listed;
        Send_Status(Format_Text("Clear Nv Sys Files [%d/%d]: %.2f%%", keptSoFar, listed, percent));
        Send_Progress_Percent(static_cast<int>(percent));
    }

    std::vector<std::string> user;
    // A listing that fails or is empty skips this step without failing the run. Meta_List_Files
    // also returns 1 for a stop, so the other branch tests for that separately.
    if (Meta_List_Files(kUserNvFolder, &user) == 0 && !user.empty()) {
        const int count = static_cast<int>(user.size());
        for (int i = 0; i < count; ++i) {
            if (Stopped()) {
                statusText = kTextStopped;
                return fail();
            }
            int rc = meta->Delete(metaHandle, user[static_cast<std::size_t>(i)]);
            if (!FsOk(rc)) {
                Check_Meta_Result(rc, "META_FAT_Delete_r, User");
                return fail();
            }
            std::this_thread::sleep_for(userDeletePause);
            // Uses i, not i + 1: with 4 files the steps are 90, 92.5, 95 and 97.5, and 100 is sent
            // only after the loop.
            double percent = i * 10.0 / count + 90;
            Send_Status(Format_Text("Clear Nv User Files [%d/%d]: %.2f%%", i + 1, count, percent));
            Send_Progress_Percent(static_cast<int>(percent));
        }
    } else if (Stopped()) {
        statusText = kTextStopped;
        return fail();
    }
    Send_Progress_Percent(100);
    // The result is ignored: the files are already cleared, so a failed disconnect does not turn
    // the run into a failure.
    Disconnect_Meta();
    return true;
}

}  // namespace corv::kestrow
