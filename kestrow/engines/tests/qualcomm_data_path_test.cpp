// A DMSS package with a large image written at full speed: every block reaches the module once, byte for
// byte, with nothing lost or written twice.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kestrow/engines/common/notice.h"
#include "kestrow/engines/tests/qualcomm_fixture.h"

namespace corv::kestrow::qualcomm_data_path_test {
namespace {

constexpr int kCom = 243;

TEST(QualcommDataPath, LargeImageArrivesOnceAndWhole)
{
    std::vector<std::string> notices;
    SetNoticeHandler([&](const std::string& text) { notices.push_back(text); });
    testing::TempFolder folder("data-path");
    // An image size that is no multiple of the block, so the last block is a short one.
    testing::Package package = testing::MakePackage(folder.path / "pkg", 0, (8u << 20) + 333, false);
    ASSERT_FALSE(package.emergencyRam.empty()) << "srec_cat";
    modemsim::DmssModuleOptions options;
    options.device.dmssBlockSize = 4096;
    options.device.streamBlockSize = 1024;
    auto module = modemsim::DmssModule::Open((folder.path / "usb-0:1.5:1.0").string(), options);
    ASSERT_TRUE(module) << module.error().text;
    RecordingEngineSink sink;
    CDownload_Qualcomm engine;
    testing::AimAtPort(engine, sink, 1, kCom, (*module)->LinkPath(), 921600);
    ASSERT_TRUE(testing::LoadForDownload(engine, package, folder.path.string())) << engine.statusText;
    EXPECT_EQ(engine.Download_FW(), 0) << engine.statusText;

    modemsim::DmssDevice& device = (*module)->Device();
    const auto images = device.Images();
    ASSERT_EQ(images.size(), 4u);
    std::uint64_t imageBytes = 0;
    const char* names[] = {"dbl.mbn", "fsbl.mbn", "osbl.mbn", "amss.mbn"};
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_TRUE(images[i].bytes == package.images[names[i]]) << names[i];
        imageBytes += package.images[names[i]].size();
    }
    EXPECT_EQ(device.StreamBytes(), imageBytes) << "a block was written more than once";
    EXPECT_EQ(device.BadFrames(), 0);
    EXPECT_TRUE(notices.empty()) << notices.front();
    SetNoticeHandler({});
    ::unsetenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str());
}

}  // namespace
}  // namespace corv::kestrow::qualcomm_data_path_test
