// The robots of generation 1 and 2 that feed the ten-channel page: the loop of the automation thread on the
// robot's port and the answers to each request.
#pragma once

#include <array>
#include <chrono>
#include <string>

#include "kestrow/engines/common/com_thr.h"
#include "kestrow/frontend/multi_page_context.h"

namespace corv::kestrow {

class MultiChannels;

class MultiRobot {
public:
    MultiRobot(MultiPageContext& page, MultiChannels& channels) : m_page(page), m_channels(channels) {}

    CComThr m_comRobot;
    std::chrono::milliseconds m_robotPause{800};
    std::chrono::milliseconds m_robotStopPause{1500};
    std::chrono::milliseconds m_robotPartialLimit{3000};  // how long a message may take to arrive whole
    std::chrono::milliseconds m_intelStartPause{1000};

    bool RobotLoop(int generation);

private:
    bool HandleRobotRequest(int generation, int code, int number, const std::string& text,
                            const std::array<std::string, 8>& products);
    bool GasCylinderDownGen2(int number);
    void RobotWrite(const std::string& text);
    void SendRobotStop();

    MultiPageContext& m_page;
    MultiChannels& m_channels;
};

}  // namespace corv::kestrow
