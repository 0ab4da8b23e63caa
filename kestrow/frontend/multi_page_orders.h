// The work-order check of the ten-channel page against the factory database, up to the firmware the order
// names, loaded into all ten channels.
#pragma once

#include <exception>
#include <string>

#include "kestrow/frontend/factory_rules.h"
#include "kestrow/frontend/multi_page_context.h"

namespace corv::kestrow {

class MultiChannels;
class MultiFetch;
class MultiFirmware;
class MultiFixtures;
class MultiRobot;
class MultiSettings;

class MultiOrders {
public:
    MultiOrders(MultiPageContext& page, MultiSettings& settings, MultiChannels& channels, MultiFirmware& firmware,
                MultiFetch& fetch, MultiFixtures& fixtures, const MultiRobot& robot)
        : m_page(page), m_settings(settings), m_channels(channels), m_firmware(firmware), m_fetch(fetch),
          m_fixtures(fixtures), m_robot(robot)
    {
    }

    WorkOrder m_order;
    std::string m_strOc;
    std::string m_strExpectedFw;  // the firmware the order names (empty until an order is read)

    // Reads the settings again, checks the order and loads the firmware; ends on the UI thread.
    void CheckWorkOrderAndLoadFw();
    bool IsChecking() const { return m_bChecking; }
    // The last step of a load: the firmware into the channels and the page's state after it.
    void FinishLoad();

private:
    void CheckOrder();
    void CheckFailed(const std::exception& e);
    void OrderRead(bool ok, const WorkOrder& order);
    void ContinueLoad();

    MultiPageContext& m_page;
    MultiSettings& m_settings;
    MultiChannels& m_channels;
    MultiFirmware& m_firmware;
    MultiFetch& m_fetch;
    MultiFixtures& m_fixtures;
    const MultiRobot& m_robot;
    bool m_bChecking = false;
};

}  // namespace corv::kestrow
