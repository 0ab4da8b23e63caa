// A whole RDA run against the simulated chip on a pty: the loader and firmware files in a temporary
// folder, loaded as the page loads them, and the engine reporting to a recording sink.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "kestrow/engines/common/notice.h"
#include "kestrow/engines/rda/download_rda.h"
#include "kestrow/engines/tests/lod_fixture.h"
#include "tools/modem-sim/modem_sim.h"
#include "tools/modem-sim/rda_device.h"

namespace corv::kestrow::testing {

class RdaDownloadFixture : public ::testing::Test {
protected:
    static constexpr int kCom = 234;
    static constexpr int kChannel = 3;

    void SetUp() override
    {
        auto opened = modemsim::ModemSim::Open();
        ASSERT_TRUE(opened) << opened.error().text;
        sim = std::move(*opened);
        ::setenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str(), sim->SlavePath().c_str(), 1);
        SetNoticeHandler([this](const std::string& text) {
            std::lock_guard lock(mutex);
            notices.push_back(text);
        });
        engine.ownerWnd = &sink;
        engine.channel = kChannel;
        engine.comPort = kCom;
        engine.baudRate = 921600;
        engine.pauseHook = [this](std::chrono::milliseconds time) {
            std::lock_guard lock(mutex);
            pauses.push_back(static_cast<int>(time.count()));
        };
    }
    void TearDown() override
    {
        SetNoticeHandler({});
        ::unsetenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str());
    }

    // Writes and loads both files the way the page does; false with the engine's text on a failed load.
    bool Load(const std::string& fwText, const std::string& ramrunText)
    {
        const std::string fwPath = folder.Write("fw.lod", fwText);
        const std::string ramrunPath = folder.Write("ramrun.lod", ramrunText);
        if (!engine.Load_Lod_File_Params(fwPath))
            return false;
        engine.fwLod.cs_Name = "FW";
        engine.fwLod.cs_Path = fwPath;
        engine.ramrunLod.cs_Name = "RamRun";
        engine.ramrunLod.cs_Path = ramrunPath;
        if (!engine.Load_Lod_File(&engine.fwLod) || !engine.Load_Lod_File(&engine.ramrunLod))
            return false;
        engine.bytesTotal = engine.fwLod.dw_File_Size + engine.ramrunLod.dw_File_Size;
        return true;
    }

    void Install(modemsim::RdaDeviceOptions options) { device = modemsim::RdaDevice::Install(*sim, std::move(options)); }

    std::vector<std::string> Notices()
    {
        std::lock_guard lock(mutex);
        return notices;
    }

    // Checks what every run ends with, and that no report is tagged with another channel.
    void ExpectEndOfRun(int result, const std::string& lastText)
    {
        auto texts = sink.Texts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.front(), "Waiting......");
        EXPECT_EQ(texts.back(), lastText);
        if (result != 0) {
            EXPECT_EQ(engine.statusText, lastText);
            for (const auto& t : texts)
                EXPECT_EQ(t.rfind("PASS", 0), std::string::npos) << t;
        }
        EXPECT_FALSE(engine.busy.load());
        EXPECT_EQ(engine.stopRequest.load(), -1);
        EXPECT_FALSE(engine.comSimple.opened);
        EXPECT_EQ(engine.rxPkt.ucp_Buff, nullptr);
        for (const auto& report : sink.Reports())
            EXPECT_EQ(report.channel, kChannel);
    }

    RdaTempFolder folder;
    std::unique_ptr<modemsim::ModemSim> sim;
    std::shared_ptr<modemsim::RdaDevice> device;
    RecordingEngineSink sink;
    CDownload_RDA engine;
    std::mutex mutex;
    std::vector<std::string> notices;
    std::vector<int> pauses;
};

// A small loader: two phases in the chip's RAM, lines in CR LF as the chip maker's tools write them.
inline std::vector<LodPhase> RamrunPhases()
{
    return {{0x81C10000, RandomWords(2500, 11), {}}, {0x81C20000, RandomWords(40, 12), {}}};
}

}  // namespace corv::kestrow::testing
