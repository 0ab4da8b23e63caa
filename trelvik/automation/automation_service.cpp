#include "trelvik/automation/automation_service.h"

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

#include "trelvik/automation/automation_methods.h"
#include "trelvik/solvers/calc_builders.h"

namespace trelvik {
namespace {

// An object belongs to the client connection that created it: only that connection may release it,
// and it goes when the connection does.
struct ClientObject {
    guint registration = 0;
    std::string owner;  // unique bus name of the creator
};

using Clock = SolveControl::Clock;

// A calculation call on its way: waiting for a worker or running on one.
struct PendingCall {
    GDBusMethodInvocation* invocation = nullptr;
    std::string sender;  // unique bus name of the caller; its count of calls goes down when this one ends
    Clock::time_point arrived;
    Clock::time_point deadline;
    SolveControl control;
};

// A client's calls as the workers see them: those waiting in the order they came, how many run now, and
// when the client was last given a worker.
struct ClientCalls {
    std::deque<std::unique_ptr<PendingCall>> waiting;
    unsigned running = 0;
    unsigned long long lastServed = 0;
};

struct Server {
    GMainLoop* loop = nullptr;
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* node = nullptr;
    std::vector<std::thread> workers;  // kAutomationWorkerThreads, each running one call at a time
    // Shared between the main loop and the workers, under `lock`.
    std::mutex lock;
    std::condition_variable wake;              // a call came, a call ended, or the service ends
    std::map<std::string, unsigned> callsOf;   // caller -> its calls waiting or running
    std::map<std::string, ClientCalls> queue;  // caller -> its calls waiting, and those running
    unsigned long long served = 0;             // calls given a worker so far
    std::set<SolveControl*> running;           // the controls of the calls on a worker now
    bool ending = false;                       // the service is ending: calls still to run are answered so
    std::map<std::string, ClientObject> objects;  // object path -> registration and owner
    std::map<std::string, guint> watches;         // owner -> watch of its connection
    guint nameOwner = 0;  // the ownership of the bus name
    unsigned nextObject = 1;
    int exitCode = 0;
};

std::string Seconds(Clock::duration d)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", std::chrono::duration<double>(d).count());
    return text;
}

void ReturnError(GDBusMethodInvocation* invocation, GDBusError code, const char* text)
{
    g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, code, text);
}

// One call on the calling thread (a worker): the arguments as numbers, the method's result.
void CallDocumentMethod(const gchar* name, GVariant* parameters, GDBusMethodInvocation* invocation,
                        SolveControl& control, Clock::time_point arrived)
{
    const Clock::time_point started = Clock::now();
    if (g_strcmp0(name, kVersionMethod) == 0) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(n)", static_cast<gint16>(1)));
        return;
    }
    const AutomationMethod* method = FindAutomationMethod(name);
    if (!method) {
        ReturnError(invocation, G_DBUS_ERROR_UNKNOWN_METHOD, "no such method");
        return;
    }
    // The bus has already checked the argument types against the published description.
    const gsize count = g_variant_n_children(parameters);
    if (count != method->args.size()) {
        ReturnError(invocation, G_DBUS_ERROR_INVALID_ARGS, "wrong number of arguments");
        return;
    }
    std::vector<double> values(count);
    for (gsize i = 0; i < count; ++i) {
        GVariant* child = g_variant_get_child_value(parameters, i);
        if (g_variant_is_of_type(child, G_VARIANT_TYPE_DOUBLE))
            values[i] = g_variant_get_double(child);
        else if (g_variant_is_of_type(child, G_VARIANT_TYPE_BOOLEAN))
            values[i] = g_variant_get_boolean(child) ? 1.0 : 0.0;
        else
            values[i] = 0.0;  // cannot pass the description's check; counts as a bad dimension
        g_variant_unref(child);
    }
    ClearRefusal();
    SetCallControl(&control);
    const double zo = method->call(values);
    SetCallControl(nullptr);
    if (zo == 0.0) {
        const std::string why = LastRefusal().empty() ? std::string("the calculation failed") : LastRefusal();
        const std::string text = std::string(name) + " refused: " + why;
        if (!control.DeadlinePassed() && !LastRefusalIsLimit()) {
            // Arguments that break a rule of the structure answer 0.0, as clients test for; the reason goes to
            // the service's log.
            std::fprintf(stderr, "Trelvik: %s answered 0.0: %s\n", name, why.c_str());
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(d)", 0.0));
            return;
        }
        // A bound of the service (the time a call may take, what the solvers resolve, memory) is an error with
        // its reason.
        if (control.DeadlinePassed())
            ReturnError(invocation, G_DBUS_ERROR_TIMEOUT,
                        (std::string(name) + " refused: not answered within the " +
                         std::to_string(kAutomationCallLimit.count()) + " s a call may take: it waited " +
                         Seconds(started - arrived) + " s for a free worker and ran " +
                         Seconds(Clock::now() - started) + " s")
                            .c_str());
        else
            ReturnError(invocation, G_DBUS_ERROR_INVALID_ARGS, text.c_str());
        return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(d)", zo));
}

// Runs one call on a worker; the invocation is answered from there (the connection is thread-safe).
void RunDocumentCall(PendingCall& call)
{
    GDBusMethodInvocation* invocation = call.invocation;
    const gchar* name = g_dbus_method_invocation_get_method_name(invocation);
    try {
        CallDocumentMethod(name, g_dbus_method_invocation_get_parameters(invocation), invocation, call.control,
                           call.arrived);
    } catch (const std::exception& e) {
        SetCallControl(nullptr);
        ReturnError(invocation, G_DBUS_ERROR_FAILED, e.what());
    } catch (...) {
        SetCallControl(nullptr);
        ReturnError(invocation, G_DBUS_ERROR_FAILED, "the calculation failed");
    }
}

// A call that is answered without running: its client's count goes down. Under the lock.
void Forget(Server& server, const std::string& sender)
{
    const auto it = server.callsOf.find(sender);
    if (it != server.callsOf.end() && --it->second == 0) server.callsOf.erase(it);
}

// The next call to run, under the lock, or null. Clients are served in turn: the worker goes to the client
// that runs the fewest calls now, among equals to the one served longest ago; and no client runs more than
// all workers but one, so that a call of any other client finds a worker as soon as one is free.
std::unique_ptr<PendingCall> NextCall(Server& server)
{
    ClientCalls* chosen = nullptr;
    for (auto& [sender, client] : server.queue) {
        if (client.waiting.empty() || client.running + 1 >= kAutomationWorkerThreads) continue;
        if (!chosen || client.running < chosen->running ||
            (client.running == chosen->running && client.lastServed < chosen->lastServed))
            chosen = &client;
    }
    if (!chosen) return nullptr;
    std::unique_ptr<PendingCall> call = std::move(chosen->waiting.front());
    chosen->waiting.pop_front();
    ++chosen->running;
    chosen->lastServed = ++server.served;
    return call;
}

// Takes the waiting calls whose time has passed before they found a worker, under the lock; sets `next` to
// the earliest deadline of those still waiting (Clock::time_point::max() when none waits).
std::vector<std::unique_ptr<PendingCall>> TakeExpired(Server& server, Clock::time_point now, Clock::time_point& next)
{
    std::vector<std::unique_ptr<PendingCall>> expired;
    next = Clock::time_point::max();
    for (auto& [sender, client] : server.queue) {
        for (auto it = client.waiting.begin(); it != client.waiting.end();) {
            if ((*it)->deadline <= now || server.ending) {
                expired.push_back(std::move(*it));
                it = client.waiting.erase(it);
            } else {
                next = std::min(next, (*it)->deadline);
                ++it;
            }
        }
    }
    for (auto it = server.queue.begin(); it != server.queue.end();)
        it = it->second.waiting.empty() && it->second.running == 0 ? server.queue.erase(it) : std::next(it);
    for (const auto& call : expired) Forget(server, call->sender);
    return expired;
}

void AnswerUnrun(const PendingCall& call, bool ending)
{
    const gchar* name = g_dbus_method_invocation_get_method_name(call.invocation);
    if (ending)
        ReturnError(call.invocation, G_DBUS_ERROR_FAILED,
                    (std::string(name) + " refused: the service is ending, its last object released").c_str());
    else
        ReturnError(call.invocation, G_DBUS_ERROR_TIMEOUT,
                    (std::string(name) + " refused: it waited " + Seconds(Clock::now() - call.arrived) +
                     " s for a free worker, all busy with other calls, and never started; a call may take " +
                     std::to_string(kAutomationCallLimit.count()) + " s in all")
                        .c_str());
}

// A worker: runs the calls the turn gives it, one at a time, until the service ends; answers the waiting
// calls whose time passes before they find a worker.
void Worker(Server& server)
{
    std::unique_lock<std::mutex> hold(server.lock);
    for (;;) {
        Clock::time_point next;
        std::vector<std::unique_ptr<PendingCall>> expired = TakeExpired(server, Clock::now(), next);
        if (!expired.empty()) {
            const bool ending = server.ending;
            hold.unlock();
            for (const auto& call : expired) AnswerUnrun(*call, ending);
            hold.lock();
            continue;
        }
        std::unique_ptr<PendingCall> call = server.ending ? nullptr : NextCall(server);
        if (!call) {
            if (server.ending) return;
            if (next == Clock::time_point::max())
                server.wake.wait(hold);
            else
                server.wake.wait_until(hold, next);
            continue;
        }
        server.running.insert(&call->control);
        hold.unlock();
        RunDocumentCall(*call);
        hold.lock();
        server.running.erase(&call->control);
        const auto it = server.queue.find(call->sender);
        if (it != server.queue.end()) --it->second.running;
        Forget(server, call->sender);
        // A worker is free again, and the cap of this call's client has room: another worker may now take a
        // waiting call that it had to leave.
        server.wake.notify_all();
    }
}

void OnDocumentCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                    GVariant*, GDBusMethodInvocation* invocation, gpointer data)
{
    // A long calculation of one client must not hold the main loop, where every other call arrives; one
    // client may not take every worker, nor the memory of a queue without end.
    Server& server = *static_cast<Server*>(data);
    auto call = std::make_unique<PendingCall>();
    call->invocation = invocation;
    call->sender = sender ? sender : "";
    call->arrived = Clock::now();
    call->deadline = call->arrived + kAutomationCallLimit;
    call->control.SetDeadline(call->deadline);
    // A call runs wholly on its worker: the workers are all the threads the service computes on.
    call->control.SetFillThreads(1);
    const std::lock_guard<std::mutex> hold(server.lock);
    unsigned& count = server.callsOf[call->sender];
    if (count >= kAutomationCallsPerClient) {
        ReturnError(invocation, G_DBUS_ERROR_LIMITS_EXCEEDED,
                    (std::string(method) + " refused: this client already has " +
                     std::to_string(kAutomationCallsPerClient) +
                     " calculations waiting or running, the most one client may have; call again once one "
                     "has been answered")
                        .c_str());
        return;
    }
    ++count;
    server.queue[call->sender].waiting.push_back(std::move(call));
    server.wake.notify_one();
}

const GDBusInterfaceVTable kDocumentVTable = {OnDocumentCall, nullptr, nullptr, {}};

void DropObject(Server& server, std::map<std::string, ClientObject>::iterator it)
{
    g_dbus_connection_unregister_object(server.connection, it->second.registration);
    const std::string owner = it->second.owner;
    server.objects.erase(it);
    const bool ownerHasMore = std::any_of(server.objects.begin(), server.objects.end(),
                                          [&](const auto& o) { return o.second.owner == owner; });
    if (!ownerHasMore) {
        const auto w = server.watches.find(owner);
        if (w != server.watches.end()) {
            g_bus_unwatch_name(w->second);
            server.watches.erase(w);
        }
    }
    // The last object held the program: it ends once pending replies are on their way. The name goes
    // first, before any reply that lets a client call again, so that its next call starts a new program
    // instead of reaching this one as it ends.
    if (server.objects.empty()) {
        if (server.nameOwner) g_bus_unown_name(server.nameOwner);
        server.nameOwner = 0;
        g_main_loop_quit(server.loop);
    }
}

// The creator's connection closed: its objects go with it.
void OnOwnerVanished(GDBusConnection*, const gchar* name, gpointer data)
{
    Server& server = *static_cast<Server*>(data);
    for (auto it = server.objects.begin(); it != server.objects.end();) {
        const auto next = std::next(it);
        if (it->second.owner == name) DropObject(server, it);
        it = next;
    }
}

void CreateObject(Server& server, GDBusMethodInvocation* invocation)
{
    const gchar* sender = g_dbus_method_invocation_get_sender(invocation);
    if (!sender) {
        ReturnError(invocation, G_DBUS_ERROR_ACCESS_DENIED, "an object needs a client on the bus");
        return;
    }
    const std::string path = kAutomationObjectPathPrefix + std::to_string(server.nextObject++);
    GError* error = nullptr;
    const guint id = g_dbus_connection_register_object(
        server.connection, path.c_str(), g_dbus_node_info_lookup_interface(server.node, kAutomationDocumentInterface),
        &kDocumentVTable, &server, nullptr, &error);
    if (id == 0) {
        g_dbus_method_invocation_return_gerror(invocation, error);
        g_error_free(error);
        return;
    }
    server.objects[path] = {id, sender};
    if (!server.watches.count(sender)) {
        // A unique name never comes back once gone: the watch reports its vanishing once.
        server.watches[sender] = g_bus_watch_name_on_connection(server.connection, sender, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                                nullptr, OnOwnerVanished, &server, nullptr);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
}

void ReleaseObject(Server& server, GVariant* parameters, GDBusMethodInvocation* invocation)
{
    const gchar* path = nullptr;
    g_variant_get(parameters, "(&o)", &path);
    const auto it = server.objects.find(path);
    if (it == server.objects.end()) {
        ReturnError(invocation, G_DBUS_ERROR_INVALID_ARGS, "no such object");
        return;
    }
    if (g_strcmp0(g_dbus_method_invocation_get_sender(invocation), it->second.owner.c_str()) != 0) {
        ReturnError(invocation, G_DBUS_ERROR_ACCESS_DENIED, "only the client that created the object may release it");
        return;
    }
    DropObject(server, it);
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

void OnFactoryCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    try {
        Server& server = *static_cast<Server*>(data);
        if (g_strcmp0(method, "CreateObject") == 0)
            CreateObject(server, invocation);
        else if (g_strcmp0(method, "Release") == 0)
            ReleaseObject(server, parameters, invocation);
        else
            ReturnError(invocation, G_DBUS_ERROR_UNKNOWN_METHOD, "no such method");
    } catch (...) {
        ReturnError(invocation, G_DBUS_ERROR_FAILED, "the request failed");
    }
}

const GDBusInterfaceVTable kFactoryVTable = {OnFactoryCall, nullptr, nullptr, {}};

void OnNameLost(GDBusConnection* connection, const gchar* name, gpointer data)
{
    Server& server = *static_cast<Server*>(data);
    if (connection)
        std::fprintf(stderr, "Trelvik: the automation service %s is already running\n", name);
    else
        std::fprintf(stderr, "Trelvik: the session bus went away\n");
    server.exitCode = 1;
    g_main_loop_quit(server.loop);
}

void OnClosed(GDBusConnection*, gboolean, GError*, gpointer data)
{
    g_main_loop_quit(static_cast<Server*>(data)->loop);
}

}  // namespace

std::string AutomationIntrospectionXml()
{
    std::string xml = "<node>\n <interface name=\"";
    xml += kAutomationDocumentInterface;
    xml += "\">\n";
    for (const AutomationMethod& m : AutomationMethods()) {
        xml += std::string("  <method name=\"") + m.name + "\">";
        for (const AutomationArg& a : m.args)
            xml += std::string("<arg name=\"") + a.name + "\" type=\"" + (a.isBool ? "b" : "d") + "\" direction=\"in\"/>";
        xml += "<arg name=\"Zo\" type=\"d\" direction=\"out\"/></method>\n";
    }
    xml += std::string("  <method name=\"") + kVersionMethod +
           "\"><arg name=\"version\" type=\"n\" direction=\"out\"/></method>\n </interface>\n";
    xml += std::string(" <interface name=\"") + kAutomationFactoryInterface + "\">\n";
    xml += "  <method name=\"CreateObject\"><arg name=\"object\" type=\"o\" direction=\"out\"/></method>\n";
    xml += "  <method name=\"Release\"><arg name=\"object\" type=\"o\" direction=\"in\"/></method>\n";
    xml += " </interface>\n</node>\n";
    return xml;
}

bool IsAutomationSwitch(const std::string& arg)
{
    return strcasecmp(arg.c_str(), "/Automation") == 0 || strcasecmp(arg.c_str(), "-Automation") == 0 ||
           strcasecmp(arg.c_str(), "/Embedding") == 0 || strcasecmp(arg.c_str(), "-Embedding") == 0;
}

int RunAutomationServer()
{
    Server server;
    GError* error = nullptr;
    const std::string xml = AutomationIntrospectionXml();
    server.node = g_dbus_node_info_new_for_xml(xml.c_str(), &error);
    if (!server.node) {
        std::fprintf(stderr, "Trelvik: %s\n", error->message);
        g_error_free(error);
        return 1;
    }
    server.connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!server.connection) {
        std::fprintf(stderr, "Trelvik: cannot reach the session bus: %s\n", error->message);
        g_error_free(error);
        g_dbus_node_info_unref(server.node);
        return 1;
    }
    g_dbus_connection_set_exit_on_close(server.connection, FALSE);
    server.loop = g_main_loop_new(nullptr, FALSE);
    const gulong closed = g_signal_connect(server.connection, "closed", G_CALLBACK(OnClosed), &server);

    // The factory is in place before the name is taken, so the call that started the program finds it.
    const guint factory = g_dbus_connection_register_object(
        server.connection, kAutomationFactoryPath,
        g_dbus_node_info_lookup_interface(server.node, kAutomationFactoryInterface), &kFactoryVTable, &server,
        nullptr, &error);
    if (factory == 0) {
        std::fprintf(stderr, "Trelvik: %s\n", error->message);
        g_error_free(error);
        server.exitCode = 1;
    } else {
        server.nameOwner = g_bus_own_name_on_connection(server.connection, kAutomationBusName,
                                                         G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nullptr, OnNameLost,
                                                         &server, nullptr);
        try {
            for (unsigned i = 0; i < kAutomationWorkerThreads; ++i)
                server.workers.emplace_back([&server] { Worker(server); });
        } catch (const std::system_error& e) {
            // Fewer workers serve as well, only slower; with none, no call could be answered.
            if (server.workers.empty()) {
                std::fprintf(stderr, "Trelvik: no worker thread for the calculations: %s\n", e.what());
                server.exitCode = 1;
            }
        }
        if (!server.workers.empty()) g_main_loop_run(server.loop);
        // Every call still waiting or running is answered before the program ends: the running ones are
        // stopped, the waiting ones refused, so the end waits for no calculation.
        {
            const std::lock_guard<std::mutex> hold(server.lock);
            server.ending = true;
            for (SolveControl* control : server.running) control->RequestCancel();
        }
        server.wake.notify_all();
        for (std::thread& worker : server.workers) worker.join();
        if (server.nameOwner) g_bus_unown_name(server.nameOwner);
        for (const auto& [path, object] : server.objects)
            g_dbus_connection_unregister_object(server.connection, object.registration);
        for (const auto& [name, watch] : server.watches) g_bus_unwatch_name(watch);
        g_dbus_connection_unregister_object(server.connection, factory);
        g_dbus_connection_flush_sync(server.connection, nullptr, nullptr);
    }
    g_signal_handler_disconnect(server.connection, closed);
    g_object_unref(server.connection);
    g_main_loop_unref(server.loop);
    g_dbus_node_info_unref(server.node);
    return server.exitCode;
}

}  // namespace trelvik
