// The ten-channel page's settings: its ini files, the factory server and the flash-ID whitelist.
#include "kestrow/frontend/multi_page_settings.h"

#include "kestrow/frontend/factory_rules.h"
#include "platform/profile.h"
#include "platform/secrets.h"

namespace corv::kestrow {
namespace {

const char* const kMulti = "Multi";
const char* const kMain = "Main";

}  // namespace

// Fills the fields from two ini files: m_strConfigIni holds the [Multi], [Main] and [FAC] values,
// m_strParamsIni the flash IDs and the model list. Both paths must be set in the page context
// before the call. m_strDbServer is not read here but in LoadServerParams().
void MultiSettings::Load()
{
    const std::string& ini = m_page.m_strConfigIni;
    m_nBaudIdx = ReadProfileInt(ini, kMulti, "BR_Multi", 6);
    m_strFirmwarePath = Read_Ini_String(ini, kMulti, "Scat_Cfg_File_Path", "");
    m_nDloadIdx = ReadProfileInt(ini, kMulti, "Ctrl_Dl_Type", 0);
    m_nModuleTypeIdx = ReadProfileInt(ini, kMulti, "ORBEXU_Name", 0);
    // Channels count from 1 in the file and from 0 in the array: Com_1_Idx goes to m_nComIdx[0].
    for (int n = 1; n <= kChannels; ++n)
        m_nComIdx[static_cast<std::size_t>(n - 1)] = ReadProfileInt(ini, kMulti, "Com_" + std::to_string(n) + "_Idx", 0);
    m_nAutoTest = ReadProfileInt(ini, kMain, "AUTO_TEST", 0);
    m_nAutoTestTime = ReadProfileInt(ini, kMain, "AUTO_TEST_TIME", 0);
    m_nAutoDlFlag = ReadProfileInt(ini, kMain, "Auto_DL_Flag", 0);
    m_nAutoSaveFlag = ReadProfileInt(ini, kMain, "Auto_SAVE_FLAG", 0);
    m_strTestFirmwareName = Read_Ini_String(ini, kMain, "Test_Firmware_Name", "");
    m_strExemptModel = Read_Ini_String(ini, "FAC", "EXEMPT_MODEL", "");
    m_strTestServer = Read_Ini_String(ini, "FAC", "TEST_SERVER", "");
    m_nPowerSupplyCom = ReadProfileInt(ini, kMain, "Power_Supply_COM", 0);
    m_flashIds = ReadFlashIds(m_page.m_strParamsIni);
    // The Module Type list offers the models the single-port page offers: those of Params_Main.ini.
    m_moduleTypes.clear();
    // The split is told the array's size, 64, and the loop below copies just the count it returns.
    std::string models[64];
    const int count = Split_String(ReadProfileString(m_page.m_strParamsIni, "ORBEXU", "MODEL", ""), ",;", models, 64);
    for (int i = 0; i < count; ++i)
        m_moduleTypes.push_back(models[i]);
}

// Writes back the [Multi] section alone. The [Main] and [FAC] values that Load() reads are left as
// they stand in the file, so a change made to those fields in memory is not kept.
bool MultiSettings::Save()
{
    const std::string& ini = m_page.m_strConfigIni;
    bool ok = WriteProfileString(ini, kMulti, "Version", kMultiVersion).ok();
    // The write stands to the left of "&& ok" so that it still runs after an earlier one has
    // failed; the other way round, the first failure would skip all the later keys.
    ok = Write_Ini_Int(ini, kMulti, "BR_Multi", m_nBaudIdx) && ok;
    ok = WriteProfileString(ini, kMulti, "Scat_Cfg_File_Path", m_strFirmwarePath).ok() && ok;
    ok = Write_Ini_Int(ini, kMulti, "Ctrl_Dl_Type", m_nDloadIdx) && ok;
    ok = Write_Ini_Int(ini, kMulti, "ORBEXU_Name", m_nModuleTypeIdx) && ok;
    for (int n = 1; n <= kChannels; ++n)
        ok = Write_Ini_Int(ini, kMulti, "Com_" + std::to_string(n) + "_Idx", m_nComIdx[static_cast<std::size_t>(n - 1)]) && ok;
    // One message covers all the failed writes, and it is left out when the page has set no
    // messageBox.
    if (!ok && m_page.messageBox)
        m_page.messageBox("Cannot write the settings to " + ini);
    return ok;
}

// Only the server's address stays in a field; the database name, the user and the password live in
// locals and go straight to the database object.
void MultiSettings::LoadServerParams()
{
    // The login password is a secret of the installation, kept in the tool's secrets file.
    m_strDbServer = Read_Ini_String(m_page.m_strConfigIni, "FAC", "PDB_1", "");
    const std::string name = Read_Ini_String(m_page.m_strConfigIni, "FAC", "PDB_2", "IMEI");
    const std::string user = Read_Ini_String(m_page.m_strConfigIni, "FAC", "PDB_3", "");
    const std::string password = SecretStore::ForProgram("kestrow").Get("FAC", "PDB_4").value_or("");
    // The address has been read by now even if the page has no database.
    if (m_page.database)
        m_page.database->LoadServerParams(m_strDbServer, name, user, password);
}

}  // namespace corv::kestrow
