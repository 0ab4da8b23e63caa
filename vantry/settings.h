// What the library takes from its installation: the ODBC driver, the PIN-test servers and login, and the clock and
// notice sink that tests replace.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace corv {
class Clock;
}

namespace vantry {

struct VantrySettings {
    std::string odbcDriver = "FreeTDS";
    // Bounds one login attempt so that the connect routines keep to their time limit.
    int loginTimeoutSeconds = 15;
    // The four PIN-test servers (VANTRY_UPDATE_PIN_TEST's selector 1 to 4); none is built in.
    std::array<std::string, 4> pinTestServers;
    std::string pinTestLogin = "sa";
    std::string pinTestDatabase = "IMEI";
    int pinTestPort = 1433;
    std::string pinTestPassword;  // a secret of the installation: never logged or shown
};

// The installation's settings: $XDG_CONFIG_HOME/vantry/vantry.ini ([ODBC] Driver, LoginTimeout; [PinTest] Server1-4,
// Login, Database, Port) and the PIN-test password in the 0600 secrets.ini beside it ([PinTest] Password).
VantrySettings LoadInstallationSettings();
// The settings in force: read from the installation's files on first use unless SetSettings was called.
const VantrySettings& Settings();
void SetSettings(VantrySettings settings);

// The clock of every time limit and pause; the system clock unless replaced.
corv::Clock& VantryClock();
void SetVantryClock(corv::Clock* clock);

// Notices that a desktop library would show in a message box. By default they go to standard error; a program
// with a user interface routes them to its own dialog.
using NoticeHandler = std::function<void(const std::string& text)>;
void ShowNotice(const std::string& text);
void SetNoticeHandler(NoticeHandler handler);

}  // namespace vantry
