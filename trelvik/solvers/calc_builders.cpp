/*
 * Turns the dimensions of a line's cross-section into a checked CALC_PARAMS record, runs the
 * solver for it, and returns the resulting Zo, or 0.0 on refusal. The named single and
 * differential functions fix the flags and call a Calc function, which hands the outcome of its
 * Build function to Solve. A builder that refuses yields an empty optional, and no solver is
 * started. The reason, the limit flag and the control are thread-local, so SetCallControl, the
 * calculation and LastRefusal belong on one thread, with ClearRefusal before a call whose reason
 * is to be read.
 */
#include "trelvik/solvers/calc_builders.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

#include "trelvik/solvers/solver_common.h"
#include "trelvik/solvers/solver_threads.h"

namespace trelvik {
namespace {

// Why the last refused call of this thread returned 0.0, and whether a bound of the calculation refused it.
thread_local std::string t_refusal;
// Rule does not touch this flag and a successful solve does not reset it, so a true left by an
// earlier call stays until ClearRefusal or a failed solve overwrites it.
thread_local bool t_limit = false;
// The control of this thread's solves, if any.
thread_local SolveControl* t_control = nullptr;

// The rule's outcome; a broken rule is remembered as the reason of the refusal.
bool Rule(bool kept, const char* why)
{
    // A kept rule leaves the stored text alone. The builders chain their checks with ||, which
    // stops at the first broken one, so the reason reported is that of the earliest failing check.
    if (!kept) t_refusal = why;
    return kept;
}

// Infinite or NaN arguments are refused before any rule: an infinite width passes every "positive"
// test and would only fail deep inside the solver.
bool Finite(std::initializer_list<double> values)
{
    return Rule(std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); }),
                "every argument must be a finite number");
}

bool Positive(std::initializer_list<double> values)
{
    // The comparison is strict, so 0 is refused. The builders also pass derived values here, such
    // as a total height or the ground widths.
    return Rule(std::all_of(values.begin(), values.end(), [](double v) { return v > 0.0; }),
                "the dimensions must be greater than zero");
}

// The lengths against H. Beyond kMaxWidthRatio times H the meshes no longer resolve the cross-section,
// and the coplanar grounds derived from the lengths (ten times the larger of H and W1 + 2 Sc) would no
// longer be finite numbers: such a call is refused naming the length and the limit. A height that is
// not positive is left to the positive-dimension rule.
bool LengthsInRange(double H, std::initializer_list<std::pair<const char*, double>> lengths)
{
    if (!(H > 0.0)) return true;
    constexpr double kMaxHeight = 1e300;
    // With H at 1e300 and the lengths at 10000 times that, the derived ground 10 * (W1 + 2 Sc)
    // reaches 3e305, still below the largest double of about 1.8e308.
    if (!(H <= kMaxHeight)) {
        t_refusal = "H must not exceed 1e300 (in any unit)";
        t_limit = true;
        return false;
    }
    for (const auto& [name, value] : lengths) {
        // The magnitude is compared, so a hugely negative length is refused as out of range, while
        // -0.1 against H = 1 passes and is left to the later checks.
        if (!RatioAtMost(std::fabs(value), H, kMaxWidthRatio)) {
            t_refusal = std::string(name) + " must not exceed 10000 times H";
            t_limit = true;
            return false;
        }
    }
    return true;
}

// The pair separation is a length of the cross-section only for a pair; single traces pass a placeholder.
std::pair<const char*, double> PairLength(std::int32_t flags, double S)
{
    // The 0.0 of a single trace cannot exceed the ratio, but the placeholder could: 100 against H
    // = 0.005 is a ratio of 20000, and a valid trace would be refused for it.
    return {"S", (flags & CALC_DIFFERENTIAL) ? S : 0.0};
}

bool PermittivityInRange(double Er) { return Rule(Er >= 1.0 && Er <= 15.0, "Er must be from 1 to 15"); }

// H and H1 are the heights as the record holds them, not necessarily the caller's arguments: the
// coated builders pass a total as H and the caller's H as H1. The ground fields of a coplanar
// record are filled in afterwards by SetGround.
CALC_PARAMS Record(std::int32_t flags, double H, double H1, double W, double W1, double S, double T, double Er)
{
    CALC_PARAMS p;
    p.flags = flags;
    p.H = H;
    p.H1 = H1;
    p.W = W;
    p.W1 = W1;
    p.S = S;
    p.T = T;
    p.Er = Er;
    p.length = 1000.0;
    p.Zo = 0.0;
    return p;
}

// Coplanar ground widths: a ticked Plane replaces the W2 and W3 arguments by a ground ten times wider
// than the larger of the height and the trace with its gaps.
void SetGround(CALC_PARAMS& p, double Harg, double W, double W1, double W2, double W3, double Sc, bool Plane,
               bool LowerGround)
{
    // Harg is the caller's H and not p.H, which for a coated line holds the total height. With H =
    // 1, W1 = 2 and Sc = 0.5 the trace and its gaps span 3, so G = 30.
    const double G = 10.0 * std::max(Harg, W1 + 2.0 * Sc);
    p.Sc = Sc;
    p.bPlane = Plane ? 1 : 0;
    p.bLowerGround = LowerGround ? 1 : 0;
    if (Plane) {
        // W2 differs from W3 by half the difference of the trace widths: for G = 30, W = 1.5 and
        // W1 = 2 it becomes 29.75.
        p.W2 = G - (W1 - W) * 0.5;
        p.W3 = G;
    } else {
        p.W2 = W2;
        p.W3 = W3;
    }
}

// Without a plane of either kind the coplanar grounds alone carry the return current, and they must
// be wider than the ground that a ticked Plane would give.
bool GroundWideEnough(double Harg, double W1, double W2, double W3, double Sc, bool Plane, bool LowerGround)
{
    if (Plane || LowerGround) return true;
    const double G = 10.0 * std::max(Harg, W1 + 2.0 * Sc);
    // The comparison is strict: for H = 1, W1 = 2 and Sc = 0.5 the bound is 30, and a ground of
    // exactly 30 on either side is refused.
    return Rule(W2 > G && W3 > G,
                "without Plane or LowerGround, W2 and W3 must be wider than 10 x the larger of H and W1 + 2 Sc");
}

// A pair must not touch its mirror image.
bool PairSeparated(std::int32_t flags, double S)
{
    // A single trace passes whatever S holds. The coplanar builders use this rule where the
    // microstrip and stripline ones put S through Positive.
    return Rule(!(flags & CALC_DIFFERENTIAL) || S > 0.0, "S must be greater than zero for a differential pair");
}

// An empty record means that the builder refused and has already stored its reason, which is left
// untouched. Otherwise the solver works on the copy held here, and the result is read back from
// its Zo field.
double Solve(SolverKind kind, std::optional<CALC_PARAMS> record)
{
    if (!record) return 0.0;
    record->Zo = 0.0;
    const SolveReport report = RunSolver(kind, *record, t_control);
    // A cancelled solve counts as a timeout only when the control confirms that its deadline has
    // passed; a stop for another reason falls through to the general text below.
    if (report.status == SolveStatus::Cancelled && t_control && t_control->DeadlinePassed()) {
        t_refusal = "the calculation did not end within the time a call may take";
        t_limit = true;
        return 0.0;
    }
    // A result that is not a finite number is the caller's to judge.
    if (report.status == SolveStatus::Ok || report.status == SolveStatus::NonFinite) return record->Zo;
    // The status name stands in when the solver gives no text. Unlike Rule, this path writes
    // t_limit both ways, so a refused geometry also clears a true left from before.
    t_refusal = std::string("the solve did not succeed: ") +
                (report.text.empty() ? std::string(SolveStatusName(report.status)) : report.text);
    // A geometry the solver refuses is a refused argument; a cross-section beyond what its mesh resolves, a
    // stop and a lack of memory are bounds of the calculation.
    t_limit = report.status == SolveStatus::Cancelled || report.status == SolveStatus::OutOfMemory ||
              (report.status == SolveStatus::InvalidInput && report.code == INPUT_BEYOND_RESOLUTION);
    return 0.0;
}

}  // namespace

// The reference is to this thread's own string, which a later refusal or ClearRefusal changes, so
// a caller that wants to keep the text has to copy it.
const std::string& LastRefusal() { return t_refusal; }
bool LastRefusalIsLimit() { return t_limit; }
void ClearRefusal()
{
    t_refusal.clear();
    t_limit = false;
}
// Only the pointer is stored, so the control has to outlive the solves of this thread that use it;
// nullptr takes it away again. Solves called on other threads do not see it.
void SetCallControl(SolveControl* control) { t_control = control; }

// The record gets H for both heights. S goes through Positive even with CALC_SINGLE, so a single
// trace still needs a separation above 0.
std::optional<CALC_PARAMS> BuildSurfaceMicrostrip(double H, double W, double W1, double S, double T, double Er,
                                                  std::int32_t flags)
{
    // The order decides which reason is reported: with W = 0 and T beyond the ratio limit, the
    // message names T, because the range check runs before Positive.
    if (!Finite({H, W, W1, S, T, Er}) || !LengthsInRange(H, {{"W", W}, {"W1", W1}, {"T", T}, PairLength(flags, S)}) ||
        !Positive({H, W, W1, S, T}) || !PermittivityInRange(Er))
        return {};
    return Record(flags, H, H, W, W1, S, T, Er);
}

std::optional<CALC_PARAMS> BuildCoatedMicrostrip(double H, double H1, double W, double W1, double S, double T,
                                                 double Er, std::int32_t flags)
{
    if (!Finite({H, H1, W, W1, S, T, Er}) ||
        !LengthsInRange(H, {{"H1", H1}, {"W", W}, {"W1", W1}, {"T", T}, PairLength(flags, S)}))
        return {};
    // H = 0.2, H1 = 0.05 and T = 0.035 give a record with H = 0.285 and H1 = 0.2. The sum is
    // formed after LengthsInRange has bounded its parts, so it stays finite.
    const double total = H + H1 + T;
    if (!Positive({H1, total, W, W1, T, S, H}) || !PermittivityInRange(Er)) return {};
    return Record(flags, total, H, W, W1, S, T, Er);
}

// H already includes H1 and T here, so both heights are recorded as given. Equality is allowed: H
// = 1 with H1 = 0.75 and T = 0.25 is accepted, although H1 and T use up the whole height.
std::optional<CALC_PARAMS> BuildEmbeddedMicrostrip(double H, double H1, double W, double W1, double S, double T,
                                                   double Er, std::int32_t flags)
{
    if (!Finite({H, H1, W, W1, S, T, Er}) ||
        !LengthsInRange(H, {{"H1", H1}, {"W", W}, {"W1", W1}, {"T", T}, PairLength(flags, S)}) ||
        !Rule(H1 + T <= H, "H must be at least H1 + T") || !Positive({H, W, W1, S, T, H1}) ||
        !PermittivityInRange(Er))
        return {};
    return Record(flags, H, H1, W, W1, S, T, Er);
}

std::optional<CALC_PARAMS> BuildSymmetricalStripline(double H, double W, double W1, double S, double T, double Er,
                                                     std::int32_t flags)
{
    if (!Finite({H, W, W1, S, T, Er}) || !LengthsInRange(H, {{"W", W}, {"W1", W1}, {"T", T}, PairLength(flags, S)}) ||
        !Rule(H > T, "H must be greater than T"))
        return {};
    // The height left by the trace is shared equally: H = 1 and T = 0.2 give H1 = 0.4, with
    // another 0.4 on the other side.
    const double H1 = (H - T) * 0.5;
    if (!Positive({H, W, W1, S, T, H1}) || !PermittivityInRange(Er)) return {};
    return Record(flags, H, H1, W, W1, S, T, Er);
}

// Unlike the embedded microstrip, H1 + T has to stay strictly below H: 0.75 + 0.25 against H = 1
// is refused, because nothing would be left between the trace and the full height.
std::optional<CALC_PARAMS> BuildOffsetStripline(double H, double H1, double W, double W1, double S, double T,
                                                double Er, std::int32_t flags)
{
    if (!Finite({H, H1, W, W1, S, T, Er}) ||
        !LengthsInRange(H, {{"H1", H1}, {"W", W}, {"W1", W1}, {"T", T}, PairLength(flags, S)}) ||
        !Rule(H1 + T < H, "H must be greater than H1 + T") || !Positive({H, W, W1, S, T, H1}) ||
        !PermittivityInRange(Er))
        return {};
    return Record(flags, H, H1, W, W1, S, T, Er);
}

// The flag is fixed to a pair, so S is held to the ratio limit directly and not through
// PairLength. Two thicknesses count towards the height: with H1 = 0.5 and T = 0.125, H has to
// exceed 0.75. S is not part of that sum and may be 0.
std::optional<CALC_PARAMS> BuildBroadsideStripline(double H, double H1, double W, double W1, double S, double T,
                                                   double Er)
{
    // Positive is called twice so that a negative S is reported after a bad H, W or W1 but ahead
    // of a bad T or H1.
    if (!Finite({H, H1, W, W1, S, T, Er}) ||
        !LengthsInRange(H, {{"H1", H1}, {"W", W}, {"W1", W1}, {"T", T}, {"S", S}}) ||
        !Rule(H1 + 2.0 * T < H, "H must be greater than H1 + 2 T") || !Positive({H, W, W1}) || !Rule(S >= 0.0, "S must not be negative") ||
        !Positive({T, H1}) || !PermittivityInRange(Er))
        return {};
    return Record(CALC_DIFFERENTIAL, H, H1, W, W1, S, T, Er);
}

std::optional<CALC_PARAMS> BuildSurfaceCoplanar(double H, double W, double W1, double W2, double W3, double T,
                                                double Sc, double S, double Er, bool Plane, bool LowerGround,
                                                std::int32_t flags)
{
    // With Plane ticked the caller's W2 and W3 only have to be finite: 0.0 stands in for them in
    // the ratio check, and SetGround replaces them.
    if (!Finite({H, W, W1, W2, W3, T, Sc, S, Er}) ||
        !LengthsInRange(H, {{"W", W}, {"W1", W1}, {"W2", Plane ? 0.0 : W2}, {"W3", Plane ? 0.0 : W3}, {"T", T}, {"Sc", Sc}, PairLength(flags, S)}))
        return {};
    if (!GroundWideEnough(H, W1, W2, W3, Sc, Plane, LowerGround)) return {};
    CALC_PARAMS p = Record(flags, H, H, W, W1, S, T, Er);
    SetGround(p, H, W, W1, W2, W3, Sc, Plane, LowerGround);
    // This has to follow SetGround, because p.W2 and p.W3 are the widths that go to the solver,
    // whether given or derived.
    if (!Positive({H, W, W1, T, Sc, p.W3, p.W2}) || !PermittivityInRange(Er) || !PairSeparated(flags, S)) return {};
    return p;
}

std::optional<CALC_PARAMS> BuildCoatedCoplanar(double H, double H1, double W, double W1, double W2, double W3,
                                               double T, double Sc, double S, double Er, bool Plane, bool LowerGround,
                                               std::int32_t flags)
{
    if (!Finite({H, H1, W, W1, W2, W3, T, Sc, S, Er}) ||
        !LengthsInRange(H, {{"H1", H1}, {"W", W}, {"W1", W1}, {"W2", Plane ? 0.0 : W2}, {"W3", Plane ? 0.0 : W3}, {"T", T}, {"Sc", Sc},
                            PairLength(flags, S)}))
        return {};
    if (!GroundWideEnough(H, W1, W2, W3, Sc, Plane, LowerGround)) return {};
    // The record's height is a sum, as in the coated microstrip, but the ground is still measured
    // against the caller's H: H = 1, H1 = 0.5 and T = 0.1 record 1.6, while G starts from 1.
    CALC_PARAMS p = Record(flags, H + H1 + T, H, W, W1, S, T, Er);
    SetGround(p, H, W, W1, W2, W3, Sc, Plane, LowerGround);
    if (!Positive({p.H, W, W1, T, H, Sc, p.W3, p.W2}) || !PermittivityInRange(Er) || !PairSeparated(flags, S))
        return {};
    return p;
}

std::optional<CALC_PARAMS> BuildEmbeddedCoplanar(double H, double H1, double W, double W1, double W2, double W3,
                                                 double T, double Sc, double S, double Er, bool Plane,
                                                 bool LowerGround, std::int32_t flags)
{
    // The fit of H1 + T inside H is tested before the ground widths, so a trace that does not fit
    // is reported first.
    if (!Finite({H, H1, W, W1, W2, W3, T, Sc, S, Er}) ||
        !LengthsInRange(H, {{"H1", H1}, {"W", W}, {"W1", W1}, {"W2", Plane ? 0.0 : W2}, {"W3", Plane ? 0.0 : W3}, {"T", T}, {"Sc", Sc},
                            PairLength(flags, S)}) ||
        !Rule(H1 + T <= H, "H must be at least H1 + T"))
        return {};
    if (!GroundWideEnough(H, W1, W2, W3, Sc, Plane, LowerGround)) return {};
    CALC_PARAMS p = Record(flags, H, H1, W, W1, S, T, Er);
    SetGround(p, H, W, W1, W2, W3, Sc, Plane, LowerGround);
    if (!Positive({H, W, W1, T, H1, Sc, p.W3, p.W2}) || !PermittivityInRange(Er) || !PairSeparated(flags, S))
        return {};
    return p;
}

std::optional<CALC_PARAMS> BuildOffsetCoplanarStripline(double H, double H1, double W, double W1, double W2,
                                                        double W3, double T, double Sc, double S, double Er,
                                                        bool Plane, std::int32_t flags)
{
    if (!Finite({H, H1, W, W1, W2, W3, T, Sc, S, Er}) ||
        !LengthsInRange(H, {{"H1", H1}, {"W", W}, {"W1", W1}, {"W2", Plane ? 0.0 : W2}, {"W3", Plane ? 0.0 : W3}, {"T", T}, {"Sc", Sc},
                            PairLength(flags, S)}) ||
        !Rule(H1 + T < H, "H must be greater than H1 + T"))
        return {};
    CALC_PARAMS p = Record(flags, H, H1, W, W1, S, T, Er);
    // LowerGround is fixed to true, a value for which GroundWideEnough accepts whatever W2 and W3
    // are, so that rule is not called. The widths still have to be positive.
    SetGround(p, H, W, W1, W2, W3, Sc, Plane, true);
    if (!Positive({H, W, W1, T, H1, Sc, p.W3, p.W2}) || !PermittivityInRange(Er) || !PairSeparated(flags, S))
        return {};
    return p;
}

// Surface, coated and embedded microstrips go to the same solver kind; only the record made by the
// builder tells them apart.
double CalcSurfaceMicrostrip(double H, double W, double W1, double S, double T, double Er, std::int32_t flags)
{
    return Solve(SolverKind::Microstrip, BuildSurfaceMicrostrip(H, W, W1, S, T, Er, flags));
}

double CalcCoatedMicrostrip(double H, double H1, double W, double W1, double S, double T, double Er,
                            std::int32_t flags)
{
    return Solve(SolverKind::Microstrip, BuildCoatedMicrostrip(H, H1, W, W1, S, T, Er, flags));
}

double CalcEmbeddedMicrostrip(double H, double H1, double W, double W1, double S, double T, double Er,
                              std::int32_t flags)
{
    return Solve(SolverKind::Microstrip, BuildEmbeddedMicrostrip(H, H1, W, W1, S, T, Er, flags));
}

// Once H1 is derived, the symmetrical case is an ordinary stripline record, which is why it shares
// the solver kind of the offset one.
double CalcSymmetricalStripline(double H, double W, double W1, double S, double T, double Er, std::int32_t flags)
{
    return Solve(SolverKind::Stripline, BuildSymmetricalStripline(H, W, W1, S, T, Er, flags));
}

double CalcOffsetStripline(double H, double H1, double W, double W1, double S, double T, double Er,
                           std::int32_t flags)
{
    return Solve(SolverKind::Stripline, BuildOffsetStripline(H, H1, W, W1, S, T, Er, flags));
}

double CalcBroadsideStripline(double H, double H1, double W, double W1, double S, double T, double Er)
{
    return Solve(SolverKind::Broadside, BuildBroadsideStripline(H, H1, W, W1, S, T, Er));
}

double CalcSurfaceCoplanar(double H, double W, double W1, double W2, double W3, double T, double Sc, double S,
                           double Er, bool Plane, bool LowerGround, std::int32_t flags)
{
    return Solve(SolverKind::Coplanar, BuildSurfaceCoplanar(H, W, W1, W2, W3, T, Sc, S, Er, Plane, LowerGround, flags));
}

double CalcCoatedCoplanar(double H, double H1, double W, double W1, double W2, double W3, double T, double Sc,
                          double S, double Er, bool Plane, bool LowerGround, std::int32_t flags)
{
    return Solve(SolverKind::Coplanar,
                 BuildCoatedCoplanar(H, H1, W, W1, W2, W3, T, Sc, S, Er, Plane, LowerGround, flags));
}

double CalcEmbeddedCoplanar(double H, double H1, double W, double W1, double W2, double W3, double T, double Sc,
                            double S, double Er, bool Plane, bool LowerGround, std::int32_t flags)
{
    return Solve(SolverKind::Coplanar,
                 BuildEmbeddedCoplanar(H, H1, W, W1, W2, W3, T, Sc, S, Er, Plane, LowerGround, flags));
}

double CalcOffsetCoplanarStripline(double H, double H1, double W, double W1, double W2, double W3, double T,
                                   double Sc, double S, double Er, bool Plane, std::int32_t flags)
{
    return Solve(SolverKind::Coplanar, BuildOffsetCoplanarStripline(H, H1, W, W1, W2, W3, T, Sc, S, Er, Plane, flags));
}

// Single-ended variants pass a separation on which no single-ended result depends.
constexpr double kNoPair = 100.0;
// Both placeholders have to be positive, since the microstrip and stripline builders put S through
// Positive even for a single trace. Their size is not held against H, because PairLength reports
// 0.0 for them.
constexpr double kNoPairSymmetrical = 200.0;

// The microstrip and stripline Calc functions take S before T, the coplanar ones take it after T
// and Sc. These are plain doubles, so a swapped pair would compile without complaint.
double SurfaceMicrostrip(double H, double W, double W1, double T, double Er)
{
    return CalcSurfaceMicrostrip(H, W, W1, kNoPair, T, Er, CALC_SINGLE);
}
double CoatedMicrostrip(double H, double H1, double W, double W1, double T, double Er)
{
    return CalcCoatedMicrostrip(H, H1, W, W1, kNoPair, T, Er, CALC_SINGLE);
}
double EmbeddedMicrostrip(double H, double H1, double W, double W1, double T, double Er)
{
    return CalcEmbeddedMicrostrip(H, H1, W, W1, kNoPair, T, Er, CALC_SINGLE);
}
double SymmetricalStripline(double H, double W, double W1, double T, double Er)
{
    return CalcSymmetricalStripline(H, W, W1, kNoPairSymmetrical, T, Er, CALC_SINGLE);
}
double OffsetStripline(double H, double H1, double W, double W1, double T, double Er)
{
    return CalcOffsetStripline(H, H1, W, W1, kNoPair, T, Er, CALC_SINGLE);
}
// The edge-coupled functions pass a real S, which through PairLength now counts towards the ratio
// limit.
double EdgeCoupledSurfaceMicrostrip(double H, double W, double W1, double S, double T, double Er)
{
    return CalcSurfaceMicrostrip(H, W, W1, S, T, Er, CALC_DIFFERENTIAL);
}
double EdgeCoupledCoatedMicrostrip(double H, double H1, double W, double W1, double S, double T, double Er)
{
    return CalcCoatedMicrostrip(H, H1, W, W1, S, T, Er, CALC_DIFFERENTIAL);
}
double EdgeCoupledEmbeddedMicrostrip(double H, double H1, double W, double W1, double S, double T, double Er)
{
    return CalcEmbeddedMicrostrip(H, H1, W, W1, S, T, Er, CALC_DIFFERENTIAL);
}
double EdgeCoupledSymmetricalStripline(double H, double W, double W1, double S, double T, double Er)
{
    return CalcSymmetricalStripline(H, W, W1, S, T, Er, CALC_DIFFERENTIAL);
}
double EdgeCoupledOffsetStripline(double H, double H1, double W, double W1, double S, double T, double Er)
{
    return CalcOffsetStripline(H, H1, W, W1, S, T, Er, CALC_DIFFERENTIAL);
}
double BroadsideCoupledStripline(double H, double H1, double W, double W1, double S, double T, double Er)
{
    return CalcBroadsideStripline(H, H1, W, W1, S, T, Er);
}
double SurfaceCoplanarLine(double H, double W, double W1, double W2, double W3, double T, double Sc, double Er,
                           bool Plane, bool LowerGround)
{
    return CalcSurfaceCoplanar(H, W, W1, W2, W3, T, Sc, kNoPair, Er, Plane, LowerGround,
                               CALC_COPLANAR_SURFACE | CALC_SINGLE);
}
// Coated and embedded lines both carry CALC_COPLANAR_BURIED. The builders add no such flag
// themselves, so a direct caller of the Calc functions has to supply it.
double CoatedCoplanarLine(double H, double H1, double W, double W1, double W2, double W3, double T, double Sc,
                          double Er, bool Plane, bool LowerGround)
{
    return CalcCoatedCoplanar(H, H1, W, W1, W2, W3, T, Sc, kNoPair, Er, Plane, LowerGround,
                              CALC_COPLANAR_BURIED | CALC_SINGLE);
}
double EmbeddedCoplanarLine(double H, double H1, double W, double W1, double W2, double W3, double T, double Sc,
                            double Er, bool Plane, bool LowerGround)
{
    return CalcEmbeddedCoplanar(H, H1, W, W1, W2, W3, T, Sc, kNoPair, Er, Plane, LowerGround,
                                CALC_COPLANAR_BURIED | CALC_SINGLE);
}
// Neither CALC_COPLANAR_SURFACE nor CALC_COPLANAR_BURIED is passed for this line or its
// differential counterpart.
double OffsetCoplanarStripline(double H, double H1, double W, double W1, double W2, double W3, double T, double Sc,
                               double Er, bool Plane)
{
    return CalcOffsetCoplanarStripline(H, H1, W, W1, W2, W3, T, Sc, kNoPair, Er, Plane, CALC_SINGLE);
}
// S is a real dimension again: PairSeparated wants it above 0, and it is held to the ratio limit
// against H.
double DifferentialSurfaceCoplanar(double H, double W, double W1, double W2, double W3, double T, double Sc,
                                   double S, double Er, bool Plane, bool LowerGround)
{
    return CalcSurfaceCoplanar(H, W, W1, W2, W3, T, Sc, S, Er, Plane, LowerGround,
                               CALC_COPLANAR_SURFACE | CALC_DIFFERENTIAL);
}
double DifferentialCoatedCoplanar(double H, double H1, double W, double W1, double W2, double W3, double T,
                                  double Sc, double S, double Er, bool Plane, bool LowerGround)
{
    return CalcCoatedCoplanar(H, H1, W, W1, W2, W3, T, Sc, S, Er, Plane, LowerGround,
                              CALC_COPLANAR_BURIED | CALC_DIFFERENTIAL);
}
double DifferentialEmbeddedCoplanar(double H, double H1, double W, double W1, double W2, double W3, double T,
                                    double Sc, double S, double Er, bool Plane, bool LowerGround)
{
    return CalcEmbeddedCoplanar(H, H1, W, W1, W2, W3, T, Sc, S, Er, Plane, LowerGround,
                                CALC_COPLANAR_BURIED | CALC_DIFFERENTIAL);
}
double DifferentialCoplanarStripline(double H, double H1, double W, double W1, double W2, double W3, double T,
                                     double Sc, double S, double Er, bool Plane)
{
    return CalcOffsetCoplanarStripline(H, H1, W, W1, W2, W3, T, Sc, S, Er, Plane, CALC_DIFFERENTIAL);
}

std::int16_t GetAutomationVersion() { return 1; }

}  // namespace trelvik
