// SPDX-License-Identifier: GPL-3.0-or-later
// The dynamic change of cell as a user works it: dialog 115 opened on a
// crystal, its track bars moved, "Fine" boxes ticked and fields typed by a
// headless script, each change handed to Dialog_Field_Changed as the
// program's loop does; then the cell of the crystal, the fields and their
// states are checked against the crystal-system rules.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dialogs.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/win.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "state.hpp"

namespace ss = kestrel::spotscope;
namespace gui = kestrel::gui;
namespace cr = kestrel::crystal;

namespace {

// The start cell: 5, 5.5, 7, 80, 85, 95 in the group given.
struct Session {
    Session(const std::string& group, const std::string& script) {
        gui::Gui_Start_Headless(script, "", true);
        gui::WindowOpen("dynamic cell test", 800, 600);
        ss::The_Crystal() = ss::Viewed_Crystal{};
        ss::The_View() = ss::View_State{};
        auto& c = ss::The_Crystal();
        cr::Build_Crystal_Cell({5.0f, 5.5f, 7.0f}, {80.0f, 85.0f, 95.0f}, c.cells[0]);
        c.cell_count = 1;
        kestrel::symmetry::Set_SpaceGroup(group, c.space_group);
        ss::Load_Spotscope_Dialogs();
        ss::Dialog_Dynamic_Cell();
    }
    ~Session() { gui::Gui_End(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

void pump() {
    while (const auto m = gui::Peek_Message())
        if (m->kind == gui::Message_Kind::Field_Changed) ss::Dialog_Field_Changed(*m);
}

std::vector<std::string> error_boxes() {
    std::vector<std::string> out;
    const std::string tag = "\"text\":\"";
    for (const auto& line : gui::Headless_Record()) {
        if (line.find("\"call\":\"WMessageBox\"") == std::string::npos) continue;
        const auto p = line.find(tag) + tag.size();
        out.push_back(line.substr(p, line.find('"', p) - p));
    }
    return out;
}

// The volume from the six parameters: abc (1 - cos^2 alpha - cos^2 beta -
// cos^2 gamma + 2 cos alpha cos beta cos gamma)^(1/2), in double.
double volume(const std::array<double, 6>& p) {
    const double r = M_PI / 180.0;
    const double ca = std::cos(p[3] * r), cb = std::cos(p[4] * r), cg = std::cos(p[5] * r);
    return p[0] * p[1] * p[2] * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
}

void expect_cell(const std::array<double, 6>& p) {
    const auto& c = ss::The_Crystal().cells[0];
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(c.Lengths[i], p[i], 1e-5) << i;
        EXPECT_NEAR(c.Angles[i], p[i + 3], 1e-4) << i;
    }
    EXPECT_NEAR(c.Cell_Volume, volume(p), 1e-4 * volume(p));
    // The reciprocal metric matches the parameters: GR . GD = 1, with GD
    // (a_i . a_j) written from them here.
    const double r = M_PI / 180.0;
    const double ca = std::cos(p[3] * r), cb = std::cos(p[4] * r), cg = std::cos(p[5] * r);
    const double gd[3][3] = {{p[0] * p[0], p[0] * p[1] * cg, p[0] * p[2] * cb},
                             {p[0] * p[1] * cg, p[1] * p[1], p[1] * p[2] * ca},
                             {p[0] * p[2] * cb, p[1] * p[2] * ca, p[2] * p[2]}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) sum += c.GR(i, k) * gd[k][j];
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-4) << i << j;
        }
}

}  // namespace

// The rows of the crystal-system table: which of a, b, c, alpha, beta,
// gamma stay editable (field, track bar and "Fine" box), and the cell after
// track bar a moves to 20 with divisor 100: a = 1.2 x 5 = 6; b follows a in
// the tetragonal, trigonal, hexagonal and cubic systems, c in the cubic
// one, with their bars at 20; the angles take the system's forced values.
TEST(SpotscopeDynamicCell, CrystalSystemsTieTheParameters) {
    struct Case {
        const char* group;
        const char* system;
        std::array<bool, 6> free;
        std::array<double, 6> after;
        bool b_follows, c_follows;
    };
    const Case cases[] = {
        {"P 1", "Triclinic", {1, 1, 1, 1, 1, 1}, {6, 5.5, 7, 80, 85, 95}, false, false},
        {"P 1 2/m 1", "Monoclinic", {1, 1, 1, 0, 1, 0}, {6, 5.5, 7, 90, 85, 90}, false, false},
        {"P m m m", "Orthorhombic", {1, 1, 1, 0, 0, 0}, {6, 5.5, 7, 90, 90, 90}, false, false},
        {"P 4/m m m", "Tetragonal", {1, 0, 1, 0, 0, 0}, {6, 6, 7, 90, 90, 90}, true, false},
        {"P -3", "Trigonal", {1, 0, 1, 0, 0, 0}, {6, 6, 7, 90, 90, 120}, true, false},
        {"P 6/m m m", "Hexagonal", {1, 0, 1, 0, 0, 0}, {6, 6, 7, 90, 90, 120}, true, false},
        {"P m -3 m", "Cubic", {1, 0, 0, 0, 0, 0}, {6, 6, 6, 90, 90, 90}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        Session s(c.group, "slide 1057 20\n");
        EXPECT_EQ(ss::The_Dynamic_Cell().crystal_system, c.system);
        gui::WDialogSelect(115);
        for (int i = 0; i < 6; ++i) {
            const auto want = c.free[i] ? gui::Field_State::Enabled : gui::Field_State::Disabled;
            EXPECT_EQ(gui::Dialog_Field_State(ss::dlg::Parameter_Field[i]), want) << i;
            EXPECT_EQ(gui::Dialog_Field_State(ss::dlg::Track_Bar[i]), want) << i;
            EXPECT_EQ(gui::Dialog_Field_State(ss::dlg::Fine_Box[i]), want) << i;
            EXPECT_EQ(gui::Dialog_Track_Minimum(ss::dlg::Track_Bar[i]), -50);
            EXPECT_EQ(gui::Dialog_Track_Maximum(ss::dlg::Track_Bar[i]), 50);
        }
        pump();
        expect_cell(c.after);
        gui::WDialogSelect(115);
        EXPECT_EQ(gui::WDialogGetTrackBar(1058), c.b_follows ? 20 : 0);
        EXPECT_EQ(gui::WDialogGetTrackBar(1059), c.c_follows ? 20 : 0);
        EXPECT_NEAR(gui::WDialogGetReal(1051), 6.0, 1e-6);
        EXPECT_TRUE(error_boxes().empty());
    }
}

// Monoclinic: track bar beta (1061) at -10 gives beta = 85 x 0.9 = 76.5
// and nothing else moves; alpha and gamma are 90 after every apply.
// Moving the bar back to 0 restores the base.
TEST(SpotscopeDynamicCell, MonoclinicFreesBetaOnly) {
    {
        Session s("P 1 21/c 1", "slide 1061 -10\n");
        pump();
        expect_cell({5, 5.5, 7, 90, 76.5, 90});
    }
    Session t("P 1 21/c 1", "slide 1061 -10\nslide 1061 0\n");
    pump();
    expect_cell({5, 5.5, 7, 90, 85, 90});
}

// "Fine" for gamma: divisor 200, labels 1517 and 1519 "-20%" and "+20%",
// beta's divisor untouched; gamma at bar 10 is 95 x (1 + 10/200) = 99.75.
// Toggling "Fine" of a twice leaves a and its bar, with the new base the
// value at the first toggle: bar 10 with divisor 1000 gives 5 x 1.01 =
// 5.05, the second toggle keeps 5.05 and bar 0, bar 10 with divisor 100
// then gives 5.05 x 1.1 = 5.555.
TEST(SpotscopeDynamicCell, FineBoxesRebaseAndRescale) {
    {
    Session s("P 1",
              "check 1512 1\nchange 1512 1512\nslide 1062 10\n"
              "check 1507 1\nchange 1507 1507\nslide 1057 10\n"
              "check 1507 0\nchange 1507 1507\n");
    pump();
    const auto& dc = ss::The_Dynamic_Cell();
    EXPECT_FLOAT_EQ(dc.divisor[5], 200.0f);
    EXPECT_FLOAT_EQ(dc.divisor[4], 100.0f);
    EXPECT_FLOAT_EQ(dc.divisor[0], 100.0f);
    gui::WDialogSelect(115);
    EXPECT_EQ(gui::WDialogGetString(1517), "-20%");
    EXPECT_EQ(gui::WDialogGetString(1519), "+20%");
    EXPECT_EQ(gui::WDialogGetString(1513), "-100%");
    EXPECT_EQ(gui::WDialogGetString(1524), "+100%");
    EXPECT_EQ(gui::WDialogGetTrackBar(1057), 0);
    EXPECT_NEAR(dc.base[0], 5.05f, 1e-5);
    expect_cell({5.05, 5.5, 7, 80, 85, 99.75});
    }

    Session t("P 1",
              "check 1507 1\nchange 1507 1507\nslide 1057 10\n"
              "check 1507 0\nchange 1507 1507\nslide 1057 10\n");
    pump();
    expect_cell({5.555, 5.5, 7, 80, 85, 95});
    gui::WDialogSelect(115);
    EXPECT_EQ(gui::WDialogGetString(1513), "-100%");
}

// A new group of another system in field 1050 changes the field states to
// that system's row and builds the cell under its rules; an unknown symbol
// shows the library's message and leaves the group and the states.
TEST(SpotscopeDynamicCell, GroupFieldChangesTheSystem) {
    {
        Session s("P 1", "set 1050 \"P m -3 m\"\nchange 1050 0\n");
        pump();
        EXPECT_EQ(ss::The_Crystal().space_group.Group_Number, 221);
        EXPECT_EQ(ss::The_Dynamic_Cell().crystal_system, "Cubic");
        expect_cell({5, 5, 5, 90, 90, 90});
        gui::WDialogSelect(115);
        EXPECT_EQ(gui::Dialog_Field_State(1052), gui::Field_State::Disabled);
        EXPECT_EQ(gui::Dialog_Field_State(1057), gui::Field_State::Enabled);
        EXPECT_EQ(gui::Dialog_Field_State(1058), gui::Field_State::Disabled);
    }
    {
        Session s("P 1", "set 1050 \"Q 7 z\"\nchange 1050 0\n");
        pump();
        EXPECT_EQ(ss::The_Crystal().space_group.Group_Number, 1);
        EXPECT_EQ(error_boxes().size(), 1u);
        gui::WDialogSelect(115);
        EXPECT_EQ(gui::WDialogGetString(1050), "P 1");
        for (int id : ss::dlg::Track_Bar) {
            EXPECT_EQ(gui::Dialog_Field_State(id), gui::Field_State::Enabled);
        }
        expect_cell({5, 5.5, 7, 80, 85, 95});
    }
}

// A typed gamma of 170 with alpha 80 and beta 85 spans no volume (1 -
// cos^2 80 - cos^2 85 - cos^2 170 + 2 cos 80 cos 85 cos 170 = -0.037): the
// library's refusal is shown and the cell in force stays. A typed beta of
// 100 is taken at once and becomes the base of its bar.
TEST(SpotscopeDynamicCell, TypedParametersAppliedOrRefused) {
    {
        Session s("P 1", "set 1056 170\nchange 1056 0\n");
        pump();
        EXPECT_EQ(error_boxes(), (std::vector<std::string>{" Bad cell parameters "}));
        expect_cell({5, 5.5, 7, 80, 85, 95});
    }
    {
        Session s("P 1", "set 1055 100\nchange 1055 0\nslide 1061 10\n");
        pump();
        expect_cell({5, 5.5, 7, 80, 110, 95});
    }
    {
        // Leaving a's field without typing keeps the bar's base: the bar
        // back at 0 gives a = 5 again (6 = 5 x 1.2 at 20 was not made the base).
        Session s("P 1", "slide 1057 20\nchange 1051 0\nslide 1057 0\n");
        pump();
        expect_cell({5, 5.5, 7, 80, 85, 95});
    }
}
