// The rules of the sortable lists apart from the controls: which comparison a column gets, the comparison
// itself, the direction of a header click, the column definition text and the stored column widths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corv::controls {

enum class SortKind { Number, Date, Text };

// Every character a decimal digit (an empty text counts as a number).
bool IsNumberText(std::string_view text);
// dd/dd/dddd.
bool IsDateText(std::string_view text);

// One kind for the whole column, chosen from all its cells: numbers when every cell is one, dates when
// every cell is one, else text. So the comparison is the same for every pair and the order is consistent.
SortKind ColumnSortKind(const std::vector<std::string_view>& cells);

// -1, 0 or 1. Numbers of any length (IMEIs, long counters) compare by value without converting them; dates
// by year, month and day; text byte by byte.
int CompareCells(SortKind kind, std::string_view a, std::string_view b);

// Direction after a click on `clicked`: a new column starts ascending, a second click reverses.
bool NextSortAscending(int clicked, int sortColumn, bool ascending);

struct ColumnDefinition {
    std::string name;
    int width = 0;
};
// "Name,120;Command,200": name,width pairs separated by ";"; a width that is not a number reads as 0 and a
// trailing name without "," is ignored.
std::vector<ColumnDefinition> ParseColumnDefinition(std::string_view text);

// Stored column state: a 32-bit column count then one 32-bit width per column, little-endian.
std::vector<std::uint8_t> EncodeColumnState(const std::vector<int>& widths);
// The widths, when the blob is whole and its count equals the list's column count.
std::optional<std::vector<int>> DecodeColumnState(const std::vector<std::uint8_t>& blob, int columnCount);

}  // namespace corv::controls
