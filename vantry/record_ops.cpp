/*
 * Looks up and updates work-order and IMEI rows through a slot's database object, with wrappers
 * that connect, run one operation and disconnect. The plain routines expect a connected slot; the
 * Conn ones pass the same mode to connect and disconnect, and fix their result before
 * disconnecting. A find prepares the record's column names and key, and a later update relies on
 * the name in item 0. VantryPinTest does a whole round itself: connect, find, change one item,
 * update, disconnect.
 */
#include "vantry/record_ops.h"

#include <chrono>
#include <ctime>

#include "platform/clock.h"
#include "vantry/settings.h"
#include "vantry/text.h"

namespace vantry {

namespace {

std::string ImeiTable(const std::string& suffix)
{
    return std::string(CSqlAdoDb::m_strImeiStdPrefix) + suffix;
}

}  // namespace

// The columns are filled first because the lookup takes its key column from rec.strKey. A missing
// order and a failed query both return false, but only the failed query also reports
// m_strLastError.
bool FIND_READ_SQL_MO_STD(VANTRY_SLOT& slot, const std::string& mo, SqlRecordSet& rec)
{
    CSqlAdoDb::FillColumns_MO_STD(rec);
    int code = slot.db.Find_Recordset_Unique_Item_Data(CSqlAdoDb::m_strMoStd, rec.strKey, mo, rec);
    if (code == CSqlAdoDb::kFound) {
        return true;
    }
    if (code == CSqlAdoDb::kNotFound) {
        VantryReport(slot, Format("ERROR, FIND_READ_SQL_MO_STD, 访问MO_STD找%s, 无MO数据!", mo.c_str()));
    } else {
        VantryReport(slot, Format("ERROR, FIND_READ_SQL_MO_STD, 访问MO_STD找%s, 失败!", mo.c_str()));
        VantryReport(slot, slot.db.m_strLastError);
    }
    return false;
}

// A missing IMEI is not reported, only described in m_strLastError, so the caller can treat it as
// an ordinary answer. Codes other than found and not found become -1.
int FIND_READ_SQL_IMEI_STD(VANTRY_SLOT& slot, const std::string& suffix, const std::string& imei,
                           SqlRecordSet& rec)
{
    std::string table = ImeiTable(suffix);
    CSqlAdoDb::FillColumns_IMEI_STD(rec);
    int code = slot.db.Find_Recordset_Unique_Item_Data(table, rec.strKey, imei, rec);
    if (code == CSqlAdoDb::kFound) {
        return CSqlAdoDb::kFound;
    }
    if (code == CSqlAdoDb::kNotFound) {
        slot.db.m_strLastError =
            Format("ERROR, FIND_READ_SQL_IMEI_STD, 访问%s表找%s, 无IMEI数据!", table.c_str(), imei.c_str());
        return CSqlAdoDb::kNotFound;
    }
    VantryReport(slot, Format("ERROR, FIND_READ_SQL_IMEI_STD, 访问%s表失败!", table.c_str()));
    VantryReport(slot, slot.db.m_strLastError);
    return -1;
}

bool UPDATE_SQL_IMEI_STD(VANTRY_SLOT& slot, const std::string& suffix, const std::string& imei, SqlRecordSet& rec)
{
    std::string table = ImeiTable(suffix);
    // Item 0 names the key column and is written with the IMEI asked for, so the row added for an IMEI that a
    // find did not see carries that IMEI. Only a call without an IMEI (or a record without a key column) is
    // refused: it would add a row under an empty key.
    if (imei.empty() || rec.nCount < 1 || rec.Item[0].strName.empty()) {
        VantryReport(slot, Format("ERROR, UPDATE_SQL_IMEI_STD, 访问%s表刷新%s数据失败! %s", table.c_str(), imei.c_str(),
                                  imei.empty() ? "The IMEI is empty."
                                               : "Item 0 of the record must name the key column."));
        return false;
    }
    // Item 0 and Update_Date are overwritten in the caller's record, and stay so if the update
    // then fails.
    rec.Item[0].strValue = imei;
    rec.Item[kImeiUpdateDateItem].strValue = VantryServerTimeOrLocal(slot);
    if (!slot.db.Update_Recordset_Unique_Item_Data(table, rec.Item[0].strName, imei, rec)) {
        VantryReport(slot, Format("ERROR, UPDATE_SQL_IMEI_STD, 访问%s表刷新%s数据失败!", table.c_str(), imei.c_str()));
        return false;
    }
    return true;
}

// Any result but kOk falls back to local time. tm_year counts from 1900 and tm_mon from 0, so 124,
// 0 and 5 at 09:07:03 give 2024-01-05_09:07:03.
std::string VantryServerTimeOrLocal(VANTRY_SLOT& slot)
{
    std::string text;
    if (slot.db.Get_Sql_Server_Time(text) == CSqlAdoDb::kOk) {
        return text;
    }
    std::time_t now = std::chrono::system_clock::to_time_t(VantryClock().WallNow());
    std::tm local{};
    localtime_r(&now, &local);
    return Format("%04d-%02d-%02d_%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
}

// Works on slot 1 and leaves its PC name, report flag, server and login changed, so other users of
// that slot must set their own. Returns 1 only when the IMEI was found and the update went
// through.
int VantryPinTest(int serverSel, const char* imei, int pass)
{
    VANTRY_SLOT& slot = *VantrySlot(1);
    slot.strPcName = "pin_test_pc";
    slot.bReport = false;
    if (serverSel < 1 || serverSel > 4) {
        ShowNotice("FAIL, IP类型错误!");
        return 0;
    }
    const VantrySettings& settings = Settings();
    // A server that is not configured is refused here: its address would be the port alone (",1433").
    if (settings.pinTestServers[static_cast<std::size_t>(serverSel - 1)].empty()) {
        ShowNotice("FAIL, No PIN-test server is configured: [PinTest] Server" + std::to_string(serverSel) +
                   " of vantry.ini is empty!");
        return 0;
    }
    // serverSel 1 to 4 picks entry 0 to 3. Host db1 with port 1433 becomes db1,1433, the comma
    // form SQL Server clients use for a port.
    slot.strServer = settings.pinTestServers[static_cast<std::size_t>(serverSel - 1)] + "," +
                     std::to_string(settings.pinTestPort);
    slot.strDatabase = settings.pinTestDatabase;
    slot.strUser = settings.pinTestLogin;
    slot.strPassword = settings.pinTestPassword;
    if (!VantryConnect(slot, kModeRetry)) {
        ShowNotice("FAIL, 连接数据库服务器失败!");
        return 0;
    }
    std::wstring wide;
    MultiByteToWideStr(imei ? imei : "", wide);
    // The cut is made on wide text, since cutting UTF-8 bytes could split a character.
    if (wide.size() > 127) {
        wide.resize(127);
    }
    std::string imeiText = WideToUtf8(wide);
    int result = 0;
    SqlRecordSet rec;
    if (FIND_READ_SQL_IMEI_STD(slot, "4G", imeiText, rec) != CSqlAdoDb::kFound) {
        ShowNotice("FAIL, 数据库中没有此IMEI记录!");
    } else {
        // A pass value other than 1 clears an earlier mark.
        rec.Item[kImeiReserved8Item].strValue = pass == 1 ? "[PCBA_PT]" : "";
        if (!UPDATE_SQL_IMEI_STD(slot, "4G", imeiText, rec)) {
            ShowNotice("FAIL, 上传数据库记录失败!");
        } else {
            result = 1;
        }
    }
    // Reached after a failed find or update too, so the connection is given back in those cases as
    // well.
    slot.db.CloseRecordset();
    VantryDisconnect(slot, kModeRetry);
    return result;
}

bool VantryFindMoConn(VANTRY_SLOT& slot, int mode, const std::string& mo, SqlRecordSet& rec)
{
    if (mo.empty()) {
        // Refused before connecting; a slot the caller connected is still given back (connection and lock).
        VantryReport(slot, "ERROR, 无工单名数据!");
        VantryDisconnect(slot, mode);
        return false;
    }
    // The && skips the query when connecting failed, while the disconnect below runs either way.
    bool ok = VantryConnect(slot, mode) && FIND_READ_SQL_MO_STD(slot, mo, rec);
    VantryDisconnect(slot, mode);
    return ok;
}

// result starts at -1, so a failed connection looks the same to the caller as a failed query.
int VantryFindImeiConn(VANTRY_SLOT& slot, int mode, const std::string& suffix, const std::string& imei,
                       SqlRecordSet& rec)
{
    int result = -1;
    if (VantryConnect(slot, mode)) {
        result = FIND_READ_SQL_IMEI_STD(slot, suffix, imei, rec);
    }
    VantryDisconnect(slot, mode);
    return result;
}

// A failed connection leaves rec as it was, whereas a failed update may already have stamped it.
bool VantryUpdateImeiConn(VANTRY_SLOT& slot, int mode, const std::string& suffix, const std::string& imei,
                          SqlRecordSet& rec)
{
    bool ok = VantryConnect(slot, mode) && UPDATE_SQL_IMEI_STD(slot, suffix, imei, rec);
    VantryDisconnect(slot, mode);
    return ok;
}

bool VantryUploadHistoryConn(VANTRY_SLOT& slot, int mode, const std::string& imei, bool pass,
                             const std::string& station, const std::string& result, const std::string& note1,
                             const std::string& note2)
{
    bool ok = VantryConnect(slot, mode) && UPLOAD_SQL_HISTORY_STD(slot, imei, pass, station, result, note1, note2);
    VantryDisconnect(slot, mode);
    return ok;
}

// Takes sn next to the IMEI, which VantryUploadHistoryConn does not. False does not tell a failed
// connection from a failed update.
bool VantryUpdateHistoryConn(VANTRY_SLOT& slot, int mode, const std::string& imei, const std::string& sn, bool pass,
                             const std::string& station, const std::string& result, const std::string& note1,
                             const std::string& note2)
{
    bool ok =
        VantryConnect(slot, mode) && UPDATE_SQL_HISTORY_STD(slot, imei, sn, pass, station, result, note1, note2);
    VantryDisconnect(slot, mode);
    return ok;
}

}  // namespace vantry
