// What the data view and the data log take from sysparam.ini: the values the user stored, in the forms the
// two consumers hold them.
#pragma once

#include "orvanta/core/data_log.h"
#include "orvanta/core/display_render.h"
#include "orvanta/core/settings.h"

namespace corv {

// Colours of sent data, received data and background (each value cut to its low 8 bits), showtime, showCRLF.
DataViewSettings DataViewSettingsFrom(const SysParamSettings& settings);
// savelog, logpath, logname_prefix and logfilesize_limited. The limit is a signed 32-bit value: a stored
// number beyond that range is held at the nearest end of it, never wrapped into a negative limit that would
// start a new file for every text; a limit of 0 or less gives the default.
DataLogSettings DataLogSettingsFrom(const SysParamSettings& settings);

}  // namespace corv
