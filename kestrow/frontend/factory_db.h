// The factory database as the ten-channel page uses it: the server settings, the work order, an IMEI's
// record and the history upload. The page reaches it through this interface; the real one calls Vantry's
// exports with slot 1 and mode 2, one call at a time for the whole process (the library takes no locks of
// its own). Values (the order, the IMEI) reach the library only as values, which it binds.
#pragma once

#include <memory>
#include <string>

#include "kestrow/frontend/factory_rules.h"

namespace corv::kestrow {

class IFactoryDatabase {
public:
    virtual ~IFactoryDatabase() = default;
    virtual void LoadServerParams(const std::string& server, const std::string& database, const std::string& user,
                                  const std::string& password) = 0;
    // False when the order cannot be read (no connection, no such order).
    virtual bool FindMo(const std::string& mo, WorkOrder* order) = 0;
    // 8 found, 9 no such IMEI, -1 failure.
    virtual int FindImei(const std::string& tableSuffix, const std::string& imei, WorkOrder* record) = 0;
    virtual bool UploadHistory(const std::string& imei, bool pass, const std::string& station,
                               const std::string& result, const std::string& note1, const std::string& note2) = 0;
};

std::unique_ptr<IFactoryDatabase> MakeVantryDatabase();

}  // namespace corv::kestrow
