// Emergency download of eMMC chips (8909, 8937, 8953, 8917) and of 9X07/9X45 firehose packages through the
// vendor's two programs: the programmer loader puts the Firehose programmer into the module over Sahara, the
// Firehose loader then writes the images its rawprogram XML lists, applies the patch XML and sets the boot
// partition. The engine brings the module into EDL mode (edl_switch.cpp), starts the programs on the
// module's QDLoader port and turns their output into status texts, log lines and progress
// (firehose_output.cpp).
//
// Each program gets an argument vector, never a command line for a shell, so file names with blanks,
// quotes or ';' reach it as they are. A program that fails, prints "error:" or stays silent past its
// step's limit is ended with everything it started and reaped, which also frees the QDLoader port.
#include <algorithm>
#include <chrono>
#include <thread>

#include "kestrow/engines/common/port_utils.h"
#include "kestrow/engines/common/vendor_runner.h"
#include "kestrow/engines/qualcomm/download_qualcomm.h"
#include "kestrow/engines/qualcomm/firehose_output.h"

namespace corv::kestrow {
namespace {

using namespace std::chrono_literals;

enum FirehoseFlow { kFlowFirehose, kFlowFirehose8937, kFlowFirehose8917, kFlowMdm9x07 };

constexpr const char* kSaharaServerName = "QSaharaServer.exe";
constexpr const char* kFhLoaderName = "fh_loader.exe";
// A program that has printed its success keywords normally ends at once; this long it may take.
constexpr std::chrono::milliseconds kExitGrace{2000};

// The argument vector as one line for the log, each argument that needs it in double quotes.
std::string Command_Line_Text(const std::vector<std::string>& argv)
{
    std::string line;
    for (const std::string& arg : argv) {
        if (!line.empty())
            line += ' ';
        const bool quote = arg.empty() || arg.find_first_of(" \t\"';") != std::string::npos;
        if (!quote) {
            line += arg;
            continue;
        }
        line += '"';
        for (char c : arg) {
            if (c == '"' || c == '\\')
                line += '\\';
            line += c;
        }
        line += '"';
    }
    return line;
}

}  // namespace

std::string CDownload_Qualcomm::Firehose_Program_Path(const std::string& setting, const char* defaultName) const
{
    if (!setting.empty())
        return setting;
    return toolDir + "/QCMM/CH1/" + defaultName;
}

bool CDownload_Qualcomm::Run_Firehose_Step(FirehoseStep step, int edlPort, const std::vector<std::string>& args)
{
    const FirehoseStepTexts& texts = Firehose_Step_Texts(step);
    Send_Status(texts.firstLine);
    Send_Log(texts.firstLine);
    auto fail = [this](const std::string& text) {
        statusText = text;
        Send_Status();
        Send_Log(statusText);
        return false;
    };

    auto device = Com_Port_Path(edlPort);
    if (!device)
        return fail(texts.startFailText);
    // The QDLoader port goes first: "-p <device>" to the programmer loader, "--port=<device>" to the other.
    VendorProgramCall call;
    if (step == FirehoseStep::Firehose)
        call.argv = {Firehose_Program_Path(saharaServerProgram, kSaharaServerName), "-p", *device};
    else
        call.argv = {Firehose_Program_Path(fhLoaderProgram, kFhLoaderName), "--port=" + *device};
    call.argv.insert(call.argv.end(), args.begin(), args.end());
    Send_Log(Command_Line_Text(call.argv));

    CFirehoseOutput output(step);
    auto report = [this](const std::vector<CFirehoseOutput::Report>& reports) {
        for (const CFirehoseOutput::Report& line : reports) {
            if (!line.status) {
                Send_Log(line.text);
                continue;
            }
            // Status and log, then the 20 ms pause of a shown line.
            Send_Status_Lines(*this, "", line.text);
            if (line.position >= 0)
                Send_Progress_Pos(static_cast<std::uint64_t>(line.position), 1000);
        }
    };
    call.readSize = 257;  // reads of up to 256 bytes, as the programs' output has always been taken
    call.timeout = texts.limit;
    call.startFailText = texts.startFailText;
    call.timeoutText = texts.timeoutText;
    call.exitGrace = kExitGrace;
    call.onChunk = [&](CVendorRun& run, std::string_view chunk) {
        // The output is judged by its own rolling window; the runner's copy of it is not needed.
        run.text.EraseTo(std::string::npos);
        if (texts.limitFromLastOutput)
            run.Milestone();
        std::vector<CFirehoseOutput::Report> reports;
        const RunVerdict verdict = output.Feed(chunk, &reports);
        report(reports);
        if (verdict == RunVerdict::Fail)
            statusText = texts.failText;
        return verdict;
    };
    call.onEnd = [&](CVendorRun&) {
        std::vector<CFirehoseOutput::Report> reports;
        const RunVerdict verdict = output.Finish(&reports);
        report(reports);
        // A program that ended without its success keywords has failed, whatever it printed.
        if (verdict == RunVerdict::Pass)
            return verdict;
        statusText = texts.failText;
        return RunVerdict::Fail;
    };
    if (!Run_Vendor_Program(*this, call))
        return fail(statusText);

    switch (step) {
    case FirehoseStep::Firehose:
        for (int i = 1; i <= 3; ++i) {
            const std::string text = Format_Text(texts.waitText, 4 - i);
            Send_Status(text);
            Send_Log(text);
            std::this_thread::sleep_for(1200ms);
            Send_Progress_Pos(static_cast<std::uint64_t>(100 + i * 100 / 3), 1000);  // 133, 166, 200
        }
        break;
    case FirehoseStep::Rawprogram:
    case FirehoseStep::Patch:
        for (int seconds = 1; seconds >= 0; --seconds) {
            const std::string text = Format_Text(texts.waitText, seconds);
            Send_Status(text);
            Send_Log(text);
            std::this_thread::sleep_for(step == FirehoseStep::Rawprogram ? 800ms : 500ms);
        }
        break;
    case FirehoseStep::Reset: break;
    }
    return true;
}

bool CDownload_Qualcomm::DL_Firehose(int edlPort, QC_FILE_ITEM programmer)
{
    // 13: the Sahara image id under which the loader offers the programmer.
    return Run_Firehose_Step(FirehoseStep::Firehose, edlPort, {"-s", "13:" + programmer.path});
}

namespace {

std::vector<std::string> Sendxml_Args(const std::string& xmlName, const std::string& searchPath)
{
    return {"--sendxml=" + xmlName, "--search_path=" + searchPath, "--noprompt", "--showpercentagecomplete",
            "--zlpawarehost=1", "--memoryname=eMMC"};
}

}  // namespace

bool CDownload_Qualcomm::DL_Rawprogram(int edlPort, QC_FILE_ITEM rawprogram)
{
    return Run_Firehose_Step(FirehoseStep::Rawprogram, edlPort, Sendxml_Args(rawprogram.name, firehoseDir));
}

bool CDownload_Qualcomm::DL_Patch(int edlPort, QC_FILE_ITEM patch)
{
    return Run_Firehose_Step(FirehoseStep::Patch, edlPort, Sendxml_Args(patch.name, firehoseDir));
}

bool CDownload_Qualcomm::DL_Reset(int edlPort)
{
    return Run_Firehose_Step(FirehoseStep::Reset, edlPort,
                             {"--noprompt", "--showpercentagecomplete", "--zlpawarehost=1", "--memoryname=eMMC",
                              "--setactivepartition=0"});
}

// Programmer, raw program, patch (unless left out) and reset, with the progress between the steps; `settle`
// is the pause the programmer needs to come up before the Firehose loader may speak to it.
bool CDownload_Qualcomm::Run_Firehose_Steps(int edlPort, std::chrono::milliseconds settle, bool patch)
{
    if (!DL_Firehose(edlPort, imageTable[0]))
        return false;
    Send_Progress_Pos(200, 1000);
    if (settle.count() > 0)
        std::this_thread::sleep_for(settle);
    if (!DL_Rawprogram(edlPort, imageTable[1]))
        return false;
    Send_Progress_Pos(800, 1000);
    if (!patch) {
        Send_Progress_Pos(900, 1000);
        return true;
    }
    if (!DL_Patch(edlPort, imageTable[2]))
        return false;
    Send_Progress_Pos(900, 1000);
    return DL_Reset(edlPort);
}

bool CDownload_Qualcomm::Firehose_Sequence(int edlPort) { return Run_Firehose_Steps(edlPort, 0ms, true); }

// The 8917 programmer needs longer to come up.
bool CDownload_Qualcomm::Firehose_Sequence_8917(int edlPort) { return Run_Firehose_Steps(edlPort, 5000ms, true); }

bool CDownload_Qualcomm::Firehose_Sequence_NoPatch(int edlPort) { return Run_Firehose_Steps(edlPort, 0ms, false); }

int CDownload_Qualcomm::DL_Flow_Firehose() { return Run_Firehose_Flow(kFlowFirehose); }
int CDownload_Qualcomm::DL_Flow_Firehose_8937() { return Run_Firehose_Flow(kFlowFirehose8937); }
int CDownload_Qualcomm::DL_Flow_Firehose_8917() { return Run_Firehose_Flow(kFlowFirehose8917); }
int CDownload_Qualcomm::DL_Flow_MDM9x07_Firehose() { return Run_Firehose_Flow(kFlowMdm9x07); }

int CDownload_Qualcomm::Run_Firehose_Flow(int flow)
{
    const bool mdm = flow == kFlowMdm9x07;
    Send_Progress_Pos(0, 1000);
    // Programs that are not there are told before the module is switched and waited for, not after it.
    for (auto [step, program] : {std::pair{FirehoseStep::Firehose, Firehose_Program_Path(saharaServerProgram, kSaharaServerName)},
                                 std::pair{FirehoseStep::Rawprogram, Firehose_Program_Path(fhLoaderProgram, kFhLoaderName)}}) {
        if (std::string reason; !Vendor_Program_Startable(program, &reason)) {
            statusText = std::string(Firehose_Step_Texts(step).startFailText) + " " + reason;
            Send_Status();
            Send_Log(statusText);
            return 1;
        }
    }
    Load_Com_Params();
    if (!Is_Com_Port_Exist(comPort)) {
        if (!Detect_Dynamic_Com_Port(comPort, 35)) {
            Send_Status();
            return 1;
        }
        std::this_thread::sleep_for(9000ms);
    }
    if (mdm)
        savedComPort = 0;

    int qdloader[kMaxPortList] = {};
    int qdloaderCount = 0;
    const bool listed = Read_Reg_QDLoader_Of_QUD(qdloader, &qdloaderCount);
    int edlPort = 0;
    if (listed && std::find(qdloader, qdloader + qdloaderCount, comPort) != qdloader + qdloaderCount) {
        edlPort = comPort;
        if (mdm)
            Send_Log(Format_Text("QDLoader %d", comPort));
    } else {
        if (mdm)
            Send_Log(Format_Text("DM %d", comPort));
        if (!Switch_EDL_Mode(&edlPort)) {
            Send_Status();
            return 1;
        }
        if (mdm) {
            Send_Ch_Start(Format_Text("QDLoader %d", edlPort));
            savedComPort = comPort;
            Send_Log(Format_Text("QDLoader %d", edlPort));
        }
    }

    Send_Progress_Pos(100, 1000);
    const std::string edlText = Format_Text("EDL port %d", edlPort);
    Send_Status(edlText);
    if (flow == kFlowFirehose8937 || mdm)
        Send_Log(edlText);
    std::this_thread::sleep_for(1500ms);

    bool passed = false;
    switch (flow) {
    case kFlowFirehose8917: passed = Firehose_Sequence_8917(edlPort); break;
    case kFlowMdm9x07: passed = Firehose_Sequence_NoPatch(edlPort); break;
    default: passed = Firehose_Sequence(edlPort); break;
    }
    // A failed run leaves the module in EDL mode: the ten-channel page keeps showing the EDL port.
    if (!passed)
        return 1;

    Send_Progress_Pos(1000, 1000);
    statusText = formatFlag ? "PASS, FW download success." : "PASS, FW upgrade success.";
    Send_Status();
    if (mdm) {
        Send_Log(statusText);
        // The module is back on its own port.
        if (savedComPort != 0)
            Send_Ch_Start(Format_Text("%d", savedComPort));
    }
    return 0;
}

}  // namespace corv::kestrow
