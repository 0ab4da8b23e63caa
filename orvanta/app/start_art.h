// The start guide's pictures and its hover sound, made by the program itself at run time: the full-window
// pages (700x400), the faces of the "pre", "next" and "start" buttons, and the family buttons' faces in their
// chosen and not chosen looks, whose free pixels are the key colour kFamilyKey.
#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>

#include <vector>

namespace corv {

// Picture numbers of the guide.
enum : int {
    PIC_NEXT = 315,
    PIC_PRE = 316,
    PIC_DATA_VIEW = 317,
    PIC_HOME_SERIAL = 318,  // connecting on the Home page: a module on a serial port
    PIC_TOOLS = 319,
    PIC_PAGES_GSM = 320,
    PIC_START = 321,
    PIC_WELCOME = 322,
    PIC_FAMILY_CHOICE = 332,
    PIC_FAMILY0_OTHER = 333,
    PIC_FAMILY0_CHOSEN = 334,
    PIC_FAMILY1_CHOSEN = 335,
    PIC_FAMILY1_OTHER = 336,
    PIC_PAGES_UMTS = 338,
    PIC_HOME_USB = 346,  // connecting on the Home page: a module with several USB ports
    PIC_FAMILY2_CHOSEN = 369,
    PIC_FAMILY2_OTHER = 370,
};
// The hover sound of the family buttons.
inline constexpr int kGuideHoverSound = 337;

inline constexpr int kStartPageWidth = 700;
inline constexpr int kStartPageHeight = 400;
inline constexpr int kFamilyButtonWidth = 150;
inline constexpr int kFamilyButtonHeight = 110;
inline const wxColour kFamilyKey(0, 255, 0);

// The picture with that number; a null bitmap for a number the guide does not have.
wxBitmap StartPicture(int id);

// The family names the choice page shows, by family.
const char* FamilyName(int family);

// The hover sound as a WAVE file's bytes.
std::vector<unsigned char> StartSound(int id);

}  // namespace corv
