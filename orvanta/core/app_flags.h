// The flags that the application object shares with every thread: the busy flag of a running task and the
// connection flags of the data-connection and locator pages. Worker threads set and clear them; the page host
// and the main frame read them before they let the user switch pages or close the window.
#pragma once

#include <atomic>

namespace corv {

struct AppFlags {
    std::atomic<int> m_bBusy{0};
    std::atomic<int> m_bPppOnline{0};
    std::atomic<int> m_bTcpUdpActive{0};
    std::atomic<int> m_bLocatorPdpActive{0};
    std::atomic<int> m_bPortConnected{0};
};

}  // namespace corv
