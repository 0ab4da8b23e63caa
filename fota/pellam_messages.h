// Private messages of the downloader's view. The text travels in Message::data, the row (1 to 4, or 0
// for the system lines of the log pane) in lParam. Workers send them, so a worker waits until the view
// has taken the text.
#pragma once

namespace corv::fota {

inline constexpr unsigned WM_SHOW_LOG = 2025;        // a line in the shared log pane
inline constexpr unsigned WM_SHOW_MESSAGE = 2026;    // the row's message line
inline constexpr unsigned WM_SHOW_STATUS = 2027;     // the row's status field
inline constexpr unsigned WM_WRITE_LOG_FILE = 2028;  // a line in a log file

}  // namespace corv::fota
