// The TCP/UDP page's reading of the module's answers and notices: any text is parsed without fault, a read
// reply's data lies inside the reply, a data notice is classified consistently, and the notice flags only
// follow whole lines.
#include "fuzz/fuzz_support.h"
#include "orvanta/dataconn/tcpip/tcpudp_notices.h"
#include "orvanta/dataconn/tcpip/tcpudp_replies.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    corv::fuzz::FuzzInput in(data, size);
    // The command takes 0 to 15 bytes, so an empty one is tried too.
    const std::string command(in.Bytes(in.Byte() % 16));
    const bool busy = (in.Byte() & 1) != 0;
    const bool echoMode = (in.Byte() & 1) != 0;
    const std::string text(in.Rest());

    // The parsers below share this one split of the text, and the notice loop later takes the same
    // lines one at a time.
    const std::vector<std::string> lines = corv::TcpReplyLines(text, command);
    (void)corv::CpinReady(lines);
    (void)corv::CheckCgregRead(lines);
    if (auto status = corv::ParseJiactRead(lines))
        FUZZ_CHECK(text.find(status->address) != std::string::npos, "the address comes from the reply");
    (void)corv::ParseJiopenResult(lines);
    (void)corv::ParseJilocipExec(lines);
    (void)corv::ParseJicsgpRead(lines);
    (void)corv::ParseAckRead(lines, "+JISEND:");
    (void)corv::ImeiFromGsn(lines);
    // Works on the raw text, not on the split lines. An empty cut passes, since an empty string is
    // found in any text.
    if (auto cut = corv::CutJirdReply(text))
        FUZZ_CHECK(cut->size() <= text.size() && text.find(*cut) != std::string::npos, "read data lies in the reply");
    (void)corv::ReadReplyData(text, echoMode);
    (void)corv::JirdReplyEnd(text);

    // One object takes all the lines, so state left by an earlier notice is in force when a later
    // one is handled.
    corv::TcpUdpNotices notices;
    for (const std::string& line : lines) {
        corv::RecvNotice n = corv::ClassifyRecvNotice(line);
        FUZZ_CHECK(n.kind != corv::RecvNotice::Push || n.length >= 0, "a pushed length is never negative");
        // Read before OnRxLine, which may change it; the closure check below runs only for the
        // line that made the change.
        const int closedBefore = notices.m_bConnClosed.load();
        corv::TcpUdpNotices::LineAction action = notices.OnRxLine(line, busy, echoMode);
        // While busy is set, any read command at all fails this check, whatever the kind of
        // notice.
        FUZZ_CHECK(action.readCommand.empty() || (!busy && n.kind == corv::RecvNotice::Buffer),
                   "a read is asked for only by a buffer-mode notice while no task runs");
        if (notices.m_bConnClosed.load() != closedBefore)
            FUZZ_CHECK(corv::IsConnClosedNotice(line), "only a closure notice closes the connection");
    }
    (void)corv::CheckContextFields(text, command, text);
    (void)corv::CheckServerAddress(text, busy);
    (void)corv::CheckServerPort(text);
    return 0;
}
