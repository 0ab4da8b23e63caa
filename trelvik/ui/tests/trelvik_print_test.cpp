// A structure view's page printed into a PDF file (a PDF surface as the print device, 72 points to the
// inch, letter paper), then read back with
// the PDF tools: pdftotext for the texts and their order (title, date of printing, rows, wrapped and
// cut-off notes, footer), pdftoppm for a picture of the page whose rules are measured.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/cmndata.h>
#include <wx/image.h>
#include <wx/dcgraph.h>
#include <wx/graphics.h>
#include <wx/print.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/wx/testing/window_test.h"
#include "trelvik/ui/calc_printout.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trelvik {
namespace {

std::filesystem::path OutputDir()
{
    const std::filesystem::path dir = corv::test::TestOutputDir() / "trelvik-print";
    std::filesystem::create_directories(dir);
    return dir;
}

// Runs a tool from PATH and waits for its end; true when it exited with 0. Spawned and reaped directly: a
// synchronous wxExecute learns of the child's end from a SIGCHLD handler, which ThreadSanitizer holds back
// while the caller blocks in select, so the wait never ended there.
bool RunTool(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Prints the page to a PDF file: the printout draws on a device of 72 pixels per inch, as the printing
// system hands it a PDF page.
bool PrintToPdf(const PrintContent& content, const std::filesystem::path& pdf)
{
    CPrintFonts fonts;
    fonts.CreatePrintFonts();
    CCalcPrintout printout(content, fonts);
    std::filesystem::remove(pdf);
    constexpr int kWidth = 612, kHeight = 792;  // letter paper in points
    cairo_surface_t* surface = cairo_pdf_surface_create(pdf.string().c_str(), kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    bool printed = false;
    {
        wxGCDC dc(wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(cr));
        printout.SetDC(&dc);
        printout.SetPPIPrinter(72, 72);
        printout.SetPageSizePixels(kWidth, kHeight);
        int minPage = 0, maxPage = 0, from = 0, to = 0;
        printout.GetPageInfo(&minPage, &maxPage, &from, &to);
        printed = minPage == 1 && maxPage == 1 && printout.HasPage(1) && !printout.HasPage(2);
        printout.OnBeginPrinting();
        printed = printout.OnBeginDocument(1, 1) && printed;
        printed = printout.OnPrintPage(1) && printed;
        printout.OnEndDocument();
        printout.OnEndPrinting();
        printout.SetDC(nullptr);
    }
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    printed = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && printed;
    cairo_surface_destroy(surface);
    return printed && printout.PagesDrawn() == 1;
}

PrintContent SampleContent(std::string notes)
{
    PrintContent content;
    content.structure = 6;  // edge-coupled embedded microstrip
    for (const auto& [dim, text] : {std::pair{Dim::H, "10"}, {Dim::H1, "3"}, {Dim::W, "5"}, {Dim::W1, "6"},
                                    {Dim::S, "8"}, {Dim::T, "1.4"}, {Dim::Er, "4.2"}})
        content.inputs.dims.at(static_cast<std::size_t>(DimSlot(dim))) = text;
    content.zo = "97.31";
    content.shownDelay = "158.27";
    content.imperialUnits = true;
    content.notes = std::move(notes);
    return content;
}

std::string Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return FormatPrintDate(local);
}

// Lengths of the dark horizontal runs of each row of a page image, for runs of at least `min` pixels.
std::vector<std::pair<int, int>> LongDarkRuns(const wxImage& image, int min)
{
    std::vector<std::pair<int, int>> runs;  // (row, length)
    for (int y = 0; y < image.GetHeight(); ++y) {
        int run = 0, longest = 0;
        for (int x = 0; x < image.GetWidth(); ++x) {
            run = image.GetRed(x, y) < 128 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        if (longest >= min) runs.emplace_back(y, longest);
    }
    return runs;
}

TEST(TrelvikPrint, PageInAPdfShowsTheLayout)
{
    // Five lines of notes: the box holds three, the rest is cut off without a mark. The first line
    // is long enough to wrap.
    const std::string longLine = "The first note is a long sentence that goes on and on until it no longer fits "
                                 "the width of the notes box and wraps";
    const std::filesystem::path pdf = OutputDir() / "page.pdf";
    ASSERT_TRUE(PrintToPdf(SampleContent(longLine + "\nsecond note\nthird note\nfourth note"), pdf));
    ASSERT_EQ(ReadFile(pdf).rfind("%PDF", 0), 0u) << "a PDF file";

    ASSERT_TRUE(RunTool({"pdftotext", "-layout", pdf.string(), (OutputDir() / "page.txt").string()}));
    const std::string text = ReadFile(OutputDir() / "page.txt");
    std::vector<std::string> inOrder = {
        "Kelson Trelvik - Differential Controlled Impedance Calculator", Today(),
        "Height (H):", "10", "Height (H1):", "3", "Track Width (W):", "5", "Track Width (W1):", "6",
        "Separation (S):", "8", "Thickness (T):", "1.4", "Dielectric Constant (Er):", "4.2",
        "Differential Impedance:", "97.31", "Delay (ps/in):", "158.27",
        "Notes:", "The first note is a long sentence", "wraps", "second note",
        "Kelson Engineering", "Part of the Corvane module toolbox."};
    std::size_t at = 0;
    for (const std::string& s : inOrder) {
        const std::size_t found = text.find(s, at);
        ASSERT_NE(found, std::string::npos) << "'" << s << "' after offset " << at << " in\n" << text;
        at = found + s.size();
    }
    EXPECT_EQ(text.find("third note"), std::string::npos) << "cut off below the last line that fits";
    EXPECT_EQ(text.find("fourth note"), std::string::npos);

    // A picture of the page at 100 dpi: one pixel is one unit of the layout.
    const std::filesystem::path png = OutputDir() / "page";
    ASSERT_TRUE(RunTool({"pdftoppm", "-png", "-r", "100", "-singlefile", pdf.string(), png.string()}));
    wxImage page;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    ASSERT_TRUE(page.LoadFile(png.string() + ".png", wxBITMAP_TYPE_PNG));
    EXPECT_EQ(page.GetWidth(), 850);  // letter paper
    // The long rules: the notes box's top (720 minus the label's gap) and bottom edges (720), and the two
    // rules of the body (290), 75 units apart.
    std::vector<int> bodyRules, boxEdges;
    for (const auto& [row, length] : LongDarkRuns(page, 250)) {
        if (length >= 280 && length <= 300) bodyRules.push_back(row);
        if (length >= 700 && length <= 730) boxEdges.push_back(row);
    }
    ASSERT_FALSE(bodyRules.empty());
    ASSERT_FALSE(boxEdges.empty());
    EXPECT_NEAR(bodyRules.back() - bodyRules.front(), 75, 3);
    EXPECT_NEAR(boxEdges.front() - bodyRules.front(), 590 - 385, 3);
}

TEST(TrelvikPrint, EmptyNotesGiveTheEmptyFrame)
{
    const std::filesystem::path pdf = OutputDir() / "empty-notes.pdf";
    ASSERT_TRUE(PrintToPdf(SampleContent(""), pdf));
    ASSERT_TRUE(RunTool({"pdftotext", "-layout", pdf.string(), (OutputDir() / "empty-notes.txt").string()}));
    const std::string text = ReadFile(OutputDir() / "empty-notes.txt");
    const std::size_t notes = text.find("Notes:");
    ASSERT_NE(notes, std::string::npos);
    const std::size_t logo = text.find("Kelson Engineering", notes);
    ASSERT_NE(logo, std::string::npos);
    std::string between;
    for (std::size_t i = notes + 6; i < logo; ++i)
        if (!std::isspace(static_cast<unsigned char>(text[i]))) between += text[i];
    EXPECT_EQ(between, "") << "nothing inside the box";
}

}  // namespace
}  // namespace trelvik
