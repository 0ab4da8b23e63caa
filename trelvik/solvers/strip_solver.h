// Field solver of the microstrip and stripline structures: a two-dimensional electrostatic
// boundary-element method whose Green's functions already contain the ground planes and, for
// microstrip, the dielectric slab. Each solve reads the dimensions of a CALC_PARAMS record and writes
// Zo and Delay into it; nothing is kept between calls, so several solves may run at once on
// different records.
#pragma once

#include "trelvik/solvers/calc_params.h"
#include "trelvik/solvers/solve_control.h"

namespace trelvik {

// Capacity of one strip solve: the step doubling of the node counts keeps every system at or below it.
inline constexpr int kStripMaxNodes = 151;

// Surface, embedded and coated microstrip, single (flags 1) or edge-coupled (flags 2). The trace base
// lies at H1 above the ground plane; H is the height of the dielectric surface.
SolveReport SolveMicrostrip(CALC_PARAMS* pParams, SolveControl* control = nullptr);

// Symmetrical and offset stripline between planes H apart, single or edge-coupled.
SolveReport SolveStripline(CALC_PARAMS* pParams, SolveControl* control = nullptr);

// Broadside-coupled pair between planes H apart with H1 of dielectric between the traces. With
// flags 1 there is no pair: Zo becomes 0 and Delay is left alone.
SolveReport SolveBroadsideStripline(CALC_PARAMS* pParams, SolveControl* control = nullptr);

}  // namespace trelvik
