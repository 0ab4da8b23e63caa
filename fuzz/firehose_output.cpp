// The emergency download programs' output as the engine takes it, and the device names the QDLoader list
// reads its COM numbers from. The first byte chooses the step and where the output is cut into reads; the
// rest is the output. Lines never exceed their bound, positions stay within the Rawprogram range and rise,
// a verdict does not change once given, and a name yields a port only when it holds one.
#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "kestrow/engines/qualcomm/download_qualcomm.h"
#include "kestrow/engines/qualcomm/firehose_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace corv::kestrow;
    if (size == 0)
        return 0;
    const auto step = static_cast<FirehoseStep>(data[0] % 4);
    const std::size_t piece = 1 + data[0] / 4;
    const std::string_view output(reinterpret_cast<const char*>(data + 1), size - 1);

    CFirehoseOutput parser(step);
    std::vector<CFirehoseOutput::Report> reports;
    RunVerdict verdict = RunVerdict::Continue;
    for (std::size_t at = 0; at < output.size() && verdict == RunVerdict::Continue; at += piece)
        verdict = parser.Feed(output.substr(at, piece), &reports);
    if (verdict == RunVerdict::Continue)
        verdict = parser.Finish(&reports);
    int last = -1;
    for (const auto& report : reports) {
        FUZZ_CHECK(report.text.size() <= 4096 + 64, "a shown line is bounded");
        if (report.position >= 0) {
            FUZZ_CHECK(step == FirehoseStep::Rawprogram, "only the Rawprogram moves the progress");
            FUZZ_CHECK(report.position >= 200 && report.position <= 800, "progress within the Rawprogram range");
            FUZZ_CHECK(report.position >= last, "progress never goes back");
            last = report.position;
        }
    }
    FUZZ_CHECK(parser.HighestPercent() >= 0.0 && parser.HighestPercent() <= 100.0, "a percentage");

    int port = -1;
    if (Com_Number_Of_Friendly_Name(std::string(output), &port))
        FUZZ_CHECK(port >= 0 && port <= 99999, "a port number");
    return 0;
}
