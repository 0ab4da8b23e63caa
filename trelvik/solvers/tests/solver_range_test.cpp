// The accurate range of the field solvers and what lies beyond it: within the range the results match
// closed forms computed here; outside it the solve is refused with a message that names the limit,
// and the record keeps its old values.
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <string>
#include <utility>

#include "trelvik/solvers/calc_builders.h"
#include "trelvik/solvers/coplanar_solver.h"
#include "trelvik/solvers/strip_solver.h"
#include "trelvik/solvers/tests/closed_forms.h"

namespace trelvik {
namespace solver_range_test {
namespace {

namespace ref = reference;

CALC_PARAMS Strip(int flags, double h, double h1, double w, double t, double s, double er)
{
    CALC_PARAMS p;
    p.flags = flags;
    p.H = h;
    p.H1 = h1;
    p.W1 = p.W = w;
    p.T = t;
    p.S = s;
    p.Er = er;
    p.length = 1000.0;
    return p;
}

double RelErr(double value, double expected) { return (value - expected) / expected; }

TEST(SolverRange, StripsMatchClosedFormsFromNarrowToVeryWide)
{
    // Zero-thickness strips: microstrip against Hammerstad-Jensen, centred stripline against the exact
    // conformal mapping. The wide end needs the image series of the slab carried far enough and the
    // long middle elements integrated in panels; the narrow end needs enough width nodes.
    for (const double u : {1e-3, 1e-2, 0.1, 1.0, 10.0, 100.0, 1e3, 1e4}) {
        for (const double er : {1.0, 4.4, 15.0}) {
            SCOPED_TRACE("W/H=" + std::to_string(u) + " Er=" + std::to_string(er));
            CALC_PARAMS m = Strip(CALC_SINGLE, 1.0, 1.0, u, 0.0, 100.0, er);
            const SolveReport rm = SolveMicrostrip(&m);
            ASSERT_TRUE(rm.ok()) << rm.text;
            EXPECT_TRUE(rm.converged);
            EXPECT_NEAR(RelErr(m.Zo, ref::HammerstadJensen(u, 1.0, er).zo), 0.0, 0.005) << m.Zo;

            CALC_PARAMS s = Strip(CALC_SINGLE, 1.0, 0.5, u, 0.0, 100.0, er);
            const SolveReport rs = SolveStripline(&s);
            ASSERT_TRUE(rs.ok()) << rs.text;
            EXPECT_NEAR(RelErr(s.Zo, ref::SymmetricStripline(u, 1.0, er)), 0.0, 0.005) << s.Zo;
        }
    }
}

TEST(SolverRange, ScaleOfTheUnitDoesNotMatter)
{
    // Only ratios count: the same strip in units near the largest double and near the smallest
    // normal one gives the closed form.
    for (const double h : {DBL_MAX / 4.0, 1e300, 1e-300}) {
        SCOPED_TRACE(h);
        CALC_PARAMS m = Strip(CALC_SINGLE, h, h, 2.0 * h, 0.0, h, 4.4);
        ASSERT_TRUE(SolveMicrostrip(&m).ok());
        EXPECT_NEAR(RelErr(m.Zo, ref::HammerstadJensen(2.0, 1.0, 4.4).zo), 0.0, 0.005);
    }
}

// Every calculation that the automation answers depends on the ratios of its lengths to H alone: the same
// cross-section in units from near the smallest normal double to 1e290 gives the answer of unit lengths
// (a single trace once sat at half the placeholder separation, 100 in any unit, which in units of 1e-15
// put it where doubles no longer resolve its mesh: a wrong but normal-looking answer, or no end at all).
TEST(SolverRange, AutomationAnswersDependOnRatiosAlone)
{
    struct Method {
        const char* name;
        std::function<double(double)> call;  // the method's result with every length times the scale
    };
    const Method methods[] = {
        {"SurfaceMicrostrip", [](double k) { return SurfaceMicrostrip(1 * k, 2 * k, 1.8 * k, 0.035 * k, 4.3); }},
        {"CoatedMicrostrip", [](double k) { return CoatedMicrostrip(1 * k, 0.2 * k, 2 * k, 1.8 * k, 0.035 * k, 4.3); }},
        {"EmbeddedMicrostrip",
         [](double k) { return EmbeddedMicrostrip(1 * k, 0.5 * k, 2 * k, 1.8 * k, 0.035 * k, 4.3); }},
        {"SymmetricalStripline", [](double k) { return SymmetricalStripline(1 * k, 0.4 * k, 0.4 * k, 0.035 * k, 4.3); }},
        {"OffsetStripline", [](double k) { return OffsetStripline(1 * k, 0.3 * k, 0.4 * k, 0.4 * k, 0.035 * k, 4.3); }},
        {"EdgeCoupledSurfaceMicrostrip",
         [](double k) { return EdgeCoupledSurfaceMicrostrip(1 * k, 2 * k, 1.8 * k, 0.5 * k, 0.035 * k, 4.3); }},
        {"EdgeCoupledOffsetStripline",
         [](double k) { return EdgeCoupledOffsetStripline(1 * k, 0.3 * k, 0.4 * k, 0.4 * k, 0.2 * k, 0.035 * k, 4.3); }},
        {"BroadsideCoupledStripline",
         [](double k) { return BroadsideCoupledStripline(2 * k, 0.5 * k, 0.5 * k, 0.5 * k, 0 * k, 0.035 * k, 4.3); }},
        {"SurfaceCoplanarLine",
         [](double k) { return SurfaceCoplanarLine(1 * k, 0.5 * k, 0.5 * k, 0, 0, 0.035 * k, 0.3 * k, 4.3, true, true); }},
        {"OffsetCoplanarStripline",
         [](double k) {
             return OffsetCoplanarStripline(2 * k, 0.5 * k, 0.5 * k, 0.5 * k, 30 * k, 30 * k, 0.035 * k, 0.3 * k, 4.3,
                                            false);
         }},
        {"DifferentialEmbeddedCoplanar",
         [](double k) {
             return DifferentialEmbeddedCoplanar(1 * k, 0.5 * k, 0.5 * k, 0.5 * k, 0, 0, 0.035 * k, 0.3 * k, 0.4 * k,
                                                 4.3, true, true);
         }},
    };
    for (const Method& m : methods) {
        SCOPED_TRACE(m.name);
        const double unscaled = m.call(1.0);
        ASSERT_GT(unscaled, 0.0) << LastRefusal();
        for (const double scale : {1e-14, 1e-15, 1e-20, 1e-305, 1e-3, 1e6, 1e290}) {
            SCOPED_TRACE(scale);
            ClearRefusal();
            const double zo = m.call(scale);
            EXPECT_NEAR(RelErr(zo, unscaled), 0.0, 1e-9) << zo << " against " << unscaled << ": " << LastRefusal();
        }
    }
    // The impedance the client saw, and every length 1e-307 (a thickness equal to H).
    EXPECT_NEAR(SurfaceMicrostrip(1, 2, 1.8, 0.035, 4.3), 49.6466, 5e-5);
    EXPECT_NEAR(RelErr(SurfaceMicrostrip(1e-307, 1e-307, 1e-307, 1e-307, 4.3), SurfaceMicrostrip(1, 1, 1, 1, 4.3)), 0.0,
                1e-9);
}

TEST(SolverRange, StripRatiosOutsideTheRangeAreRefusedNamingTheLimit)
{
    struct Case {
        const char* what;
        bool micro;
        CALC_PARAMS p;
        const char* limit;  // text the message must contain
    };
    const Case cases[] = {
        {"microstrip 1e30 H wide", true, Strip(CALC_SINGLE, 1, 1, 1e30, 0.1, 100, 15), "10000 times H"},
        {"microstrip 2e4 H wide", true, Strip(CALC_SINGLE, 1, 1, 2e4, 0, 100, 4), "10000 times H"},
        {"stripline W near the largest double", false, Strip(CALC_SINGLE, 1, 0.45, DBL_MAX, 0.1, 100, 4),
         "10000 times H"},
        {"H near the largest double", true, Strip(CALC_SINGLE, DBL_MAX, DBL_MAX, 1, 0, 100, 4), "0.001"},
        {"trace 1e-30 H wide", true, Strip(CALC_SINGLE, 1, 1, 1e-30, 1e-30, 100, 15), "0.001"},
        {"stripline 5e-4 H wide", false, Strip(CALC_SINGLE, 1, 0.5, 5e-4, 0, 100, 4), "0.001"},
        {"pair 1e30 H apart", true, Strip(CALC_DIFFERENTIAL, 1, 1, 1, 0.1, 1e30, 15), "10000 times H"},
        {"microstrip 1e300 H thick", true, Strip(CALC_SINGLE, 1, 1, 1, 1e300, 100, 4), "10000 times H"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CALC_PARAMS p = c.p;
        p.Zo = 42.0;
        const SolveReport r = c.micro ? SolveMicrostrip(&p) : SolveStripline(&p);
        EXPECT_EQ(r.status, SolveStatus::InvalidInput);
        EXPECT_EQ(r.code, INPUT_BEYOND_RESOLUTION) << r.text;
        EXPECT_NE(r.text.find(c.limit), std::string::npos) << r.text;
        EXPECT_EQ(p.Zo, 42.0);
    }
}

TEST(SolverRange, AutomationRefusalNamesTheLimit)
{
    // The automation's calculation answers 0 for a refused solve; its refusal carries the solver's
    // reason, limit included.
    ClearRefusal();
    EXPECT_EQ(SurfaceMicrostrip(1.0, 2e4, 2e4, 0.01, 4.0), 0.0);
    EXPECT_NE(LastRefusal().find("10000 times H"), std::string::npos) << LastRefusal();
}

TEST(SolverRange, CoplanarGroundBeyondTheMeshIsRefusedNamingTheWidestThatFits)
{
    // A ground too wide for the full mesh was once solved on a coarsened one, 15-48 % off and
    // reported as valid. Now the message names the widest ground that fits, and a ground of that
    // width is solved on the full mesh. Open to the air on the surface, and covered (whose plate
    // kernel once gave NaN for a ground thousands of plane spacings wide).
    for (const auto& [flags, h1] : {std::pair{CALC_COPLANAR_SURFACE | CALC_SINGLE, 1.0}, std::pair{CALC_SINGLE, 0.4}}) {
        for (const int plane : {0, 1}) {
            for (const double w3 : {1e6, 1e30}) {
                SCOPED_TRACE("flags=" + std::to_string(flags) + " plane=" + std::to_string(plane) +
                             " W3=" + std::to_string(w3));
                CALC_PARAMS p = Strip(flags, 1.0, h1, 1.0, 0.1, 100.0, 4.0);
                p.Sc = 0.5;
                p.bPlane = plane;
                p.W3 = p.W2 = w3;
                p.Zo = 42.0;
                const SolveReport r = SolveCoplanar(&p);
                EXPECT_EQ(r.status, SolveStatus::InvalidInput);
                EXPECT_EQ(r.code, INPUT_BEYOND_RESOLUTION) << r.text;
                EXPECT_EQ(p.Zo, 42.0);
                const std::string key = "may be at most ";
                const std::size_t at = r.text.find(key);
                ASSERT_NE(at, std::string::npos) << r.text;
                const double widest = std::stod(r.text.substr(at + key.size()));
                EXPECT_GT(widest, 10.0);
                EXPECT_LT(widest, w3);

                CALC_PARAMS fits = p;
                fits.W3 = fits.W2 = widest * 0.999;
                const SolveReport ok = SolveCoplanar(&fits);
                ASSERT_TRUE(ok.ok()) << ok.text;
                EXPECT_TRUE(ok.converged);
            }
        }
    }
}

TEST(SolverRange, WideFlatCoplanarGroundMatchesConformalMapping)
{
    // A flat surface line without lower plane whose grounds are a thousand H wide: conformal mapping
    // with finite grounds.
    CALC_PARAMS p = Strip(CALC_COPLANAR_SURFACE | CALC_SINGLE, 1.0, 1.0, 1.0, 0.0, 100.0, 4.4);
    p.Sc = 0.5;
    p.bPlane = 0;
    p.W3 = p.W2 = 1000.0;
    const SolveReport r = SolveCoplanar(&p);
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_NEAR(RelErr(p.Zo, ref::Cpw(1.0, 0.5, 1000.0, 1.0, 4.4)), 0.0, 0.01) << p.Zo;
}

}  // namespace
}  // namespace solver_range_test
}  // namespace trelvik
