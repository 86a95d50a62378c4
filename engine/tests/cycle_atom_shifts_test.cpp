// SPDX-License-Identifier: GPL-3.0-or-later
// Atom parameter shifts and their listings: values moved by m R VX(p) with
// the family's factor, standard deviations |m| sqrt|RJAC(p,p)| (capped in
// the listings of the basic and wave families), the layer factors, the
// rigid-body degree conversions and the displacement-wave sets; every line
// against hand-written text. The solutions use powers of two, so that every
// printed digit follows by hand from the values below.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cycle/shift_job.hpp"
#include "engine_checks.hpp"

namespace kestrel::engine {
namespace {

using test::expect_lines;
using test::Lines;
using test::Shift_Job;

Atom_Entry& atom(Shift_Job& j, int i, const char* label, std::initializer_list<float> first_slots) {
    Atom_Entry& a = j.st().r.atoms[static_cast<std::size_t>(i - 1)];
    a.Atom = label;
    int s = 0;
    for (float v : first_slots) a.Atom_Value[static_cast<std::size_t>(s++)] = v;
    return a;
}
void refine(Atom_Entry& a, int slot, int p, float m) {
    a.Atom_Number[static_cast<std::size_t>(slot - 1)] = p;
    a.Atom_Code[static_cast<std::size_t>(slot - 1)] = m;
}
float& slot(Atom_Entry& a, int s) { return a.Atom_Value[static_cast<std::size_t>(s - 1)]; }

void list_phase(Shift_Job& j, const Phase_Classes& classes, bool anisotropic = false) {
    Phase_Layer_Factors(*j.job, j.call, 1);
    Atom_New_Parameter_Header(*j.job, j.call, 1);
    Atom_Table_Header(*j.job, j.call, 1);
    Atom_Basic_Shifts(*j.job, j.call, 1, classes);
    if (anisotropic) Atom_Anisotropic_Shifts(*j.job, j.call, 1, classes);
}

// Two atoms, x of both tied to parameter 1 with multipliers +1 and -1, z
// and the occupancy of the first refined, LAYER_C with c = 20.
//   R_at = 0.5 (R_an = 1 shows a wrong family).
//   p1: VX = 2^-9, RJAC = 2^-20: shift +-2^-10 = 0.0009765625, sigma 2^-10.
//   p2: VX = 2^-10, RJAC = 2^-18: shift 2^-11, sigma 2^-9 = 0.001953125;
//       z = 0.05 + 2^-11 = 0.0504883, listed times 20: 1.00977, shift
//       0.00977, sigma 0.03906 (summary 3906.25 -> 3906).
//   p3: VX = -2^-6, RJAC = 2.89: occupancy 1 - 2^-7 = 0.9921875, sigma 1.7
//       listed as 0.999999 (1.00000 in F8.5 and F10.5, 999 in the summary).
TEST(Atom_Shifts, BasicSlotsMoveAndListWithLayerFactorsAndCappedSigmas) {
    KESTREL_REQUIRE_SHIFT_RULE();
    Shift_Job j;
    auto& st = j.st();
    st.r.run.R_at = 0.5f;
    st.r.run.Rpa = 1;
    st.r.phase[0].Nat = 2;
    st.r.phase[0].Layer_Axis = 3;
    st.kept.structure[0].Cell.Lengths = {5.0f, 5.0f, 20.0f};
    Atom_Entry& fe = atom(j, 1, "Fe1", {0.1f, 0.2f, 0.05f, 0.5f, 1.0f});
    fe.Mult = 4;
    fe.Spc = 1;
    refine(fe, 1, 1, 1.0f);
    refine(fe, 3, 2, 1.0f);
    refine(fe, 5, 3, 1.0f);
    Atom_Entry& o = atom(j, 2, "O1", {0.3f, 0.25f, 0.0f, 1.0f, 0.5f});
    o.Mult = 2;
    o.Spc = 1;
    refine(o, 1, 1, -1.0f);
    j.solution(1, 0.001953125f, 1.0f / 1048576.0f);
    j.solution(2, 0.0009765625f, 1.0f / 262144.0f);
    j.solution(3, -0.015625f, 2.89f);
    list_phase(j, Phase_Classes{});

    EXPECT_FLOAT_EQ(slot(fe, 1), 0.1f + 0.0009765625f);
    EXPECT_FLOAT_EQ(slot(o, 1), 0.3f - 0.0009765625f);
    EXPECT_FLOAT_EQ(slot(fe, 3), 0.05f + 0.00048828125f);  // stored fractional, not scaled
    EXPECT_FLOAT_EQ(slot(fe, 5), 0.9921875f);
    // Recorded from the positive multiplier; the occupancy's sigma uncapped.
    const auto& a = j.job->arrays;
    EXPECT_FLOAT_EQ(a.VALX.data[1], 0.1f + 0.0009765625f);
    EXPECT_FLOAT_EQ(a.SVALX.data[1], 0.0009765625f);
    EXPECT_FLOAT_EQ(a.DVX.data[0], 0.0009765625f);
    EXPECT_NEAR(a.SVALX.data[3], 1.7f, 1e-6f);

    const std::string z3 = " 0.00000 0.00000 0.00000";
    expect_lines(j.lines(Listing_Unit),
                 {" => New parameters, shifts, and standard deviations", "",
                  " Atom        x       dx      sx       y       dy      sy       z       dz      sz       B       dB"
                  "      sB      occ.    docc.   socc.",
                  "",
                  " Fe1      0.10098 0.00098 0.00098  0.20000 0.00000 0.00000  1.00977 0.00977 0.03906  0.50000 "
                  "0.00000 0.00000  0.99219-0.00781 1.00000",
                  " O1       0.29902-0.00098 0.00098  0.25000 0.00000 0.00000 " + z3 + "  1.00000 0.00000 0.00000 "
                  " 0.50000 0.00000 0.00000"});
    expect_lines(j.lines(Summary_Unit),
                 {"", " ==> ATOM PARAMETERS:", "",
                  "  Name      x     sx       y     sy       z      sz      B   sB   occ. socc.  Mult",
                  " Fe1     0.10098(  97)  0.20000(   0)  1.00977(3906)  0.500(  0)  0.992(999)    4",
                  " O1      0.29902(  97)  0.25000(   0)  0.00000(   0)  1.000(  0)  0.500(  0)    2"});
    expect_lines(j.lines(Parameter_Unit),
                 {"ATOM Fe1      0.10098   0.20000   0.05049   0.50000   0.99219  0  0    1",
                  "SIGM        0.00098   0.00000   0.00195   0.00000   1.00000",
                  "ATOM O1       0.29902   0.25000   0.00000   1.00000   0.50000  0  0    1",
                  "SIGM        0.00098   0.00000   0.00000   0.00000   0.00000"});
}

// A cycle that is neither listed nor summarised moves the values and
// writes nothing; the parameter file needs the summary and Rpa > 0.
TEST(Atom_Shifts, UnlistedCycleMovesValuesOnly) {
    KESTREL_REQUIRE_SHIFT_RULE();
    Shift_Job j;
    j.st().r.run.Rpa = 1;
    j.st().r.phase[0].Nat = 1;
    Atom_Entry& a = atom(j, 1, "Si", {0.125f});
    refine(a, 1, 1, 2.0f);
    j.solution(1, 0.0625f, 0.0f);
    j.call.list_out = j.call.list_sum = false;
    list_phase(j, Phase_Classes{}, true);
    EXPECT_FLOAT_EQ(slot(a, 1), 0.25f);  // 0.125 + 2 x 1 x 0.0625
    EXPECT_TRUE(j.lines(Listing_Unit).empty());
    EXPECT_TRUE(j.lines(Summary_Unit).empty());
    EXPECT_TRUE(j.lines(Parameter_Unit).empty());
}

// Betas move with R_an (0.5; R_at = 1 shows a wrong family) and are not
// capped: B11 = 0.0025 + 2^-11 = 0.00298828 (29.9 x 1e-4), sigma 2^-12 =
// 0.000244 (2.4 x 1e-4).
TEST(Atom_Shifts, AnisotropicBetas) {
    KESTREL_REQUIRE_SHIFT_RULE();
    Shift_Job j;
    j.st().r.run.R_an = 0.5f;
    j.st().r.phase[0].Nat = 1;
    Atom_Entry& a = atom(j, 1, "Ba1", {});
    const float betas[] = {0.0025f, 0.003f, 0.004f, 0.0005f, 0.0f, -0.0002f};
    for (int s = 13; s <= 18; ++s) slot(a, s) = betas[s - 13];
    refine(a, 13, 1, 1.0f);
    j.solution(1, 0.0009765625f, 1.0f / 16777216.0f);
    Atom_Anisotropic_Shifts(*j.job, j.call, 1, Phase_Classes{});
    // The betas' lines, then (the cycle being summarised) the atom's
    // eigen-analysis.
    const Lines out = j.lines(Listing_Unit);
    ASSERT_GE(out.size(), 7u);
    expect_lines(Lines(out.begin(), out.begin() + 5),
                 {"", " Atom         B11      DB11      SB11       B22      DB22      SB22       B33      DB33      SB33",
                  "              B12      DB12      SB12       B13      DB13      SB13       B23      DB23      SB23",
                  " Ba1     0.002988  0.000488  0.000244  0.003000  0.000000  0.000000  0.004000  0.000000  0.000000",
                  "         0.000500  0.000000  0.000000  0.000000  0.000000  0.000000 -0.000200  0.000000  0.000000"});
    EXPECT_EQ(out[6], "    U-Eigen Value (A**2) ----      Eigen vector(Orth. syst.)");
    expect_lines(j.lines(Summary_Unit),
                 {"", " =>   Anisotropic Betas*1E04", "",
                  " Name        B11     B22     B33     B12     B13     B23  ",
                  "            sB11    sB22    sB33    sB12    sB13    sB23  ", "",
                  " Ba1        29.9    30.0    40.0     5.0     0.0    -2.0",
                  "             2.4     0.0     0.0     0.0     0.0     0.0"});
}

// Rigid bodies (values only): orientation angles and internal coordinates
// in degrees when DEG is 1 or more (x 57.29577951308232: 0.5 rad = 28.648,
// 1 rad = 57.296, 0.25 rad = 14.324), slots 10 only for KIND 2, nothing of
// the internal coordinates for KIND 5, everything as stored for DEG 0;
// LAYER_A with a = 10 scales Xo except in the listing of DEG 0.
TEST(Atom_Shifts, RigidBodyDegreesKindsAndLayerFactor) {
    Shift_Job j;
    auto& st = j.st();
    st.r.phase[0].Jbt = 4;
    st.r.phase[0].Nat = 3;
    st.r.phase[0].Layer_Axis = 1;
    st.kept.structure[0].Cell.Lengths = {10.0f, 5.0f, 5.0f};
    Atom_Entry& c1 = atom(j, 1, "C1", {});
    c1.Vek = 1;  // DEG
    c1.Mag = 2;  // KIND
    const float c1_slots[] = {0.5f, 1.0f, 1.5f, 0.25f, 2.0f, 0.1f, 0.2f, 0.3f, 0.5f};
    for (int s = 7; s <= 15; ++s) slot(c1, s) = c1_slots[s - 7];
    Atom_Entry& c2 = atom(j, 2, "C2", {});
    c2.Vek = 1;
    c2.Mag = 5;
    Atom_Entry& c3 = atom(j, 3, "C3", {});
    c3.Vek = 0;
    c3.Mag = 5;
    const float c3_slots[] = {0.5f, 1.0f, 1.0f, 2.0f, 3.0f, 0.4f, 0.5f, 0.6f, 0.7f};
    for (int s = 7; s <= 15; ++s) slot(c3, s) = c3_slots[s - 7];
    list_phase(j, Phase_Classes{}, true);

    const std::string z3 = " 0.00000 0.00000 0.00000", basic = z3 + " " + z3 + " " + z3 + " " + z3 + " " + z3;
    const std::string d0 = "   0.000   0.000   0.000";
    const std::string f6z = "  0.000000  0.000000";
    expect_lines(j.lines(Listing_Unit),
                 {" => New parameters, shifts, and standard deviations", "",
                  " Atom        x1     dx1     sx1       y2     dy2     sy2       z3     dz3     sz3       b4     db4"
                  "     sb4     o5     do5     so5",
                  "          Thet7     dP7     sT7     Phi8     dP8     sP8",
                  " C1      " + basic, "           28.648   0.000   0.000   57.296   0.000   0.000",
                  " C2      " + basic, "         " + d0 + " " + d0,
                  " C3      " + basic, "          0.50000 0.00000 0.00000  1.00000 0.00000 0.00000",
                  "", " Atom        r9       dr9       sr9     the10      dt10      st10     phi11      dP11      sP11",
                  "           Xo12      dX12      sX12      Yo13      dY13      sY13      Zo14      dZ14      sZ14",
                  "          Chi15      dC15      sC15", "",
                  " C1      1.500000" + f6z + "    14.324     0.000     0.000     2.000     0.000     0.000",
                  "         1.000000" + f6z + "  0.200000" + f6z + "  0.300000" + f6z,
                  "           28.648     0.000     0.000",
                  " C3      1.000000" + f6z + "  2.000000" + f6z + "  3.000000" + f6z,
                  "         0.400000" + f6z + "  0.500000" + f6z + "  0.600000" + f6z,
                  "         0.700000" + f6z});
    const std::string s0 = " 0.00000(   0) ", b0 = " 0.000(  0) ", basic_sum = s0 + s0 + s0 + b0 + b0 + "   0";
    expect_lines(j.lines(Summary_Unit),
                 {"", "   ==> ATOM PARAMETERS (Rigid Body description) :", "",
                  "  Name      x1      sx1     y2    sy2      z3    sz3     b4  sb4    o5   so5   Mult",
                  "            Thet7   sT7    Phi8   sP8",
                  " C1     " + basic_sum, "          28.648(   0)   57.296(   0) ",
                  " C2     " + basic_sum, "           0.000(   0)    0.000(   0) ",
                  " C3     " + basic_sum, "         0.50000(   0)  1.00000(   0) ",
                  "", " =>  Rigid Body parameters (internal coordinates, Xo,Yo,Zo and CHI_RGB):", "",
                  " Name     r9     the10     phi11      Xo12      Yo13      Zo14     Chi15",
                  "         sr9      sr10      sp11      sX12      sY13      sZ14      sC15", "",
                  " C1       1.50000   0.00000    14.324     0.000     2.000     0.000",
                  "          1.00000   0.00000   0.20000   0.00000   0.30000   0.00000    28.648     0.000",
                  " C3       1.00000   2.00000   3.00000   4.00000   0.50000   0.60000",
                  "          0.70000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000"});
}

// Angles in degrees carry their shift and standard deviation along: Thet
// (slot 7, R_at = 1) and Chi (slot 15, R_an = 0.5) of a body with DEG 1,
// both on parameter 1 with VX = 2^-4 and RJAC = 2^-8 (sigma 2^-4).
//   Thet: 1 + 2^-4 rad = 60.877 deg, shift and sigma 3.581 deg; summary
//   sigma 0.0625 x 57295.78 = 3580.99 -> 3580.
//   Chi: 0.5 + 2^-5 rad = 30.438 deg, shift 1.790, sigma 3.581 (not halved).
TEST(Atom_Shifts, RigidBodyAnglesShiftInDegrees) {
    KESTREL_REQUIRE_SHIFT_RULE();
    Shift_Job j;
    j.st().r.run.R_an = 0.5f;
    j.st().r.phase[0].Jbt = 4;
    j.st().r.phase[0].Nat = 1;
    Atom_Entry& c = atom(j, 1, "C1", {});
    c.Vek = 1;
    c.Mag = 1;
    slot(c, 7) = 1.0f;
    slot(c, 15) = 0.5f;
    refine(c, 7, 1, 1.0f);
    refine(c, 15, 1, 1.0f);
    j.solution(1, 0.0625f, 1.0f / 256.0f);
    j.call.list_sum = false;
    Atom_Basic_Shifts(*j.job, j.call, 1, Phase_Classes{});
    Atom_Anisotropic_Shifts(*j.job, j.call, 1, Phase_Classes{});
    const Lines out = j.lines(Listing_Unit);
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out[1], "           60.877   3.581   3.581    0.000   0.000   0.000");
    EXPECT_EQ(out[9], "           30.438     1.790     3.581");
    j.call.list_out = false;
    j.call.list_sum = true;
    j.call.Param_Done.assign(test::Shift_Job_Parameters, 0);
    j.solution(1, 0.0f, 1.0f / 256.0f);
    Atom_Basic_Shifts(*j.job, j.call, 1, Phase_Classes{});
    const Lines sum = j.lines(Summary_Unit);
    ASSERT_EQ(sum.size(), 2u);
    EXPECT_EQ(sum[1], "          60.877(3580)    0.000(   0) ");
}

// Displacement waves: every set of an atom listed in order, at most the six
// sets the 64 slots hold (a count of 7 would read slots 61 to 67); an atom
// without sets still lists set 1. Real Dx of set w is 0.01 w.
TEST(Atom_Shifts, DisplacementWaveSetsStayInsideTheSlots) {
    Shift_Job j;
    auto& st = j.st();
    st.r.phase[0].Jbt = 15;
    st.r.phase[0].DepMat = 1;
    st.r.phase[0].Nat = 2;
    Atom_Entry& w1 = atom(j, 1, "W1", {});
    w1.Nki = 7;
    for (int w = 1; w <= 6; ++w) slot(w1, 19 + 7 * (w - 1)) = 0.01f * static_cast<float>(w);
    Atom_Entry& w2 = atom(j, 2, "W2", {});
    w2.Nki = 0;
    slot(w2, 25) = 0.5f;  // its phase DPhas
    Atom_Wave_Shifts(*j.job, j.call, 1, Phase_Classes{});

    const std::string z3 = " 0.00000 0.00000 0.00000 ", tail7 = "  <-- imaginary component+phase";
    const std::string zs = " 0.00000(   0) ", tail8 = " <-- imaginary components";
    Lines out = {"", "", " => Atomic Displacement parameters, shifts, and standard deviations", "",
                 " Atom      Dx     dDx    sDx     Dy     dDy    sDy     Dz     dDz    sDz         DPhas  dDPhas sDPhas"};
    Lines sum = {"", " ==> Atomic Displacement parameters:", "",
                 "  Name     Dx    sDx    Dy    sDy    Dz    sDz    sD     DPhas   sDPhas", ""};
    const char* dx[] = {"0.01000", "0.02000", "0.03000", "0.04000", "0.05000", "0.06000"};
    for (int w = 1; w <= 6; ++w) {
        // The group's closing 1X writes nothing at the end of a record.
        const std::string real = std::string(" ") + dx[w - 1] + " 0.00000 0.00000 " + z3 + z3.substr(0, 24);
        out.push_back((w == 1 ? " W1      " : "         ") + real);
        out.push_back((w == 1 ? "       " : "         ") + z3 + z3 + z3 + z3 + tail7);
        sum.push_back(std::string(" W1       ") + dx[w - 1] + "(   0) " + zs + zs);
        sum.push_back(std::string(w == 1 ? "         " : "       ") + zs + zs + zs + zs + tail8);
    }
    out.push_back(" W2      " + z3 + z3 + z3.substr(0, 24));
    out.push_back("       " + z3 + z3 + z3 + " 0.50000 0.00000 0.00000 " + tail7);
    sum.push_back(" W2      " + zs + zs + zs);
    sum.push_back("         " + zs + zs + zs + " 0.50000(   0) " + tail8);
    expect_lines(j.lines(Listing_Unit), out);
    expect_lines(j.lines(Summary_Unit), sum);
}

}  // namespace
}  // namespace kestrel::engine
