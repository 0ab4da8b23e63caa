// From the texts of a structure's form to the record its solver runs on: the numbers read as the
// views read them, the structure's own check, the common dimension check and, on the coplanar
// forms, the ground-width rule. The first rule broken ends the preparation with its message.
#pragma once

#include <array>
#include <string>
#include <variant>

#include "trelvik/solvers/calc_params.h"
#include "trelvik/solvers/solver_threads.h"
#include "trelvik/views/structure_table.h"

namespace trelvik {

// A message of a refused calculation: its string number and its text.
struct ViewMessage {
    int id = 0;
    const char* text = "";
};

inline constexpr ViewMessage kMsgAllPositive{33014, "All dimensions must be specified with values greater than zero"};
inline constexpr ViewMessage kMsgEmbeddedHeight{
    33015, "Height (H) must be greater than or equal\nto Height1 (H1) plus Thickness (T)"};
inline constexpr ViewMessage kMsgCoating{33016, "Coating thickness (H1) must be greater than zero"};
inline constexpr ViewMessage kMsgSymHeight{33017, "Height (H) must be greater\nthan Thickness (T)"};
inline constexpr ViewMessage kMsgOffsetHeight{33018,
                                              "Height (H) must be greater than\nHeight1 (H1) plus Thickness (T)"};
inline constexpr ViewMessage kMsgBroadsideHeight{
    33019, "Height (H) must be greater than Height1 (H1)\nplus two times Thickness (T)"};
inline constexpr ViewMessage kMsgAllButS{
    33020, "All dimensions except Separation (S) must be\nspecified with values greater than zero"};
inline constexpr ViewMessage kMsgEr{33057, "Invalid Dielectric Constant \nEr must be in the  range 1 to 15"};
inline constexpr ViewMessage kMsgNotANumber{
    33062, "The result calculated is not a valid number\nCheck that all dimensions are specified in the same units."};
// Dimensions so large that the coplanar plane width (10 x the larger of H and W1+2S) is no finite number.
inline constexpr ViewMessage kMsgTooLarge{
    0, "The dimensions are too large: 10 x the larger of height (H) and\ncoplanar separation (W1+2S) is not a "
       "finite number"};
// The coplanar ground-width rule has no string number of its own.
inline constexpr ViewMessage kMsgGroundWidth{
    0, "The coplanar width (W2/W3) must be greater than\n10 x dielectric height (H) or 10 x coplanar separation "
       "(W1+2S)\nwhichever is larger"};

// The texts of a form's inputs, by DimSlot, and the coplanar boxes.
struct FormInputs {
    std::array<std::string, kDimSlots> dims;
    bool plane = true;
    bool lowerGround = true;

    std::string& operator[](Dim d) { return dims[static_cast<std::size_t>(DimSlot(d))]; }
    const std::string& operator[](Dim d) const { return dims[static_cast<std::size_t>(DimSlot(d))]; }
};

struct CalcPlan {
    CALC_PARAMS params;
    SolverKind solver = SolverKind::Microstrip;
};

std::variant<CalcPlan, ViewMessage> PrepareCalculation(int structure, const FormInputs& inputs);

// The message for the first input of the form, in form order, that holds a text that is no number (pasted
// text is not filtered as typed keys are) or a number too large to be finite: its label, its text (the start
// of a long one) and why; empty when every input reads.
std::string UnreadableInput(int structure, const FormInputs& inputs);

// 10 x the larger of H and W1 + 2S: the width a coplanar ground counts as a plane from.
double CoplanarPlaneWidth(double H, double W1, double S);

}  // namespace trelvik
