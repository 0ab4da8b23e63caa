// The states of the AT port's modem lines as the page host keeps them: every notice refreshes the status
// bar pane, a change is also written into the data view and, while a PPP dial runs, into the PPP page's
// modem status box.
#pragma once

#include "orvanta/core/display_sink.h"
#include "platform/message.h"

#include <functional>
#include <string>
#include <string_view>

namespace corv {

struct ModemLineSinks {
    std::function<void(const std::string& text)> setStatusPane;  // status pane 3, then repaint
    DisplayTextFn display;
    std::function<bool()> pppDialRunning;                       // g_bPppDialRunning
    std::function<void(const std::string& text)> appendModemStatus;  // CPppDialPage::AppendModemStatus
    std::function<int()> configuredPort;                        // the port number of commport.ini
};

class ModemLineNotices {
public:
    explicit ModemLineNotices(ModemLineSinks sinks);

    // Handlers of the port's four line notices (WM_PORT_CTS, WM_PORT_DSR, WM_PORT_RING, WM_PORT_RLSD):
    // wParam the line's state, lParam the port number. Each returns 1.
    LRESULT OnPortCts(WPARAM state, LPARAM port);
    LRESULT OnPortDsr(WPARAM state, LPARAM port);
    LRESULT OnPortRing(WPARAM state, LPARAM port);
    LRESULT OnPortRlsd(WPARAM state, LPARAM port);

    // The port is gone: no line is known any more. The states go back to 0 and the pane shows so; nothing is
    // written into the data view.
    void Reset();

    int Cts() const { return m_nCts; }
    int Dsr() const { return m_nDsr; }
    int Ri() const { return m_nRi; }
    int Dcd() const { return m_nDcd; }

private:
    LRESULT OnNotice(int& stored, WPARAM state, LPARAM port, const char* format);

    ModemLineSinks m_sinks;
    int m_nCts = 0;
    int m_nDsr = 0;
    int m_nRi = 0;
    int m_nDcd = 0;
};

// A service-centre time stamp "YYMMDDhhmmsszz" becomes "20YY/MM/DD  hh:mm:ss+zz"; text of any other
// length is returned unchanged.
std::string FormatSmsTimestamp(std::string_view text);

}  // namespace corv
