#include "orvanta/positioning/gnss/nmea_processor.h"

#include "orvanta/positioning/gnss/nmea_fields.h"

#include <algorithm>
#include <array>

namespace corv {

NmeaChanges NmeaProcessor::ProcessNmea(std::string_view chunk)
{
    NmeaChanges changes;
    m_framer.Feed(chunk, [&](std::string_view sentence) { Dispatch(sentence, changes); });
    return changes;
}

void NmeaProcessor::Dispatch(std::string_view sentence, NmeaChanges& changes)
{
    enum class Kind { GpGsv, GlGsv, Gga, Gns, Vtg, Rmc, GpGsa, GnGsa };
    // Only the GPS talker's fix sentences are read; the GN, BD and other talkers' RMC and GGA
    // would repeat the same fix, and their satellites have no place in the 96-entry table.
    static constexpr std::array<std::pair<std::string_view, Kind>, 8> kTable = {{
        {"$GPGSV", Kind::GpGsv}, {"$GLGSV", Kind::GlGsv}, {"$GPGGA", Kind::Gga},   {"$GNGNS", Kind::Gns},
        {"$GPVTG", Kind::Vtg},   {"$GPRMC", Kind::Rmc},   {"$GPGSA", Kind::GpGsa}, {"$GNGSA", Kind::GnGsa},
    }};
    const size_t comma = sentence.find(',');
    if (comma == std::string_view::npos) return;
    const std::string_view tag = sentence.substr(0, comma);
    const auto it = std::find_if(kTable.begin(), kTable.end(), [&](const auto& e) { return e.first == tag; });
    if (it == kTable.end()) return;

    switch (it->second) {
    case Kind::GpGsv:
        if (IsFirstGsvMessage(sentence)) {
            m_satellites = SatelliteTable{};
            // The fix of this epoch came in its GSA before the GSV set; keep it on the charts.
            MarkUsedSatellites(m_gsa, m_satellites);
        }
        [[fallthrough]];
    case Kind::GlGsv:
        if (ParseGsv(sentence, m_satellites)) changes.satellites = true;
        break;
    case Kind::Gga:
        if (ParseGga(sentence, m_gga)) {
            ShowAltitude(m_gga, m_rmcValid, m_labels);
            changes.labels = true;
        }
        break;
    case Kind::Gns:
        break;
    case Kind::Vtg:
        if (ParseVtg(sentence, m_vtg)) {
            ShowSpeed(m_vtg, m_labels);
            changes.labels = true;
        }
        break;
    case Kind::Rmc:
        if (ParseRmc(sentence, m_rmc)) {
            m_rmcValid = m_rmc.status == kNmeaA;
            ShowTimeAndPosition(m_rmc, m_labels);
            m_position = SignedPosition(m_rmc);
            changes.labels = true;
            changes.position = true;
        }
        break;
    case Kind::GpGsa:
    case Kind::GnGsa: {
        const bool parsed = it->second == Kind::GpGsa ? ParseGpgsa(sentence, m_gsa) : ParseGngsa(sentence, m_gsa);
        if (parsed) {
            MarkUsedSatellites(m_gsa, m_satellites);
            ShowDop(m_gsa, m_labels);
            changes.satellites = true;
            changes.labels = true;
        }
        break;
    }
    }
}

}  // namespace corv
