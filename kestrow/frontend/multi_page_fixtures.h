// The fixtures of the semi-automatic line: the PLC control unit, its configuration, its loop on the
// automation thread and its reports, up to the module read by the code reader and started.
#pragma once

#include <array>
#include <atomic>
#include <chrono>

#include "kestrow/engines/common/com_thr.h"
#include "kestrow/frontend/multi_page_context.h"

namespace corv::kestrow {

class MultiChannels;
class MultiCodeReader;

class MultiFixtures {
public:
    MultiFixtures(MultiPageContext& page, MultiChannels& channels, MultiCodeReader& codes)
        : m_page(page), m_channels(channels), m_codes(codes)
    {
    }

    CComThr m_comPlc;
    std::array<std::atomic<int>, kChannels + 1> m_bFixtureOpenOnFinish{};  // fixtures 1..4
    std::chrono::milliseconds m_fixtureCloseDelay{1500};
    // The fixture loop's pace: its pause between looks at the unit, between two load requests, and when
    // the open command of a finished fixture is sent again and given up (from the first command).
    std::chrono::milliseconds m_plcLoopPause{1200};
    std::chrono::milliseconds m_plcLoadPause{900};
    std::array<std::chrono::milliseconds, 3> m_fixtureResends{std::chrono::seconds(3), std::chrono::seconds(5),
                                                              std::chrono::seconds(7)};
    std::chrono::milliseconds m_fixtureGiveUp{std::chrono::seconds(9)};
    std::chrono::milliseconds m_plcReplyLimit{2000};

    // The unit's configuration after a work order is read in the fixture mode.
    void ConfigPlc();
    // The fixture loop of that mode (the automation thread).
    bool Do_Detect_PLC_Semi_Fixture();
    // The module of channel n is read and checked; a good one is started and its fixture closed.
    void OnScanResult(int n);

private:
    void HandlePlcReport(int n, int response);
    void CloseFixture(int n);
    void OpenFixture(int n);
    void RequestFixtureLoad(int n);

    MultiPageContext& m_page;
    MultiChannels& m_channels;
    MultiCodeReader& m_codes;
    std::array<int, kChannels + 1> m_nFixtureState{};  // fixtures 1..4
    std::atomic<bool> m_fixtureOpenedSeen{false};
};

}  // namespace corv::kestrow
