// Scripted MediaTek and Qualcomm engines for the page tests: they load whatever their script says and, on
// Download_FW, report the way the real engines do (status texts, per-phase percentages or positions) and
// return the scripted result. A run can be held until the test lets it go or the page's Stop arrives.
#pragma once

#include <atomic>
#include <cctype>
#include <memory>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kestrow/frontend/engine_factory.h"

namespace corv::kestrow::testing {

// The value the page's Stop writes; the scripted engine watches for it as the real one does.
inline constexpr int kScriptedStopValue = 1520;

// Lets a held run go on.
class RunGate {
public:
    void Hold() { std::lock_guard lock(m_mutex); m_held = true; }
    void Release()
    {
        { std::lock_guard lock(m_mutex); m_held = false; }
        m_changed.notify_all();
    }
    // Waits while held and `stop` is false; rechecks `stop` every few milliseconds.
    template <class Stop>
    void Wait(Stop stop)
    {
        std::unique_lock lock(m_mutex);
        while (m_held && !stop())
            m_changed.wait_for(lock, std::chrono::milliseconds(5));
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
};

class ScriptedMtkEngine : public IMtkEngine {
public:
    // Script.
    bool daFails = false;
    std::string scriptModuleName = "EC20";
    std::vector<MTK_ROM_ENTRY> scriptRoms{{"ROM", "/img/ROM", true}};
    int result = 0;
    RunGate gate;
    // Thrown as a std::runtime_error where set: by Download_FW, by Load_DA_File.
    std::string runThrows;
    std::string loadThrows;

    // What the page did.
    std::vector<std::string> calls;
    int nvType = -1;
    bool debugLogs = false;
    std::string preparedModel;
    std::atomic<int> runs{0};

    void Request_Stop() override { stopRequest.store(kScriptedStopValue); }
    int Download_FW() override
    {
        ++runs;
        if (!runThrows.empty())
            throw std::runtime_error(runThrows);
        stopRequest.store(-1);
        Send_Status(kTextWaiting);
        gate.Wait([this] { return stopRequest.load() == kScriptedStopValue; });
        if (stopRequest.load() == kScriptedStopValue) {
            statusText = kTextStopped;
            Send_Status();
            return 1;
        }
        const int phases = operation == 0 ? 4 : 3;
        for (int phase = 0; phase < phases; ++phase) {
            Send_Status("Phase " + std::to_string(phase + 1));
            for (int percent : {0, 25, 50, 75, 100})
                Send_Progress_Percent(percent);
        }
        statusText = result == 0 ? "PASS, Download firmware ok!" : "FAIL, Download firmware failed!";
        Send_Status();
        return result;
    }
    bool Load_DA_File(const std::string& daFile) override
    {
        calls.push_back("Load_DA_File " + daFile);
        if (!loadThrows.empty())
            throw std::runtime_error(loadThrows);
        if (daFails) {
            statusText = "FAIL, Load DA file failed!";
            Send_Status();
            return false;
        }
        return true;
    }
    bool JUDGE_SCAT_FILE(const std::string& scatFile, int* mode) override
    {
        std::ifstream in(scatFile, std::ios::binary);
        char first = 0;
        if (!in.get(first)) {
            statusText = "FAIL, JUDGE_SCAT_FILE, Open " + scatFile + " file failed!";
            return false;
        }
        appPackageMode = std::isalnum(static_cast<unsigned char>(first)) ? 1 : 0;
        *mode = appPackageMode;
        return true;
    }
    bool Prepare_Download_Source(const std::string& chosen, const std::string& model, std::string* scatter) override
    {
        preparedModel = model;
        *scatter = chosen + ".prepared";
        return true;
    }
    bool Load_ROM_Files(const std::string& scatFile) override
    {
        calls.push_back("Load_ROM_Files " + scatFile);
        romTable = scriptRoms;
        return true;
    }
    bool LOAD_BIN_FILE() override { return true; }
    bool Get_Module_Flash_Name() override
    {
        moduleName = scriptModuleName;
        return true;
    }
    bool Load_Nv_Type_File(int type, const std::string&) override
    {
        nvType = type;
        return true;
    }
    bool Init_META() override { return true; }
    void Set_Debug_Log_Enable(bool on) override { debugLogs = on; }
};

class ScriptedQualcommEngine : public IQualcommEngine {
public:
    int scriptChip = 4;
    bool checkPasses = true;
    int result = 0;
    int detects = 0;
    int loads = 0;
    int portCloses = 0;
    // The package the scan finds.
    std::vector<QC_ITEM> scriptImages;
    bool scriptEfsImage = false;
    bool scriptQcnA = false;
    bool scriptExtra = false;
    bool scriptFirehose = false;  // a 9X07/9X45 package with a firehose programmer
    std::string scriptNewPort;    // the firehose flow moves to this port (as "QDLoader %d" names it) during the run

    int Download_FW() override
    {
        Send_Status(kTextWaiting);
        Send_Dl_Mode(1);
        if (!scriptNewPort.empty() && ownerWnd)
            ownerWnd->ChStart(channel, scriptNewPort);
        for (int pos : {0, 500, 1000})
            ProgressPos(pos);
        return result;
    }
    bool Detect_BB_Chip(const std::string&) override
    {
        ++detects;
        QC_BB_CHIP = scriptChip;
        return true;
    }
    bool Scan_FW_Package_By_Chip(const std::string& file) override
    {
        packagePath = file;
        programmers = {{"prog_nand_firehose.mbn", "/fw/prog.mbn", true, true}, {"rawprogram.xml", "/fw/raw.xml", true, false}};
        images = scriptImages;
        efsImagePresent = scriptEfsImage;
        efs = {"EFS", "/fw/efs.mbn", scriptEfsImage, false};
        qcnA = {"QCN-A", "/fw/a.qcn", scriptQcnA, false};
        extras = {};
        extras[1] = {"EXTRA", "/fw/extra.img", scriptExtra, false};
        firehosePackage = scriptFirehose;
        firehoseProgrammer = {"prog_nand_firehose_9x07.mbn", "/fw/firehose/prog_nand_firehose_9x07.mbn", true, false};
        firehoseList = {{"sbl1.mbn", "", true, true}, {"tz.mbn", "", true, true}};
        return true;
    }
    void Set_Work_Dir(const std::string&) override {}
    bool Check_FW_Files() override
    {
        if (!checkPasses) {
            statusText = "FAIL, Check_FW_Files, No MBN file!";
            Send_Status();
        }
        return checkPasses;
    }
    bool Load_FW_Files() override
    {
        ++loads;
        return true;
    }
    void Load_Com_Params() override {}
    void Close_Port() override { ++portCloses; }
    void Request_Stop() override { stopRequest.store(1); }

private:
    void ProgressPos(int pos) const
    {
        if (ownerWnd)
            ownerWnd->ProgressPos(channel, pos);
    }
};

// Hands out the scripted engines and keeps pointers to them for the test.
class ScriptedFactory : public IEngineFactory {
public:
    // The last engines handed out, and all of them in order (a ten-channel page takes ten of each).
    ScriptedMtkEngine* mtk = nullptr;
    ScriptedQualcommEngine* qualcomm = nullptr;
    std::vector<ScriptedMtkEngine*> mtks;
    std::vector<ScriptedQualcommEngine*> qualcomms;
    std::unique_ptr<IMtkEngine> CreateMtk() override
    {
        auto engine = std::make_unique<ScriptedMtkEngine>();
        mtk = engine.get();
        mtks.push_back(mtk);
        return engine;
    }
    std::unique_ptr<IQualcommEngine> CreateQualcomm() override
    {
        auto engine = std::make_unique<ScriptedQualcommEngine>();
        qualcomm = engine.get();
        qualcomms.push_back(qualcomm);
        return engine;
    }
};

}  // namespace corv::kestrow::testing
