#include "platform/wx/testing/window_manager.h"

#include <gtest/gtest.h>
#include <wx/toplevel.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wx/testing/window_test.h"
// Last: the display library's names are macros (None, Bool, Status) that no header above may see.
#include <X11/Xlib.h>

extern char** environ;

namespace corv::test {
namespace {

constexpr const char* kManager = "openbox";
constexpr const char* kSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme><keepBorder>no</keepBorder></theme>
  <applications>
    <application class="*"><decor>no</decor></application>
  </applications>
</openbox_config>
)";

// The display library's and the toolkit's own calls, looked up in the libraries the program already runs on.
struct NativeCalls {
    using DefaultDisplay = void* (*)();
    using InternAtom = unsigned long (*)(void*, const char*, int);
    using SelectionOwner = unsigned long (*)(void*, unsigned long);
    using GetWindow = void* (*)(void*);
    using GetLength = int (*)(void*);
    using GetOrigin = int (*)(void*, int*, int*);

    template <class F>
    static F Find(const char* name)
    {
        return reinterpret_cast<F>(::dlsym(RTLD_DEFAULT, name));
    }

    DefaultDisplay display = Find<DefaultDisplay>("gdk_x11_get_default_xdisplay");
    InternAtom atom = Find<InternAtom>("XInternAtom");
    SelectionOwner owner = Find<SelectionOwner>("XGetSelectionOwner");
    GetWindow window = Find<GetWindow>("gtk_widget_get_window");
    GetLength width = Find<GetLength>("gdk_window_get_width");
    GetLength height = Find<GetLength>("gdk_window_get_height");
    GetOrigin origin = Find<GetOrigin>("gdk_window_get_origin");
    using ServerId = unsigned long (*)(void*);
    ServerId xid = Find<ServerId>("gdk_x11_window_get_xid");
    using Root = unsigned long (*)(void*);
    Root root = Find<Root>("XDefaultRootWindow");
    using SendEvent = int (*)(void*, unsigned long, int, long, XEvent*);
    SendEvent send = Find<SendEvent>("XSendEvent");
    using Sync = int (*)(void*, int);
    Sync sync = Find<Sync>("XSync");
    using Flush = int (*)(void*);
    Flush flush = Find<Flush>("XFlush");
    using QueryTree = int (*)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned int*);
    QueryTree tree = Find<QueryTree>("XQueryTree");
    using Free = int (*)(void*);
    Free release = Find<Free>("XFree");
    using TransientFor = int (*)(void*, unsigned long, unsigned long*);
    TransientFor transient = Find<TransientFor>("XGetTransientForHint");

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
    // Settings of its own, not those of whoever runs the tests: the manager draws no frame round the windows,
    // not even a border. Its frame is narrower round a maximized window (no border, no grip), and the toolkit,
    // told of the wider frame while the manager gives the window its size back, now and then keeps the
    // difference as its own: the restored frame came back two pixels wider and six higher than it was, by
    // the order in which the two answers arrived.
    // Its log goes into a cache folder of its own beside them, not into the one of the home folder that every
    // manager started by a test running at once would write.
    m_settings = std::filesystem::temp_directory_path() / ("corv-window-manager-" + std::to_string(::getpid()));
    std::error_code ec;
    std::filesystem::create_directories(m_settings / "cache", ec);
    std::ofstream(m_settings / "settings.xml") << kSettings;
    std::vector<std::string> args{kManager, "--sm-disable", "--config-file", (m_settings / "settings.xml").string()};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment{"XDG_CACHE_HOME=" + (m_settings / "cache").string()};
    for (char** variable = environ; *variable; ++variable)
        if (std::string_view(*variable).rfind("XDG_CACHE_HOME=", 0) != 0)
            environment.emplace_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawnp(&m_pid, kManager, &actions, nullptr, argv.data(), envp.data());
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
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_settings, ignored);
}

namespace {
bool RequestMaximizedOnUi(wxTopLevelWindow* frame, bool maximized)
{
    const NativeCalls& native = Native();
    void* dpy = native.display ? native.display() : nullptr;
    const unsigned long id = ServerWindowId(frame);
    if (!dpy || !native.atom || !native.send || !native.sync || id == 0) {
        ADD_FAILURE() << "the frame has no window on the display server to ask for";
        return false;
    }
    // The manager's protocol: a client message _NET_WM_STATE on the frame's window, sent to the root window,
    // with the action (1 add, 0 remove), both maximized states and the source (2: a pager or task bar).
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = id;
    request.xclient.message_type = native.atom(dpy, "_NET_WM_STATE", 0);
    request.xclient.format = 32;
    request.xclient.data.l[0] = maximized ? 1 : 0;
    request.xclient.data.l[1] = static_cast<long>(native.atom(dpy, "_NET_WM_STATE_MAXIMIZED_VERT", 0));
    request.xclient.data.l[2] = static_cast<long>(native.atom(dpy, "_NET_WM_STATE_MAXIMIZED_HORZ", 0));
    request.xclient.data.l[3] = 2;
    const unsigned long root = native.root(dpy);
    if (native.send(dpy, root, 0, SubstructureRedirectMask | SubstructureNotifyMask, &request) == 0) {
        ADD_FAILURE() << "the display server did not take the request to the window manager";
        return false;
    }
    native.sync(dpy, 0);
    return true;
}
}  // namespace

bool RequestMaximized(wxTopLevelWindow* frame, bool maximized)
{
    return OnUi([&] { return RequestMaximizedOnUi(frame, maximized); });
}

wxSize ServerSize(wxTopLevelWindow* frame)
{
    const NativeCalls& native = Native();
    void* gdk = native.window && frame->GetHandle() ? native.window(frame->GetHandle()) : nullptr;
    return gdk && native.width && native.height ? wxSize(native.width(gdk), native.height(gdk)) : wxDefaultSize;
}

wxPoint ServerPosition(wxTopLevelWindow* frame)
{
    const NativeCalls& native = Native();
    void* gdk = native.window && frame->GetHandle() ? native.window(frame->GetHandle()) : nullptr;
    int x = 0;
    int y = 0;
    if (!gdk || !native.origin)
        return wxDefaultPosition;
    native.origin(gdk, &x, &y);
    return {x, y};
}

unsigned long ServerWindowId(wxTopLevelWindow* frame)
{
    const NativeCalls& native = Native();
    void* gdk = native.window && frame->GetHandle() ? native.window(frame->GetHandle()) : nullptr;
    return gdk && native.xid ? native.xid(gdk) : 0;
}

namespace {

// The children of `window` on the server, bottom first, and its parent; false when the server had no answer.
bool Children(void* dpy, unsigned long window, std::vector<unsigned long>& children, unsigned long& parent)
{
    const NativeCalls& native = Native();
    unsigned long root = 0;
    unsigned long* list = nullptr;
    unsigned int count = 0;
    if (!native.tree || !native.release || native.tree(dpy, window, &root, &parent, &list, &count) == 0)
        return false;
    children.assign(list, list + count);
    if (list)
        native.release(list);
    return true;
}

// The child of the root window that holds `window`: the window itself, or the frame a manager put round it.
unsigned long TopOfScreen(void* dpy, unsigned long window)
{
    const unsigned long root = Native().root(dpy);
    std::vector<unsigned long> ignored;
    while (window != 0) {
        unsigned long parent = 0;
        if (!Children(dpy, window, ignored, parent))
            return 0;
        if (parent == root)
            return window;
        window = parent;
    }
    return 0;
}

}  // namespace

bool StackedAbove(wxTopLevelWindow* upper, wxTopLevelWindow* lower)
{
    const NativeCalls& native = Native();
    void* dpy = native.display ? native.display() : nullptr;
    if (!dpy || !native.root)
        return false;
    const unsigned long up = TopOfScreen(dpy, ServerWindowId(upper));
    const unsigned long down = TopOfScreen(dpy, ServerWindowId(lower));
    std::vector<unsigned long> stack;
    unsigned long parent = 0;
    if (up == 0 || down == 0 || !Children(dpy, native.root(dpy), stack, parent))
        return false;
    const auto at = [&stack](unsigned long id) { return std::find(stack.begin(), stack.end(), id) - stack.begin(); };
    return at(up) > at(down) && static_cast<std::size_t>(at(up)) < stack.size();
}

unsigned long OwnerWindowId(wxTopLevelWindow* window)
{
    const NativeCalls& native = Native();
    void* dpy = native.display ? native.display() : nullptr;
    const unsigned long id = ServerWindowId(window);
    unsigned long owner = 0;
    if (!dpy || !native.transient || id == 0 || native.transient(dpy, id, &owner) == 0)
        return 0;
    return owner;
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
