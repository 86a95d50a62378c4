// SPDX-License-Identifier: GPL-3.0-or-later
// Reflection marks of a trial cell: the marks of P m -3 m, a = 4 A, laid
// into each x-space and read back as d and multiplicity against a set
// counted independently; the refusals of the generation, which keep the
// previous marks; and the set-up dialog 157 answered by a headless script.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/gui/headless.hpp"
#include "plot/calc_marks.hpp"
#include "plot/plot_state.hpp"
#include "shell/hkl_marks.hpp"

namespace kestrel::tracewell {
namespace {

// One loaded profile of the scattering variable var with constants c1, c2
// and 101 points from x0 to x1 whose intensity is 1000 + the point's
// 0-based index (so that a mark's height tells the point found).
void one_profile(const std::string& var, float c1, float c2, float x0, float x1) {
    Store() = Profile_Store{};
    Store().Profile_Count = 1;
    instrument::Diffraction_Pattern p;
    core::assign_fixed(p.scat_var, var);
    p.npts = 101;
    for (int i = 0; i <= 100; ++i) {
        p.x.push_back(x0 + (x1 - x0) * static_cast<float>(i) / 100.0f);
        p.y.push_back(1000.0f + static_cast<float>(i));
    }
    p.wavelengths[0] = c1;
    p.wavelengths[1] = c2;
    Store().Pattern(1) = p;
}

void cubic_a4() {
    HKLGen_State& st = HKLGen();
    st = HKLGen_State{};
    st.Symbol = "P m -3 m";
    st.Cell = {4, 4, 4, 90, 90, 90};
    Calc_Marks().HklMarksCount = 0;
}

struct Space_Case {
    const char* xspace;
    float c1, c2;     // wavelength or dtt1, dtt2
    float xmin, xmax; // a window holding d from 1.9 to 5 A
};

// d of a mark position, worked out here from the x-space's definition.
double d_of(const Space_Case& c, double x) {
    const std::string w = c.xspace;
    if (w == "2theta") return c.c1 / (2.0 * std::sin(x / 2.0 * M_PI / 180.0));
    if (w == "TOF") {
        if (c.c2 == 0.0f) return x / c.c1;
        return (std::sqrt(double(c.c1) * c.c1 + 4.0 * c.c2 * x) - c.c1) / (2.0 * c.c2);
    }
    if (w == "d-space") return x;
    if (w == "q-space") return 2.0 * M_PI / x;
    return 1.0 / x;  // s-space holds 1/d
}

TEST(HklMarks, CubicCellGivesTheSameDAndMultiplicitiesInEveryXSpace) {
    // P m -3 m, a = 4, d >= 2 (no absences in the group): d = 4/sqrt(n) for
    // n = h^2+k^2+l^2 <= 4, multiplicity the number of hkl with that n:
    //   /usr/bin/python3 -c "import itertools,numpy as np; s={};
    //   [s.__setitem__(n,s.get(n,0)+1) for h,k,l in itertools.product(range(-3,4),repeat=3)
    //    for n in [h*h+k*k+l*l] if n and 4/np.sqrt(n)>=2]; print(sorted(s.items()))"
    //   -> [(1, 6), (2, 12), (3, 8), (4, 6)]: d 4, 2.8284, 2.3094, 2.0 with 6, 12, 8, 6
    // A second source, gemmi 0.5.7 (Debian python3-gemmi), by the group's
    // operators with Friedel pairs:
    //   /usr/bin/python3 -c "import gemmi; c=gemmi.UnitCell(4,4,4,90,90,90);
    //   g=gemmi.SpaceGroup('P m -3 m'); r={}
    //   [r.__setitem__(round(c.calculate_d(list(h)),4), len({t for op in g.operations()
    //    for t0 in [op.apply_to_hkl(list(h))] for t in (tuple(t0), tuple(-x for x in t0))}))
    //    for h in gemmi.make_miller_array(c, g, 2.0, 5.0)]; print(sorted(r.items()))"
    //   -> [(2.0, 6), (2.3094, 8), (2.8284, 12), (4.0, 6)]
    // And cctbx 2022.9 (Debian python3-cctbx), the unique set with its
    // multiplicities:
    //   /usr/bin/python3 -c "from cctbx import crystal, miller;
    //   ms=miller.build_set(crystal.symmetry(unit_cell=(4,4,4,90,90,90),
    //   space_group_symbol='P m -3 m'),anomalous_flag=False,d_min=2.0);
    //   print(sorted(zip(ms.d_spacings().data(),ms.multiplicities().data()),reverse=True))"
    //   -> (0,1,0) 4.0 6, (0,1,1) 2.8284 12, (1,1,1) 2.3094 8, (0,2,0) 2.0 6
    const std::vector<double> d = {4.0, 2.8284271, 2.3094011, 2.0};
    const std::vector<int> mult = {6, 12, 8, 6};
    const std::vector<Space_Case> cases = {
        {"2theta", 1.5406f, 0.0f, 15.0f, 48.0f},   // d 5.9 .. 1.89
        {"TOF", 5000.0f, 0.0f, 9500.0f, 25000.0f}, // t = 5000 d
        {"TOF", 5000.0f, 10.0f, 9537.0f, 25250.0f},// t = 5000 d + 10 d^2
        {"d-space", 0.0f, 0.0f, 1.9f, 5.0f},
        {"q-space", 0.0f, 0.0f, 1.2f, 3.3f},       // Q = 2 pi / d
        {"s-space", 0.0f, 0.0f, 0.2f, 0.526f},     // 1 / d
    };
    for (const Space_Case& c : cases) {
        SCOPED_TRACE(std::string(c.xspace) + " " + std::to_string(c.c2));
        one_profile(c.xspace, c.c1, c.c2, c.xmin, c.xmax);
        Plot().XSpace = c.xspace;
        Plot().WinXmin = c.xmin;
        Plot().WinXmax = c.xmax;
        cubic_a4();
        std::string message;
        ASSERT_EQ(Generate_Marks_From_State(message), 0) << message;
        const Calculation_Marks& m = Calc_Marks();
        ASSERT_EQ(m.HklMarksCount, 4);
        ASSERT_EQ(HKLGen().Reflections.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            const HKLGen_Mark& mark = m.Hkl_Marks[static_cast<std::size_t>(i)];
            EXPECT_NEAR(d_of(c, mark.position), d[static_cast<std::size_t>(i)], 2e-4) << i;
            EXPECT_EQ(HKLGen().Reflections[static_cast<std::size_t>(i)].Mult, mult[static_cast<std::size_t>(i)]);
            EXPECT_GE(mark.position, std::min(c.xmin, c.xmax));
            EXPECT_LE(mark.position, std::max(c.xmin, c.xmax));
            // The height is the intensity of the point at or below the mark.
            const float step = (c.xmax - c.xmin) / 100.0f;
            const int below = static_cast<int>(std::floor((mark.position - c.xmin) / step));
            EXPECT_NEAR(mark.top, 1000.0f + static_cast<float>(below), 1.0f) << i;
        }
    }
}

TEST(HklMarks, LabelsAndTimeOfFlightPositions) {
    EXPECT_EQ(Hkl_Mark_Label(1, 0, -2), " 1 0 -2");
    EXPECT_EQ(Hkl_Mark_Label(10, -11, 12), " 10 -11 12");
    // dtt2 = 0, dtt1 = 5000: d = 2 (s = 0.25) at 10000.
    EXPECT_FLOAT_EQ(Hkl_Position("TOF", 0.25f, 5000.0f, 0.0f), 10000.0f);
    // A monoclinic cell a = 5, b = 6, c = 7 in P 1 2/m 1 between d = 6.5
    // and 8: the one reflection 001 at d = 7.
    one_profile("d-space", 0, 0, 1.0f, 8.0f);
    Plot().XSpace = "d-space";
    Plot().WinXmin = 6.5f;
    Plot().WinXmax = 8.0f;
    HKLGen() = HKLGen_State{};
    HKLGen().Symbol = "P 1 2/m 1";
    HKLGen().Cell = {5, 6, 7, 90, 90, 90};
    std::string message;
    ASSERT_EQ(Generate_Marks_From_State(message), 0) << message;
    ASSERT_EQ(Calc_Marks().HklMarksCount, 1);
    EXPECT_NEAR(Calc_Marks().Hkl_Marks[0].position, 7.0f, 1e-4);
    EXPECT_EQ(Calc_Marks().Hkl_Marks[0].label, " 0 0 1");
}

TEST(HklMarks, RefusalsKeepThePreviousMarks) {
    struct Case {
        const char* xspace;
        float xmin, xmax;
        std::array<float, 6> cell;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"mono", 10, 60, {4, 4, 4, 90, 90, 90}, "xspace not permited"},
        {"d-space", -5, -1, {4, 4, 4, 90, 90, 90}, "Bad window limits"},
        // A 2theta window from 0 at 1.5406 A reaches s = 0.32 only: below 0.5.
        {"2theta", 0, 60, {4, 4, 4, 90, 90, 90}, "Error liminf*limsup < 0.0001"},
        {"d-space", 1.9f, 5, {0, 4, 4, 90, 90, 90}, "Wrong cell parameters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        one_profile("2theta", 1.5406f, 0, 10, 60);
        Calc_Marks().HklMarksCount = 3;
        Calc_Marks().Hkl_Marks[0].position = 12.5f;
        HKLGen() = HKLGen_State{};
        HKLGen().Symbol = "P m -3 m";
        HKLGen().Cell = c.cell;
        Plot().XSpace = c.xspace;
        Plot().WinXmin = c.xmin;
        Plot().WinXmax = c.xmax;
        std::string message;
        EXPECT_EQ(Generate_Marks_From_State(message), -1);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(Calc_Marks().HklMarksCount, 3);
        EXPECT_EQ(Calc_Marks().Hkl_Marks[0].position, 12.5f);
    }
    // From 0 the window is taken when s_max reaches 0.5 (2theta 100.8 at
    // 1.5406 A): s_min is raised to 2e-4.
    HKLGen().Cell = {4, 4, 4, 90, 90, 90};
    Plot().XSpace = "2theta";
    Plot().WinXmin = 0;
    Plot().WinXmax = 102;
    std::string message;
    EXPECT_EQ(Generate_Marks_From_State(message), 0) << message;
}

TEST(HklMarks, SetUpDialogAcceptsAGroupAndChecksTheConstants) {
    struct Case {
        const char* xspace;
        const char* script;
        int status;
        const char* message;
        const char* symbol;  // the state's symbol afterwards
        float c1, c2;        // the first profile's constants afterwards
    };
    const std::vector<Case> cases = {
        // Any spelling of the group is stored as the library writes it.
        {"2theta", "set 1424 p m -3 m\nset 1421 1.54\nbutton 1\n", 0, "", "P m -3 m", 1.54f, 0.5f},
        {"2theta", "button 1\n", 0, "", "P b m n", 1.5406f, 0.5f},
        {"2theta", "button 2\n", -1, "Cancelled", "P b m n", 1.5406f, 0.5f},
        {"2theta", "set 1421 0\nbutton 1\n", -1, "Bad wavelength", "P b m n", 1.5406f, 0.5f},
        {"2theta", "set 1424 \"\"\nbutton 1\n", -1, "Empty SPGR field", "P b m n", 1.5406f, 0.5f},
        {"2theta", "set 1424 Q q q\nbutton 1\n", -1, "Bad SPGR, unknow CrystalSys", "P b m n", 1.5406f, 0.5f},
        {"TOF", "set 1422 0\nset 1435 0\nbutton 1\n", -1, "Error: if dtt2=0 then dtt1 must be > 0", "P b m n",
         1.5406f, 0.5f},
        {"TOF", "set 1422 7000\nset 1435 -2\nbutton 1\n", 0, "", "P b m n", 7000.0f, -2.0f},
        // In d-space the constants are shown greyed and nothing is read back.
        {"d-space", "button 1\n", 0, "", "P b m n", 1.5406f, 0.5f},
        {"graph", "", -1, "xspace not permitted for this operation", "P b m n", 1.5406f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xspace) + ": " + c.script);
        one_profile("2theta", 1.5406f, 0.5f, 10, 60);
        HKLGen() = HKLGen_State{};
        Plot().XSpace = c.xspace;
        gui::Gui_Start_Headless(c.script);
        std::string message;
        EXPECT_EQ(HKLGen_Dialog(message), c.status);
        if (c.status != 0) EXPECT_EQ(message, c.message);
        EXPECT_EQ(HKLGen().Symbol, c.symbol);
        EXPECT_FLOAT_EQ(Store().Pattern(1).wavelengths[0], c.c1);
        EXPECT_FLOAT_EQ(Store().Pattern(1).wavelengths[1], c.c2);
    }
}

}  // namespace
}  // namespace kestrel::tracewell
