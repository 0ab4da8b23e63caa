// The row record that travels between the library, its wrapper and its callers, and the tables it is prepared for.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "vantry/vantry.h"

namespace vantry {

inline constexpr int kRecordItems = VANTRY_RECORD_ITEMS;

struct SqlRecordItem {
    std::string strName;   // column name (UTF-8)
    std::string strValue;  // value as text (UTF-8)
};

// The library's own copy of tagSQL_RECORD_SET_S: the same fields, texts as UTF-8.
struct SqlRecordSet {
    int nKind = 0;
    int nCount = 0;
    std::array<SqlRecordItem, kRecordItems> Item;
    std::string strKey;
};

// Column lists in item order; the order is part of what callers rely on (they read items by index).
std::array<std::string_view, 35> const& MoStdColumns();
std::array<std::string_view, 18> const& ImeiStdColumns();
std::array<std::string_view, 7> const& SentryColumns();
std::array<std::string_view, 25> const& HistoryStdColumns();

// Item indexes the library itself uses.
inline constexpr int kImeiUpdateDateItem = 7;   // IMEI_STD_: Update_Date
inline constexpr int kImeiReserved8Item = 15;   // IMEI_STD_: Reserved_8
inline constexpr int kHistoryImeiItem = 0;
inline constexpr int kHistorySnItem = 1;
inline constexpr int kHistoryFailRecItem = 2;
inline constexpr int kHistoryTh1Item = 3;
inline constexpr int kHistoryTh2Item = 4;
inline constexpr int kSentryEnableItem = 0;
inline constexpr int kSentryUserItem = 1;

// Copies the caller's record in; false when its item count is outside 0-45 (the record is then left alone).
bool RecordFromCaller(const tagSQL_RECORD_SET_S& in, SqlRecordSet& out);
// Copies the record out to the caller, replacing every text of all 45 items; false when out of memory.
bool RecordToCaller(const SqlRecordSet& in, tagSQL_RECORD_SET_S& out);

// Puts a malloc'd copy of text into *target for the caller. The text *target held is freed only when this library
// handed it out; a pointer of the caller's own (or one left over in a record that was never zeroed) is overwritten,
// never freed. False when out of memory (*target is then left as it was).
bool ReplaceCallerText(wchar_t** target, const std::wstring& text);
// Frees a record text, forgetting it first when it is one the library handed out.
void ForgetAndFreeText(wchar_t* text);
// What VantryRecordFree does, for code inside the library.
void FreeCallerRecord(tagSQL_RECORD_SET_S& rec);

}  // namespace vantry
