// SPDX-License-Identifier: GPL-3.0-or-later
// The integrated-intensity file of a phase: the header and its format
// repair, reflection slots from the top of the arrays, codes of absent
// reflections, F data turned into F^2, the statistics, and the stops of a
// bad header, an empty list and slots beyond the arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine_checks.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/reflections/intensity_file.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/reflections/regroup.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/setup/run_setup.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace kestrel::engine {
namespace {

using test::Scratch_Dir;
using test::Stop_Capture;
using test::Stopped;

// An I m -3 m phase (a = 4 A: h + k + l odd is absent) read from obs.int.
struct Int_Job {
    std::unique_ptr<Engine_Job> job;
    Scratch_Dir dir;
    Stop_Capture messages;
    explicit Int_Job(int max_reflx = 20, int points = 30) {
        job = test::small_job(1, points, max_reflx, 3, 4);
        Allocate_Dynamic_Arrays(*job);
        core::unit_open(Listing_Unit, "job.out", core::Open_Status::Unknown, core::Open_Action::Write);
        engine_session().files.Control_Code = "job";
        engine_session().files.Data_Codes[0] = "obs";
        auto& st = job->state;
        st.r.run.Nph = 1;
        st.r.pattern[0].Iwg = 0;
        st.r.phase_pattern[0][0].Irf = 4;
        st.r.phase_pattern[0][0].Jtyp = 1;
        auto& s = st.kept.structure[0];
        symmetry::Set_SpaceGroup("I m -3 m", s.Group);
        crystal::Build_Crystal_Cell({4.0f, 4.0f, 4.0f}, {90.0f, 90.0f, 90.0f}, s.Cell);
    }
    const Intensity_File_Phase_Data& data() const { return job->state.r.intensity.Phase[0][0]; }
    int top(int i) const { return job->dims.MaxREFLX - 1 - i; }  // 0-based slot of the i-th reflection
    Reflection_Code code(int i) const { return Decode_Reflection_Code(Reflection_At(job->arrays.IREFS, top(i), 0)); }
    float fobs(int i) const { return Reflection_At(job->arrays.FOBS, top(i), 0); }
    float sigm(int i) const { return Reflection_At(job->arrays.SIGM, top(i), 0); }
    int icod(int i) const { return Reflection_At(job->arrays.ICOD, top(i), 0); }
    std::string listing() {
        core::unit_close(Listing_Unit);
        return dir.read("job.out");
    }
    bool said(const std::string& text) const {
        for (const auto& l : messages.lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

const char* const Header = "! Lambda itypd ipow Polarp Polarm UB_mat Ext read_strf\n";

TEST(Intensity_File, SingleCrystalSquaredStructureFactors) {
    Int_Job g;
    // A note before the format line is passed over; the format has two of
    // the five real fields and is repaired.
    g.dir.write("obs.int", std::string("Test data\nnote\n   (3i4,2f10.2,i4)\n") + Header +
                               "  1.5406  0  0  0.0  0.0  0  7  0\n"
                               "   1   1   0    100.00      5.00   1\n"
                               "! a comment\n"
                               "   1   0   0     50.00      2.00   1\n"
                               "   2   0   0     64.00      0.00   1\n"
                               "   0   0   0      0.00      0.00   0\n"
                               "   3   1   0     10.00      1.00   1\n");
    Read_Intensity_File(*g.job, 1, 1);
    const auto& h = g.job->state.r.intensity.Header;
    EXPECT_EQ(h.Format, "(3i4,2f10.2,i4,3f8.0)");
    EXPECT_EQ(h.F_Field_Count, 2);
    // (3i4,2f10.2,i4): 12 + 20 + 4 columns.
    EXPECT_EQ(h.Info_Column, 37);
    EXPECT_EQ(h.Ext, 0);  // 7 is outside 0..4
    EXPECT_TRUE(g.said("WARNING: For integrated intensity data the program expect to read 3 final real numbers"));
    EXPECT_TRUE(g.said("WARNING: The format has been changed accordingly to: (3i4,2f10.2,i4,3f8.0)"));
    // The three reflections before 0 0 0, from the top slot down.
    const auto& d = g.data();
    ASSERT_EQ(d.Nref_Read, 3);
    const int want[3][3] = {{1, 1, 0}, {1, 0, 0}, {2, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g.code(i).h, want[i][0]);
        EXPECT_EQ(g.code(i).k, want[i][1]);
        EXPECT_EQ(g.code(i).l, want[i][2]);
        EXPECT_EQ(g.code(i).phase, 1);
        // s = |h| / (2a).
        const double q = std::sqrt(double(want[i][0] * want[i][0] + want[i][1] * want[i][1]));
        EXPECT_NEAR(REFS_at(g.job->arrays.REFS, g.top(i), Refs_D, 0), q / 8.0, 1e-6);
    }
    // (1 0 0) is absent in I m -3 m: code 0, listed, left out of the sums.
    EXPECT_EQ(g.icod(0), 1);
    EXPECT_EQ(g.icod(1), 0);
    EXPECT_EQ(g.icod(2), 1);
    EXPECT_FLOAT_EQ(g.sigm(2), 2.0f);  // a zero sigma becomes 2
    // Nobs 2; SumF2 = 164; SumF2w = (100/5)^2 + (64/2)^2 = 1424;
    // MeanVariance = (25 + 4)/2; SumF = 10 + 8.
    EXPECT_EQ(d.Nobs, 2);
    EXPECT_FLOAT_EQ(d.SumF2, 164.0f);
    EXPECT_FLOAT_EQ(d.SumF2w, 1424.0f);
    EXPECT_FLOAT_EQ(d.MeanVariance, 14.5f);
    EXPECT_FLOAT_EQ(d.SumF, 18.0f);
    const std::string l = g.listing();
    EXPECT_NE(l.find(" => Header of the Integrated Intensity file:"), std::string::npos);
    EXPECT_NE(l.find(" -> Format of data: (3i4,2f10.2,i4)"), std::string::npos);
    EXPECT_NE(l.find(" -> Reflection: (   1   0   0)  of domain  1 is forbidden (excluded)"), std::string::npos);
    EXPECT_NE(l.find(" -> Nobserv (I>n*sigma):      2 -> Total Number of reflections:          3"), std::string::npos);
}

// With RMuc above 0.9 the weights of F data are multiplied by the phase's
// intensity chi-square of the last cycle's agreement (here 4): F 10 +- 0.5
// gives F^2 100 +- 10, w = 10^2 x 4 and SumF2w = 100^2 / 400 = 25 (100
// without the chi-square, and with one below 0.1).
TEST(Intensity_File, StructureFactorWeightsTakeTheIntensityChiSquare) {
    for (const float chi2 : {4.0f, 0.05f}) {
        Int_Job g;
        g.job->state.r.phase_pattern[0][0].Rmuc = 1.0f;
        g.job->state.r.intensities.Data[0][0].Chi2_Intens = chi2;
        g.dir.write("obs.int", std::string("F data\n(3i4,2f10.2,i4,3f8.2)\n") +
                                   "  1.5406  1  0  0.0  0.0  0  0  0\n"
                                   "   1   1   0     10.00      0.50   1\n");
        Read_Intensity_File(*g.job, 1, 1);
        EXPECT_FLOAT_EQ(g.data().SumF2w, chi2 > 0.1f ? 25.0f : 100.0f);
    }
}

TEST(Intensity_File, StructureFactorsBecomeSquaresAndNoObservationGivesNoNaN) {
    {
        Int_Job g;
        g.dir.write("obs.int", std::string("F data\n(3i4,2f10.2,i4,3f8.2)\n") +
                                   "  1.5406  1  0  0.0  0.0  0  0  0\n"
                                   "   1   1   0     10.00      0.50   1\n"
                                   "   2   0   0     -1.00      0.30   1\n");
        Read_Intensity_File(*g.job, 1, 1);
        // F 10 +- 0.5 becomes F^2 100 +- 2 F sigma = 10; a negative F stays.
        EXPECT_FLOAT_EQ(g.fobs(0), 100.0f);
        EXPECT_FLOAT_EQ(g.sigm(0), 10.0f);
        EXPECT_FLOAT_EQ(g.fobs(1), -1.0f);
        EXPECT_FLOAT_EQ(g.sigm(1), 0.3f);
        EXPECT_FLOAT_EQ(g.data().SumF2, 100.0f);
    }
    {
        // Codes above 24 exclude every reflection: no observation, and the
        // mean variance of unit weights stays 0 instead of 0/0.
        Int_Job g;
        g.job->state.r.pattern[0].Iwg = 1;
        g.dir.write("obs.int", std::string("t\n(3i4,2f10.2,i4,3f8.2)\n") +
                                   "  1.5406  0  0  0.0  0.0  0  0  0\n"
                                   "   1   1   0     10.00      0.50  30\n");
        Read_Intensity_File(*g.job, 1, 1);
        EXPECT_EQ(g.data().Nobs, 0);
        EXPECT_EQ(g.data().MeanVariance, 0.0f);
        EXPECT_FALSE(std::isnan(g.data().SumF2w));
    }
}

TEST(Intensity_File, BadFilesStopWithTheirMessage) {
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"title\nno format here\n", "Error reading the format item in the integrated intensity file"},
        // The header line does not hold its numbers.
        {"t\n(3i4,2f10.2,i4,3f8.2)\n  1.5406  x  0  0.0  0.0  0  0  0\n", "obs.int at line 3"},
        {"t\n(3i4,2f10.2,i4,3f8.2)\n", "obs.int at line 3: end of file"},
        {"t\n(3i4,2f10.2,i4,3f8.2)\n  1.5406  0  0  0.0  0.0  0  0  0\n", " Zero reflections!!"},
        {"t\n(3i4,2f10.2,i4,3f8.2)\n  1.5406  0  0  0.0  0.0  0  0  0\n 200   0   0     10.00      0.50   1\n",
         "Reflection indices outside -128..127 in the integrated intensity file obs.int, line 4"},
        // Reflection lines cut short (h k l in columns 1-12, I 13-22, sigma
        // 23-32, code 33-36): the sigma and the code would read as 0.
        {"t\n(3i4,2f10.2,i4,3f8.2)\n  1.5406  0  0  0.0  0.0  0  0  0\n   1   1   0    100.00\n",
         "The line ends before its sigma (the format (3i4,2f10.2,i4,3f8.2)) in the integrated intensity file obs.int, "
         "line 4"},
        {"t\n(3i4,2f10.2,i4,3f8.2)\n  1.5406  0  0  0.0  0.0  0  0  0\n   1   1   0    100.00      5.00   \n",
         "The line ends before its code (the format (3i4,2f10.2,i4,3f8.2)) in the integrated intensity file obs.int, "
         "line 4"},
        {"t\n(3i4,2f10.2,i4,3f8.2)\n  1.5406  0  0  0.0  0.0  0  0  0\n   1   1\n",
         "The line ends before its indices"},
        // A field of a sign or a point alone is no number.
        {"t\n(3i4,2f10.2,i4,3f8.2)\n  1.5406  0  0  0.0  0.0  0  0  0\n   1   1   0    100.00         -   1\n",
         "A value that does not read with the format (3i4,2f10.2,i4,3f8.2) in the integrated intensity file obs.int, "
         "line 4"},
        {"t\n(3i4,2f10.2,i4,3f8.2)\n  1.5406  0  0  0.0  0.0  0  0  0\n   1   1   0    100.00         .   1\n",
         "A value that does not read with the format (3i4,2f10.2,i4,3f8.2) in the integrated intensity file obs.int, "
         "line 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Int_Job g;
        g.dir.write("obs.int", c.text);
        EXPECT_THROW(Read_Intensity_File(*g.job, 1, 1), Stopped);
        EXPECT_TRUE(g.said(c.message)) << [&] {
            std::string all;
            for (const auto& l : g.messages.lines) all += "[" + l + "]\n";
            return all;
        }();
    }
}

// A blank field inside a line reads as 0 by the formatted-read rule: a
// blank sigma followed by the code is read (and becomes the sigma floor 2).
TEST(Intensity_File, ABlankFieldInsideTheLineReadsAsZero) {
    Int_Job g;
    g.dir.write("obs.int", std::string("t\n(3i4,2f10.2,i4,3f8.2)\n  1.5406  0  0  0.0  0.0  0  0  0\n") +
                               "   1   1   0    100.00              1\n");
    Read_Intensity_File(*g.job, 1, 1);
    EXPECT_FLOAT_EQ(g.fobs(0), 100.0f);
    EXPECT_FLOAT_EQ(g.sigm(0), 2.0f);
}

TEST(Intensity_File, SlotsBeyondTheArraysStopBeforeOverwritingOthers) {
    const std::string head = "t\n(3i4,2f10.2,i4,3f8.2)\n  1.5406  0  0  0.0  0.0  0  0  0\n";
    {
        // MaxREFLX 3: the fourth reflection has no slot; slot 1 keeps the third.
        Int_Job g(3);
        g.dir.write("obs.int", head + "   1   1   0     10.00      0.50   1\n   2   0   0     20.00      0.50   1\n"
                                      "   2   1   1     30.00      0.50   1\n   2   2   0     40.00      0.50   1\n");
        EXPECT_THROW(Read_Intensity_File(*g.job, 1, 1), Stopped);
        EXPECT_TRUE(g.said(" Too many reflections"));
        EXPECT_FLOAT_EQ(Reflection_At(g.job->arrays.FOBS, 0, 0), 30.0f);
    }
    {
        // Half-wavelength codes are kept in a point array: a slot beyond
        // MaxPOINT (4 points, 10 slots) cannot hold one.
        Int_Job g(10, 4);
        auto& pv = g.job->state.r.phase_params[0].ref().Par_Value[0];
        pv[phase_slot::Asy2 - 1] = 0.5f;  // the x-Lambda/2 parameter
        g.dir.write("obs.int", head + "   1   1   0     10.00      0.50   1\n");
        EXPECT_THROW(Read_Intensity_File(*g.job, 1, 1), Stopped);
        EXPECT_TRUE(g.said("half-wavelength codes: slot 10 beyond MaxPOINT"));
    }
}

// The regrouped intensities that a profile-matching job writes are read back
// by this reader: the header's short line 3 (wavelength, data kind, powder
// flag, muR) and the entry layout, with the grouped values and the clusters'
// multiplicity from the group.
TEST(Intensity_File, ReadsTheRegroupedIntensitiesBack) {
    Int_Job g;
    auto& st = g.job->state;
    st.r.phase[0].Jbt = 2;
    st.r.phase[0].Jvi = 11;
    st.r.phase[0].Phase_Name = "test";
    st.r.pattern[0].Lambda1 = 1.5406f;
    auto& a = g.job->arrays;
    std::vector<Cluster_Entry> e;
    const int hkl[3][3] = {{1, 1, 0}, {2, 0, 0}, {2, 1, 1}};
    const float pos[3] = {31.6f, 45.3f, 45.35f}, value[3] = {100.0f, 50.0f, 25.0f};
    for (int i = 0; i < 3; ++i) {
        Reflection_At(a.IREFS, i, 0) = *Encode_Reflection_Code(hkl[i][0], hkl[i][1], hkl[i][2], 1, 1);
        REFS_at(a.REFS, i, Refs_Position, 0) = pos[i];
        REFS_at(a.REFS, i, Refs_Fwhm, 0) = 0.1f;
        e.push_back({i, value[i], 1.0f});
    }
    Group_Overlapped_Reflections(*g.job, e, 1, 1);
    g.dir.write("obs.int", g.dir.read("job1_cltr.int"));
    // Written: (110) 100; (200) a member, -1; (211) closing 75.
    st.r.phase[0].Jbt = 0;
    Read_Intensity_File(*g.job, 1, 1);
    const auto& h = st.r.intensity.Header;
    EXPECT_FLOAT_EQ(h.Lambda, 1.5406f);
    EXPECT_EQ(h.ipow, 2);
    EXPECT_EQ(h.F_Field_Count, 5);
    ASSERT_EQ(g.data().Nref_Read, 3);
    const float want[3] = {100.0f, -1.0f, 75.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g.code(i).h, hkl[i][0]);
        EXPECT_EQ(g.code(i).k, hkl[i][1]);
        EXPECT_EQ(g.code(i).l, hkl[i][2]);
        EXPECT_FLOAT_EQ(g.fobs(i), want[i]);
        EXPECT_EQ(g.icod(i), 1);
    }
    // Multiplicities in m-3m: {110} 12, {200} 6, {211} 24.
    EXPECT_EQ(Reflection_At(a.MLT, g.top(0), 0), 12);
    EXPECT_EQ(Reflection_At(a.MLT, g.top(1), 0), 6);
    EXPECT_EQ(Reflection_At(a.MLT, g.top(2), 0), 24);
}

}  // namespace
}  // namespace kestrel::engine
