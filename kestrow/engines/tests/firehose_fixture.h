// A tool folder whose programmer loader and Firehose loader are stand-ins, and a firehose package, for the
// emergency download tests.
//
// The stand-ins replay transcripts composed by hand in the shape of the two programs' console output (the
// phrases the engine looks for, lines cut across writes where a pipe read may split them); they are not
// captured from the real programs. Each run keeps its arguments, one per line, in "<step>.args" and its
// shell's pid in "<step>.pid"; on request it leaves a background process behind ("<step>.child").
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kestrow/engines/qualcomm/download_qualcomm.h"

namespace corv::kestrow::testing {

namespace fs = std::filesystem;

inline std::vector<std::string> ReadLines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

inline void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// True once the process is gone or only a zombie; waits for that up to `limit` (a killed process ends at
// once, but its parent may reap it a moment later).
inline bool ProcessEnded(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        std::getline(stat, text);
        const auto close = text.rfind(')');
        if (!stat || close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z')
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::yield();
    }
}

// The transcripts of a whole download that passes. The rawprogram progress lines come as 50, 40 and 100
// percent; "Sahara protocol completed" and the 100 percent line are each cut in the middle across writes.
inline std::map<std::string, std::string> PassingTranscripts()
{
    return {
        {"sahara", "Sahara server starting\n"
                   "Requested ID 13, file: programmer\n"
                   "File transferred successfully\n"
                   "@nonl Sahara protocol com\n"
                   "@sleep 0.2\n"
                   "pleted\n"},
        {"rawprogram", "Sending rawprogram_unsparse.xml\n"
                       "{percent files transferred  50.00%}\n"
                       "{percent files transferred  40.00%}\n"
                       "@nonl {percent files transferred 10\n"
                       "@sleep 0.2\n"
                       "0.00%}\n"
                       "{All Finished Successfully}\n"},
        {"patch", "Sending patch0.xml\n{All Finished Successfully}\n"},
        {"reset", "Setting active partition 0\n{all finished successfully}\n"},
    };
}

class FirehoseTools {
public:
    explicit FirehoseTools(const std::string& tag)
    {
        std::string pattern = "/tmp/kestrow-fh-" + tag + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "mkdtemp";
        root = pattern;
        toolDir = root / "upgrade tool";
        // A package folder whose name a shell would take apart.
        package = root / "pkg 'q' \"d\";x $(id)";
        fs::create_directories(package);
        for (const char* name : {"prog_emmc_firehose_8909.mbn", "rawprogram_unsparse.xml", "patch0.xml"})
            WriteText(package / name, "x");
        InstallStandIns();
        SetTranscripts(PassingTranscripts());
    }
    ~FirehoseTools()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    void SetTranscript(const std::string& step, const std::string& text) { WriteText(root / (step + ".txt"), text); }
    void SetTranscripts(const std::map<std::string, std::string>& texts)
    {
        for (const auto& [step, text] : texts)
            SetTranscript(step, text);
    }
    void LeaveChild(const std::string& step) { WriteText(root / (step + ".leave-child"), ""); }
    std::vector<std::string> Args(const std::string& step) const { return ReadLines(root / (step + ".args")); }
    bool Ran(const std::string& step) const { return fs::exists(root / (step + ".args")); }
    pid_t Pid(const std::string& step, const char* kind = "pid") const
    {
        auto lines = ReadLines(root / (step + "." + kind));
        return lines.empty() ? -1 : static_cast<pid_t>(std::stol(lines[0]));
    }

    // The package as the firehose scanner leaves it in the engine.
    void Load(CDownload_Qualcomm& engine) const
    {
        engine.toolDir = toolDir.string();
        engine.firehoseDir = package.string();
        const char* names[] = {"prog_emmc_firehose_8909.mbn", "rawprogram_unsparse.xml", "patch0.xml"};
        for (int slot = 0; slot < 3; ++slot)
            engine.imageTable[slot] = QC_FILE_ITEM{names[slot], (package / names[slot]).string(), 1, true};
    }

    fs::path root;
    fs::path toolDir;
    fs::path package;

private:
    void InstallStandIns()
    {
        const fs::path bin = toolDir / "QCMM" / "CH1";
        const std::string dir = "'" + root.string() + "'";
        // With "<step>.leave-child" present the program starts a background process in its group first.
        auto script = [&](const std::string& pick) {
            return "#!/bin/sh\n" + pick + "echo $$ > " + dir + "/\"$t\".pid\n"
                   "if [ -e " + dir + "/\"$t\".leave-child ]; then\n"
                   "  sleep 600 >/dev/null 2>&1 & echo $! > " + dir + "/\"$t\".child\nfi\n"
                   "exec sh '" CORV_STAND_IN_REPLAY "' " + dir + "/\"$t\".txt " + dir + "/\"$t\".args \"$@\"\n";
        };
        WriteText(bin / "QSaharaServer.exe", script("t=sahara\n"));
        WriteText(bin / "fh_loader.exe", script("case \"$*\" in\n"
                                                "  *--setactivepartition*) t=reset ;;\n"
                                                "  *--sendxml=patch0*) t=patch ;;\n"
                                                "  *) t=rawprogram ;;\n"
                                                "esac\n"));
        for (const char* name : {"QSaharaServer.exe", "fh_loader.exe"})
            fs::permissions(bin / name, fs::perms::owner_all);
    }
};

}  // namespace corv::kestrow::testing
