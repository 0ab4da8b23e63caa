// Automation clients on a session bus of the test's own: `gdbus call`, run as a separate process,
// asks the factory for an object (the first call starts Trelvik with /Automation) and calls every
// calculation method on it. Each result must be what the structure's view computes from the same
// inputs; refused arguments give an error that names the broken rule; each client's object is its own.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "trelvik/automation/automation_methods.h"
#include "trelvik/automation/automation_service.h"
#include "trelvik/solvers/solver_threads.h"
#include "trelvik/views/calc_request.h"

namespace trelvik {
namespace {

struct GdbusResult {
    bool ok = false;
    std::string out;
    std::string err;
};

GdbusResult Gdbus(const std::string& path, const std::string& method, const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"gdbus", "call", "--session", "--dest", kAutomationBusName,
                                     "--object-path", path, "--method", method};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    GdbusResult r;
    if (!g_spawn_sync(nullptr, raw.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &status,
                      &error)) {
        r.err = error->message;
        g_error_free(error);
        return r;
    }
    r.ok = g_spawn_check_wait_status(status, nullptr);
    r.out = out ? out : "";
    r.err = err ? err : "";
    g_free(out);
    g_free(err);
    return r;
}

// "(51.2,)" or "(int16 1,)" -> the number.
double OnlyNumber(const std::string& reply)
{
    std::string text = reply.substr(reply.find('(') + 1);
    if (text.rfind("int16 ", 0) == 0) text = text.substr(6);
    return g_ascii_strtod(text.c_str(), nullptr);
}

std::string CreateObject()
{
    const GdbusResult r =
        Gdbus(kAutomationFactoryPath, std::string(kAutomationFactoryInterface) + ".CreateObject", {});
    EXPECT_TRUE(r.ok) << r.err;
    const auto from = r.out.find('\'');
    const auto to = r.out.rfind('\'');
    return from == std::string::npos || to <= from ? std::string() : r.out.substr(from + 1, to - from - 1);
}

bool Release(const std::string& object)
{
    return Gdbus(kAutomationFactoryPath, std::string(kAutomationFactoryInterface) + ".Release", {object}).ok;
}

GdbusResult Call(const std::string& object, const std::string& method, const std::vector<std::string>& args)
{
    return Gdbus(object, std::string(kAutomationDocumentInterface) + "." + method, args);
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
        m_object = CreateObject();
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
        const GdbusResult r = Call(m_object, c.method, c.args);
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
        const GdbusResult r = Call(m_object, c.method, c.args);
        ASSERT_TRUE(r.ok) << r.err;
        const double expected = FindAutomationMethod(c.method)->call(c.values);
        EXPECT_GT(expected, 0.0);
        EXPECT_EQ(OnlyNumber(r.out), expected) << r.out;
    }
}

TEST_F(AutomationBus, VersionAndRefusedArguments)
{
    const GdbusResult version = Call(m_object, "GetAutomationVersion", {});
    ASSERT_TRUE(version.ok) << version.err;
    EXPECT_EQ(version.out, "(int16 1,)\n");

    // A refused call is an error that says which rule the arguments broke.
    struct Case {
        const char* what;
        const char* method;
        std::vector<std::string> args;
        const char* reason;
    };
    const Case refused[] = {
        {"zero width", "SurfaceMicrostrip", {"10", "0", "6", "1.4", "4.2"}, "the dimensions must be greater than zero"},
        {"Er above 15", "SurfaceMicrostrip", {"10", "5", "6", "1.4", "15.0001"}, "Er must be from 1 to 15"},
        {"Er below 1", "SurfaceMicrostrip", {"10", "5", "6", "1.4", "0.999"}, "Er must be from 1 to 15"},
        {"stripline H equal to T", "SymmetricalStripline", {"1.4", "5", "6", "1.4", "4.2"},
         "H must be greater than T"},
        {"offset stripline H = H1 + T", "OffsetStripline", {"10", "8.6", "5", "6", "1.4", "4.2"},
         "H must be greater than H1 + T"},
        {"coupled pair without separation", "EdgeCoupledSurfaceMicrostrip", {"10", "5", "6", "0", "1.4", "4.2"},
         "the dimensions must be greater than zero"},
        {"ground width equal to G, no plane", "SurfaceCoplanarLine",
         {"10", "5", "6", "140", "140", "1.4", "4", "4.2", "false", "false"},
         "without Plane or LowerGround, W2 and W3 must be wider than 10 x the larger of H and W1 + 2 Sc"},
        {"infinite height", "SurfaceMicrostrip", {"inf", "5", "6", "1.4", "4.2"},
         "every argument must be a finite number"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        const GdbusResult r = Call(m_object, c.method, c.args);
        EXPECT_FALSE(r.ok) << r.out;
        EXPECT_NE(r.err.find(std::string("org.freedesktop.DBus.Error.InvalidArgs: ") + c.method + " refused: " +
                             c.reason),
                  std::string::npos)
            << r.err;
    }
    // The object answers on after a refusal.
    EXPECT_TRUE(Call(m_object, "SurfaceMicrostrip", {"10", "5", "6", "1.4", "4.2"}).ok);

    // Arguments of the wrong kind or number never reach a method: the bus refuses them.
    EXPECT_FALSE(Call(m_object, "SurfaceMicrostrip", {"10", "5"}).ok);
    EXPECT_FALSE(Call(m_object, "SurfaceMicrostrip", {"'ten'", "5", "6", "1.4", "4.2"}).ok);
    EXPECT_FALSE(Call(m_object, "NoSuchMethod", {}).ok);
}

TEST(AutomationBusObjects, EachClientHasItsOwnObject)
{
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
    const std::string first = CreateObject();
    const std::string second = CreateObject();
    ASSERT_FALSE(first.empty());
    ASSERT_NE(first, second);

    ASSERT_TRUE(Release(first));
    EXPECT_FALSE(Call(first, "GetAutomationVersion", {}).ok) << "a released object is gone";
    EXPECT_FALSE(Release(first)) << "an object is released once";
    EXPECT_TRUE(Call(second, "GetAutomationVersion", {}).ok) << "the other client's object stays";
    ASSERT_TRUE(Release(second));

    // The program ended with its last object; the next client starts it again.
    const std::string third = CreateObject();
    ASSERT_FALSE(third.empty());
    EXPECT_TRUE(Call(third, "SurfaceMicrostrip", {"10", "5", "6", "1.4", "4.2"}).ok);
    EXPECT_TRUE(Release(third));
}

}  // namespace
}  // namespace trelvik
