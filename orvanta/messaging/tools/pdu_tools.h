// What the conversion and PDU tool dialogs compute: text as hex or UCS2 hex, an SMS-SUBMIT PDU from a
// recipient, a service-centre number and a text, and the service-centre number queried from the module.
#pragma once

#include "orvanta/core/display_sink.h"
#include "orvanta/core/send_and_wait.h"
#include "platform/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace corv {

// UCS2: four upper-case hex digits per UTF-16 unit ("AB" -> "00410042"); else every byte as "%02x "
// ("AB" -> "41 42 ").
std::string HexTransText(std::string_view text, bool ucs2);

enum class PduCoding { SevenBit, EightBit, Ucs2 };

// The PDU hex text (service-centre part included). The error's text is the message the dialog shows:
// "Please input the right number of SMSC!", "Please input the right number of receiver!", "Input data can't be
// more than 70" (UCS2), "... 160" (7-bit), "... 140" (8-bit), or the codec's reason. A number written with a
// leading "+" goes into the PDU as an international number (type of address 0x91), one without as 0x81.
Result<std::string> GeneratePduText(std::string smsc, std::string recipient, std::string_view text, PduCoding coding);

// The number between the first two double quotes of a "+CSCA:" reply line, as the module gives it (a leading
// "+" marks an international centre number; a "+" anywhere else is dropped); none when the line does not hold
// both quotes.
std::optional<std::string> ParseCscaReply(const std::string& reply);

// AT+CSCS="GSM" (3 s), then AT+CSCA? (5 s), each after its comment line; the number, or an error.
Result<std::string> QuerySmscNumber(AtChannel& channel, const RunningFlag* running, const DisplayTextFn& display);

}  // namespace corv
