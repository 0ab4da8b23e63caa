// The ten-channel download page as far as the main view uses it: the view constructs it, gives it its
// paths and destroys it, and never creates its window. Its channels, factory-line devices and window are
// built on top of this.
#pragma once

#include <array>
#include <string>

namespace corv::kestrow {

class CDlg_FW_Multi {
public:
    std::string m_strConfigIni;     // Multi_Config.ini
    std::string m_strParamsIni;     // Params_Main.ini
    std::string m_strToolDir;
    std::string m_strMtkToolDir;    // channel 1's MediaTek engine
    std::string m_strSettingsIni;   // the settings dialog's file: the same text as m_strConfigIni
    std::array<std::string, 10> m_strChannelLogs;
    bool m_bWindowCreated = false;  // stays false: the view never opens this page
};

}  // namespace corv::kestrow
