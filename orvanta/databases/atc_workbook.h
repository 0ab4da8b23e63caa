// AT-command workbooks: the .xlsx files the AT commands manager exports its list to and imports commands
// from. One command per row of the first sheet, columns A to D: class name, command, parameter reference,
// function; every cell is read and written as text.
#pragma once

#include "platform/result.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corv {

// Columns A to D of one row.
using WorkbookRow = std::array<std::string, 4>;

// The header an export writes into row 1 (A1 in bold).
inline constexpr std::array<const char*, 4> kAtcWorkbookHeader = {"Classification", "AT command",
                                                                  "Parameter reference", "Function"};
// Rows past this one are never read.
inline constexpr int kAtcWorkbookMaxRow = 65534;

// Writes a new workbook: the header in row 1, then one row per entry. A text a cell cannot hold (longer than
// 32767 characters) fails the whole export; nothing is left under the path then.
Status WriteAtcWorkbook(const std::filesystem::path& file, const std::vector<WorkbookRow>& rows);

// Columns A to D of the first sheet, one entry per sheet row from row 1 up to the last row holding text in
// any of them (at most kAtcWorkbookMaxRow); a row the sheet leaves out is an entry of empty texts. Shared,
// inline and formula strings are read as text, numbers in their shortest text form, booleans as TRUE and
// FALSE; every text is trimmed at both ends. A file that is no workbook gives an error saying why.
Result<std::vector<WorkbookRow>> ReadAtcWorkbook(const std::filesystem::path& file);
// The same from the file's bytes.
Result<std::vector<WorkbookRow>> ReadAtcWorkbookBytes(std::string_view bytes);

}  // namespace corv
