// Automation clients on a session bus of the test's own. A client is a connection of its own to the
// bus, kept for as long as its objects are used (an object goes with the connection that created it).
// It asks the factory for an object (the first call starts Trelvik with /Automation) and calls every
// calculation method on it. Each result must be what the structure's view computes from the same
// inputs; refused arguments answer 0.0, a bound of the service is an error that names it; each client's
// object is its own, only it may release the object, and a long calculation of one client holds up no
// other.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "trelvik/automation/automation_methods.h"
#include "trelvik/automation/automation_service.h"
#include "trelvik/solvers/solver_threads.h"
#include "trelvik/views/calc_request.h"

namespace trelvik {
namespace {

struct CallResult {
    bool ok = false;
    std::string out;  // the reply as text, types annotated: "(51.2,)", "(int16 1,)"
    std::string err;  // the error's text, D-Bus error name included
};

// Arguments are written as on a command line; each is read as the type the method declares (d or b)
// where it has one, else as whatever it spells, so that the bus, not the client, judges a wrong one.
GVariant* Arguments(const std::string& method, const std::vector<std::string>& args)
{
    const AutomationMethod* m = FindAutomationMethod(method.substr(method.rfind('.') + 1));
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_TUPLE);
    for (std::size_t i = 0; i < args.size(); ++i) {
        GVariant* v = nullptr;
        if (method.ends_with(".Release") && g_variant_is_object_path(args[i].c_str()))
            v = g_variant_new_object_path(args[i].c_str());
        else if (m && i < m->args.size())
            v = g_variant_parse(G_VARIANT_TYPE(m->args[i].isBool ? "b" : "d"), args[i].c_str(), nullptr, nullptr,
                                nullptr);
        if (!v) v = g_variant_parse(nullptr, args[i].c_str(), nullptr, nullptr, nullptr);
        if (!v) v = g_variant_new_string(args[i].c_str());
        g_variant_builder_add_value(&builder, v);
    }
    return g_variant_builder_end(&builder);
}

class BusClient {
public:
    BusClient()
    {
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (address)
            m_connection = g_dbus_connection_new_for_address_sync(
                address,
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
        g_free(address);
    }
    ~BusClient()
    {
        if (m_connection) g_object_unref(m_connection);
    }
    BusClient(const BusClient&) = delete;
    BusClient& operator=(const BusClient&) = delete;

    bool Connected() const { return m_connection != nullptr; }
    GDBusConnection* Connection() const { return m_connection; }
    std::string UniqueName() const { return g_dbus_connection_get_unique_name(m_connection); }
    void Close() { g_dbus_connection_close_sync(m_connection, nullptr, nullptr); }

    // `method` is interface.Method.
    CallResult Call(const std::string& path, const std::string& method, const std::vector<std::string>& args,
                    const char* dest = kAutomationBusName, int timeoutMs = 120000)
    {
        const std::string iface = method.substr(0, method.rfind('.'));
        const std::string name = method.substr(method.rfind('.') + 1);
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(m_connection, dest, path.c_str(), iface.c_str(), name.c_str(),
                                                      Arguments(method, args), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                      timeoutMs, nullptr, &error);
        CallResult r;
        if (!reply) {
            r.err = error->message;
            g_error_free(error);
            return r;
        }
        r.ok = true;
        gchar* text = g_variant_print(reply, TRUE);
        r.out = std::string(text) + "\n";
        g_free(text);
        g_variant_unref(reply);
        return r;
    }

    std::string CreateObject()
    {
        const CallResult r = Call(kAutomationFactoryPath, std::string(kAutomationFactoryInterface) + ".CreateObject", {});
        EXPECT_TRUE(r.ok) << r.err;
        const auto from = r.out.find('\'');
        const auto to = r.out.rfind('\'');
        return from == std::string::npos || to <= from ? std::string() : r.out.substr(from + 1, to - from - 1);
    }
    CallResult Release(const std::string& object)
    {
        return Call(kAutomationFactoryPath, std::string(kAutomationFactoryInterface) + ".Release", {object});
    }
    CallResult Doc(const std::string& object, const std::string& method, const std::vector<std::string>& args)
    {
        return Call(object, std::string(kAutomationDocumentInterface) + "." + method, args);
    }

private:
    GDBusConnection* m_connection = nullptr;
};

// "(51.2,)" or "(int16 1,)" -> the number.
double OnlyNumber(const std::string& reply)
{
    std::string text = reply.substr(reply.find('(') + 1);
    if (text.rfind("int16 ", 0) == 0) text = text.substr(6);
    return g_ascii_strtod(text.c_str(), nullptr);
}

// The client of the fixture's tests, connected for the whole run.
BusClient& Client()
{
    static BusClient client;
    return client;
}

bool Release(const std::string& object) { return Client().Release(object).ok; }

CallResult Call(const std::string& object, const std::string& method, const std::vector<std::string>& args)
{
    return Client().Doc(object, method, args);
}

// What the view of a structure computes from these texts.
double ViewZo(int structure, const std::map<Dim, std::string>& dims, bool plane = true, bool lower = true)
{
    FormInputs inputs;
    for (const auto& [dim, text] : dims) inputs[dim] = text;
    inputs.plane = plane;
    inputs.lowerGround = lower;
    auto prepared = PrepareCalculation(structure, inputs);
    EXPECT_TRUE(std::holds_alternative<CalcPlan>(prepared)) << "structure " << structure;
    if (!std::holds_alternative<CalcPlan>(prepared)) return -1.0;
    CalcPlan plan = std::get<CalcPlan>(prepared);
    RunSolver(plan.solver, plan.params);
    return plan.params.Zo;
}

class AutomationBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
        ASSERT_TRUE(Client().Connected());
        m_object = Client().CreateObject();
        ASSERT_EQ(m_object.rfind(kAutomationObjectPathPrefix, 0), 0u) << m_object;
    }
    void TearDown() override
    {
        if (!m_object.empty()) {
            EXPECT_TRUE(Release(m_object));
        }
    }
    std::string m_object;
};

TEST_F(AutomationBus, EveryMethodReturnsWhatTheViewComputes)
{
    using enum Dim;
    struct Case {
        const char* method;
        std::vector<std::string> args;
        int structure;
        std::map<Dim, std::string> dims;
        bool plane = true;
        bool lower = true;
    };
    const std::map<Dim, std::string> single = {{H, "10"}, {W, "5"}, {W1, "6"}, {T, "1.4"}, {Er, "4.2"}};
    auto with = [](std::map<Dim, std::string> m, std::map<Dim, std::string> more) {
        for (auto& [d, t] : more) m[d] = t;
        return m;
    };
    const Case cases[] = {
        {"SurfaceMicrostrip", {"10", "5", "6", "1.4", "4.2"}, 0, single},
        {"EmbeddedMicrostrip", {"10", "3", "5", "6", "1.4", "4.2"}, 1, with(single, {{H1, "3"}})},
        {"CoatedMicrostrip", {"10", "2", "5", "6", "1.4", "4.2"}, 2, with(single, {{H1, "2"}})},
        {"SymmetricalStripline", {"10", "5", "6", "1.4", "4.2"}, 3, single},
        {"OffsetStripline", {"10", "3", "5", "6", "1.4", "4.2"}, 4, with(single, {{H1, "3"}})},
        {"EdgeCoupledSurfaceMicrostrip", {"10", "5", "6", "8", "1.4", "4.2"}, 5, with(single, {{S, "8"}})},
        {"EdgeCoupledEmbeddedMicrostrip", {"10", "3", "5", "6", "8", "1.4", "4.2"}, 6,
         with(single, {{H1, "3"}, {S, "8"}})},
        {"EdgeCoupledCoatedMicrostrip", {"10", "2", "5", "6", "8", "1.4", "4.2"}, 7,
         with(single, {{H1, "2"}, {S, "8"}})},
        {"EdgeCoupledSymmetricalStripline", {"10", "5", "6", "8", "1.4", "4.2"}, 8, with(single, {{S, "8"}})},
        {"EdgeCoupledOffsetStripline", {"10", "3", "5", "6", "8", "1.4", "4.2"}, 9,
         with(single, {{H1, "3"}, {S, "8"}})},
        {"BroadsideCoupledStripline", {"20", "5", "5", "6", "0", "1.4", "4.2"}, 10,
         with(single, {{H, "20"}, {H1, "5"}, {S, "0"}})},
        // Plane ticked: the ground widths given are ignored and derived as on the form.
        {"SurfaceCoplanarLine", {"10", "5", "6", "1", "1", "1.4", "4", "4.2", "true", "true"}, 11,
         with(single, {{S, "4"}})},
        {"SurfaceCoplanarLine", {"10", "5", "6", "200", "200", "1.4", "4", "4.2", "false", "false"}, 11,
         with(single, {{S, "4"}, {W2, "200"}, {W3, "200"}}), false, false},
        {"CoatedCoplanarLine", {"10", "2", "5", "6", "1", "1", "1.4", "4", "4.2", "true", "true"}, 12,
         with(single, {{H1, "2"}, {S, "4"}})},
        {"EmbeddedCoplanarLine", {"10", "3", "5", "6", "1", "1", "1.4", "4", "4.2", "true", "false"}, 13,
         with(single, {{H1, "3"}, {S, "4"}}), true, false},
        {"OffsetCoplanarStripline", {"20", "5", "5", "6", "30", "30", "1.4", "4", "4.2", "false"}, 14,
         with(single, {{H, "20"}, {H1, "5"}, {S, "4"}, {W2, "30"}, {W3, "30"}}), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const CallResult r = Call(m_object, c.method, c.args);
        ASSERT_TRUE(r.ok) << r.err;
        const double expected = ViewZo(c.structure, c.dims, c.plane, c.lower);
        EXPECT_GT(expected, 0.0);
        EXPECT_EQ(OnlyNumber(r.out), expected) << r.out;
    }
}

TEST_F(AutomationBus, DifferentialCoplanarMethodsHaveNoViewAndMatchTheirBuilders)
{
    struct Case {
        const char* method;
        std::vector<std::string> args;
        std::vector<double> values;
    };
    const Case cases[] = {
        {"DifferentialSurfaceCoplanar", {"10", "5", "6", "1", "1", "1.4", "4", "8", "4.2", "true", "true"},
         {10, 5, 6, 1, 1, 1.4, 4, 8, 4.2, 1, 1}},
        {"DifferentialCoatedCoplanar", {"10", "2", "5", "6", "1", "1", "1.4", "4", "8", "4.2", "true", "true"},
         {10, 2, 5, 6, 1, 1, 1.4, 4, 8, 4.2, 1, 1}},
        {"DifferentialEmbeddedCoplanar", {"10", "3", "5", "6", "1", "1", "1.4", "4", "8", "4.2", "true", "true"},
         {10, 3, 5, 6, 1, 1, 1.4, 4, 8, 4.2, 1, 1}},
        {"DifferentialCoplanarStripline", {"20", "5", "5", "6", "1", "1", "1.4", "4", "8", "4.2", "true"},
         {20, 5, 5, 6, 1, 1, 1.4, 4, 8, 4.2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const CallResult r = Call(m_object, c.method, c.args);
        ASSERT_TRUE(r.ok) << r.err;
        const double expected = FindAutomationMethod(c.method)->call(c.values);
        EXPECT_GT(expected, 0.0);
        EXPECT_EQ(OnlyNumber(r.out), expected) << r.out;
    }
}

TEST_F(AutomationBus, VersionAndRefusedArguments)
{
    const CallResult version = Call(m_object, "GetAutomationVersion", {});
    ASSERT_TRUE(version.ok) << version.err;
    EXPECT_EQ(version.out, "(int16 1,)\n");

    // Arguments that break a rule of the structure answer 0.0 and nothing else, as a client tests for.
    struct Case {
        const char* what;
        const char* method;
        std::vector<std::string> args;
    };
    const Case refused[] = {
        {"zero width", "SurfaceMicrostrip", {"10", "0", "6", "1.4", "4.2"}},
        {"negative thickness", "SurfaceMicrostrip", {"10", "5", "6", "-1.4", "4.2"}},
        {"Er above 15", "SurfaceMicrostrip", {"10", "5", "6", "1.4", "15.0001"}},
        {"Er below 1", "SurfaceMicrostrip", {"10", "5", "6", "1.4", "0.999"}},
        {"Er not a number", "SurfaceMicrostrip", {"10", "5", "6", "1.4", "nan"}},
        {"infinite height", "SurfaceMicrostrip", {"inf", "5", "6", "1.4", "4.2"}},
        {"coating of zero", "CoatedMicrostrip", {"10", "0", "5", "6", "1.4", "4.2"}},
        {"stripline H equal to T", "SymmetricalStripline", {"1.4", "5", "6", "1.4", "4.2"}},
        {"offset stripline H = H1 + T", "OffsetStripline", {"10", "8.6", "5", "6", "1.4", "4.2"}},
        {"broadside H = H1 + 2 T", "BroadsideCoupledStripline", {"12", "10", "5", "6", "0", "1", "4.2"}},
        {"coupled pair without separation", "EdgeCoupledSurfaceMicrostrip", {"10", "5", "6", "0", "1.4", "4.2"}},
        {"ground width equal to G, no plane", "SurfaceCoplanarLine",
         {"10", "5", "6", "140", "140", "1.4", "4", "4.2", "false", "false"}},
        {"embedded coplanar H1 + T above H", "EmbeddedCoplanarLine",
         {"10", "9", "5", "6", "1", "1", "1.4", "4", "4.2", "true", "true"}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        const CallResult r = Call(m_object, c.method, c.args);
        ASSERT_TRUE(r.ok) << r.err;
        EXPECT_EQ(r.out, "(0.0,)\n");
    }
    // The edge of each rule is accepted: Er 15, an embedded trace flush with the surface, a broadside pair
    // without separation.
    const Case accepted[] = {
        {"Er 15", "SurfaceMicrostrip", {"10", "5", "6", "1.4", "15"}},
        {"embedded H = H1 + T", "EmbeddedMicrostrip", {"10", "8.5", "5", "6", "1.5", "4.2"}},
        {"broadside S = 0", "BroadsideCoupledStripline", {"20", "5", "5", "6", "0", "1.4", "4.2"}},
    };
    for (const Case& c : accepted) {
        SCOPED_TRACE(c.what);
        const CallResult r = Call(m_object, c.method, c.args);
        ASSERT_TRUE(r.ok) << r.err;
        EXPECT_GT(OnlyNumber(r.out), 0.0) << r.out;
    }
    // The object answers on after a refusal.
    EXPECT_TRUE(Call(m_object, "SurfaceMicrostrip", {"10", "5", "6", "1.4", "4.2"}).ok);

    // Arguments of the wrong kind or number never reach a method: the bus refuses them.
    EXPECT_FALSE(Call(m_object, "SurfaceMicrostrip", {"10", "5"}).ok);
    EXPECT_FALSE(Call(m_object, "SurfaceMicrostrip", {"'ten'", "5", "6", "1.4", "4.2"}).ok);
    EXPECT_FALSE(Call(m_object, "NoSuchMethod", {}).ok);
}

// An argument far beyond what the solvers resolve is refused naming that argument and its limit, not with
// a reason that belongs to a value derived from it (a ground width that overflowed, a difference of two
// infinities).
TEST_F(AutomationBus, HugeArgumentsAreRefusedNamingTheirLimit)
{
    // SurfaceCoplanarLine: H, W, W1, W2, W3, T, Sc, Er, Plane, LowerGround.
    const std::vector<std::string> good{"10", "5", "6", "140", "140", "1.4", "4", "4.2", "true", "false"};
    struct Case {
        std::size_t argument;
        const char* plane;
        const char* reason;
    };
    const Case cases[] = {
        {0, "true", "H must not exceed 1e300 (in any unit)"},
        {1, "true", "W must not exceed 10000 times H"},
        {2, "true", "W1 must not exceed 10000 times H"},
        {3, "false", "W2 must not exceed 10000 times H"},
        {4, "false", "W3 must not exceed 10000 times H"},
        {5, "true", "T must not exceed 10000 times H"},
        {6, "true", "Sc must not exceed 10000 times H"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = good;
        args[c.argument] = "1e307";
        args[8] = c.plane;
        SCOPED_TRACE("argument " + std::to_string(c.argument));
        const CallResult r = Call(m_object, "SurfaceCoplanarLine", args);
        EXPECT_FALSE(r.ok) << r.out;
        EXPECT_NE(r.err.find(std::string("SurfaceCoplanarLine refused: ") + c.reason), std::string::npos) << r.err;
    }
    // An Er beyond every bound is a refused argument like any other Er outside 1 to 15.
    std::vector<std::string> hugeEr = good;
    hugeEr[7] = "1e307";
    const CallResult er = Call(m_object, "SurfaceCoplanarLine", hugeEr);
    ASSERT_TRUE(er.ok) << er.err;
    EXPECT_EQ(er.out, "(0.0,)\n");
    // The same for a pair's separation, and for a microstrip's width.
    const CallResult pair = Call(m_object, "EdgeCoupledSurfaceMicrostrip", {"10", "5", "6", "1e307", "1.4", "4.2"});
    EXPECT_NE(pair.err.find("refused: S must not exceed 10000 times H"), std::string::npos) << pair.err;
    const CallResult wide = Call(m_object, "SurfaceMicrostrip", {"10", "1e307", "6", "1.4", "4.2"});
    EXPECT_NE(wide.err.find("refused: W must not exceed 10000 times H"), std::string::npos) << wide.err;
}

TEST(AutomationBusObjects, EachClientHasItsOwnObject)
{
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
    const std::string first = Client().CreateObject();
    const std::string second = Client().CreateObject();
    ASSERT_FALSE(first.empty());
    ASSERT_NE(first, second);

    ASSERT_TRUE(Release(first));
    EXPECT_FALSE(Call(first, "GetAutomationVersion", {}).ok) << "a released object is gone";
    EXPECT_FALSE(Release(first)) << "an object is released once";
    EXPECT_TRUE(Call(second, "GetAutomationVersion", {}).ok) << "the other client's object stays";
    ASSERT_TRUE(Release(second));

    // The program ended with its last object; the next client starts it again.
    const std::string third = Client().CreateObject();
    ASSERT_FALSE(third.empty());
    EXPECT_TRUE(Call(third, "SurfaceMicrostrip", {"10", "5", "6", "1.4", "4.2"}).ok);
    EXPECT_TRUE(Release(third));
}

TEST(AutomationBusObjects, OnlyTheCreatorReleasesAndTheObjectGoesWithItsConnection)
{
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
    const std::string mine = Client().CreateObject();  // keeps the program running throughout
    ASSERT_FALSE(mine.empty());

    auto other = std::make_unique<BusClient>();
    ASSERT_TRUE(other->Connected());
    const std::string theirs = other->CreateObject();
    ASSERT_FALSE(theirs.empty());

    const CallResult stolen = Client().Release(theirs);
    EXPECT_FALSE(stolen.ok);
    EXPECT_NE(stolen.err.find("org.freedesktop.DBus.Error.AccessDenied"), std::string::npos) << stolen.err;
    EXPECT_TRUE(other->Doc(theirs, "GetAutomationVersion", {}).ok) << "a refused release leaves the object";

    // The other client goes away without releasing. Once the bus has seen it go (it no longer
    // answers for the client's name), the service has been told before any later call reaches it.
    const std::string name = other->UniqueName();
    other->Close();
    other.reset();
    CallResult owner;
    do {
        owner = Client().Call("/org/freedesktop/DBus", "org.freedesktop.DBus.GetNameOwner", {"'" + name + "'"},
                              "org.freedesktop.DBus");
    } while (owner.ok);
    EXPECT_FALSE(Call(theirs, "GetAutomationVersion", {}).ok) << "the object went with its client";
    EXPECT_TRUE(Call(mine, "GetAutomationVersion", {}).ok);
    EXPECT_TRUE(Release(mine));
}

TEST(AutomationBusObjects, LongCalculationHoldsUpNoOtherCall)
{
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
    BusClient client;
    ASSERT_TRUE(client.Connected());
    const std::string object = client.CreateObject();
    ASSERT_FALSE(object.empty());

    // The long call is sent first and, on one connection, reaches the service first; replies come back
    // in the order the service sends them. An embedded pair at Er 15 with grounds so wide that the
    // full mesh is just large enough: the costliest kernel at the node cap.
    const std::vector<std::string> slowArgs = {"1", "0.5", "1", "1", "1000", "1000", "0.2", "0.5", "0.4", "15",
                                               "false", "false"};
    const std::vector<double> slowValues = {1, 0.5, 1, 1, 1000, 1000, 0.2, 0.5, 0.4, 15, 0, 0};
    struct Pending {
        std::string method;
        std::vector<std::string> args;
        CallResult result;
        int order = -1;
    };
    std::vector<Pending> calls = {{"DifferentialEmbeddedCoplanar", slowArgs, {}, -1},
                                  {"SurfaceMicrostrip", {"10", "0", "6", "1.4", "4.2"}, {}, -1},  // 0.0
                                  {"SurfaceMicrostrip", {"10", "5", "6", "1.4", "4.2"}, {}, -1}};
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    int answered = 0;
    struct Slot {
        Pending* call;
        int* answered;
    };
    std::vector<Slot> slots;
    slots.reserve(calls.size());
    for (Pending& c : calls) {
        slots.push_back({&c, &answered});
        const std::string method = std::string(kAutomationDocumentInterface) + "." + c.method;
        g_dbus_connection_call(
            client.Connection(), kAutomationBusName, object.c_str(), kAutomationDocumentInterface, c.method.c_str(),
            Arguments(method, c.args), nullptr, G_DBUS_CALL_FLAGS_NONE, 120000, nullptr,
            [](GObject* source, GAsyncResult* res, gpointer data) {
                Slot& slot = *static_cast<Slot*>(data);
                GError* error = nullptr;
                GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
                if (reply) {
                    gchar* text = g_variant_print(reply, TRUE);
                    slot.call->result = {true, text, {}};
                    g_free(text);
                    g_variant_unref(reply);
                } else {
                    slot.call->result = {false, {}, error->message};
                    g_error_free(error);
                }
                slot.call->order = (*slot.answered)++;
            },
            &slots.back());
    }
    while (answered < static_cast<int>(calls.size())) g_main_context_iteration(context, TRUE);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);

    if (calls[0].result.ok)
        EXPECT_EQ(OnlyNumber(calls[0].result.out), FindAutomationMethod(calls[0].method)->call(slowValues));
    else  // a machine too busy to end it within the time a call may take: refused, saying so
        EXPECT_NE(calls[0].result.err.find("DifferentialEmbeddedCoplanar refused: not answered within the "),
                  std::string::npos)
            << calls[0].result.err;
    ASSERT_TRUE(calls[1].result.ok) << calls[1].result.err;
    EXPECT_EQ(OnlyNumber(calls[1].result.out), 0.0);
    ASSERT_TRUE(calls[2].result.ok) << calls[2].result.err;
    const std::vector<double> quickValues = {10, 5, 6, 1.4, 4.2};
    EXPECT_EQ(OnlyNumber(calls[2].result.out), FindAutomationMethod(calls[2].method)->call(quickValues));
    EXPECT_EQ(calls[0].order, 2) << "the refused and the quick call waited for the long one";

    EXPECT_TRUE(client.Release(object).ok);
}

// The process that serves the bus name now, asked of the bus.
long ServicePid(BusClient& client)
{
    const CallResult r = client.Call("/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                                     {std::string("'") + kAutomationBusName + "'"}, "org.freedesktop.DBus");
    EXPECT_TRUE(r.ok) << r.err;
    const auto space = r.out.find(' ');
    return r.ok && space != std::string::npos ? std::strtol(r.out.c_str() + space + 1, nullptr, 10) : -1;
}

// A field of /proc/<pid>/status ("Threads", "State"), or empty once the process is gone.
std::string ProcStatus(long pid, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0) {
            const auto from = line.find_first_not_of(" \t", field.size() + 1);
            return from == std::string::npos ? std::string() : line.substr(from);
        }
    return {};
}

// Whether the process has ended (gone, or a zombie its parent has not yet collected), waiting up to the limit.
bool ProcessEnds(long pid)
{
    for (int i = 0; i < 600; ++i) {
        const std::string state = ProcStatus(pid, "State");
        if (state.empty() || state[0] == 'Z') return true;
        g_usleep(50000);
    }
    return false;
}

std::string Number(double v)
{
    char text[40];
    g_ascii_formatd(text, sizeof text, "%.17g", v);
    return text;
}

// The impedance depends on the ratios of the lengths alone: the same cross-section in units of 1e-14 ... 1e-305
// (and every length 1e-307) answers what unit lengths answer, each call within the time a call may take. Once
// the client releases its object, the service ends.
TEST(AutomationBusObjects, ScaledLengthsAnswerAsUnscaledAndTheServiceEndsWithItsLastClient)
{
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
    BusClient client;
    ASSERT_TRUE(client.Connected());
    const std::string object = client.CreateObject();
    ASSERT_FALSE(object.empty());
    const long pid = ServicePid(client);
    ASSERT_GT(pid, 0);

    // Past the service's own limit a call has been answered, or it never will be.
    const int timeoutMs = static_cast<int>(std::chrono::milliseconds(kAutomationCallLimit).count()) + 20000;
    const auto zo = [&](const std::vector<double>& lengths, double er) {
        std::vector<std::string> args;
        for (double v : lengths) args.push_back(Number(v));
        args.push_back(Number(er));
        const CallResult r = client.Call(object, std::string(kAutomationDocumentInterface) + ".SurfaceMicrostrip", args,
                                         kAutomationBusName, timeoutMs);
        EXPECT_TRUE(r.ok) << r.err;
        return r.ok ? OnlyNumber(r.out) : -1.0;
    };
    const double unscaled = zo({1, 2, 1.8, 0.035}, 4.3);
    EXPECT_NEAR(unscaled, 49.6466, 5e-5);
    for (const double k : {1e-14, 1e-15, 1e-20, 1e-305}) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(zo({1 * k, 2 * k, 1.8 * k, 0.035 * k}, 4.3) / unscaled, 1.0, 1e-9);
    }
    EXPECT_NEAR(zo({1e-307, 1e-307, 1e-307, 1e-307}, 4.3) / zo({1, 1, 1, 1}, 4.3), 1.0, 1e-9);

    ASSERT_TRUE(client.Release(object).ok);
    EXPECT_TRUE(ProcessEnds(pid)) << "the service runs on after its last object was released, state "
                                  << ProcStatus(pid, "State");
}

// One connection sending 300 calculations at once: the service takes a bounded number of them, refuses the
// rest at once with the reason, answers every one, and runs them on a bounded number of threads.
TEST(AutomationBusObjects, OneClientsWorkIsBoundedAndEveryCallAnswered)
{
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
    BusClient client;
    ASSERT_TRUE(client.Connected());
    const std::string object = client.CreateObject();
    ASSERT_FALSE(object.empty());
    const long pid = ServicePid(client);
    ASSERT_GT(pid, 0);
    const long idleThreads = std::strtol(ProcStatus(pid, "Threads").c_str(), nullptr, 10);
    ASSERT_GT(idleThreads, 0);

    const std::vector<std::string> args = {"10", "3", "5", "6", "8", "1.4", "15"};
    const std::vector<double> values = {10, 3, 5, 6, 8, 1.4, 15};
    const double expected = FindAutomationMethod("EdgeCoupledEmbeddedMicrostrip")->call(values);
    ASSERT_GT(expected, 0.0);
    constexpr int kCalls = 300;
    struct Tally {
        int answered = 0;
        std::vector<CallResult> results;
    } tally;
    tally.results.resize(kCalls);
    struct Slot {
        Tally* tally;
        int index;
    };
    std::vector<Slot> slots;
    slots.reserve(kCalls);
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    for (int i = 0; i < kCalls; ++i) {
        slots.push_back({&tally, i});
        g_dbus_connection_call(
            client.Connection(), kAutomationBusName, object.c_str(), kAutomationDocumentInterface,
            "EdgeCoupledEmbeddedMicrostrip",
            Arguments(std::string(kAutomationDocumentInterface) + ".EdgeCoupledEmbeddedMicrostrip", args), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 120000, nullptr,
            [](GObject* source, GAsyncResult* res, gpointer data) {
                Slot& slot = *static_cast<Slot*>(data);
                GError* error = nullptr;
                GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
                CallResult& r = slot.tally->results[static_cast<std::size_t>(slot.index)];
                if (reply) {
                    gchar* text = g_variant_print(reply, TRUE);
                    r = {true, text, {}};
                    g_free(text);
                    g_variant_unref(reply);
                } else {
                    r = {false, {}, error->message};
                    g_error_free(error);
                }
                ++slot.tally->answered;
            },
            &slots.back());
    }
    long mostThreads = idleThreads;
    while (tally.answered < kCalls) {
        g_main_context_iteration(context, TRUE);
        mostThreads = std::max(mostThreads, std::strtol(ProcStatus(pid, "Threads").c_str(), nullptr, 10));
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);

    int answeredWithZo = 0;
    for (const CallResult& r : tally.results) {
        if (r.ok) {
            ++answeredWithZo;
            EXPECT_EQ(OnlyNumber(r.out), expected) << r.out;
        } else {
            EXPECT_NE(r.err.find("org.freedesktop.DBus.Error.LimitsExceeded: EdgeCoupledEmbeddedMicrostrip refused: "
                                 "this client already has " +
                                 std::to_string(kAutomationCallsPerClient) + " calculations waiting or running"),
                      std::string::npos)
                << r.err;
        }
    }
    EXPECT_GE(answeredWithZo, static_cast<int>(kAutomationCallsPerClient));
    EXPECT_LT(answeredWithZo, kCalls) << "no call was refused";
    EXPECT_LE(mostThreads, idleThreads + static_cast<long>(kAutomationWorkerThreads)) << "threads at most";
    // The client's calls ended, the client may call again.
    EXPECT_TRUE(client.Doc(object, "SurfaceMicrostrip", {"10", "5", "6", "1.4", "4.2"}).ok);
    EXPECT_TRUE(client.Release(object).ok);
}

// Replies to calls sent without waiting, in the order they come back, on the test's own main context.
class ReplyLog {
public:
    ReplyLog() : m_context(g_main_context_new()) { g_main_context_push_thread_default(m_context); }
    ~ReplyLog()
    {
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }
    struct Reply {
        std::string tag;
        CallResult result;
    };
    // Sends the call; its reply joins the log under `tag` when it comes.
    void Send(BusClient& client, const std::string& object, const std::string& method,
              const std::vector<std::string>& args, const std::string& tag)
    {
        auto* pending = new std::pair<ReplyLog*, std::string>(this, tag);
        ++m_sent;
        g_dbus_connection_call(
            client.Connection(), kAutomationBusName, object.c_str(), kAutomationDocumentInterface, method.c_str(),
            Arguments(std::string(kAutomationDocumentInterface) + "." + method, args), nullptr, G_DBUS_CALL_FLAGS_NONE,
            120000, nullptr,
            [](GObject* source, GAsyncResult* res, gpointer data) {
                std::unique_ptr<std::pair<ReplyLog*, std::string>> slot(static_cast<std::pair<ReplyLog*, std::string>*>(data));
                GError* error = nullptr;
                GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
                Reply r{slot->second, {}};
                if (reply) {
                    gchar* text = g_variant_print(reply, TRUE);
                    r.result = {true, text, {}};
                    g_free(text);
                    g_variant_unref(reply);
                } else {
                    r.result = {false, {}, error->message};
                    g_error_free(error);
                }
                slot->first->m_replies.push_back(std::move(r));
            },
            pending);
    }
    // Runs the context until `done` holds; each turn also calls `watch`.
    void RunUntil(const std::function<bool()>& done, const std::function<void()>& watch = {})
    {
        while (!done()) {
            g_main_context_iteration(m_context, TRUE);
            if (watch) watch();
        }
    }
    const std::vector<Reply>& Replies() const { return m_replies; }
    std::size_t Sent() const { return m_sent; }

private:
    GMainContext* m_context;
    std::vector<Reply> m_replies;
    std::size_t m_sent = 0;
};

// Three clients keep the service busy, each with as many long calculations as a client may have; a fourth
// client's short call, sent while they run, is served in turn: it waits only for a call that was running when
// it came, not behind the busy clients' waiting calls, and it is answered with its value. No call spreads onto
// threads beyond the service's workers.
TEST(AutomationBusObjects, ClientsAreServedInTurn)
{
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
    constexpr int kBusy = 3;
    std::vector<std::unique_ptr<BusClient>> busy;
    std::vector<std::string> objects;
    for (int i = 0; i < kBusy; ++i) {
        busy.push_back(std::make_unique<BusClient>());
        ASSERT_TRUE(busy.back()->Connected());
        objects.push_back(busy.back()->CreateObject());
        ASSERT_FALSE(objects.back().empty());
    }
    BusClient quick;
    ASSERT_TRUE(quick.Connected());
    const std::string quickObject = quick.CreateObject();
    ASSERT_FALSE(quickObject.empty());
    const long pid = ServicePid(quick);
    ASSERT_GT(pid, 0);
    const long idleThreads = std::strtol(ProcStatus(pid, "Threads").c_str(), nullptr, 10);
    ASSERT_GT(idleThreads, 0);

    // A mesh large enough that a solve would share out its matrix fill, were it allowed to.
    const std::vector<std::string> slowArgs = {"1", "0.5", "1", "1", "1000", "1000", "0.2", "0.5", "0.4", "15",
                                               "false", "false"};
    const std::vector<double> slowValues = {1, 0.5, 1, 1, 1000, 1000, 0.2, 0.5, 0.4, 15, 0, 0};
    const double slowZo = FindAutomationMethod("DifferentialEmbeddedCoplanar")->call(slowValues);
    ASSERT_GT(slowZo, 0.0);
    const std::vector<std::string> quickArgs = {"10", "5", "6", "1.4", "4.2"};
    const std::vector<double> quickValues = {10, 5, 6, 1.4, 4.2};
    const double quickZo = FindAutomationMethod("SurfaceMicrostrip")->call(quickValues);

    ReplyLog log;
    for (unsigned n = 0; n < kAutomationCallsPerClient; ++n)
        for (int i = 0; i < kBusy; ++i)
            log.Send(*busy[static_cast<std::size_t>(i)], objects[static_cast<std::size_t>(i)],
                     "DifferentialEmbeddedCoplanar", slowArgs, "busy");
    long mostThreads = idleThreads;
    const auto watchThreads = [&] {
        mostThreads = std::max(mostThreads, std::strtol(ProcStatus(pid, "Threads").c_str(), nullptr, 10));
    };
    // Once a busy call has been answered, the service has them all: the workers run some, the rest wait.
    log.RunUntil([&] { return !log.Replies().empty(); }, watchThreads);
    const auto busyBefore = static_cast<std::size_t>(std::count_if(
        log.Replies().begin(), log.Replies().end(), [](const ReplyLog::Reply& r) { return r.result.ok; }));
    log.Send(quick, quickObject, "SurfaceMicrostrip", quickArgs, "quick");
    log.RunUntil([&] { return log.Replies().size() == log.Sent(); }, watchThreads);

    std::size_t busyAnsweredBeforeQuick = 0;
    bool quickSeen = false;
    for (const auto& r : log.Replies()) {
        if (r.tag == "quick") {
            quickSeen = true;
            ASSERT_TRUE(r.result.ok) << r.result.err;
            EXPECT_EQ(OnlyNumber(r.result.out), quickZo);
        } else if (r.result.ok) {
            EXPECT_EQ(OnlyNumber(r.result.out), slowZo);
            if (!quickSeen) ++busyAnsweredBeforeQuick;
        } else {
            // On a slow machine the busy clients' last calls wait past the time a call may take: they are
            // refused, saying that they waited, and held no worker.
            EXPECT_NE(r.result.err.find("DifferentialEmbeddedCoplanar refused: "), std::string::npos) << r.result.err;
            EXPECT_NE(r.result.err.find("it waited "), std::string::npos) << r.result.err;
        }
    }
    ASSERT_TRUE(quickSeen);
    // Of the busy calls that ran, those that ended between the short call's sending and its answer were running
    // when it came.
    EXPECT_LE(busyAnsweredBeforeQuick - std::min(busyAnsweredBeforeQuick, busyBefore),
              static_cast<std::size_t>(kAutomationWorkerThreads))
        << "the short call waited behind calls that were still waiting when it came";
    EXPECT_LE(mostThreads, idleThreads) << "a calculation ran on threads beyond the service's workers";

    for (int i = 0; i < kBusy; ++i)
        EXPECT_TRUE(busy[static_cast<std::size_t>(i)]->Release(objects[static_cast<std::size_t>(i)]).ok);
    EXPECT_TRUE(quick.Release(quickObject).ok);
}

}  // namespace
}  // namespace trelvik
