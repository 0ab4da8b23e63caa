// The four connection slots of the library and the routines that connect, lock and disconnect them.
#pragma once

#include <string>

#include "vantry/sql_ado_db.h"
#include "vantry/vantry.h"

namespace vantry {

inline constexpr int kModeLocked = 1;  // connect and take the cross-PC lock on the Sentry table
inline constexpr int kModeRetry = 2;   // connect, retrying until the time limit

struct VANTRY_SLOT {
    const tagWEX_PROG_ARG* pArg = nullptr;  // the caller's message sink
    std::string strMessage;                 // last message of the history operations
    CSqlAdoDb db;
    std::string strServer;
    std::string strDatabase;
    std::string strUser;
    std::string strPassword;
    // Owner name written into the Sentry lock: this PC's upper-cased host name, so two PCs that share a host name
    // also share the lock, and the slots of one PC all hold it together.
    std::string strPcName;
    bool bReport = false;
};

// Slot 1 to 4; nullptr for any other number.
VANTRY_SLOT* VantrySlot(int slot);

// Passes a message to the slot's caller when reporting is on and a callback is set.
void VantryReport(VANTRY_SLOT& slot, const std::string& text);

void VantryInitFirst();
void VantryFreeAll();

bool VantryConnect(VANTRY_SLOT& slot, int mode);
void VantryDisconnect(VANTRY_SLOT& slot, int mode);
bool VantryConnectRetry(VANTRY_SLOT& slot);
bool VantryConnectLocked(VANTRY_SLOT& slot);
void VantryReleaseLock(VANTRY_SLOT& slot);

}  // namespace vantry
