// The automation methods: how each builder fills the record, which arguments it refuses, and that an
// accepted call returns the solver's impedance.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "trelvik/solvers/calc_builders.h"
#include "trelvik/solvers/solver_threads.h"

namespace trelvik {
namespace calc_builders_test {
namespace {

// Both constants feed the refusal rows. A NaN compares false with every bound, so a range check
// has to be phrased to fail on it, not just to catch values that are too small or too large.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A refused call is recognised by its return value alone: the automation methods hand back a bare
// double, so 0 stands for "not solved". Most limits appear as a pair of rows, one on each side, so
// a change of > to >= in a builder flips a row.
TEST(CalcBuilders, AcceptsAndRefusesArguments)
{
    // The call is stored as a function and not as a result, so that it runs inside the loop, under
    // the trace that names its row.
    struct Case {
        const char* what;
        std::function<double()> call;
        bool solves;
    };
    // The limit rows rest on sums. Embedded, 8.6 + 1.4 = 10 equals H and is accepted, since the
    // top may lie level with the surface, while 9 + 1.4 = 10.4 is refused. In an offset stripline
    // the same 8.6 + 1.4 = 10 would touch the upper plane, so it is refused. Broadside has two
    // traces: 7.2 + 2 * 1.4 = 10 uses up all of H and leaves no dielectric towards the planes.
    const Case cases[] = {
        {"surface microstrip", [] { return SurfaceMicrostrip(10, 5, 5, 1.4, 4.2); }, true},
        {"Er 15 is the top of the range", [] { return SurfaceMicrostrip(10, 5, 5, 1.4, 15.0); }, true},
        {"Er just above 15", [] { return SurfaceMicrostrip(10, 5, 5, 1.4, 15.0001); }, false},
        {"Er below 1", [] { return SurfaceMicrostrip(10, 5, 5, 1.4, 0.999); }, false},
        {"NaN height", [] { return SurfaceMicrostrip(kNaN, 5, 5, 1.4, 4.2); }, false},
        {"infinite width", [] { return SurfaceMicrostrip(10, kInf, 5, 1.4, 4.2); }, false},
        {"zero thickness", [] { return SurfaceMicrostrip(10, 5, 5, 0.0, 4.2); }, false},
        {"stripline H equal to T", [] { return SymmetricalStripline(1.4, 5, 5, 1.4, 4.2); }, false},
        {"stripline", [] { return SymmetricalStripline(10, 5, 5, 1.4, 4.2); }, true},
        {"embedded flush with the surface", [] { return EmbeddedMicrostrip(10, 8.6, 5, 5, 1.4, 4.2); }, true},
        {"embedded through the surface", [] { return EmbeddedMicrostrip(10, 9, 5, 5, 1.4, 4.2); }, false},
        {"offset stripline touching the plane", [] { return OffsetStripline(10, 8.6, 5, 5, 1.4, 4.2); }, false},
        {"offset stripline", [] { return OffsetStripline(10, 3, 5, 5, 1.4, 4.2); }, true},
        {"coated", [] { return CoatedMicrostrip(10, 2, 5, 5, 1.4, 4.2); }, true},
        {"coated without coating", [] { return CoatedMicrostrip(10, 0, 5, 5, 1.4, 4.2); }, false},
        {"broadside with the traces aligned", [] { return BroadsideCoupledStripline(20, 5, 5, 5, 0, 1.4, 4.2); }, true},
        {"broadside with negative S", [] { return BroadsideCoupledStripline(20, 5, 5, 5, -1, 1.4, 4.2); }, false},
        {"broadside not fitting", [] { return BroadsideCoupledStripline(10, 7.2, 5, 5, 0, 1.4, 4.2); }, false},
        {"edge-coupled with S = 0", [] { return EdgeCoupledSurfaceMicrostrip(10, 5, 5, 0, 1.4, 4.2); }, false},
        {"edge-coupled", [] { return EdgeCoupledSurfaceMicrostrip(10, 5, 5, 3, 1.4, 4.2); }, true},
        {"edge-coupled offset", [] { return EdgeCoupledOffsetStripline(10, 3, 5, 5, 3, 1.4, 4.2); }, true},
        // G = 10 * max(H, W1 + 2 Sc) = 100 here: unticked grounds must be wider than that.
        {"coplanar grounds as wide as G", [] { return SurfaceCoplanarLine(10, 5, 5, 100, 200, 1.4, 2, 4.2, false, false); }, false},
        {"coplanar grounds wider than G", [] { return SurfaceCoplanarLine(10, 5, 5, 101, 101, 1.4, 2, 4.2, false, false); }, true},
        {"coplanar plane ignores W2, W3", [] { return SurfaceCoplanarLine(10, 5, 5, 1, 1, 1.4, 2, 4.2, true, false); }, true},
        {"coplanar lower plane lifts the rule", [] { return SurfaceCoplanarLine(10, 5, 5, 30, 30, 1.4, 2, 4.2, false, true); }, true},
        {"coplanar without gap", [] { return SurfaceCoplanarLine(10, 5, 5, 1, 1, 1.4, 0, 4.2, true, false); }, false},
        {"coated coplanar", [] { return CoatedCoplanarLine(10, 2, 5, 5, 1, 1, 1.4, 2, 4.2, true, true); }, true},
        {"embedded coplanar through surface", [] { return EmbeddedCoplanarLine(10, 9, 5, 5, 1, 1, 1.4, 2, 4.2, true, true); }, false},
        {"embedded coplanar", [] { return EmbeddedCoplanarLine(10, 4, 5, 5, 1, 1, 1.4, 2, 4.2, true, true); }, true},
        {"offset coplanar: no ground-width rule", [] { return OffsetCoplanarStripline(10, 4, 5, 5, 20, 20, 1.4, 2, 4.2, false); }, true},
        {"offset coplanar touching the plane", [] { return OffsetCoplanarStripline(10, 8.6, 5, 5, 20, 20, 1.4, 2, 4.2, false); }, false},
        // A differential pair with S <= 0 touches or overlaps its mirror image.
        {"differential coplanar S = 0", [] { return DifferentialSurfaceCoplanar(10, 5, 5, 1, 1, 1.4, 2, 0, 4.2, true, true); }, false},
        {"differential coplanar S < 0", [] { return DifferentialEmbeddedCoplanar(10, 4, 5, 5, 1, 1, 1.4, 2, -3, 4.2, true, true); }, false},
        {"differential coplanar stripline S = 0", [] { return DifferentialCoplanarStripline(10, 4, 5, 5, 1, 1, 1.4, 2, 0, 4.2, true); }, false},
        {"differential coplanar", [] { return DifferentialCoatedCoplanar(10, 2, 5, 5, 1, 1, 1.4, 2, 3, 4.2, true, true); }, true},
        {"differential coplanar stripline", [] { return DifferentialCoplanarStripline(10, 4, 5, 5, 1, 1, 1.4, 2, 3, 4.2, true); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const double zo = c.call();
        if (c.solves) {
            // These bounds only show that a plausible impedance came back; a NaN fails both.
            // Agreement with the solver is checked in ReturnTheSolversImpedance.
            EXPECT_GT(zo, 1.0);
            EXPECT_LT(zo, 500.0);
        } else {
            // Compared exactly, because a refusal is a plain 0 and not a small computed value.
            EXPECT_EQ(zo, 0.0);
        }
    }
}

// Checks the derived fields without solving. Each result is asserted before it is dereferenced,
// because a builder that refuses its arguments returns an empty one.
TEST(CalcBuilders, FillTheRecordOfEachStructure)
{
    auto surface = BuildSurfaceMicrostrip(10, 5, 4, 100, 1.4, 4.2, CALC_SINGLE);
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->H1, 10.0);
    EXPECT_EQ(surface->length, 1000.0);

    // Coated: H is the substrate and H1 the coating; the solver sees one slab over both.
    auto coated = BuildCoatedMicrostrip(10, 2, 5, 4, 100, 1.4, 4.2, CALC_SINGLE);
    ASSERT_TRUE(coated);
    // The coating lies above the trace, so the thickness counts too: 10 + 2 + 1.4 = 13.4.
    EXPECT_EQ(coated->H, 13.4);
    EXPECT_EQ(coated->H1, 10.0);

    auto sym = BuildSymmetricalStripline(10, 5, 4, 200, 1.4, 4.2, CALC_SINGLE);
    ASSERT_TRUE(sym);
    // Centring leaves equal dielectric above and below: (10 - 1.4) / 2 = 4.3. The subtraction may
    // round, hence the comparison with a tolerance of a few units in the last place.
    EXPECT_DOUBLE_EQ(sym->H1, 4.3);

    auto broadside = BuildBroadsideStripline(20, 5, 5, 4, 0, 1.4, 4.2);
    ASSERT_TRUE(broadside);
    // The builder takes no mode argument and has to set the pair itself: with flags 1 the
    // broadside solver reports a Zo of 0.
    EXPECT_EQ(broadside->flags, CALC_DIFFERENTIAL);

    // A ticked Plane derives both ground widths from G = 10 * max(H, W1 + 2 Sc) = 100.
    auto plane = BuildSurfaceCoplanar(10, 4, 5, 1, 1, 1.4, 2, 100, 4.2, true, false, 9);
    ASSERT_TRUE(plane);
    EXPECT_EQ(plane->W3, 100.0);
    // The ground top is narrower than its base by half the difference of the trace widths: 100 -
    // (5 - 4) / 2 = 99.5.
    EXPECT_EQ(plane->W2, 99.5);
    EXPECT_EQ(plane->Sc, 2.0);
    EXPECT_EQ(plane->bPlane, 1);
    EXPECT_EQ(plane->bLowerGround, 0);

    auto coatedCpw = BuildCoatedCoplanar(10, 2, 5, 5, 150, 160, 1.4, 2, 100, 4.2, false, false, 17);
    ASSERT_TRUE(coatedCpw);
    EXPECT_EQ(coatedCpw->H, 13.4);
    // With Plane unticked the widths stay as given; both exceed G = 100, so they pass the
    // ground-width rule.
    EXPECT_EQ(coatedCpw->W2, 150.0);
    EXPECT_EQ(coatedCpw->W3, 160.0);

    auto offset = BuildOffsetCoplanarStripline(10, 4, 5, 5, 20, 20, 1.4, 2, 100, 4.2, false, CALC_SINGLE);
    ASSERT_TRUE(offset);
    // Set although the call has no argument for it: a stripline lies between two planes, so the
    // lower one is always there.
    EXPECT_EQ(offset->bLowerGround, 1);
}

// Exact equality is intended: equal records solve to the same bits, so any difference means that
// the method built another record or altered the result.
TEST(CalcBuilders, ReturnTheSolversImpedance)
{
    // Dereferenced unchecked, as the acceptance table already solves these dimensions.
    CALC_PARAMS p = *BuildSurfaceMicrostrip(10, 5, 5, 100, 1.4, 4.2, CALC_SINGLE);
    ASSERT_TRUE(RunSolver(SolverKind::Microstrip, p).ok());
    EXPECT_EQ(SurfaceMicrostrip(10, 5, 5, 1.4, 4.2), p.Zo);

    CALC_PARAMS s = *BuildSymmetricalStripline(10, 5, 5, 200, 1.4, 4.2, CALC_SINGLE);
    ASSERT_TRUE(RunSolver(SolverKind::Stripline, s).ok());
    EXPECT_EQ(SymmetricalStripline(10, 5, 5, 1.4, 4.2), s.Zo);
}

TEST(CalcBuilders, VersionIsOne) { EXPECT_EQ(GetAutomationVersion(), 1); }

}  // namespace
}  // namespace calc_builders_test
}  // namespace trelvik
