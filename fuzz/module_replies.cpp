// Replies the module gives to the Home page's queries, the debug screen's nine queries, the service-centre
// query and the MMS send: any reply text is read without fault, and the values taken from it stay within what
// the pages show (a signal level of 0 to 5, lines without line ends, a registration state without blanks
// around it, texts cut at their quotes).
#include "fuzz/fuzz_support.h"
#include "orvanta/core/home_sequences.h"
#include "orvanta/messaging/mms/mms_send.h"
#include "orvanta/messaging/tools/pdu_tools.h"
#include "orvanta/positioning/engineering/debug_screen.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string reply(corv::fuzz::AsText(data, size));

    for (const std::string& line : corv::HomeReplyLines(reply))
        FUZZ_CHECK(!line.empty() && line.find_first_of("\r\n") == std::string::npos, "a reply line is one line");
    const corv::AtiInfo ati = corv::ParseAtiReply(reply);
    (void)ati;
    (void)corv::IdentifyModule(corv::RevisionText(reply));
    (void)corv::ParseIprValue(reply);
    if (const auto csq = corv::ParseCsqValue(reply)) {
        const int level = corv::CsqSignalLevel(*csq);
        FUZZ_CHECK(level >= 0 && level <= 5, "a signal level the caption strip can show");
    }
    for (const char* prefix : {"+CREG:", "+CGREG:", "+CEREG:"}) {
        const std::string status = corv::ParseRegStatus(reply, prefix);
        FUZZ_CHECK(status.empty() || (status.find_first_of(" \t\r\n") != 0 &&
                                      status.find_last_of(" \t\r\n") != status.size() - 1),
                   "a registration state without blanks around it");
        (void)corv::RegistrationText(status);
        (void)corv::IsRegisteredStatus(status);
    }
    const std::string name = corv::ParseCopsOperator(reply);
    FUZZ_CHECK(name.find('"') == std::string::npos, "an operator name ends at its quote");
    (void)corv::ParseIccidReply(reply);
    (void)corv::ParseImsiReply(reply);

    if (const auto smsc = corv::ParseCscaReply(reply))
        FUZZ_CHECK(smsc->find_first_of("\"\r\n") == std::string::npos && smsc->find('+', 1) == std::string::npos,
                   "a one-line service-centre number without quotes, '+' only in front of an international one");
    (void)corv::MmsSendSucceeded(reply);

    for (const corv::DebugScreenStep& step : corv::kDebugScreenSteps) {
        corv::DebugScreenInfo info;
        info.Reset();
        FUZZ_CHECK(step.reader(reply, &info) == 1, "a debug-screen reply is always accepted");
        (void)corv::FormatDebugScreen(info);
    }
    (void)corv::StripQuotes(reply);
    const std::string trimmed = corv::TrimAtLineEnd(reply);
    FUZZ_CHECK(trimmed.find_first_of("\r\n") == std::string::npos, "a trimmed text has no line end");
    return 0;
}
