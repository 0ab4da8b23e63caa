// A download stopped by its window (the window is closing) gives up in the middle of its data step instead of
// sending the rest of the file.
#include "fota/pellam_messages.h"
#include "fota/upgrade_worker.h"
#include "temp_dir.h"
#include "tools/modem-sim/pellam_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace corv::fota {
namespace {

TEST(UpgradeWorkerStop, StopEndsARunningDownloadAtItsNextBlock)
{
    testing::TempDir dir;
    const std::string file = dir.Write("fw.bin", std::string(256 * 1024, '\x5A'));
    auto sim = modemsim::ModemSim::Open();
    ASSERT_TRUE(sim) << sim.error().text;
    // Paced at 115200 baud the image takes over 20 s, so the stop lands in the data step.
    modemsim::PellamDeviceOptions options;
    options.baud = 115200;
    auto device = modemsim::PellamDevice::Install(**sim, options);
    constexpr int kCom = 212;
    ::setenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str(), (*sim)->SlavePath().c_str(), 1);

    RecordingTarget view;
    CUpgradeWorker worker;
    worker.SetOwner(&view, 1);
    worker.SetComNumber(kCom);
    worker.SetBaudRate(115200);
    worker.SetBlockSize(1024);
    worker.SetFilePath(file);
    bool passed = true;
    std::thread run([&] { passed = worker.Run(); });
    const bool downloading = view.WaitUntil(
        [](const std::vector<Message>& messages) {
            for (const auto& m : messages)
                if (m.id == WM_SHOW_MESSAGE && m.data.rfind("Download ", 0) == 0)
                    return true;
            return false;
        },
        std::chrono::seconds(60));
    worker.Stop();
    run.join();
    ::unsetenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str());
    ASSERT_TRUE(downloading);
    EXPECT_FALSE(passed);
    const auto messages = view.MessagesWithId(WM_SHOW_MESSAGE);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().data, "COM:212 BR:115200 CMD DL Data Fail! [Stopped]");
    EXPECT_LT(device->Image().size(), 256u * 1024u);
    EXPECT_EQ(device->Requests(modemsim::PellamStep::End), 0);
}

}  // namespace
}  // namespace corv::fota
