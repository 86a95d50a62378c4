// SPDX-License-Identifier: GPL-3.0-or-later
// bisectix06 routines: reduced cell, cell conversion, text and path utilities,
// settings file. The console runs are CTest tests of run_cases.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>
#include <filesystem>
#include <fstream>
#include <unistd.h>  // for getpid

#include "bisectix.hpp"

namespace bx = kestrel::bisectix;

namespace {

struct Reduced_Case {
    std::array<float, 6> in;
    std::array<float, 6> want;  // reduced a, b, c, alpha, beta, gamma
    float volume;
};

// Expected values, unless marked: sorted edges and the volume from
// /usr/bin/python3 -c "from cctbx import uctbx; uc=uctbx.unit_cell(P);
//   print(uctbx.fast_minimum_reduction(uc).as_unit_cell().parameters(), uc.volume())"
// (python3-cctbx 2022.9); the order of the edges and the obtuse angles follow
// the program's convention (the monoclinic angle between a' and c').
const Reduced_Case reduced_cases[] = {
    // uctbx: 8.5206, 8.61, 10.49, gamma 62.2089 -> 117.79 obtuse; V 680.804.
    {{8.85f, 8.61f, 10.49f, 90, 90, 121.6f}, {8.5206f, 10.49f, 8.61f, 90, 117.7911f, 90}, 680.804f},
    // uctbx: 5, 7, 9, 90, 100, 90; V 310.214.
    {{5, 7, 9, 90, 100, 90}, {5, 7, 9, 90, 100, 90}, 310.214f},
    // The same lattice with beta 80 (a vector reversed): V 310.214.
    {{5, 7, 9, 90, 80, 90}, {5, 7, 9, 90, 100, 90}, 310.214f},
    // uctbx: 5, 6, 7, 100, 95, 95; V 204.900.
    {{5, 6, 7, 80, 85, 95}, {5, 6, 7, 100, 95, 95}, 204.900f},
    // uctbx: 4.1, 5.2, 7.5475, beta 75.9192 -> 104.0808; V 156.077.
    {{4.1f, 5.2f, 9.7f, 90, 131.0f, 90}, {4.1f, 5.2f, 7.5475f, 90, 104.0808f, 90}, 156.077f},
    // uctbx: 6, 7, 7.5498, 113.4132, 101.6195, 100.0; V 273.435.
    {{6, 7, 8, 60, 70, 80}, {6, 7, 7.5498f, 113.4132f, 101.6195f, 100.0f}, 273.435f},
    // Hand: an orthogonal cell with two equal long edges puts them first, V = 245.
    {{5, 7, 7, 90, 90, 90}, {7, 7, 5, 90, 90, 90}, 245.0f},
    // Hand: an orthogonal cell with distinct edges comes back sorted, V = 105.
    {{5, 7, 3, 90, 90, 90}, {3, 5, 7, 90, 90, 90}, 105.0f},
    // Hand: alpha the single oblique angle; its edges b, c become a' and c',
    // the shorter first; V = 5*7*9*sin(100) = 310.214.
    {{5, 7, 9, 100, 90, 90}, {7, 5, 9, 90, 100, 90}, 310.214f},
    // Hand: gamma the single oblique angle, its edges a, b become a' and c';
    // V = 5*7*9*sin(110) = 296.003.
    {{5, 7, 9, 90, 90, 110}, {5, 9, 7, 90, 110, 90}, 296.003f},
    // uctbx: reduced cells already (all acute, all obtuse); V 201.426 and 199.120.
    {{5, 6, 7, 80, 80, 80}, {5, 6, 7, 80, 80, 80}, 201.426f},
    {{5, 6, 7, 100, 100, 100}, {5, 6, 7, 100, 100, 100}, 199.120f},
    // Hand: a square net and a near-hexagonal net kept as found;
    // V = 200 and 200*sin(119.9) = 173.379.
    {{5, 5, 8, 90, 90, 90}, {5, 5, 8, 90, 90, 90}, 200.0f},
    {{5, 5, 8, 90, 90, 119.9f}, {5, 5, 8, 90, 90, 119.9f}, 173.379f},
    // Hand: the near-hexagonal net on the two long edges becomes a', c' with
    // the short edge b'; V = 49*5*sin(119.9) = 212.390.
    {{7, 7, 5, 90, 90, 119.9f}, {7, 5, 7, 90, 119.9f, 90}, 212.390f},
};

}  // namespace

TEST(Reduced_Cell, Agrees_With_Uctbx_Minimum_Reduction) {
    for (const auto& c : reduced_cases) {
        auto in = c.in;
        std::array<float, 6> r{};
        float v = 0;
        bx::Compute_Reduced_Cell(in[0], in[1], in[2], in[3], in[4], in[5], r[0], r[1], r[2], r[3], r[4], r[5], v);
        SCOPED_TRACE(testing::Message() << "cell " << c.in[0] << " " << c.in[1] << " " << c.in[2] << " " << c.in[3]
                                        << " " << c.in[4] << " " << c.in[5]);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(r[i], c.want[i], 2e-4f) << "edge " << i;
        for (int i = 3; i < 6; ++i) EXPECT_NEAR(r[i], c.want[i], 2e-3f) << "angle " << i;
        EXPECT_NEAR(v, c.volume, 2e-3f);
    }
}

TEST(Convert_Cell, Triclinic_Reciprocal_Agrees_With_Cctbx_And_Returns) {
    // /usr/bin/python3 -c "from cctbx import uctbx;
    //   print(uctbx.unit_cell((5,6,7,80,85,95)).reciprocal_parameters())"
    const std::array<float, 6> want = {0.201864f, 0.170165f, 0.145856f, 100.523080f, 95.984818f, 84.015182f};
    const std::array<float, 6> cell = {5, 6, 7, 80, 85, 95};
    std::array<float, 6> r{}, back{};
    ASSERT_TRUE(bx::Convert_Cell(6, 6, cell, r));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(r[i], want[i], 2e-6f);
    for (int i = 3; i < 6; ++i) EXPECT_NEAR(r[i], want[i], 1e-3f);
    ASSERT_TRUE(bx::Convert_Cell(6, 6, r, back));
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(back[i], cell[i], 1e-3f);
    // Monoclinic beta of 180 degrees is no cell.
    EXPECT_FALSE(bx::Convert_Cell(5, 4, {5, 6, 7, 180, 0, 0}, r));
    // Hand: hexagonal a* = 2/(a sqrt 3): a = 2/sqrt(3) gives 1.
    ASSERT_TRUE(bx::Convert_Cell(3, 2, {1.1547005f, 4, 0, 0, 0, 0}, r));
    EXPECT_NEAR(r[0], 1.0f, 1e-6f);
    EXPECT_NEAR(r[1], 0.25f, 1e-7f);
}

TEST(Utilities, Items_Paths_Codes_And_File_Errors) {
    struct Item_Case {
        std::string line;
        int count;
        std::string starts;
    };
    // Hand counts: items are separated by blanks only, a blank line is one item.
    const Item_Case items[] = {{"  0.03  5.0   2", 3, "0.03"}, {"        ", 1, ""}, {"0.03,5.0", 1, "0.03,5.0"}};
    for (const auto& c : items) {
        std::string l = c.line;
        int n = 0;
        bx::Count_Line_Items(l, n);
        EXPECT_EQ(n, c.count) << c.line;
        EXPECT_EQ(l.substr(0, c.starts.size()), c.starts);
    }
    std::string file, dir;
    bx::Split_File_Path("data/sample.bsx", file, dir);
    EXPECT_EQ(file, "sample.bsx");
    EXPECT_EQ(dir, "data/");
    bx::Split_File_Path("sample.bsx", file, dir);
    EXPECT_EQ(file, "sample.bsx");
    EXPECT_EQ(dir, "");
    EXPECT_EQ(bx::File_Code("cell.old.bsx"), "cell.old");
    EXPECT_EQ(bx::File_Code("cell"), "cell");
    EXPECT_EQ(bx::File_Error_Text("sample.bsx", 7), " ! ERROR READING THE sample.bsx FILE AT LINE  7!");
    EXPECT_EQ(bx::File_Error_Text("sample.bsx", 123), " ! ERROR READING THE sample.bsx FILE AT LINE 123!");
    EXPECT_EQ(bx::File_Error_Text("x.ucp", 0), " ! ERROR OPENING THE x.ucp FILE !");
}

TEST(Settings, Keys_In_Any_Case_Values_As_Written) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("bisectix06_settings_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    {
        std::ofstream("Res_Cu.IRF") << "! resolution\n";
        std::ofstream("bisectix04.ini") << "! comment\n"
                                           "# create_CRY_input_file=y\n"
                                           "CREATE_PCR_INPUT_FILE = Yes\n"
                                           "irf_file=Res_Cu.IRF\n"
                                           "create_expo_input_file=y\n"
                                           "space_group=P 21/C\n"
                                           "structure=Two Words\n";
    }
    bx::Read_Settings_File();
    const auto& par = bx::state().par;
    EXPECT_TRUE(par.pcr_answer_stored);
    EXPECT_TRUE(par.create_PCR_input_file);
    // The file name keeps its capitals, so the existence test finds it.
    EXPECT_EQ(par.irf_file, "Res_Cu.IRF");
    // A commented key line does not count.
    EXPECT_FALSE(par.create_CRY_input_file);
    EXPECT_TRUE(par.create_expo_input_file);
    EXPECT_EQ(par.space_group, "P 21/C");
    EXPECT_EQ(par.structure, "Two");
    EXPECT_EQ(par.cell_content, "C 4 H 9 O 6 N 1");
    fs::current_path(old);
    fs::remove_all(dir);

    // Defaults written when no file exists and no export was asked.
    auto& p = bx::state().par;
    p.create_PCR_input_file = true;
    p.create_CRY_input_file = true;
    p.create_expo_input_file = false;
    p.irf_file.clear();
    const std::vector<std::string> want = {"! Setting file for Bisectix04 (Linux/Windows console)",
                                           " ",
                                           "[KESTREL]",
                                           "create_PCR_input_file=y",
                                           " ",
                                           "[CRYSFIRE]",
                                           "create_CRY_input_file=y",
                                           "",
                                           "[EXPO]",
                                           "create_expo_input_file=n",
                                           "!space_group=P 21 21 21",
                                           "!structure=struct",
                                           "!cell_content=C4 H9 O6 N1"};
    EXPECT_EQ(bx::Default_Settings_Lines(), want);
}

namespace {

// Lines at the given two-theta values (degrees, lambda 1.540598 A) with the
// largest accepted error of EPS 0.03 (0.03 + 0.015 degrees).
void set_lines(const std::vector<double>& tth) {
    auto& o = bx::state().obs;
    o = bx::Observed_Lines{};
    o.N_all = o.n = o.N = static_cast<int>(tth.size());
    o.err_max = 0.045f;
    for (int i = 1; i <= o.N_all; ++i) {
        o.tth[i] = static_cast<float>(tth[i - 1]);
        o.d[i] = static_cast<float>(0.770299 / std::sin(tth[i - 1] / 2 * M_PI / 180));
    }
    bx::state().par.zero_mode = 1;
}

}  // namespace

TEST(Zero_Shift, Single_Pair_Gives_No_Shift_And_Orders_Give_The_Shift) {
    // The two-line example: 10.00 and 20.12 deg give n = 2 and one candidate of
    // about +0.043 deg (atan((sin 10.06 - 2 sin 5)/(2 cos 5 - cos 10.06)) * 2,
    // by hand); one candidate makes no group: no shift, one pass.
    set_lines({10.00, 20.12});
    bx::Detect_Zero_Shift();
    EXPECT_EQ(bx::state().par.zero_mode, -1);
    EXPECT_EQ(bx::state().par.n_passes, 1);
    EXPECT_EQ(bx::state().par.shift1, 0.0f);

    // Orders h00 (h = 1..5) and hh0 (h = 1..3) of a cubic a = 5 A cell by
    // Bragg's law, 2 theta = 2 asin(lambda sqrt(N)/(2a)), each put 0.04 deg
    // low: the correction is +0.04 deg, within 0.005 deg.
    for (double shift : {-0.04, 0.04}) {
        std::vector<double> t;
        for (int n : {1, 2, 4, 8, 9, 16, 18, 25})
            t.push_back(2 * std::asin(1.540598 * std::sqrt(n) / 10.0) * 180 / M_PI + shift);
        std::sort(t.begin(), t.end());
        set_lines(t);
        bx::Detect_Zero_Shift();
        EXPECT_EQ(bx::state().par.zero_mode, 1);
        EXPECT_EQ(bx::state().par.n_passes, 1);
        EXPECT_NEAR(bx::state().par.shift1, -shift, 0.005);
    }
}

TEST(Zero_Shift, Groups_Of_Both_Signs_Give_Two_Passes) {
    // Orders 100, 200, 300 of a = 5 A put 0.04 deg low (two pairs, correction
    // +0.04) and of a = 7.3 A put 0.04 deg high (two pairs, correction -0.04):
    // groups of equal size, two passes, the negative shift first.
    std::vector<double> t;
    for (int n : {1, 4, 9}) {
        t.push_back(2 * std::asin(1.540598 * std::sqrt(n) / 10.0) * 180 / M_PI - 0.04);
        t.push_back(2 * std::asin(1.540598 * std::sqrt(n) / 14.6) * 180 / M_PI + 0.04);
    }
    std::sort(t.begin(), t.end());
    set_lines(t);
    bx::Detect_Zero_Shift();
    const auto& par = bx::state().par;
    EXPECT_EQ(par.zero_mode, 1);
    ASSERT_EQ(par.n_passes, 2);
    EXPECT_NEAR(par.shift1, -0.04, 0.005);
    EXPECT_NEAR(par.shift2, 0.04, 0.005);
}

TEST(Figures_Of_Merit, Last_Indexed_Lines_Of_The_Count_And_Of_M) {
    // n = 8 lines given (N = 8), 12 read; NC = 1 marks an indexed line.
    auto& st = bx::trial_state();
    const auto saved_obs = st.obs;
    const auto saved_nc = st.lists.NC[8];
    st.obs.n = 8;
    st.obs.N = 8;
    st.obs.N_all = 12;
    auto set_indexed = [&](std::initializer_list<int> lines) {
        st.lists.NC[8].fill(0);
        for (int i : lines) st.lists.NC[8][i] = 1;
    };
    // First pass: the highest of lines 8..2, whatever lies beyond n.
    set_indexed({1, 2, 5, 7, 10});
    auto r = bx::Last_Indexed_Lines(false, 0);
    EXPECT_EQ(r.count, 7);
    EXPECT_EQ(r.merit, 7);
    // Nothing among 8..2: the lowest of N+1..n (none here, N = n): 0.
    set_indexed({1, 11});
    r = bx::Last_Indexed_Lines(false, 0);
    EXPECT_EQ(r.count, 0);
    // Review pass with line 11 indexed beyond n: both take it.
    set_indexed({1, 2, 6, 11});
    r = bx::Last_Indexed_Lines(true, 8);
    EXPECT_EQ(r.count, 11);
    EXPECT_EQ(r.merit, 11);
    // Review pass with no line beyond n indexed, the first pass's line 8: the
    // count keeps line 8, M takes line 6 of the review lists.
    set_indexed({1, 2, 6});
    r = bx::Last_Indexed_Lines(true, 8);
    EXPECT_EQ(r.count, 8);
    EXPECT_EQ(r.merit, 6);
    st.obs = saved_obs;
    st.lists.NC[8] = saved_nc;
}
