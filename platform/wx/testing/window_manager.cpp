#include "platform/wx/testing/window_manager.h"

#include <gtest/gtest.h>
#include <wx/toplevel.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/wx/testing/window_test.h"
// Last: the display library's macros (Status, None, Bool) would change the headers above.
#include <X11/Xlib.h>

extern char** environ;

namespace corv::test {
namespace {

constexpr const char* kManager = "openbox";
constexpr const char* kStockSettings = "/etc/xdg/openbox/rc.xml";

// The display library's and the toolkit's own calls, looked up in the libraries the program already runs on.
struct NativeCalls {
    using DefaultDisplay = void* (*)();
    using InternAtom = unsigned long (*)(void*, const char*, int);
    using SelectionOwner = unsigned long (*)(void*, unsigned long);
    using GetWindow = void* (*)(void*);
    using GetOrigin = int (*)(void*, int*, int*);
    using GetLength = int (*)(void*);
    struct Rect {
        int x, y, width, height;
    };
    using FrameExtents = void (*)(void*, Rect*);

    template <class F>
    static F Find(const char* name)
    {
        return reinterpret_cast<F>(::dlsym(RTLD_DEFAULT, name));
    }

    DefaultDisplay display = Find<DefaultDisplay>("gdk_x11_get_default_xdisplay");
    InternAtom atom = Find<InternAtom>("XInternAtom");
    SelectionOwner owner = Find<SelectionOwner>("XGetSelectionOwner");
    GetWindow window = Find<GetWindow>("gtk_widget_get_window");
    GetOrigin origin = Find<GetOrigin>("gdk_window_get_origin");
    GetLength width = Find<GetLength>("gdk_window_get_width");
    FrameExtents extents = Find<FrameExtents>("gdk_window_get_frame_extents");
    using ServerId = unsigned long (*)(void*);
    ServerId xid = Find<ServerId>("gdk_x11_window_get_xid");
    using SendEvent = int (*)(void*, unsigned long, int, long, XEvent*);
    SendEvent send = Find<SendEvent>("XSendEvent");
    using Flush = int (*)(void*);
    Flush flush = Find<Flush>("XFlush");

    // A window manager holds the selection WM_S<screen> while it manages the screen (the tests' display
    // has one screen).
    bool ScreenManaged() const
    {
        void* dpy = display ? display() : nullptr;
        return dpy && atom && owner && owner(dpy, atom(dpy, "WM_S0", 0)) != 0;
    }
};

const NativeCalls& Native()
{
    static const NativeCalls calls;
    return calls;
}

}  // namespace

WindowManager::WindowManager()
{
    std::vector<std::string> args{kManager, "--sm-disable"};
    if (std::filesystem::exists(kStockSettings)) {
        // Not the settings of whoever runs the tests: the stock ones double click a title bar to maximize.
        args.push_back("--config-file");
        args.push_back(kStockSettings);
    }
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawnp(&m_pid, kManager, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        m_pid = -1;
        ADD_FAILURE() << kManager << " could not be started: " << std::strerror(failed);
        return;
    }
    m_bManaging = WaitUntil([] { return Native().ScreenManaged(); });
    if (!m_bManaging)
        ADD_FAILURE() << kManager << " never took the screen";
}

WindowManager::~WindowManager()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
}

bool DoubleClickTitleBar(wxTopLevelWindow* frame)
{
    const NativeCalls& native = Native();
    const wxPoint point = OnUi([&] {
        void* gdk = native.window && frame->GetHandle() ? native.window(frame->GetHandle()) : nullptr;
        if (!gdk || !native.origin || !native.width || !native.extents)
            return wxDefaultPosition;
        int x = 0, y = 0;
        native.origin(gdk, &x, &y);
        NativeCalls::Rect outer{};
        native.extents(gdk, &outer);
        // The title bar lies between the top of the manager's frame and the top of the window; its middle
        // holds the title, away from the buttons at its ends.
        if (y - outer.y < 4)
            return wxDefaultPosition;
        return wxPoint(x + native.width(gdk) / 2, outer.y + (y - outer.y) / 2);
    });
    if (point == wxDefaultPosition) {
        ADD_FAILURE() << "the frame has no title bar";
        return false;
    }
    return MovePointerTo(point) && Send([](wxUIActionSimulator& sim) { sim.MouseDblClick(); });
}

unsigned long ServerWindowId(wxTopLevelWindow* frame)
{
    const NativeCalls& native = Native();
    void* gdk = native.window && frame->GetHandle() ? native.window(frame->GetHandle()) : nullptr;
    return gdk && native.xid ? native.xid(gdk) : 0;
}

bool ClickCloseBox(wxTopLevelWindow* window)
{
    const NativeCalls& native = Native();
    return OnUi([&] {
        void* dpy = native.display ? native.display() : nullptr;
        const unsigned long id = ServerWindowId(window);
        if (!dpy || !id || !native.atom || !native.send || !native.flush)
            return false;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = id;
        event.xclient.message_type = native.atom(dpy, "WM_PROTOCOLS", 0);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(native.atom(dpy, "WM_DELETE_WINDOW", 0));
        event.xclient.data.l[1] = CurrentTime;
        const bool sent = native.send(dpy, id, 0, NoEventMask, &event) != 0;
        native.flush(dpy);
        return sent;
    });
}

}  // namespace corv::test
