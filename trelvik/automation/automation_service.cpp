#include "trelvik/automation/automation_service.h"

#include <gio/gio.h>

#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <strings.h>
#include <vector>

#include "trelvik/automation/automation_methods.h"
#include "trelvik/solvers/calc_builders.h"

namespace trelvik {
namespace {

struct Server {
    GMainLoop* loop = nullptr;
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* node = nullptr;
    std::map<std::string, guint> objects;  // object path -> registration id
    unsigned nextObject = 1;
    int exitCode = 0;
};

void ReturnError(GDBusMethodInvocation* invocation, GDBusError code, const char* text)
{
    g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, code, text);
}

// One calculation on the calling (main-loop) thread: the arguments as numbers, the method's result.
void CallDocumentMethod(const gchar* name, GVariant* parameters, GDBusMethodInvocation* invocation)
{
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
    const double zo = method->call(values);
    if (zo == 0.0) {
        // A refused or failed calculation is an error with its reason, not a number that could pass for one.
        const std::string why = LastRefusal().empty() ? std::string("the calculation failed") : LastRefusal();
        ReturnError(invocation, G_DBUS_ERROR_INVALID_ARGS, (std::string(name) + " refused: " + why).c_str());
        return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(d)", zo));
}

void OnDocumentCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer)
{
    try {
        CallDocumentMethod(method, parameters, invocation);
    } catch (const std::exception& e) {
        ReturnError(invocation, G_DBUS_ERROR_FAILED, e.what());
    } catch (...) {
        ReturnError(invocation, G_DBUS_ERROR_FAILED, "the calculation failed");
    }
}

const GDBusInterfaceVTable kDocumentVTable = {OnDocumentCall, nullptr, nullptr, {}};

void CreateObject(Server& server, GDBusMethodInvocation* invocation)
{
    const std::string path = kAutomationObjectPathPrefix + std::to_string(server.nextObject++);
    GError* error = nullptr;
    const guint id = g_dbus_connection_register_object(
        server.connection, path.c_str(), g_dbus_node_info_lookup_interface(server.node, kAutomationDocumentInterface),
        &kDocumentVTable, nullptr, nullptr, &error);
    if (id == 0) {
        g_dbus_method_invocation_return_gerror(invocation, error);
        g_error_free(error);
        return;
    }
    server.objects[path] = id;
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
    g_dbus_connection_unregister_object(server.connection, it->second);
    server.objects.erase(it);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // The last object held the program: it ends once the reply is on its way.
    if (server.objects.empty()) g_main_loop_quit(server.loop);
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
        const guint owner = g_bus_own_name_on_connection(server.connection, kAutomationBusName,
                                                         G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nullptr, OnNameLost,
                                                         &server, nullptr);
        g_main_loop_run(server.loop);
        g_bus_unown_name(owner);
        for (const auto& [path, id] : server.objects) g_dbus_connection_unregister_object(server.connection, id);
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
