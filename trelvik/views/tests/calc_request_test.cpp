// The checks of a calculation in the order the forms run them, how each structure fills the record,
// and that the record gives the same impedance as the solver library's own method for the structure.
#include <gtest/gtest.h>

#include <cmath>

#include "trelvik/document/number_text.h"
#include "trelvik/views/calc_request.h"
#include "trelvik/views/tests/sample_forms.h"

namespace trelvik {
namespace {

FormInputs Inputs(const test::SampleForm& form)
{
    FormInputs in;
    for (const auto& [dim, text] : form.texts) in[dim] = text;
    return in;
}

FormInputs SampleOf(int structure) { return Inputs(test::SampleForms().at(static_cast<std::size_t>(structure))); }

int MessageOf(int structure, const FormInputs& in)
{
    const auto out = PrepareCalculation(structure, in);
    if (const auto* m = std::get_if<ViewMessage>(&out)) return m->id == 0 ? -1 : m->id;
    return 0;
}

TEST(CalcRequest, EverySampleFormSolvesToTheLibrarysValue)
{
    for (const auto& form : test::SampleForms()) {
        SCOPED_TRACE(Structure(form.structure).menuText);
        const auto out = PrepareCalculation(form.structure, Inputs(form));
        ASSERT_TRUE(std::holds_alternative<CalcPlan>(out)) << std::get<ViewMessage>(out).text;
        CalcPlan plan = std::get<CalcPlan>(out);
        EXPECT_EQ(plan.solver, Structure(form.structure).solver);
        const SolveReport report = RunSolver(plan.solver, plan.params);
        ASSERT_TRUE(report.ok()) << report.text;
        const double reference = form.reference();
        ASSERT_GT(reference, 0.0);
        EXPECT_EQ(FormatResult(plan.params.Zo), FormatResult(reference));
        EXPECT_TRUE(std::isfinite(plan.params.Delay));
    }
}

// Each row changes the sample form of a structure and names the message that must stop it (0: none).
struct CheckRow {
    const char* what;
    int structure;
    std::vector<std::pair<Dim, const char*>> changes;
    int message;
    bool plane = true;
    bool lower = true;
};

TEST(CalcRequest, ChecksAndTheirOrder)
{
    using D = Dim;
    const CheckRow rows[] = {
        {"empty H on a surface view", 0, {{D::H, ""}}, 33014},
        {"non-numeric W", 0, {{D::W, "abc"}}, 33014},
        {"pasted infinity", 0, {{D::W, "inf"}}, 33014},
        {"pasted huge exponent", 3, {{D::T, "1e999"}}, 33017},
        {"empty H on embedded: structure check first", 1, {{D::H, ""}}, 33015},
        {"Er 1 passes", 0, {{D::Er, "1"}}, 0},
        {"Er 15 passes", 0, {{D::Er, "15"}}, 0},
        {"Er 0.99 fails", 0, {{D::Er, "0.99"}}, 33057},
        {"Er 15.01 fails", 0, {{D::Er, "15.01"}}, 33057},
        {"non-numeric Er", 5, {{D::Er, "x"}}, 33057},
        {"dimension check before Er", 0, {{D::W, "0"}, {D::Er, "0"}}, 33014},
        {"embedded H = H1 + T passes", 1, {{D::H, "5.5"}, {D::H1, "4"}, {D::T, "1.5"}}, 0},
        {"embedded pair H1 + T > H", 6, {{D::H, "5"}, {D::H1, "4"}, {D::T, "1.5"}}, 33015},
        {"offset H = H1 + T fails", 4, {{D::H, "9.5"}, {D::H1, "8"}, {D::T, "1.5"}}, 33018},
        {"offset pair H = H1 + T fails", 9, {{D::H, "9.5"}, {D::H1, "8"}, {D::T, "1.5"}}, 33018},
        {"broadside H = H1 + 2T fails", 10, {{D::H, "11"}, {D::H1, "8"}, {D::T, "1.5"}}, 33019},
        {"broadside S = 0 passes", 10, {{D::S, "0"}}, 0},
        {"broadside S < 0 fails", 10, {{D::S, "-1"}}, 33020},
        {"broadside empty W", 10, {{D::W, ""}}, 33020},
        {"edge-coupled S = 0 fails", 5, {{D::S, "0"}}, 33014},
        {"edge-coupled embedded S = 0 fails", 6, {{D::S, ""}}, 33014},
        {"symmetrical H = T", 3, {{D::H, "1.4"}}, 33017},
        {"symmetrical pair H = T", 8, {{D::H, "1.4"}}, 33017},
        {"coated coating 0 before anything else", 2, {{D::H1, "0"}, {D::W, ""}}, 33016},
        {"coated pair coating empty", 7, {{D::H1, ""}}, 33016},
        {"coplanar empty S", 11, {{D::S, ""}}, 33014},
        {"coplanar Er 16", 12, {{D::Er, "16"}}, 33057},
        {"coated coplanar coating 0", 12, {{D::H1, "0"}}, 33016},
        {"embedded coplanar flush top passes", 13, {{D::H, "5.5"}, {D::H1, "4"}, {D::T, "1.5"}}, 0},
        {"embedded coplanar H1 + T > H", 13, {{D::H, "5"}, {D::H1, "4"}, {D::T, "1.4"}}, 33015},
        {"offset coplanar H1 + T = H", 14, {{D::H, "9.5"}, {D::H1, "8"}, {D::T, "1.5"}}, 33018},
        {"no plane, no lower ground, narrow grounds", 11, {{D::W2, "100"}, {D::W3, "300"}}, -1, false, false},
        {"no plane, no lower ground, wide grounds", 11, {{D::W2, "300"}, {D::W3, "300"}}, 0, false, false},
        {"lower ground only accepts narrow grounds", 12, {{D::W2, "50"}, {D::W3, "50"}}, 0, false, true},
        {"no plane needs ground widths", 13, {{D::W2, ""}, {D::W3, "50"}}, 33014, false, true},
        {"offset coplanar has no ground-width rule", 14, {{D::W2, "5"}, {D::W3, "5"}}, 0, false, false},
    };
    for (const CheckRow& row : rows) {
        SCOPED_TRACE(row.what);
        FormInputs in = SampleOf(row.structure);
        for (const auto& [dim, text] : row.changes) in[dim] = text;
        in.plane = row.plane;
        in.lowerGround = row.lower;
        EXPECT_EQ(MessageOf(row.structure, in), row.message);
    }
}

// A pasted text that is no number is named with its field instead of being read as 0 (or as its leading
// digits) and refused for a reason that is not the one it has.
TEST(CalcRequest, UnreadableInputIsNamed)
{
    struct Case {
        const char* text;
        bool readable;
    };
    const Case cases[] = {
        {"12.5", true}, {" 2 ", true}, {"1e5", true}, {"", true}, {".5", true},
        {"abc", false}, {"12abc", false}, {"1,5", false}, {"1.2.3", false}, {"-", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FormInputs inputs;
        inputs[Dim::H] = "10";
        inputs[Dim::W] = c.text;
        const std::string message = UnreadableInput(0, inputs);
        if (c.readable)
            EXPECT_EQ(message, "");
        else
            EXPECT_EQ(message, std::string("Width (W): \"") + c.text +
                                   "\" cannot be read as a number.\nEnter digits with at most one decimal point.");
    }
    // The first unreadable input in form order is the one named; a coplanar form uses its own labels.
    FormInputs coplanar;
    coplanar[Dim::T] = "x";
    coplanar[Dim::H] = "y";
    EXPECT_EQ(UnreadableInput(11, coplanar).substr(0, 16), "Height (H): \"y\" ");
}

// A number too large for a double reads as infinite: it is named for that (as the automation interface refuses a
// number that is not finite), not refused by the positive-value or separation rule it does not break. The
// largest finite numbers pass this check and are left to the other rules.
TEST(CalcRequest, ANumberPastTheLargestDoubleIsNamedAsTooLarge)
{
    struct Case {
        int structure;
        Dim dim;
        std::string text;
        std::string shown;   // the text as the message quotes it; empty: the input reads
        std::string reason;
    };
    const std::string tooLarge = " is not a finite number: it is too large.\nEnter a number below 1e308.";
    const Case cases[] = {
        {10, Dim::S, std::string(331, '9'), "9999999999999999... (331 characters)", tooLarge},
        {0, Dim::H, "1e999", "1e999", tooLarge},
        {11, Dim::W1, "inf", "inf", tooLarge},
        {0, Dim::W, "nan", "nan", " is not a finite number.\nEnter a number below 1e308."},
        {0, Dim::W, std::string(308, '9'), "", ""},  // about 1e308: finite
        {0, Dim::W, "1.7e308", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        FormInputs inputs;
        inputs[Dim::H] = "10";
        inputs[c.dim] = c.text;
        EXPECT_EQ(UnreadableInput(c.structure, inputs),
                  c.shown.empty() ? "" : InputLabel(c.structure, c.dim) + " \"" + c.shown + "\"" + c.reason);
    }
    // Finite dimensions whose coplanar plane width (10 x max(H, W1 + 2S)) overflows are too large.
    FormInputs coplanar;
    coplanar[Dim::H] = "1";
    coplanar[Dim::H1] = "1";
    coplanar[Dim::W] = "1";
    coplanar[Dim::W1] = "1";
    coplanar[Dim::T] = "0.1";
    coplanar[Dim::S] = "1e308";
    coplanar[Dim::Er] = "4";
    const auto prepared = PrepareCalculation(11, coplanar);
    ASSERT_TRUE(std::holds_alternative<ViewMessage>(prepared));
    EXPECT_STREQ(std::get<ViewMessage>(prepared).text, kMsgTooLarge.text);
}

TEST(CalcRequest, RecordFilling)
{
    // Coated: the form's H is the substrate, H1 the coating; the record's H is the whole height.
    auto plan = std::get<CalcPlan>(PrepareCalculation(2, SampleOf(2)));
    EXPECT_DOUBLE_EQ(plan.params.H, 2 + 1.4 + 10);
    EXPECT_DOUBLE_EQ(plan.params.H1, 10);
    EXPECT_EQ(plan.params.S, 100.0);
    EXPECT_EQ(plan.params.flags, CALC_SINGLE);

    plan = std::get<CalcPlan>(PrepareCalculation(3, SampleOf(3)));
    EXPECT_DOUBLE_EQ(plan.params.H1, (20 - 1.4) * 0.5);
    EXPECT_EQ(plan.params.S, 200.0);

    plan = std::get<CalcPlan>(PrepareCalculation(7, SampleOf(7)));
    EXPECT_EQ(plan.params.flags, CALC_DIFFERENTIAL);
    EXPECT_EQ(plan.params.S, 8.0);

    // Coplanar with "Plane": the grounds are as wide as ten times the larger of H and W1 + 2S.
    plan = std::get<CalcPlan>(PrepareCalculation(11, SampleOf(11)));
    EXPECT_EQ(plan.params.flags, 9);
    EXPECT_DOUBLE_EQ(plan.params.W3, 220.0);
    EXPECT_DOUBLE_EQ(plan.params.W2, 220.0 - (10 - 8) / 2.0);
    EXPECT_EQ(plan.params.Sc, 6.0);
    EXPECT_EQ(plan.params.S, 100.0);
    EXPECT_EQ(plan.params.bPlane, 1);

    FormInputs in = SampleOf(14);
    in.plane = false;
    in.lowerGround = false;
    in[Dim::W2] = "33";
    in[Dim::W3] = "44";
    plan = std::get<CalcPlan>(PrepareCalculation(14, in));
    EXPECT_EQ(plan.params.flags, 1);
    EXPECT_EQ(plan.params.bLowerGround, 1);  // the offset line always has its lower plane
    EXPECT_EQ(plan.params.bPlane, 0);
    EXPECT_EQ(plan.params.W2, 33.0);
    EXPECT_EQ(plan.params.W3, 44.0);

    plan = std::get<CalcPlan>(PrepareCalculation(12, SampleOf(12)));
    EXPECT_EQ(plan.params.flags, 17);
    EXPECT_DOUBLE_EQ(plan.params.H, 10 + 2 + 1.4);
    EXPECT_DOUBLE_EQ(plan.params.H1, 10);
}

TEST(StructureTable, FieldsFollowTheDocumentsOrder)
{
    // Number of fields used, and where the delay sits.
    const int used[kStructureCount] = {8, 9, 9, 8, 9, 9, 10, 10, 9, 10, 10, 13, 14, 14, 13};
    for (int s = 0; s < kStructureCount; ++s) {
        SCOPED_TRACE(s);
        const auto& fields = Structure(s).fields;
        ASSERT_EQ(static_cast<int>(fields.size()), used[s]);
        EXPECT_EQ(fields.back().role, FieldRole::Delay);
        EXPECT_EQ(fields[0].dim, Dim::H);
        EXPECT_EQ(StructureOfCommand(Structure(s).menuCommand), s);
    }
    EXPECT_EQ(Structure(11).fields[10].role, FieldRole::Plane);
    EXPECT_EQ(Structure(14).fields[11].role, FieldRole::Plane);
    EXPECT_EQ(Structure(14).fields[12].role, FieldRole::Delay);
    EXPECT_EQ(MenuOrder()[1], 2);  // coated before embedded in the menu
}

}  // namespace
}  // namespace trelvik
