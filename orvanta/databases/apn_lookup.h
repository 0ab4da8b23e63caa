// The lookup with which the data-connection pages fill their APN, user-name and password fields for the
// SIM's network, and the reading of that network from the IMSI.
#pragma once

#include "orvanta/databases/db_session.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace corv {

struct SimNetwork {
    std::string mcc;
    std::string mnc;
    bool operator==(const SimNetwork&) const = default;
};

// The IMSI's first three characters as MCC and the next two (IMSI of exactly 15 characters) or three (longer
// IMSI) as MNC; both empty for an IMSI shorter than 15 characters.
SimNetwork SplitImsi(std::string_view imsi);

// True for the country codes whose networks use three-digit MNCs (North America, the Caribbean, Mexico,
// Argentina, Colombia, Honduras and the other countries so numbered in ITU-T E.212).
bool MccUsesThreeDigitMnc(std::string_view mcc);

// The network of a SIM. An IMSI is 15 digits whatever the length of its MNC, so for a 15-character IMSI the
// catalogue decides: the length under which it holds rows for the network wins; when it holds rows under
// both lengths, or none, the country's numbering decides. Longer and shorter IMSIs split as SplitImsi does.
SimNetwork ResolveSimNetwork(const DbLocation& db, std::FILE* log, std::string_view imsi);

struct ApnFields {
    std::string apn;
    std::string userName;
    std::string password;
    bool operator==(const ApnFields&) const = default;
};

// The lookup state of one page: the network whose access point it loaded last. While that network's SIM
// stays in the module the page's fields keep what the user typed into them.
class ApnLookup {
public:
    enum class Outcome {
        Skipped,     // same network as last time: fields untouched
        Filled,      // fields: the first Internet row of the network, empty texts when it has none
        OpenFailed,  // logged; fields and the remembered network untouched, so the next query tries again
        QueryFailed  // the query failed (wrong key, no table): fields and the remembered network untouched
    };
    struct Result {
        Outcome outcome = Outcome::Skipped;
        ApnFields fields;
        std::string error;
    };

    ApnLookup() = default;
    ApnLookup(std::string lastMcc, std::string lastMnc)
        : m_strLastMcc(std::move(lastMcc)), m_strLastMnc(std::move(lastMnc))
    {
    }

    Result LoadApnFromDb(const DbLocation& db, std::FILE* log, const std::string& mcc, const std::string& mnc);

    std::string m_strLastMcc;
    std::string m_strLastMnc;
};

}  // namespace corv
