/*
 * Maps the name of each impedance calculation to its argument list and to a small function that
 * spreads an array of numbers over the solver's parameters. The service publishes its interface
 * from the argument lists, then finds a row by name, checks the number of values against the list
 * and calls through the pointer. The functions index the values without a check, so a caller must
 * supply exactly as many as the list names, in its order. Yes-or-no arguments travel as numbers
 * too and become bool just before the solver call.
 */
#include "trelvik/automation/automation_methods.h"

#include "trelvik/solvers/calc_builders.h"

namespace trelvik {
namespace {

// Shared by all rows, so an argument is spelled and typed alike everywhere. The flag decides
// whether the published type is "b" or "d", and the name appears in the interface description;
// changing either changes what clients see.
constexpr AutomationArg H{"H", false}, H1{"H1", false}, W{"W", false}, W1{"W1", false}, W2{"W2", false},
    W3{"W3", false}, T{"T", false}, S{"S", false}, Sc{"Sc", false}, Er{"Er", false}, Plane{"Plane", true},
    LowerGround{"LowerGround", true};

// Any non-zero number counts, negative ones included; the service itself passes 1.0 or 0.0.
bool Ticked(double v) { return v != 0.0; }

}  // namespace

const std::vector<AutomationMethod>& AutomationMethods()
{
    using V = std::span<const double>;
    // Built once on first use, which the language makes safe when several workers arrive together.
    // Each lambda must stay free of captures, or it no longer converts to the plain function
    // pointer of the row. An index has to match the place in the list beside it; the compiler
    // cannot notice two swapped doubles.
    static const std::vector<AutomationMethod> methods = {
        {"SurfaceMicrostrip", {H, W, W1, T, Er}, [](V v) { return SurfaceMicrostrip(v[0], v[1], v[2], v[3], v[4]); }},
        {"CoatedMicrostrip", {H, H1, W, W1, T, Er},
         [](V v) { return CoatedMicrostrip(v[0], v[1], v[2], v[3], v[4], v[5]); }},
        {"EmbeddedMicrostrip", {H, H1, W, W1, T, Er},
         [](V v) { return EmbeddedMicrostrip(v[0], v[1], v[2], v[3], v[4], v[5]); }},
        {"SymmetricalStripline", {H, W, W1, T, Er},
         [](V v) { return SymmetricalStripline(v[0], v[1], v[2], v[3], v[4]); }},
        {"OffsetStripline", {H, H1, W, W1, T, Er},
         [](V v) { return OffsetStripline(v[0], v[1], v[2], v[3], v[4], v[5]); }},
        {"EdgeCoupledSurfaceMicrostrip", {H, W, W1, S, T, Er},
         [](V v) { return EdgeCoupledSurfaceMicrostrip(v[0], v[1], v[2], v[3], v[4], v[5]); }},
        {"EdgeCoupledCoatedMicrostrip", {H, H1, W, W1, S, T, Er},
         [](V v) { return EdgeCoupledCoatedMicrostrip(v[0], v[1], v[2], v[3], v[4], v[5], v[6]); }},
        {"EdgeCoupledEmbeddedMicrostrip", {H, H1, W, W1, S, T, Er},
         [](V v) { return EdgeCoupledEmbeddedMicrostrip(v[0], v[1], v[2], v[3], v[4], v[5], v[6]); }},
        {"EdgeCoupledSymmetricalStripline", {H, W, W1, S, T, Er},
         [](V v) { return EdgeCoupledSymmetricalStripline(v[0], v[1], v[2], v[3], v[4], v[5]); }},
        {"EdgeCoupledOffsetStripline", {H, H1, W, W1, S, T, Er},
         [](V v) { return EdgeCoupledOffsetStripline(v[0], v[1], v[2], v[3], v[4], v[5], v[6]); }},
        {"BroadsideCoupledStripline", {H, H1, W, W1, S, T, Er},
         [](V v) { return BroadsideCoupledStripline(v[0], v[1], v[2], v[3], v[4], v[5], v[6]); }},
        {"SurfaceCoplanarLine", {H, W, W1, W2, W3, T, Sc, Er, Plane, LowerGround},
         [](V v) {
             // Ten values: Er is v[7], and the two ticks follow as v[8] and v[9].
             return SurfaceCoplanarLine(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], Ticked(v[8]), Ticked(v[9]));
         }},
        {"CoatedCoplanarLine", {H, H1, W, W1, W2, W3, T, Sc, Er, Plane, LowerGround},
         [](V v) {
             // H1 in second place moves everything after it up by one compared with the surface
             // row, so Er is v[8] and the ticks are v[9] and v[10].
             return CoatedCoplanarLine(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], Ticked(v[9]),
                                       Ticked(v[10]));
         }},
        {"EmbeddedCoplanarLine", {H, H1, W, W1, W2, W3, T, Sc, Er, Plane, LowerGround},
         [](V v) {
             return EmbeddedCoplanarLine(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], Ticked(v[9]),
                                         Ticked(v[10]));
         }},
        {"OffsetCoplanarStripline", {H, H1, W, W1, W2, W3, T, Sc, Er, Plane},
         [](V v) {
             // This list has no LowerGround, so Plane at v[9] is the last value.
             return OffsetCoplanarStripline(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], Ticked(v[9]));
         }},
        {"DifferentialSurfaceCoplanar", {H, W, W1, W2, W3, T, Sc, S, Er, Plane, LowerGround},
         [](V v) {
             // S stands between Sc and Er here, at v[7], whereas the edge-coupled rows above have
             // it before T.
             return DifferentialSurfaceCoplanar(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], Ticked(v[9]),
                                                Ticked(v[10]));
         }},
        {"DifferentialCoatedCoplanar", {H, H1, W, W1, W2, W3, T, Sc, S, Er, Plane, LowerGround},
         [](V v) {
             // The longest list, with twelve values: S is v[8], Er v[9], and the ticks are v[10]
             // and v[11].
             return DifferentialCoatedCoplanar(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9],
                                               Ticked(v[10]), Ticked(v[11]));
         }},
        {"DifferentialEmbeddedCoplanar", {H, H1, W, W1, W2, W3, T, Sc, S, Er, Plane, LowerGround},
         [](V v) {
             return DifferentialEmbeddedCoplanar(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9],
                                                 Ticked(v[10]), Ticked(v[11]));
         }},
        {"DifferentialCoplanarStripline", {H, H1, W, W1, W2, W3, T, Sc, S, Er, Plane},
         [](V v) {
             // As in the rows above up to Er at v[9], but with Plane as the only tick.
             return DifferentialCoplanarStripline(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9],
                                                  Ticked(v[10]));
         }},
    };
    return methods;
}

// The returned pointer refers into the static table, so it stays valid and the caller must not
// free it. The comparison is by content and case-sensitive. The version method has no row and
// yields null here, which is why the service answers it before asking.
const AutomationMethod* FindAutomationMethod(const std::string& name)
{
    for (const AutomationMethod& m : AutomationMethods())
        if (name == m.name) return &m;
    return nullptr;
}

}  // namespace trelvik
