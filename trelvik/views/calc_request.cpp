/*
 * Turns the texts of a form into solver parameters, or into the message of the first rule they
 * break. PrepareCalculation sends a structure down the strip or the coplanar path; each path
 * parses the dimensions, maps them onto CALC_PARAMS and then checks mostly the mapped values,
 * whose H and H1 can differ from the form's. UnreadableInput is a separate pass over the same
 * texts that names the offending field, and PrepareCalculation does not call it.
 */
#include "trelvik/views/calc_request.h"

#include <algorithm>
#include <cmath>

#include "trelvik/document/number_text.h"

namespace trelvik {
namespace {

// A dimension counts only as a finite positive number: a pasted "inf" or "1e999" would otherwise
// pass "greater than zero" and send the solver's node counts past every bound.
bool Positive(double v) { return std::isfinite(v) && v > 0.0; }

// Both ends are accepted, and a NaN fails the comparisons and so is refused.
bool ErInRange(double er) { return er >= 1.0 && er <= 15.0; }

std::variant<CalcPlan, ViewMessage> PrepareStrip(int s, const FormInputs& in)
{
    const double H = ParseNumber(in[Dim::H]);
    const double H1 = ParseNumber(in[Dim::H1]);
    const double W = ParseNumber(in[Dim::W]);
    const double W1 = ParseNumber(in[Dim::W1]);
    const double T = ParseNumber(in[Dim::T]);
    const double S = ParseNumber(in[Dim::S]);
    const double Er = ParseNumber(in[Dim::Er]);

    CalcPlan plan;
    CALC_PARAMS& p = plan.params;
    plan.solver = Structure(s).solver;
    p.W = W;
    p.W1 = W1;
    p.T = T;
    p.Er = Er;
    p.length = 1000.0;
    // Structures from 5 up are pairs and take the form's S. Single strips get a fixed S, so what
    // their form holds for it is neither used nor checked.
    const bool pair = s >= 5;
    p.flags = pair ? CALC_DIFFERENTIAL : CALC_SINGLE;
    p.S = pair ? S : (s == 3 ? 200.0 : 100.0);

    switch (s) {
    case 0:
    case 5:
        p.H = H;
        p.H1 = H;
        break;
    case 1:
    case 6:
        p.H = H;
        p.H1 = H1;
        // Equality passes here, unlike in the offset case below: H 10 with H1 9 and T 1 is
        // accepted.
        if (T + H1 > H) return kMsgEmbeddedHeight;
        break;
    case 2:
    case 7:
        // The form's H is the substrate and H1 the coating over the trace.
        p.H = H1 + T + H;
        // A substrate of 10, a trace of 1 and a coating of 2 become H 13 and H1 10.
        p.H1 = H;
        // The coating is tested by itself because the common check sees only the sum: a coating of
        // -1 over a trace of 2 and a substrate of 10 still gives a positive H of 11.
        if (!(H1 > 0.0)) return kMsgCoating;
        break;
    case 3:
    case 8:
        p.H = H;
        // The trace sits midway: H 11 and T 1 give an H1 of 5.
        p.H1 = (H - T) * 0.5;
        if (!(H > T)) return kMsgSymHeight;
        break;
    case 4:
    case 9:
        p.H = H;
        p.H1 = H1;
        // Written as a negated "less than" so that a NaN is refused along with equality.
        if (!(T + H1 < H)) return kMsgOffsetHeight;
        break;
    case 10:
        p.H = H;
        p.H1 = H1;
        if (!(T + T + H1 < H)) return kMsgBroadsideHeight;
        break;
    default: break;
    }

    const bool broadside = s == 10;
    bool dimsOk = Positive(p.H) && Positive(p.W) && Positive(p.W1) && Positive(p.T) && Positive(p.H1);
    if (s >= 5 && s <= 9) dimsOk = dimsOk && Positive(p.S);
    // A broadside pair may have a separation of zero, so S is tested apart from the strictly
    // positive dimensions and a failure gets its own message.
    if (broadside) dimsOk = dimsOk && std::isfinite(p.S) && p.S >= 0.0;
    if (!dimsOk) return broadside ? kMsgAllButS : kMsgAllPositive;
    if (!ErInRange(p.Er)) return kMsgEr;
    return plan;
}

std::variant<CalcPlan, ViewMessage> PrepareCoplanar(int s, const FormInputs& in)
{
    const double H = ParseNumber(in[Dim::H]);
    const double H1 = ParseNumber(in[Dim::H1]);
    const double W = ParseNumber(in[Dim::W]);
    const double W1 = ParseNumber(in[Dim::W1]);
    const double W2 = ParseNumber(in[Dim::W2]);
    const double W3 = ParseNumber(in[Dim::W3]);
    const double T = ParseNumber(in[Dim::T]);
    const double S = ParseNumber(in[Dim::S]);
    const double Er = ParseNumber(in[Dim::Er]);

    CalcPlan plan;
    plan.solver = SolverKind::Coplanar;
    CALC_PARAMS& p = plan.params;
    switch (s) {
    case 11:
        p.H = H;
        // This structure has one height, so the form's H1 is not used.
        p.H1 = H;
        p.flags = CALC_SINGLE | CALC_COPLANAR_SURFACE;
        break;
    case 12:
        // The form's H is the substrate, its H1 the coating above the trace.
        p.H = H + H1 + T;
        p.H1 = H;
        p.flags = CALC_SINGLE | CALC_COPLANAR_BURIED;
        break;
    case 13:
        p.H = H;
        p.H1 = H1;
        p.flags = CALC_SINGLE | CALC_COPLANAR_BURIED;
        break;
    default:
        p.H = H;
        p.H1 = H1;
        p.flags = CALC_SINGLE;
        break;
    }
    p.W = W;
    p.W1 = W1;
    p.T = T;
    // The form's S is the coplanar gap and goes to Sc; the S of the parameters gets a fixed
    // figure.
    p.Sc = S;
    p.S = 100.0;
    p.Er = Er;
    p.length = 1000.0;
    const bool offset = s == 14;
    p.bPlane = in.plane ? 1 : 0;
    // Structure 14 has its lower ground whatever the box says.
    p.bLowerGround = (offset || in.lowerGround) ? 1 : 0;
    // Taken from the form's H, not from p.H, which for structure 12 also holds the coating and the
    // trace.
    const double m = CoplanarPlaneWidth(H, W1, S);
    // Finite dimensions whose plane width no longer is a finite number: too large, whatever else holds.
    if (std::isfinite(H) && std::isfinite(W1) && std::isfinite(S) && !std::isfinite(m)) return kMsgTooLarge;
    if (in.plane) {
        p.W3 = m;
        // W2 gives up half the difference between W1 and W: with H 10, W 8, W1 10 and S 5, m is
        // 200, W3 is 200 and W2 is 199.
        p.W2 = m - (W1 - W) / 2.0;
    } else {
        p.W3 = W3;
        p.W2 = W2;
    }

    const bool dimsOk = Positive(p.H) && Positive(p.W) && Positive(p.W1) && Positive(p.T) && Positive(p.H1) &&
                        Positive(p.Sc) && Positive(p.W3) && Positive(p.W2);
    if (!dimsOk) return kMsgAllPositive;
    if (!ErInRange(p.Er)) return kMsgEr;

    // As on the strip path, p.H can be positive although the coating is not, so the coating needs
    // its own test.
    if (s == 12 && !(H1 > 0.0)) return kMsgCoating;
    if (s == 13 && p.H1 + p.T > p.H) return kMsgEmbeddedHeight;
    if (offset && p.H1 + p.T >= p.H) return kMsgOffsetHeight;

    // Typed ground widths are held to the rule only when both boxes are off, and both must exceed
    // m: with m 200, a W2 of 200 is refused.
    if (!offset && !in.plane && !in.lowerGround && !(W2 > m && W3 > m)) return kMsgGroundWidth;
    return plan;
}

}  // namespace

double CoplanarPlaneWidth(double H, double W1, double S) { return 10.0 * std::max(H, W1 + 2.0 * S); }

std::string UnreadableInput(int structure, const FormInputs& inputs)
{
    if (structure < 0 || structure >= kStructureCount) return {};
    // Empty texts are passed over, so an empty result does not mean that the form is filled in.
    for (Dim dim : Structure(structure).inputs) {
        const std::string& text = inputs[dim];
        if (!text.empty() && !IsWholeNumber(text))
            return InputLabel(structure, dim) + " \"" + text +
                   "\" cannot be read as a number.\nEnter digits with at most one decimal point.";
        // A number past the largest a double holds reads as infinite: it is named for that, not refused by a
        // rule about positive values or heights that it does not break.
        if (!text.empty() && !std::isfinite(ParseNumber(text))) {
            // A text of 400 digits is shown as its first 16 followed by its length, which keeps
            // the message box readable.
            constexpr std::size_t kShown = 16;
            const std::string shown =
                text.size() > kShown ? text.substr(0, kShown) + "... (" + std::to_string(text.size()) + " characters)"
                                     : text;
            return InputLabel(structure, dim) + " \"" + shown + "\" is not a finite number" +
                   (std::isnan(ParseNumber(text)) ? std::string(".") : std::string(": it is too large.")) +
                   "\nEnter a number below 1e308.";
        }
    }
    return {};
}

std::variant<CalcPlan, ViewMessage> PrepareCalculation(int structure, const FormInputs& inputs)
{
    // The range is tested before Structure() is asked for the entry.
    if (structure < 0 || structure >= kStructureCount) return kMsgAllPositive;
    return Structure(structure).coplanar ? PrepareCoplanar(structure, inputs) : PrepareStrip(structure, inputs);
}

}  // namespace trelvik
