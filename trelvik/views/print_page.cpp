/*
 * Builds the printed page as lists of texts, rules and pictures at fixed places, without drawing
 * anything. LayoutPrintPage hands one PrintPage through the routines, and each appends its own
 * part. The measuring function supplies the text sizes used for right alignment, for wrapping and
 * cutting off the notes, and for placing the footer texts side by side.
 */
#include "trelvik/views/print_page.h"

#include <iomanip>
#include <locale>
#include <sstream>

#include "trelvik/views/structure_table.h"
#include "trelvik/views/view_text.h"

namespace trelvik {
namespace {

constexpr int kRightEdge = 750;
// Notes start at 40, so a full line ends by 730, short of the box's right edge at 750.
constexpr int kNotesWrapWidth = 690;
constexpr int kFooterWidth = 710;

constexpr const char* kZoLabel = "Impedance (Zo):";                  // 33010
constexpr const char* kDifferentialZoLabel = "Differential Impedance:";  // 33064
constexpr const char* kPlaneText = "Plane";

// The length in bytes of the UTF-8 character that starts at `at`; a stray byte counts as one.
std::size_t CharLength(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte announces the length, so 0xE2 stands for three bytes. The checks below fall
    // back to one byte when the text ends too soon or a following byte is no continuation byte, so
    // a caller never steps past the end.
    std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (at + n > text.size()) return 1;
    for (std::size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
    return n;
}

// Both are views into the notes text, which must outlive them. A line break that ended the line is
// in neither.
struct CutLine {
    std::string_view line;
    std::string_view rest;
};

// The next line of the notes: as many characters as fit in the wrap width, broken after the last
// space when there is one; a line break ends the line early.
CutLine CutNotesLine(std::string_view text, const MeasureText& measure)
{
    std::size_t end = 0;  // bytes of the first i characters
    while (end < text.size()) {
        const std::size_t next = end + CharLength(text, end);
        if (measure(PrintFont::Print, text.substr(0, next)).cx > kNotesWrapWidth) {
            // The search includes the character that overflowed. If that is itself a space, it
            // stays at the end of this line and the next line starts with the word after it.
            const std::size_t space = text.substr(0, next).rfind(' ');
            if (space != std::string_view::npos) return {text.substr(0, space + 1), text.substr(space + 1)};
            // Not even one character fits: it goes on a line of its own, so the text always advances.
            if (end == 0) end = next;
            return {text.substr(0, end), text.substr(end)};
        }
        const char c = text[end];
        if (c == '\r' || c == '\n') {
            // CR LF, a lone LF (as the notes edit keeps them here) or a lone CR end a line.
            std::size_t skip = 1;
            if (c == '\r' && next < text.size() && text[next] == '\n') skip = 2;
            // At least one byte is skipped, so a blank line comes back as an empty line and the
            // text still advances.
            return {text.substr(0, end), text.substr(end + skip)};
        }
        end = next;
    }
    return {text, {}};
}

}  // namespace

const PrintBranding& DefaultBranding()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const PrintBranding branding{
        {"Kelson Engineering", "Controlled Impedance", "Design Tools"},
        {"Kelson Engineering", "  -  ", "Trelvik Impedance Calculator", "  -  "},
        {"Part of the Corvane module toolbox.", " ", "Questions and reports:", " ",
         "through the toolbox's issue tracker"},
    };
    return branding;
}

std::string FormatPrintDate(const std::tm& when)
{
    std::ostringstream out;
    // The month name follows the stream's locale; the classic one keeps it English whatever the
    // global locale is.
    out.imbue(std::locale::classic());
    out << std::put_time(&when, "%B %d, %Y");
    return out.str();
}

const char* PrintLabel(Dim dim)
{
    switch (dim) {
    case Dim::H: return "Height (H):";                // 33003
    case Dim::H1: return "Height (H1):";              // 33004
    case Dim::W: return "Track Width (W):";           // 33005
    case Dim::W1: return "Track Width (W1):";         // 33006
    case Dim::T: return "Thickness (T):";             // 33007
    case Dim::S: return "Separation (S):";            // 33008
    case Dim::Er: return "Dielectric Constant (Er):";  // 33009
    case Dim::W2: return "Ground Width (W2):";
    case Dim::W3: return "Ground Width (W3):";
    }
    return "";
}

void PrintPageHeader(PrintPage& page, const std::tm& now, const MeasureText& measure)
{
    page.texts.push_back({PrintFont::Print, kPrintTitle, 30, -30});
    std::string date = FormatPrintDate(now);
    // Measured before the string is moved into the page, as the right-aligned x depends on it.
    const int width = measure(PrintFont::Print, date).cx;
    page.texts.push_back({PrintFont::Print, std::move(date), kRightEdge - width, -30});
}

// The negative height makes the picture run from -100 down to -350.
void PrintStructureBitmap(PrintPage& page) { page.bitmaps.push_back({PrintedPicture::Structure, 30, -100, 406, -250}); }

void PrintRule(PrintPage& page, int x1, int y1, int x2, int y2, int width)
{
    page.rules.push_back({x1, y1, x2, y2, width});
}

void PrintBody(PrintPage& page, const PrintContent& content)
{
    const StructureInfo& info = Structure(content.structure);
    // Input rows step down by 30 from here, so the fifth lies at -220. The rules and results below
    // have fixed places and do not move with the number of rows.
    int y = -100;
    for (Dim dim : info.inputs) {
        // With the plane box on, the calculation derives W2 and W3 itself, so the page says
        // "Plane" instead of showing typed widths that were not used.
        const bool planeRow = info.coplanar && content.inputs.plane && (dim == Dim::W2 || dim == Dim::W3);
        page.texts.push_back({PrintFont::Print, PrintLabel(dim), 460, y});
        page.texts.push_back({PrintFont::Print, planeRow ? std::string(kPlaneText) : content.inputs[dim], 670, y});
        y -= 30;
    }
    PrintRule(page, 460, -385, 750, -385, 2);
    page.texts.push_back({PrintFont::Print, info.differential ? kDifferentialZoLabel : kZoLabel, 460, -400});
    page.texts.push_back({PrintFont::Print, content.zo, 670, -400});
    page.texts.push_back({PrintFont::Print, DelayLabel(content.imperialUnits), 460, -430});
    page.texts.push_back({PrintFont::Print, content.shownDelay, 670, -430});
    PrintRule(page, 460, -460, 750, -460, 2);
}

void PrintNotesBox(PrintPage& page, std::string_view label, std::string_view text, int top, int bottom,
                   const MeasureText& measure)
{
    page.texts.push_back({PrintFont::Print, std::string(label), 40, top});
    const TextExtent labelSize = measure(PrintFont::Print, label);
    const int lw = labelSize.cx;
    const int lh = labelSize.cy;
    const int yb = top - lh / 2;  // the top edge runs through the middle of the label
    // The top edge is drawn in two pieces that leave a gap for the label: the text starts at 40
    // and the gap reaches 5 units beyond it on either side.
    PrintRule(page, 30, yb, 35, yb, 1);
    PrintRule(page, lw + 45, yb, kRightEdge, yb, 1);
    PrintRule(page, 30, bottom, kRightEdge, bottom, 1);
    PrintRule(page, 30, yb, 30, bottom, 1);
    PrintRule(page, kRightEdge, yb, kRightEdge, bottom, 1);

    int n = 0;
    std::string_view rest = text;
    while (!rest.empty()) {
        const CutLine cut = CutNotesLine(rest, measure);
        rest = cut.rest;
        const int h = measure(PrintFont::Print, cut.line).cy;
        // What no longer fits above the bottom edge is left out.
        if (yb - lh - (n + 1) * h <= bottom + lh) break;
        page.texts.push_back({PrintFont::Print, std::string(cut.line), 40, yb - lh - n * h});
        ++n;
    }
}

void PrintLogoBlock(PrintPage& page, int y, const PrintBranding& branding, const MeasureText& measure)
{
    page.bitmaps.push_back({PrintedPicture::Logo, 30, y, 180, -60});
    // Lines step down by 20. Taglines after the third are ignored, and fewer than three are fine.
    for (std::size_t i = 0; i < branding.taglines.size() && i < 3; ++i) {
        const std::string& text = branding.taglines[i];
        page.texts.push_back(
            {PrintFont::Logo, text, kRightEdge - measure(PrintFont::Logo, text).cx, y - 20 * static_cast<int>(i)});
    }
}

void PrintPageFooter(PrintPage& page, int y, const PrintBranding& branding, const MeasureText& measure)
{
    const std::vector<std::string>* lines[] = {&branding.footerLine0, &branding.footerLine1};
    for (int k = 0; k < 2; ++k) {
        const std::vector<std::string>& texts = *lines[k];
        // An empty line has no first text to measure. Skipping it leaves the other line at its
        // usual place.
        if (texts.empty()) continue;
        const int h = measure(PrintFont::Footer, texts.front()).cy;
        // The second line drops by its own first text's height plus 3: with a height of 12 and y
        // at -680 it lies at -695.
        const int lineY = y - k * (h + 3);
        int running = 0;
        for (const std::string& text : texts) {
            const int w = measure(PrintFont::Footer, text).cx;
            // The first text that does not fit ends the line, even if a later one is short enough.
            // A total of exactly 710 still fits.
            if (running + w > kFooterWidth) break;
            page.texts.push_back({PrintFont::Footer, text, 30 + running, lineY});
            running += w;
        }
    }
}

PrintPage LayoutPrintPage(const PrintContent& content, const std::tm& now, const PrintBranding& branding,
                          const MeasureText& measure)
{
    // The parts take their places from constants, not from where the part before ended, so the
    // order of the calls only sets the order within the lists.
    PrintPage page;
    PrintPageHeader(page, now, measure);
    PrintStructureBitmap(page);
    PrintBody(page, content);
    PrintNotesBox(page, kNotesLabel, content.notes, kNotesTop, kNotesBottom, measure);
    PrintLogoBlock(page, kLogoTop, branding, measure);
    PrintPageFooter(page, kFooterTop, branding, measure);
    return page;
}

}  // namespace trelvik
