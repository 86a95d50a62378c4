// SPDX-License-Identifier: GPL-3.0-or-later
// The model lines at the head of a phase's block (listing and summary), the
// check of Jbt against Irf, the profile-function line, and the
// magnetic-domain file, against lines written by hand from their layouts.
#include "phase_listing_a_fixture.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

// One row of the table below: the first four values go into the phase's Jbt, Layer_Axis, Hel and
// Time_Reversal_Given, and the two lists are the complete text expected back. Listing and summary
// are kept apart because their wording differs: the summary adds the phase number and leaves out
// some explanatory lines.
struct Model_Case {
    int jbt, layer, hel, time_reversal;
    Lines listing, summary;
};

}  // namespace

// Each kind of model, the tests made in their order: several can write.
TEST_F(Phase_Listing_Test, StructuralModelLines) {
    // Compared only after the table, against the fourth listing line of the rigid-body model. The
    // number stands after two blanks here, while the summary lines write it after one.
    const std::string rigid_head = " ==>  Rigid Body constraints for phase  2";
    // Rows with more than one line also fix the order of the tests. For Jbt 15 with layer 3 the
    // layered line comes first, then the modulated line, then the crystal and magnetic line; the
    // modulated line is expected in the listing only. The sign of Jbt matters as well: 10 and -10
    // differ by the word "(Spherical)".
    const Model_Case cases[] = {
        {0, 0, 0, 0, {" => Crystal Structure Refinement"}, {" => Crystal Structure Refinement for phase: 2"}},
        {0, 2, 0, 0,
         {" => Crystal Structure Refinement",
          " => Layered structure along b: y-coordinates in Angstroms trasformed to fractional "},
         {" => Crystal Structure Refinement for phase: 2",
          " => Layered structure along b: y-coordinates in Angstroms trasformed to fractional for phase: 2"}},
        {6, 0, 0, 0, {" => Structural model: Structure refinement in terms of amplitudes of symmetry modes"},
         {" => Structure refinement in terms of amplitudes of symmetry modes for phase: 2"}},
        {1, 0, 1, 1,
         {" => Magnetic Structure Refinement", " => Revavuz coefficients: S=1/2 (m1 u+ i m2 v), with u.v=0",
          "    ( -> M3(imag) or Phi(imag) is calculated to satisfy u.v=0 )",
          " => Time reversal operations used to describe magnetic symmetry"},
         {" => Magnetic Structure Refinement for phase: 2",
          " => Revavuz coefficients: S=1/2 (m1 u+ i m2 v), with u.v=0"}},
        {-1, 0, 2, 0,
         {" => Magnetic Structure Refinement (Spherical)", " => Multi Helical structure described in real space",
          "    Parameters/atom: Mr, Mi, Chi, Phi, Theta, Phase (Chi & Phase should not be refined simultaneously)",
          "    Revavuz coefficients: Sk=1/2 (Mr u + i Mi v) exp{-2pii Phase}",
          "    The angles Chi,Phi,Theta correspond to the orientation of the orthonormal frame (u,v,w)",
          "    The moment amplitudes Mr and Mi should be equal for a circular enveloppe helix"},
         {" => Magnetic Structure Refinement (Spherical) for phase: 2",
          " => Multi Helical structure described in real space: Mr, Mi, Chi, Phi, Theta, Phase "}},
        {10, 0, 0, 0, {" => Crystal+Magnetic Structure or Magnetic Form-Factor Refinement"},
         {" => Crystal+Magnetic Structure or Magnetic Form-Factor Refinement for phase: 2"}},
        {-10, 0, 0, 0, {" => Crystal+Magnetic(Spherical) Structure or Magnetic Form-Factor Refinement"},
         {" => Crystal+Magnetic(Spherical) Structure or Magnetic Form-Factor Refinement for phase: 2"}},
        {15, 3, 0, 0,
         {" => Layered structure along c: z-coordinates in Angstroms trasformed to fractional ",
          " => Modulated structure description",
          " => Crystal+Magnetic Structure or Magnetic Form-Factor Refinement"},
         {" => Layered structure along c: z-coordinates in Angstroms trasformed to fractional for phase: 2",
          " => Crystal+Magnetic Structure or Magnetic Form-Factor Refinement for phase: 2"}},
    };
    // All rows run on the same job and the same phase, so each pass sets all four fields; a value
    // left from the row before could add a line. Both outputs are read in every pass, which keeps
    // the lines of one row out of the next comparison.
    for (const Model_Case& c : cases) {
        SCOPED_TRACE(c.jbt);
        Phase_Control& pc = phase(2);
        pc.Jbt = c.jbt;
        pc.Layer_Axis = c.layer;
        pc.Hel = c.hel;
        pc.Time_Reversal_Given = c.time_reversal;
        Write_Structural_Model_Lines(*job, 2);
        expect_lines(listing(), c.listing);
        expect_lines(summary(), c.summary);
    }
    // Rigid body and user model: their comment blocks follow the lines.
    phase(2) = Phase_Control{};
    // The fresh Phase_Control above drops the Layer_Axis 3 left by the last row, which brought a
    // layered-structure line there.
    phase(2).Jbt = -4;
    Write_Structural_Model_Lines(*job, 2);
    Lines out = listing();
    // Stops the test before out[3] is read from a shorter list. The second and third lines are not
    // compared.
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[0], " => Structural model: Rigid-Body refinement");
    EXPECT_EQ(out[3], rigid_head);
    expect_lines(summary(), {" => Rigid-Body refinement for phase: 2"});
    // Only Jbt changes, so the other fields still have their default values from the reset.
    phase(2).Jbt = 5;
    Write_Structural_Model_Lines(*job, 2);
    out = listing();
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0], " => Magnetic model provided by user");
    EXPECT_EQ(out[1], " ==> Comments on Magnetic Refinement of phase:  2");
    expect_lines(summary(), {" => Magnetic model provided by user for phase: 2"});
}

// Integrated intensities (Str cleared), profile matching with its input
// line, the Jbt 3 check (Irf 2 passes, Irf 0 stops), the reflection-file
// line and the phase's own profile function.
TEST_F(Phase_Listing_Test, IntensityProfileMatchingAndProfileFunction) {
    // A nonzero start value, so that the check for 0 after the call shows that the call itself
    // cleared Str.
    phase(1).Str = 3;
    pp(1, 1).Irf = -4;
    Write_Integrated_Intensity_Lines(*job, 1, 1);
    EXPECT_EQ(phase(1).Str, 0);
    // One list serves both files, because here the listing names the phase too.
    const Lines ii = {" => Integrated intensities or Flipping Ratios as observations for phase:  1",
                      "    Partial Structure Factors, Fp=A+iB, read from file"};
    expect_lines(listing(), ii);
    expect_lines(summary(), ii);

    // The negative Jbt gives the fixed scale, and Irf 3 adds the line about the reflection list,
    // which the summary does not repeat.
    phase(1).Jbt = -2;
    pp(1, 1).Irf = 3;
    Write_Profile_Matching_Lines(*job, 1, 1);
    expect_lines(listing(), {" => Profile Matching (fixed scale)", " => Input data if irf=2: F(H)^2",
                             " => Reflection list & partial structure factors read from file"});
    expect_lines(summary(), {" => Profile Matching (fixed scale) for phase: 1"});
    // With Jbt 3 the scale is variable and the irf=2 line names integrated intensities instead of
    // F(H)^2.
    phase(1).Jbt = 3;
    pp(1, 1).Irf = 2;
    Write_Profile_Matching_Lines(*job, 1, 1);
    expect_lines(listing(), {" => Profile Matching (variable scale)", " => Input data if irf=2: Integrated Intensities"});
    expect_lines(summary(), {" => Profile Matching (variable scale) for phase: 1"});
    {
        // The inner block limits the capture to the one call that has to stop.
        Stop_Capture stop;
        pp(1, 1).Irf = 0;
        EXPECT_THROW(Write_Profile_Matching_Lines(*job, 1, 1), Stopped);
        // The two message lines (the services put " => " before each),
        // then the stop.
        bool value = false, rule = false;
        // Searches for parts of the lines, since a prefix stands before each message; the order of
        // the two messages is not checked.
        for (const std::string& l : stop.lines) {
            value = value || l.find("  Illegal JBT and IRF for phase:") != std::string::npos;
            rule = rule || l.find("  If ABS(JBT)=3 then IRF must be = 2") != std::string::npos;
        }
        EXPECT_TRUE(value);
        EXPECT_TRUE(rule);
    }
    // Both reads discard whatever the stopped call wrote, so that the next comparison starts from
    // empty output.
    listing();
    summary();

    // Pattern and phase get different numbers: the 7 in the expected line can only come from the
    // phase.
    st().r.pattern[0].Npr = 5;
    pp(1, 1).Npr = 7;
    pp(1, 1).Irf = 0;
    Write_Profile_Function_Line(*job, 1, 1);
    const Lines f = {" => The    7th profile function was selected for phase no.  1"};
    expect_lines(listing(), f);
    expect_lines(summary(), f);
    // The same selection with Irf 4 writes no line to the listing.
    pp(1, 1).Irf = 4;
    Write_Profile_Function_Line(*job, 1, 1);
    EXPECT_TRUE(listing().empty());
}

// The magnetic-domain file: four domains with chirality and translations;
// the heading text has four "D:" and four "Ch:" columns after 31 blanks.
TEST_F(Phase_Listing_Test, MagneticDomainFile) {
    // The file name is built from this code, hence job_mdom.hkl below.
    engine_session().files.Control_Code = "job";
    Magnetic_Domain_Record d;
    d.Domain_Count = 4;
    d.Chirality_Domains = true;
    d.Domain_Translations_Given = true;
    // Domains 1 to 4 get the codes 10, 20, 30 and 40. Their matrices alternate between the unit
    // matrix and its negative, so neighbouring blocks can be told apart in the file.
    for (int k = 0; k < 4; ++k) {
        d.Domain.push_back({Domain_Population{0.25f, 0, 10.0f * static_cast<float>(k + 1)}, Domain_Population{0.5f, 0, 0}});
        core::Mat3<int> m{};
        for (int i = 0; i < 3; ++i) m(i, i) = k % 2 == 0 ? 1 : -1;
        d.Domain_Rotation.push_back(m);
        d.Domain_Translation.push_back({0.5f, 0.0f, 0.0f});
    }
    st().kept.domain_records = {d};
    // The index counts from 1: it selects the only record of the list.
    st().kept.phase[0].Domain_Record_Index = 1;
    const std::string heading = Open_Magnetic_Domain_File(*job, 1);
    // All D columns come before the Ch columns, each 10 characters wide, so the heading has 31 + 8
    // * 10 = 111 characters.
    std::string want = std::string(31, ' ');
    for (int k = 1; k <= 4; ++k) want += "      D: " + std::to_string(k);
    for (int k = 1; k <= 4; ++k) want += "     Ch: " + std::to_string(k);
    EXPECT_EQ(heading, want);
    // Open_Magnetic_Domain_File leaves unit 30 open; it is closed here before the file is read
    // back.
    core::unit_close(30);
    const Lines file = read_lines("job_mdom.hkl");
    // Three heading lines, four lines for each of four domains (a title and three matrix rows) and
    // four closing lines make 23. The title of domain k is therefore at index 3 + 4 * (k - 1).
    ASSERT_EQ(file.size(), 3u + 4u * 4u + 4u);
    EXPECT_EQ(file[0], " => Contributions to the square of Magnetic interaction vector of Magnetic Domains for phase: 1");
    EXPECT_EQ(file[1], " => Calculations displayed only for the first cycle");
    EXPECT_EQ(file[2], "  => Chirality domains are included for this phase");
    EXPECT_EQ(file[3], "      Matrix of Magnetic Domain #: 1 -> Populations:       0.2500      0.5000  Codes:     10.0000      0.0000");
    EXPECT_EQ(file[4], "                       1   0   0  0.5000");
    // Index 8 is the first matrix row of domain 2, whose title is at 7; its -1 comes from the
    // negated matrix, and 0.5000 is the x translation.
    EXPECT_EQ(file[8], "                      -1   0   0  0.5000");
    EXPECT_EQ(file[19], "   ");
    EXPECT_EQ(file[20], "  " + std::string(85, '='));
    EXPECT_EQ(file[21], "  = h      k      l      F2mag      F2-for each domain + F2-for each chirality domain =");
    EXPECT_EQ(file[22], file[20]);
}
