// The partition XML of a streaming firmware package, as the MDM chips' package scan reads it: any file fills
// the image items or is refused with a reason, for chips that keep the file's order and for those that
// place images by name; an item is filled only with a name and a file of the package's folder.
#include "fuzz/fuzz_support.h"
#include "kestrow/engines/common/notice.h"
#include "kestrow/engines/qualcomm/download_qualcomm.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace corv::kestrow;

namespace {

const std::string& XmlPath()
{
    std::error_code ec;
    static const std::filesystem::path folder =
        std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                       : std::filesystem::temp_directory_path();
    static const std::string path =
        (folder / ("corv_fuzz_partition_" + std::to_string(::getpid()) + ".xml")).string();
    return path;
}

void CheckItem(const QC_FILE_ITEM& item)
{
    if (!item.present)
        return;
    FUZZ_CHECK(!item.name.empty(), "an image item has its partition's name");
    FUZZ_CHECK(item.path.rfind("/pkg/", 0) == 0 && item.path.size() > 5, "an image item names a file of the package");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        SetNoticeHandler([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    const std::string& path = XmlPath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (std::int32_t chip : {QC_BB_9X07, QC_BB_9X06}) {
        CDownload_Qualcomm engine;
        engine.bbChip = chip;
        if (!engine.Load_Partition_Xml_Data(path, "/pkg")) {
            FUZZ_CHECK(!engine.statusText.empty(), "a refused file says why");
            continue;
        }
        CheckItem(engine.partitionItem);
        CheckItem(engine.efsItem);
        for (const QC_FILE_ITEM& item : engine.imageTable)
            CheckItem(item);
    }
    return 0;
}
