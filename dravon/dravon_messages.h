// The view's private messages. The socket events and the requests of the worker threads come in through
// these numbers; the display messages go out to the window. Texts travel in Message::data, never as pointers.
#pragma once

namespace corv::dravon {

// Display messages handled by the window.
inline constexpr unsigned WM_SHOW_LOG = 2025;        // data: text; lParam nonzero: CR LF after it; pane 1000
inline constexpr unsigned WM_SHOW_MESSAGE = 2026;    // data: text; lParam 1 status line 1001, 2 information 1002
inline constexpr unsigned WM_SHOW_STATUS = 2027;     // data: server status text for 1003
inline constexpr unsigned WM_WRITE_LOG_FILE = 2028;  // data: text; lParam kind (general log)
inline constexpr unsigned WM_CLEAR_PANE = 2029;      // lParam 1 pane 1000, 2 pane 1005
inline constexpr unsigned WM_SHOW_HEX = 2030;        // as WM_SHOW_LOG, for pane 1005

// Requests handled by the server core on the window's thread.
inline constexpr unsigned WM_CLOSE_CONNECTION = 2035;  // lParam: connection ID
inline constexpr unsigned WM_SEND_CHARS = 2036;        // data: text; lParam: connection ID
inline constexpr unsigned WM_SEND_HEX = 2037;          // data: hex text; lParam: connection ID

// Socket events from the event loop: wParam socket, lParam event code in the low 16 bits.
inline constexpr unsigned WM_SOCKET_ACCEPT = 2075;
inline constexpr unsigned WM_SOCKET_EVENT = 2076;
// Posted by the event loop when events wait to be taken (SocketEventLoop::TakeEvents); each of them is handled
// as its WM_SOCKET_ACCEPT or WM_SOCKET_EVENT would be, in the order they occurred.
inline constexpr unsigned WM_SOCKET_EVENTS_READY = 2108;

// Notices for the window about state that the original program wrote into controls directly. They are
// posted or sent on the window's thread, except where noted.
inline constexpr unsigned WM_SHOW_MESSAGE_BOX = 2100;     // data: text for a message box with an OK button
inline constexpr unsigned WM_LIST_ROW_ADDED = 2101;       // wParam row, lParam ID; object: ConnectionRow
inline constexpr unsigned WM_LIST_ROW_DELETED = 2102;     // wParam row, lParam ID
inline constexpr unsigned WM_LIST_ROW_CHECKED = 2103;     // wParam row, lParam auto-reply flag
inline constexpr unsigned WM_SHOW_COUNTS = 2104;          // wParam bytes received, lParam bytes sent (1018, 1017)
inline constexpr unsigned WM_CLEAR_CONNECTION_INFO = 2105;  // lParam list-empty flag: 1002, 1018, 1017, 1039, targets
inline constexpr unsigned WM_AUTO_SEND_STATE = 2106;      // wParam 1 running, 0 ended; data: target text (1038)
inline constexpr unsigned WM_AUTO_SEND_RUNS = 2107;       // wParam runs done (1020); posted by the auto-send thread

// Socket event codes, as the event loop reports them.
inline constexpr long FD_READ = 1;
inline constexpr long FD_WRITE = 2;
inline constexpr long FD_ACCEPT = 8;
inline constexpr long FD_CLOSE = 32;

}  // namespace corv::dravon
