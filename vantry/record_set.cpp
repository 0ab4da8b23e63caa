/*
 * Prepares records for the tables and moves them between the library's UTF-8 form and the caller's
 * malloc'd wide texts. The column lists feed FillColumns, which names the items and makes the
 * first column the key. On the way out each text passes through ReplaceCallerText, which enters
 * its address in g_texts; that shared set, guarded by g_textsMutex, tells later calls which old
 * texts they may free.
 */
#include "vantry/record_set.h"

#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "vantry/sql_ado_db.h"
#include "vantry/text.h"

namespace vantry {

// A name too few would still compile and leave an empty last column, so an edit must keep names
// and array size in step.
const std::array<std::string_view, 35>& MoStdColumns()
{
    static const std::array<std::string_view, 35> columns = {
        "MO", "Status", "Model_Product", "Tool_Option", "PCB_Ver", "OC", "PN", "Produ_Type", "BOM", "SMT_Files",
        "SW", "Produ_Property", "Quan_Order", "Quan_Ship", "Quan_Scrap", "SN_HEAD", "IMEI_TAC", "IMEI_Start",
        "IMEI_End", "Factory", "Update_Date", "OP_User", "CF_User", "Remark", "Create_Date", "Reserved_1",
        "Reserved_2", "Reserved_3", "Reserved_4", "Reserved_5", "Reserved_6", "Reserved_7", "Reserved_8",
        "Reserved_9", "Reserved_10"};
    return columns;
}

// Reserved_N sits at item N + 7, so Reserved_8 is item 15; kImeiUpdateDateItem and
// kImeiReserved8Item depend on this order.
const std::array<std::string_view, 18>& ImeiStdColumns()
{
    static const std::array<std::string_view, 18> columns = {
        "IMEI", "SN", "MO", "Carton_Numb", "Status", "Factory", "Customer", "Update_Date", "Reserved_1",
        "Reserved_2", "Reserved_3", "Reserved_4", "Reserved_5", "Reserved_6", "Reserved_7", "Reserved_8",
        "Reserved_9", "Reserved_10"};
    return columns;
}

const std::array<std::string_view, 7>& SentryColumns()
{
    static const std::array<std::string_view, 7> columns = {
        "OP_Enable", "OP_User", "Reserved_1", "Reserved_2", "Reserved_3", "Reserved_4", "Reserved_5"};
    return columns;
}

// Here Reserved_N sits at item N + 4, right after TH_2 at item 4.
const std::array<std::string_view, 25>& HistoryStdColumns()
{
    static const std::array<std::string_view, 25> columns = {
        "IMEI", "SN", "FAIL_REC", "TH_1", "TH_2", "Reserved_1", "Reserved_2", "Reserved_3", "Reserved_4",
        "Reserved_5", "Reserved_6", "Reserved_7", "Reserved_8", "Reserved_9", "Reserved_10", "Reserved_11",
        "Reserved_12", "Reserved_13", "Reserved_14", "Reserved_15", "Reserved_16", "Reserved_17", "Reserved_18",
        "Reserved_19", "Reserved_20"};
    return columns;
}

namespace {

// Only Reserved_ values are cleared; other values, and the items from N on, keep what the record
// held before.
template <std::size_t N>
void FillColumns(SqlRecordSet& rec, const std::array<std::string_view, N>& columns)
{
    rec.nCount = static_cast<int>(N);
    for (std::size_t i = 0; i < N; ++i) {
        rec.Item[i].strName = std::string(columns[i]);
        if (columns[i].starts_with("Reserved_")) {
            rec.Item[i].strValue.clear();
        }
    }
    rec.strKey = std::string(columns[0]);
}

// Every text this library has handed to a caller and not taken back.
std::mutex g_textsMutex;
std::unordered_set<const void*> g_texts;

bool StoreText(wchar_t*& target, const std::string& utf8)
{
    return ReplaceCallerText(&target, Utf8ToWide(utf8));
}

}  // namespace

bool ReplaceCallerText(wchar_t** target, const std::wstring& text)
{
    if (target == nullptr) {
        return false;
    }
    // The copy is made before the old text is touched, so a failed malloc changes nothing. The
    // extra wchar_t holds the terminator.
    auto* copy = static_cast<wchar_t*>(std::malloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy == nullptr) {
        return false;
    }
    std::wmemcpy(copy, text.c_str(), text.size() + 1);
    std::lock_guard lock(g_textsMutex);
    if (*target != nullptr && g_texts.erase(*target) == 1) {
        std::free(*target);
    }
    *target = copy;
    g_texts.insert(copy);
    return true;
}

// Forgotten before the free: a freed address could be given to another thread's new text and
// entered in the set, and a late erase would then drop that new entry.
void ForgetAndFreeText(wchar_t* text)
{
    if (text == nullptr) {
        return;
    }
    {
        std::lock_guard lock(g_textsMutex);
        g_texts.erase(text);
    }
    std::free(text);
}

// Goes through all items, not just the first nCount, and nulls each pointer, so a second call
// frees nothing. Each pointer must be null or come from malloc.
void FreeCallerRecord(tagSQL_RECORD_SET_S& rec)
{
    for (auto& item : rec.Item) {
        ForgetAndFreeText(std::exchange(item.strName, nullptr));
        ForgetAndFreeText(std::exchange(item.strValue, nullptr));
    }
    ForgetAndFreeText(std::exchange(rec.strKey, nullptr));
    rec.nCount = 0;
    rec.nKind = 0;
}

void CSqlAdoDb::FillColumns_MO_STD(SqlRecordSet& rec) { FillColumns(rec, MoStdColumns()); }
void CSqlAdoDb::FillColumns_IMEI_STD(SqlRecordSet& rec) { FillColumns(rec, ImeiStdColumns()); }
void CSqlAdoDb::FillColumns_HISTORY_STD(SqlRecordSet& rec) { FillColumns(rec, HistoryStdColumns()); }
// Unlike the three fills above, this one also sets nKind.
void CSqlAdoDb::FillColumns_Sentry(SqlRecordSet& rec)
{
    FillColumns(rec, SentryColumns());
    rec.nKind = 1;
}

// The count is checked before out is touched. Items beyond nCount are copied too.
bool RecordFromCaller(const tagSQL_RECORD_SET_S& in, SqlRecordSet& out)
{
    if (in.nCount < 0 || in.nCount > kRecordItems) {
        return false;
    }
    out.nKind = in.nKind;
    out.nCount = in.nCount;
    for (int i = 0; i < kRecordItems; ++i) {
        out.Item[i].strName = FromCaller(in.Item[i].strName);
        out.Item[i].strValue = FromCaller(in.Item[i].strValue);
    }
    out.strKey = FromCaller(in.strKey);
    return true;
}

bool RecordToCaller(const SqlRecordSet& in, tagSQL_RECORD_SET_S& out)
{
    out.nKind = in.nKind;
    out.nCount = in.nCount;
    bool ok = true;
    for (int i = 0; i < kRecordItems; ++i) {
        // StoreText stands left of the && so that it still runs after an earlier failure and the
        // remaining texts are tried as well.
        ok = StoreText(out.Item[i].strName, in.Item[i].strName) && ok;
        ok = StoreText(out.Item[i].strValue, in.Item[i].strValue) && ok;
    }
    return StoreText(out.strKey, in.strKey) && ok;
}

}  // namespace vantry
