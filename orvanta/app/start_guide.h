// The start guide's pages: which page shows which picture, which buttons each page offers, and the module
// family chosen on it. Start mode (at start-up) has six pages with the family choice on page 1; the Guidance
// command shows five pages and no choice.
#pragma once

namespace corv {

// What the data view's page of the guide says, drawn into its picture.
inline constexpr const char* kDataViewGuideText =
    "Every command sent and every reply received appears in the data view on the right. Time stamps and the "
    "data log files are off by default: turn them on in Setting, System parameters set. Type your own commands "
    "in the send panel below it.";

class StartGuide {
public:
    StartGuide(int family, bool startMode) : m_nFamily(family), m_bStartMode(startMode ? 1 : 0) {}

    int LastPage() const { return m_bStartMode ? 5 : 4; }
    int Page() const { return m_page; }
    // "next" and "pre": false (nothing happens) past either end.
    bool Next();
    bool Pre();
    // Chooses a family on the choice page; true when the choice changed.
    bool ChooseFamily(int family);

    // Bitmap resource of the current page's picture.
    int PagePicture() const;
    // Bitmap resource of family button 0, 1 or 2 for the family chosen now.
    int FamilyButtonPicture(int button) const;

    struct Buttons {
        bool pre = false, next = false, start = false, families = false;
        bool operator==(const Buttons&) const = default;
    };
    Buttons VisibleButtons() const;

    int m_nFamily;
    int m_bStartMode;

private:
    int m_page = 0;
};

}  // namespace corv
