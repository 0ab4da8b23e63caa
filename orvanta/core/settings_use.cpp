/*
 * Converts the settings as stored into the structures that the data view and the data log hold.
 * Both functions only read their argument and share no state, so a later change of the settings
 * needs a new call.
 */
#include "orvanta/core/settings_use.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace corv {

DataViewSettings DataViewSettingsFrom(const SysParamSettings& s)
{
    DataViewSettings view;
    view.sentColour = RgbColour::FromInts(s.SdataColor_r, s.SdataColor_g, s.SdataColor_b);
    view.receivedColour = RgbColour::FromInts(s.RdataColor_r, s.RdataColor_g, s.RdataColor_b);
    view.backgroundColour = RgbColour::FromInts(s.srbkColor_r, s.srbkColor_g, s.srbkColor_b);
    view.showtime = s.showtime;
    view.showCRLF = s.showCRLF;
    return view;
}

DataLogSettings DataLogSettingsFrom(const SysParamSettings& s)
{
    DataLogSettings log;
    log.savelog = s.savelog;
    log.logpath = s.logpath;
    log.logname_prefix = s.logname_prefix;
    // Clamping has to come before the cast: where long has 64 bits, a stored 4294967297 would
    // otherwise narrow to 1, not 2147483647.
    log.logfilesize_limited = static_cast<std::int32_t>(
        std::clamp<long>(s.logfilesize_limited, std::numeric_limits<std::int32_t>::min(),
                         std::numeric_limits<std::int32_t>::max()));
    // A limit of 0 or less would start a new file for every text.
    if (log.logfilesize_limited <= 0)
        log.logfilesize_limited = DataLogSettings{}.logfilesize_limited;
    return log;
}

}  // namespace corv
