// Settings (ini) files: any bytes parse, the text written back is the text read, and setting one value keeps
// every other value of the file.
#include "fuzz/fuzz_support.h"
#include "platform/profile.h"

#include <cctype>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The cast to unsigned char keeps tolower defined for bytes of 0x80 and above, which fuzzed names
// can hold.
std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Strips only spaces and tabs, at both ends; a text of nothing else becomes empty.
std::string Trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return std::string(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    corv::fuzz::FuzzInput in(data, size);
    const std::size_t sectionLength = in.Byte() % 12;
    const std::size_t keyLength = in.Byte() % 12;
    const std::size_t valueLength = in.Byte() % 40;
    const std::string section(in.Bytes(sectionLength));
    const std::string key(in.Bytes(keyLength));
    const std::string value(in.Bytes(valueLength));
    const std::string_view text = in.Rest();

    corv::ProfileFile profile = corv::ProfileFile::Parse(text);
    FUZZ_CHECK(profile.Text() == text, "a file read and written back is unchanged");

    // The snapshot copies every string before Set changes the profile, so the later comparison has
    // the old values to go by.
    std::vector<std::tuple<std::string, std::string, std::string>> before;
    for (const auto& s : profile.Sections())
        for (const auto& k : profile.Keys(s))
            before.emplace_back(s, k, profile.Get(s, k, ""));

    if (!profile.Set(section, key, value))
        return 0;
    const std::string written = profile.Text();
    corv::ProfileFile reread = corv::ProfileFile::Parse(written);
    FUZZ_CHECK(reread.Text() == written, "a written file reads back unchanged");
    // Compares with the profile's own answer, not with the raw value, so the object in memory and
    // the text it wrote must agree.
    FUZZ_CHECK(reread.Get(section, key) == profile.Get(section, key), "the value set reads back");
    const std::string setSection = Lower(Trimmed(section));
    const std::string setKey = Lower(Trimmed(key));
    for (const auto& [s, k, v] : before) {
        // Only the entry that was set may change. Names match trimmed and without regard to case:
        // setting section " Net" and key "PORT" exempts an existing "net" / "port" from the check.
        if (Lower(s) == setSection && Lower(k) == setKey)
            continue;
        FUZZ_CHECK(reread.Get(s, k) == v, "setting one value keeps every other value");
    }
    return 0;
}
