// The menu bar and the true-colour toolbar at the top of a frame, each in a band of its own whose background
// is a vertical colour gradient. The frame's own menu is taken away, so the menu exists only in the menu bar;
// Alt with an access key pressed anywhere in the frame opens the menu bar's item.
#pragma once

#include <wx/image.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "orvanta/controls/menu_model.h"
#include "orvanta/controls/toolbar_images.h"

class wxWindow;
class wxKeyEvent;

namespace corv::controls {

class CImageToolBar;
class CMenuBar;

// What the host builds the bars from: the menu, the toolbar and its image strip, and the images beside the
// menu items.
struct CommandBarResources {
    std::optional<MenuItem> menu;  // none: no menu bar
    std::optional<ToolbarResource> toolbar;  // none: no toolbar
    wxImage toolbarStrip;
    ToolbarResource menuImages;
    wxImage menuImagesStrip;
    std::function<std::string(int)> commandString;  // "prompt\ntool tip" of a command
};

// A band's background: width 1 (the bands repeat it across), one colour per row from the top.
std::vector<Rgb> MakeGradientBitmap(int width, int height, Rgb top, Rgb bottom);

class CCommandBarHost {
public:
    CCommandBarHost() = default;
    virtual ~CCommandBarHost();
    CCommandBarHost(const CCommandBarHost&) = delete;
    CCommandBarHost& operator=(const CCommandBarHost&) = delete;

    // Builds both band backgrounds, then the bars. When the frame has a sizer, the bands go first into it.
    bool Create(wxWindow* frame, CommandBarResources resources, Rgb menuTop, Rgb menuBottom, Rgb toolTop,
                Rgb toolBottom, int bandHeight, int toolbarId);
    bool CreateBars(wxWindow* frame, CommandBarResources resources, const std::vector<Rgb>& menuBand,
                    const std::vector<Rgb>& toolBand, int toolbarId);
    // Alt with an access key: the menu bar opens the item. True when the key was taken.
    bool TranslateFrameMessage(const wxKeyEvent& event);

    wxWindow* ReBar() const { return m_wndReBar; }
    CMenuBar* MenuBar() const { return m_bMenuBar ? m_wndMenuBar : nullptr; }
    // A frame event offered to the menu bar's translation (CMenuBar::TranslateFrameEvent), which decides;
    // true without a menu bar.
    bool TranslateFrameEvent(wxEvent& event);
    CImageToolBar* ToolBar() const { return m_bToolBar ? m_wndToolBar : nullptr; }

    int m_bMenuBar = 0;
    int m_bToolBar = 0;
    std::vector<Rgb> m_hbmMenuBand;
    std::vector<Rgb> m_hbmToolBand;

private:
    void OnFrameCharHook(wxKeyEvent& event);

    wxWeakRef<wxWindow> m_frame;  // the bars go with it; the host may outlive it
    wxWindow* m_wndReBar = nullptr;
    CMenuBar* m_wndMenuBar = nullptr;
    CImageToolBar* m_wndToolBar = nullptr;
};

}  // namespace corv::controls
