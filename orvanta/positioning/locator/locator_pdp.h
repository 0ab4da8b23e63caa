// The cell-locator's PDP context: activation and deactivation in the two command dialects (module family 0,
// families 1 and 2), run on a worker under the application's busy flag. Each step is one AT transaction with
// its note line shown first; the password is masked wherever a text is shown, the module's echo included.
#pragma once

#include "orvanta/core/send_and_wait.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace corv {

// The page's buttons the flows enable and disable.
enum LocatorButton { kPdpActButton = 1043, kDeactButton = 1044, kGetPositionButton = 1184 };

struct LocatorPdpLink {
    AtChannel* channel = nullptr;
    std::function<void(const std::string& note)> note;       // a "/* ... */" line in the data view
    std::function<void(const std::string& text)> messageBox;  // waits until the user closed it
    std::function<void(int button, bool enable)> enableButton;
    bool deactWasEnabled = false;  // DEACT's state when PDP ACT was pressed: a refusal of the inputs puts it back
    std::chrono::milliseconds stepTimeout{4000};
    std::chrono::milliseconds activateTimeout{8000};  // "AT+JIACT=1"
};

struct PdpInputs {
    std::string apn;
    std::string username;
    std::string password;
};

enum class PdpOutcome {
    Done,       // activated, or deactivated
    Failed,     // its message was shown
    Cancelled,  // the busy flag was cleared from outside: never counted as success
    Refused,    // an input cannot go into an AT string; nothing was sent
};

// The flows run with `busy` already taken by the starter (1) and clear it at their end. `pdpActive` is set
// once the module took the activation and cleared by a deactivation; a failed activation leaves it as the
// activation's answer set it.
PdpOutcome LocActivate(const LocatorPdpLink& link, int family, PdpInputs inputs, RunningFlag& busy,
                       std::atomic<int>& pdpActive);
PdpOutcome LocDeact(const LocatorPdpLink& link, int family, RunningFlag& busy, std::atomic<int>& pdpActive);

// The starters' check: takes the busy flag when it is free (0 -> 1); false while another task runs.
bool TakeBusy(RunningFlag& busy);

// The registration status of a "+CREG:" or "+CGREG:" reply: the digit right behind the first comma; -1 without one.
int RegistrationStatus(std::string_view reply, std::string_view tag);
// True when "+JIACT:" reports context state 1 with an address of four dotted parts in quotes.
bool ContextUp(std::string_view reply);

}  // namespace corv
