// Field solver of the coplanar structures: a trace with a coplanar ground conductor on each side, on or
// in a dielectric slab open to the air (surface, coated and embedded coplanar line, with or without a
// lower ground plane) or between two ground planes (offset coplanar stripline). The grounds beside
// the trace are conductors of the model at potential 0; the planes are in the Green's functions.
#pragma once

#include "trelvik/solvers/calc_params.h"
#include "trelvik/solvers/solve_control.h"

namespace trelvik {

// SolveCoplanar's return codes (SolveReport::code).
enum CoplanarGeometry {
    COPLANAR_SOLVED = 0,
    COPLANAR_ABOVE_SURFACE = 1,    // open top: the trace base floats above the dielectric surface
    COPLANAR_THROUGH_SURFACE = 2,  // open top: a thick trace reaches through the surface
    COPLANAR_TOUCHES_COVER = 3,    // covered: the trace reaches the upper plane
    COPLANAR_ON_LOWER_PLANE = 4,   // the trace lies on the lower ground plane (shorted)
};

// Where the trace sits, from algorithm-free geometry alone.
struct CoplanarPlacement {
    int code = COPLANAR_SOLVED;
    bool openTop = false;
    bool inside = false;        // the trace lies inside the dielectric
    bool topAtSurface = false;  // ... with its top face flush with the dielectric surface
};

CoplanarPlacement ClassifyCoplanar(const CALC_PARAMS& p);

// Why the conductors of the cross-section overlap (the trace and its ground, or the two traces of a
// pair), at their base or top faces; nullptr when they are apart.
const char* CoplanarOverlap(const CALC_PARAMS& p);

// Node counts of one solve. The counts grow with the cube root of each width; a mesh above
// kCoplanarMaxNodes is coarsened (every step doubled until it fits) and then reports coarsened.
inline constexpr int kCoplanarMaxNodes = 400;

struct CoplanarMesh {
    int nw = 0;  // trace width nodes
    int ng = 0;  // ground base nodes
    int nt = 0;  // thickness nodes (thick traces)
    int ns = 0;  // nodes on the far end of a plane ground
    int nodes = 0;
    bool coarsened = false;
};

CoplanarMesh PlanCoplanarMesh(const CALC_PARAMS& p);

// Writes Zo and Delay, or leaves them untouched when the geometry is impossible (status
// ImpossibleGeometry, code from CoplanarGeometry), the input invalid, the solve cancelled or the
// storage unavailable.
SolveReport SolveCoplanar(CALC_PARAMS* pParams, SolveControl* control = nullptr);

}  // namespace trelvik
