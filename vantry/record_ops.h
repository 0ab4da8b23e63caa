// Work-order and IMEI lookups and updates, the test history, and the _CONN routines that wrap them in a connection.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vantry/record_set.h"
#include "vantry/slot.h"

namespace vantry {

// rec may come in empty, because its column names and key are filled here. False means either no
// such order or a failed query.
bool FIND_READ_SQL_MO_STD(VANTRY_SLOT& slot, const std::string& mo, SqlRecordSet& rec);
// 8 found, 9 no such IMEI, -1 failure.
int FIND_READ_SQL_IMEI_STD(VANTRY_SLOT& slot, const std::string& suffix, const std::string& imei,
                           SqlRecordSet& rec);
// Item 0 of rec must name the key column, as it does after a find; an empty imei is refused.
bool UPDATE_SQL_IMEI_STD(VANTRY_SLOT& slot, const std::string& suffix, const std::string& imei, SqlRecordSet& rec);
// The time text written into Update_Date and history entries: the server's time, else this PC's.
std::string VantryServerTimeOrLocal(VANTRY_SLOT& slot);
// serverSel runs from 1 to 4, and a null imei is taken as empty text. The result is 0 for a
// failure at any stage, and ShowNotice gets the reason.
int VantryPinTest(int serverSel, const char* imei, int pass);

int SplitCommaList(std::string_view text, std::vector<std::string>& parts);
bool Load_Sql_Str_HISTORY_STD(VANTRY_SLOT& slot, SqlRecordSet& rec, bool pass, const std::string& station,
                              const std::string& result, const std::string& time, const std::string& note1,
                              const std::string& note2);
bool UPLOAD_SQL_HISTORY_STD(VANTRY_SLOT& slot, const std::string& imei, bool pass, const std::string& station,
                            const std::string& result, const std::string& note1, const std::string& note2);
// imei and sn are strings side by side, so swapped arguments still compile.
bool UPDATE_SQL_HISTORY_STD(VANTRY_SLOT& slot, const std::string& imei, const std::string& sn, bool pass,
                            const std::string& station, const std::string& result, const std::string& note1,
                            const std::string& note2);

// Calls VantryDisconnect on every path, even when mo is empty and nothing was connected here.
bool VantryFindMoConn(VANTRY_SLOT& slot, int mode, const std::string& mo, SqlRecordSet& rec);
// Same codes as FIND_READ_SQL_IMEI_STD, with -1 also for a failed connection.
int VantryFindImeiConn(VANTRY_SLOT& slot, int mode, const std::string& suffix, const std::string& imei,
                       SqlRecordSet& rec);
// rec has to meet the same conditions as for UPDATE_SQL_IMEI_STD.
bool VantryUpdateImeiConn(VANTRY_SLOT& slot, int mode, const std::string& suffix, const std::string& imei,
                          SqlRecordSet& rec);
bool VantryUploadHistoryConn(VANTRY_SLOT& slot, int mode, const std::string& imei, bool pass,
                             const std::string& station, const std::string& result, const std::string& note1,
                             const std::string& note2);
bool VantryUpdateHistoryConn(VANTRY_SLOT& slot, int mode, const std::string& imei, const std::string& sn, bool pass,
                             const std::string& station, const std::string& result, const std::string& note1,
                             const std::string& note2);

}  // namespace vantry
