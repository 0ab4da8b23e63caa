/*
 * Saves a module's NV data to a file and writes it back, either with AT commands or through the
 * QMSL library. The free functions BACKUP_QCN and RESTORE_QCN let ChoosePath pick the way from the
 * file's extension, or from whether the port answers AT, then hand over to CNvAtBackup or
 * CQcnQlib. The library way has a fixed order: connect, enter FTM mode on the chips that need it,
 * load the NV definitions, move the data, leave FTM mode, disconnect. The steps share the
 * connection handle in CQcnQlib and report through the engine's statusText.
 */
#include "kestrow/engines/qualcomm/qcn_backup.h"
#include "platform/bounded_file.h"

#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/engines/qualcomm/nv_at.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

namespace corv::kestrow {

namespace {

using namespace std::chrono_literals;

// Cuts the text at 639 characters. The values go through C varargs, so a std::string has to be
// passed as c_str().
std::string Text(const char* format, auto... values)
{
    char buffer[640];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

// `end` must be exactly four characters long, as the last four of the text are compared with the
// whole of it.
bool EndsWith(const std::string& text, const char* end)
{
    return text.size() >= 4 && text.compare(text.size() - 4, 4, end) == 0;
}

// The QCN file's path: its extension in lower case, ".qcn" added when it has none. The folders and the name
// keep their case: on this system a path in other case names another file.
std::string Qcn_Path(const std::string& path)
{
    // "/data/Unit.QCN" becomes "/data/Unit.qcn" and "/data/Unit" becomes "/data/Unit.qcn"; only
    // the test uses the lower-case copy.
    if (EndsWith(To_Lower(path), ".qcn"))
        return path.substr(0, path.size() - 4) + ".qcn";
    return path + ".qcn";
}

// Chip types 0 and 1 work in FTM mode, type 2 without it; the others have no QCN path.
enum class FtmHandling { Switch, None, Refused };
FtmHandling FtmFor(std::int32_t chip)
{
    if (chip == QC_BB_6695 || chip == QC_BB_6270)
        return FtmHandling::Switch;
    return chip == QC_BB_9X15 ? FtmHandling::None : FtmHandling::Refused;
}

}  // namespace

// Engine and library are used throughout the object's life and must outlive it. An empty `sleep`
// means real waiting.
CQcnQlib::CQcnQlib(CDownload_Qualcomm& engine, IQmslLibrary& library, Sleep sleep)
    : m_engine(engine), m_library(library), m_sleep(std::move(sleep))
{
}

// Stores the text without sending it; whoever ends the operation calls Send_Status.
bool CQcnQlib::Fail(const std::string& text)
{
    m_engine.statusText = text;
    return false;
}

// The pauses of this class go through here, so a caller that passes its own sleep function
// controls them all.
void CQcnQlib::Wait(std::chrono::milliseconds ms)
{
    if (m_sleep)
        m_sleep(ms);
    else
        std::this_thread::sleep_for(ms);
}

// On success m_handle is the open connection that the other steps need. When the phone does not
// answer, the handle stays open, so the caller must still run Disconnect_QLib, as both fail
// helpers do.
bool CQcnQlib::Init_QLib(int comPort)
{
    m_engine.Send_Status("Init qlib ......");
    if (!m_library.Installed())
        return Fail(Text("FAIL, INIT_LIB_%d, %s!", comPort, m_library.NotInstalledText().c_str()));
    m_library.QLIB_SetLibraryMode(0);
    m_library.QLIB_SetTargetType(0);
    m_handle = m_library.QLIB_ConnectServer(comPort);
    if (m_handle == 0)
        return Fail(Text("FAIL, INIT_LIB_%d, ConnectServer is fail!", comPort));
    m_library.QLIB_FlushRxBuffer(m_handle);
    // Asks up to five times with no pause of its own; log flags are set only once the phone has
    // answered.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (m_library.QLIB_IsPhoneConnected(m_handle) != 0) {
            m_library.QLIB_SetLogFlags(m_handle, 0);
            return true;
        }
        m_engine.statusText = "FAIL, QLIB_IsPhoneConnected, Rtn = 0;";
    }
    return Fail(Text("FAIL, INIT_LIB_%d, IS_PHONE_CONNECTED is timeout!", comPort));
}

// A handle of 0 means not connected, and then nothing is called. Clearing it makes a second call
// do nothing.
void CQcnQlib::Disconnect_QLib()
{
    if (m_handle == 0)
        return;
    m_library.QLIB_DisconnectServer(m_handle);
    m_handle = 0;
    m_library.QLIB_DisconnectAllServers();
}

// Succeeds only when the module itself reports FTM mode. Each of up to five rounds sets the
// command code, asks for mode 3 and waits 400 ms before checking, so the pauses add up to two
// seconds at most.
bool CQcnQlib::Switch_To_FTM_Mode()
{
    std::uint16_t code = 0;
    if (m_library.QLIB_FTM_GET_COMMAND_CODE(m_handle, &code) == 0)
        return Fail("FAIL, QLIB_FTM_GET_COMMAND_CODE, Rtn = 0!");
    if (code != 75)
        return Fail(Text("ERROR, QLIB_FTM_GET_COMMAND_CODE, Command code = %d!", code));
    std::uint32_t mode = 0;
    // A failed read only leaves a text; the switch is tried all the same.
    if (m_library.QLIB_GetPhoneOperatingMode(m_handle, &mode) == 0)
        m_engine.statusText = "FAIL, QLIB_GetPhoneOperatingMode, Rtn = 0!";
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (m_library.QLIB_FTM_SET_COMMAND_CODE(m_handle, 75) == 0)
            return Fail("FAIL, QLIB_FTM_SET_COMMAND_CODE, Rtn = 0!");
        if (m_library.QLIB_DIAG_CONTROL_F(m_handle, 3) == 0)
            return Fail("FAIL, QLIB_DIAG_CONTROL_F, Mode = 3, Rtn = 0!");
        Wait(400ms);
        // Starts at 2 so that the test for 1 below can pass only on a value the library has
        // written.
        std::uint8_t flag = 2;
        if (m_library.QLIB_IsFTM_Mode(m_handle, &flag) == 0)
            return Fail(Text("FAIL, QLIB_IsFTM_Mode, Mode = %d, Rtn = 0!", flag));
        if (flag == 1)
            return true;
    }
    return false;
}

// The way back: mode 4 is requested, and the module counts as back only when it reports operating
// mode 5. Up to five rounds with 500 ms of pauses each make 2.5 seconds at most.
bool CQcnQlib::Leave_FTM_Mode()
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (m_library.QLIB_FTM_SET_COMMAND_CODE(m_handle, 75) == 0)
            return Fail("FAIL, QLIB_FTM_SET_COMMAND_CODE, Rtn = 0!");
        Wait(100ms);
        if (m_library.QLIB_DIAG_CONTROL_F(m_handle, 4) == 0)
            return Fail("FAIL, QLIB_DIAG_CONTROL_F, Mode = 4, Rtn = 0!");
        Wait(400ms);
        // 999 is not the awaited 5, so a value left unwritten cannot pass for success.
        std::uint32_t mode = 999;
        if (m_library.QLIB_GetPhoneOperatingMode(m_handle, &mode) == 0)
            return Fail("FAIL, QLIB_GetPhoneOperatingMode, Rtn = 0!");
        if (mode == 5)
            return true;
    }
    return Fail("FAIL, Leave_FTM_Mode, Operating mode is not 5!");
}

// Old values are cleared before the definitions are loaded, and it must run before NV data is read
// or written. Unlike Init_QLib and the mode switches it sends its own failure text.
bool CQcnQlib::Load_Nv_Definition_File(const std::string& path)
{
    m_engine.Send_Status("Clear nv values ......");
    if (m_library.QLIB_NV_ClearNVValues(m_handle) == 0) {
        Fail(Text("FAIL, QLIB_NV_ClearNVValues, COM%d, Rtn = 0;", m_engine.comPort));
        m_engine.Send_Status();
        return false;
    }
    m_engine.Send_Status("Load nv definition file ......");
    int rtn = 0;
    std::uint16_t value = 0, resultCode = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        Wait(500ms);
        rtn = m_library.QLIB_NV_LoadNVDefinitionFile(m_handle, path, &value, &resultCode);
        // Both signs are needed: a return value other than 0 and a result code of 0. The other NV
        // calls in this class are judged the same way.
        if (rtn != 0 && resultCode == 0)
            return true;
    }
    Fail(Text("FAIL, QLIB_NV_LoadNVDefinitionFile, COM%d, Rtn = %d, ResultCode = %d;", m_engine.comPort, rtn,
              resultCode));
    // The set-up a user must add is named where it is missing.
    if (auto regular = CheckRegularFile(path); !regular)
        m_engine.statusText += regular.error().kind == ErrorKind::NotFound ? " " + path + " is missing!"
                                                                           : " " + regular.error().text;
    m_engine.Send_Status();
    return false;
}

bool CQcnQlib::BACKUP_QCN_QLIB(const QC_FILE_ITEM& item, const std::string& nvDefinitionPath)
{
    m_engine.Send_Status("Waiting......");
    const FtmHandling ftm = FtmFor(m_engine.bbChip);
    // Failures after the module may have entered FTM mode take it out again before disconnecting.
    auto fail = [&](bool leaveFtm) {
        // Leave_FTM_Mode can put its own failure in statusText, so the first text is saved and put
        // back; the user then sees what went wrong first.
        const std::string text = m_engine.statusText;
        if (leaveFtm && ftm == FtmHandling::Switch)
            Leave_FTM_Mode();
        Disconnect_QLib();
        m_engine.statusText = text;
        m_engine.Send_Status();
        return false;
    };
    if (!Init_QLib(m_engine.comPort))
        return fail(false);
    if (ftm == FtmHandling::Refused)
        return fail(false);
    // A failed switch may have got part of the way, so the helper is told to leave FTM mode even
    // here.
    if (ftm == FtmHandling::Switch && !Switch_To_FTM_Mode())
        return fail(true);
    if (!Load_Nv_Definition_File(nvDefinitionPath))
        return fail(true);
    if (item.path.size() < 4) {
        m_engine.statusText = "ERROR, BACKUP_QCN_QLIB, QCN file path is wrong!";
        return fail(false);
    }
    const std::string path = Qcn_Path(item.path);
    m_engine.Send_Status("Read nv data from module");
    std::uint16_t value = 0, resultCode = 0;
    // The data goes in two steps, from the module into the library and from there to the file; a
    // failure here means that the write to the file was never asked for.
    int rtn = m_library.QLIB_NV_LoadNVsFromMobile(m_handle, &value, &resultCode);
    if (rtn == 0 || resultCode != 0) {
        m_engine.statusText = Text("FAIL, QLIB_NV_LoadNVsFromMobile, Rtn = %d, ResultCode = %d;", rtn, resultCode);
        return fail(true);
    }
    m_engine.Send_Status("Write nv data to qcn file");
    rtn = m_library.QLIB_NV_WriteNVsToQCN(m_handle, path, &resultCode);
    if (rtn == 0 || resultCode != 0) {
        m_engine.statusText = Text("FAIL, QLIB_NV_WriteNVsToQCN, Rtn = %d, ResultCode = %d;", rtn, resultCode);
        // The file and why it was not written, as the other engines tell a failed file.
        const std::string reason = m_library.QcnWriteReason(m_handle);
        if (!reason.empty())
            m_engine.statusText += " " + reason;
        return fail(true);
    }
    // The file is already written at this point. A failure still makes the backup return false,
    // after the helper has tried once more to leave FTM mode.
    if (ftm == FtmHandling::Switch && !Leave_FTM_Mode())
        return fail(true);
    Disconnect_QLib();
    m_engine.Send_Status(Text("Save nv data as %s successfully. %s", item.name.c_str(), item.path.c_str()));
    return true;
}

// Needs an open connection with the NV definitions loaded. The file is first read into the library
// and then written to the module, so a file that cannot be read stops before the module is written
// to.
bool CQcnQlib::WRITE_QCN_TO_MODULE(const QC_FILE_ITEM& item)
{
    m_engine.Send_Status(Text("Load nv data from %s", item.name.c_str()));
    if (item.path.size() < 4) {
        Fail("ERROR, WRITE_QCN_TO_MODULE, QCN file path is wrong!");
        m_engine.Send_Status();
        return false;
    }
    const std::string path = Qcn_Path(item.path);
    std::uint16_t value = 0, resultCode = 0;
    int rtn = m_library.QLIB_NV_LoadNVsFromQCN(m_handle, path, &value, &resultCode);
    if (rtn == 0 || resultCode != 0) {
        Fail(Text("FAIL, QLIB_NV_LoadNVsFromQCN, Rtn = %d, ResultCode = %d;", rtn, resultCode));
        // A QCN file that is missing is named, as is a FIFO, a device or a folder in its place, with what it is.
        if (auto regular = CheckRegularFile(path); !regular)
            m_engine.statusText += regular.error().kind == ErrorKind::NotFound ? " " + path + " is missing!"
                                                                               : " " + regular.error().text;
        m_engine.Send_Status();
        return false;
    }
    m_engine.Send_Status(Text("Write %s nv data to module", item.name.c_str()));
    rtn = m_library.QLIB_NV_WriteNVsToMobile(m_handle, &resultCode);
    if (rtn == 0 || resultCode != 0) {
        Fail(Text("FAIL, QLIB_NV_WriteNVsToMobile, Rtn = %d, ResultCode = %d;", rtn, resultCode));
        m_engine.Send_Status();
        return false;
    }
    return true;
}

bool CQcnQlib::RESTORE_QCN_QLIB(const QcnRequest& request)
{
    const FtmHandling ftm = FtmFor(m_engine.bbChip);
    auto fail = [&](bool leaveFtm) {
        // The cause is sent before the module is taken out of FTM mode, which can take seconds,
        // and is put back afterwards in case leaving changed it.
        const std::string text = m_engine.statusText;
        m_engine.Send_Status(text);
        if (leaveFtm && ftm == FtmHandling::Switch)
            Leave_FTM_Mode();
        Disconnect_QLib();
        m_engine.statusText = text;
        return false;
    };
    if (!Init_QLib(m_engine.comPort))
        return fail(false);
    if (ftm == FtmHandling::Refused)
        return fail(false);
    if (ftm == FtmHandling::Switch && !Switch_To_FTM_Mode())
        return fail(true);
    if (!Load_Nv_Definition_File(request.nvDefinitionPath))
        return fail(true);
    // Both files may be written in one run, always B before A. If A fails, the data of B is
    // already in the module and is not taken back.
    if (request.restoreFlag && !WRITE_QCN_TO_MODULE(request.qcnBItem))
        return fail(true);
    if (request.qcnAFlag && !WRITE_QCN_TO_MODULE(request.qcnAItem))
        return fail(true);
    if (ftm == FtmHandling::Switch && !Leave_FTM_Mode())
        return fail(true);
    Disconnect_QLib();
    m_engine.Send_Status("Restore nv data to module successfully");
    return true;
}

namespace {

// Probes the port for AT commands: true when it answered (the AT path), false when it did not; nothing when
// the port did not open.
std::optional<bool> ProbeAt(CDownload_Qualcomm& engine, int seconds, const char* operation)
{
    CNvAtBackup at(engine);
    if (!at.Open_Port()) {
        engine.statusText = Text("%s, %s, Detect port open%s", engine.Com_Error_Text().c_str(), operation,
                                 std::string(operation) == "BACKUP_QCN" ? "!" : "");
        engine.Send_Status();
        return std::nullopt;
    }
    const bool answered = at.Send_AT_In_AT(seconds);
    // Closed whatever the answer was, because the way chosen next makes its own connection to the
    // port.
    engine.COM_PORT_CLOSE();
    return answered;
}

enum class NvPath { At, Qlib };

// Returns the way to use and a copy of the item with its final path; nothing means the path is too
// short or the port did not open.
std::optional<std::pair<NvPath, QC_FILE_ITEM>> ChoosePath(CDownload_Qualcomm& engine, QC_FILE_ITEM item,
                                                          int probeSeconds, const char* operation)
{
    const std::string lower = To_Lower(item.path);
    if (lower.size() < 4) {
        engine.statusText = Text("ERROR, %s, QCN file path is wrong!", operation);
        return std::nullopt;
    }
    // A known extension settles it without opening the port, in upper or lower case.
    if (EndsWith(lower, ".qcn"))
        return std::make_pair(NvPath::Qlib, item);
    if (EndsWith(lower, ".nvk"))
        return std::make_pair(NvPath::At, item);
    const auto answered = ProbeAt(engine, probeSeconds, operation);
    if (!answered)
        return std::nullopt;
    // Without a known extension the module decides: "/data/unit" becomes "/data/unit.nvk" when it
    // answers AT and "/data/unit.qcn" when it does not.
    item.path += *answered ? ".nvk" : ".qcn";
    return std::make_pair(*answered ? NvPath::At : NvPath::Qlib, item);
}

}  // namespace

bool BACKUP_QCN(CDownload_Qualcomm& engine, IQmslLibrary& library, const QcnRequest& request)
{
    const auto chosen = ChoosePath(engine, request.qcnBItem, 2, "BACKUP_QCN");
    if (!chosen)
        return false;
    // Takes the chosen item, not the one of the request, as only the chosen one carries an added
    // extension.
    if (chosen->first == NvPath::At)
        return CNvAtBackup(engine).BACKUP_QCN_IN_AT(chosen->second);
    return CQcnQlib(engine, library).BACKUP_QCN_QLIB(chosen->second, request.nvDefinitionPath);
}

bool RESTORE_QCN(CDownload_Qualcomm& engine, IQmslLibrary& library, const QcnRequest& request)
{
    QC_FILE_ITEM working = request.qcnBItem;
    // When both files are asked for, A is the one whose path decides the way and the one the AT
    // restore gets.
    if (request.qcnAFlag)
        working = request.qcnAItem;
    const auto chosen = ChoosePath(engine, working, 4, "RESTORE_QCN");
    if (!chosen) {
        engine.Send_Status();
        return false;
    }
    if (chosen->first == NvPath::At)
        return CNvAtBackup(engine).RESTORE_QCN_IN_AT(chosen->second);
    // The library way gets the whole request, since it may have to write both files. An extension
    // added by ChoosePath is not in it, but Qcn_Path adds ".qcn" again.
    return CQcnQlib(engine, library).RESTORE_QCN_QLIB(request);
}

namespace {

QcnRequest Request_Of(const CDownload_Qualcomm& engine, const QC_FILE_ITEM& qcnB, const QC_FILE_ITEM& qcnA)
{
    return QcnRequest{qcnB, qcnA, engine.restoreFlag, engine.qcnAFlag, engine.nvDefinitionPath};
}

// A library set on the engine takes precedence; the default one is used only when there is none.
IQmslLibrary& Library_Of(const CDownload_Qualcomm& engine)
{
    return engine.qmslLibrary ? *engine.qmslLibrary : Default_Qmsl_Library();
}

}  // namespace

bool CDownload_Qualcomm::BACKUP_QCN(const QC_FILE_ITEM& qcnB)
{
    // The qualified name is needed: inside the class a plain BACKUP_QCN would find this member and
    // not the free function. The A item fills its place in the request, but a backup reads only B.
    return corv::kestrow::BACKUP_QCN(*this, Library_Of(*this), Request_Of(*this, qcnB, qcnAItem));
}

bool CDownload_Qualcomm::RESTORE_QCN(const QC_FILE_ITEM& qcnB, const QC_FILE_ITEM& qcnA)
{
    // Here A comes from the caller and not from the engine's own qcnAItem; whether each file is
    // written still depends on the engine's flags.
    return corv::kestrow::RESTORE_QCN(*this, Library_Of(*this), Request_Of(*this, qcnB, qcnA));
}

}  // namespace corv::kestrow
