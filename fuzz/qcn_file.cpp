// QCN files of the program's own NV library and programmer files checked at load: any bytes are read or
// refused without fault; a QCN file that is read writes back byte for byte.
#include "fuzz/fuzz_support.h"
#include "kestrow/engines/qualcomm/hex_programmer.h"
#include "kestrow/engines/qualcomm/qmsl_own.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

using namespace corv::kestrow;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto folder = std::filesystem::temp_directory_path();
    const std::string path = (folder / ("fuzz-qcn-" + std::to_string(::getpid()) + ".qcn")).string();
    const std::string copy = path + ".again";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::vector<QCN_RECORD> records;
    const QcnResultCode code = Read_Qcn_File(path, &records);
    FUZZ_CHECK(code == kQcnOk || code == kQcnFileMalformed, "a file that exists is read or refused as malformed");
    FUZZ_CHECK(code == kQcnOk || records.empty(), "a refused file gives no records");
    if (code == kQcnOk) {
        FUZZ_CHECK(Write_Qcn_File(copy, records), "records read can be written");
        std::ifstream in(copy, std::ios::binary);
        const std::string again((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        FUZZ_CHECK(again == std::string(reinterpret_cast<const char*>(data), size), "a read file writes back as it was");
    }
    std::string why;
    if (!Check_Hex_File(path, &why))
        FUZZ_CHECK(!why.empty(), "a refused programmer file says why");
    std::error_code ec;
    std::filesystem::remove(path, ec);
    std::filesystem::remove(copy, ec);
    return 0;
}
