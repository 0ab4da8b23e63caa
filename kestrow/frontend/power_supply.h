// The bench power supply of the repeated download test: a programmable supply on a serial port, driven
// with text commands at 9600 baud. Switching on first turns the output off and sets the voltage and the
// current limit, so the modules never see a setpoint left from earlier; then it turns the output on.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace corv::kestrow {

class CPowerSupply {
public:
    int comPort = 0;  // the supply's COM number; 0 when none is set up
    std::chrono::milliseconds linePause{500};
    std::function<void(const std::string&)> messageBox;

    // 1 done, 0 the port could not be opened (or none is set up).
    int PowerSupplyOn();
    int PowerSupplyOff();

private:
    int Send(const char* const* lines, int count, const char* openFailure);
};

}  // namespace corv::kestrow
