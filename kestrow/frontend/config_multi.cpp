/*
 * Loads and saves the page's settings in an INI file and turns stored indexes into the baud and
 * port number they stand for. m_strIniPath has to be set before any read or write. The port index
 * means something only against m_nPortList, which FillComCombo fills and LoadSettings does not, so
 * RobotPort needs both calls first.
 */
#include "kestrow/frontend/config_multi.h"

#include "kestrow/engines/common/sys_utils.h"
#include "platform/profile.h"

namespace corv::kestrow {

std::uint32_t RobotBaudFromIndex(int index)
{
    static const std::uint32_t kBauds[] = {4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
    if (index < 0 || index > 8)
        return 9600;
    return kBauds[index];
}

void CConfigMulti::LoadSettings()
{
    m_nOpMode = ReadProfileInt(m_strIniPath, "Main", "OP_Robot_Multi", 0);
    m_nRobotPortIdx = ReadProfileInt(m_strIniPath, "Main", "Robot_COM", 0);
    m_nRobotBaudIdx = ReadProfileInt(m_strIniPath, "Main", "Robot_BR", 1);
    m_nShowAutoLog = ReadProfileInt(m_strIniPath, "Main", "Show_Auto_Log", 0) > 0 ? 1 : 0;
    m_nConnSqlServer = ReadProfileInt(m_strIniPath, "Main", "Conn_Sql_Server", 1) > 0 ? 1 : 0;
    m_strMoName = Read_Ini_String(m_strIniPath, "Main", "MO_Name", "");
}

bool CConfigMulti::SaveSettings() const
{
    bool ok = Write_Ini_Int(m_strIniPath, "Main", "OP_Robot_Multi", m_nOpMode);
    // The write stands before "&& ok", here and below, so a failed key does not keep the later
    // ones from being written.
    ok = Write_Ini_Int(m_strIniPath, "Main", "Robot_COM", m_nRobotPortIdx) && ok;
    ok = Write_Ini_Int(m_strIniPath, "Main", "Robot_BR", m_nRobotBaudIdx) && ok;
    ok = WriteProfileString(m_strIniPath, "Main", "Show_Auto_Log", m_nShowAutoLog ? "1" : "0").ok() && ok;
    ok = WriteProfileString(m_strIniPath, "Main", "Conn_Sql_Server", m_nConnSqlServer ? "1" : "0").ok() && ok;
    ok = WriteProfileString(m_strIniPath, "Main", "MO_Name", m_strMoName).ok() && ok;
    return ok;
}

bool CConfigMulti::ReadScanner(int n, std::string* address, int* port) const
{
    const std::string section = "SCAN_" + std::to_string(n);
    *address = Read_Ini_String(m_strIniPath, section, "IP", "");
    *port = ReadProfileInt(m_strIniPath, section, "Port", 0);
    // The result is true even for a reader that is not set up; the defaults asked for above, an
    // empty address and port 0, are what ScanCode refuses.
    return true;
}

int CConfigMulti::ReadScannerAngle(int n) const
{
    return ReadProfileInt(m_strIniPath, "SCAN_" + std::to_string(n), "Angle", 0);
}

std::vector<std::string> CConfigMulti::FillComCombo()
{
    m_nPortList.clear();
    std::vector<PortChoice> ports;
    if (portLister && portLister(&ports, 64))
        for (const PortChoice& port : ports)
            m_nPortList.push_back(port.number);
    std::vector<std::string> items;
    for (int number : m_nPortList)
        items.push_back(std::to_string(number));
    // With an empty list the index becomes 0 too, and RobotPort then answers 0.
    if (m_nRobotPortIdx < 0 || m_nRobotPortIdx >= static_cast<int>(m_nPortList.size()))
        m_nRobotPortIdx = 0;
    return items;
}

int CConfigMulti::RobotPort() const
{
    if (m_nRobotPortIdx < 0 || m_nRobotPortIdx >= static_cast<int>(m_nPortList.size()))
        return 0;
    // With ports 3 and 7 in the list, index 1 gives 7.
    return m_nPortList[static_cast<std::size_t>(m_nRobotPortIdx)];
}

}  // namespace corv::kestrow
