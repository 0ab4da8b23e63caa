/*
 * Queries a modem for its identity and network state and turns the replies into one text block.
 * RunDebugScreen walks kDebugScreenSteps and passes the reply of each command to that step's
 * reader, which writes into the DebugScreenInfo given by the caller; FormatDebugScreen prints that
 * record. Most readers find their line by its tag and pick fields by position, through LineFields
 * and Take. The tags include the colon of a reply ("+JCFG:"), so the echoed command, which has
 * none, is not taken for the line. Step order matters: the "imsi" query writes the IMEI and IMSI
 * again after the identity steps.
 */
#include "orvanta/positioning/engineering/debug_screen.h"

#include "orvanta/positioning/engineering/network_state_texts.h"
#include "orvanta/positioning/engineering/reply_pieces.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

namespace corv {
namespace {

// The pieces (cut at `fieldDelimiters`) of the first line that holds `needle`; nothing when no line does.
std::optional<ReplyPieces> LineFields(const std::string& reply, std::string_view lineDelimiters,
                                      std::string_view needle, std::string_view fieldDelimiters = ",")
{
    for (const std::string& line : SplitReply(reply, lineDelimiters)) {
        // The first matching line wins; later lines with the same tag are not looked at.
        if (line.find(needle) != std::string::npos)
            return SplitReply(line, fieldDelimiters);
    }
    return std::nullopt;
}

// Sets the field from piece i when the line has it.
void Take(const ReplyPieces& fields, std::size_t i, std::string* out)
{
    if (i < fields.size())
        *out = fields[i];
}

// The converter runs only when the piece exists, so a short line keeps the old text instead of
// showing a converted empty value.
template <class Convert>
void Take(const ReplyPieces& fields, std::size_t i, std::string* out, Convert convert)
{
    if (i < fields.size())
        *out = convert(fields[i]);
}

}  // namespace

// RunDebugScreen does not call this. A caller who wants no texts left from an earlier run must
// reset first, and even then the MM, GMM, SM, RRC state and channel texts stay.
void DebugScreenInfo::Reset()
{
    static const std::string kDash = "-";
    static const std::string kNotAvailable = "N/A";
    m_strSupportBand = kDash;
    m_strCurrentBand = kDash;
    m_strPlmn.clear();
    m_strNom = kNotAvailable;
    m_strLac = kDash;
    m_strCell = kDash;
    m_strDrx = kDash;
    m_strRrc = kDash;
    m_strRssi = kDash;
    m_strTx = kNotAvailable;
    m_strAset = kDash;
    m_strRscp = kDash;
    m_strEcio = kDash;
    m_strNset = kDash;
    m_strNsetRscp = kDash;
    m_strNsetEcio = kDash;
    m_strBler = kNotAvailable;
    m_strImei = kDash;
    m_strImsiP = kDash;
    m_strTmsi = kNotAvailable;
    m_strPtmsi = kNotAvailable;
    m_strMsisdn = kDash;
}

std::string FormatDebugScreen(const DebugScreenInfo& info)
{
    // The order here is the order on screen. The entries point into info, so no text is copied
    // before it is appended. RSCP and ECIO appear twice: after ASET for the serving cell, after
    // NSET for the neighbour cell.
    const std::pair<const char*, const std::string*> lines[] = {
        {"SUPPORT-BAND: ", &info.m_strSupportBand}, {"CURRENT-BAND: ", &info.m_strCurrentBand},
        {"PLMN: ", &info.m_strPlmn},                {"NOM: ", &info.m_strNom},
        {"LAC: ", &info.m_strLac},                  {"Cell: ", &info.m_strCell},
        {"MM Cause: ", &info.m_strMmCause},         {"GMM Cause: ", &info.m_strGmmCause},
        {"MM Cause Sub: ", &info.m_strMmCauseSub},  {"GMM Cause Sub: ", &info.m_strGmmCauseSub},
        {"SM Cause: ", &info.m_strSmCause},         {"RRC state: ", &info.m_strRrcState},
        {"Chaninfo Ul: ", &info.m_strChanInfoUl},   {"Chaninfo Dl: ", &info.m_strChanInfoDl},
        {"DRX: ", &info.m_strDrx},                  {"RRC: ", &info.m_strRrc},
        {"RSSI: ", &info.m_strRssi},                {"TX: ", &info.m_strTx},
        {"ASET: ", &info.m_strAset},                {"RSCP: ", &info.m_strRscp},
        {"ECIO: ", &info.m_strEcio},                {"NSET: ", &info.m_strNset},
        {"RSCP: ", &info.m_strNsetRscp},            {"ECIO: ", &info.m_strNsetEcio},
        {"BLER: ", &info.m_strBler},                {"IMEI: ", &info.m_strImei},
        {"IMSI_P: ", &info.m_strImsiP},             {"TMSI: ", &info.m_strTmsi},
        {"PTMSI: ", &info.m_strPtmsi},              {"MSISDN: ", &info.m_strMsisdn},
    };
    std::string block;
    for (const auto& [label, text] : lines) {
        block += label;
        block += *text;
        block += '\n';
    }
    return block;
}

std::string StripQuotes(std::string_view text)
{
    // For "123" in quotes, start is 1 and end is 4, which gives 123. With the closing quote
    // missing the text comes back whole, opening quote included.
    std::size_t start = text.find_first_not_of('"');
    if (start == std::string_view::npos)
        return std::string(text);
    std::size_t end = text.find('"', start);
    if (end == std::string_view::npos)
        return std::string(text);
    return std::string(text.substr(start, end - start));
}

std::string TrimAtLineEnd(std::string_view text)
{
    // When find returns npos, substr keeps everything, so a text without a line end passes through
    // unchanged.
    text = text.substr(0, text.find('\r'));
    return std::string(text.substr(0, text.find('\n')));
}

int ParseGsnReply(const std::string& reply, DebugScreenInfo* info)
{
    // The echo (or an empty piece), the IMEI, "OK".
    ReplyPieces pieces = SplitReply(reply, "\r\n");
    // The IMEI is known only by its place, so the count must be exactly three; a reply with one
    // more line leaves the old text.
    if (pieces.size() == 3)
        info->m_strImei = pieces[1];
    return 1;
}

int ParseCimiReply(const std::string& reply, DebugScreenInfo* info)
{
    // Piece 0 is skipped as the echo. The number of pieces is not checked beyond there being a
    // second one.
    Take(SplitReply(reply, "\n"), 1, &info->m_strImsiP);
    return 1;
}

int ParseCnumReply(const std::string& reply, DebugScreenInfo* info)
{
    // +CNUM: "Own number","+8613912345678",145
    std::string numbers;
    int count = 0;
    for (const std::string& line : SplitReply(reply, "\n")) {
        if (line.find("+CNUM:") == std::string::npos)
            continue;
        ++count;
        ReplyPieces fields = SplitReply(line, ",");
        // Tag with name, number and type make three pieces; a line cut into any other count adds
        // no number.
        if (fields.size() != 3)
            continue;
        // Two usable lines with the numbers A and B give "A;B".
        if (count > 1)
            numbers += ';';
        numbers += StripQuotes(fields[1]);
    }
    // Written whatever the reply held, unlike in the other readers: with no usable +CNUM line the
    // text becomes empty, not "-".
    info->m_strMsisdn = numbers;
    return 1;
}

int ParseServingCellReply(const std::string& reply, DebugScreenInfo* info)
{
    // +JENG: "servingcell",<rrc>,<rat>,<mcc>,<mnc>,<lac>,<cell>,<aset>,<rssi>,<rscp>,<ecio>,...,<drx>
    // Empty parameters collapse, so every later field moves down one place.
    auto fields = LineFields(reply, "\n", "+JENG: \"servingcell\"");
    if (!fields)
        return 1;
    const ReplyPieces& f = *fields;
    // Eight pieces guarantee indexes 0 to 7, which makes the direct accesses up to f[6] below
    // valid; higher positions go through Take. A shorter line gives only its state in piece 1.
    if (f.size() < 8) {
        Take(f, 1, &info->m_strRrc);
        return 1;
    }
    info->m_strPlmn = f[3] + " " + f[4];
    info->m_strCell = f[6];
    info->m_strRrc = f[1];
    info->m_strLac = f[5];
    // The text "2G" in any piece marks the line as GSM, which puts DRX at 14 instead of 15.
    bool gsm = std::any_of(f.begin(), f.end(), [](const std::string& p) { return p.find("2G") != std::string::npos; });
    if (gsm) {
        Take(f, 14, &info->m_strDrx);
        // RSSI, ASET, RSCP and ECIO are not touched for GSM, so they still show what an earlier
        // reply or Reset left.
        info->m_strTx = "N/A";
    } else {
        Take(f, 15, &info->m_strDrx);
        Take(f, 9, &info->m_strRssi);
        Take(f, 8, &info->m_strAset);
        Take(f, 11, &info->m_strEcio);
        Take(f, 10, &info->m_strRscp);
    }
    return 1;
}

int ParseNeighbourCellReply(const std::string& reply, DebugScreenInfo* info)
{
    auto fields = LineFields(reply, "\n", "+JENG: \"neighbourcell\"");
    if (!fields || fields->size() < 8)
        return 1;
    // A 2G neighbour line is dropped whole, before a field is written, so the three NSET texts
    // stay as they were.
    for (const std::string& piece : *fields)
        if (piece.find("2G") != std::string::npos)
            return 1;
    // A line of nine pieces sets only NSET; all three need eleven.
    Take(*fields, 8, &info->m_strNset);
    Take(*fields, 9, &info->m_strNsetRscp);
    Take(*fields, 10, &info->m_strNsetEcio);
    return 1;
}

int ParseBandReply(const std::string& reply, DebugScreenInfo* info)
{
    // Cutting at CR LF, not LF alone, keeps the CR away from BandMaskText when the mask ends the
    // line.
    if (auto fields = LineFields(reply, "\r\n", "+JCFG:"))
        Take(*fields, 1, &info->m_strSupportBand, BandMaskText);
    return 1;
}

int ParseGbandReply(const std::string& reply, DebugScreenInfo* info)
{
    // Cut at the colon instead of commas: piece 1 is the text after the tag, up to another colon
    // if there is one.
    if (auto pieces = LineFields(reply, "\n", "+JGBAND:", ":"))
        Take(*pieces, 1, &info->m_strCurrentBand, BandMaskText);
    return 1;
}

int ParseImsiReply(const std::string& reply, DebugScreenInfo* info)
{
    // +JENG: "imsi",<imei>,<imsi>,<tmsi>,<ptmsi>
    if (auto f = LineFields(reply, "\n", "+JENG: \"imsi\"")) {
        // Replaces the IMEI from AT+GSN, and the next line the IMSI from AT+CIMI, when this reply
        // carries them.
        Take(*f, 1, &info->m_strImei);
        Take(*f, 2, &info->m_strImsiP);
        Take(*f, 3, &info->m_strTmsi);
        Take(*f, 4, &info->m_strPtmsi);
    }
    return 1;
}

int ParseSktengReply(const std::string& reply, DebugScreenInfo* info)
{
    // +JENG: "skteng",<domain>,<mm>,<mm sub>,<gmm>,<gmm sub>,<sm cause>,<rrc>,<ch dl>,<ch ul>,<bler>
    auto f = LineFields(reply, "\n", "+JENG: \"skteng\"");
    if (!f)
        return 1;
    Take(*f, 1, &info->m_strNom, ServiceDomainText);
    Take(*f, 2, &info->m_strMmCause, MmStateText);
    Take(*f, 3, &info->m_strMmCauseSub, MmSubstateText);
    Take(*f, 4, &info->m_strGmmCause, GmmStateText);
    Take(*f, 5, &info->m_strGmmCauseSub, GmmSubstateText);
    Take(*f, 6, &info->m_strSmCause, SmCauseText);
    Take(*f, 7, &info->m_strRrcState, RrcStateText);
    Take(*f, 8, &info->m_strChanInfoDl);
    Take(*f, 9, &info->m_strChanInfoUl);
    // The reply was cut at LF only, so a CR can still hang on the last field; TrimAtLineEnd takes
    // it off.
    Take(*f, 10, &info->m_strBler, TrimAtLineEnd);
    return 1;
}

// The size must match the extern declaration in the header, which also gives this const array
// external linkage. A full run sleeps 310 ms in all: five pauses of 10 and one of 260, the last
// one after the final query too.
const DebugScreenStep kDebugScreenSteps[9] = {
    {"AT+GSN", ParseGsnReply, 0},
    {"AT+CIMI", ParseCimiReply, 0},
    {"AT+CNUM", ParseCnumReply, 0},
    {"AT+JENG=\"SERVINGCELL\"", ParseServingCellReply, 10},
    {"AT+JENG=\"neighbourcell\"", ParseNeighbourCellReply, 10},
    {"AT+JCFG=\"BAND\"", ParseBandReply, 10},
    {"AT+jgband", ParseGbandReply, 10},
    {"AT+JENG=\"imsi\"", ParseImsiReply, 10},
    {"AT+JENG=\"SKTENG\"", ParseSktengReply, 260},
};

int RunDebugScreen(AtChannel& channel, const RunningFlag* running, DebugScreenInfo* info)
{
    int done = 0;
    for (const DebugScreenStep& step : kDebugScreenSteps) {
        // Blocks the calling thread while it waits. The lambda holds step and info by reference,
        // and info must not be null, since the readers write through it unchecked.
        int result = channel.SendAndWaitCallback(
            running, step.command,
            [&](const std::string& reply) { return step.reader(reply, info); }, "OK", "ERROR",
            std::chrono::milliseconds(3000));
        // Fields read by earlier steps stay in *info. The count returned is also the index of the
        // step that failed: 3 means the serving cell query did not end with OK, and 9 means a full
        // run.
        if (result != SAW_OK)
            break;
        ++done;
        // The running flag is not looked at during this sleep.
        if (step.pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(step.pauseMs));
    }
    return done;
}

}  // namespace corv
