// The calculation record every structure fills and the physical constants the solvers share.
#pragma once

#include <cstdint>

namespace trelvik {

// Structure kind bits of CALC_PARAMS::flags.
inline constexpr std::int32_t CALC_SINGLE = 1;        // single-ended trace
inline constexpr std::int32_t CALC_DIFFERENTIAL = 2;  // coupled pair, odd mode; Zo is the differential impedance
inline constexpr std::int32_t CALC_COPLANAR_SURFACE = 8;
inline constexpr std::int32_t CALC_COPLANAR_BURIED = 16;  // coated and embedded coplanar lines

// One calculation. Every length is in the caller's unit (the same for all fields): the solvers only
// use ratios to H. The caller owns the record for the whole solve; the solver writes Zo and Delay.
struct CALC_PARAMS {
    std::int32_t flags = CALC_SINGLE;
    double T = 0.0;       // trace thickness
    double W1 = 0.0;      // width of the trace face on the laminate
    double W = 0.0;       // width of the etched face
    double H = 0.0;       // dielectric height (microstrip), plane spacing (stripline)
    double H1 = 0.0;      // height of the trace base; broadside: dielectric between the traces
    double S = 100.0;     // pair separation (placeholder for single-ended structures)
    double Sc = 0.0;      // coplanar gap between trace and ground
    double Er = 1.0;      // relative permittivity
    double length = 1000.0;  // delay length factor; 1000 gives picoseconds per metre
    double W3 = 0.0;      // coplanar ground width on the laminate
    double W2 = 0.0;      // coplanar ground width of the etched face
    std::int32_t bPlane = 0;        // coplanar ground is a wide plane
    std::int32_t bLowerGround = 0;  // coplanar line has a ground plane under the dielectric
    double Zo = 0.0;      // result, ohms
    double Delay = 0.0;   // result, length * sqrt(eps_eff) / c * 1e9
};

// The velocity of light is 2.997925e8 m/s here, not 299792458: every stored result was computed with
// it, and changing it would move results in their sixth digit.
inline constexpr double PI = 3.14159265358979323846;
inline constexpr double HALF_PI = PI / 2.0;
inline constexpr double C_LIGHT = 2.997925e8;
inline constexpr double MU0 = 4e-7 * PI;
inline constexpr double EPS0 = 1.0 / (C_LIGHT * C_LIGHT * MU0);
inline constexpr double K_COULOMB = 1.0 / (4.0 * PI * EPS0);  // 8987554305.625

}  // namespace trelvik
