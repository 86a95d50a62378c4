// SPDX-License-Identifier: GPL-3.0-or-later
// The observation readers: single-crystal lists in the .int form and as free
// lists, groups of overlapped powder reflections with the merging of
// equivalent reflections, and the profile-intensity file. sin(theta)/lambda
// and multiplicities are checked against cctbx, the .int form's s against
// Bragg's law, everything else against hand-made fixtures (tests/data/obs_*)
// and small files written into a scratch directory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "coolsearch.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

namespace kestrel::coolsearch {
namespace {

namespace fs = std::filesystem;
using crystal::Hkl;

const fs::path Data = COOLSEARCH_DATA;

crystal::Crystal_Cell make_cell(std::array<float, 6> p) {
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, cell);
    return cell;
}

symmetry::Space_Group_Data make_group(const std::string& symbol) {
    symmetry::Space_Group_Data g;
    symmetry::Set_SpaceGroup(symbol, g);
    EXPECT_FALSE(symmetry::Symmetry_Error()) << symbol << ": " << symmetry::Symmetry_Error_Message();
    return g;
}

const crystal::Crystal_Cell& rutile_cell() {
    static const crystal::Crystal_Cell c = make_cell({4.594f, 4.594f, 2.959f, 90, 90, 90});
    return c;
}
const symmetry::Space_Group_Data& rutile_group() {
    static const symmetry::Space_Group_Data g = make_group("P 42/m n m");
    return g;
}

class Observations : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        Reset_Coolsearch_State();
        dir = fs::temp_directory_path() / ("coolsearch_obs_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
        Reset_Coolsearch_State();
    }
    std::string write(const std::string& name, const std::string& text) {
        const fs::path p = dir / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
        return p.string();
    }
    // Load_Fobs_Data with the console captured; returns the console text.
    std::string load_fobs(const std::string& name, const crystal::Crystal_Cell& cell,
                          const symmetry::Space_Group_Data& group) {
        ::testing::internal::CaptureStdout();
        Load_Fobs_Data(name, cell, group, true, observation_state().reflections);
        core::unit_flush(core::Stdout_Unit);
        return ::testing::internal::GetCapturedStdout();
    }
    void load_gobs(const std::string& name, const crystal::Crystal_Cell& cell,
                   const symmetry::Space_Group_Data& group, bool friedel = true) {
        Observation_State& st = observation_state();
        Load_Gobs_Data(name, cell, group, friedel, st.gobs, st.reflections);
    }
    const crystal::Reflection_List& refl() { return observation_state().reflections; }
};

// ---- s and multiplicities ----------------------------------------------------

struct Cctbx_Reflection {
    Hkl h;
    double s;
    int mult;
};
struct Cctbx_Case {
    const char* group;
    std::array<float, 6> cell;
    std::vector<Cctbx_Reflection> refs;
};

// s = 0.5 / d and the multiplicities by cctbx (Friedel pairs merged):
//   /usr/bin/python3 -c '
//   from cctbx import crystal, miller; from cctbx.array_family import flex
//   cs = crystal.symmetry(unit_cell=CELL, space_group_symbol=GROUP)
//   ms = miller.set(cs, flex.miller_index(HS), anomalous_flag=False)
//   for h, m in zip(HS, ms.multiplicities().data()):
//       print(h, 0.5 / cs.unit_cell().d(h), m)'
// with the groups, cells and indices of the table; the printed values are
// the table's (the s of each case differ by 0.0028 at least, so the order
// of the free list is not decided by ties).
const std::vector<Cctbx_Case>& cctbx_cases() {
    static const std::vector<Cctbx_Case> cases = {
        {"P 1 21/c 1", {5.123f, 7.456f, 8.789f, 90, 101.37f, 90},
         {{{1, 0, 0}, 0.0995528, 2}, {{0, 1, 1}, 0.0886810, 4}, {{1, 1, -1}, 0.1244883, 4},
          {{1, 1, 1}, 0.1416080, 4}, {{0, 2, 0}, 0.1341202, 2}, {{2, 0, -2}, 0.2097644, 2},
          {{1, 2, 3}, 0.2550247, 4}, {{0, 0, 2}, 0.1160562, 2}}},
        {"P 42/m n m", {4.594f, 4.594f, 2.959f, 90, 90, 90},
         {{{1, 1, 0}, 0.1539196, 4}, {{1, 0, 1}, 0.2009938, 8}, {{2, 0, 0}, 0.2176752, 4},
          {{1, 1, 1}, 0.2285698, 8}, {{2, 1, 0}, 0.2433683, 8}, {{2, 1, 1}, 0.2962786, 16},
          {{0, 0, 2}, 0.3379520, 2}, {{3, 2, 1}, 0.4272541, 16}}},
        {"P 63/m m c", {3.21f, 3.21f, 5.21f, 90, 90, 120},
         {{{1, 0, 0}, 0.1798599, 6}, {{0, 0, 2}, 0.1919386, 2}, {{1, 0, 1}, 0.2038619, 12},
          {{1, 1, 0}, 0.3115265, 6}, {{1, 0, 3}, 0.3394709, 12}, {{2, 0, 1}, 0.3723015, 12},
          {{1, 1, 2}, 0.3659087, 12}, {{2, 1, 1}, 0.4854453, 24}}},
        {"P -1", {5.1f, 6.2f, 7.3f, 81.2f, 97.3f, 103.4f},
         {{{1, 0, 0}, 0.1012437, 2}, {{0, 1, 0}, 0.0835901, 2}, {{0, 0, 1}, 0.0696259, 2},
          {{1, -1, 0}, 0.1164970, 2}, {{1, 1, -1}, 0.1609292, 2}, {{-2, 1, 1}, 0.2032898, 2},
          {{1, 2, 3}, 0.2902586, 2}}},
        {"P 21 21 21", {6.11f, 7.22f, 8.33f, 90, 90, 90},
         {{{1, 0, 0}, 0.0818331, 2}, {{0, 1, 1}, 0.0916446, 4}, {{1, 1, 1}, 0.1228633, 8},
          {{2, 1, 0}, 0.1777145, 4}, {{1, 2, 3}, 0.2414663, 8}, {{0, 0, 2}, 0.1200480, 2}}},
    };
    return cases;
}

// Both readers give cctbx's s and multiplicity to every reflection; the free
// list comes out in increasing s with each observation kept with its
// indices, the groups' list too, each reflection its own group.
TEST_F(Observations, SAndMultiplicitiesAgreeWithCctbx) {
    for (const Cctbx_Case& c : cctbx_cases()) {
        SCOPED_TRACE(c.group);
        const crystal::Crystal_Cell cell = make_cell(c.cell);
        const symmetry::Space_Group_Data group = make_group(c.group);
        std::string fobs, gobs;
        for (std::size_t i = 0; i < c.refs.size(); ++i) {
            const Hkl& h = c.refs[i].h;
            const std::string hkl = std::to_string(h[0]) + " " + std::to_string(h[1]) + " " + std::to_string(h[2]);
            fobs += hkl + " " + std::to_string(10 * (i + 1)) + ".0 " + std::to_string(i + 1) + ".0\n";
            gobs += hkl + " " + std::to_string(10 * (i + 1)) + ".0 1.0 0\n";
        }
        for (const bool groups : {false, true}) {
            SCOPED_TRACE(groups ? "groups" : "free list");
            Reset_Coolsearch_State();
            if (groups)
                load_gobs(write("cctbx.gobs", gobs), cell, group);
            else
                load_fobs(write("cctbx.hkl", fobs), cell, group);
            ASSERT_FALSE(observation_state().obs_error) << observation_state().obs_error_text;
            ASSERT_EQ(refl().Num_Refs, static_cast<int>(c.refs.size()));
            for (int k = 0; k < refl().Num_Refs; ++k) {
                const crystal::Reflection& r = refl().Refs[static_cast<std::size_t>(k)];
                if (k > 0) {
                    EXPECT_LT(refl().Refs[static_cast<std::size_t>(k - 1)].S, r.S);
                }
                const auto it = std::find_if(c.refs.begin(), c.refs.end(), [&](const Cctbx_Reflection& x) { return x.h == r.H; });
                ASSERT_NE(it, c.refs.end());
                EXPECT_NEAR(r.S, it->s, 2e-6 * it->s) << r.H[0] << r.H[1] << r.H[2];
                EXPECT_EQ(r.Mult, it->mult) << r.H[0] << r.H[1] << r.H[2];
                const auto row = static_cast<float>(it - c.refs.begin() + 1);
                EXPECT_EQ(r.Fobs, groups ? 0.0f : 10 * row);
                EXPECT_EQ(r.SFobs, groups ? 0.0f : row);
                EXPECT_EQ(r.Fc, 0.0f);
            }
        }
    }
}

// ---- Single-crystal observations ---------------------------------------------

// Each record is read from its own line: values after the fifth are
// passed over (the screen names the line that holds them), commas separate, a negative F is kept in the free form with
// its absolute value in the sum, and the blank last line ends the data.
// Rutile s: (1 0 0) 0.5/a = 0.1088376, (1 1 0) sqrt(2) 0.5/a = 0.1539196,
// (0 0 2) 1/c = 0.3379520.
TEST_F(Observations, FreeListIsReadListDirectedAndOrderedByS) {
    const std::string console = load_fobs((Data / "obs_free.hkl").string(), rutile_cell(), rutile_group());
    const Observation_State& st = observation_state();
    ASSERT_FALSE(st.obs_error);
    EXPECT_FALSE(st.int_form);
    struct Row {
        Hkl h;
        float f, sigma;
        double s;
    };
    const Row want[] = {{{1, 0, 0}, 10.0f, 1.0f, 0.1088376}, {{1, 1, 0}, 20.0f, 2.0f, 0.1539196},
                        {{0, 0, 2}, -4.5f, 0.5f, 0.3379520}};
    ASSERT_EQ(refl().Num_Refs, 3);
    ASSERT_EQ(refl().Refs.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const crystal::Reflection& r = refl().Refs[static_cast<std::size_t>(i)];
        EXPECT_EQ(r.H, want[i].h) << i;
        EXPECT_EQ(r.Fobs, want[i].f) << i;
        EXPECT_EQ(r.SFobs, want[i].sigma) << i;
        EXPECT_NEAR(r.S, want[i].s, 2e-7) << i;
    }
    EXPECT_FLOAT_EQ(st.sum_obs, 34.5f);  // 10 + 20 + |-4.5|
    // The angles exist (one per line) but hold nothing in the free form.
    EXPECT_EQ(st.two_theta, std::vector<float>(4, 0.0f));
    EXPECT_EQ(st.lambda_obs, 0.0f);
    // The console line of the unit, list-directed: a blank, the text, the
    // unit number right-aligned in 12 columns (gfortran's
    // write(*,*) "  Logical unit ", 2 prints "   Logical unit            2").
    const std::string unit_line = console.substr(0, console.find('\n') + 1);
    ASSERT_EQ(unit_line.size(), 29u) << console;
    EXPECT_EQ(unit_line.substr(0, 16), "   Logical unit ");
    const std::string number = unit_line.substr(16, 12);
    EXPECT_EQ(number.find_first_not_of(' '), 12 - std::to_string(std::stoi(number)).size()) << console;
    EXPECT_EQ(console.substr(unit_line.size()), "  => Warning: line 3 of the file: " + (Data / "obs_free.hkl").string() +
                                                    " holds more than the 5 values a line takes: the rest of it is "
                                                    "passed over\n");
}

// The .int form: two lines passed over, the wavelength the first value of
// line 3, nine values a line, file order kept although the angles are not
// increasing. s by Bragg's law, sin(2theta / 2) / lambda:
// sin(15 deg) / 1.5406 = 0.1679989, sin(10 deg) / 1.5406 = 0.1127146,
// sin(20 deg) / 1.5406 = 0.2220045. The negative F becomes 1.0E-5; F = 0 stays.
TEST_F(Observations, IntFormKeepsFileOrderAndAngles) {
    load_fobs((Data / "obs_single.int").string(), rutile_cell(), rutile_group());
    const Observation_State& st = observation_state();
    ASSERT_FALSE(st.obs_error) << st.obs_error_text;
    EXPECT_TRUE(st.int_form);
    EXPECT_EQ(st.lambda_obs, 1.5406f);
    struct Row {
        Hkl h;
        float f, sigma, two_theta;
        double s;
        int mult;  // cctbx, P 42/m n m: h00 4, 00l 2
    };
    const Row want[] = {{{1, 0, 0}, 100.0f, 2.0f, 30.0f, 0.1679989, 4},
                        {{2, 0, 0}, 1.0e-5f, 3.0f, 20.0f, 0.1127146, 4},
                        {{0, 0, 1}, 0.0f, 1.0f, 40.0f, 0.2220045, 2}};
    ASSERT_EQ(refl().Num_Refs, 3);
    ASSERT_EQ(st.two_theta.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const crystal::Reflection& r = refl().Refs[static_cast<std::size_t>(i)];
        EXPECT_EQ(r.H, want[i].h) << i;
        EXPECT_EQ(r.Fobs, want[i].f) << i;
        EXPECT_EQ(r.SFobs, want[i].sigma) << i;
        EXPECT_EQ(r.Mult, want[i].mult) << i;
        EXPECT_NEAR(r.S, want[i].s, 3e-7) << i;
        EXPECT_EQ(st.two_theta[static_cast<std::size_t>(i)], want[i].two_theta) << i;
    }
    EXPECT_FLOAT_EQ(st.sum_obs, 100.00001f);
}

// The form follows from the name alone: ".int" anywhere in it, in lower case
// for the single-crystal reader, ".int" or ".INT" for the group reader.
TEST_F(Observations, FormFollowsTheName) {
    const std::string header = " title\n header\n 1.2 \n";
    const std::string fobs_line = " 1 0 0 5.0 1.0 0 0 0 20.0\n";
    const std::string free_line = " 1 0 0 5.0 1.0\n";
    const std::string group_line = " 1 0 0 5.0 1.0 0\n";
    struct Case {
        const char* name;
        bool groups;
        std::string text;
        bool int_form;
    } cases[] = {
        {"data.int.txt", false, header + fobs_line, true},
        {"DATA.INT", false, free_line, false},
        {"DATA.INT", true, header + group_line, true},
        {"run.int", true, header + group_line, true},
        {"run.hkl", true, group_line, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.groups ? " groups" : " single"));
        Reset_Coolsearch_State();
        const std::string path = write(c.name, c.text);
        if (c.groups)
            load_gobs(path, rutile_cell(), rutile_group());
        else
            load_fobs(path, rutile_cell(), rutile_group());
        const Observation_State& st = observation_state();
        ASSERT_FALSE(st.obs_error) << st.obs_error_text;
        EXPECT_EQ(st.int_form, c.int_form);
        EXPECT_EQ(st.lambda_obs, c.int_form ? 1.2f : 0.0f);
        ASSERT_EQ(refl().Num_Refs, 1);
        EXPECT_EQ(refl().Refs[0].H, (Hkl{1, 0, 0}));
    }
}

// A data line that cannot be read (a word for a number, a value that is not
// finite or overflows single precision, a line shorter than a record) is
// refused with its line and file, in both readers and both forms: a record
// read on into the next line would take its |F| and sigma from the next h
// and k, and lose that reflection.
// No reflection after it is dropped unnoticed. Blank lines are passed over
// and the end of the file ends the data.
TEST_F(Observations, AnUnreadableLineIsRefusedWithItsLine) {
    struct Case {
        const char* what;
        const char* name;
        bool groups;
        const char* text;
        int bad_line;  // 0: read whole
        int count;     // reflections read when whole
    } cases[] = {
        {"a word", "obs.hkl", false, " 1 0 0 5.0 1.0\n 0 1 x 4.0 1.0\n 0 0 1 3.0 1.0\n", 2, 0},
        {"nan", "obs.hkl", false, " 1 0 0 5.0 1.0\n 0 0 1 nan 1.0\n 1 1 0 3.0 1.0\n", 2, 0},
        {"overflow", "obs.hkl", false, " 1 0 0 5.0 1.0\n 0 0 1 1e39 1.0\n", 2, 0},
        {"cut short", "obs.hkl", false, " 1 0 0 5.0 1.0\n 0 0 1 3.0\n", 2, 0},
        {"h k l alone", "obs.hkl", false, " 1 0 0 5.0 1.0\n   1   1   1\n 0 0 2 3.0 1.0\n 1 1 0 2.0 1.0\n", 2, 0},
        {"h k l alone, .int", "obs.int", false,
         " t\n h\n 1.54 0 1\n 1 0 0 5 1 0 0 0 20\n   1   1   1\n 0 0 1 3 1 0 0 0 30\n", 5, 0},
        {"group line without its code", "g.hkl", true, " 1 0 0 900 9\n 0 1 0 0 0 1\n", 1, 0},
        {"text line of .int", "obs.int", false,
         " t\n h\n 1.54 0 1\n 1 0 0 5 1 0 0 0 20\n text\n 0 0 1 3 1 0 0 0 30\n", 5, 0},
        {"group word", "g.hkl", true, " 1 0 0 0 0 1\n 0 1 0 900 9 1\n 1 1 x 400 4 1\n 2 0 0 300 3 1\n", 3, 0},
        {"group infinity", "g.hkl", true, " 1 0 0 inf 9 1\n", 1, 0},
        {"blank lines inside and at the end", "obs.hkl", false, " 1 0 0 5.0 1.0\n\n 0 0 1 3.0 1.0\n\n\n", 0, 2},
        {"empty", "obs.hkl", false, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset_Coolsearch_State();
        const std::string name = write(c.name, c.text);
        if (c.groups)
            load_gobs(name, rutile_cell(), rutile_group());
        else
            load_fobs(name, rutile_cell(), rutile_group());
        const Observation_State& st = observation_state();
        if (c.bad_line == 0) {
            EXPECT_FALSE(st.obs_error) << st.obs_error_text;
            EXPECT_EQ(refl().Num_Refs, c.count);
            continue;
        }
        EXPECT_TRUE(st.obs_error);
        EXPECT_EQ(core::trim_right(st.obs_error_text),
                  "  Error reading the observation at line " + std::to_string(c.bad_line) + " of the file: " + name);
        EXPECT_EQ(refl().Num_Refs, 0);
        EXPECT_EQ(st.gobs.count, 0);
    }
}

// An .int file without its three header lines, or without a wavelength on
// the third (and, for the single-crystal list, whose angles are turned into
// s by it, without a positive one), is refused with a message naming the
// file; the lists are empty.
TEST_F(Observations, IntHeaderFaultsAreRefused) {
    struct Case {
        const char* text;
        bool groups;
        const char* message;
    } cases[] = {
        {"", false, "  Error: fewer than the 3 header lines of the .int form in the file: "},
        {" t\n h\n", false, "  Error: fewer than the 3 header lines of the .int form in the file: "},
        {" t\n", true, "  Error: fewer than the 3 header lines of the .int form in the file: "},
        {" t\n h\n\n 1 0 0 5 1 0 0 0 20\n", false, "  Error reading the wavelength at line 3 of the file: "},
        {" t\n h\n x\n 1 0 0 5 1 0\n", true, "  Error reading the wavelength at line 3 of the file: "},
        {" t\n h\n 0.0\n 1 0 0 5 1 0 0 0 20\n", false,
         "  Error: the wavelength at line 3 is not positive in the file: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Reset_Coolsearch_State();
        Observation_State& st = observation_state();
        crystal::Allocate_Reflection_List(st.reflections, 4);  // an old list is replaced
        const std::string path = write("obs.int", c.text);
        if (c.groups)
            load_gobs(path, rutile_cell(), rutile_group());
        else
            load_fobs(path, rutile_cell(), rutile_group());
        EXPECT_TRUE(st.obs_error);
        EXPECT_EQ(st.obs_error_text, c.message + path);
        EXPECT_EQ(refl().Num_Refs, 0);
        EXPECT_TRUE(refl().Refs.empty());
        EXPECT_EQ(st.gobs.count, 0);
    }
    // Exactly the three header lines: no reflection, no error.
    Reset_Coolsearch_State();
    load_fobs(write("three.int", " t\n h\n 1.5\n"), rutile_cell(), rutile_group());
    EXPECT_FALSE(observation_state().obs_error);
    EXPECT_EQ(refl().Num_Refs, 0);
}

// A missing file: the message as the driver prints it, empty lists, and the
// flag is not cleared by a later reading that succeeds.
TEST_F(Observations, OpenFailureMessages) {
    Observation_State& st = observation_state();
    const std::string missing = (dir / "none.hkl").string();
    const std::string console = load_fobs(missing + "   ", rutile_cell(), rutile_group());
    EXPECT_EQ(console.substr(0, 15), "   Logical unit");
    EXPECT_TRUE(st.obs_error);
    EXPECT_EQ(st.obs_error_text, "  Error opening the file: " + missing);
    EXPECT_EQ(refl().Num_Refs, 0);

    Reset_Coolsearch_State();
    crystal::Allocate_Reflection_List(st.reflections, 2);
    st.gobs.count = 1;
    st.gobs.groups.resize(1);
    load_gobs(missing, rutile_cell(), rutile_group());
    EXPECT_TRUE(st.obs_error);
    EXPECT_EQ(st.obs_error_text, "  Error opening the file: " + missing);
    EXPECT_EQ(refl().Num_Refs, 0);
    EXPECT_EQ(st.gobs.count, 0);
    EXPECT_TRUE(st.gobs.groups.empty());

    load_fobs((Data / "obs_free.hkl").string(), rutile_cell(), rutile_group());
    EXPECT_EQ(refl().Num_Refs, 3);
    EXPECT_TRUE(st.obs_error);
}

// ---- Groups of overlapped reflections ------------------------------------------

// Rutile, cctbx s and multiplicities as in the table above: (1 1 0) 0.1539
// m 4, (1 0 1) 0.2010 m 8, (2 0 0) 0.2177 m 4, (1 1 1) 0.2286 m 8. A group of
// three lines (0, 0, then 1500 with sigma 30), a group of one line, and a
// last line with G = 0 that completes no group and is left out.
TEST_F(Observations, GroupsEndAtThePositiveIntensity) {
    const std::string name = (Data / "obs_groups.hkl").string();
    ::testing::internal::CaptureStdout();
    load_gobs(name, rutile_cell(), rutile_group());
    core::unit_flush(core::Stdout_Unit);
    // The last line, (2 1 0) with G 0, ends no group: left out, and said so.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "  => Warning: the last 1 reflections of the file: " + name + " end no group (no G > 0): they are left out\n");
    const Observation_State& st = observation_state();
    ASSERT_FALSE(st.obs_error);
    EXPECT_FALSE(st.int_form);
    ASSERT_EQ(st.gobs.count, 2);
    ASSERT_EQ(st.gobs.groups.size(), 2u);
    const Gobs_Group& g1 = st.gobs.groups[0];
    EXPECT_EQ(g1.n, 3);
    EXPECT_EQ(g1.gobs, 1500.0f);
    EXPECT_EQ(g1.sigma, 30.0f);
    EXPECT_EQ(g1.hkl, (std::vector<std::array<int, 3>>{{1, 1, 0}, {1, 0, 1}, {2, 0, 0}}));
    EXPECT_EQ(g1.code, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(g1.ptr, (std::vector<int>{1, 2, 3}));
    const Gobs_Group& g2 = st.gobs.groups[1];
    EXPECT_EQ(g2.n, 1);
    EXPECT_EQ(g2.gobs, 800.0f);
    EXPECT_EQ(g2.sigma, 20.0f);
    EXPECT_EQ(g2.code, (std::vector<int>{4}));
    EXPECT_EQ(g2.ptr, (std::vector<int>{4}));
    EXPECT_EQ(st.sum_obs, 2300.0f);

    const Hkl h[] = {{1, 1, 0}, {1, 0, 1}, {2, 0, 0}, {1, 1, 1}};
    const double s[] = {0.1539196, 0.2009938, 0.2176752, 0.2285698};
    const int mult[] = {4, 8, 4, 8};
    ASSERT_EQ(refl().Num_Refs, 4);  // (2 1 0) of the incomplete group is not in the list
    for (int i = 0; i < 4; ++i) {
        const crystal::Reflection& r = refl().Refs[static_cast<std::size_t>(i)];
        EXPECT_EQ(r.H, h[i]) << i;
        EXPECT_NEAR(r.S, s[i], 3e-7) << i;
        EXPECT_EQ(r.Mult, mult[i]) << i;
        EXPECT_EQ(r.Fobs, 0.0f);
        EXPECT_EQ(r.SFobs, 0.0f);
    }
}

// Equivalent reflections next to each other in the s order become one entry
// that both groups point to, whichever of the two the sort puts first:
// (1 0 0) and (0 1 0) in P m -3 m (s = 0.5/4 = 0.125, cctbx multiplicity 6;
// (1 1 0): s = sqrt(2)/8 = 0.1767767, multiplicity 12); (1 0 0) and (-1 0 0)
// in P 1 only with Friedel pairs merged. (3 0 0) and (2 2 1) share s = 3/8
// but are not equivalent: two entries.
TEST_F(Observations, AdjacentEquivalentReflectionsAreMerged) {
    const crystal::Crystal_Cell cubic = make_cell({4.0f, 4.0f, 4.0f, 90, 90, 90});
    const symmetry::Space_Group_Data pm3m = make_group("P m -3 m");
    const symmetry::Space_Group_Data p1 = make_group("P 1");
    struct Case {
        const char* what;
        const symmetry::Space_Group_Data* group;
        bool friedel;
        std::string text;
        std::vector<int> first_ptr;  // ptr(1) of each group, -1: the same entry as the group before
        std::vector<int> mult;       // of the entries
        float s;                     // of the first entry
    } cases[] = {
        {"cubic pair", &pm3m, true, " 1 0 0 100 1 0\n 0 1 0 200 1 0\n 1 1 0 50 1 0\n", {1, -1, 2}, {6, 12}, 0.125f},
        {"Friedel pair", &p1, true, " 1 0 0 100 1 0\n -1 0 0 200 1 0\n", {1, -1}, {2}, 0.125f},
        {"no Friedel", &p1, false, " 1 0 0 100 1 0\n -1 0 0 200 1 0\n", {0, 0}, {1, 1}, 0.125f},
        {"same s", &pm3m, true, " 3 0 0 100 1 0\n 2 2 1 200 1 0\n", {0, 0}, {6, 24}, 0.375f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset_Coolsearch_State();
        load_gobs(write("merge.hkl", c.text), cubic, *c.group, c.friedel);
        const Observation_State& st = observation_state();
        ASSERT_FALSE(st.obs_error);
        ASSERT_EQ(st.gobs.count, static_cast<int>(c.first_ptr.size()));
        ASSERT_EQ(refl().Num_Refs, static_cast<int>(c.mult.size()));
        std::set<int> seen;
        for (std::size_t g = 0; g < c.first_ptr.size(); ++g) {
            const Gobs_Group& gr = st.gobs.groups[g];
            ASSERT_EQ(gr.ptr.size(), 1u);
            const int p = gr.ptr[0];
            ASSERT_GE(p, 1);
            ASSERT_LE(p, refl().Num_Refs);
            // Each entry stands for its reflections with the indices of one of them.
            EXPECT_TRUE(crystal::Reflections_Equivalent(refl().Refs[static_cast<std::size_t>(p - 1)].H,
                                                        Hkl{gr.hkl[0][0], gr.hkl[0][1], gr.hkl[0][2]}, *c.group,
                                                        c.friedel));
            if (c.first_ptr[g] < 0) {
                EXPECT_EQ(p, st.gobs.groups[g - 1].ptr[0]);
            } else if (c.first_ptr[g] > 0) {
                EXPECT_EQ(p, c.first_ptr[g]);
            }
            seen.insert(p);
        }
        EXPECT_EQ(seen.size(), c.mult.size());  // every entry is pointed to
        for (std::size_t e = 0; e < c.mult.size(); ++e) EXPECT_EQ(refl().Refs[e].Mult, c.mult[e]) << e;
        EXPECT_EQ(refl().Refs[0].S, c.s);
    }
}

// ---- The profile-intensity file ------------------------------------------------

class Spr_Profile : public Observations {
protected:
    // An observed list of count reflections, as the reader of the .int file
    // leaves it for the profile.
    void reflections(int count) { crystal::Allocate_Reflection_List(observation_state().reflections, count); }
    // A profile file of the given point lines, each followed by its
    // contribution lines (all factors 1.0).
    struct Point {
        int nref1, nref2;
        float yobs, sigma2;
    };
    static std::string spr_text(int npoi, int neff, const std::vector<Point>& points) {
        std::string t = "! Npoi  Neff x-unit\n" + std::to_string(npoi) + " " + std::to_string(neff) + " 0\n";
        t += "!    N   (i)  NRef1  NRef2   yobs(i)   sigma2(i)     ycal(i)    backg(i)\n";
        t += "!            jLPC_x_Omega(i)(Nref1:Nref2)\n";
        int i = 0;
        for (const Point& p : points) {
            ++i;
            char line[160];
            std::snprintf(line, sizeof line, "%5d %5d %5d %5d %10.3f %10.3f %10.3f %10.3f %10.4f\n", i, i, p.nref1,
                          p.nref2, p.yobs, p.sigma2, p.yobs - 1.0f, 2.0f, 10.0f + 0.05f * static_cast<float>(i));
            t += line;
            for (int done = 0; done < p.nref2 - p.nref1 + 1; done += 8) {
                t += std::string(24, ' ');
                for (int k = done; k < std::min(done + 8, p.nref2 - p.nref1 + 1); ++k) t += "      1.0000";
                t += "\n";
            }
        }
        return t;
    }
};

// The hand-made file: 20 contributions on lines of 8, 8 and 4 (the first 24
// columns, holding digits, are passed over); digits without a point in an
// F12.4 field take four implied decimals ("12345" is 1.2345) and a blank
// field reads 0; a point without contributing reflection (NRef2 < NRef1)
// reads no line. sum_yobs = 100 + 200 + 50, mean_sigma2 = (10 + 20 + 4) / 3.
TEST_F(Spr_Profile, ReadsPointsAndContributions) {
    reflections(40);
    Read_Spr_Profile((Data / "obs_profile.spr").string());
    const Observation_State& st = observation_state();
    ASSERT_FALSE(st.obs_error) << st.obs_error_text;
    EXPECT_EQ(st.max_refl, 30);  // Neff
    ASSERT_EQ(st.np_profile, 3);
    ASSERT_EQ(st.profile.size(), 3u);
    const Profile_Point& p1 = st.profile[0];
    EXPECT_EQ(p1.yobs, 100.0f);
    EXPECT_EQ(p1.sigma2, 10.0f);
    EXPECT_EQ(p1.ycal, 90.0f);
    EXPECT_EQ(p1.backg, 5.0f);
    EXPECT_EQ(p1.x, 10.0f);
    EXPECT_EQ(p1.nc, 20);
    EXPECT_EQ(p1.NRef1, 1);
    EXPECT_EQ(p1.NRef2, 20);
    ASSERT_EQ(p1.jLPC_x_Omega.size(), 20u);
    for (int k = 0; k < 20; ++k) EXPECT_EQ(p1.jLPC_x_Omega[static_cast<std::size_t>(k)], k + 1.25f) << k;
    const Profile_Point& p2 = st.profile[1];
    EXPECT_EQ(p2.nc, 3);
    EXPECT_EQ(p2.jLPC_x_Omega, (std::vector<float>{1.2345f, 0.0f, -0.5f}));
    EXPECT_EQ(p2.x, 10.05f);
    const Profile_Point& p3 = st.profile[2];
    EXPECT_EQ(p3.nc, 0);
    EXPECT_TRUE(p3.jLPC_x_Omega.empty());
    EXPECT_EQ(p3.yobs, 50.0f);
    EXPECT_EQ(st.sum_yobs, 350.0f);
    EXPECT_FLOAT_EQ(st.mean_sigma2, 34.0f / 3.0f);
}

// A name without a dot gets ".spr"; a name with one, in the file name or in
// a directory, is used as given.
TEST_F(Spr_Profile, NameOfTheFile) {
    reflections(40);
    write("work/run1.spr", spr_text(1, 5, {{1, 1, 10, 1}}));
    write("work/run1.dat", spr_text(2, 5, {{1, 1, 10, 1}, {1, 2, 20, 1}}));
    write("data/run1", spr_text(3, 5, {{1, 1, 10, 1}, {1, 2, 20, 1}, {2, 2, 30, 1}}));
    write("data/run1.spr", spr_text(1, 5, {{1, 1, 10, 1}}));
    const fs::path here = fs::current_path();
    fs::current_path(dir / "work");
    struct Case {
        const char* name;
        int points;
    } cases[] = {{"run1", 1}, {"run1.dat", 2}, {"../data/run1", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        observation_state().max_refl = 0;
        Read_Spr_Profile(std::string(c.name) + "  ");
        EXPECT_FALSE(observation_state().obs_error) << observation_state().obs_error_text;
        EXPECT_EQ(observation_state().np_profile, c.points);
    }
    fs::current_path(here);
}

// The limit of the reflection numbers: Neff when max_refl is 0, but never
// beyond the observed list; a limit set before the call is kept. Points 1..9
// use reflections up to 150, point 10 reflection 151: with the limit 150 the
// profile is points 1..9, sums and mean over them: sum_yobs = 10 + 20 + ...
// + 90 = 450, sigma2 = 1 .. 9, mean 5.
TEST_F(Spr_Profile, ReflectionLimitCutsTheProfile) {
    std::vector<Point> points;
    for (int i = 1; i <= 12; ++i)
        points.push_back({i == 10 ? 149 : 10 * i, i == 10 ? 151 : 10 * i + 5, 10.0f * i, static_cast<float>(i)});
    struct Case {
        int neff, count, max_refl_before, max_refl_after, np_profile;
    } cases[] = {
        {150, 200, 0, 150, 9},    // Neff
        {200, 150, 0, 150, 9},    // the list is shorter than Neff
        {300, 200, 150, 150, 9},  // set by the driver's resolution cut
        {300, 90, 0, 90, 8},      // point 9 uses reflections 90..95
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Neff " << c.neff << ", " << c.count << " reflections");
        Reset_Coolsearch_State();
        reflections(c.count);
        observation_state().max_refl = c.max_refl_before;
        const std::string name = write("cut.spr", spr_text(12, c.neff, points));
        ::testing::internal::CaptureStdout();
        Read_Spr_Profile(name);
        core::unit_flush(core::Stdout_Unit);
        // The cut is said, with the points kept.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "  => " + std::to_string(c.np_profile) + " of the 12 profile points of the file: " + name +
                      " are kept (the next one uses a reflection beyond " + std::to_string(c.max_refl_after) + ")\n");
        const Observation_State& st = observation_state();
        ASSERT_FALSE(st.obs_error) << st.obs_error_text;
        EXPECT_EQ(st.max_refl, c.max_refl_after);
        EXPECT_EQ(st.np_profile, c.np_profile);
        EXPECT_EQ(st.profile.size(), 12u);
        // yobs 10 i and sigma2 i over the kept points 1..N: 5 N (N + 1) and (N + 1) / 2.
        const float n = static_cast<float>(c.np_profile);
        EXPECT_EQ(st.sum_yobs, 5.0f * n * (n + 1.0f));
        EXPECT_EQ(st.mean_sigma2, (n + 1.0f) / 2.0f);
    }
}

// No point: an empty profile; a first point beyond the limit: no point kept
// and a mean of 0.
TEST_F(Spr_Profile, EmptyProfiles) {
    reflections(10);
    Read_Spr_Profile(write("none.spr", spr_text(0, 10, {})));
    const Observation_State& st = observation_state();
    ASSERT_FALSE(st.obs_error);
    EXPECT_EQ(st.np_profile, 0);
    EXPECT_TRUE(st.profile.empty());
    EXPECT_EQ(st.sum_yobs, 0.0f);
    EXPECT_EQ(st.mean_sigma2, 0.0f);

    observation_state().max_refl = 0;
    Read_Spr_Profile(write("beyond.spr", spr_text(2, 10, {{5, 11, 10, 2}, {1, 2, 20, 3}})));
    ASSERT_FALSE(st.obs_error);
    EXPECT_EQ(st.np_profile, 0);
    EXPECT_EQ(st.sum_yobs, 0.0f);
    EXPECT_EQ(st.mean_sigma2, 0.0f);
}

// Files that cannot be read to their end are refused with a message naming
// the file and the line; no profile is left. A point with contributions
// from a reflection number below 1 is refused; a point without contributing
// reflection may carry any numbers.
TEST_F(Spr_Profile, FaultsAreRefusedWithTheLine) {
    const std::string head = "! Npoi\n 2 20 0\n! heads\n! blocks\n";
    const std::string contrib = std::string(24, ' ') + "      1.0000      2.0000\n";
    struct Case {
        const char* what;
        std::string text;
        std::string message;  // before the file name
    } cases[] = {
        {"first number 0", head + " 1 1 0 1 10 1 9 1 10.0\n" + contrib + " 2 2 1 1 10 1 9 1 10.1\n" + contrib,
         " First reflection number below 1 at line 5 of the profile intensity file: "},
        {"bad point value", head + " 1 1 1 2 10 1 9 1 10.0\n" + contrib + " 2 2 1 x 10 1 9 1 10.1\n" + contrib,
         " Error reading at line 7 of the profile intensity file: "},
        {"short point line", head + " 1 1 1 2 10 1 9 1 10.0\n" + contrib + " 2 2 1 2 10 1 9\n" + contrib,
         " Error reading at line 7 of the profile intensity file: "},
        {"bad contribution", head + " 1 1 1 2 10 1 9 1 10.0\n" + std::string(24, ' ') + "      1.0x00\n",
         " Error reading at line 6 of the profile intensity file: "},
        {"file ends in contributions",
         head + " 1 1 1 2 10 1 9 1 10.0\n" + contrib + " 2 2 1 9 10 1 9 1 10.1\n" + contrib,
         " Error reading at line 9 of the profile intensity file: "},
        {"bad Npoi", "! Npoi\n x 20 0\n! heads\n! blocks\n", " Error reading Npoi and Neff at line 2 of the profile intensity file: "},
        {"negative Npoi", "! Npoi\n -1 20 0\n! heads\n! blocks\n", " Bad number of points at line 2 of the profile intensity file: "},
        {"Npoi beyond the file", "! Npoi\n 5000000 20 0\n! heads\n! blocks\n 1 1 1 1 1 1 1 1 1\n",
         " Bad number of points at line 2 of the profile intensity file: "},
        {"no heads", "! Npoi\n 0 20 0\n", " Error reading at line 3 of the profile intensity file: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset_Coolsearch_State();
        reflections(20);
        const std::string path = write("bad.spr", c.text);
        Read_Spr_Profile(path);
        const Observation_State& st = observation_state();
        EXPECT_TRUE(st.obs_error);
        EXPECT_EQ(st.obs_error_text, c.message + path);
        EXPECT_EQ(st.np_profile, 0);
        EXPECT_TRUE(st.profile.empty());
        EXPECT_EQ(st.sum_yobs, 0.0f);
    }
    // Without contributing reflection the numbers are not used.
    Reset_Coolsearch_State();
    reflections(20);
    Read_Spr_Profile(write("empty_point.spr", head + " 1 1 0 -1 10 1 9 1 10.0\n 2 2 1 2 10 1 9 1 10.1\n" + contrib));
    EXPECT_FALSE(observation_state().obs_error) << observation_state().obs_error_text;
    EXPECT_EQ(observation_state().np_profile, 2);
    EXPECT_EQ(observation_state().profile[0].nc, 0);
}

// A missing file: the message as the driver prints it; nothing else changes.
TEST_F(Spr_Profile, OpenFailureMessage) {
    Observation_State& st = observation_state();
    reflections(40);
    Read_Spr_Profile((Data / "obs_profile.spr").string());
    ASSERT_EQ(st.np_profile, 3);
    const std::string missing = (dir / "none").string();
    Read_Spr_Profile(missing);
    EXPECT_TRUE(st.obs_error);
    EXPECT_EQ(st.obs_error_text, " Error reading the profile intensity file: " + missing + ".spr");
    EXPECT_EQ(st.np_profile, 3);
    EXPECT_EQ(st.sum_yobs, 350.0f);
}

}  // namespace
}  // namespace kestrel::coolsearch
