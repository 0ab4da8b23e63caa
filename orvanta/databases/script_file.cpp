/*
 * Loads and stores a command script as numbered profile sections, one per row starting at "1", and
 * interprets the texts typed into it. Reading falls back to defaults, while writing stops at the
 * first error. Numbers go through LeadingNumber, which never fails, so the range checks on delays
 * and cycle settings are what turns bad input away.
 */
#include "orvanta/databases/script_file.h"

#include "platform/profile.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace corv {
namespace {

// WriteScriptFile pairs these with its values by position, so both lists must keep the same order.
// "Errors" is written empty and not read back.
constexpr const char* kKeys[] = {"Cho", "CMD", "HEX", "Enter", "Delay", "Compare", "Errors"};

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// A value as a fixed buffer of 260 characters gives it back: at most 259, never half a UTF-8 character.
std::string Cut(std::string value)
{
    if (value.size() <= kScriptValueMax)
        return value;
    std::size_t end = kScriptValueMax;
    // value[end] is the first byte to be dropped. While it is a continuation byte (10xxxxxx), the
    // cut would split a character, so it moves back: a two-byte character at 258 and 259 leaves
    // 258 bytes.
    while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80)
        --end;
    value.resize(end);
    return value;
}

// Any nonzero leading number ticks the box: "1", "-1" and "2x" do, "0", "yes" and empty text do
// not.
bool Box(const std::string& value) { return LeadingNumber(value) != 0; }

}  // namespace

StoredScript ReadScriptFile(const std::filesystem::path& file)
{
    StoredScript rows;
    Result<ProfileFile> loaded = ProfileFile::Load(file);
    // An unreadable file reads like a missing one: the defaults.
    const ProfileFile profile = loaded ? std::move(*loaded) : ProfileFile();
    for (int n = 1; n <= kStoredScriptRows; ++n) {
        const std::string section = std::to_string(n);
        const auto get = [&](const char* key, const char* defaultValue) {
            return Cut(profile.Get(section, key, defaultValue));
        };
        ScriptRow& row = rows[static_cast<std::size_t>(n - 1)];
        row.chosen = Box(get("Cho", "0"));
        row.command = get("CMD", "");
        row.hex = Box(get("HEX", "0"));
        row.enter = Box(get("Enter", "1"));
        row.delay = get("Delay", "500");
        row.compare = get("Compare", "");
    }
    return rows;
}

Status WriteScriptFile(const std::filesystem::path& file, const StoredScript& rows)
{
    // An empty path means there is nowhere to store the script, and counts as success.
    if (file.empty())
        return {};
    Result<ProfileFile> loaded = ProfileFile::Load(file);
    if (!loaded)
        return loaded.error();
    ProfileFile profile = std::move(*loaded);
    for (int n = 1; n <= kStoredScriptRows; ++n) {
        const ScriptRow& row = rows[static_cast<std::size_t>(n - 1)];
        const std::string values[] = {row.chosen ? "1" : "0", row.command, row.hex ? "1" : "0",
                                      row.enter ? "1" : "0", row.delay, row.compare, ""};
        for (std::size_t k = 0; k < std::size(kKeys); ++k) {
            // A refused value returns before Save is called.
            if (Status set = profile.Set(std::to_string(n), kKeys[k], values[k]); !set)
                return set;
        }
    }
    return profile.Save();
}

// Skips leading white space, takes one optional sign and then digits up to the first other
// character: " -12ms" gives -12, while "abc" and empty text give 0.
long long LeadingNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Once the value reaches this bound, further digits are skipped, so neither the
        // multiplication nor the later negation can overflow. An overlong number stays huge and
        // still fails the upper limits checked below.
        if (value < LLONG_MAX / 10 - 10)
            value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

std::optional<int> FirstImproperDelayRow(const StoredScript& rows)
{
    for (int n = 1; n <= kStoredScriptRows; ++n) {
        const ScriptRow& row = rows[static_cast<std::size_t>(n - 1)];
        // Only chosen rows are checked, and an empty delay passes because RowDelayMs has a default
        // for it. 0 and 50000 are both accepted.
        if (!row.chosen || row.delay.empty())
            continue;
        const long long delay = LeadingNumber(row.delay);
        if (delay < 0 || delay > 50000)
            return n;
    }
    return std::nullopt;
}

// Blank text gives 1000, "250" gives 250 and "-5" gives 0. There is no upper limit here; that is
// FirstImproperDelayRow's check.
long long RowDelayMs(std::string_view delay)
{
    delay = Trim(delay);
    if (delay.empty())
        return 1000;
    const long long value = LeadingNumber(delay);
    return value < 0 ? 0 : value;
}

std::string ImproperDelayText(int row)
{
    return "The delay time parameter in " + std::to_string(row) + "th row is improper !";
}

std::optional<CycleSettings> ParseCycleSettings(std::string_view cycles, std::string_view pauseMs)
{
    const long long count = LeadingNumber(cycles);
    const long long pause = LeadingNumber(pauseMs);
    // Checked as long long, before the casts, so both values fit an int. Empty text reads as 0,
    // which is a valid pause but not a valid count.
    if (pause < 0 || pause > 5000 || count < 1 || count > 999999)
        return std::nullopt;
    return CycleSettings{static_cast<int>(count), static_cast<int>(pause)};
}

// Looks for the expected text anywhere in the reply, ignoring case: "ok" is found in "\r\nOK\r\n".
// Blank expected text accepts any reply, even an empty one.
bool ReplyHasExpectedText(std::string_view reply, std::string_view expected)
{
    expected = Trim(expected);
    if (expected.empty())
        return true;
    const auto it = std::search(reply.begin(), reply.end(), expected.begin(), expected.end(), [](char a, char b) {
        // toupper is undefined for negative values, which a plain char above 127 can have, hence
        // the casts.
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    });
    return it != reply.end();
}

}  // namespace corv
