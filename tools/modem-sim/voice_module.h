// A module's voice calls and audio commands for tests: dialling ("ATD<number>;"), answering (ATA), hanging up
// (ATH, AT+CHUP), the call list (AT+CLCC with the <stat> values 0 to 5 and 7), incoming calls announced with
// RING or +CRING and +CLIP, the far end answering, hanging up (NO CARRIER) or being busy (BUSY), and the
// audio commands of every family (test, read and set forms) with the values they were last set to.
#pragma once

#include "tools/modem-sim/modem_sim.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace corv::modemsim {

struct SimCall {
    int id = 1;
    int dir = 0;   // 0 mobile originated, 1 mobile terminated
    int stat = 0;  // 0 active, 1 held, 2 dialing, 3 alerting, 4 incoming, 5 waiting, 7 (a stat outside 27.007)
    int mode = 0;  // 0 voice, 1 data
    std::string number;
};

class VoiceModule {
public:
    // The audio values by command name ("+CLVL" -> "5", "+JMIC" -> "1,6,8"); a command without a value here
    // is answered with ERROR. The test forms answer with a fixed range line.
    std::map<std::string, std::string> audio = {
        {"+CMUT", "0"},      {"+CLVL", "5"},     {"+JSIDET", "127"}, {"+CALM", "0"},
        {"+JMIC", "1,6,8"},  {"+JAUDCH", "1"},   {"+JAUDPATH", "1"}, {"+JAUDMOD", "1"},
        {"+JDAI", "1,0,0,4,0"},
    };
    // Commands (regular expressions, as in a scenario row) answered with ERROR.
    std::vector<std::string> failing;

    // Installs the module's rows in front of the simulator's other rows.
    void Install(ModemSim& sim);

    // The far end: calls the module (RING or +CRING, then +CLIP), rings again, answers the module's call,
    // hangs up or is busy. Any thread.
    void IncomingCall(const std::string& number, int mode = 0);
    void RingAgain();
    void RemoteAlerting();
    void RemoteAnswers();
    void RemoteHangsUp();
    void RemoteBusy();
    // Puts the first call into any <stat>, also one outside the standard's values.
    void SetCallStat(int stat);

    std::vector<SimCall> Calls() const;
    std::string AudioValue(const std::string& name) const;
    // Changes an audio value while the module runs.
    void SetAudioValue(const std::string& name, const std::string& value);

private:
    void Urc(const std::string& text);
    void Ring();

    mutable std::mutex m_lock;
    ModemSim* m_sim = nullptr;
    std::vector<SimCall> m_calls;
    bool m_cring = false;  // AT+CRC=1
    bool m_clip = true;    // AT+CLIP=1
};

}  // namespace corv::modemsim
