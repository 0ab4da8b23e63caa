/*
 * Cuts reply text into lines and fields, and splits and trims plain strings. ParseResponse first
 * fills the line list, then reads that list back to build the fields, while the other helpers
 * stand apart from it. No state is kept between calls; results go to the caller's vectors, whose
 * pointers are used without a null check.
 */
#include "orvanta/core/response_parser.h"

#include <cctype>

namespace corv {

void ParseResponse(std::string_view reply, std::vector<std::string>* lines,
                   std::vector<std::vector<std::string>>* fields)
{
    // Both outputs are emptied before the reply is read, so the reply must not view a string held
    // in them.
    lines->clear();
    fields->clear();
    std::string text;
    for (char c : reply) {
        if (c != '\r')
            text.push_back(c);
    }
    std::size_t start = 0;
    for (std::size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
        if (lf > start)
            lines->push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    for (const std::string& line : *lines) {
        std::size_t colon = line.find(':');
        // Skipped lines leave no gap, so an index into the fields need not match the index into
        // the lines.
        if (colon == std::string::npos)
            continue;
        std::vector<std::string> values;
        std::string prefix;
        for (std::size_t i = 0; i < colon; ++i) {
            if (line[i] != ' ')
                prefix.push_back(line[i]);
        }
        values.push_back(prefix);
        std::string field;
        bool quoted = false;
        for (std::size_t i = colon + 1; i < line.size(); ++i) {
            char c = line[i];
            if (c == '"') {
                // An unclosed quote makes the rest of the line, commas included, one value.
                quoted = !quoted;
                field.push_back(c);
            } else if (c == ',' && !quoted) {
                values.push_back(field);
                field.clear();
            } else if (c != ' ' || quoted) {
                field.push_back(c);
            }
        }
        // The last value has no comma after it; "+X:" gives {"+X", ""}.
        values.push_back(field);
        fields->push_back(std::move(values));
    }
}

void SplitString(std::string_view text, std::string_view delimiters, std::vector<std::string>* tokens)
{
    std::size_t pos = 0;
    for (;;) {
        std::size_t delim = text.find_first_of(delimiters, pos);
        if (delim == std::string_view::npos) {
            tokens->emplace_back(text.substr(pos));
            return;
        }
        tokens->emplace_back(text.substr(pos, delim - pos));
        // Jumps a whole run of delimiters: ",a,,b," split at "," gives "", "a", "b".
        pos = text.find_first_not_of(delimiters, delim);
        if (pos == std::string_view::npos)
            return;
    }
}

namespace {
bool IsWhiteByte(char c)
{
    // The cast matters because isspace is undefined for negative values other than EOF.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
}  // namespace

std::string TrimLeft(std::string_view text)
{
    std::size_t first = 0;
    while (first < text.size() && IsWhiteByte(text[first]))
        ++first;
    return std::string(text.substr(first));
}

std::string TrimRight(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 0 && IsWhiteByte(text[end - 1]))
        --end;
    return std::string(text.substr(0, end));
}

std::string Trim(std::string_view text)
{
    return TrimRight(TrimLeft(text));
}

}  // namespace corv
