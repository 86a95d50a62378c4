// SPDX-License-Identifier: GPL-3.0-or-later
// The outputs built on the form factors: the magnetic structure-factor file
// and the merged reflection list of a phase (lines written by hand from
// their layouts, interaction vectors by hand), the spin density grid against
// a direct numpy synthesis (tools/engine/form_factors_reference.py), and the
// listing of moment coefficients.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/reflection_list.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/structure_factors/form_factors.hpp"
#include "kestrel/engine/structure_factors/species.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;

namespace {

// The result is cut at 511 characters by the fixed buffer, which is ample for the longest line
// built here, a 205-character structure-factor row. The arguments are not checked against the
// format, so doubles must go to %f and ints to %d.
std::string fmt(const char* f, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

// Trailing blanks and carriage returns are dropped from each line, so lengths and texts compared
// through this helper say nothing about the padding at the end of a line. A test that cares about
// padding has to look at the raw bytes of the file.
Lines file_lines(const Scratch_Dir& dir, const std::string& name) {
    std::istringstream in(dir.read(name));
    Lines out;
    for (std::string l; std::getline(in, l);) {
        while (!l.empty() && (l.back() == ' ' || l.back() == '\r')) l.pop_back();
        out.push_back(l);
    }
    return out;
}

// Trims an expected line the way file_lines trims the one read back; both sides need it before
// they can be compared.
std::string rstrip(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A magnetic phase with three reflections of pattern 1 (and one of phase 2).
struct Mstf_Job {
    std::unique_ptr<Engine_Job> job;
    explicit Mstf_Job(int patterns = 1) : job(small_job(patterns, 10, 5, 3)) {
        Allocate_Dynamic_Arrays(*job);
        // This code is the stem of the output names: the tests read mj_ph1.mstf and mj1.hkl. It
        // sits in the engine session, not in the job, so each test that looks for files sets its
        // own.
        engine_session().files.Control_Code = "mj";
        auto& st = job->state;
        kestrel::crystal::Build_Crystal_Cell({5, 6, 7}, {90, 90, 90}, st.kept.structure[0].Cell);
        // Two phases are declared so that the fourth row, which belongs to phase 2, has to be left
        // out of the files of phase 1.
        st.r.run.Nph = 2;
        auto& pc = st.r.phase[0];
        pc.Isy = 1;
        pc.Save_Mag_Strf = 1;
        pc.Nvk = 1;
        pc.Phase_Name = "Test phase";
        // With k = (0.5, 0, 0), a row with n = 1 lies at Q = (h + 0.5, k, l); the reflection 1 0 0
        // becomes (1.5, 0, 0).
        st.r.vectors[0].Value = {{0.5f, 0.0f, 0.0f}};
        struct R {
            int h, k, l, phase, n, mult;
            float ff, obs, pos;
        };
        // The first two rows are 0.0005 apart in position and are expected to merge in the
        // reflection list: multiplicity 2 + 2 = 4, calculated 10 + 10.005 = 20.005, observed 9 +
        // 9.5 = 18.5. The third row is far enough away to stay single.
        const R rows[4] = {{1, 0, 0, 1, 1, 2, 10.0f, 9.0f, 20.0f},
                           {0, 1, 0, 1, 1, 2, 10.005f, 9.5f, 20.0005f},
                           {0, 0, 1, 1, 1, 4, 4.0f, 5.0f, 30.0f},
                           {1, 1, 1, 2, 0, 8, 7.0f, 7.0f, 40.0f}};
        for (int r = 0; r < 4; ++r) {
            const R& x = rows[r];
            Reflection_At(job->arrays.IREFS, r, 0) = *Encode_Reflection_Code(x.h, x.k, x.l, 0, x.phase);
            Reflection_At(job->arrays.IHKL, r, 0) = x.n;
            Reflection_At(job->arrays.MLT, r, 0) = x.mult;
            Reflection_At(job->arrays.FF, r, 0) = x.ff;
            Reflection_At(job->arrays.BSFA, r, 0) = x.obs;
            REFS_at(job->arrays.REFS, r, 1, 0) = x.pos;
            // d of h + k: 1 / |(h + 0.5) / a, k / b, l / c|.
            const double qa = (x.h + 0.5 * (x.n == 1)) / 5.0, qb = x.k / 6.0, qc = x.l / 7.0;
            // The plain sum of squares holds because all cell angles are 90 degrees. For 1 0 0
            // with n = 1, qa = 1.5 / 5 = 0.3 and d = 3.3333.
            REFS_at(job->arrays.REFS, r, 3, 0) = float(1.0 / std::sqrt(qa * qa + qb * qb + qc * qc));
        }
        // The row number counts from 1 here, while Reflection_At above counts from 0, so these are
        // the vectors of 1 0 0 and 0 1 0. Each pair is the real and imaginary part of one
        // component.
        Store_Mhv(*job, 1, 1, {{{1.0f, 0.5f}, {2.0f, -1.0f}, {3.0f, 0.25f}}});
        Store_Mhv(*job, 1, 2, {{{0.5f, 0.0f}, {1.0f, 0.0f}, {0.0f, 2.0f}}});
        // Pattern 2's calculation of the same rows does not reach pattern 1's file.
    }
};

TEST(Write_Magnetic_Strf, WritesInteractionVectorsAndMergedList) {
    Scratch_Dir dir;
    Message_Capture cap;
    Mstf_Job m;
    Write_Magnetic_Strf(*m.job, 1, 4, 1);
    const Lines mstf = file_lines(dir, "mj_ph1.mstf");
    // Five heading lines and the three rows of phase 1.
    ASSERT_EQ(mstf.size(), 8u);
    EXPECT_EQ(mstf[0], "   Magnetic structure factor and Magnetic Interaction vector from Kestrel");
    // Read from the raw bytes: the text compared above has 73 characters, so the line carries two
    // more before its newline.
    EXPECT_EQ(dir.read("mj_ph1.mstf").find('\n'), 75u);
    EXPECT_EQ(mstf[3].size(), 191u);
    EXPECT_EQ(mstf[4].size(), 205u);
    // Row 1: Q = (1.5, 0, 0) along a: the a component goes, b and c stay.
    const double d1 = 5.0 / 1.5;
    // Order of the fields: indices, Q, real and imaginary parts of the full vector, real and
    // imaginary parts of the perpendicular one, d. Q is along a, so only the a components 1.0 and
    // 0.5 turn to zero.
    EXPECT_EQ(mstf[5], fmt("%4d%4d%4d%4d  %9.4f%9.4f%9.4f%12.5f%12.5f%12.5f%12.5f%12.5f%12.5f  "
                           "%12.5f%12.5f%12.5f%12.5f%12.5f%12.5f  %12.5f",
                           1, 0, 0, 1, 1.5, 0.0, 0.0, 1.0, 2.0, 3.0, 0.5, -1.0, 0.25, 0.0, 2.0, 3.0, 0.0, -1.0,
                           0.25, d1));
    // Row 2: Q = (0.5, 1, 0): Cartesian (0.1, 1/6, 0); M_perp = M - (M.e) e.
    {
        // The length n of q also gives the last field, d = 1 / n, about 5.145.
        const double q[3] = {0.1, 1.0 / 6.0, 0.0}, n = std::hypot(q[0], q[1]);
        const double e[3] = {q[0] / n, q[1] / n, 0.0};
        const double Mr[3] = {0.5, 1.0, 0.0}, Mi[3] = {0.0, 0.0, 2.0};
        const double pr = Mr[0] * e[0] + Mr[1] * e[1], pi = Mi[0] * e[0] + Mi[1] * e[1];
        // Here e is about (0.5145, 0.8575, 0) and the real part along it 1.1147, which leaves
        // (-0.0735, 0.0441, 0). The imaginary part is along c, perpendicular to Q, and stays
        // whole.
        const double want[17] = {0.5, 1.0, 0.0, 0.5, 1.0, 0.0, 0.0, 0.0, 2.0, Mr[0] - pr * e[0], Mr[1] - pr * e[1],
                                 0.0, Mi[0] - pi * e[0], Mi[1] - pi * e[1], 2.0, 1.0 / n};
        const std::string& row = mstf[6];
        ASSERT_EQ(row.size(), 205u);
        EXPECT_EQ(row.substr(0, 16), "   0   1   0   1");
        // The fields after the indices: 3F9.4, 6F12.5, 2X, 6F12.5, 2X, F12.5.
        std::size_t at = 18;
        for (int f = 0; f < 16; ++f) {
            const std::size_t w = f < 3 ? 9 : 12;
            // The two-blank gaps come before fields 9 and 15, so those start at columns 119 and
            // 193, and the last field ends at 205, the row length asserted above.
            if (f == 9 || f == 15) at += 2;
            // Compared as numbers because five printed decimals already round by up to 5e-6, and
            // the last digit could differ from a text made here.
            EXPECT_NEAR(std::stod(row.substr(at, w)), want[f], 1e-5) << "field " << f;
            at += w;
        }
    }
    // The reflection list: rows 1 and 2 merge (indices of the member that
    // comes last after ordering by F2), row 3 stands alone; RF2 =
    // 100 (|20.005 - 18.5| + |4 - 5|) / 23.5 = 10.66.
    const Lines hkl = file_lines(dir, "mj1.hkl");
    // Stands for the blank columns after d. Both sides are trimmed, so its width has no effect on
    // the comparison.
    const std::string blank17(17, ' ');
    expect_lines(hkl, {"! Phase No:   1 Test phase",
                       "       2       0    0.00 RF2 = Sum{|F2obs-F2cal|}/Sum{F2obs} =  10.66",
                       " Number of propagation vectors:  1",
                       "          Kx        Ky        Kz",
                       "  1     0.50000   0.00000   0.00000",
                       "   h   k   l   n  Mult      F2(obs)       F2(calc)      Qx     Qy      Qz     d-spacing",
                       rstrip(fmt("%4d%4d%4d%4d%5d%14.3f%14.3f  %8.4f%8.4f%8.4f%12.5f   %s", 1, 0, 0, 1, 4, 18.5,
                                  20.005, 1.5, 0.0, 0.0, d1, blank17.c_str())),
                       rstrip(fmt("%4d%4d%4d%4d%5d%14.3f%14.3f  %8.4f%8.4f%8.4f%12.5f   %s", 0, 0, 1, 1, 4, 5.0,
                                  4.0, 0.5, 0.0, 1.0, 1.0 / std::hypot(0.1, 1.0 / 7.0), blank17.c_str()))});
}

TEST(Write_Magnetic_Strf, AFailedOpenOfTheStructureFactorFileIsReported) {
    Scratch_Dir dir;
    Message_Capture cap;
    Mstf_Job m;
    // A directory that already has the file's name makes opening it for writing fail.
    std::filesystem::create_directory(dir.path() / "mj_ph1.mstf");
    Write_Magnetic_Strf(*m.job, 1, 4, 1);
    bool reported = false;
    for (const auto& l : cap.lines) reported = reported || l.find("Error opening file: mj_ph1.mstf") != std::string::npos;
    EXPECT_TRUE(reported);
    EXPECT_EQ(file_lines(dir, "mj1.hkl").size(), 8u);  // the list is still written
}

TEST(Write_Magnetic_Strf, KeepsThePatternsApart) {
    // Pattern 2's calculation of row 1 comes after pattern 1's: the file of
    // pattern 1 still lists pattern 1's vector.
    Scratch_Dir dir;
    Message_Capture cap;
    // Two patterns, so that a vector can be stored for pattern 2 under the same row number.
    Mstf_Job m(2);
    Store_Mhv(*m.job, 2, 1, {{{9.0f, 9.0f}, {9.0f, 9.0f}, {9.0f, 9.0f}}});
    Write_Magnetic_Strf(*m.job, 1, 4, 1);
    const Lines mstf = file_lines(dir, "mj_ph1.mstf");
    ASSERT_GE(mstf.size(), 6u);
    // Columns 45 to 80 are the three real parts of the full vector; values of 9 here would mean
    // that pattern 2 had overwritten them.
    EXPECT_EQ(mstf[5].substr(45, 36), "     1.00000     2.00000     3.00000");
}

TEST(Spin_Density_Map, EqualsDirectSynthesis) {
    Scratch_Dir dir;
    Message_Capture cap;
    auto job = small_job(1, 10, 1500, 3);
    engine_session().files.Control_Code = "sd";
    auto& st = job->state;
    auto& ps = st.kept.structure[0];
    kestrel::crystal::Build_Crystal_Cell({4, 4, 4}, {90, 90, 90}, ps.Cell);
    kestrel::symmetry::Set_SpaceGroup("P 1", ps.Group);
    auto& pc = st.r.phase[0];
    pc.Nat = 2;
    pc.Nsym = 1;
    pc.Cen = 1;
    st.r.symmetry[0].Operator_Code[0] = 1;
    // The coefficients, positions, weights and cell must stay the ones behind the stored reference
    // values; a change to any of them needs spin_density.txt made anew.
    const float j0[7] = {0.3972f, 13.2442f, 0.6295f, 4.9034f, -0.0314f, 0.3496f, 0.0044f};
    for (int i = 0; i < 7; ++i) st.r.species[0].Slot[1].Coeff[static_cast<std::size_t>(i)] = j0[i];
    const float pos[2][3] = {{0.1f, 0.2f, 0.3f}, {0.6f, 0.55f, 0.8f}};
    const float w0[2] = {2.0f, -1.0f};
    for (int j = 0; j < 2; ++j) {
        Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(j)];
        a.Typ = "MPOL";
        for (int i = 0; i < 3; ++i) a.Atom_Value[static_cast<std::size_t>(i)] = pos[j][i];
        a.Atom_Value[3] = 0.4f;
        a.Atom_Value[4] = 1.0f;
        a.Atom_Value[18] = w0[j];
        Set_Species_Index(a, 1, 0, -1);
        Set_Species_Index(a, 1, 1, -2);
    }
    Spin_Density_Map(*job, 1, 1, 0);
    const std::string bytes = dir.read("sd_dens.pgrid");
    // A 152-byte header is followed by one 4-byte float for each point of a 32 x 32 x 32 grid,
    // 131224 bytes in all. The reads below rely on this size.
    ASSERT_EQ(bytes.size(), 152u + 4u * 32 * 32 * 32);
    // Whether the generated list holds 000 (its F000/V is then placed too).
    std::vector<kestrel::crystal::Reflection> refs(1500);
    int n = 0;
    kestrel::crystal::Generate_Reflections_Refl(ps.Cell, ps.Group, true, 0.0f, 1.0f, "s", n, refs);
    bool has000 = false;
    // The reference values are without the 000 term. That term is the same at every point, so it
    // is a single offset, added only if the list contains 000.
    for (int r = 0; r < n; ++r) has000 = has000 || (refs[r].H[0] == 0 && refs[r].H[1] == 0 && refs[r].H[2] == 0);
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/form_factors/spin_density.txt");
    double f000 = 0.0;
    int checked = 0;
    for (std::string l; std::getline(in, l);) {
        // The number starts after the eight characters of the tag and one separator. This line has
        // to come before the data rows, which use the value as soon as they are read.
        if (l.rfind("# F000/V", 0) == 0) f000 = std::stod(l.substr(9));
        if (l.empty() || l[0] == '#') continue;
        std::istringstream s(l);
        int i, j, k;
        double want;
        s >> i >> j >> k >> want;
        float got;
        // The first index runs fastest: point (1, 2, 3) is element 1 + 32 * (2 + 96) = 3137, at
        // byte 152 + 12548 = 12700. Copying the bytes avoids reading a float through an unaligned
        // pointer.
        std::memcpy(&got, bytes.data() + 152 + 4 * (i + 32 * (j + 32 * k)), 4);
        EXPECT_NEAR(got, want + (has000 ? f000 : 0.0), 2e-5 + 1e-4 * std::abs(want)) << i << " " << j << " " << k;
        ++checked;
    }
    // If the reference file could not be opened, the loop would not run and nothing would be
    // compared; the count turns that into a failure.
    EXPECT_EQ(checked, 5);
}

TEST(Spin_Density_Map, NoFileWithoutItsGrids) {
    // Each pass has its own directory, message capture and job, so neither a file nor a message
    // from the first can affect the second.
    for (const std::string failing : {"RHO", "W"}) {
        Scratch_Dir dir;
        Message_Capture cap;
        auto job = small_job(1, 10, 200, 3);
        engine_session().files.Control_Code = "sd";
        auto& ps = job->state.kept.structure[0];
        kestrel::crystal::Build_Crystal_Cell({4, 4, 4}, {90, 90, 90}, ps.Cell);
        kestrel::symmetry::Set_SpaceGroup("P 1", ps.Group);
        // The hook is given an array's name and reports a fault for the chosen one only, which
        // picks the allocation that fails.
        job->allocation_fault = [&](std::string_view name) { return name == failing; };
        Spin_Density_Map(*job, 1, 1, 0);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "sd_dens.pgrid")) << failing;
        // Must be an ASSERT, since back() on an empty list is undefined.
        ASSERT_FALSE(cap.lines.empty());
        EXPECT_NE(cap.lines.back().find(failing == "RHO" ? "RHO array" : "Re[RHO]"), std::string::npos);
    }
}

TEST(Write_Moment_Revavuz_Coeffs, ListsCrystallographicComponents) {
    Scratch_Dir dir;
    auto job = small_job(1);
    auto& st = job->state;
    kestrel::crystal::Build_Crystal_Cell({5, 6, 7}, {90, 110, 90}, st.kept.structure[0].Cell);
    // The cell is held in two places, as the built cell above and as these parameters, and the two
    // have to agree.
    st.r.phase_pattern[0][0].Cell_Parameters = {5, 6, 7, 90, 110, 90};
    st.r.phase[0].Nat = 2;
    auto& a = st.r.atoms[0];
    a.Atom = "Mn1";
    // Rm 2 along x (theta 90, phi 0); Im 1 along z.
    a.Atom_Value[5] = 2.0f;
    a.Atom_Value[6] = 0.0f;
    a.Atom_Value[7] = 90.0f;
    a.Atom_Value[8] = 1.0f;
    a.Atom_Value[10] = 0.0f;
    a.Atom_Value[11] = 0.25f;
    auto& b = st.r.atoms[1];
    b.Atom = "Mn2";
    // The a component is 200000 / sin(110°), about 212835.55, which needs 11 characters with four
    // decimals.
    b.Atom_Value[5] = 200000.0f;  // too wide for F10.4
    b.Atom_Value[7] = 90.0f;
    ASSERT_EQ(kestrel::core::unit_open(Listing_Unit, "l.out", kestrel::core::Open_Status::Replace,
                                       kestrel::core::Open_Action::Write),
              0);
    Write_Moment_Revavuz_Coeffs(*job, 1, 1, 0);
    // Closed before the listing is read back, so that all buffered output is in the file.
    kestrel::core::unit_close(Listing_Unit);
    // Components along unit vectors of the axes: x = a sin(beta) + z-part of c... V = L (Orth_Cr V_cart).
    const auto& O = st.kept.structure[0].Cell.Orth_Cr_cel;
    double R[3], I[3];
    const double L3[3] = {5, 6, 7};
    for (int k = 0; k < 3; ++k) {
        // Column 0 of the matrix belongs to Cartesian x, where the real part 2 lies, and column 2
        // to z, where the imaginary part 1 lies. The axis length turns a fraction of the axis into
        // a component in moment units.
        R[k] = L3[k] * O(k, 0) * 2.0;
        I[k] = L3[k] * O(k, 2) * 1.0;
    }
    // A moment along x (perpendicular to b and c in the z // c frame) has a
    // component along a of 2 / sin(beta).
    EXPECT_NEAR(R[0], 2.0 / std::sin(110.0 * 3.141592653589793 / 180.0), 1e-5);
    // Copies Fortran's F10.4, which fills the field with asterisks when the number does not fit:
    // 2.0 gives "    2.0000", 200000.0 gives ten stars.
    auto f10 = [](double v) {
        const std::string t = fmt("%10.4f", v);
        return t.size() > 10 ? std::string(10, '*') : t;
    };
    std::string mn1 = "     Mn1   ", mn2 = "     Mn2   ";
    for (int k = 0; k < 3; ++k) mn1 += f10(R[k]);
    for (int k = 0; k < 3; ++k) mn1 += f10(I[k]);
    mn1 += f10(0.25);
    const Lines out = file_lines(dir, "l.out");
    ASSERT_EQ(out.size(), 7u);
    EXPECT_EQ(out[6].substr(0, 11), mn2);
    EXPECT_EQ(out[6].substr(11, 10), std::string(10, '*'));  // 2e5 / sin(beta) in F10.4
    // The label takes 11 characters and the seven fields 10 each, so an overflowing value has not
    // widened the row.
    EXPECT_EQ(out[6].size(), 81u);
    // The row of Mn2 is passed as its own expected text, since the checks above already cover its
    // label, first field and length; this call settles the headings and the row of Mn1.
    expect_lines(file_lines(dir, "l.out"),
                 {"", " => Crystallographic components of Revavuz Coefficients of Magnetic Moments", "",
                  "    Atom        Rx        Ry        Rz        Ix        Iy        Iz    Phase(mod 2pi)", "", mn1,
                  out[6]});
}

}  // namespace
