// The module's answers and notices of its TCP/IP stack, as the TCP/UDP page reads them. Each function takes
// the text gathered after a command (the command's echo, when there, is skipped) or one received line, and
// reads only whole lines: a result or notice inside data never counts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corv {

// The reply lines after the echo of `command` (CR and LF removed, empty lines dropped).
std::vector<std::string> TcpReplyLines(std::string_view gathered, std::string_view command);

// "+CPIN: READY" among the lines.
bool CpinReady(const std::vector<std::string>& lines);

// "+CGREG: <n>,<stat>": registered when stat is 1 (home) or 5 (roaming).
enum class CgregState { NoLine, Registered, NotRegistered };
CgregState CheckCgregRead(const std::vector<std::string>& lines);

// "+JIACT: <cid>,<state>,<type>,"<address>"": the state and the address (which must hold three dots).
struct JiactStatus {
    int state = 0;
    std::string address;
};
std::optional<JiactStatus> ParseJiactRead(const std::vector<std::string>& lines);

// The error code of "+JIOPEN: <conn>,<err>"; nothing without such a line. 0 and -11 mean open.
std::optional<int> ParseJiopenResult(const std::vector<std::string>& lines);
bool JiopenOpened(int code);

// The local address of AT+JILOCIP: the first reply line with three dots.
std::optional<std::string> ParseJilocipExec(const std::vector<std::string>& lines);

// The connecting mode of "+JICSGP: <mode>" ("0" CSD, "1" GPRS), empty without the line.
std::string ParseJicsgpRead(const std::vector<std::string>& lines);

// The unacknowledged byte count: the third field of "+JISEND: a,b,c" or "+JISACK: a,b,c"; nothing for a
// line with fewer fields or a field that is not a number.
std::optional<long> ParseAckRead(const std::vector<std::string>& lines, std::string_view prefix);

// A data notice of the family-1/2 dialect: "+JIURC: "recv",<conn>" (buffer mode: read it with AT+JIRD) or
// "+JIURC: "recv",<conn>,<length>" (direct push: the data is on the next line).
struct RecvNotice {
    enum Kind { None, Ignored, Buffer, Push } kind = None;
    std::string connId;
    long length = 0;
};
RecvNotice ClassifyRecvNotice(std::string_view line);

// The data of a read reply "+JIRD: <n>\r\n<n bytes>\r\n\r\nOK"; nothing for a reply without "+JIRD:" or
// without its final OK.
std::optional<std::string> CutJirdReply(std::string_view reply);
// How far a read reply has come: complete once the data the "+JIRD:" line announces and the final OK after it
// are in (a reply of OK alone is complete too); failed on a final error. An "OK" or "ERROR" line inside the
// announced data ends nothing. Without a usable length the first OK line after the "+JIRD:" line ends it.
enum class JirdReplyState { Incomplete, Complete, Failed };
JirdReplyState JirdReplyEnd(std::string_view gathered);

// The module's notices, as whole lines: the connection closed ("CLOSED", "+JIURC: "closed",<conn>") and the
// context deactivated ("+JIURC: "PDPdeact",0").
bool IsConnClosedNotice(std::string_view line);
bool IsPdpDeactNotice(std::string_view line);

// The IMEI in the answer to AT+GSN: the first reply line that is only digits; empty when there is none.
std::string ImeiFromGsn(const std::vector<std::string>& lines);
// "$ECHO&IMEI=<imei>\r\n"; an empty IMEI becomes "000000000000001".
std::string EchoRequest(std::string imei);

// Values that go into the module's commands. Each returns the message for the user, or nothing when the
// value may be sent. APN, user name and password go inside quotes: no quote and no control character.
std::optional<std::string> CheckContextFields(std::string_view apn, std::string_view user,
                                              std::string_view password);
// A dotted IPv4 address ("IP") or a host name of letters, digits, '-' and '.' ("Domain").
std::optional<std::string> CheckServerAddress(std::string_view address, bool isIp);
// A port number 1 to 65535 written in decimal digits only.
std::optional<std::string> CheckServerPort(std::string_view port);

}  // namespace corv
