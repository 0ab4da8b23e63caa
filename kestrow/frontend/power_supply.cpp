/*
 * Sends short lists of text commands to the supply, opening the port for each list and closing it
 * afterwards, so the port is not held between calls. No answer is read: a result of 1 means that
 * the port opened and the lines were sent.
 */
#include "kestrow/frontend/power_supply.h"

#include <thread>

#include "kestrow/engines/common/com_sync.h"

namespace corv::kestrow {

int CPowerSupply::Send(const char* const* lines, int count, const char* openFailure)
{
    // With no port set up this ends quietly, without the message box.
    if (comPort <= 0)
        return 0;
    CComSync port;
    port.comPort = comPort;
    port.baudRate = 9600;
    if (!port.Open(400)) {
        if (messageBox)
            messageBox(openFailure);
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        port.WriteLine(lines[i]);
        // The pause follows the last line too, before the port closes; the four lines of switching
        // on take about 2 seconds at 500 ms.
        std::this_thread::sleep_for(linePause);
    }
    port.Close();
    return 1;
}

int CPowerSupply::PowerSupplyOn()
{
    static const char* const kLines[] = {":OUTPut:STATe OFF", ":VOLTage 3.8", ":CURRent 1.0", ":OUTPut:STATe ON"};
    return Send(kLines, 4, "PowOpen Power Supply Com Port can't open");
}

int CPowerSupply::PowerSupplyOff()
{
    static const char* const kLines[] = {":OUTPut:STATe OFF"};
    return Send(kLines, 1, "PowClose Power Supply Com Port can't open");
}

}  // namespace corv::kestrow
