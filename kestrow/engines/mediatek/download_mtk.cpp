/*
 * Loads MediaTek firmware through a flash library and writes it to a device, reporting the stages
 * as status text. Engines share one agent handle and one image handle under a reader/writer lock:
 * loading takes it alone and refuses at once if it is held, downloading shares it. The order is
 * Load_DA_File and Load_ROM_Files, then Get_Module_Flash_Name and LOAD_BIN_FILE, which work from
 * the image table just read, then Download_FW. During the download the library calls back into
 * Check_Flash_Id, which compares the device's flash with the type taken from the file name and
 * asks for a stop on a mismatch.
 */
#include "kestrow/engines/mediatek/download_mtk.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <thread>

#include "kestrow/engines/common/notice.h"
#include "platform/utf.h"
#include "kestrow/engines/common/port_utils.h"
#include "platform/bounded_file.h"

namespace corv::kestrow {
namespace {

using Clock = std::chrono::steady_clock;

// The download agent and the loaded images, shared by every engine. Downloads hold `use` shared; loads and
// the release by the last engine hold it alone.
struct MtkSession {
    std::shared_mutex use;
    // Guards engines only, and is released before use is taken, so the two are not held together.
    std::mutex count;
    int engines = 0;
    MtkHandle da = 0;
    MtkHandle dl = 0;
};

MtkSession& Session()
{
    static MtkSession session;
    return session;
}

// One lock for all engines: two searches at once could both see the same new port and claim it for
// two channels.
std::mutex& PortSearchLock()
{
    static std::mutex lock;
    return lock;
}

const char* const kBusyLoadText = "FAIL, A MediaTek download is running, load the firmware when it has ended!";

// Check_Flash_Id uses type as an index into its maker table for the codes 1 to 7, so the numbers
// here and the order there have to agree.
struct FlashPattern {
    std::initializer_list<const char*> patterns;
    int type;
};
// First pattern found wins, in this order.
const FlashPattern kFlashPatterns[] = {
    {{"_SST", "S32", "S64", "S128"}, 1},
    {{"_TSB", "_TOSB", "T32", "T64", "T128"}, 2},
    {{"_NMX", "N32", "N64", "N128", "NM128"}, 5},
    {{"SPANSION", "SP32", "SP64", "SP128"}, 4},
    {{"W32", "W64"}, 6},
    {{"MX128"}, 7},
    {{"M1024"}, 8},
    {{"KH"}, 7},
    {{"W128"}, 6},
};

// Flash IDs every module of these makers may carry; others must be in the accepted list.
constexpr std::uint32_t kBuiltInFlashIds[] = {0x1660C8, 0x1640EF, 0x1670EF, 0x1760EF, 0x1860EF, 0x1620C2};

// A file the engine hands to the library, judged first: a FIFO, a device or a folder in its place would hold
// the library's read for good or feed it without end. A missing file is left to the library, which reports it.
std::optional<std::string> RefusedFile(const std::string& path)
{
    auto regular = CheckRegularFile(path);
    if (regular || regular.error().kind == ErrorKind::NotFound)
        return std::nullopt;
    return "ERROR, " + regular.error().text;
}

// A library step that reads files failed: its code, then the library's own words for the code, which name the
// file it could not read and why.
std::string ReadStepFailure(const std::string& text, int rc, IMtkFlashLibrary& flash)
{
    const std::string why = flash.StatusText(rc);
    return why.empty() ? text : text + ", " + why;
}

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The module name of an image file name part: the text before "R##A##" (any R of the part), else before the
// first "S##". Nothing when the part has neither.
std::optional<std::string> ModuleNameOf(const std::string& part)
{
    // Each R is tried, because a module name can contain the letter itself: RB12R03A04 gives RB12,
    // since the first R is not followed by two digits.
    for (std::size_t r = part.find('R'); r != std::string::npos; r = part.find('R', r + 1)) {
        if (r + 6 <= part.size() && IsDigit(part[r + 1]) && IsDigit(part[r + 2]) && part[r + 3] == 'A' &&
            IsDigit(part[r + 4]) && IsDigit(part[r + 5]))
            return part.substr(0, r);
    }
    // Only the first S is tested: AB7S32 gives AB7, while ASB7S32 gives nothing.
    std::size_t s = part.find('S');
    if (s != std::string::npos && s + 3 <= part.size() && IsDigit(part[s + 1]) && IsDigit(part[s + 2]))
        return part.substr(0, s);
    return std::nullopt;
}

}  // namespace

// Row order decides when several patterns fit: KHW128 holds both KH and W128 and gives 7, because
// the KH row comes first. The match is case sensitive, and 0 means no pattern was found, which
// leaves out the maker check in Check_Flash_Id.
int Mtk_Flash_Type(const std::string& namePart)
{
    for (const FlashPattern& row : kFlashPatterns)
        for (const char* p : row.patterns)
            if (namePart.find(p) != std::string::npos)
                return row.type;
    return 0;
}

// Returns the piece at index, counting only non-empty pieces: in A__B split at _, index 1 is B. On
// false, item is left as it was, so a caller can walk the pieces by raising index until it fails.
bool Get_Split_Item(const std::string& text, const std::string& delimiters, int index, std::string* item)
{
    int at = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(delimiters, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start) {
            if (at == index) {
                *item = text.substr(start, end - start);
                return true;
            }
            ++at;
        }
        start = end + 1;
    }
    return false;
}

CDownload_MTK::CDownload_MTK()
{
    stopRequest.store(0);
    std::lock_guard lock(Session().count);
    ++Session().engines;
    m_registered = true;
}

CDownload_MTK::~CDownload_MTK()
{
    if (metaHandle)
        MtkMetaLibrary()->Release(metaHandle);
    bool last = false;
    {
        std::lock_guard lock(Session().count);
        last = --Session().engines == 0;
    }
    // The shared handles go with the last engine only: other channels may still use them.
    if (last) {
        // Waits here until running downloads have let go of the handles. In each pair below, the
        // contents are unloaded before the handle that holds them is destroyed.
        std::unique_lock use(Session().use);
        auto flash = MtkFlashLibrary();
        if (Session().dl) {
            flash->DL_Rom_UnloadAll(Session().dl);
            flash->DL_Destroy(&Session().dl);
            Session().dl = 0;
        }
        if (Session().da) {
            flash->DA_Unload(Session().da);
            flash->DA_Destroy(&Session().da);
            Session().da = 0;
        }
    }
}

bool CDownload_MTK::Fail(const std::string& text)
{
    statusText = text;
    return false;
}

void CDownload_MTK::Set_Debug_Log_Enable(bool on)
{
    MtkFlashLibrary()->SetDebugLog(on);
    MtkMetaLibrary()->SetDebugLog(on);
}

// ---------------------------------------------------------------- loading

bool CDownload_MTK::Unload_DA_File()
{
    // Expects the caller to hold the session's lock alone, as Load_DA_File does; locking here
    // again would break, because shared_mutex is not recursive. With nothing loaded it succeeds at
    // once. When a library step fails the handle is not cleared here, so the next load can try the
    // release again.
    auto flash = MtkFlashLibrary();
    MtkHandle& da = Session().da;
    if (!da)
        return true;
    if (int rc = flash->DA_Unload(da))
        return Fail(Format_Text("FAIL, DA_Unload, Rtn = %d", rc));
    if (int rc = flash->DA_Destroy(&da))
        return Fail(Format_Text("FAIL, DA_Destroy, Rtn = %d", rc));
    da = 0;
    return true;
}

// Works as Unload_DA_File does, for the image handle, under the same lock rule.
bool CDownload_MTK::Unload_ROM_Files()
{
    auto flash = MtkFlashLibrary();
    MtkHandle& dl = Session().dl;
    if (!dl)
        return true;
    if (int rc = flash->DL_Rom_UnloadAll(dl))
        return Fail(Format_Text("FAIL, DL_Rom_UnloadAll, Rtn = %d", rc));
    if (int rc = flash->DL_Destroy(&dl))
        return Fail(Format_Text("FAIL, DL_Destroy, Rtn = %d", rc));
    dl = 0;
    return true;
}

// Replaces the shared agent. The old one is released before the new path is judged, so a refused
// or unreadable file leaves the session without a loaded agent.
bool CDownload_MTK::Load_DA_File(const std::string& path)
{
    std::unique_lock use(Session().use, std::try_to_lock);
    if (!use.owns_lock())
        return Fail(kBusyLoadText);
    if (!Unload_DA_File())
        return false;
    auto flash = MtkFlashLibrary();
    MtkHandle da = 0;
    if (int rc = flash->DA_Create(&da)) {
        if (rc == kMtkNotInstalled)
            return Fail("FAIL, DA_Create, " + flash->StatusText(rc));
        return Fail(Format_Text("FAIL, DA_Create, Rtn = %d", rc));
    }
    // Stored before the file is loaded, so that a handle whose load fails is still released by the
    // next load or by the last engine.
    Session().da = da;
    if (auto refused = RefusedFile(path))
        return Fail(*refused);
    if (int rc = flash->DA_Load(da, path))
        return Fail(ReadStepFailure(Format_Text("FAIL, DA_Load, Rtn = %d", rc), rc, *flash));
    return true;
}

// Replaces the shared images and fills this engine's tables from them. The scatter file is judged
// and parsed before the old images are unloaded, so a bad scatter leaves the shared handle as it
// was, though scatterPath and romSetting have already changed.
bool CDownload_MTK::Load_ROM_Files(const std::string& scatter)
{
    std::unique_lock use(Session().use, std::try_to_lock);
    if (!use.owns_lock())
        return Fail(kBusyLoadText);
    auto flash = MtkFlashLibrary();
    scatterPath = scatter;
    romSetting = {};
    if (auto refused = RefusedFile(scatter))
        return Fail(*refused);
    int rc = flash->GetROMSetting(scatter, &romSetting);
    if (rc != 0)
        return Fail(ReadStepFailure(
            Format_Text("FAIL, GetROMSetting, Rtn = %d, romSetting version = %d", rc, romSetting.version), rc, *flash));
    // ParseScatterText gives version 0 for a text that names no image and still returns success,
    // so the return code alone would not show it.
    if (romSetting.version == 0)
        return Fail(Format_Text("FAIL, GetROMSetting, Rtn = %d, romSetting version = %d", rc, romSetting.version));
    if (!Unload_ROM_Files())
        return false;
    MtkHandle dl = 0;
    if ((rc = flash->DL_Create(&dl)) != 0)
        return Fail(Format_Text("FAIL, DL_Create, Rtn = %d", rc));
    Session().dl = dl;
    if ((rc = flash->DL_CreateROMEntries(dl, romSetting)) != 0)
        return Fail(Format_Text("FAIL, DL_CreateROMEntries, Rtn = %d", rc));
    const bool v1 = romSetting.version == 1;
    if (v1 && (rc = flash->DL_AutoLoadByScatRegionName(dl, scatter)) != 0)
        return Fail(ReadStepFailure(Format_Text("FAIL, DL_AutoLoadByScatRegionName, Rtn = %d", rc), rc, *flash));
    if (!v1 && (rc = flash->DL_AutoLoadROMFiles(dl)) != 0)
        return Fail(ReadStepFailure(Format_Text("FAIL, DL_AutoLoadROMFiles, Rtn = %d", rc), rc, *flash));
    if ((rc = flash->DL_SetPacketLength(dl, 4096)) != 0)
        return Fail(Format_Text("FAIL, DL_SetPacketLength, Rtn = %d", rc));

    if (v1) {
        bootloaderPresent = false;
        flash->DL_GetBootloaderInfo(dl, &bootloaderPresent);
        if (bootloaderPresent && (rc = flash->DL_BL_SetEnableAttr(dl, true)) != 0)
            return Fail(Format_Text("FAIL, DL_BL_SetEnableAttr, Rtn = %d", rc));
        int count = 0;
        if ((rc = flash->DL_GetCount(dl, &count)) != 0)
            return Fail(Format_Text("FAIL, DL_GetCount, Rtn = %d", rc));
        romCount = count;
        romTable.clear();
        if (flash->DL_Rom_GetInfoAll(dl, &romTable) == 0 && count >= 1 && count < kMtkMaxRoms) {
            for (int i = 0; i < count; ++i)
                if (flash->DL_Rom_SetEnableAttr(dl, i, true) != 0)
                    return Fail(Format_Text("FAIL, DL_Rom_SetEnableAttr [%d]", i));
        }
    } else {
        int count = 0;
        if ((rc = flash->DL_GetCount_Ex(dl, &count)) != 0)
            return Fail(Format_Text("FAIL, DL_GetCount_Ex, Rtn = %d", rc));
        romCount = count;
        if (count >= 1 && count < kMtkMaxRoms) {
            if ((rc = flash->DL_Rom_GetInfoAll_Ex(dl, &romTableEx)) != 0)
                return Fail(Format_Text("FAIL, DL_Rom_GetInfoAll_Ex, Rtn = %d", rc));
            for (int i = 0; i < count; ++i)
                if (flash->DL_Rom_SetEnableAttr_Ex(dl, i, true) != 0)
                    return Fail(Format_Text("FAIL, DL_Rom_SetEnableAttr_Ex [%d]", i));
        }
    }

    downloadInfo = {};
    if ((rc = flash->DL_GetInfo_Ex(dl, &downloadInfo)) != 0)
        return Fail(Format_Text("FAIL, DL_GetInfo_Ex, Rtn = %d", rc));
    int count = 0;
    // Read again for both branches: version 1 has not filled romTableEx so far, and
    // Get_Module_Flash_Name and LOAD_BIN_FILE work from that table.
    if ((rc = flash->DL_GetCount_Ex(dl, &count)) != 0)
        return Fail(Format_Text("FAIL, DL_GetCount_Ex-Load_Scat, Rtn = %d", rc));
    romCount = count;
    if (count >= 1 && count < kMtkMaxRoms) {
        if ((rc = flash->DL_Rom_GetInfoAll_Ex(dl, &romTableEx)) != 0)
            return Fail(Format_Text("FAIL, DL_Rom_GetInfoAll_Ex-Load_Scat, Rtn = %d", rc));
        for (int i = 0; i < count && i < static_cast<int>(romTableEx.size()); ++i) {
            std::uint32_t kind = romTableEx[static_cast<std::size_t>(i)].kind;
            if (kind >= 0x10000000 && kind <= 0x100000FF)
                return Fail(Format_Text("FAIL, Error ROM %d, 0x%08X", i, kind));
        }
    }
    return true;
}

// Takes module name and flash type from the first image path that yields them. For
// fw/X1_AB12R03A04S32.bin the name is cut to X1_AB12R03A04S32, part X1 gives nothing, and part
// AB12R03A04S32 gives module AB12 and, through S32, type 1. Needs the table filled by
// Load_ROM_Files.
bool CDownload_MTK::Get_Module_Flash_Name()
{
    moduleName.clear();
    flashType = 0;
    const int count = std::min<int>(romCount, static_cast<int>(romTableEx.size()));
    for (int i = 0; i < count; ++i) {
        std::string path = romTableEx[static_cast<std::size_t>(i)].path;
        std::size_t slash = path.find_last_of("/\\");
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        name = name.substr(0, name.find('.'));
        for (int part = 0;; ++part) {
            std::string item;
            if (!Get_Split_Item(name, "_", part, &item))
                break;
            auto module = ModuleNameOf(item);
            if (!module)
                continue;
            // A part that starts with the pattern itself, such as R03A04, has an empty name; that
            // ends the search with an error instead of trying further parts or images.
            if (module->empty())
                return Fail("Error, Bin file does not have module name!");
            moduleName = *module;
            flashType = Mtk_Flash_Type(item);
            return true;
        }
    }
    return Fail("Error, Bin file does not have module name and flash name!");
}

// Chooses which loaded images go into the download. It only disables, and relies on Load_ROM_Files
// having enabled them, so calling it again with other settings does not bring an image back.
bool CDownload_MTK::LOAD_BIN_FILE()
{
    std::unique_lock use(Session().use, std::try_to_lock);
    if (!use.owns_lock())
        return Fail(kBusyLoadText);
    auto flash = MtkFlashLibrary();
    MtkHandle dl = Session().dl;
    if ((downloadMode == 1 || downloadMode == 2) && downloadInfo.usbSupported != 0)
        return Fail(Format_Text("FAIL, Brom_usb_supported = %d", static_cast<int>(downloadInfo.usbSupported)));
    int count = 0;
    if (int rc = flash->DL_GetCount_Ex(dl, &count))
        return Fail(Format_Text("FAIL, DL_GetCount_Ex-Load_Bin, Rtn = %d", rc));
    romCount = count;
    const int listed = std::min<int>({count, kMtkMaxRoms, static_cast<int>(romTableEx.size())});
    if (firmwareKind == 0) {
        if (downloadMode == 1 && count >= 1 && count < kMtkMaxRoms) {
            for (int i = 0; i < listed; ++i) {
                std::uint32_t kind = romTableEx[static_cast<std::size_t>(i)].kind;
                if (kind == 0 || (kind == 2 && downloadInfo.allowKind2 == 0))
                    flash->DL_Rom_SetEnableAttr_Ex(dl, i, false);
            }
        }
    } else if (firmwareKind == 1) {
        for (int i = 0; i < listed; ++i)
            if (romTableEx[static_cast<std::size_t>(i)].kind != 0x200)
                flash->DL_Rom_SetEnableAttr_Ex(dl, i, false);
    } else {
        return Fail(Format_Text("FAIL, LOAD_BIN_FILE, Fw type %d is wrong!", firmwareKind));
    }
    // Read again so that romTableEx shows the table after the changes above.
    if (int rc = flash->DL_Rom_GetInfoAll_Ex(dl, &romTableEx))
        return Fail(Format_Text("FAIL, DL_Rom_GetInfoAll_Ex-Load_Bin, Rtn = %d", rc));
    return true;
}

// ---------------------------------------------------------------- download

int CDownload_MTK::Download_FW()
{
    // A stop request left from before this run is overwritten. The shared lock lives inside the
    // try block for the whole run, so loads are refused meanwhile and the shared handles cannot be
    // swapped; it is released before busy goes false. Standard exceptions become status text, so
    // busy and stopRequest are reset on that path too.
    stopRequest.store(-1);
    busy.store(true);
    int result = 1;
    try {
        std::shared_lock use(Session().use);
        if (downloadMode == 0 || downloadMode == 1) {
            result = DL_Flash_Tool(downloadMode == 1);
        } else {
            statusText = Format_Text("FAIL, Download mode %d is wrong!", downloadMode);
            Send_Status();
        }
    } catch (const std::exception& e) {
        statusText = std::string("ERROR, ") + e.what();
        Send_Status();
        result = 1;
    }
    stopRequest.store(-1);
    busy.store(false);
    return result;
}

// Finds the port that appears when a device is plugged in: polls the port list until it grows,
// then returns the first entry that the previous list lacked. With 3 and 4 at first, then 3, then
// 3 and 7, the baseline becomes 3 and the result is 7.
bool CDownload_MTK::Search_Dynamic_Com_Port(int* port)
{
    std::lock_guard lock(PortSearchLock());
    // Taken after the lock, so waiting for another engine's search does not use up this one's
    // time.
    const auto start = Clock::now();
    constexpr int kCapacity = 64;
    int oldList[kCapacity], newList[kCapacity];
    int oldCount = 0, newCount = 0;
    if (!portLister(oldList, kCapacity, &oldCount))
        return Fail("FAIL, Get_Com_Port_List_1");
    // A list that fills the buffer may have been cut short, and comparing it could miss a port.
    if (oldCount >= kCapacity)
        return Fail("FAIL, Get_Com_Port_List_1, com buff 1 overload!");
    for (;;) {
        std::this_thread::sleep_for(portPollInterval);
        if (!portLister(newList, kCapacity, &newCount))
            return Fail("FAIL, Get_Com_Port_List_2");
        if (newCount >= kCapacity)
            return Fail("FAIL, Get_Com_Port_List_2, com buff 2 overload!");
        if (newCount > oldCount)
            break;
        // The baseline follows the latest list, so a port seen to go away and come back counts as
        // new.
        std::copy(newList, newList + newCount, oldList);
        oldCount = newCount;
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
        // Whole seconds are compared: with portSearchSeconds at 30 the search fails once 30 full
        // seconds have passed, since 30 > 29.
        if (seconds > portSearchSeconds - 1)
            return Fail("FAIL, Search_Dynamic_Com_Port_Timeout");
        if (Stopped())
            return Fail(kTextStopped);
    }
    std::set<int> before(oldList, oldList + oldCount);
    for (int i = 0; i < newCount; ++i) {
        if (!before.count(newList[i])) {
            *port = newList[i];
            return true;
        }
    }
    return Fail("FAIL, Search_Dynamic_Com_Port_Error");
}

// Turns the library's result into pass or fail. A stop is judged first and fails even with code 0.
bool CDownload_MTK::Check_Flash_Tool_Result(int code)
{
    if (Stopped()) {
        // Check_Flash_Id asks for the stop itself and its texts contain [0x, so this test keeps
        // its reason instead of replacing it with the plain stop text.
        if (statusText.find("[0x") == std::string::npos)
            statusText = kTextStopped;
        return false;
    }
    if (code == 0)
        return true;
    std::string text = MtkFlashLibrary()->StatusText(code).substr(0, 255);
    statusText = Format_Text("FAIL, COM:%d, FlashToolError:%d, %s", comPort, code, text.c_str());
    return false;
}

// Called by the library during a download, through Callbacks. Returns 0 to go on; a negative code
// marks an undecodable report (-1), a wrong maker (-2, or -4 for type 8) or an unaccepted ID (-5).
int CDownload_MTK::Check_Flash_Id(const MtkDaReport& report)
{
    const std::uint16_t* w = report.idWords;
    int code = 0;
    if (!report.decoded) {
        code = -1;
    } else {
        // Words 0xC8, 0x60 and 0x16 give 0x001660C8, an entry of the built-in list; the first word
        // ends up in the lowest byte and is the one compared with the maker table below.
        std::uint32_t id = (static_cast<std::uint32_t>(w[2]) << 16) | (static_cast<std::uint32_t>(w[1]) << 8) | w[0];
        std::string idText = Format_Text("0x%08X", id);
        bool builtIn = std::find(std::begin(kBuiltInFlashIds), std::end(kBuiltInFlashIds), id) !=
                       std::end(kBuiltInFlashIds);
        // No more than the first eight accepted entries count. They are compared as text, so an
        // entry has to be written like 0x001660C8, with eight upper-case digits.
        std::size_t listed = std::min<std::size_t>(acceptedFlashIds.size(), 8);
        bool accepted = builtIn || std::find(acceptedFlashIds.begin(), acceptedFlashIds.begin() + static_cast<long>(listed),
                                             idText) != acceptedFlashIds.begin() + static_cast<long>(listed);
        if (!accepted) {
            newFlashId = idText;
            code = -5;
        } else {
            // Indexed by flashType; -1 means no maker is compared for that type. Type 6 expects
            // 0xEF, so a first word of 0xC8 gives -2 even though its ID was accepted above.
            static const int kMaker[] = {-1, 0xBF, 0x98, -1, -1, 0x20, 0xEF, 0xC2};
            if (flashType == 8) {
                if (report.extendedWords[0] != 0x2C)
                    code = -4;
            } else if (flashType >= 1 && flashType <= 7 && kMaker[flashType] >= 0 && w[0] != kMaker[flashType]) {
                code = -2;
            }
        }
    }
    if (code == 0)
        return 0;

    // FlashDownload was given a pointer to this flag, so the stop is visible to the library as
    // well as to this engine.
    stopRequest.store(kMtkStopValue);
    const std::uint16_t* e = report.extendedWords;
    std::string text;
    switch (code) {
    case -1:
        text = Format_Text("Decode DA Report Fail [0x%04X 0x%04X 0x%04X 0x%04X]", w[0], w[1], w[2], w[3]);
        break;
    case -2:
        text = Format_Text("Flash Match Fail [0x%04X 0x%04X 0x%04X 0x%04X] %s", w[0], w[1], w[2], w[3],
                           report.text1.c_str());
        break;
    case -4:
        text = Format_Text("Flash Match Fail [0x%04X 0x%04X 0x%04X 0x%04X] %s", e[0], e[1], e[2], e[3],
                           report.text2.c_str());
        break;
    default:
        text = Format_Text("Flash ID illegal [0x%04X 0x%04X 0x%04X 0x%04X]", w[0], w[1], w[2], w[3]);
        // The operator must call the factory's staff before this flash goes on the line.
        RaiseNotice(Format_Text("新的Flash ID[0x%04X 0x%04X 0x%04X 0x%04X] 请联系驻场工厂人员处理!", w[0], w[1], w[2], w[3]));
        break;
    }
    // The text stood for a wide buffer of 256 characters: one that long or longer is told and cut to 255
    // characters, at a character's boundary (the flash's description comes from the module, in any script).
    // Bytes that are no UTF-8 (a module's description in another code page) become U+FFFD, so the window can
    // show the rest of the text.
    text = corv::Utf16ToUtf8(corv::Utf8ToUtf16(text));
    std::size_t characters = 0;
    std::size_t cut = text.size();
    for (std::size_t at = 0; at < text.size(); ++characters) {
        // Remembers where character 256 begins: a 300-character text is cut there and keeps 255,
        // while a text of exactly 255 never gets here.
        if (characters == 255)
            cut = at;
        corv::DecodeUtf8(text, at);
    }
    if (characters >= 256) {
        RaiseNotice("ERROR, MultiByte_To_WideChar, Buff is over!");
        text.resize(cut);
    }
    statusText = text;
    Send_Status();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return code;
}

// The callbacks capture this engine's pointer, so they must not be called after it is gone.
MtkFlashCallbacks CDownload_MTK::Callbacks()
{
    MtkFlashCallbacks cb;
    // Keeps the pointer, not a copy of the text, so pass string literals.
    auto text = [this](const char* t) { return [this, t] { Send_Status(t); }; };
    auto percentText = [this](const char* format, bool sendPercent) {
        return [this, format, sendPercent](int raw) {
            // Only the low byte is taken as the percentage: 0x0132 gives 50.
            int percent = raw & 0xFF;
            Send_Status(Format_Text(format, percent));
            if (sendPercent)
                Send_Progress_Percent(percent);
        };
    };
    cb.daStart = text("Download DA: 0%");
    cb.daProgress = percentText("Download DA: %d%%", true);
    cb.binStart = text("Download Bin: 0%");
    cb.binProgress = percentText("Download Bin: %d%%", true);
    cb.formatReport = [this](int kind, std::uint32_t address, std::uint64_t length) {
        if (kind == 0)
            Send_Status(Format_Text("Format NOR flash... ADDR[0x%08X], LEN[0x%08X]. ", address,
                                    static_cast<unsigned>(length)));
        else if (kind == 1)
            Send_Status(Format_Text("Format NAND flash... ADDR[0x%08X], LEN[0x%08X]. ", address,
                                    static_cast<unsigned>(length)));
        else if (kind == 2)
            Send_Status(Format_Text("Format eMMC flash...SIZE[0x%011llX]. ",
                                    static_cast<unsigned long long>(length) * 512));
    };
    cb.formatProgress = percentText("Format Flash: %d%%", true);
    cb.bootloaderStart = text("Download Bootloader: 0%");
    cb.bootloaderProgress = [this](int raw) { Send_Status(Format_Text("Download Bootloader: %d%c", raw & 0xFF, '%')); };
    cb.preFormatStart = text("Pre-Format: 0%");
    cb.preFormatProgress = percentText("Pre-Format: %d%%", false);
    cb.updateParamsStart = text("Update Params: 0%");
    cb.updateParamsProgress = percentText("Update Params: %d%%", false);
    cb.postProcessStart = text("Post Process: 0%");
    cb.postProcessProgress = percentText("Post Process: %d%%", false);
    cb.connImageStart = text("Connectivity module image to flash now: 0%");
    cb.connImageProgress = percentText("Connectivity module image to flash now: %d%%", false);
    cb.connDaStart = text("Download Connectivity Module DA now: 0%");
    cb.connDaProgress = percentText("Download Connectivity Module DA now: %d%%", false);
    cb.flashIdCheck = [this](const MtkDaReport& report) { return Check_Flash_Id(report); };
    return cb;
}

// Does the download and the steps after it, returning 0 for a pass and 1 for a failure.
// Download_FW calls it with the session's shared lock held, which keeps the da and dl handles from
// being replaced meanwhile.
int CDownload_MTK::DL_Flash_Tool(bool dynamicPort)
{
    Send_Status(kTextWaiting);
    if (dynamicPort) {
        int port = 0;
        if (!Search_Dynamic_Com_Port(&port)) {
            Send_Status();
            return 1;
        }
        // The found port replaces the configured one, and later error texts name it.
        comPort = port;
    }
    MtkFlashRequest request;
    request.comPort = comPort;
    request.portPath = Com_Port_Path(comPort).value_or("");
    request.baudCode = baudCode;
    request.chipCode = chipCode;
    request.clockCode = clockCode;
    request.usb = dynamicPort;
    request.formatAfter = afterDownloadAction == 0;
    request.metaAfter = afterDownloadAction == 2;
    request.da = Session().da;
    request.dl = Session().dl;
    int code = MtkFlashLibrary()->FlashDownload(request, Callbacks(), &stopRequest);
    if (!Check_Flash_Tool_Result(code)) {
        Send_Status();
        return 1;
    }

    if (afterDownloadAction == 2) {
        std::this_thread::sleep_for(metaPause);
        // The operator asked for the NV files to be cleared: a download whose clearing failed is no pass.
        if (!Enter_Meta_Mode(chipCode, clockCode) || !Clear_Nv_Files())
            return 1;
        Send_Status("PASS, FW upgrade success.");
        Send_Progress_Percent(100);
        return 0;
    }
    // The library has already reported success here; the loop paces ten status steps from 10% to
    // 100%, confirmStep apart, and the result does not depend on it.
    for (int percent = 10; percent <= 100; percent += 10) {
        Send_Status(Format_Text("Confirm FW: %d%%", percent));
        Send_Progress_Percent(percent);
        std::this_thread::sleep_for(confirmStep);
    }
    Send_Status("PASS, FW download success.");
    Send_Progress_Percent(100);
    return 0;
}

}  // namespace corv::kestrow
