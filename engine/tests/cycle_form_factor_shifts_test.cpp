// SPDX-License-Identifier: GPL-3.0-or-later
// Form-factor parameter shifts and their listings: slots moved by
// R_an m VX(p), a shift above 10 refused with its warnings, the betas (slots
// 13 to 18) moved once in a call although two families cover them, the
// listing and summary layouts written out by hand from the stated layouts,
// and the magnetic moment of the magnetic form-factor kinds. The solutions
// use powers of two, so every printed digit follows by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cycle/shift_job.hpp"
#include "engine_checks.hpp"
#include "kestrel/engine/cycle/cycle_families.hpp"

namespace kestrel::engine {
namespace {

using test::expect_lines;
using test::Lines;
using test::Shift_Job;

std::string f12(double x) {
    char b[64];
    std::snprintf(b, sizeof b, "%12.6f", x);
    return b;
}
// " F9.5" as the summary writes each number (1X,F9.5).
std::string s9(double x) {
    char b[64];
    std::snprintf(b, sizeof b, " %9.5f", x);
    return b;
}
std::string f10_4(double x) {
    char b[64];
    std::snprintf(b, sizeof b, "%10.4f", x);
    return b;
}

Atom_Entry& atom(Shift_Job& j, int i, const char* label, int nt, const char* typ) {
    Atom_Entry& a = j.st().r.atoms[static_cast<std::size_t>(i - 1)];
    a.Atom = label;
    a.N_t = nt;
    a.Typ = typ;
    return a;
}
void refine(Atom_Entry& a, int slot, int p, float m) {
    a.Atom_Number[static_cast<std::size_t>(slot - 1)] = p;
    a.Atom_Code[static_cast<std::size_t>(slot - 1)] = m;
}
float& slot(Atom_Entry& a, int s) { return a.Atom_Value[static_cast<std::size_t>(s - 1)]; }

// The expected (value, shift, sigma) of slots 13..64 of one atom.
struct Expected {
    double v[65]{}, d[65]{}, s[65]{};
};

// The listing lines of slots 13..32 (1X,A,6F12.6,/,6(7X,6F12.6,/)) with 60
// numbers: the label and 6; six lines of 6 after 7 blanks; the layout ends
// with items left (an empty line) and starts again at its group: three
// lines of 6; the items end at the next group (an empty line).
Lines listing_13_32(const std::string& label, const Expected& e) {
    std::vector<double> x;
    for (int s = 13; s <= 32; ++s) x.insert(x.end(), {e.v[s], e.d[s], e.s[s]});
    Lines out;
    auto six = [&](std::size_t at) {
        std::string l;
        for (std::size_t i = at; i < at + 6; ++i) l += f12(x[i]);
        return l;
    };
    out.push_back(" " + label + six(0));
    for (int r = 1; r <= 6; ++r) out.push_back("       " + six(6 * r));
    out.push_back("");
    for (int r = 7; r <= 9; ++r) out.push_back("       " + six(6 * r));
    out.push_back("");
    return out;
}

const Lines Listing_Header = {
    "", " =>", "", "", " Form-Factor Parameters and ADPs:", "", "",
    " Atom      f1,3..     df1,3..     sf1,3..      f2,4..     df2,4..     sf2,4..", "",
    " Atom      beta11    dbeta11    sbeta11   .... beta23    dbeta23      sbeta23", ""};
const Lines Summary_Header = {
    "", " =>Form-Factor Parameters and ADPs:", "",
    "Atom        f1        f2        f3        f4        f5        f6        f7",
    "           sf1       sf2       sf3       sf4       sf5       sf6       sf7",
    "            f8        f9       f10       f11       f12       f13       f14",
    "           sf8       sf9      sf10      sf11      sf12      sf13      sf14",
    "         bet11     bet22     bet33     bet12     bet13     bet23",
    "        sbet11    sbet22    sbet33    sbet12    sbet13    sbet23"};

Lines concat(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One DIPO atom of a phase of slot kind 3, moved as the results driver moves
// it (the betas first, then the form-factor family), with
//   R_an = 0.5 (R_at = 1 would show the wrong family),
//   p1 beta11: VX = 2^-9, RJAC = 2^-20: shift 2^-10, sigma 2^-10;
//   p2 f1:     VX = 2^-6, RJAC = 2^-14: shift 2^-7 = 0.0078125, sigma 2^-7;
//   p3 f2:     VX = 40: shift 20, refused (listed and recorded as 0, the
//              value kept, two screen lines and a listing warning);
//   p4 f4:     VX = 20, multiplier 1: shift exactly 10, applied;
//   p5 slot 51: VX = 2^-5: moved by 2^-6, never listed.
TEST(Form_Factor_Shifts, SlotsMoveOnceWithRanAndCrazyShiftsAreRefused) {
    KESTREL_REQUIRE_SHIFT_RULE();
    Shift_Job j;
    auto& st = j.st();
    st.r.run.R_an = 0.5f;
    st.r.run.R_at = 1.0f;
    st.r.phase[0].Nat = 1;
    st.r.codes.phase[0].Phase_Atom_Level = 3;
    Atom_Entry& a = atom(j, 1, "Ho1", 4, "DIPO");
    slot(a, 13) = 0.01f;
    slot(a, 19) = 1.5f;
    slot(a, 20) = 0.25f;
    slot(a, 22) = 2.0f;
    slot(a, 51) = 0.5f;
    refine(a, 13, 1, 1.0f);
    refine(a, 19, 2, 1.0f);
    refine(a, 20, 3, 1.0f);
    refine(a, 22, 4, 1.0f);
    refine(a, 51, 5, 1.0f);
    j.solution(1, 1.0f / 512.0f, 1.0f / 1048576.0f);
    j.solution(2, 1.0f / 64.0f, 1.0f / 16384.0f);
    j.solution(3, 40.0f, 1.0f);
    j.solution(4, 20.0f, 0.0f);
    j.solution(5, 1.0f / 32.0f, 0.0f);
    const Phase_Classes classes{};
    j.call.list_sum = false;  // the betas' summary (and its eigen-analysis) is not under test
    Atom_Anisotropic_Shifts(*j.job, j.call, 1, classes);
    j.call.list_sum = true;
    Form_Factor_Shifts(*j.job, j.call, 1, classes);

    EXPECT_FLOAT_EQ(slot(a, 13), 0.01f + 1.0f / 1024.0f);  // once, not twice
    EXPECT_FLOAT_EQ(slot(a, 19), 1.5078125f);
    EXPECT_FLOAT_EQ(slot(a, 20), 0.25f);
    EXPECT_FLOAT_EQ(slot(a, 22), 12.0f);
    EXPECT_FLOAT_EQ(slot(a, 51), 0.515625f);
    const auto& arr = j.job->arrays;
    EXPECT_FLOAT_EQ(arr.VALX.data[1], 0.01f + 1.0f / 1024.0f);
    EXPECT_FLOAT_EQ(arr.DVX.data[0], 1.0f / 1024.0f);  // the betas' record stands
    EXPECT_FLOAT_EQ(arr.VALX.data[2], 1.5078125f);
    EXPECT_FLOAT_EQ(arr.SVALX.data[2], 0.0078125f);
    EXPECT_FLOAT_EQ(arr.VALX.data[3], 0.25f);  // refused: recorded with shift and sigma 0
    EXPECT_FLOAT_EQ(arr.SVALX.data[3], 0.0f);
    EXPECT_FLOAT_EQ(arr.DVX.data[2], 0.0f);
    EXPECT_FLOAT_EQ(arr.DVX.data[3], 10.0f);

    // The screen keeps the texts' leading blank and drops the trailing one.
    EXPECT_EQ(j.messages.lines, (Lines{" =>  Warning! A form-factor parameter is undergoing a crazy variation!",
                                       " =>  Program is fixing such parameter to its previous value!"}));
    Expected e;
    e.v[13] = 0.0109765625, e.d[13] = e.s[13] = 1.0 / 1024.0;
    e.v[19] = 1.5078125, e.d[19] = e.s[19] = 0.0078125;
    e.v[20] = 0.25;
    e.v[22] = 12.0, e.d[22] = 10.0;
    const Lines betas = j.lines(Listing_Unit);
    // The betas' own lines come first (header and two lines).
    ASSERT_GE(betas.size(), 5u);
    const Lines ff(betas.begin() + 5, betas.end());
    expect_lines(ff, concat({Listing_Header,
                             {"", " ----> Warning! Some form-factor parameter is undergoing a crazy variation!",
                              "       Program is fixing such parameter to its previous value (s.d. unreliable)"},
                             listing_13_32("Ho1   ", e),
                             {"        Magnetic Moment: " + f10_4(1.5078125) + " (+/- " + f10_4(0.0078125) +
                                  ") Bohr magnetons",
                              ""}}));
    auto sum_line = [&](int first, bool sigma) {
        std::string l;
        for (int s = first; s < first + 7; ++s) l += s9(sigma ? e.s[s] : e.v[s]);
        return l;
    };
    expect_lines(j.lines(Summary_Unit),
                 concat({Summary_Header,
                         {" Ho1   " + sum_line(19, false), "       " + sum_line(19, true),
                          "       " + sum_line(26, false), "       " + sum_line(26, true), "",
                          "        Magnetic Moment: " + f10_4(1.5078125) + " (+/- " + f10_4(0.0078125) +
                              ") Bohr magnetons",
                          ""}}));
}

// A MULT atom with N_t = 5: the moment is f1 + f3 (1.2 + 0.3 = 1.5000) with
// the sum of their standard deviations (f1 refined, sigma 2^-5; f3 refined
// with multiplier -2, sigma 2 x 2^-6); the multipole parameters (slots 33 to
// 50) and the betas (13 to 18) get their own lines. Nothing is refused: the
// screen stays empty. A shift of exactly -10 (slot 23, multiplier -1,
// VX = 20, R_an = 0.5) is applied.
TEST(Form_Factor_Shifts, MultipoleAtomListsItsParametersBetasAndMoment) {
    KESTREL_REQUIRE_SHIFT_RULE();
    Shift_Job j;
    auto& st = j.st();
    st.r.run.R_an = 0.5f;
    st.r.phase[0].Nat = 1;
    Atom_Entry& a = atom(j, 1, "Cu2", 5, "MULT");
    for (int s = 13; s <= 18; ++s) slot(a, s) = 0.001f * float(s - 12);  // 0.001 .. 0.006
    slot(a, 19) = 1.2f;
    slot(a, 21) = 0.3f;
    slot(a, 23) = 4.0f;
    for (int s = 33; s <= 50; ++s) slot(a, s) = 0.5f + 0.125f * float(s - 33);
    refine(a, 19, 1, 1.0f);
    refine(a, 21, 2, -2.0f);
    refine(a, 23, 3, -1.0f);
    refine(a, 40, 4, 1.0f);
    j.solution(1, 0.0f, 1.0f / 1024.0f);
    j.solution(2, 0.0f, 1.0f / 4096.0f);
    j.solution(3, 20.0f, 0.0f);
    j.solution(4, 0.25f, 1.0f / 256.0f);
    j.call.list_out = true;
    j.call.list_sum = true;
    Form_Factor_Shifts(*j.job, j.call, 1, Phase_Classes{});
    EXPECT_TRUE(j.messages.lines.empty());
    EXPECT_FLOAT_EQ(slot(a, 23), -6.0f);    // 4 - 10
    EXPECT_FLOAT_EQ(slot(a, 40), 1.5f);     // 0.5 + 7/8 + 0.125
    EXPECT_FLOAT_EQ(slot(a, 13), 0.001f);   // the betas are the atom family's to move

    Expected e;
    for (int s = 13; s <= 18; ++s) e.v[s] = 0.001f * float(s - 12);
    e.v[19] = 1.2f, e.s[19] = 1.0 / 32.0;
    e.v[21] = 0.3f, e.d[21] = -0.0, e.s[21] = 2.0 / 64.0;  // -2 x R x 0 keeps its sign
    e.v[23] = -6.0, e.d[23] = -10.0;
    for (int s = 33; s <= 50; ++s) e.v[s] = 0.5 + 0.125 * (s - 33);
    e.v[40] = 1.5, e.d[40] = 0.125, e.s[40] = 1.0 / 16.0;
    Lines multipoles;
    for (int r = 0; r < 9; ++r) {
        std::string l = "     ";
        for (int s = 33 + 2 * r; s < 35 + 2 * r; ++s) l += f12(e.v[s]) + f12(e.d[s]) + f12(e.s[s]);
        multipoles.push_back(l);
    }
    multipoles.push_back("");
    std::string b1 = " Cu2   ", b2 = "       ", b3 = "       ";
    for (int s = 13; s <= 14; ++s) b1 += f12(e.v[s]) + f12(e.d[s]) + f12(e.s[s]);
    for (int s = 15; s <= 16; ++s) b2 += f12(e.v[s]) + f12(e.d[s]) + f12(e.s[s]);
    for (int s = 17; s <= 18; ++s) b3 += f12(e.v[s]) + f12(e.d[s]) + f12(e.s[s]);
    const std::string moment = "        Magnetic Moment: " + f10_4(1.5) + " (+/- " + f10_4(1.0 / 32.0 + 2.0 / 64.0) +
                               ") Bohr magnetons";
    expect_lines(j.lines(Listing_Unit),
                 concat({Listing_Header, listing_13_32("Cu2   ", e), multipoles, {b1, b2, b3, ""}, {moment, ""}}));

    auto row = [&](int first, int count, bool sigma) {
        std::string l;
        for (int s = first; s < first + count; ++s) l += s9(sigma ? e.s[s] : e.v[s]);
        return l;
    };
    expect_lines(j.lines(Summary_Unit),
                 concat({Summary_Header,
                         {" Cu2   " + row(19, 7, false), "       " + row(19, 7, true), "       " + row(26, 7, false),
                          "       " + row(26, 7, true), ""},
                         {"     " + row(33, 7, false), "     " + row(33, 7, true), "     " + row(40, 7, false),
                          "     " + row(40, 7, true), "     " + row(47, 4, false), "     " + row(47, 4, true), ""},
                         {" Cu2   " + row(13, 6, false), "     " + row(13, 6, true), ""},
                         {moment, ""}}));
}

// A refused slot whose parameter is box-limited still goes through the box
// rule with a zero shift, which marks the parameter as applied: a later value
// tied to it moves by the stored zero shift, not by its own.
TEST(Form_Factor_Shifts, RefusedBoxLimitedShiftIsStoredAsZero) {
    KESTREL_REQUIRE_SHIFT_RULE();
    Shift_Job j;
    auto& st = j.st();
    st.r.run.Nre = 1;
    st.r.phase[0].Nat = 1;
    auto& a = j.job->arrays;
    a.NUMPAR.data[0] = 1;
    a.VLIM1.data[0] = -100.0f;
    a.VLIM2.data[0] = 100.0f;
    Atom_Entry& at = atom(j, 1, "Fe1", 4, "FE");
    slot(at, 24) = 3.0f;
    refine(at, 24, 1, 1.0f);
    j.solution(1, 40.0f, 1.0f);
    j.call.list_out = j.call.list_sum = false;
    Form_Factor_Shifts(*j.job, j.call, 1, Phase_Classes{});
    EXPECT_FLOAT_EQ(slot(at, 24), 3.0f);
    EXPECT_EQ(a.IANA.data[0], 1);
    float later = 5.0f;
    Shift_Value(*j.job, j.call, later, 1, 1.0f, Relaxation_Family::Global);
    EXPECT_FLOAT_EQ(later, 5.0f);
    // The warning reaches the listing although the cycle is not listed.
    EXPECT_EQ(j.lines(Listing_Unit).size(), 3u);
}

// The betas of an atom that the form-factor family treats move with the
// atom family, before it: a beta shift above 10 is refused there too, so the
// value stays and the listings, the record and the value agree (shift and
// sigma 0), with one warning. Beta11: VX = 40, R_an = 0.5, shift 20. In a
// phase of slot kind 1 (no form-factor family) the same beta moves by 20;
// in a rigid-body phase slot 13 (Yo, an internal coordinate) of an atom with
// N_t 4 is refused and of an atom with N_t 2 moves.
TEST(Form_Factor_Shifts, SharedBetaShiftAboveTenIsRefusedWhereTheBetasMove) {
    KESTREL_REQUIRE_SHIFT_RULE();
    struct Case {
        int level, jbt, nt;
        bool refused;
    };
    for (const Case c : {Case{3, 0, 4, true}, Case{4, 0, 5, true}, Case{1, 0, 4, false}, Case{3, 4, 4, true},
                         Case{3, 4, 2, false}}) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " Jbt " + std::to_string(c.jbt) + " N_t " +
                     std::to_string(c.nt));
        Shift_Job j;
        auto& st = j.st();
        st.r.run.R_an = 0.5f;
        st.r.phase[0].Jbt = c.jbt;
        st.r.phase[0].Nat = 1;
        st.r.codes.phase[0].Phase_Atom_Level = c.level;
        Atom_Entry& a = atom(j, 1, "Ho1", c.nt, "DIPO");
        slot(a, 13) = 0.01f;
        refine(a, 13, 1, 1.0f);
        j.solution(1, 40.0f, 1.0f);
        j.call.list_sum = false;
        const Phase_Classes classes{};
        Atom_Anisotropic_Shifts(*j.job, j.call, 1, classes);
        const Lines listed = j.lines(Listing_Unit);
        if (c.level == 3 || c.level == 4) Form_Factor_Shifts(*j.job, j.call, 1, classes);
        EXPECT_FLOAT_EQ(slot(a, 13), c.refused ? 0.01f : 20.01f);
        EXPECT_FLOAT_EQ(j.job->arrays.DVX.data[0], c.refused ? 0.0f : 20.0f);
        EXPECT_FLOAT_EQ(j.job->arrays.SVALX.data[1], c.refused ? 0.0f : 1.0f);
        EXPECT_EQ(j.messages.lines.size(), c.refused ? 2u : 0u);
        // The atom family's own line of the slot: value, shift, sigma.
        const std::string triple = c.refused ? "  0.010000  0.000000  0.000000" : " 20.010000 20.000000  1.000000";
        bool seen = false;
        for (const std::string& l : listed) seen = seen || l.find(triple) != std::string::npos;
        EXPECT_TRUE(seen);
    }
}

// Rigid-body phases: with Jbt = 4 only the atoms with N_t 4 or 5 are
// treated, with Jbt = -4 every atom. Slots 13 to 15 are the rigid body's
// internal coordinates, moved by the atom family; 16 to 18 move here.
TEST(Form_Factor_Shifts, RigidBodyPhasesTreatTheirAtomsByJbtAndNt) {
    KESTREL_REQUIRE_SHIFT_RULE();
    for (const int jbt : {4, -4}) {
        Shift_Job j;
        auto& st = j.st();
        st.r.run.R_an = 1.0f;
        st.r.phase[0].Jbt = jbt;
        st.r.phase[0].Nat = 2;
        Atom_Entry& c1 = atom(j, 1, "C1", 2, "C");
        Atom_Entry& o1 = atom(j, 2, "O1", 4, "O");
        for (Atom_Entry* a : {&c1, &o1}) {
            refine(*a, 15, 1, 1.0f);
            refine(*a, 16, 2, 1.0f);
        }
        j.solution(1, 0.25f, 0.0f);
        j.solution(2, 0.5f, 0.0f);
        j.call.list_sum = false;
        Form_Factor_Shifts(*j.job, j.call, 1, Phase_Classes{});
        EXPECT_FLOAT_EQ(slot(c1, 15), 0.0f) << jbt;
        EXPECT_FLOAT_EQ(slot(o1, 15), 0.0f) << jbt;
        EXPECT_FLOAT_EQ(slot(o1, 16), 0.5f) << jbt;
        EXPECT_FLOAT_EQ(slot(c1, 16), jbt == 4 ? 0.0f : 0.5f) << jbt;
        int labelled = 0;
        for (const std::string& l : j.lines(Listing_Unit))
            if (l.rfind(" C1", 0) == 0 || l.rfind(" O1", 0) == 0) ++labelled;
        EXPECT_EQ(labelled, jbt == 4 ? 1 : 2) << jbt;
    }
}

}  // namespace
}  // namespace kestrel::engine
