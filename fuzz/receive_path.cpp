// The module's bytes on the AT port: the receive path takes any stream in any chunks. The lines it hands to
// the pages do not depend on where the stream was cut.
#include "fuzz/fuzz_support.h"
#include "orvanta/core/receive_buffers.h"
#include "orvanta/core/receive_path.h"
#include "platform/message.h"

#include <string>
#include <vector>

namespace {

// Runs one byte stream through a freshly built receive path twice, first in a single call and then
// in small pieces, and compares the lines that a registered receiver collected. The input's
// leading bytes pick the module family, the page, the hex setting and the piece lengths; what
// remains is the stream.
struct Run {
    std::vector<std::string> lines;
    std::vector<int> smsIndexes;
    std::vector<std::string> tcpData;
};

Run Feed(std::string_view stream, int family, corv::RxPage page, bool asHex, std::string_view cuts)
{
    Run run;
    corv::ReceiveBuffers buffers;
    corv::ReceivePathSinks sinks;
    sinks.display = [](int, std::string_view) {};
    sinks.buffers = &buffers;
    sinks.pushNewMessageIndex = [&run](int index) { run.smsIndexes.push_back(index); };
    sinks.tcpAppendReceived = [&run](const std::string& text) { run.tcpData.push_back(text); };
    sinks.tcpEchoMode = [] { return false; };
    corv::ReceivePath path(std::move(sinks));
    corv::DirectTarget lines([&run](const corv::Message& m) -> corv::LRESULT {
        if (m.id == corv::WM_RX_LINE)
            run.lines.push_back(m.data);
        return 0;
    });
    path.RegisterLineReceiver(&lines);
    path.SetModuleFamily(family);
    path.SetCurrentPage(page);
    path.SetRxAsHex(asHex);

    std::size_t pos = 0;
    for (std::size_t i = 0; pos < stream.size(); ++i) {
        // The cut bytes are reused in turn, each giving a piece of 1 to 64 bytes: 130 gives 1 +
        // 130 % 64 = 3. The added 1 keeps `pos` moving, so the loop ends.
        std::size_t n = cuts.empty() ? stream.size() : 1 + static_cast<unsigned char>(cuts[i % cuts.size()]) % 64;
        n = std::min(n, stream.size() - pos);
        path.OnPortRxData(stream.substr(pos, n));
        pos += n;
        (void)buffers.TakeRxText();
    }
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    corv::fuzz::FuzzInput in(data, size);
    const std::uint8_t mode = in.Byte();
    // One byte carries three independent choices: 14 gives family 2, page 4 % 3 = 1 and hex on,
    // since 14 / 9 = 1 is odd.
    const int family = mode % 3;
    const auto page = static_cast<corv::RxPage>((mode / 3) % 3);
    const bool asHex = (mode / 9) % 2 != 0;
    const std::string_view cuts = in.Bytes(in.Byte() % 8);
    const std::string_view stream = in.Rest();

    Run whole = Feed(stream, family, page, asHex, {});
    // Without cut bytes a second run would only repeat the first.
    if (cuts.empty())
        return 0;
    Run pieces = Feed(stream, family, page, asHex, cuts);
    FUZZ_CHECK(whole.lines == pieces.lines, "the lines of a stream do not depend on where it was cut");
    return 0;
}
