// Records that cross the library's C boundary: any caller record (any count, any wide texts, null texts) is
// taken in or refused, and a record handed out and taken in again is the same record.
#include "fuzz/fuzz_support.h"
#include "vantry/record_ops.h"
#include "vantry/record_set.h"
#include "vantry/text.h"

#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace {

// A wide text of up to 15 units from the input, any 32-bit values but the terminating zero; or null.
wchar_t* Text(corv::fuzz::FuzzInput& in, std::vector<std::wstring>& store)
{
    std::uint8_t head = in.Byte();
    if (head % 5 == 0)
        return nullptr;
    std::wstring text;
    for (int i = 0; i < head % 16 && in.Remaining() > 0; ++i) {
        std::uint32_t unit = in.U16();
        if (head & 0x80)
            unit |= std::uint32_t(in.U16()) << 16;
        text += static_cast<wchar_t>(unit ? unit : L'?');
    }
    store.push_back(std::move(text));
    return store.back().data();
}

bool Same(const vantry::SqlRecordSet& a, const vantry::SqlRecordSet& b)
{
    if (a.nKind != b.nKind || a.nCount != b.nCount || a.strKey != b.strKey)
        return false;
    for (int i = 0; i < vantry::kRecordItems; ++i)
        if (a.Item[i].strName != b.Item[i].strName || a.Item[i].strValue != b.Item[i].strValue)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    corv::fuzz::FuzzInput in(data, size);
    std::vector<std::wstring> store;
    store.reserve(2 * vantry::kRecordItems + 1);

    tagSQL_RECORD_SET_S caller{};
    caller.nKind = static_cast<std::int8_t>(in.Byte());
    caller.nCount = static_cast<std::int8_t>(in.Byte());
    for (auto& item : caller.Item) {
        item.strName = Text(in, store);
        item.strValue = Text(in, store);
    }
    caller.strKey = Text(in, store);

    auto first = std::make_unique<vantry::SqlRecordSet>();
    if (vantry::RecordFromCaller(caller, *first)) {
        tagSQL_RECORD_SET_S out{};
        FUZZ_CHECK(vantry::RecordToCaller(*first, out), "a record is handed out");
        auto second = std::make_unique<vantry::SqlRecordSet>();
        FUZZ_CHECK(vantry::RecordFromCaller(out, *second), "a record handed out is taken back");
        FUZZ_CHECK(Same(*first, *second), "a record handed out and taken back is unchanged");
        vantry::FreeCallerRecord(out);
    } else {
        FUZZ_CHECK(caller.nCount < 0 || caller.nCount > vantry::kRecordItems, "only a bad count is refused");
    }

    // Texts from the database side: UTF-8 to wide and back keeps valid text, and list splitting takes any.
    const std::string_view rest = in.Rest();
    const std::string utf8 = vantry::WideToUtf8(vantry::Utf8ToWide(rest));
    FUZZ_CHECK(vantry::WideToUtf8(vantry::Utf8ToWide(utf8)) == utf8, "converted text converts again unchanged");
    std::vector<std::string> parts;
    (void)vantry::SplitCommaList(rest, parts);
    return 0;
}
