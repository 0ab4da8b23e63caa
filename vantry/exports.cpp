// The exported functions of libvantry.so: each picks its slot and runs the library's routine on it.
#include "vantry/vantry.h"

#include <cstdio>
#include <exception>

#include "vantry/record_ops.h"
#include "vantry/settings.h"
#include "vantry/slot.h"
#include "vantry/status_names.h"
#include "vantry/text.h"

using namespace vantry;

namespace {

// A caller's record for a write; false when its item count is out of range (reported to the slot's caller).
bool RecordIn(VANTRY_SLOT& slot, const tagSQL_RECORD_SET_S* rec, SqlRecordSet& out)
{
    // Writes need a record, whereas the lookups below also accept a null one.
    if (rec == nullptr) {
        VantryReport(slot, "ERROR, no record given!");
        return false;
    }
    if (!RecordFromCaller(*rec, out)) {
        VantryReport(slot, Format("ERROR, record item count %d is outside 0-%d!", rec->nCount, kRecordItems));
        return false;
    }
    return true;
}

// A null rec means the caller wants just the return value. The exports call this after a failed
// operation as well, so the caller's record then receives whatever the operation left in the
// working copy.
void RecordOut(const SqlRecordSet& in, tagSQL_RECORD_SET_S* rec)
{
    if (rec != nullptr) {
        RecordToCaller(in, *rec);
    }
}

// Nothing is thrown across the C boundary: an export that meets an exception (out of memory, a text that cannot
// be converted) reports it and returns its failure value.
template <class R, class F>
R AtBoundary(R failure, F&& body) noexcept
{
    // The message goes to stderr and reaches neither the slot nor the notice handler, so the
    // caller sees just the failure value.
    try {
        return body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantry: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "vantry: unexpected exception\n");
    }
    return failure;
}

// Lets an export without a result share the handlers above: the body is wrapped to return a 0 that
// is then thrown away.
template <class F>
void AtBoundary(F&& body) noexcept
{
    AtBoundary(0, [&] {
        body();
        return 0;
    });
}

}  // namespace

extern "C" {

void VANTRY_INIT_FIRST(void)
{
    AtBoundary([&] {
        VantryInitFirst();
    });
}

void VANTRY_FREE_ALL(void)
{
    AtBoundary([&] {
        VantryFreeAll();
    });
}

void VANTRY_LOAD_ARG(int slot, tagWEX_PROG_ARG* arg)
{
    AtBoundary([&] {
        // A null result from VantrySlot makes the call do nothing, and a void export has no return
        // value to say so.
        if (VANTRY_SLOT* s = VantrySlot(slot)) {
            // The slot keeps the pointer itself, not a copy, so the caller's struct must stay
            // alive as long as the slot may use it.
            s->pArg = arg;
            s->bReport = true;
        }
    });
}

void VANTRY_LOAD_SERVER_PARAMS(int slot, const wchar_t* server, const wchar_t* database, const wchar_t* user,
                               const wchar_t* password)
{
    AtBoundary([&] {
        // Just stores the login texts; this call neither opens a connection nor touches one that
        // is already open.
        if (VANTRY_SLOT* s = VantrySlot(slot)) {
            s->strServer = FromCaller(server);
            s->strDatabase = FromCaller(database);
            s->strUser = FromCaller(user);
            s->strPassword = FromCaller(password);
        }
    });
}

int VANTRY_GET_STATUS_IDX(const wchar_t* name)
{
    return AtBoundary(int(0), [&]() -> int {
        std::string text = FromCaller(name);
        if (text == "Generate") {
            return 2;
        }
        // The name "ERROR" is turned into -1 without a lookup, so it takes the failure path:
        // notice shown, 0 returned. "Generate" does not get this far, as its index 2 is fixed
        // above.
        int index = text == "ERROR" ? -1 : Get_Status_Index(text);
        if (index < 0) {
            ShowNotice("ERROR, Get_Status_Index, It is error!");
            return 0;
        }
        return index;
    });
}

void VantryFreeText(wchar_t* text) { ForgetAndFreeText(text); }

void VantrySetNoticeHandler(VANTRY_NOTICE_FN handler, void* context)
{
    AtBoundary([&] {
        // A null handler removes the current one instead of being wrapped, since the wrapper calls
        // its handler unchecked.
        if (handler == nullptr) {
            SetNoticeHandler(nullptr);
            return;
        }
        // Handler and context are captured by value, but what context points to must stay valid
        // while the handler is registered.
        SetNoticeHandler([handler, context](const std::string& text) {
            // The wide text lives until the handler returns, so a handler that needs it later must
            // copy it.
            const std::wstring wide = Utf8ToWide(text);
            handler(wide.c_str(), context);
        });
    });
}

void VANTRY_GET_STATUS_NAME(int status, wchar_t** name)
{
    AtBoundary([&] {
        std::string text;
        // An unknown status shows a notice, yet the caller's text is still replaced, with whatever
        // the lookup left in the local string.
        if (!Get_Status_Name(status, text)) {
            ShowNotice("ERROR, Get_Status_Name, It is NDF!");
        }
        if (name != nullptr) {
            ReplaceCallerText(name, Utf8ToWide(text));
        }
    });
}

bool VANTRY_CONN_SERVER(int slot, int mode)
{
    return AtBoundary(bool(false), [&]() -> bool {
        VANTRY_SLOT* s = VantrySlot(slot);
        return s != nullptr && VantryConnect(*s, mode);
    });
}

void VANTRY_DISCON_SERVER(int slot, int mode)
{
    AtBoundary([&] {
        if (VANTRY_SLOT* s = VantrySlot(slot)) {
            // The recordset depends on the connection, so it is closed while that is still open.
            s->db.CloseRecordset();
            VantryDisconnect(*s, mode);
        }
    });
}

bool VANTRY_FIND_MO_STD_CONN(int slot, int mode, const wchar_t* mo, tagSQL_RECORD_SET_S* rec)
{
    return AtBoundary(bool(false), [&]() -> bool {
        VANTRY_SLOT* s = VantrySlot(slot);
        if (s == nullptr) {
            return false;
        }
        SqlRecordSet record;
        if (rec != nullptr) {
            // A lookup goes on whatever this returns; stopping at a bad item count is left to the
            // writes, through RecordIn.
            RecordFromCaller(*rec, record);
        }
        bool ok = VantryFindMoConn(*s, mode, FromCaller(mo), record);
        RecordOut(record, rec);
        return ok;
    });
}

int VANTRY_FIND_IMEI_STD_CONN(int slot, int mode, const wchar_t* suffix, const wchar_t* imei,
                              tagSQL_RECORD_SET_S* rec)
{
    return AtBoundary(int(-1), [&]() -> int {
        VANTRY_SLOT* s = VantrySlot(slot);
        if (s == nullptr) {
            // The same -1 covers a slot number without a slot and an exception, so the caller
            // cannot tell these two apart.
            return -1;
        }
        SqlRecordSet record;
        if (rec != nullptr) {
            RecordFromCaller(*rec, record);
        }
        int result = VantryFindImeiConn(*s, mode, FromCaller(suffix), FromCaller(imei), record);
        RecordOut(record, rec);
        return result;
    });
}

int VANTRY_FIND_IMEI_STD_V1(int slot, const wchar_t* suffix, const wchar_t* imei, tagSQL_RECORD_SET_S* rec)
{
    return AtBoundary(int(-1), [&]() -> int {
        VANTRY_SLOT* s = VantrySlot(slot);
        if (s == nullptr) {
            return -1;
        }
        SqlRecordSet record;
        if (rec != nullptr) {
            RecordFromCaller(*rec, record);
        }
        // Calls the lookup directly and has no mode to pass on: unlike the _CONN export, nothing
        // in this body connects or disconnects the slot.
        int result = FIND_READ_SQL_IMEI_STD(*s, FromCaller(suffix), FromCaller(imei), record);
        RecordOut(record, rec);
        return result;
    });
}

bool VANTRY_UPDATE_IMEI_STD_CONN(int slot, int mode, const wchar_t* suffix, const wchar_t* imei,
                                 tagSQL_RECORD_SET_S* rec)
{
    return AtBoundary(bool(false), [&]() -> bool {
        VANTRY_SLOT* s = VantrySlot(slot);
        SqlRecordSet record;
        // Checked before RecordIn, which takes the slot by reference and reports through it.
        if (s == nullptr) {
            return false;
        }
        if (!RecordIn(*s, rec, record)) {
            // Refused before connecting; a slot the caller connected is still given back (connection and lock).
            VantryDisconnect(*s, mode);
            return false;
        }
        bool ok = VantryUpdateImeiConn(*s, mode, FromCaller(suffix), FromCaller(imei), record);
        RecordOut(record, rec);
        return ok;
    });
}

bool VANTRY_UPDATE_IMEI_STD_V1(int slot, const wchar_t* suffix, const wchar_t* imei, tagSQL_RECORD_SET_S* rec)
{
    return AtBoundary(bool(false), [&]() -> bool {
        VANTRY_SLOT* s = VantrySlot(slot);
        SqlRecordSet record;
        // The order matters, because RecordIn is handed the dereferenced slot. A refusal here
        // leaves the connection alone, as this export did not open it.
        if (s == nullptr || !RecordIn(*s, rec, record)) {
            return false;
        }
        bool ok = UPDATE_SQL_IMEI_STD(*s, FromCaller(suffix), FromCaller(imei), record);
        RecordOut(record, rec);
        return ok;
    });
}

int VANTRY_UPDATE_PIN_TEST(int server_sel, char* imei, int pass)
{
    return AtBoundary(int(0), [&]() -> int {
        // Takes a server selector in place of a slot and hands the narrow imei buffer on as it
        // came, without FromCaller.
        return VantryPinTest(server_sel, imei, pass);
    });
}

bool VANTRY_UPLOAD_HISTORY_STD_CONN(int slot, int mode, const wchar_t* imei, bool pass, const wchar_t* station,
                                    const wchar_t* result, const wchar_t* note1, const wchar_t* note2)
{
    return AtBoundary(bool(false), [&]() -> bool {
        VANTRY_SLOT* s = VantrySlot(slot);
        // The && keeps a null slot from being dereferenced. The FromCaller conversions finish
        // before VantryUploadHistoryConn starts, so a text that fails to convert gives false
        // before that routine does any work.
        return s != nullptr && VantryUploadHistoryConn(*s, mode, FromCaller(imei), pass, FromCaller(station),
                                                       FromCaller(result), FromCaller(note1), FromCaller(note2));
    });
}

bool VANTRY_UPLOAD_HISTORY_STD_V1(int slot, const wchar_t* imei, bool pass, const wchar_t* station,
                                  const wchar_t* result, const wchar_t* note1, const wchar_t* note2)
{
    return AtBoundary(bool(false), [&]() -> bool {
        VANTRY_SLOT* s = VantrySlot(slot);
        // Adds to a history row that must exist already; for an IMEI without one this returns
        // false, while the UPDATE variant fills in a new row.
        return s != nullptr && UPLOAD_SQL_HISTORY_STD(*s, FromCaller(imei), pass, FromCaller(station), FromCaller(result),
                                                      FromCaller(note1), FromCaller(note2));
    });
}

bool VANTRY_UPDATE_HISTORY_STD_CONN(int slot, int mode, const wchar_t* imei, const wchar_t* sn, bool pass,
                                    const wchar_t* station, const wchar_t* result, const wchar_t* note1,
                                    const wchar_t* note2)
{
    return AtBoundary(bool(false), [&]() -> bool {
        VANTRY_SLOT* s = VantrySlot(slot);
        return s != nullptr && VantryUpdateHistoryConn(*s, mode, FromCaller(imei), FromCaller(sn), pass,
                                                       FromCaller(station), FromCaller(result), FromCaller(note1),
                                                       FromCaller(note2));
    });
}

bool VANTRY_UPDATE_HISTORY_STD_V1(int slot, const wchar_t* imei, const wchar_t* sn, bool pass,
                                  const wchar_t* station, const wchar_t* result, const wchar_t* note1,
                                  const wchar_t* note2)
{
    return AtBoundary(bool(false), [&]() -> bool {
        VANTRY_SLOT* s = VantrySlot(slot);
        // The sn is used only when no row exists for the IMEI; a row that is found keeps the one
        // it has.
        return s != nullptr && UPDATE_SQL_HISTORY_STD(*s, FromCaller(imei), FromCaller(sn), pass, FromCaller(station),
                                                      FromCaller(result), FromCaller(note1), FromCaller(note2));
    });
}

}  // extern "C"
