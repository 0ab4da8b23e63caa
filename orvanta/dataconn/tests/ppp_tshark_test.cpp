// Frames built and escaped by the codec, written to a pcap as HDLC-like framed PPP (DLT_USER0 mapped to the
// raw-HDLC dissector), must decode in tshark with a good FCS, no malformed packet and no expert warning, and
// with the option values the client put in.
#include "orvanta/dataconn/ppp/ppp_frame_codec.h"
#include "orvanta/dataconn/tests/ppp_pcap.h"
#include "orvanta/dataconn/tests/run_program.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace std::chrono_literals;

namespace corv {
namespace {

// The buffer is sized for two digits an octet and then cut to the count the codec reports. EXPECT
// is used because gtest's ASSERT macros need a function that returns void.
std::vector<std::uint8_t> ToOctets(const std::string& hex)
{
    std::vector<std::uint8_t> octets(hex.size() / 2);
    int count = 0;
    EXPECT_TRUE(CPppFrameCodec::HexToBytes(hex, octets, count));
    octets.resize(std::size_t(count));
    return octets;
}

struct TsharkCase {
    const char* what;
    std::string escaped;   // the frame as it goes to the port
    const char* protocols; // tshark's protocol chain
    // field name and the value tshark must show for it
    std::vector<std::pair<const char*, std::string>> fields;
};

// The order matters twice: it is the order of the -e options, and so of the output columns, and
// the test reads columns 1 to 4 by number. Add new fields at the end.
const std::vector<const char*> kFields = {
    "frame.number", "frame.protocols", "ppp.fcs.status", "_ws.malformed", "_ws.expert.severity",
    "ppp.code", "ppp.identifier", "lcp.opt.mru", "lcp.opt.magic_number", "lcp.opt.auth_protocol",
    "lcp.opt.algorithm", "lcp.opt.asyncmap", "pap.peer_id", "pap.password", "chap.value_size", "chap.value",
    "chap.name", "ipcp.opt.ip_address", "ipcp.opt.pri_dns_address", "ipcp.opt.sec_dns_address",
};

// getline yields no cell after a final tab, so a line whose last fields are empty comes out short.
// The resize fills it up to one cell per field, which keeps the indexing in the test within
// bounds.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> out;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, '\t'))
        out.push_back(cell);
    out.resize(kFields.size());
    return out;
}

std::string Lower(std::string s)
{
    // tolower is undefined for negative values, which a plain char can hold, hence the cast.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST(PppTshark, DecodesFramesTheCodecBuilds)
{
    if (!test::ProgramAvailable("tshark"))
        GTEST_SKIP() << "tshark not installed";

    CPppFrameCodec codec;
    // This map and the next one are both all zeros. The 0 or 1 passed before the map tells
    // EscapeFrameHex whether the ACCM is known.
    const std::array<int, 32> unknown{};
    std::array<int, 32> none{};
    std::array<int, 32> xonXoff{};
    // 000A0000 has bits 17 and 19 set, which are the characters 0x11 (XON) and 0x13 (XOFF).
    CPppFrameCodec::ExpandAccm("000A0000", xonXoff);

    // The identifier is part of what the CHAP digest covers, so this "07" must match the one in
    // the CHAP frame below. The digest has 16 octets, hence the "10" put before it there as the
    // value size.
    const std::string chapResponse = CPppFrameCodec::MakeChapResponse("07", "00112233445566778899AABBCCDDEEFF",
                                                                      CPppFrameCodec::BytesToHex("secret"));
    // '~' and '}' are 0x7E and 0x7D, the flag and escape octets, so the password comes out right
    // only if the payload is escaped properly.
    auto pap = CPppFrameCodec::BuildPapRequestData("user", "p~}ss");
    ASSERT_TRUE(pap.ok());

    // The identifiers are chosen for escaping too: 7e (126) is the flag octet and 11 (17) is XON,
    // which the third case has in its map. Expected values are written the way tshark prints them,
    // some decimal and some hex.
    std::vector<TsharkCase> cases = {
        {"LCP Configure-Request before the ACCM is known",
         CPppFrameCodec::EscapeFrameHex(
             codec.BuildPppFrame("C021", "01", "01", "010405dc020600000000050612345678"), 0, unknown),
         "user_dlt:ppp_hdlc:lcp",
         {{"ppp.code", "1"}, {"lcp.opt.mru", "1500"}, {"lcp.opt.magic_number", "0x12345678"},
          {"lcp.opt.asyncmap", "0x00000000"}}},
        {"LCP Configure-Ack of CHAP with MD5, flag and escape octets in the magic number",
         CPppFrameCodec::EscapeFrameHex(codec.BuildPppFrame("C021", "02", "7e", "0305c2230505067e7d1113"), 1, none),
         "user_dlt:ppp_hdlc:lcp",
         {{"ppp.code", "2"}, {"ppp.identifier", "126"}, {"lcp.opt.auth_protocol", "0xc223"},
          {"lcp.opt.algorithm", "5"}, {"lcp.opt.magic_number", "0x7e7d1113"}}},
        {"LCP Terminate-Request without data, XON/XOFF escaped",
         CPppFrameCodec::EscapeFrameHex(codec.BuildPppFrame("C021", "05", "11", ""), 1, xonXoff),
         "user_dlt:ppp_hdlc:lcp",
         {{"ppp.code", "5"}, {"ppp.identifier", "17"}}},
        {"PAP Authenticate-Request",
         CPppFrameCodec::EscapeFrameHex(codec.BuildPppFrame("C023", "01", "02", *pap), 0, unknown),
         "user_dlt:ppp_hdlc:pap",
         {{"pap.peer_id", "user"}, {"pap.password", "p~}ss"}}},
        {"CHAP Response",
         CPppFrameCodec::EscapeFrameHex(
             codec.BuildPppFrame("C223", "02", "07", "10" + chapResponse + CPppFrameCodec::BytesToHexOr00("user")),
             1, none),
         "user_dlt:ppp_hdlc:chap",
         {{"chap.value_size", "16"}, {"chap.value", Lower(chapResponse)}, {"chap.name", "user"}}},
        {"IPCP Configure-Request",
         CPppFrameCodec::EscapeFrameHex(
             codec.BuildPppFrame("8021", "01", "03", "03060a400001810608080808830601010101"), 1, none),
         "user_dlt:ppp_hdlc:ipcp",
         {{"ipcp.opt.ip_address", "10.64.0.1"}, {"ipcp.opt.pri_dns_address", "8.8.8.8"},
          {"ipcp.opt.sec_dns_address", "1.1.1.1"}}},
    };

    std::vector<std::vector<std::uint8_t>> frames;
    for (const TsharkCase& c : cases) {
        // An empty string here means the codec built no frame; stopping now names the case instead
        // of leaving tshark to fail on it.
        ASSERT_FALSE(c.escaped.empty()) << c.what;
        frames.push_back(ToOctets(c.escaped));
    }
    std::string path =
        (std::filesystem::temp_directory_path() / ("corv_ppp_" + std::to_string(getpid()) + ".pcap")).string();
    test::WriteHdlcPcap(path, frames);

    std::vector<std::string> argv = {"tshark", "-n"};
    for (const std::string& option : test::HdlcPcapTsharkOptions())
        argv.push_back(option);
    // "/t" is tshark's own spelling of a tab, the separator SplitTabs expects. The pointer into
    // path is copied into a string at once.
    for (const char* option : {"-r", path.c_str(), "-T", "fields", "-E", "separator=/t"})
        argv.push_back(option);
    for (const char* field : kFields) {
        argv.push_back("-e");
        argv.push_back(field);
    }
    auto run = test::RunProgram(argv, 60s);
    // Removed before the checks, because a failing ASSERT leaves the function and would leave the
    // file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.exitCode, 0) << run.output;

    std::istringstream lines(run.output);
    std::string line;
    std::size_t row = 0;
    // tshark prints one line per frame in file order, so the line number picks the case. The bound
    // is checked before it is used as an index.
    while (std::getline(lines, line)) {
        ASSERT_LT(row, cases.size()) << line;
        const TsharkCase& c = cases[row++];
        SCOPED_TRACE(std::string(c.what) + ": " + line);
        auto cells = SplitTabs(line);
        EXPECT_EQ(cells[1], c.protocols);
        EXPECT_EQ(cells[2], "1") << "FCS status";
        EXPECT_EQ(cells[3], "") << "malformed";
        // Expert severities: 0x600000 is a warning, 0x800000 an error.
        std::istringstream severities(cells[4]);
        // A frame can carry several expert entries, joined by commas. An empty cell runs the loop
        // zero times and passes. Notes and chats below 0x600000 are tolerated.
        std::string severity;
        while (std::getline(severities, severity, ','))
            EXPECT_LT(std::stol(severity), 0x600000L);
        for (const auto& [name, value] : c.fields) {
            // Turns the field name into its column. A name used in a case must also stand in
            // kFields, otherwise the index is one past the last cell.
            auto at = std::find(kFields.begin(), kFields.end(), std::string_view(name)) - kFields.begin();
            EXPECT_EQ(cells[std::size_t(at)], value) << name;
        }
    }
    // The loop alone would pass on too little output; this makes sure that each frame was decoded.
    EXPECT_EQ(row, cases.size());
}

}  // namespace
}  // namespace corv
