/*
 * Keeps four connection slots, each with its own database object and login data, and connects and
 * disconnects them in one of two modes. Retry mode repeats the login until it succeeds or the time
 * limit passes. Locked mode also takes a one-row lock table in the database, so that PCs with
 * different names exclude each other, and waits while another name holds it. A slot counts as
 * connected when db.m_bConnected is set; both connect routines set it last, and a failed connect
 * clears it.
 */
#include "vantry/slot.h"

#include <array>
#include <chrono>

#include "platform/clock.h"
#include "vantry/settings.h"
#include "vantry/text.h"

namespace vantry {

namespace {

using namespace std::chrono_literals;

// A connect gives up once this many whole seconds have passed since it started.
constexpr auto kConnectLimit = 10s;
constexpr auto kLockRetryPause = 1500ms;
// Between two refused logins: a refusing server is not hammered for the whole time limit.
constexpr auto kLoginRetryPause = 500ms;

std::array<VANTRY_SLOT, 4>& AllSlots()
{
    static std::array<VANTRY_SLOT, 4> slots;
    return slots;
}

// The cast drops the fraction: 9.9 s counts as 9 and still allows an attempt, 10.0 s does not. The
// limit is checked between attempts, so one that starts in time may end after it.
bool TimeLimitPassed(std::chrono::steady_clock::time_point start)
{
    auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(VantryClock().Now() - start);
    return elapsed >= kConnectLimit;
}

// After a failed connect nothing stays open: no record set, no connection, no connected mark.
void LeaveDisconnected(VANTRY_SLOT& slot)
{
    slot.db.CloseRecordset();
    if (slot.db.HasConnection()) {
        slot.db.Disable_ADO_Connect();
    }
    // Needed here too because Disable_ADO_Connect, which also clears the mark, is skipped when no
    // connection is open.
    slot.db.m_bConnected = false;
}

}  // namespace

VANTRY_SLOT* VantrySlot(int slot)
{
    if (slot < 1 || slot > 4) {
        return nullptr;
    }
    return &AllSlots()[static_cast<std::size_t>(slot - 1)];
}

void VantryReport(VANTRY_SLOT& slot, const std::string& text)
{
    if (!slot.bReport || slot.pArg == nullptr || slot.pArg->pfnMessage == nullptr) {
        return;
    }
    // The wide text lives until this function returns, so a callback that wants to keep it must
    // copy it.
    std::wstring wide = Utf8ToWide(text);
    slot.pArg->pfnMessage(wide.c_str(), slot.pArg->nUserValue);
}

void VantryInitFirst()
{
    std::string name = UpperAscii(VantryGetHostName());
    for (VANTRY_SLOT& slot : AllSlots()) {
        slot.bReport = false;
        slot.strPcName = name;
    }
}

void VantryFreeAll()
{
    for (VANTRY_SLOT& slot : AllSlots()) {
        slot.db.CloseRecordset();
        if (slot.db.HasConnection() && slot.db.m_bConnected) {
            slot.db.Disable_ADO_Connect();
        }
    }
}

bool VantryConnect(VANTRY_SLOT& slot, int mode)
{
    if (CharCount(slot.strServer) <= 2) {
        VantryReport(slot, "ERROR, 无服务器名数据!");
        return false;
    }
    switch (mode) {
    case kModeLocked:
        return VantryConnectLocked(slot);
    case kModeRetry:
        return VantryConnectRetry(slot);
    default:
        return false;
    }
}

void VantryDisconnect(VANTRY_SLOT& slot, int mode)
{
    switch (mode) {
    case kModeLocked:
        VantryReleaseLock(slot);
        break;
    case kModeRetry:
        if (slot.db.HasConnection() && slot.db.m_bConnected) {
            slot.db.Disable_ADO_Connect();
        }
        break;
    default:
        break;
    }
}

bool VantryConnectRetry(VANTRY_SLOT& slot)
{
    if (slot.db.m_bConnected) {
        return true;
    }
    auto start = VantryClock().Now();
    for (;;) {
        if (TimeLimitPassed(start)) {
            VantryReport(slot, "FAIL, 连接SQL服务器超时!");
            LeaveDisconnected(slot);
            return false;
        }
        if (slot.db.Connect(slot.strServer, slot.strDatabase, slot.strUser, slot.strPassword)) {
            break;
        }
        // With logins that fail at once, attempts start at 0, 0.5 and so on up to 9.5 s: 20 before
        // the limit.
        VantryClock().SleepFor(kLoginRetryPause);
    }
    slot.db.m_bConnected = true;
    return true;
}

bool VantryConnectLocked(VANTRY_SLOT& slot)
{
    if (slot.db.m_bConnected) {
        return true;
    }
    SqlRecordSet sentry;
    CSqlAdoDb::FillColumns_Sentry(sentry);
    bool seenTaken = false;
    std::string holder;
    auto start = VantryClock().Now();
    for (;;) {
        if (TimeLimitPassed(start)) {
            if (seenTaken) {
                slot.db.m_strLastError = Format("FAIL, SQL服务器正被 %s 占用中!", holder.c_str());
                VantryReport(slot, slot.db.m_strLastError);
            } else {
                VantryReport(slot, "FAIL, 连接SQL服务器超时!");
            }
            break;
        }
        if (!slot.db.Connect(slot.strServer, slot.strDatabase, slot.strUser, slot.strPassword)) {
            VantryReport(slot, "FAIL, Enable SQL 服务器失败");
            VantryReport(slot, slot.db.m_strLastError);
            break;
        }
        // Read before the update so that a refusal can tell a held row from a lost race and can
        // name the holder.
        if (!slot.db.Read_First_Recordset(CSqlAdoDb::m_strSentry, sentry)) {
            VantryReport(slot, "FAIL, 读取\"哨兵\"系统数据失败!");
            break;
        }
        // One conditional UPDATE takes the row: of two PCs that find it free at the same moment only one changes it.
        int taken = slot.db.Take_First_Row_Lock(CSqlAdoDb::m_strSentry, sentry.Item[kSentryEnableItem].strName,
                                                sentry.Item[kSentryUserItem].strName, slot.strPcName);
        if (taken < 0) {
            VantryReport(slot, "FAIL, 编辑\"哨兵\"系统数据失败!");
            break;
        }
        // 1 also covers a row already under this PC's name, so a second slot of the same PC joins
        // the lock instead of waiting.
        if (taken == 1) {
            slot.db.m_bConnected = true;
            return true;
        }
        if (UpperAscii(sentry.Item[kSentryEnableItem].strValue) == "YES") {
            // Free when read, taken by another PC before the update: this PC lost the race.
            VantryReport(slot, "FAIL, 编辑\"哨兵\"系统数据失败!");
            break;
        }
        seenTaken = true;
        holder = sentry.Item[kSentryUserItem].strValue;
        // The wait is spent without a connection, and the next round logs in afresh and reads the
        // row again. With instant answers the tries fall at 0, 1.5 and so on up to 9 s, seven in
        // all.
        slot.db.Disable_ADO_Connect();
        VantryClock().SleepFor(kLockRetryPause);
    }
    LeaveDisconnected(slot);
    return false;
}

void VantryReleaseLock(VANTRY_SLOT& slot)
{
    // Without the mark this slot took no lock, and writing would free a row that another PC may
    // hold.
    if (!slot.db.HasConnection() || !slot.db.m_bConnected) {
        return;
    }
    SqlRecordSet sentry;
    CSqlAdoDb::FillColumns_Sentry(sentry);
    // YES with an empty owner is the free state; the YES is what Take_First_Row_Lock's condition
    // looks for.
    sentry.Item[kSentryEnableItem].strValue = "YES";
    sentry.Item[kSentryUserItem].strValue.clear();
    slot.db.Edit_First_Recordset(CSqlAdoDb::m_strSentry, sentry);
    slot.db.Disable_ADO_Connect();
}

}  // namespace vantry
