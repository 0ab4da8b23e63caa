// The outlook bar's layout, hit test, drops, scrolling and the selection across inserts and deletes.
#include <gtest/gtest.h>

#include <string>

#include "orvanta/controls/outbar_model.h"

namespace corv::controls {
namespace {

// Three folders, the first selected, four items with a 32 x 32 icon and a 40 x 14 label, large icons.
class OutBarFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"Pages", "Tools", "Help"})
            bar.AppendFolder(name, 0);
        // Index -1 appends, so the items stand in the order A to D.
        for (const char* label : {"A", "B", "C", "D"})
            bar.InsertFolderItem(0, -1, label, 0, 0);
        // A new model has folder 1 selected, and the item calls work on the selected folder, so
        // without this line the tests would see no items.
        bar.SelectFolder(0);
        // The parts go with the items by index, one entry for each of the four.
        parts.assign(4, OutBarItemParts{32, 32, 40, 14});
    }
    std::string Labels() const
    {
        std::string s;
        for (int i = 0; i < bar.ItemCount(); ++i)
            s += bar.Item(i)->label;
        return s;
    }
    OutBarModel bar;
    std::vector<OutBarItemParts> parts;
    const Rect client{0, 0, 120, 400};
};

TEST_F(OutBarFixture, BandsInsideAndItemRectangles)
{
    // A band is 22 high and the first starts at -1. Bands after the selected one are stacked up
    // from the bottom, at 400 - 22 = 378 and 378 - 22 = 356, and the inside is what lies between.
    EXPECT_EQ(bar.BandRect(0, client), (Rect{0, -1, 120, 21}));
    EXPECT_EQ(bar.BandRect(1, client), (Rect{0, 356, 120, 378}));
    EXPECT_EQ(bar.BandRect(2, client), (Rect{0, 378, 120, 400}));
    EXPECT_EQ(bar.InsideRect(client), (Rect{0, 21, 120, 356}));
    // The first item starts 5 below the inside's top, at 26. With a height of 57 and a gap of 8
    // the tops lie 65 apart, so item 3 starts at 26 + 3 x 65 = 221.
    EXPECT_EQ(bar.ItemRect(0, client, parts), (Rect{0, 26, 120, 83}));  // 32 + 3 + 14 + 8 high
    EXPECT_EQ(bar.ItemRect(3, client, parts), (Rect{0, 221, 120, 278}));  // 8 pixels between items
    // Icon and label are centred separately across the 120 pixels: (120 - 32) / 2 = 44 and (120 -
    // 40) / 2 = 40.
    EXPECT_EQ(bar.IconRect(0, client, parts), (Rect{44, 26, 76, 59}));
    EXPECT_EQ(bar.LabelRect(0, client, parts), (Rect{40, 62, 80, 76}));

    bar.SelectFolder(1);  // the second band moves up under the first
    EXPECT_EQ(bar.BandRect(1, client), (Rect{0, 21, 120, 43}));
    EXPECT_EQ(bar.InsideRect(client), (Rect{0, 43, 120, 378}));

    bar.ModifyFlags(0, OBF_SMALL_ICONS);
    // Going back to folder 0 brings the items and the inside's top at 21 back before the small
    // icons are measured.
    bar.SelectFolder(0);
    EXPECT_EQ(bar.ItemRect(1, client, parts), (Rect{5, 68, 76, 100}));  // 14 + 4 + 32 wide from the inside left
}

TEST_F(OutBarFixture, HitTestAndDropPositions)
{
    struct Case {
        int x, y, kind, index, drop;
    } cases[] = {
        {60, 40, OBH_ITEM, 0, 0},       // icon
        {60, 61, OBH_ITEM, 0, 0},       // label, whose top is raised by 3
        {10, 40, OBH_NOTHING, -1, -1},  // beside the icon
        {60, 100, OBH_ITEM, 1, 1},
        {60, 10, OBH_FOLDER, 0, -1},
        {60, 360, OBH_FOLDER, 1, -1},
        {60, 390, OBH_FOLDER, 2, -1},
        {60, 300, OBH_NOTHING, -1, 4},  // below the last item: after it
    };
    for (const auto& c : cases) {
        // -2 is a value that no row expects, so the check on index also proves that a miss writes
        // -1 instead of leaving the variable alone.
        int index = -2;
        EXPECT_EQ(bar.HitTest(c.x, c.y, client, parts, index), c.kind) << c.x << "," << c.y;
        EXPECT_EQ(index, c.index) << c.x << "," << c.y;
        EXPECT_EQ(bar.DropPosition(c.x, c.y, client, parts), c.drop) << c.x << "," << c.y;
    }
}

TEST_F(OutBarFixture, ScrollButtonsShowWhileItemsLieBeyondTheInside)
{
    const Rect small{0, 0, 120, 200};  // the inside ends at 156: items 0 and 1 show
    EXPECT_FALSE(bar.UpShown());
    // Item 1 ends at 148 and fits, but item 2 would start at 156, exactly where the inside ends.
    EXPECT_TRUE(bar.DownShown(small, parts));
    EXPECT_EQ(bar.LastVisibleItem(small, parts), 1);
    EXPECT_EQ(bar.DownButtonRect(small), (Rect{99, 135, 115, 151}));
    int index = -1;
    EXPECT_EQ(bar.HitTest(105, 140, small, parts, index), OBH_DOWN);
    EXPECT_TRUE(bar.ScrollDown(small, parts));
    EXPECT_TRUE(bar.UpShown());
    // A scroll moves by one whole item, so item 1 now stands where item 0 was. After the next
    // scroll item 3 lies at 91 to 148, inside the 156, and the third call has nothing left to
    // show.
    EXPECT_EQ(bar.ItemRect(1, small, parts).top, 26);
    EXPECT_EQ(bar.HitTest(105, 30, small, parts, index), OBH_UP);
    EXPECT_TRUE(bar.ScrollDown(small, parts));
    EXPECT_FALSE(bar.ScrollDown(small, parts));  // the last item shows whole
    EXPECT_FALSE(bar.DownShown(small, parts));
    EXPECT_TRUE(bar.ScrollUp());
    EXPECT_TRUE(bar.ScrollUp());
    EXPECT_FALSE(bar.ScrollUp());
}

TEST_F(OutBarFixture, SelectionKeepsItsItemAcrossInsertsAndDeletes)
{
    bar.SetSelectedItem(2);  // C
    struct Step {
        const char* name;
        bool insert;
        int index;
        int selected;
        const char* labels;
    } steps[] = {
        {"insert before", true, 0, 3, "xABCD"},     {"insert after", true, 5, 3, "xABCDx"},
        {"delete before", false, 0, 2, "ABCDx"},    {"delete after", false, 4, 2, "ABCD"},
        {"delete invalid", false, 9, 2, "ABCD"},    {"delete the selected one", false, 2, -1, "ABD"},
    };
    // The steps build on one another, as they all change the same bar. Inserting at 0 moves C from
    // 2 to 3, and deleting at 0 moves it back, while changes behind it leave the index alone.
    // Deleting C itself clears the selection to -1; no neighbour takes over.
    for (const auto& s : steps) {
        if (s.insert)
            bar.InsertFolderItem(0, s.index, "x", -1, 0);
        else
            bar.DeleteFolderItem(s.index);
        EXPECT_EQ(bar.SelectedItem(), s.selected) << s.name;
        EXPECT_EQ(Labels(), s.labels) << s.name;
    }
    EXPECT_EQ(bar.InsertFolderItem(7, 0, "x", -1, 0), -1);  // no such folder
}

TEST(OutBarFolders, DeletingAFolderSelectsTheOneJustAboveIt)
{
    struct Case {
        const char* name;
        // The expected result is the index just before the deleted folder, but at least 0:
        // deleting 2 gives 1, deleting 0 gives 0. It is -1 when no folder is left and -2 when the
        // index names none, as 3 does among three folders.
        int folders, selected, deleted, select;
    } cases[] = {
        {"a folder two above", 3, 2, 0, 0},   // nothing above the deleted one: the first
        {"the folder just above", 3, 2, 1, 0},
        {"the selected last folder", 3, 2, 2, 1},
        {"the selected first folder", 3, 0, 0, 0},
        {"a folder below", 3, 0, 1, 0},
        {"the last, below", 3, 1, 2, 1},
        {"the only folder", 1, 0, 0, -1},
        {"no such folder", 3, 1, 3, -2},
    };
    for (const auto& c : cases) {
        OutBarModel m;
        for (int f = 0; f < c.folders; ++f)
            m.AppendFolder("f" + std::to_string(f), 0);
        m.SelectFolder(c.selected);
        EXPECT_EQ(m.DeleteFolder(c.deleted), c.select) << c.name;
    }
}

TEST_F(OutBarFixture, DraggedItemsLandBeforeTheTarget)
{
    struct Case {
        // The target is counted before the item is taken out. For 0 to 2, A goes before C, which
        // gives BACD. A target of 4, the item count, means the end, and moving an item before its
        // own successor succeeds but changes nothing.
        int from, to;
        const char* labels;
    } cases[] = {{0, 2, "BACD"}, {3, 0, "DABC"}, {1, 4, "ACDB"}, {3, 4, "ABCD"}, {2, 3, "ABCD"}};
    for (const auto& c : cases) {
        OutBarModel m;
        m.AppendFolder("f", 0);
        for (const char* label : {"A", "B", "C", "D"})
            m.InsertFolderItem(0, -1, label, 0, 0);
        m.SelectFolder(0);
        ASSERT_TRUE(m.MoveItem(c.from, c.to));
        std::string s;
        for (int i = 0; i < m.ItemCount(); ++i)
            s += m.Item(i)->label;
        EXPECT_EQ(s, c.labels) << c.from << "->" << c.to;
    }
}

TEST(OutBarNew, TheSelectedFolderStartsAtOne)
{
    OutBarModel bar;
    bar.AppendFolder("only", 0);
    bar.InsertFolderItem(0, -1, "A", 0, 0);
    // The only folder has index 0, so the selection points at no folder yet.
    EXPECT_EQ(bar.SelectedFolder(), 1);
    EXPECT_EQ(bar.ItemCount(), 0);  // nothing shows until folder 0 is selected
    // An empty list is enough here, because the model reports no items to measure.
    std::vector<OutBarItemParts> parts;
    int index = -1;
    EXPECT_EQ(bar.HitTest(60, 100, Rect{0, 0, 120, 400}, parts, index), OBH_NOTHING);
    // The label call works on the selected folder as well, so it fails although folder 0 does hold
    // an item.
    EXPECT_FALSE(bar.SetItemLabel(0, "x"));
    bar.SelectFolder(0);
    EXPECT_EQ(bar.ItemCount(), 1);
}

}  // namespace
}  // namespace corv::controls
