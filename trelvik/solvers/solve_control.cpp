/*
 * Maps each SolveStatus to a fixed English phrase; the switch has no default, so a value outside
 * the enumerators ends at "unknown".
 */
#include "trelvik/solvers/solve_control.h"

namespace trelvik {

const char* SolveStatusName(SolveStatus status)
{
    switch (status) {
    case SolveStatus::Ok: return "ok";
    case SolveStatus::InvalidInput: return "invalid input";
    case SolveStatus::ImpossibleGeometry: return "impossible geometry";
    case SolveStatus::Cancelled: return "cancelled";
    case SolveStatus::OutOfMemory: return "out of memory";
    case SolveStatus::NonFinite: return "not a finite result";
    }
    return "unknown";
}

}  // namespace trelvik
