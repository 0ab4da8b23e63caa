// Test history: one bracketed entry per station result in TH_1 (then TH_2), and the failure streak in FAIL_REC.
#include <cctype>
#include <cstdlib>

#include "vantry/record_ops.h"
#include "vantry/text.h"

namespace vantry {

namespace {

// TH_1 takes entries until it holds this many characters; later entries go to TH_2.
constexpr std::size_t kTh1Limit = 7000;

}  // namespace

// Empty pieces are dropped, so the count can be smaller than the commas suggest: "A,,3" gives two
// parts, and "" or "," gives none. Whatever parts held before is cleared.
int SplitCommaList(std::string_view text, std::vector<std::string>& parts)
{
    parts.clear();
    std::size_t start = 0;
    // The <= lets a trailing comma end the normal way: for "A," start becomes 2, the size, find
    // reports no comma and the loop breaks.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        std::size_t end = comma == std::string_view::npos ? text.size() : comma;
        if (end > start) {
            parts.emplace_back(text.substr(start, end - start));
        }
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    return static_cast<int>(parts.size());
}

bool Load_Sql_Str_HISTORY_STD(VANTRY_SLOT& slot, SqlRecordSet& rec, bool pass, const std::string& station,
                              const std::string& result, const std::string& time, const std::string& note1,
                              const std::string& note2)
{
    std::string entry = Format(pass ? "[%s,PASS,%s,%s,%s,%s]" : "[%s,FAIL,%s,%s,%s,%s]", station.c_str(),
                               result.c_str(), time.c_str(), note1.c_str(), note2.c_str());
    std::string& th1 = rec.Item[kHistoryTh1Item].strValue;
    // The length is tested before the entry goes in, so TH_1 may end above the limit: at 6990
    // characters a 60-character entry still lands there, making 7050, and the next one goes to
    // TH_2.
    if (CharCount(th1) < kTh1Limit) {
        th1 += entry;
    } else {
        rec.Item[kHistoryTh2Item].strValue += entry;
    }

    // A reference into the record, so assigning to it changes what the caller writes back.
    std::string& failRec = rec.Item[kHistoryFailRecItem].strValue;
    std::vector<std::string> parts;
    // No streak is stored: a pass leaves the field empty, a failure starts one at "station,1".
    if (SplitCommaList(failRec, parts) == 0) {
        failRec = pass ? std::string() : Format("%s,1", station.c_str());
        return true;
    }
    // "station,count"; any other form is refused until the value is mended in the database.
    if (parts.size() != 2) {
        // The new entry is already in rec by now, so after false the record must not be written;
        // both callers here return without saving it.
        slot.strMessage = Format("ERROR, Load_Sql_Str_HISTORY_STD, %s的fail记录(%s)异常!",
                                 rec.Item[kHistoryImeiItem].strValue.c_str(), failRec.c_str());
        VantryReport(slot, slot.strMessage);
        return false;
    }
    if (pass) {
        failRec.clear();
    } else if (parts[0] == station) {
        // With "ST1,2" stored, a failure at ST1 gives "ST1,3" and one at ST2 gives "ST2,1". A
        // count that does not start with a number is read by atoi as 0, so the streak then
        // continues at 1.
        failRec = Format("%s,%d", station.c_str(), std::atoi(parts[1].c_str()) + 1);
    } else {
        failRec = Format("%s,1", station.c_str());
    }
    return true;
}

// Reads the row, extends it in memory through Load_Sql_Str_HISTORY_STD and writes it back. A
// missing row is an error here, unlike in UPDATE_SQL_HISTORY_STD.
bool UPLOAD_SQL_HISTORY_STD(VANTRY_SLOT& slot, const std::string& imei, bool pass, const std::string& station,
                            const std::string& result, const std::string& note1, const std::string& note2)
{
    SqlRecordSet rec;
    CSqlAdoDb::FillColumns_HISTORY_STD(rec);
    int code = slot.db.Find_Recordset_Unique_Item_Data(CSqlAdoDb::m_strHistoryStd, rec.strKey, imei, rec);
    if (code == CSqlAdoDb::kNotFound) {
        slot.strMessage = Format("ERROR, UPLOAD_SQL_HISTORY_STD, 访问HISTORY_STD找%s, 无历史数据!", imei.c_str());
        VantryReport(slot, slot.strMessage);
        return false;
    }
    // Neither found nor absent means the search itself failed, so the database object's last error
    // is reported as well.
    if (code != CSqlAdoDb::kFound) {
        VantryReport(slot, Format("ERROR, UPLOAD_SQL_HISTORY_STD, 访问HISTORY_STD找%s, 失败!", imei.c_str()));
        VantryReport(slot, slot.db.m_strLastError);
        return false;
    }
    std::string time = VantryServerTimeOrLocal(slot);
    if (!Load_Sql_Str_HISTORY_STD(slot, rec, pass, station, result, time, note1, note2)) {
        VantryReport(slot, slot.strMessage);
        return false;
    }
    if (!slot.db.Edit_Recordset_Unique_Item_Data(CSqlAdoDb::m_strHistoryStd, rec.strKey, imei, rec)) {
        slot.strMessage = Format("ERROR, UPLOAD_SQL_HISTORY_STD, 访问HISTORY_STD表编辑%s数据失败!", imei.c_str());
        VantryReport(slot, slot.strMessage);
        return false;
    }
    return true;
}

bool UPDATE_SQL_HISTORY_STD(VANTRY_SLOT& slot, const std::string& imei, const std::string& sn, bool pass,
                            const std::string& station, const std::string& result, const std::string& note1,
                            const std::string& note2)
{
    SqlRecordSet rec;
    CSqlAdoDb::FillColumns_HISTORY_STD(rec);
    int code = slot.db.Find_Recordset_Unique_Item_Data(CSqlAdoDb::m_strHistoryStd, rec.strKey, imei, rec);
    // A missing row is no error here: the record is filled as a new one, with streak and history
    // empty, so the result below becomes its first entry.
    if (code == CSqlAdoDb::kNotFound) {
        rec.Item[kHistoryImeiItem].strValue = imei;
        rec.Item[kHistorySnItem].strValue = sn;
        rec.Item[kHistoryFailRecItem].strValue.clear();
        rec.Item[kHistoryTh1Item].strValue.clear();
        rec.Item[kHistoryTh2Item].strValue.clear();
    } else if (code != CSqlAdoDb::kFound) {
        VantryReport(slot, Format("ERROR, UPDATE_SQL_HISTORY_STD, 访问HISTORY_STD找%s, 失败!", imei.c_str()));
        VantryReport(slot, slot.db.m_strLastError);
        return false;
    }
    std::string time = VantryServerTimeOrLocal(slot);
    if (!Load_Sql_Str_HISTORY_STD(slot, rec, pass, station, result, time, note1, note2)) {
        VantryReport(slot, slot.strMessage);
        return false;
    }
    // Goes through the Update_ call, not the Edit_ call of the upload, because the row may not
    // exist yet.
    if (!slot.db.Update_Recordset_Unique_Item_Data(CSqlAdoDb::m_strHistoryStd, rec.strKey, imei, rec)) {
        slot.strMessage = Format("ERROR, UPDATE_SQL_HISTORY_STD, 访问HISTORY_STD表编辑%s数据失败!", imei.c_str());
        VantryReport(slot, slot.strMessage);
        return false;
    }
    return true;
}

}  // namespace vantry
