// The module's MMS client and RAM file system for tests: the context, MMS configuration and edit commands,
// file uploads after CONNECT (the bytes are kept per name), file deletion, the message being edited
// (AT+JMMSEDIT: recipients, title, attachments taken from the RAM files) and the send with its result; every
// message sent is kept as it went out. The title is read in the character type AT+JMMSCFG="character" set
// ("UCS2" as hex digits of UTF-16 units, "GBK" in that code page), with the system's converter.
#pragma once

#include "tools/modem-sim/modem_sim.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace corv::modemsim {

// A message as the module sent it.
struct SimMms {
    std::vector<std::string> to, cc, bcc;
    std::string title;         // as UTF-8, read from the character type the title was given in
    std::string titleCharset;  // AT+JMMSCFG="character" when the title came
    std::vector<std::pair<std::string, std::string>> attachments;  // RAM file name, its bytes at attaching
    int result = 0;                                                 // what "+JMMSEND:" reported
};

class MmsModule {
public:
    // The "+JMMSEND:" result the module reports (0 sent).
    int sendResult = 0;
    // Commands (regular expressions, as in a scenario row) the module answers with ERROR.
    std::vector<std::string> failing;
    // The module answers an upload with CONNECT but never confirms it.
    bool uploadNeverConfirmed = false;

    // Installs the module's rows in front of the simulator's other rows.
    void Install(ModemSim& sim);

    // The RAM files as uploaded and not deleted.
    std::map<std::string, std::string> RamFiles() const;
    bool ContextActive() const;
    // The messages sent, in order.
    std::vector<SimMms> Sent() const;

private:
    mutable std::mutex m_lock;
    std::map<std::string, std::string> m_ram;
    bool m_context = false;
    SimMms m_editing;
    std::string m_character = "ASCII";  // AT+JMMSCFG="character"
    std::vector<SimMms> m_sent;
};

}  // namespace corv::modemsim
