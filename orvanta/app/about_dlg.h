// The About box: the product name, the maker's notice and web address, the product picture, and the program's
// icon and an OK button that are both hidden.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

class wxStaticBitmap;
class wxStaticText;

namespace corv {

namespace controls {
class CShadeButton;
}

class CAboutDlg : public wxDialog {
public:
    enum { IDD = 100, kIconPicture = 128, kProductPicture = 172 };
    static constexpr const char* kProductText = "CorvaneWirelessKit_V1.0";
    static constexpr const char* kNoticeText = "Copyright (C) Corvane Wireless. All rights reserved.";

    // `webAddress` is the maker's web page (the Contact us address of the settings).
    CAboutDlg(wxWindow* parent, const std::string& webAddress);

    wxStaticBitmap* Icon() const { return m_icon; }
    wxStaticBitmap* Product() const { return m_product; }
    controls::CShadeButton* OkButton() const { return m_ok; }
    // The box's texts, top to bottom.
    std::vector<wxStaticText*> Texts() const { return m_texts; }

    // The pictures the box shows, made at run time: the program's icon (128, 32 x 32) and the product picture
    // (172); a null bitmap for any other number.
    static wxBitmap Picture(int id);

private:
    wxStaticBitmap* m_icon = nullptr;
    wxStaticBitmap* m_product = nullptr;
    controls::CShadeButton* m_ok = nullptr;
    std::vector<wxStaticText*> m_texts;
};

}  // namespace corv
