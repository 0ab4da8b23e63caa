/*
 * Turns the page's requests for orders, IMEI records and history uploads into Vantry library
 * calls. Texts arrive as UTF-8 and are widened for the call; a row that is found is copied back as
 * UTF-8 into the caller's WorkOrder before the library's own texts are freed. The database calls
 * are made under one process-wide lock, so channels on different threads wait for one another.
 */
#include "kestrow/frontend/factory_db.h"

#include <mutex>

#include "platform/utf.h"
#include "vantry/vantry.h"

namespace corv::kestrow {
namespace {

// Every Vantry call of the process goes through this lock: the channels' history uploads, the order and
// IMEI lookups and the settings share the library's slot 1.
std::mutex& VantryLock()
{
    // Built on first use, which C++ makes thread-safe, so it does not depend on the start-up order
    // of other statics.
    static std::mutex lock;
    return lock;
}

std::wstring Wide(const std::string& text)
{
    std::wstring wide;
    std::size_t i = 0;
    // DecodeUtf8 moves i past the bytes it used; the loop has no step of its own. Each code point
    // becomes one wchar_t, which is wide enough for that on Linux.
    while (i < text.size())
        wide.push_back(static_cast<wchar_t>(DecodeUtf8(text, i)));
    return wide;
}

std::string Narrow(const wchar_t* text)
{
    std::string out;
    // A null text gives an empty string, like an empty one.
    for (; text && *text; ++text)
        AppendUtf8(out, static_cast<char32_t>(*text));
    return out;
}

// A record that frees the library's texts when it goes.
struct Record {
    // Zeroed, so the destructor gets a defined record even when a lookup filled nothing.
    tagSQL_RECORD_SET_S rec{};
    ~Record() { VantryRecordFree(&rec); }
    void CopyTo(WorkOrder* order) const
    {
        // Replaces whatever the order held, so a reused one keeps no old values; the position is
        // the item number WorkOrder::Item takes.
        order->values.assign(VANTRY_RECORD_ITEMS, std::string());
        for (int i = 0; i < VANTRY_RECORD_ITEMS; ++i)
            order->values[static_cast<std::size_t>(i)] = Narrow(rec.Item[i].strValue);
    }
};

class VantryDatabase : public IFactoryDatabase {
public:
    void LoadServerParams(const std::string& server, const std::string& database, const std::string& user,
                          const std::string& password) override
    {
        std::lock_guard lock(VantryLock());
        // The temporary wide strings live until the whole call expression ends, so their pointers
        // hold throughout the call.
        VANTRY_LOAD_SERVER_PARAMS(1, Wide(server).c_str(), Wide(database).c_str(), Wide(user).c_str(),
                                  Wide(password).c_str());
    }
    bool FindMo(const std::string& mo, WorkOrder* order) override
    {
        Record record;
        std::lock_guard lock(VantryLock());
        if (!VANTRY_FIND_MO_STD_CONN(1, 2, Wide(mo).c_str(), &record.rec))
            return false;
        record.CopyTo(order);
        return true;
    }
    int FindImei(const std::string& tableSuffix, const std::string& imei, WorkOrder* out) override
    {
        Record record;
        std::lock_guard lock(VantryLock());
        // Only 8 fills `out`; after another result it keeps its former content, so check the
        // result first.
        const int found = VANTRY_FIND_IMEI_STD_CONN(1, 2, Wide(tableSuffix).c_str(), Wide(imei).c_str(), &record.rec);
        if (found == 8)
            record.CopyTo(out);
        return found;
    }
    bool UploadHistory(const std::string& imei, bool pass, const std::string& station, const std::string& result,
                       const std::string& note1, const std::string& note2) override
    {
        std::lock_guard lock(VantryLock());
        return VANTRY_UPLOAD_HISTORY_STD_CONN(1, 2, Wide(imei).c_str(), pass, Wide(station).c_str(),
                                              Wide(result).c_str(), Wide(note1).c_str(), Wide(note2).c_str());
    }
};

}  // namespace

std::unique_ptr<IFactoryDatabase> MakeVantryDatabase()
{
    return std::make_unique<VantryDatabase>();
}

}  // namespace corv::kestrow
