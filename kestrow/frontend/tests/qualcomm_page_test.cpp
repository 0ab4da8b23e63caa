// The single-port page with the real Qualcomm engine: the operator's package of each kind is listed as the
// engine sorted it, or refused with the engine's text in red and no Start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kestrow/frontend/example_page_logic.h"
#include "kestrow/frontend/tests/test_files.h"
#include "platform/profile.h"

namespace fs = std::filesystem;

namespace corv::kestrow {
namespace {

using test_files::WriteFile;

// Writes one name and img_name pair per partition, in the order given. Nothing is escaped, so
// names must be free of XML markup characters. An empty list still gives a well-formed document
// with a bare root element.
std::string Xml(const std::vector<std::pair<std::string, std::string>>& partitions)
{
    std::string xml = "<partitions>\n";
    for (const auto& [name, image] : partitions)
        xml += "<name length=\"8\" type=\"string\">" + name + "</name>\n<img_name type=\"string\">" + image +
               "</img_name>\n";
    return xml + "</partitions>\n";
}

struct PackageCase {
    // Becomes the test's name suffix, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // relative path, content
    std::string loaded;
    std::string status;                   // empty: loaded
    // Compared in order; a refused case leaves it empty and it is not checked.
    std::vector<std::string> rowNames;    // the list, when loaded
};

class QualcommPage : public ::testing::TestWithParam<PackageCase> {};

// Each case builds its package in a fresh temporary folder, points the main ini at one file of it
// and reloads the page, then checks the display alone.
TEST_P(QualcommPage, PackageListedOrRefused)
{
    const PackageCase& c = GetParam();
    // mkdtemp replaces the XXXXXX in place, so the path must be a mutable string, and `dir` holds
    // the real folder name afterwards.
    std::string dir = (fs::temp_directory_path() / "kestrow-qcpage-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(dir.data()));
    for (const auto& [file, text] : c.files)
        WriteFile(fs::path(dir) / file, text);
    // Declared before the page that takes it by reference, so it is destroyed after the page.
    auto factory = MakeDefaultEngineFactory();
    CExamplePageLogic page(*factory);
    page.AttachEngines(&page);
    page.m_strMainIni = dir + "/MainConfig.ini";
    page.m_strParamsIni = dir + "/Params_Main.ini";
    page.m_strToolDir = dir;
    // One fixed port stands in for the machine's own, so the outcome does not hang on the hardware
    // present.
    page.portLister = [](std::vector<PortChoice>* list, int) {
        *list = {{1, "/dev/ttyS0"}};
        return true;
    };
    // Must be written before ReloadPage, which picks the package up from this ini entry.
    ASSERT_TRUE(WriteProfileString(page.m_strMainIni, "Main", "Scat_Cfg_File_Path", dir + "/" + c.loaded));
    page.ReloadPage();
    if (c.status.empty()) {
        EXPECT_NE(page.display.statusColor, kColorFail) << page.display.status;
        EXPECT_TRUE(page.display.IsEnabled(IDC_BTN_START));
        std::vector<std::string> names;
        for (const FileRow& row : page.display.rows)
            names.push_back(row.name);
        // The order matters: the Streaming9x07 XML names SBL, MIBIB, TZ, yet the list must show
        // MIBIB, TZ, SBL after the two programmers.
        EXPECT_EQ(names, c.rowNames);
    } else {
        EXPECT_EQ(page.display.status, c.status);
        EXPECT_EQ(page.display.statusColor, kColorFail);
        EXPECT_FALSE(page.display.IsEnabled(IDC_BTN_START));
    }
    fs::remove_all(dir);
}

// The loaded file need not be a programmer: the Dmss6695 case loads amss.mbn and still expects
// both programmers listed first. The two refused cases each leave out one needed file, and the
// status must name it.
INSTANTIATE_TEST_SUITE_P(
    Kinds, QualcommPage,
    ::testing::Values(
        PackageCase{"Streaming9x07",
                    {{"pkg/ENPRG9x07.mbn", "e"},
                     {"pkg/NPRG9x07.mbn", "n"},
                     {"pkg/partition_nand.xml",
                      Xml({{"0:SBL", "sbl1.mbn"}, {"0:MIBIB", "partition.mbn"}, {"0:TZ", "tz.mbn"}})},
                     {"pkg/sbl1.mbn", "s"},
                     {"pkg/partition.mbn", "p"},
                     {"pkg/tz.mbn", "t"}},
                    "pkg/NPRG9x07.mbn",
                    "",
                    {"ENPRG9X07", "NPRG9X07", "0:MIBIB", "0:TZ", "0:SBL"}},
        PackageCase{"Dmss6695",
                    {{"pkg/ENPRG6695.hex", ":00000001FF\n"},
                     {"pkg/NPRG6695.hex", ":00000001FF\n"},
                     {"pkg/partition.mbn", "p"},
                     {"pkg/amss.mbn", "a"}},
                    "pkg/amss.mbn",
                    "",
                    {"ENPRG6695", "NPRG6695", "PARTITION", "AMSS"}},
        PackageCase{"FirehoseWithoutPatch",
                    {{"pkg/prog_emmc_firehose_8953.mbn", "f"}, {"pkg/rawprogram_unsparse.xml", "r"}},
                    "pkg/prog_emmc_firehose_8953.mbn",
                    "FAIL, No patch0 file!",
                    {}},
        PackageCase{"Streaming9x06WithoutNormalProgrammer",
                    {{"pkg/ENPRG9x06.mbn", "e"}, {"pkg/partition_nand.xml", Xml({})}},
                    "pkg/ENPRG9x06.mbn",
                    "FAIL, No NPRG9x06.mbn file!",
                    {}}),
    [](const ::testing::TestParamInfo<PackageCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corv::kestrow
