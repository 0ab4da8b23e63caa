/*
 * Reads a SIM's network out of its IMSI and fetches the access point stored for a network.
 * ResolveSimNetwork takes SplitImsi's reading and settles the MNC length with row counts from the
 * APN catalogue. LoadApnFromDb queries a network's Internet rows and remembers the network, so
 * that a repeated call for it is skipped.
 */
#include "orvanta/databases/apn_lookup.h"

#include "orvanta/databases/apn_table.h"

#include <algorithm>
#include <array>

namespace corv {

SimNetwork SplitImsi(std::string_view imsi)
{
    SimNetwork network;
    if (imsi.size() < 15)
        return network;
    network.mcc = std::string(imsi.substr(0, 3));
    network.mnc = std::string(imsi.substr(3, imsi.size() == 15 ? 2 : 3));
    return network;
}

bool MccUsesThreeDigitMnc(std::string_view mcc)
{
    // ITU-T E.212 assignments with three-digit MNCs.
    static constexpr std::array<std::string_view, 28> kThreeDigit = {
        "302", "310", "311", "312", "313", "314", "315", "316", "330", "334", "338", "342", "344", "346", "348",
        "352", "354", "356", "358", "360", "365", "366", "376", "405", "708", "722", "732", "750"};
    return std::find(kThreeDigit.begin(), kThreeDigit.end(), mcc) != kThreeDigit.end();
}

SimNetwork ResolveSimNetwork(const DbLocation& db, std::FILE* log, std::string_view imsi)
{
    SimNetwork network = SplitImsi(imsi);
    if (imsi.size() != 15)
        return network;
    // For IMSI 310410123456789 the candidates are 410 and 41. Rows under just one of them settle
    // it; otherwise 310 being in the list picks 410.
    const std::string three(imsi.substr(3, 3));
    const std::optional<int> threeRows = CountApnNetworkRows(db, log, network.mcc, three);
    if (!threeRows)
        return network;  // no catalogue to ask; the lookup itself will report
    const std::optional<int> twoRows = CountApnNetworkRows(db, log, network.mcc, network.mnc);
    const bool underThree = *threeRows > 0;
    // A failed second count is treated as no rows.
    const bool underTwo = twoRows && *twoRows > 0;
    const bool takeThree = underThree != underTwo ? underThree : MccUsesThreeDigitMnc(network.mcc);
    if (takeThree)
        network.mnc = three;
    return network;
}

ApnLookup::Result ApnLookup::LoadApnFromDb(const DbLocation& db, std::FILE* log, const std::string& mcc,
                                           const std::string& mnc)
{
    Result result;
    // A default-made object holds empty texts, so a first call with both codes empty is skipped
    // too.
    if (mcc == m_strLastMcc && mnc == m_strLastMnc)
        return result;
    const ApnLookupResult found = LookupInternetApn(db, log, mcc, mnc);
    switch (found.outcome) {
    case ApnOutcome::OpenFailed:
        result.outcome = Outcome::OpenFailed;
        result.error = found.error;
        return result;
    case ApnOutcome::Done:
        break;
    default:
        result.outcome = Outcome::QueryFailed;
        result.error = found.error;
        return result;
    }
    result.outcome = Outcome::Filled;
    if (!found.rows.empty()) {
        result.fields.apn = found.rows.front().APN;
        result.fields.userName = found.rows.front().UName;
        result.fields.password = found.rows.front().PSW;
    }
    // Remembered only after a successful query, even one without rows: a failure is retried, a
    // network without an access point is not queried again.
    m_strLastMcc = mcc;
    m_strLastMnc = mnc;
    return result;
}

}  // namespace corv
