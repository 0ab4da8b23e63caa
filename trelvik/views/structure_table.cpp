/*
 * Describes the structures as constant data and answers lookups on it. A structure is known by its
 * position in kTable, and its row points into the input and field arrays above it, so the lookups
 * hand out references without copying. StructureOfCommand turns a menu command into that position,
 * Structure turns the position into the row, and InputLabel reads the row's coplanar flag to
 * choose the wording. MenuOrder and the test for structure 1 in InputLabel hold positions as plain
 * numbers, so moving a row means changing them too.
 */
#include "trelvik/views/structure_table.h"

namespace trelvik {
namespace {

using D = Dim;
using R = FieldRole;

// Inputs in form order.
constexpr Dim kSingle[] = {D::H, D::W, D::W1, D::T, D::Er};
constexpr Dim kSingleH1[] = {D::H, D::H1, D::W, D::W1, D::T, D::Er};
constexpr Dim kPair[] = {D::H, D::W, D::W1, D::S, D::T, D::Er};
constexpr Dim kPairH1[] = {D::H, D::H1, D::W, D::W1, D::S, D::T, D::Er};
constexpr Dim kCoplanar[] = {D::H, D::W, D::W1, D::W2, D::W3, D::S, D::T, D::Er};
constexpr Dim kCoplanarH1[] = {D::H, D::H1, D::W, D::W1, D::W2, D::W3, D::S, D::T, D::Er};

constexpr FieldSlot F(Dim d) { return {R::Dimension, d}; }
// Slots that hold no dimension still carry D::H as filler, so check the role before reading dim.
constexpr FieldSlot F(FieldRole r) { return {r, D::H}; }

// Field order: the dimensions H, H1, W, W1, T, S, Er (those the structure has), notes, Zo, on the
// coplanar structures W2, W3 and the plane boxes, and always the delay last.
constexpr FieldSlot kFSingle[] = {F(D::H), F(D::W), F(D::W1), F(D::T), F(D::Er), F(R::Notes), F(R::Zo), F(R::Delay)};
constexpr FieldSlot kFSingleH1[] = {F(D::H), F(D::H1), F(D::W), F(D::W1), F(D::T), F(D::Er),
                                    F(R::Notes), F(R::Zo), F(R::Delay)};
// Fields take T before S while the form's inputs in kPair take S before T, so neither order can be
// derived from the other.
constexpr FieldSlot kFPair[] = {F(D::H), F(D::W), F(D::W1), F(D::T), F(D::S), F(D::Er),
                                F(R::Notes), F(R::Zo), F(R::Delay)};
constexpr FieldSlot kFPairH1[] = {F(D::H), F(D::H1), F(D::W), F(D::W1), F(D::T), F(D::S), F(D::Er),
                                  F(R::Notes), F(R::Zo), F(R::Delay)};
constexpr FieldSlot kFSurfCop[] = {F(D::H), F(D::W), F(D::W1), F(D::T), F(D::S), F(D::Er), F(R::Notes), F(R::Zo),
                                   F(D::W2), F(D::W3), F(R::Plane), F(R::LowerGround), F(R::Delay)};
constexpr FieldSlot kFCopH1[] = {F(D::H), F(D::H1), F(D::W), F(D::W1), F(D::T), F(D::S), F(D::Er), F(R::Notes),
                                 F(R::Zo), F(D::W2), F(D::W3), F(R::Plane), F(R::LowerGround), F(R::Delay)};
// Has no LowerGround slot, in step with the false hasLowerGroundBox of its row. Plane is therefore
// field 11 and the delay field 12, where kFCopH1 has the delay at 13.
constexpr FieldSlot kFOffCop[] = {F(D::H), F(D::H1), F(D::W), F(D::W1), F(D::T), F(D::S), F(D::Er), F(R::Notes),
                                  F(R::Zo), F(D::W2), F(D::W3), F(R::Plane), F(R::Delay)};

using K = SolverKind;
// The bound is fixed: an extra row does not compile, but a missing one would be filled with null
// texts and empty spans without an error.
const StructureInfo kTable[kStructureCount] = {
    {"CSurfMicrostrip", 32773, "Surface Microstrip", false, false, false, K::Microstrip, kSingle, kFSingle},
    {"CEmbMicrostrip", 32775, "Embedded Microstrip", false, false, false, K::Microstrip, kSingleH1, kFSingleH1},
    {"CCoatMicrostrip", 32781, "Coated Microstrip", false, false, false, K::Microstrip, kSingleH1, kFSingleH1},
    {"CSymStripline", 32777, "Symmetrical Stripline", false, false, false, K::Stripline, kSingle, kFSingle},
    {"COffStripline", 32779, "Offset Stripline", false, false, false, K::Stripline, kSingleH1, kFSingleH1},
    {"CECSurfMicrostrip", 32783, "Edge-coupled Surface Microstrip", true, false, false, K::Microstrip, kPair, kFPair},
    {"CECEmbMicrostrip", 32785, "Edge-coupled Embedded Microstrip", true, false, false, K::Microstrip, kPairH1,
     kFPairH1},
    {"CECCoatMicrostrip", 32799, "Edge-coupled Coated Microstrip", true, false, false, K::Microstrip, kPairH1,
     kFPairH1},
    {"CECSymStripline", 32787, "Edge-coupled Symmetrical Stripline", true, false, false, K::Stripline, kPair, kFPair},
    {"CECOffStripline", 32791, "Edge-coupled Offset Stripline", true, false, false, K::Stripline, kPairH1, kFPairH1},
    {"CBCStripline", 32797, "Broadside-coupled Stripline", true, false, false, K::Broadside, kPairH1, kFPairH1},
    {"CSurfCoplanarLine", 32833, "Surface Coplanar Line", false, true, true, K::Coplanar, kCoplanar, kFSurfCop},
    {"CCoatCoplanarLine", 32834, "Coated Coplanar Line", false, true, true, K::Coplanar, kCoplanarH1, kFCopH1},
    {"CEmbCoplanarLine", 32835, "Embedded Coplanar Line", false, true, true, K::Coplanar, kCoplanarH1, kFCopH1},
    {"COffCoplanarStripline", 32826, "Offset Coplanar Stripline", false, true, false, K::Coplanar, kCoplanarH1,
     kFOffCop},
};

}  // namespace

// Subtracting 1020 from the edit id would work up to W3 (1027 gives 7), but Er is 1030 and would
// give 10, past the end of an array of kDimSlots. A value outside the enum shares slot 0 with H.
int DimSlot(Dim dim)
{
    switch (dim) {
    case Dim::H: return 0;
    case Dim::H1: return 1;
    case Dim::W: return 2;
    case Dim::W1: return 3;
    case Dim::T: return 4;
    case Dim::S: return 5;
    case Dim::W2: return 6;
    case Dim::W3: return 7;
    case Dim::Er: return 8;
    }
    return 0;
}

const StructureInfo& Structure(int index)
{
    // Any index out of range gives the surface microstrip, so test the -1 of StructureOfCommand
    // before passing it here.
    if (index < 0 || index >= kStructureCount) index = 0;
    return kTable[index];
}

const std::array<int, kStructureCount>& MenuOrder()
{
    // Swaps 1 with 2 and 6 with 7. The coplanar rows 12 and 13 already stand coated first in
    // kTable and need no swap.
    static const std::array<int, kStructureCount> order = {0, 2, 1, 3, 4, 5, 7, 6, 8, 9, 10, 11, 12, 13, 14};
    return order;
}

int StructureOfCommand(int command)
{
    // The command numbers neither rise steadily with the index nor follow without gaps, so the
    // rows are searched: 32781 is found at index 2.
    for (int i = 0; i < kStructureCount; ++i)
        if (kTable[i].menuCommand == command) return i;
    return -1;
}

std::string InputLabel(int structure, Dim dim)
{
    // An index out of range counts as structure 0 here and so gets the labels of the second
    // switch.
    if (Structure(structure).coplanar) {
        // The coplanar forms group their inputs under a caption each.
        switch (dim) {
        case Dim::H: return "Height (H):";
        case Dim::H1: return "Height (H1):";
        case Dim::W: return "Track (W):";
        case Dim::W1: return "Track (W1):";
        case Dim::W2: return "Ground (W2):";
        case Dim::W3: return "Ground (W3):";
        case Dim::T: return "Thickness (T):";
        case Dim::S: return "Separation (S):";
        case Dim::Er: return "Dielectric (Er):";
        }
    }
    switch (dim) {
    case Dim::H: return "Height (H):";
    // Only structure 1, the embedded microstrip, drops the digit from the word; the coated one,
    // index 2, shows "Height1 (H1):".
    case Dim::H1: return structure == 1 ? "Height (H1):" : "Height1 (H1):";
    case Dim::W: return "Width (W):";
    case Dim::W1: return "Width1 (W1):";
    case Dim::T: return "Thickness (T):";
    case Dim::S: return "Separation (S):";
    case Dim::Er: return "Dielectric Constant (Er):";
    case Dim::W2: return "Ground (W2):";
    case Dim::W3: return "Ground (W3):";
    }
    return {};
}

}  // namespace trelvik
