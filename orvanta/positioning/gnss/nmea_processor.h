// The GNSS page's NMEA state: received chunks in, records, satellite table and label texts out.
// The page feeds every chunk from its NMEA port and copies what changed into its controls and
// charts; nothing here touches a window.
#pragma once

#include "orvanta/positioning/gnss/gnss_labels.h"
#include "orvanta/positioning/gnss/nmea_framer.h"
#include "orvanta/positioning/gnss/nmea_sentences.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace corv {

// What a chunk changed, for the page to redraw.
struct NmeaChanges {
    bool satellites = false;  // the charts take a new copy of the table
    bool position = false;    // the world map takes the new signed position
    bool labels = false;
};

class NmeaProcessor {
public:
    NmeaChanges ProcessNmea(std::string_view chunk);

    const SatelliteTable& Satellites() const { return m_satellites; }
    const GgaRecord& Gga() const { return m_gga; }
    const VtgRecord& Vtg() const { return m_vtg; }
    const RmcRecord& Rmc() const { return m_rmc; }
    const GsaRecord& Gsa() const { return m_gsa; }
    bool RmcValid() const { return m_rmcValid; }
    const GnssLabelTexts& Labels() const { return m_labels; }
    const GeoPosition& Position() const { return m_position; }
    const NmeaFramerStats& Stats() const { return m_framer.Stats(); }

    // Takes an RMC record as if its sentence had arrived (the page's test feed): labels, position and the
    // valid flag follow it.
    NmeaChanges TakeRmc(const RmcRecord& rmc);

    // The page opened its NMEA port: the altitude waits for the next valid RMC. Records, table
    // and charts persist across a reconnect.
    void ClearRmcValid() { m_rmcValid = false; }

private:
    enum FixKind { kFixGga, kFixVtg, kFixRmc, kFixKinds };
    // What one GSV talker listed since its satellites were last cleared.
    struct GsvTalkerState {
        uint32_t signalsSeen = 0;  // signal ids whose set began since the clear
        SatelliteMask listed;
    };

    void Dispatch(std::string_view sentence, NmeaChanges& changes);
    bool TakeFixSentence(std::string_view sentence, FixKind kind);
    void HandleGsv(std::string_view sentence, NmeaChanges& changes);
    void HandleGsa(std::string_view sentence, NmeaChanges& changes);
    void EndGsaRun(NmeaChanges& changes);

    NmeaFramer m_framer;
    SatelliteTable m_satellites{};
    GgaRecord m_gga;
    VtgRecord m_vtg;
    RmcRecord m_rmc;
    GsaRecord m_gsa;
    bool m_rmcValid = false;
    GnssLabelTexts m_labels;
    GeoPosition m_position;

    // The epoch is the UTC time of the latest GGA or RMC; a GP sentence of a kind taken in this
    // epoch wins over the other talkers' sentences of that kind.
    std::string m_epoch;
    std::array<std::string, kFixKinds> m_gpEpoch;
    std::array<GsvTalkerState, 2> m_gsv;  // GP, GL
    // GSA sentences arrive as one run per epoch; a half that no GSA of the run confirmed is
    // cleared when the run ends.
    bool m_inGsaRun = false;
    std::array<bool, 2> m_halfConfirmed{};
};

}  // namespace corv
