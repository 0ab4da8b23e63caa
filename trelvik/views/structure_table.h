// The fifteen structures of Trelvik: which inputs each form shows, in which order its texts go into
// the document's fields, which solver it runs, and the texts of its menu command and labels.
#pragma once

#include <array>
#include <span>
#include <string>

#include "trelvik/solvers/solver_threads.h"

namespace trelvik {

inline constexpr int kStructureCount = 15;

// A dimension input; its value is the edit id of the form.
enum class Dim { H = 1020, H1 = 1021, W = 1022, W1 = 1023, T = 1024, S = 1025, W2 = 1026, W3 = 1027, Er = 1030 };
inline constexpr int kDimSlots = 9;
int DimSlot(Dim dim);  // 0 ... 8, to index per-dimension arrays

// What a document field of a structure holds.
enum class FieldRole { Dimension, Notes, Zo, Plane, LowerGround, Delay };
struct FieldSlot {
    FieldRole role;
    Dim dim = Dim::H;  // for FieldRole::Dimension
};

struct StructureInfo {
    const char* className;
    int menuCommand;
    const char* menuText;
    bool differential;        // the Zo is the differential impedance of a pair
    bool coplanar;
    bool hasLowerGroundBox;   // coplanar forms with the "Lower Ground Plane" box
    SolverKind solver;
    std::span<const Dim> inputs;       // in form order, also the tab and print order
    std::span<const FieldSlot> fields;  // in field order, field 0 first
};

const StructureInfo& Structure(int index);

// The structures in the order of the Structure menu and the view switcher (coated before embedded).
const std::array<int, kStructureCount>& MenuOrder();

// The structure whose menu command this is, or -1.
int StructureOfCommand(int command);

// The label of an input on the form of a structure.
std::string InputLabel(int structure, Dim dim);


}  // namespace trelvik
