#include "orvanta/positioning/gnss/nmea_processor.h"

#include "orvanta/positioning/gnss/nmea_fields.h"

#include <algorithm>
#include <array>
#include <span>

namespace corv {

NmeaChanges NmeaProcessor::ProcessNmea(std::string_view chunk)
{
    NmeaChanges changes;
    m_framer.Feed(chunk, [&](std::string_view sentence) { Dispatch(sentence, changes); });
    return changes;
}

namespace {

void BlankHalf(GsaRecord& gsa, int half)
{
    std::fill_n(gsa.satellites.begin() + half * 12, 12, -1);
}

}  // namespace

void NmeaProcessor::Dispatch(std::string_view sentence, NmeaChanges& changes)
{
    const size_t comma = sentence.find(',');
    if (comma == std::string_view::npos) return;
    const std::string_view tag = sentence.substr(0, comma);
    const std::string_view talker = NmeaTalker(tag);
    const std::string_view type = talker.empty() ? std::string_view() : tag.substr(3);

    if (type == "GSA") {
        HandleGsa(sentence, changes);
        return;
    }
    if (m_inGsaRun) EndGsaRun(changes);

    if (type == "GSV") {
        HandleGsv(sentence, changes);
    } else if (type == "GGA") {
        if (TakeFixSentence(sentence, kFixGga) && ParseGga(sentence, m_gga)) {
            ShowAltitude(m_gga, m_rmcValid, m_labels);
            changes.labels = true;
        }
    } else if (type == "VTG") {
        if (TakeFixSentence(sentence, kFixVtg) && ParseVtg(sentence, m_vtg)) {
            ShowSpeed(m_vtg, m_labels);
            changes.labels = true;
        }
    } else if (type == "RMC") {
        RmcRecord rmc = m_rmc;
        if (TakeFixSentence(sentence, kFixRmc) && ParseRmc(sentence, rmc)) {
            const NmeaChanges taken = TakeRmc(rmc);
            changes.labels |= taken.labels;
            changes.position |= taken.position;
        }
    }
    // $GNGNS is recognised and changes nothing; GLL, ZDA and other sentences are not read.
}

bool NmeaProcessor::TakeFixSentence(std::string_view sentence, FixKind kind)
{
    const NmeaFields f(sentence);
    const std::string_view talker = NmeaTalker(f.Tag());
    if (!IsFixTalker(talker)) return false;
    if (kind != kFixVtg && !f[1].empty() && f[1] != m_epoch) m_epoch = f[1];
    if (talker == "GP") {
        m_gpEpoch[kind] = m_epoch;
        return true;
    }
    // A receiver that sends GP and GN (or another talker) in one epoch: GP is shown.
    return m_gpEpoch[kind].empty() || m_gpEpoch[kind] != m_epoch;
}

void NmeaProcessor::HandleGsv(std::string_view sentence, NmeaChanges& changes)
{
    const NmeaFields f(sentence);
    const std::string_view talker = NmeaTalker(f.Tag());
    const SatelliteRange range = GsvRange(talker);
    if (range.Empty()) return;
    GsvTalkerState& state = m_gsv[talker == "GL" ? 1 : 0];
    if (IsFirstGsvMessage(sentence)) {
        // A set of a signal already seen begins a new epoch: this talker's satellites are listed
        // afresh. Sets of other signals (NMEA 4.10) in the same epoch add to them.
        const uint32_t bit = 1u << (GsvSignalId(sentence) & 31);
        if (state.signalsSeen & bit) {
            for (int n = range.first; n <= range.last; ++n) {
                m_satellites[n - 1] = SatelliteInfo{};
                state.listed.reset(n - 1);
            }
            // The fix of this epoch came in its GSA before the GSV set; keep it on the charts.
            MarkUsedSatellites(m_gsa, m_satellites);
            state.signalsSeen = 0;
        }
        state.signalsSeen |= bit;
    }
    if (ParseGsv(sentence, m_satellites, &state.listed)) changes.satellites = true;
}

void NmeaProcessor::HandleGsa(std::string_view sentence, NmeaChanges& changes)
{
    int half = -1;
    if (!ParseGsa(sentence, m_gsa, half)) return;
    if (!m_inGsaRun) {
        m_inGsaRun = true;
        m_halfConfirmed = {};
    }
    if (half >= 0) {
        m_halfConfirmed[half] = true;
        // Some receivers keep listing satellites while they report no fix; none is used.
        if (m_gsa.fixType == 1) BlankHalf(m_gsa, half);
    }
    MarkUsedSatellites(m_gsa, m_satellites);
    ShowDop(m_gsa, m_labels);
    changes.satellites = true;
    changes.labels = true;
}

void NmeaProcessor::EndGsaRun(NmeaChanges& changes)
{
    m_inGsaRun = false;
    bool blanked = false;
    for (int half = 0; half < 2; ++half) {
        if (m_halfConfirmed[half]) continue;
        const auto slots = std::span(m_gsa.satellites).subspan(half * 12, 12);
        if (std::all_of(slots.begin(), slots.end(), [](int n) { return n <= 0; })) continue;
        BlankHalf(m_gsa, half);
        blanked = true;
    }
    if (!blanked) return;
    MarkUsedSatellites(m_gsa, m_satellites);
    ShowDop(m_gsa, m_labels);
    changes.satellites = true;
    changes.labels = true;
}

NmeaChanges NmeaProcessor::TakeRmc(const RmcRecord& rmc)
{
    m_rmc = rmc;
    m_rmcValid = m_rmc.status == kNmeaA;
    ShowTimeAndPosition(m_rmc, m_labels);
    m_position = SignedPosition(m_rmc);
    NmeaChanges changes;
    changes.labels = true;
    changes.position = true;
    return changes;
}

}  // namespace corv
