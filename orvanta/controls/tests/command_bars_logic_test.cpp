/*
 * Checks the logic behind toolbars and menus without opening a window. Most tests run a table of
 * inputs and expected results through one function, with a trace naming the row that failed.
 * Others build a small image or menu in memory, pass it through the code and inspect what comes
 * back. The expected numbers are written out by hand, so a change of rounding, cutting or search
 * order shows up here. Size and pointer checks use ASSERT where the next lines index or
 * dereference the result.
 */
#include <gtest/gtest.h>

#include "orvanta/controls/accel_key_text.h"
#include "orvanta/controls/menu_model.h"
#include "orvanta/controls/menu_xp.h"
#include "orvanta/controls/toolbar_images.h"

namespace corv::controls {
namespace {

// Black and white are fixed points of both transforms, while a middle grey moves in opposite
// directions: 128 becomes 180 when disabled and 97 when hot. The coloured rows show that disabling
// mixes the channels into one grey, whereas the hot form treats each channel by itself.
TEST(ToolbarImages, PixelTransformsFollowLuminanceAndGamma)
{
    struct Row {
        Rgb in;
        Rgb disabled;
        Rgb hot;
    } rows[] = {
        {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}},  // white stays white
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {{255, 0, 0}, {139, 139, 139}, {255, 0, 0}},  // trunc(255 sqrt(0.299)) = 139
        {{0, 255, 0}, {195, 195, 195}, {0, 255, 0}},  // trunc(255 sqrt(0.587))
        {{128, 128, 128}, {180, 180, 180}, {97, 97, 97}},
        {{0, 128, 0}, {138, 138, 138}, {0, 97, 0}},  // the key itself, when no key is given
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << int(row.in.r) << "," << int(row.in.g) << "," << int(row.in.b));
        EXPECT_EQ(DisabledGrey(row.in), row.disabled);
        EXPECT_EQ((Rgb{HotChannel(row.in.r), HotChannel(row.in.g), HotChannel(row.in.b)}), row.hot);
    }
}

// A 3-pixel wide 24-bit image has 9 bytes per row and 3 fill bytes when rows are padded to 4 bytes: the
// transforms must walk the rows, keep the key and leave fill bytes and alpha alone.
TEST(ToolbarImages, TransformsKeepKeyFillAndAlpha)
{
    // With 4 bytes per pixel a row is already 12 bytes long and has no fill, so that pass checks
    // the alpha byte instead.
    for (int bytesPerPixel : {3, 4}) {
        SCOPED_TRACE(bytesPerPixel);
        PixelRows image = PixelRows::Make(3, 2, bytesPerPixel, 4);
        // The key stands once inside the first row and once at the end of the second, so a
        // transform that loses the row start would miss one of them.
        const Rgb pixels[2][3] = {{{255, 0, 0}, kToolbarKey, {255, 255, 255}}, {{128, 128, 128}, {0, 0, 0}, kToolbarKey}};
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                std::uint8_t* p = image.Pixel(x, y);
                p[0] = pixels[y][x].r;
                p[1] = pixels[y][x].g;
                p[2] = pixels[y][x].b;
                if (bytesPerPixel == 4)
                    p[3] = static_cast<std::uint8_t>(10 + x);
            }
            for (int fill = 3 * bytesPerPixel; fill < image.stride; ++fill)
                image.data[static_cast<std::size_t>(y * image.stride + fill)] = 0xAB;
        }
        // Both results are made from the same source image, so neither transform may alter its
        // input.
        const PixelRows disabled = MakeDisabledImage(image, kToolbarKey);
        const PixelRows hot = MakeHotImage(image, kToolbarKey);
        EXPECT_EQ(disabled.At(0, 0), (Rgb{139, 139, 139}));
        EXPECT_EQ(disabled.At(1, 0), kToolbarKey);
        EXPECT_EQ(disabled.At(2, 1), kToolbarKey);
        EXPECT_EQ(disabled.At(0, 1), (Rgb{180, 180, 180}));
        EXPECT_EQ(hot.At(0, 0), (Rgb{255, 0, 0}));
        EXPECT_EQ(hot.At(1, 0), kToolbarKey);
        EXPECT_EQ(hot.At(0, 1), (Rgb{97, 97, 97}));
        for (const PixelRows* out : {&disabled, &hot}) {
            for (int y = 0; y < 2; ++y)
                for (int fill = 3 * bytesPerPixel; fill < out->stride; ++fill)
                    EXPECT_EQ(out->data[static_cast<std::size_t>(y * out->stride + fill)], 0xAB);
            if (bytesPerPixel == 4) {
                EXPECT_EQ(out->Pixel(2, 0)[3], 12);
            }
        }
        // Without a key the key colour is an ordinary colour.
        EXPECT_EQ(MakeDisabledImage(image, std::nullopt).At(1, 0), (Rgb{138, 138, 138}));
    }
}

TEST(ToolbarImages, StripSlicingAndImageCommands)
{
    // The main window's toolbar: 12 entries, 3 separators, 9 images of 24 x 25 on a 216 x 25 strip.
    const ToolbarResource toolbar{24, 25, {32807, 32775, 32856, 0, 32839, 0, 32851, 32776, 32837, 0, 32799, 57670}};
    // Separators, stored as 0, take no image. The commands after them move up: 32839 is the fifth
    // entry but has image 3.
    const std::vector<int> images = ImageCommands(toolbar);
    ASSERT_EQ(images.size(), 9u);
    EXPECT_EQ(ImageIndexOf(images, 32839), 3);
    EXPECT_EQ(ImageIndexOf(images, 57670), 8);
    // A command that is not on the toolbar and the separator's 0 both give -1.
    EXPECT_EQ(ImageIndexOf(images, 32805), -1);
    EXPECT_EQ(ImageIndexOf(images, 0), -1);
    int w = 0, h = 0;
    // For images of 24 x 25 the plain button is 32 x 32. With the flag set only the height, 48, is
    // checked.
    ToolbarButtonSize(toolbar, false, &w, &h);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    ToolbarButtonSize(toolbar, true, &w, &h);
    EXPECT_EQ(h, 48);

    struct Row {
        int stripWidth, imageWidth, count;
        std::size_t cut;
        Rect last;
    } rows[] = {
        {216, 24, 9, 9, {192, 0, 216, 25}},
        {216, 24, 12, 9, {192, 0, 216, 25}},  // more entries than images: the strip decides
        {215, 24, 9, 8, {168, 0, 192, 25}},   // a short strip cuts no partial image
        {216, 24, 0, 0, {}},
        {216, 0, 9, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stripWidth * 1000 + row.count);
        // The number of rectangles is the smaller of the requested count and the whole images that
        // fit: 216 / 24 is 9, but 215 / 24 is 8, whose last image ends at 192. An image width of 0
        // must give none.
        const auto rects = SliceStrip(row.stripWidth, 25, row.imageWidth, row.count);
        ASSERT_EQ(rects.size(), row.cut);
        // The rows that expect no rectangles leave `last` empty, and back() needs at least one
        // element.
        if (!rects.empty()) {
            EXPECT_EQ(rects.back(), row.last);
        }
    }
}

// Parts are separated by line feeds and counted from 0. Asking for a part past the last one gives
// an empty text, as with index 2 of a text that has two parts.
TEST(ToolbarImages, CommandStringParts)
{
    const std::string text = "Save the settings of the page\nSave setting";
    EXPECT_EQ(CommandStringPart(text, 0), "Save the settings of the page");
    EXPECT_EQ(CommandStringPart(text, 1), "Save setting");
    EXPECT_EQ(CommandStringPart(text, 2), "");
    EXPECT_EQ(CommandStringPart("a\nb\nText", 2), "Text");
}

TEST(BandGradient, RowsRunFromBottomColourToOneStepShortOfTop)
{
    const auto rows = GradientRows(45, Rgb{205, 205, 205}, Rgb{100, 100, 100});
    ASSERT_EQ(rows.size(), 45u);
    EXPECT_EQ(rows.back(), (Rgb{100, 100, 100}));   // bottom row
    EXPECT_EQ(rows.front(), (Rgb{202, 202, 202}));  // top row: 100 + trunc(105 * 44 / 45)
    // r counts from the bottom row upward, so row 44 - r holds step r: step 0 is the pure bottom
    // colour and step 44 gives 202. The division truncates.
    for (int r = 0; r < 45; ++r)
        EXPECT_EQ(rows[static_cast<std::size_t>(44 - r)].g, 100 + 105 * r / 45) << r;
    // Equal colours must give a flat band, and a height of 0 an empty one.
    for (const Rgb& c : GradientRows(45, Rgb{205, 205, 205}, Rgb{205, 205, 205}))
        EXPECT_EQ(c, (Rgb{205, 205, 205}));
    EXPECT_TRUE(GradientRows(0, Rgb{}, Rgb{}).empty());
}

// Unlike the rows of the band gradient, the shades include both end colours exactly.
TEST(BandGradient, SideBarShades)
{
    const auto shades = SideBarShades(256, Rgb{0, 0, 192}, Rgb{0, 0, 0});
    ASSERT_EQ(shades.size(), 256u);
    EXPECT_EQ(shades.front(), (Rgb{0, 0, 192}));
    EXPECT_EQ(shades.back(), (Rgb{0, 0, 0}));
    // The expected shades agree with row * 256 / 300, truncated: row 150 gives 128 and the last
    // row, 299, gives 255, which is still a valid index into 256 shades.
    EXPECT_EQ(SideBarShadeOfRow(0, 300, 256), 0);
    EXPECT_EQ(SideBarShadeOfRow(150, 300, 256), 128);
    EXPECT_EQ(SideBarShadeOfRow(299, 300, 256), 255);
}

// The modifiers come out as Ctrl, Shift, Alt whatever the order of the flags in the entry. Entries
// with FVIRTKEY hold a virtual key code, those without it a character.
TEST(AccelKeyText, EntriesAndKeyNames)
{
    struct Row {
        ACCEL entry;
        const char* text;
    } rows[] = {
        {{FVIRTKEY | FCONTROL | FSHIFT, VK_F1 + 4, 1}, "Ctrl+Shift+F5"},
        {{FALT, 'A', 1}, "Alt+A"},
        {{FCONTROL | FALT, VK_ESCAPE, 1}, "Ctrl+Alt+"},  // Escape without FVIRTKEY: only the modifiers
        {{FVIRTKEY | FSHIFT, VK_DELETE, 1}, "Shift+Delete"},
        {{FVIRTKEY | FCONTROL, VK_INSERT, 1}, "Ctrl+Insert"},
        {{FVIRTKEY | FALT, VK_BACK, 1}, "Alt+Backspace"},
        {{FVIRTKEY | FCONTROL, 'N', 1}, "Ctrl+N"},
        {{FVIRTKEY, VK_F1 + 5, 1}, "F6"},
        {{FVIRTKEY | FSHIFT | FALT | FCONTROL, VK_HOME, 1}, "Ctrl+Shift+Alt+Home"},
        {{FVIRTKEY, VK_ESCAPE, 1}, "Esc"},
    };
    for (const Row& row : rows) {
        // The text starts as "old" to show that GetText replaces what was there, also when the
        // result is empty.
        std::string text = "old";
        CAccelKeyText(&row.entry).GetText(text);
        EXPECT_EQ(text, row.text);
    }
    std::string text = "old";
    CAccelKeyText().GetText(text);
    EXPECT_EQ(text, "");

    struct NameRow {
        unsigned key;
        bool last;
        const char* text;
    } names[] = {
        {VK_DELETE, true, "Delete"},  // the navigation key, not the keypad's
        {VK_CONTROL, false, "Ctrl+"},
        {VK_PRIOR, true, "Page up"},
        {VK_LEFT, true, "Left"},
        {VK_NUMPAD0 + 7, true, "Num 7"},
        {VK_F1 + 11, false, "F12+"},
        {'Q', true, "Q"},
    };
    for (const NameRow& row : names) {
        // FormatVirtualKeyName appends instead: the "X+" must survive. A key that is not the last
        // one gets a trailing "+", ready for the next name.
        std::string out = "X+";
        FormatVirtualKeyName(out, row.key, row.last);
        EXPECT_EQ(out, std::string("X+") + row.text);
    }
}

// Builds a menu by appending and then reads the stored texts. The accelerator is joined to the
// entry's text by a tab, which SplitAtTab takes apart again.
TEST(SideBarMenu, AcceleratorTextsFollowATab)
{
    const ACCEL open{FVIRTKEY | FCONTROL, 'O', 1};
    const ACCEL escape{0, VK_ESCAPE, 3};  // no modifiers and Escape as a character: an empty text
    CMenuXP menu;
    menu.AppendSideBar("Corvane", 24);
    menu.AppendItem(MenuItem::Command(1, "&Open"), &open);
    menu.AppendItem(MenuItem::Command(2, "&Save"));
    menu.AppendItem(MenuItem::Command(3, "&Close"), &escape);
    menu.AppendSeparator();
    CMenuXP recent;
    recent.AppendItem(MenuItem::Command(7, "&First"));
    menu.AppendPopup("&Recent", std::move(recent));
    const auto& items = menu.Menu().items;
    // The side bar is not an entry: three commands, a separator and the submenu make five.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].text, "&Open\tCtrl+O");
    EXPECT_EQ(SplitAtTab(items[0].text).shortcut, "Ctrl+O");
    EXPECT_EQ(items[1].text, "&Save");
    EXPECT_EQ(items[2].text, "&Close");  // an empty accelerator text adds no tab
    EXPECT_TRUE(items[3].separator);
    EXPECT_EQ(menu.SideBarText(), "Corvane");
    EXPECT_EQ(menu.SideBarWidth(), 24);
    ASSERT_NE(menu.FindMenuOf(7), nullptr);
    // FindMenuOf returns the submenu that holds the command, not the command itself.
    EXPECT_EQ(menu.FindMenuOf(7)->text, "&Recent");
    // A lower-case key finds "&Close" at index 2, with no entry highlighted before.
    EXPECT_EQ(CMenuXP::OnMenuChar('c', menu.Menu(), -1).index, 2);
}

// Mixes entries appended through the class, which carry a record, with entries pushed straight
// into the list, which have none. A plain entry repeats the image of the button before it, so
// "&View" shows image 0 from "&Files", while the long one after "&Edit" inherits -1.
TEST(SideBarMenu, BarButtonsTakeRecordTextsAndIconsAndPlainEntriesKeepTheImageBefore)
{
    PixelRows icon = PixelRows::Make(16, 16, 4);
    CMenuXP menu;
    menu.Menu().items.push_back(MenuItem::Popup("&Plain first", {}));  // nothing before it: no image
    menu.AppendPopup("&Files", CMenuXP(), icon);
    menu.Menu().items.push_back(MenuItem::Popup("&View", {}));
    menu.AppendPopup("&Edit", CMenuXP());
    menu.Menu().items.push_back(MenuItem::Popup(std::string(79, 'x') + "\xc3\xa9\xc3\xa9", {}));
    menu.AppendPopup("&Tools", CMenuXP(), icon);
    // A record's text holds even where the menu text was changed afterwards.
    menu.Menu().items[3].text = "&Changed";
    struct Row {
        std::string text;
        int image;
        bool addsIcon;
    } rows[] = {
        {"&Plain first", -1, false},
        {"&Files", 0, true},
        {"&View", 0, false},
        {"&Edit", -1, false},
        {std::string(79, 'x') + "\xc3\xa9", -1, false},  // at most 80 characters, a character kept whole
        {"&Tools", 1, true},
    };
    const std::vector<XpBarButton> buttons = XpBarButtons(menu.Menu());
    // The loop below indexes the rows and the buttons together, so their counts must match first.
    ASSERT_EQ(buttons.size(), std::size(rows));
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(buttons[i].text, rows[i].text);
        EXPECT_EQ(buttons[i].image, rows[i].image);
        // Only buttons that bring their own icon add one to the image list. "&Tools" therefore
        // gets image 1, although it is the sixth entry.
        EXPECT_EQ(buttons[i].icon != nullptr, rows[i].addsIcon);
    }
    // Every appended entry carries a record with the signature; the separator's is one of its own.
    for (const MenuItem& item : menu.Menu().items) {
        // Entries pushed straight into the list have no record and are passed over.
        if (item.data) {
            EXPECT_EQ(item.data->dwSignature, 0x0505A0A0u);
        }
    }
    menu.AppendSeparator();
    ASSERT_TRUE(menu.Menu().items.back().data);
    EXPECT_TRUE(menu.Menu().items.back().data->bSeparator);
    EXPECT_EQ(menu.Menu().items.back().data->nSize, 16);
}

// Each row follows one text through the split at the tab, the removal of the marks and the lookup
// of the access key.
TEST(MenuTexts, LabelsAccessKeysAndShortcuts)
{
    struct Row {
        const char* text;
        const char* label;
        const char* shortcut;
        const char* shown;
        // The underline is an index into the shown text, not the source: in "Save Log" the L is at
        // 5, and in "Fish & Chips" the C is at 7 after the doubled mark has shrunk to one. -1
        // means nothing is underlined.
        int underline;
        char key;
    } rows[] = {
        {"&File", "&File", "", "File", 0, 'F'},
        {"Save &Log\tCtrl+L", "Save &Log", "Ctrl+L", "Save Log", 5, 'L'},
        {"\tCtrl+L", "", "", "", -1, 0},  // a leading tab shows no accelerator part
        {"Fish && &Chips", "Fish && &Chips", "", "Fish & Chips", 7, '&'},
        {"No key", "No key", "", "No key", -1, 0},
        {"Trailing&", "Trailing&", "", "Trailing", -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const TextParts parts = SplitAtTab(row.text);
        EXPECT_EQ(parts.label, row.label);
        EXPECT_EQ(parts.shortcut, row.shortcut);
        const ShownLabel shown = StripAccessMarks(parts.label);
        EXPECT_EQ(shown.text, row.shown);
        EXPECT_EQ(shown.underline, row.underline);
        // The whole text goes in here, shortcut included; a text that starts with a tab has no
        // access key.
        EXPECT_EQ(AccessKeyOf(row.text), row.key);
    }
    const std::vector<std::string> bar = {"&File", "&Setting", "&Tool", "&View", "&Help"};
    // The search ignores case and returns the position in the bar, or -1 when no item has the key.
    EXPECT_EQ(FindAccessKeyItem(bar, 's'), 1);
    EXPECT_EQ(FindAccessKeyItem(bar, 'H'), 4);
    EXPECT_EQ(FindAccessKeyItem(bar, 'x'), -1);
}

// Two entries share the key S, one alone has X, and a separator sits between them, which covers
// unique, repeated and skipped entries in one menu.
TEST(MenuKeyboard, MenuCharWrapAndUnderlineRule)
{
    const std::vector<MenuItem> items = {MenuItem::Command(1, "&Save"), MenuItem::Separator(),
                                         MenuItem::Command(2, "Sa&ve as"), MenuItem::Command(3, "&Show"),
                                         MenuItem::Command(4, "E&xit")};
    struct Row {
        char key;
        int highlighted;
        // A key with a single match executes it wherever the highlight is. With several matches
        // the next one after the highlight is only selected, so pressing S again moves from 0 to 3
        // and back to 0.
        MenuCharResult::Action action;
        int index;
    } rows[] = {
        {'x', -1, MenuCharResult::Execute, 4},
        {'X', 2, MenuCharResult::Execute, 4},
        {'s', -1, MenuCharResult::Select, 0},
        {'s', 0, MenuCharResult::Select, 3},
        {'s', 3, MenuCharResult::Select, 0},  // wraps to the first match
        {'q', 0, MenuCharResult::None, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.key << " after " << row.highlighted);
        const MenuCharResult result = MenuChar(items, row.key, row.highlighted);
        EXPECT_EQ(result.action, row.action);
        EXPECT_EQ(result.index, row.index);
    }

    // One step past either end comes back at the other; an index inside the range is unchanged.
    EXPECT_EQ(WrapMenuIndex(-1, 5), 4);
    EXPECT_EQ(WrapMenuIndex(5, 5), 0);
    EXPECT_EQ(WrapMenuIndex(2, 5), 2);

    EXPECT_EQ(NextSelectable(items, 0, +1), 2);  // the separator is skipped
    EXPECT_EQ(NextSelectable(items, 2, -1), 0);
    EXPECT_EQ(NextSelectable(items, 4, +1), 0);
    // From -1, no entry, a step forward starts at the first entry and a step back at the last.
    EXPECT_EQ(NextSelectable(items, -1, +1), 0);
    EXPECT_EQ(NextSelectable(items, -1, -1), 4);
    // A menu made only of separators has nothing to select; the search must end and return -1.
    EXPECT_EQ(NextSelectable({MenuItem::Separator()}, -1, +1), -1);

    struct Cue {
        bool current, show, always, result;
    } cues[] = {
        {false, true, false, true}, {true, false, false, false}, {true, false, true, true}, {false, true, true, true},
    };
    // In these rows the result is true when either show or always is set, whatever the state was
    // before.
    for (const Cue& cue : cues)
        EXPECT_EQ(ApplyShowAccel(cue.current, cue.show, cue.always), cue.result);
}

// Texts are cut by characters, never inside one.
TEST(IconMenuRecords, TextsAreCutToTheRecordsLength)
{
    // Counting bytes instead of characters would cut this one in half or stop too early.
    const std::string e = "\xC3\xA9";  // one character, two bytes
    std::string many;
    for (int i = 0; i < 130; ++i)
        many += e;
    struct Case {
        std::string text;
        std::size_t count;
        std::string cut;
    } cases[] = {
        {std::string(200, 'a'), kIconMenuTextChars, std::string(127, 'a')},
        {std::string(127, 'a'), kIconMenuTextChars, std::string(127, 'a')},
        {"Open", kIconMenuTextChars, "Open"},
        {many, kIconMenuTextChars, many.substr(0, 254)},
        {"a" + e + "b", 2, "a" + e},
        {"", 5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CutToCharacters(c.text, c.count), c.cut) << c.text.size() << " bytes";
}

// Every entry gets a record: titles of submenus by their level, commands their cut text and the image their
// command maps to, separators "--"; entries that already draw themselves keep what they have, and a submenu
// without a text gets no record of its own while its entries do.
TEST(IconMenuRecords, MakingAMenuOwnerDrawnGivesEveryEntryItsRecord)
{
    MenuItem menu = MenuItem::Popup("", {
        MenuItem::Command(10, "&Open\tCtrl+O"),
        MenuItem::Separator(),
        MenuItem::Popup("&More", {MenuItem::Command(11, std::string(140, 'x')),
                                  MenuItem::Popup("&Deeper", {MenuItem::Command(12, "Twelve")})}),
        MenuItem::Popup("", {MenuItem::Command(13, "Thirteen")}),
        MenuItem::Command(14, "Kept"),
    });
    // This record is set before the call, so the entry counts as already drawing itself: it must
    // keep image 7, and its command 14 must not be asked for.
    menu.items[4].icon = std::make_shared<IconMenuItem>(IconMenuItem{7, 14, "already"});
    std::vector<int> asked;
    // The callback maps 10 to image 0 and 12 to image 3; -1 stands for a command without an image.
    // It also logs each command, so that the order of the walk can be checked.
    MakeIconMenuOwnerDrawn(menu, [&asked](int command) {
        asked.push_back(command);
        return command == 10 ? 0 : command == 12 ? 3 : -1;
    });
    struct Row {
        const MenuItem* item;
        int image, command;
        std::string text;
    } rows[] = {
        {&menu.items[0], 0, 10, "&Open\tCtrl+O"},
        {&menu.items[1], kIconMenuSeparator, kIconMenuSeparator, "--"},
        {&menu.items[2], kIconMenuTopTitle, kIconMenuTopTitle, "&More"},
        {&menu.items[2].items[0], -1, 11, std::string(127, 'x')},
        {&menu.items[2].items[1], kIconMenuSubTitle, kIconMenuSubTitle, "&Deeper"},
        {&menu.items[2].items[1].items[0], 3, 12, "Twelve"},
        {&menu.items[3].items[0], -1, 13, "Thirteen"},
        {&menu.items[4], 7, 14, "already"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // The lines below dereference the record, so a missing one ends the test here.
        ASSERT_NE(row.item->icon, nullptr);
        EXPECT_EQ(row.item->icon->nImage, row.image);
        EXPECT_EQ(row.item->icon->nCommand, row.command);
        EXPECT_EQ(row.item->icon->szText, row.text);
    }
    // The submenu without a text has no record, although its command 13 was given one above.
    EXPECT_EQ(menu.items[3].icon, nullptr);
    EXPECT_EQ(menu.items[2].items[0].text, std::string(140, 'x')) << "the entry's own text is kept";
    // From the last entry to the first, a submenu's entries before the submenu's own.
    EXPECT_EQ(asked, (std::vector<int>{13, 12, 11, 10}));
}

// Goes from the size of single entries to the layout of a whole popup and then back from a point
// to an entry.
TEST(MenuGeometry, MeasureLayoutAndHitTest)
{
    EXPECT_EQ(MeasureBarMenuItem(100, 14, 0).height, 26);
    EXPECT_EQ(MeasureBarMenuItem(100, 14, 0).width, 13 + 100 + 32);
    // A shortcut adds its own 40 pixels and another gap of 13. The gap follows the height: 13 is
    // half of 26, and a text 31 high gives 15, the half truncated.
    EXPECT_EQ(MeasureBarMenuItem(100, 14, 40).width, 13 + 100 + 32 + 13 + 40);
    EXPECT_EQ(MeasureBarMenuItem(100, 31, 0).width, 15 + 100 + 32);

    // Ten characters give a width of 70; the height is 23.
    EXPECT_EQ(MeasureOrangeMenuItem("0123456789").width, 70);
    EXPECT_EQ(MeasureOrangeMenuItem("0123456789").height, 23);
    struct IconRow {
        bool separator, title;
        int textW, textH, imageW, imageH;
        // Ordinary entries add text, 17 and the image box. The height is at least 25, and the box
        // takes the larger of the height and the image width: 30 for a wide image, 40 for a tall
        // text. A separator and an empty text have fixed sizes, and a title is just its text.
        ItemSize size;
    } icons[] = {
        {true, false, 50, 14, 20, 20, {10, 6}},
        {false, false, 0, 14, 20, 20, {100, 25}},
        {false, false, 50, 14, 20, 20, {50 + 17 + 25, 25}},  // the box is as wide as the entry is high
        {false, false, 50, 14, 30, 20, {50 + 17 + 30, 25}},
        {false, false, 50, 40, 20, 20, {50 + 17 + 40, 40}},
        {false, true, 50, 14, 20, 20, {50, 14}},
    };
    for (const IconRow& row : icons) {
        const ItemSize size = MeasureIconMenuItem(row.separator, row.title, row.textW, row.textH, row.imageW, row.imageH);
        EXPECT_EQ(size.width, row.size.width) << row.textW << "," << row.textH;
        EXPECT_EQ(size.height, row.size.height) << row.textW << "," << row.textH;
    }

    // A border of 1 and a side bar of 20 put the entries at x = 21. All take the widest width,
    // 200, so they end at 221 and the popup is 222 wide. Heights add up: 1 + 26 + 26 + 30 + 1 =
    // 84.
    const PopupLayout layout = LayoutPopup({{120, 26}, {50, 26}, {200, 30}}, 20);
    ASSERT_EQ(layout.items.size(), 3u);
    EXPECT_EQ(layout.items[0], (Rect{21, 1, 221, 27}));
    EXPECT_EQ(layout.items[2], (Rect{21, 53, 221, 83}));
    EXPECT_EQ(layout.width, 222);
    EXPECT_EQ(layout.height, 84);
    EXPECT_EQ(layout.SideBar(), (Rect{1, 1, 21, 83}));

    // Right and bottom edges are exclusive: y = 26 still belongs to entry 0 and y = 27 to entry 1.
    // The borders and the side bar belong to no entry.
    struct Hit {
        int x, y, item;
    } hits[] = {
        {21, 1, 0}, {220, 26, 0}, {100, 27, 1}, {100, 52, 1}, {100, 53, 2}, {100, 82, 2},
        {10, 40, -1},   // the side bar
        {221, 10, -1},  // the right border
        {100, 83, -1},  // the bottom border
        {100, 0, -1}, {-5, 10, -1},
    };
    for (const Hit& hit : hits)
        EXPECT_EQ(ItemAt(layout, hit.x, hit.y), hit.item) << hit.x << "," << hit.y;

    MenuItem menu = MenuItem::Popup("", {MenuItem::Command(1, "a"),
                                         MenuItem::Popup("&Map type", {MenuItem::Command(7, "Google Map")})});
    ASSERT_NE(FindMenuItem(menu, 7), nullptr);
    EXPECT_EQ(FindMenuItem(menu, 7)->text, "Google Map");
    // The holder is returned by address: the submenu for command 7, and the root itself for a
    // command at the top level.
    EXPECT_EQ(FindMenuOf(menu, 7), &menu.items[1]);
    EXPECT_EQ(FindMenuOf(menu, 1), &menu);
    EXPECT_EQ(FindMenuItem(menu, 9), nullptr);
}

}  // namespace
}  // namespace corv::controls
