// The printed page of a calculation, laid out without a device: every text, rule and picture with its
// place in 0.01 inch, x to the right and y upwards from the top left corner of the printable area, so
// the whole page lies at negative y. A printer or preview draws the list; texts are placed by their
// top left corner. Text widths come from the device through a measuring function.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "trelvik/views/calc_request.h"

namespace trelvik {

inline constexpr const char* kPrintTitle = "Kelson Trelvik - Differential Controlled Impedance Calculator";  // 33065
inline constexpr const char* kNotesLabel = "Notes:";  // 33058
inline constexpr int kNotesTop = -480;
inline constexpr int kNotesBottom = -590;
inline constexpr int kLogoTop = -610;
inline constexpr int kFooterTop = -680;

// The three print fonts: the page's text, the footer, the logo block.
enum class PrintFont { Print, Footer, Logo };

struct TextExtent {
    int cx = 0;
    int cy = 0;
};
using MeasureText = std::function<TextExtent(PrintFont, std::string_view)>;

struct PrintedText {
    PrintFont font;
    std::string text;
    int x;
    int y;
};
struct PrintedRule {
    int x1, y1, x2, y2;
    int width;
};
enum class PrintedPicture { Structure, Logo };
struct PrintedBitmap {
    PrintedPicture picture;
    int left, top, width, height;  // height negative: downwards
};

struct PrintPage {
    std::vector<PrintedText> texts;
    std::vector<PrintedRule> rules;
    std::vector<PrintedBitmap> bitmaps;
};

// What a view puts on its page: its inputs' texts, the results as shown, the notes, the delay unit.
struct PrintContent {
    int structure = 0;
    FormInputs inputs;  // with the coplanar boxes
    std::string zo;
    std::string shownDelay;
    std::string notes;
    bool imperialUnits = true;
};

// The deployment's own texts of the logo block and the footer.
struct PrintBranding {
    std::vector<std::string> taglines;     // three lines, right-aligned
    std::vector<std::string> footerLine0;  // placed side by side from the left
    std::vector<std::string> footerLine1;
};
const PrintBranding& DefaultBranding();

// "%B %d, %Y" in the C locale: June 08, 2000.
std::string FormatPrintDate(const std::tm& when);

// The routines of the page, each adding its part to `page`.
void PrintPageHeader(PrintPage& page, const std::tm& now, const MeasureText& measure);
void PrintStructureBitmap(PrintPage& page);
void PrintRule(PrintPage& page, int x1, int y1, int x2, int y2, int width);
void PrintBody(PrintPage& page, const PrintContent& content);
void PrintNotesBox(PrintPage& page, std::string_view label, std::string_view text, int top, int bottom,
                   const MeasureText& measure);
void PrintLogoBlock(PrintPage& page, int y, const PrintBranding& branding, const MeasureText& measure);
void PrintPageFooter(PrintPage& page, int y, const PrintBranding& branding, const MeasureText& measure);

// The whole page of a view, printed at `now`.
PrintPage LayoutPrintPage(const PrintContent& content, const std::tm& now, const PrintBranding& branding,
                          const MeasureText& measure);

// The label of an input on the printed page.
const char* PrintLabel(Dim dim);

}  // namespace trelvik
