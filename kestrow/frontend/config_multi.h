// The settings of the ten-channel page (the settings dialog's values) kept in [Main] of Multi_Config.ini:
// the operation mode of the line, the robot or fixture control port and baud, whether the automation log
// is shown, the work order to check and whether the factory database is used; and the network code
// readers of [SCAN_<n>].
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kestrow/frontend/example_page_logic.h"

namespace corv::kestrow {

enum OperationMode : int {
    OP_MANUAL = 0,
    OP_ROBOT_GEN1 = 1,
    OP_SEMI_FIXTURE = 2,
    OP_ROBOT_GEN2 = 3,
};

inline constexpr const char* kOperationModeTexts[] = {"人工", "三轴机器人(1代)", "半自动夹具", "三轴机器人(2代)"};
inline constexpr const char* kRobotBaudTexts[] = {"4800",   "9600",   "19200",  "38400", "57600",
                                                  "115200", "230400", "460800", "921600"};
// The robot baud of an index 0..8; 9600 for another index.
std::uint32_t RobotBaudFromIndex(int index);

class CConfigMulti {
public:
    int m_nOpMode = OP_MANUAL;
    int m_nRobotPortIdx = 0;
    int m_nRobotBaudIdx = 0;
    std::string m_strIniPath;
    std::vector<int> m_nPortList;  // COM numbers, filled with the port combo
    int m_nShowAutoLog = 0;
    std::string m_strMoName;
    int m_nConnSqlServer = 0;

    PortLister portLister = SystemPortLister();

    void LoadSettings();
    bool SaveSettings() const;  // false when the file cannot be written
    bool ReadScanner(int n, std::string* address, int* port) const;
    int ReadScannerAngle(int n) const;
    // Lists the ports (at most 64) into m_nPortList and gives the combo's items; an index at or beyond the
    // count becomes 0.
    std::vector<std::string> FillComCombo();
    // The robot port's COM number (0 when the list holds nothing at the index) and baud.
    int RobotPort() const;
    std::uint32_t RobotBaud() const { return RobotBaudFromIndex(m_nRobotBaudIdx); }
};

}  // namespace corv::kestrow
