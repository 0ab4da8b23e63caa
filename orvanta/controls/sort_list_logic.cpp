/*
 * Decides how list columns are compared, and reads and writes their layout. A column's cells are
 * first classified as a whole; the resulting kind is then passed to each comparison, which relies
 * on that check and does not repeat it. Column definitions come from text, and stored widths
 * travel through a small binary form that is checked against the current column count before use.
 */
#include "orvanta/controls/sort_list_logic.h"

#include <algorithm>
#include <cstdlib>

namespace corv::controls {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int Sign(int v) { return (v > 0) - (v < 0); }

std::string_view StripZeros(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && s[i] == '0')
        ++i;
    return s.substr(i);
}

int DateField(std::string_view text, std::size_t pos, std::size_t len)
{
    // atoi needs a terminated string, which a view into the cell does not provide, hence the copy.
    return std::atoi(std::string(text.substr(pos, len)).c_str());
}

}  // namespace

bool IsNumberText(std::string_view text) { return std::all_of(text.begin(), text.end(), IsDigit); }

bool IsDateText(std::string_view text)
{
    // The length is tested first, so the fixed indices below stay inside the text. Only the form
    // is checked: 99/99/0000 passes.
    if (text.size() != 10 || text[2] != '/' || text[5] != '/')
        return false;
    for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u})
        if (!IsDigit(text[i]))
            return false;
    return true;
}

SortKind ColumnSortKind(const std::vector<std::string_view>& cells)
{
    // A column without cells, or with only empty ones, counts as Number. One empty cell among
    // dates makes the column Text, since an empty text is no date.
    if (std::all_of(cells.begin(), cells.end(), IsNumberText))
        return SortKind::Number;
    if (std::all_of(cells.begin(), cells.end(), IsDateText))
        return SortKind::Date;
    return SortKind::Text;
}

int CompareCells(SortKind kind, std::string_view a, std::string_view b)
{
    switch (kind) {
    case SortKind::Number: {
        a = StripZeros(a);
        b = StripZeros(b);
        // Without leading zeros the longer number is the larger, and equal lengths compare digit
        // by digit: "007" against "12" becomes "7" against "12" and gives -1. An empty cell equals
        // "000".
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        return Sign(a.compare(b));
    }
    case SortKind::Date:
        // Year, month and day are read from positions 6, 3 and 0, so 31/12/2023 sorts before
        // 01/01/2024. The cells must have passed IsDateText, because substr throws when the
        // position lies past the end.
        for (auto [pos, len] : {std::pair<std::size_t, std::size_t>{6, 4}, {3, 2}, {0, 2}}) {
            const int x = DateField(a, pos, len), y = DateField(b, pos, len);
            if (x != y)
                return x < y ? -1 : 1;
        }
        return 0;
    case SortKind::Text:
        break;
    }
    return Sign(a.compare(b));
}

bool NextSortAscending(int clicked, int sortColumn, bool ascending) { return clicked != sortColumn || !ascending; }

std::vector<ColumnDefinition> ParseColumnDefinition(std::string_view text)
{
    std::vector<ColumnDefinition> columns;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t comma = text.find(',', pos);
        if (comma == std::string_view::npos)
            return columns;
        std::size_t semi = text.find(';', comma + 1);
        // The last pair needs no semicolon; its width then runs to the end of the text.
        if (semi == std::string_view::npos)
            semi = text.size();
        ColumnDefinition column;
        column.name = std::string(text.substr(pos, comma - pos));
        column.width = std::atoi(std::string(text.substr(comma + 1, semi - comma - 1)).c_str());
        columns.push_back(std::move(column));
        if (semi >= text.size())
            return columns;
        pos = semi + 1;
    }
}

std::vector<std::uint8_t> EncodeColumnState(const std::vector<int>& widths)
{
    std::vector<std::uint8_t> blob;
    const auto put = [&](std::int32_t v) {
        // The unsigned copy gives negative values a well-defined byte pattern. The widths 120 and
        // 200 make 12 bytes, starting with 2, 0, 0, 0, 120.
        const auto u = static_cast<std::uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8)
            blob.push_back(static_cast<std::uint8_t>(u >> shift));
    };
    put(static_cast<std::int32_t>(widths.size()));
    for (int w : widths)
        put(w);
    return blob;
}

std::optional<std::vector<int>> DecodeColumnState(const std::vector<std::uint8_t>& blob, int columnCount)
{
    const auto get = [&](std::size_t at) {
        std::uint32_t u = 0;
        for (int i = 3; i >= 0; --i)
            u = (u << 8) | blob[at + static_cast<std::size_t>(i)];
        return static_cast<std::int32_t>(u);
    };
    if (blob.size() < 4)
        return std::nullopt;
    const std::int32_t count = get(0);
    // A negative count is refused before it is converted to size_t. The exact size match also
    // guarantees that the reads below stay inside the blob.
    if (count != columnCount || count < 0 || blob.size() != 4 + 4 * static_cast<std::size_t>(count))
        return std::nullopt;
    std::vector<int> widths;
    for (std::int32_t i = 0; i < count; ++i)
        widths.push_back(get(4 + 4 * static_cast<std::size_t>(i)));
    return widths;
}

}  // namespace corv::controls
