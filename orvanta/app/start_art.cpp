/*
 * Draws the start guide's pictures and button faces at run time and synthesises its hover sound,
 * so none of them is loaded from a file. StartPicture picks a drawing function by id; a page
 * function creates a Page, draws on its DC between header and band, and returns the bitmap through
 * Done. Text whose height depends on the font is placed by the y that DrawWrapped returns.
 * StartSound builds a complete WAV image in memory.
 */
#include "orvanta/app/start_art.h"

#include "orvanta/app/start_guide.h"

#include <wx/dcmemory.h>
#include <wx/image.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace corv {

namespace {

// Colours shared by the pages and the button faces: the buttons stand on the band at the foot of every page,
// so their corners are painted in the band's colour.
const wxColour kHeader(32, 52, 96);
const wxColour kBand(32, 52, 96);
const wxColour kInk(28, 36, 56);
const wxColour kAccent(55, 55, 255);
const wxColour kPaper(244, 247, 252);
// Top of the foot band. Page content has to stay between y 66, where the header's accent line
// ends, and this y.
constexpr int kBandTop = 350;

// Asks for a font family, not a face, so the actual font and its widths depend on the platform;
// the text code measures instead of assuming widths.
wxFont Font(int points, bool bold = false)
{
    wxFontInfo info(points);
    info.Family(wxFONTFAMILY_SWISS);
    if (bold)
        info.Bold();
    return wxFont(info);
}

// Draws the text word-wrapped into the rectangle's width, from its top; gives the y below the last line.
int DrawWrapped(wxDC& dc, const wxString& text, const wxRect& box, const wxFont& font, const wxColour& colour)
{
    dc.SetFont(font);
    dc.SetTextForeground(colour);
    // Two pixels of spacing on top of the font's own height.
    const int lineHeight = dc.GetCharHeight() + 2;
    int y = box.y;
    wxString line;
    // Draws the collected line at the current y, moves y one line down and empties the line for
    // the next words.
    auto flush = [&] {
        dc.DrawText(line, box.x, y);
        y += lineHeight;
        line.clear();
    };
    wxString word;
    // The added space ends the last word inside the loop; without it, the \"cd\" of \"ab cd\"
    // would stay in word and never be drawn.
    const wxString words = text + " ";
    for (wxUniChar c : words) {
        if (c != ' ' && c != '\n') {
            word += c;
            continue;
        }
        if (!word.empty()) {
            const wxString tried = line.empty() ? word : line + " " + word;
            // Example: in a box 420 wide, a line of 400 that would grow to 450 with the next word
            // is drawn as it is, and the word opens the next line. A single word wider than the
            // box is not split but runs over the edge, since an empty line takes any word. The box
            // height is not checked.
            if (!line.empty() && dc.GetTextExtent(tried).x > box.width) {
                flush();
                line = word;
            } else {
                line = tried;
            }
            word.clear();
        }
        // A line break ends the current line early. Two breaks in a row leave no blank line,
        // because the second finds the line empty.
        if (c == '\n' && !line.empty())
            flush();
    }
    // The last line is seldom full, so the loop has not drawn it yet.
    if (!line.empty())
        flush();
    // With a box top of 84, a character height of 20 and three lines this is 84 + 3 * 22 = 150.
    // Text without words gives the box top back.
    return y;
}

// Centres both ways within the box and does not wrap.
void DrawCentred(wxDC& dc, const wxString& text, const wxRect& box, const wxFont& font, const wxColour& colour)
{
    dc.SetFont(font);
    dc.SetTextForeground(colour);
    dc.DrawLabel(text, box, wxALIGN_CENTER);
}

// A page: light paper with the title in a dark header and the band for the buttons at the foot.
class Page {
public:
    explicit Page(const wxString& title) : m_bitmap(kStartPageWidth, kStartPageHeight, 24), m_dc(m_bitmap)
    {
        m_dc.GradientFillLinear(wxRect(0, 0, kStartPageWidth, kStartPageHeight), wxColour(250, 252, 255),
                                wxColour(214, 224, 240), wxSOUTH);
        // With no outline the rectangles cover just their own area, so header, accent line and
        // band meet without a border.
        m_dc.SetPen(*wxTRANSPARENT_PEN);
        m_dc.SetBrush(wxBrush(kHeader));
        m_dc.DrawRectangle(0, 0, kStartPageWidth, 62);
        m_dc.SetBrush(wxBrush(kAccent));
        m_dc.DrawRectangle(0, 62, kStartPageWidth, 4);
        m_dc.SetBrush(wxBrush(kBand));
        m_dc.DrawRectangle(0, kBandTop, kStartPageWidth, kStartPageHeight - kBandTop);
        m_dc.SetFont(Font(10, true));
        m_dc.SetTextForeground(wxColour(150, 170, 210));
        m_dc.DrawText("Orvanta", 24, 8);
        // The title's box spans y 20 to 60, inside the header's 62 pixels and partly below the
        // small program name.
        DrawCentred(m_dc, title, wxRect(0, 20, kStartPageWidth, 40), Font(18, true), *wxWHITE);
    }
    // The reference is good only while the Page lives. Font, colours, pen and brush set on it stay
    // set for later drawing.
    wxDC& Dc() { return m_dc; }
    // A line at the band's left, beside the buttons.
    void Hint(const wxString& text)
    {
        m_dc.SetFont(Font(10));
        m_dc.SetTextForeground(wxColour(200, 212, 236));
        m_dc.DrawText(text, 24, kBandTop + 17);
    }
    wxBitmap Done()
    {
        // A bitmap should not be used elsewhere while it is selected into a memory DC, so it is
        // released first. Nothing may be drawn on the page after this.
        m_dc.SelectObject(wxNullBitmap);
        return m_bitmap;
    }

private:
    // Has to be declared before m_dc: members are initialised in declaration order, and m_dc
    // selects this bitmap in its constructor.
    wxBitmap m_bitmap;
    wxMemoryDC m_dc;
};

// Leaves its pen and brush set on the DC, which is why callers that draw lines afterwards set
// their own pen.
void Box(wxDC& dc, const wxRect& r, const wxColour& fill, const wxColour& edge, int radius = 6)
{
    dc.SetPen(wxPen(edge, 2));
    dc.SetBrush(wxBrush(fill));
    dc.DrawRoundedRectangle(r, radius);
}

// A PC and a module joined by a cable.
void DrawPcAndModule(wxDC& dc, int top)
{
    Box(dc, wxRect(70, top, 150, 100), wxColour(60, 70, 90), kInk);
    Box(dc, wxRect(80, top + 10, 130, 72), wxColour(210, 230, 255), wxColour(90, 110, 140), 2);
    dc.SetFont(Font(9));
    dc.SetTextForeground(kInk);
    dc.DrawText("AT+CSQ", 88, top + 16);
    dc.DrawText("+CSQ: 23,99", 88, top + 34);
    dc.DrawText("OK", 88, top + 52);
    Box(dc, wxRect(115, top + 100, 60, 10), wxColour(60, 70, 90), kInk, 2);
    dc.SetPen(wxPen(kAccent, 4));
    // Joins the PC's right edge (70 + 150 = 220) to the module's left edge at 480. With top at 150
    // the cable lies at y 200, within the module's span of 170 to 234.
    dc.DrawLine(220, top + 50, 480, top + 50);
    dc.SetFont(Font(10, true));
    dc.SetTextForeground(kAccent);
    dc.DrawText("serial port", 305, top + 26);
    Box(dc, wxRect(480, top + 20, 150, 64), wxColour(40, 110, 70), wxColour(20, 60, 40));
    dc.SetPen(wxPen(wxColour(20, 60, 40), 3));
    dc.DrawLine(610, top + 20, 610, top - 20);
    DrawCentred(dc, "module", wxRect(480, top + 20, 150, 64), Font(12, true), *wxWHITE);
}

wxBitmap Welcome()
{
    Page page("Welcome to Orvanta");
    wxDC& dc = page.Dc();
    DrawWrapped(dc,
                "The module assistant for developers: connect a cellular module to a serial port of this PC and "
                "work with it through AT commands.",
                wxRect(40, 84, 620, 60), Font(12), kInk);
    DrawPcAndModule(dc, 150);
    DrawWrapped(dc,
                "Module, SIM and network information, SMS, calls, data connections, positioning and scripts, each "
                "on a page of its own.",
                wxRect(40, 288, 620, 50), Font(11), kInk);
    page.Hint("Press Next to go on.");
    return page.Done();
}

wxBitmap FamilyChoice()
{
    Page page("Choose the module family");
    wxDC& dc = page.Dc();
    DrawWrapped(dc,
                "The family of your module sets the pages, the AT-command database, the command dialects and the "
                "audio commands until the program ends. Click your module's family:",
                wxRect(40, 84, 620, 80), Font(12), kInk);
    DrawWrapped(dc, "The family chosen is kept for the next start.", wxRect(40, 300, 620, 30), Font(11), kInk);
    page.Hint("Then press Next.");
    return page.Done();
}

// The page bar of the main window with the pages of a family, and what it is for.
wxBitmap Pages(const wxString& title, const std::vector<wxString>& pages)
{
    Page page(title);
    wxDC& dc = page.Dc();
    // Keeps the drawn bar above the band at 350. Eight rows of 30 plus 12 end at 78 + 252 = 330;
    // ten such rows would end at 390, but at 25 they end at 340.
    const int rowHeight = pages.size() > 8 ? 25 : 30;
    const int top = 78;
    Box(dc, wxRect(40, top, 170, rowHeight * int(pages.size()) + 12), wxColour(60, 80, 130), kInk);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Rows are 4 pixels shorter than their step, which leaves the gap between them.
        const wxRect row(48, top + 6 + int(i) * rowHeight, 154, rowHeight - 4);
        dc.SetPen(*wxTRANSPARENT_PEN);
        // The first row is highlighted, as the page bar would mark the current page.
        dc.SetBrush(wxBrush(i == 0 ? kAccent : wxColour(90, 110, 160)));
        dc.DrawRoundedRectangle(row, 3);
        DrawCentred(dc, pages[i], row, Font(10, true), *wxWHITE);
    }
    int y = DrawWrapped(dc,
                        "Pick a page in the page bar on the left of the main window; the page host shows it in "
                        "the middle.",
                        wxRect(240, 84, 420, 80), Font(12), kInk);
    // Starts 12 pixels below the first paragraph wherever that ended, so a wider font cannot make
    // the two overlap.
    y = DrawWrapped(dc,
                    "Each page sends its AT commands to the module and shows the replies. The Home page connects "
                    "to the module, SMS sends and reads messages, TCP/UDP and PPP open data connections, the AT "
                    "Command page sends stored commands and Tessel runs command scripts.",
                    wxRect(240, y + 12, 420, 160), Font(11), kInk);
    return page.Done();
}

wxBitmap HomeSerial()
{
    Page page("Connecting on the Home page");
    wxDC& dc = page.Dc();
    int y = DrawWrapped(dc,
                        "Choose the module's port and its rate with \"Serial port parameter set\", then press "
                        "Connect on the Home page.",
                        wxRect(40, 84, 620, 60), Font(12), kInk);
    y = DrawWrapped(dc,
                    "The program synchronises with \"AT\", sets up the module, checks that it belongs to the family "
                    "chosen, and shows module, SIM and network information.",
                    wxRect(40, y + 8, 620, 60), Font(11), kInk);
    Box(dc, wxRect(60, 232, 220, 80), *wxWHITE, kInk);
    DrawCentred(dc, "COM1  115200, 8N1", wxRect(60, 232, 220, 40), Font(11, true), kInk);
    DrawCentred(dc, "Connect", wxRect(110, 272, 120, 30), Font(11, true), kAccent);
    dc.SetPen(wxPen(kAccent, 4));
    // At y 272 the cable meets both boxes halfway up: 232 + 40 on the left and 240 + 32 on the
    // right.
    dc.DrawLine(280, 272, 440, 272);
    Box(dc, wxRect(440, 240, 200, 64), wxColour(40, 110, 70), wxColour(20, 60, 40));
    DrawCentred(dc, "GSM module", wxRect(440, 240, 200, 64), Font(12, true), *wxWHITE);
    return page.Done();
}

wxBitmap HomeUsb()
{
    Page page("Connecting to a module on USB");
    wxDC& dc = page.Dc();
    DrawWrapped(dc,
                "UMTS/HSPA and LTE modules offer several ports over one USB cable. Connect to the AT port on the "
                "Home page: the program finds the module's ports and sends its notices to the port in use.",
                wxRect(40, 84, 620, 80), Font(12), kInk);
    Box(dc, wxRect(460, 180, 180, 140), wxColour(40, 110, 70), wxColour(20, 60, 40));
    DrawCentred(dc, "module", wxRect(460, 180, 180, 40), Font(12, true), *wxWHITE);
    const char* const ports[] = {"AT port", "modem port", "NMEA port", "diagnostics port"};
    for (int i = 0; i < 4; ++i) {
        // The four ports start at y 186, 220, 254 and 288; the last ends at 316, clear of the
        // sentence at 326.
        const int py = 186 + i * 34;
        Box(dc, wxRect(60, py, 200, 28), *wxWHITE, i == 0 ? kAccent : wxColour(120, 130, 150), 4);
        DrawCentred(dc, ports[i], wxRect(60, py, 200, 28), Font(10, i == 0), i == 0 ? kAccent : kInk);
        dc.SetPen(wxPen(i == 0 ? kAccent : wxColour(150, 160, 180), i == 0 ? 4 : 2));
        // The lines run from the middle of each port's right edge to one point, the middle of the
        // module's left edge (180 + 70 = 250). The AT port's line is thicker and in the accent
        // colour because that is the port to connect to.
        dc.DrawLine(260, py + 14, 460, 250);
    }
    DrawWrapped(dc, "The GNSS page reads NMEA sentences on a port of its own.", wxRect(60, 326, 580, 20), Font(10),
                kInk);
    return page.Done();
}

wxBitmap DataView()
{
    Page page("The data view");
    wxDC& dc = page.Dc();
    const int y = DrawWrapped(dc,
                              kDataViewGuideText, wxRect(40, 84, 620, 80), Font(12), kInk);
    // Placed below the text, so the text may end at y 206 at the latest: 206 + 14 + 130 reaches
    // the band at 350.
    const wxRect view(60, y + 14, 580, 130);
    Box(dc, view, *wxWHITE, kInk, 2);
    const char* const lines[] = {"[09:30:01.120] AT+CSQ", "[09:30:01.162] +CSQ: 23,99", "[09:30:01.163] OK",
                                 "/* the module's signal level */"};
    dc.SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)));
    for (int i = 0; i < 4; ++i) {
        // Colours tell the lines apart: accent for the command sent, green for the comment and ink
        // for the replies.
        dc.SetTextForeground(i == 0 ? kAccent : i == 3 ? wxColour(20, 120, 40) : kInk);
        // Lines start 10, 32, 54 and 76 pixels into the view, and the send strip begins at 103, so
        // the fourth line stays clear of it.
        dc.DrawText(lines[i], view.x + 12, view.y + 10 + i * 22);
    }
    Box(dc, wxRect(view.x, view.GetBottom() - 26, view.width, 26), wxColour(236, 240, 248), kInk, 2);
    dc.SetFont(Font(10));
    dc.SetTextForeground(kInk);
    dc.DrawText("Send:  AT+COPS?", view.x + 12, view.GetBottom() - 21);
    return page.Done();
}

wxBitmap Tools()
{
    Page page("Tools, managers and help");
    wxDC& dc = page.Dc();
    const char* const tools[][2] = {
        {"Converters", "characters, hex and PDU"},
        {"Lookup", "domain names to addresses"},
        {"AT commands", "the command database"},
        {"APN list", "access points by network"},
    };
    for (int i = 0; i < 4; ++i) {
        // Cards are 146 wide with gaps of 12. The fourth starts at 40 + 3 * 158 = 514 and ends at
        // 660, level with the right edge of the text below.
        const wxRect card(40 + i * 158, 86, 146, 90);
        Box(dc, card, *wxWHITE, kAccent);
        DrawCentred(dc, tools[i][0], wxRect(card.x, card.y + 10, card.width, 30), Font(12, true), kAccent);
        DrawWrapped(dc, tools[i][1], wxRect(card.x + 10, card.y + 44, card.width - 20, 40), Font(10), kInk);
    }
    const int y = DrawWrapped(dc,
                              "The Tool menu holds the converters, the domain name lookup and shortcuts to the "
                              "system's tools; the managers edit the AT-command and APN databases.",
                              wxRect(40, 196, 620, 60), Font(11), kInk);
    DrawWrapped(dc, "Help > Guidance shows this guide again. Press Start to begin.", wxRect(40, y + 10, 620, 30),
                Font(12, true), kInk);
    return page.Done();
}

// A face of the navigation buttons: a rounded plate on the band's colour.
wxBitmap NavigationFace(const wxString& text, int width, int height, const wxColour& plate)
{
    wxBitmap bitmap(width, height, 24);
    wxMemoryDC dc(bitmap);
    // The whole bitmap is filled first; what the rounded plate leaves uncovered at the corners
    // then matches the band behind the button.
    dc.SetBackground(wxBrush(kBand));
    dc.Clear();
    dc.SetPen(wxPen(wxColour(220, 228, 245), 1));
    dc.SetBrush(wxBrush(plate));
    dc.DrawRoundedRectangle(0, 0, width, height, 8);
    DrawCentred(dc, text, wxRect(0, 0, width, height), Font(11, true), *wxWHITE);
    // Released before the bitmap is handed out, for the same reason as in Page::Done.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// A family button's face: a card with the family's name, coloured while chosen, pale otherwise; the pixels
// outside its rounded corners are the key colour.
wxBitmap FamilyFace(int family, bool chosen)
{
    // Both tables are indexed by family without a range check; StartPicture passes only 0, 1 and
    // 2.
    static const wxColour kColours[3] = {wxColour(40, 90, 200), wxColour(0, 130, 140), wxColour(130, 60, 170)};
    static const char* const kSub[3] = {"2G modules", "3G modules", "4G modules"};
    const int w = kFamilyButtonWidth, h = kFamilyButtonHeight, radius = 14;
    const wxColour fill = chosen ? kColours[family] : wxColour(226, 230, 236);
    const wxColour text = chosen ? *wxWHITE : wxColour(96, 104, 120);
    wxBitmap bitmap(w, h, 24);
    {
        // The inner block ends the DC's life, and with it the hold on the bitmap, before
        // ConvertToImage reads the pixels.
        wxMemoryDC dc(bitmap);
        // Fills the full rectangle, corners included; the rounding is cut afterwards on the image.
        dc.SetBackground(wxBrush(fill));
        dc.Clear();
        dc.SetPen(wxPen(chosen ? wxColour(255, 210, 60) : wxColour(170, 176, 190), chosen ? 4 : 2));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRoundedRectangle(2, 2, w - 4, h - 4, radius - 2);
        // The longest name takes a smaller size, so that it keeps a margin on both sides.
        int points = 16;
        dc.SetFont(Font(points, true));
        // Goes down one point at a time from 16 until the name leaves 12 pixels free on each side,
        // and stops at 9 even if it is still too wide.
        while (points > 9 && dc.GetTextExtent(FamilyName(family)).x > w - 24)
            dc.SetFont(Font(--points, true));
        DrawCentred(dc, FamilyName(family), wxRect(0, 18, w, 40), Font(points, true), text);
        DrawCentred(dc, kSub[family], wxRect(0, 56, w, 20), Font(10), text);
        DrawCentred(dc, chosen ? "chosen" : "", wxRect(0, 78, w, 20), Font(10, true),
                    wxColour(255, 210, 60));
    }
    // The corners are cut with the key colour pixel by pixel, so no edge pixel is a blend of key and card.
    wxImage image = bitmap.ConvertToImage();
    // Measures from the pixel to the centre of the nearest corner circle; away from the corners
    // the clamped coordinate equals the pixel's own. Example with radius 14: pixel (4, 4) lies
    // hypot(10, 10) = 14.1 from centre (14, 14) and is outside, while (5, 5) at 12.7 is inside. A
    // pixel midway along an edge is exactly 14 away and stays.
    auto outside = [&](int x, int y) {
        const double cx = x < radius ? radius : x >= w - radius ? w - radius - 1 : x;
        const double cy = y < radius ? radius : y >= h - radius ? h - radius - 1 : y;
        return std::hypot(x - cx, y - cy) > radius;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Tested first, so that the colour check in the second branch sees card pixels only.
            if (outside(x, y))
                image.SetRGB(x, y, kFamilyKey.Red(), kFamilyKey.Green(), kFamilyKey.Blue());
            else if (image.GetRed(x, y) == kFamilyKey.Red() && image.GetGreen(x, y) == kFamilyKey.Green() &&
                     image.GetBlue(x, y) == kFamilyKey.Blue())
                image.SetRGB(x, y, 0, 254, 0);  // a card pixel never takes the key colour
        }
    // With 24 bits each channel keeps its full 8 bits, so the key colour comes through unchanged
    // and can be matched exactly.
    return wxBitmap(image, 24);
}

// Appends the lowest bytes of the value, least significant first, as WAV needs them: 1956 (hex
// 7A4) in 4 bytes becomes A4 07 00 00. At most 4 bytes may be asked for, since the value has 32
// bits.
void PutLe(std::vector<unsigned char>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

}  // namespace

const char* FamilyName(int family)
{
    // The third family is the one whose modules register on EPS (AT+CEREG), hence its name.
    static const char* const kNames[3] = {"GSM", "UMTS/HSPA", "LTE"};
    // An unknown family gives an empty string and not null, so the result can be used as text
    // directly.
    return family >= 0 && family <= 2 ? kNames[family] : "";
}

// Draws the picture anew on each call, so a caller that shows one often should keep it. An unknown
// id gives a null bitmap, which IsOk() reports as false.
wxBitmap StartPicture(int id)
{
    switch (id) {
    case PIC_WELCOME: return Welcome();
    case PIC_FAMILY_CHOICE: return FamilyChoice();
    case PIC_PAGES_GSM:
        return Pages("The pages of the GSM family",
                     {"Home", "SMS", "Voice Call", "TCP/UDP", "PPP", "CorvLocator", "AT Command", "Tessel"});
    case PIC_PAGES_UMTS:
        return Pages("The pages of the UMTS/HSPA and LTE families", {"Home", "SMS", "MMS", "Voice Call", "TCP/UDP",
                                                                      "PPP", "CorvLocator", "GNSS", "AT Command",
                                                                      "Tessel"});
    case PIC_HOME_SERIAL: return HomeSerial();
    case PIC_HOME_USB: return HomeUsb();
    case PIC_DATA_VIEW: return DataView();
    case PIC_TOOLS: return Tools();
    case PIC_PRE: return NavigationFace("< Pre", 77, 32, wxColour(70, 90, 140));
    case PIC_NEXT: return NavigationFace("Next >", 78, 33, kAccent);
    case PIC_START: return NavigationFace("Start", 77, 32, wxColour(30, 140, 70));
    case PIC_FAMILY0_CHOSEN: return FamilyFace(0, true);
    case PIC_FAMILY0_OTHER: return FamilyFace(0, false);
    case PIC_FAMILY1_CHOSEN: return FamilyFace(1, true);
    case PIC_FAMILY1_OTHER: return FamilyFace(1, false);
    case PIC_FAMILY2_CHOSEN: return FamilyFace(2, true);
    case PIC_FAMILY2_OTHER: return FamilyFace(2, false);
    default: return wxNullBitmap;
    }
}

// Returns the bytes of a whole WAV file, a 44-byte header followed by 1920 bytes of samples, or an
// empty vector for an unknown id.
std::vector<unsigned char> StartSound(int id)
{
    if (id != kGuideHoverSound)
        return {};
    // A short rising two-note chime, 8 kHz mono 16-bit PCM, faded in and out.
    constexpr std::uint32_t kRate = 8000;
    constexpr int kSamples = 960;  // 120 ms
    std::vector<unsigned char> wave;
    const std::uint32_t dataBytes = kSamples * 2;
    wave.insert(wave.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts what follows this field: 36 header bytes plus 1920 data bytes, 1956 in
    // all.
    PutLe(wave, 36 + dataBytes, 4);
    wave.insert(wave.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // Length of the format fields that follow, up to the data tag.
    PutLe(wave, 16, 4);
    PutLe(wave, 1, 2);  // PCM
    PutLe(wave, 1, 2);  // mono
    PutLe(wave, kRate, 4);
    // Bytes per second: 8000 samples of 2 bytes, 16000. The next two fields are the bytes per
    // sample frame and the bits per sample, and have to agree with it.
    PutLe(wave, kRate * 2, 4);
    PutLe(wave, 2, 2);
    PutLe(wave, 16, 2);
    wave.insert(wave.end(), {'d', 'a', 't', 'a'});
    PutLe(wave, dataBytes, 4);
    const double pi = std::acos(-1.0);
    for (int i = 0; i < kSamples; ++i) {
        const double t = double(i) / kRate;
        // The first 480 samples (60 ms) sound at 880 Hz, the rest at 1320 Hz, a fifth higher.
        const double tone = i < kSamples / 2 ? 880.0 : 1320.0;
        // Half a sine wave over the whole sound: 0 at the first sample, 1 at sample 480 and almost
        // 0 at the last, which avoids clicks at both ends.
        const double envelope = std::sin(pi * i / kSamples);
        // The peak of 6000 is well inside the 16-bit limit of 32767, so the narrowing cannot
        // overflow.
        const auto sample = static_cast<std::int16_t>(std::lround(6000.0 * envelope * std::sin(2 * pi * tone * t)));
        // Negative samples pass through their 16-bit two's complement form: -2 becomes 65534 and
        // is stored as FE FF.
        PutLe(wave, static_cast<std::uint16_t>(sample), 2);
    }
    return wave;
}

}  // namespace corv
