// The ten-channel page's settings: its ini files, the factory server, the settings dialog, the robot
// port and the flash-ID whitelist.
#include "kestrow/frontend/multi_page_logic.h"

#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/frontend/multi_page_shared.h"
#include "platform/profile.h"
#include "platform/secrets.h"

namespace corv::kestrow {

using namespace multi_page;
namespace {

const char* const kMulti = "Multi";
const char* const kMain = "Main";

}  // namespace

void CMultiPageLogic::LoadMultiIni()
{
    const std::string& ini = m_strConfigIni;
    m_nBaudIdx = ReadProfileInt(ini, kMulti, "BR_Multi", 6);
    m_strFirmwarePath = Read_Ini_String(ini, kMulti, "Scat_Cfg_File_Path", "");
    m_nDloadIdx = ReadProfileInt(ini, kMulti, "Ctrl_Dl_Type", 0);
    m_nModuleTypeIdx = ReadProfileInt(ini, kMulti, "ORBEXU_Name", 0);
    for (int n = 1; n <= kChannels; ++n)
        m_nComIdx[static_cast<std::size_t>(n - 1)] = ReadProfileInt(ini, kMulti, "Com_" + std::to_string(n) + "_Idx", 0);
    m_nAutoTest = ReadProfileInt(ini, kMain, "AUTO_TEST", 0);
    m_nAutoTestTime = ReadProfileInt(ini, kMain, "AUTO_TEST_TIME", 0);
    m_nAutoDlFlag = ReadProfileInt(ini, kMain, "Auto_DL_Flag", 0);
    m_nAutoSaveFlag = ReadProfileInt(ini, kMain, "Auto_SAVE_FLAG", 0);
    m_strTestFirmwareName = Read_Ini_String(ini, kMain, "Test_Firmware_Name", "");
    m_strExemptModel = Read_Ini_String(ini, "FAC", "EXEMPT_MODEL", "");
    m_strTestServer = Read_Ini_String(ini, "FAC", "TEST_SERVER", "");
    m_power.comPort = ReadProfileInt(ini, kMain, "Power_Supply_COM", 0);
    const std::vector<std::string> flashIds = ReadFlashIds(m_strParamsIni);
    for (auto& mtk : m_mtk)
        mtk->acceptedFlashIds = flashIds;
}

bool CMultiPageLogic::SaveMultiIni()
{
    const std::string& ini = m_strConfigIni;
    bool ok = WriteProfileString(ini, kMulti, "Version", kMultiVersion).ok();
    ok = Write_Ini_Int(ini, kMulti, "BR_Multi", m_nBaudIdx) && ok;
    ok = WriteProfileString(ini, kMulti, "Scat_Cfg_File_Path", m_strFirmwarePath).ok() && ok;
    ok = Write_Ini_Int(ini, kMulti, "Ctrl_Dl_Type", m_nDloadIdx) && ok;
    ok = Write_Ini_Int(ini, kMulti, "ORBEXU_Name", m_nModuleTypeIdx) && ok;
    for (int n = 1; n <= kChannels; ++n)
        ok = Write_Ini_Int(ini, kMulti, "Com_" + std::to_string(n) + "_Idx", m_nComIdx[static_cast<std::size_t>(n - 1)]) && ok;
    if (!ok)
        std::fprintf(stderr, "Kestrow: cannot write the settings to %s\n", ini.c_str());
    return ok;
}

void CMultiPageLogic::LoadServerParams()
{
    // The login password is a secret of the installation, kept in the tool's secrets file.
    m_strDbServer = Read_Ini_String(m_strConfigIni, "FAC", "PDB_1", "");
    const std::string name = Read_Ini_String(m_strConfigIni, "FAC", "PDB_2", "IMEI");
    const std::string user = Read_Ini_String(m_strConfigIni, "FAC", "PDB_3", "");
    const std::string password = SecretStore::ForProgram("kestrow").Get("FAC", "PDB_4").value_or("");
    if (database)
        database->LoadServerParams(m_strDbServer, name, user, password);
}

bool CMultiPageLogic::AcceptChosenFirmware(const std::string& path)
{
    m_strFirmwarePath = path;
    if (m_config.m_nConnSqlServer == 1 && !FirmwareMatchesExpected(path, m_strExpectedFw)) {
        SendStatusAll(kTextCheckFw);
        Box("Please check download firmware(在线方式)!");
        return false;
    }
    SaveMultiIni();
    CheckWorkOrderAndLoadFw();
    return true;
}

void CMultiPageLogic::AcceptSettings()
{
    m_nFetchState = 0;
    if (!m_config.SaveSettings())
        std::fprintf(stderr, "Kestrow: cannot write the settings to %s\n", m_config.m_strIniPath.c_str());
    ApplyRobotPortSettings();
    CheckWorkOrderAndLoadFw();
}

void CMultiPageLogic::ApplyRobotPortSettings()
{
    const int port = m_config.RobotPort();
    const std::uint32_t baud = m_config.RobotBaud();
    for (CComThr* com : {&m_comRobot, &m_comPlc}) {
        com->comPort = port;
        com->baudRate = baud;
        com->byteSize = 8;
        com->parity = 0;
        com->stopBits = 0;
        com->flowControl = 0;
        com->dtrControl = 1;
    }
    m_comRobot.rtsControl = 1;
    m_comPlc.rtsControl = 0;
}

void CMultiPageLogic::WriteFlashIds()
{
    std::vector<std::string> recorded;
    std::vector<std::size_t> channels;
    for (std::size_t k = 0; k < kChannels; ++k) {
        // A running channel's engine may still be writing its ID.
        if (m_nChannelState[k].load() == CH_RUNNING || m_mtk[k]->newFlashId.empty())
            continue;
        recorded.push_back(m_mtk[k]->newFlashId);
        channels.push_back(k);
    }
    const FlashIdWrite result = WriteNewFlashIds(m_strParamsIni, recorded);
    if (result.writeFailed) {
        Box("ERROR, Write Flash ID to " + m_strParamsIni + " failed!");
        return;
    }
    for (std::size_t k : channels)
        if (std::find(result.notWritten.begin(), result.notWritten.end(), m_mtk[k]->newFlashId) == result.notWritten.end())
            m_mtk[k]->newFlashId.clear();
    if (!result.notWritten.empty()) {
        std::string ids;
        for (const std::string& id : result.notWritten)
            ids += (ids.empty() ? "" : ", ") + id;
        Box(Format_Text("ERROR, Flash ID list is full (%d), not added: %s", kMaxFlashIds, ids.c_str()));
    }
}

}  // namespace corv::kestrow
