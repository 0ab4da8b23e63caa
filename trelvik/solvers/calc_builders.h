// The calculation methods that automation clients call by name, and the builders behind them: each
// builder fills a CALC_PARAMS record from the arguments of one structure, checks them and runs the
// structure's solver on the calling thread. All lengths are in one unit of the client's choice.
//
// A method returns 0.0 when a check fails (no solve takes place), when a solver refuses the geometry,
// or when a bound of the calculation stops it (a length beyond what the solvers resolve, the time a
// call may take, memory); otherwise the impedance in ohms (the differential impedance for the coupled
// and differential variants), a result that is not a finite number included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "trelvik/solvers/calc_params.h"
#include "trelvik/solvers/solve_control.h"

namespace trelvik {

// Why the last call on this thread that returned 0.0 (or nullopt) did so: the rule it broke or how the
// solve ended. ClearRefusal empties it before a call.
const std::string& LastRefusal();
// Whether that 0.0 came from a bound of the calculation rather than from a rule the arguments broke.
bool LastRefusalIsLimit();
void ClearRefusal();

// The control the builders' solves on this thread run under (to be cancelled, or to end by a deadline), or
// none; the caller keeps it alive while it is set. A solve it stops returns 0.0 with its reason.
void SetCallControl(SolveControl* control);

// Record filling and checks. nullopt when a check fails: a value that is not a finite number, a
// dimension that must be positive and is not, Er outside 1 ... 15, a broken height or ground-width rule.
std::optional<CALC_PARAMS> BuildSurfaceMicrostrip(double H, double W, double W1, double S, double T, double Er,
                                                  std::int32_t flags);
std::optional<CALC_PARAMS> BuildCoatedMicrostrip(double H, double H1, double W, double W1, double S, double T,
                                                 double Er, std::int32_t flags);
std::optional<CALC_PARAMS> BuildEmbeddedMicrostrip(double H, double H1, double W, double W1, double S, double T,
                                                   double Er, std::int32_t flags);
std::optional<CALC_PARAMS> BuildSymmetricalStripline(double H, double W, double W1, double S, double T, double Er,
                                                     std::int32_t flags);
std::optional<CALC_PARAMS> BuildOffsetStripline(double H, double H1, double W, double W1, double S, double T,
                                                double Er, std::int32_t flags);
std::optional<CALC_PARAMS> BuildBroadsideStripline(double H, double H1, double W, double W1, double S, double T,
                                                   double Er);
std::optional<CALC_PARAMS> BuildSurfaceCoplanar(double H, double W, double W1, double W2, double W3, double T,
                                                double Sc, double S, double Er, bool Plane, bool LowerGround,
                                                std::int32_t flags);
std::optional<CALC_PARAMS> BuildCoatedCoplanar(double H, double H1, double W, double W1, double W2, double W3,
                                               double T, double Sc, double S, double Er, bool Plane, bool LowerGround,
                                               std::int32_t flags);
std::optional<CALC_PARAMS> BuildEmbeddedCoplanar(double H, double H1, double W, double W1, double W2, double W3,
                                                 double T, double Sc, double S, double Er, bool Plane,
                                                 bool LowerGround, std::int32_t flags);
std::optional<CALC_PARAMS> BuildOffsetCoplanarStripline(double H, double H1, double W, double W1, double W2,
                                                        double W3, double T, double Sc, double S, double Er,
                                                        bool Plane, std::int32_t flags);

// The builders: fill and check, solve, return Zo or 0.0.
double CalcSurfaceMicrostrip(double H, double W, double W1, double S, double T, double Er, std::int32_t flags);
double CalcCoatedMicrostrip(double H, double H1, double W, double W1, double S, double T, double Er,
                            std::int32_t flags);
double CalcEmbeddedMicrostrip(double H, double H1, double W, double W1, double S, double T, double Er,
                              std::int32_t flags);
double CalcSymmetricalStripline(double H, double W, double W1, double S, double T, double Er, std::int32_t flags);
double CalcOffsetStripline(double H, double H1, double W, double W1, double S, double T, double Er,
                           std::int32_t flags);
double CalcBroadsideStripline(double H, double H1, double W, double W1, double S, double T, double Er);
double CalcSurfaceCoplanar(double H, double W, double W1, double W2, double W3, double T, double Sc, double S,
                           double Er, bool Plane, bool LowerGround, std::int32_t flags);
double CalcCoatedCoplanar(double H, double H1, double W, double W1, double W2, double W3, double T, double Sc,
                          double S, double Er, bool Plane, bool LowerGround, std::int32_t flags);
double CalcEmbeddedCoplanar(double H, double H1, double W, double W1, double W2, double W3, double T, double Sc,
                            double S, double Er, bool Plane, bool LowerGround, std::int32_t flags);
double CalcOffsetCoplanarStripline(double H, double H1, double W, double W1, double W2, double W3, double T,
                                   double Sc, double S, double Er, bool Plane, std::int32_t flags);

// The automation methods, in the order of the dispatch table.
double SurfaceMicrostrip(double H, double W, double W1, double T, double Er);
double CoatedMicrostrip(double H, double H1, double W, double W1, double T, double Er);
double EmbeddedMicrostrip(double H, double H1, double W, double W1, double T, double Er);
double SymmetricalStripline(double H, double W, double W1, double T, double Er);
double OffsetStripline(double H, double H1, double W, double W1, double T, double Er);
double EdgeCoupledSurfaceMicrostrip(double H, double W, double W1, double S, double T, double Er);
double EdgeCoupledCoatedMicrostrip(double H, double H1, double W, double W1, double S, double T, double Er);
double EdgeCoupledEmbeddedMicrostrip(double H, double H1, double W, double W1, double S, double T, double Er);
double EdgeCoupledSymmetricalStripline(double H, double W, double W1, double S, double T, double Er);
double EdgeCoupledOffsetStripline(double H, double H1, double W, double W1, double S, double T, double Er);
double BroadsideCoupledStripline(double H, double H1, double W, double W1, double S, double T, double Er);
double SurfaceCoplanarLine(double H, double W, double W1, double W2, double W3, double T, double Sc, double Er,
                           bool Plane, bool LowerGround);
double CoatedCoplanarLine(double H, double H1, double W, double W1, double W2, double W3, double T, double Sc,
                          double Er, bool Plane, bool LowerGround);
double EmbeddedCoplanarLine(double H, double H1, double W, double W1, double W2, double W3, double T, double Sc,
                            double Er, bool Plane, bool LowerGround);
double OffsetCoplanarStripline(double H, double H1, double W, double W1, double W2, double W3, double T, double Sc,
                               double Er, bool Plane);
double DifferentialSurfaceCoplanar(double H, double W, double W1, double W2, double W3, double T, double Sc,
                                   double S, double Er, bool Plane, bool LowerGround);
double DifferentialCoatedCoplanar(double H, double H1, double W, double W1, double W2, double W3, double T,
                                  double Sc, double S, double Er, bool Plane, bool LowerGround);
double DifferentialEmbeddedCoplanar(double H, double H1, double W, double W1, double W2, double W3, double T,
                                    double Sc, double S, double Er, bool Plane, bool LowerGround);
double DifferentialCoplanarStripline(double H, double H1, double W, double W1, double W2, double W3, double T,
                                     double Sc, double S, double Er, bool Plane);
std::int16_t GetAutomationVersion();

}  // namespace trelvik
