// SPDX-License-Identifier: GPL-3.0-or-later
// The instrumental resolution file: the four section kinds read from small
// files, their table lookups and widths against numpy (fixtures written by
// tools/engine/irf_reference.py), the keyword edge cases, the refusals (the
// file and line named), the stop of an unreadable lookup table, and the
// listing block of each kind as exact text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <fstream>
#include <sstream>

#include "engine_fixture.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/patterns/resolution.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

// Drives Read_Irf_File over small resolution files and checks what it leaves in the pattern
// controls, in the per-pattern Irf data and in the error state. Further tests pass that data to
// the table lookup and width functions, to the reflection arrays and to the listing writer, and
// two go through the control-file reader and the reset. Input comes either from this data
// directory or from text written to a scratch directory. The job belongs to each test, but the
// session's error, the file names and the I/O units are shared, so loops over cases clear the
// error and take a new job.
const std::string Data = std::string(KESTREL_ENGINE_TEST_DATA) + "/irf/";

// The rows of a fixture of numbers: its lines without the "#" header lines,
// split at blanks.
std::vector<std::vector<std::string>> fixture_rows(const std::string& name) {
    // A file that does not open gives no rows and no failure here. The tests that loop over the
    // rows therefore count them at the end (33 and 14), so that an absent or shortened fixture
    // cannot pass by checking nothing.
    std::ifstream in(Data + name);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::vector<std::string> r;
        std::string w;
        while (s >> w) r.push_back(w);
        rows.push_back(r);
    }
    return rows;
}

float num(const std::string& s) { return std::stof(s); }

// Relative agreement with an absolute floor.
void expect_close(double got, double want, double rel, const std::string& what) {
    // The tolerance is rel * max(1, |want|). With rel = 2e-6 a wanted 330 allows 6.6e-4, while a
    // wanted 0.0081 allows 2e-6 absolute, not 1.6e-8.
    EXPECT_NEAR(got, want, rel * std::max(1.0, std::fabs(want))) << what;
}

// Every test gets its own scratch directory, message capture and job for two patterns. The helpers
// take pattern numbers from 1, as the engine's calls do, and subtract 1 for the zero-based state.
// They look through job at each call, so a test may replace job; references obtained earlier then
// no longer hold.
class Resolution : public ::testing::Test {
protected:
    Scratch_Dir dir;
    Message_Capture capture;
    std::unique_ptr<Engine_Job> job = small_job(2, 10, 8);

    Pattern_Control& pattern(int k) { return job->state.r.pattern[static_cast<std::size_t>(k - 1)]; }
    Irf_Pattern_Data& irf(int k) { return job->state.r.irf.pattern[static_cast<std::size_t>(k - 1)]; }
    const Irf_Table_Data& table(int k) { return irf(k).Irf_Table.get(); }
    std::string error() const { return engine_session().error.Engine_Error_Message; }

    // Reads pattern k from a file (a name in the data directory, or a text
    // written to the scratch directory first).
    void read(int k, int res, int uni, const std::string& file, const std::string& text = {}) {
        // Res and Uni are set before the read because they decide which kind of section is
        // expected; other start values, such as Job or PSD, are the caller's to set first. Errors
        // are not cleared here. A scratch file keeps its bare name, so that messages quoting the
        // name can be compared as exact text.
        pattern(k).Res = res;
        pattern(k).Uni = uni;
        std::string name = file;
        if (!text.empty()) dir.write(file, text);
        else name = Data + file;
        engine_session().files.Resolution_Files[static_cast<std::size_t>(k - 1)] = name;
        Read_Irf_File(*job, k);
    }
    // The name of a file written to the scratch directory (the current one).
    static std::string named(const std::string& file) { return file; }
};

}  // namespace

// ---- The four kinds --------------------------------------------------------

TEST_F(Resolution, AngleTableWithKeywordsAndRowsOverSeveralLines) {
    // With a single pattern there is no next one to keep the file open for, so the unit must be
    // closed at the end of the read.
    job->state.kept.header.NPATT = 1;
    read(1, 4, 2, "kind_a.irf");
    ASSERT_FALSE(engine_session().error.Engine_Error_Flag) << error();
    EXPECT_EQ(job->state.r.irf.Title, "Kind A table, Res 4");
    EXPECT_TRUE(irf(1).Irf_Has_Wave);
    // 1.5406 and 1.5444 differ from the start values 1.54056 and 1.54439 by far more than the four
    // units in the last place that EXPECT_FLOAT_EQ allows, so a skipped WAVE line would show.
    EXPECT_FLOAT_EQ(pattern(1).Lambda1, 1.5406f);
    EXPECT_FLOAT_EQ(pattern(1).Lambda2, 1.5444f);
    EXPECT_FLOAT_EQ(pattern(1).Lambda_Weight[0], 1.0f);
    EXPECT_FLOAT_EQ(pattern(1).Lambda_Weight[1], 0.5f);
    EXPECT_TRUE(job->state.kept.pattern[0].Irf_Gives_Lambda);
    // S2ENRG StE1 StE2 Zero.
    EXPECT_FLOAT_EQ(irf(1).Dtt1_i, 0.12f);
    EXPECT_FLOAT_EQ(irf(1).Dtt2_i, 0.003f);
    EXPECT_FLOAT_EQ(irf(1).Zero_i, -0.2f);
    ASSERT_EQ(table(1).Count, 6);
    EXPECT_FLOAT_EQ(table(1).X[5], 120.0f);
    EXPECT_FLOAT_EQ(table(1).Lorentz[5], 0.11f);
    // Ordered tells the lookup that the abscissas never fall, which lets it bisect instead of
    // scanning the intervals.
    EXPECT_TRUE(table(1).Ordered);
    EXPECT_FALSE(core::unit_is_open(Resolution_Unit));
}

TEST_F(Resolution, TableLookupsAgreeWithNumpyInterp) {
    job->state.kept.header.NPATT = 1;
    read(1, 4, 0, "kind_a.irf");
    // A copy, since the next read into pattern 1 overwrites the data. All three sections are
    // needed side by side in the loop, as each fixture row names the one it belongs to.
    const Irf_Pattern_Data a = irf(1);
    read(1, 8, 0, "kind_b.irf");
    const Irf_Pattern_Data b = irf(1);
    pattern(1).Res = 5;
    pattern(1).Uni = 1;
    read(1, 5, 1, "kind_c.irf");
    const Irf_Pattern_Data c = irf(1);
    int n = 0;
    for (const auto& r : fixture_rows("lookup_expected.txt")) {
        const float x = num(r[1]);
        const std::string what = r[0] + " at " + r[1];
        Irf_Reflection_Terms t;
        if (r[0] == "c") {
            // The columns of a "c" row are GGI, CCI, ALFI, BETI and SL_I from r[2] on. The table's
            // shift column is returned in SL_I, the field that carries an asymmetry term for Res
            // 8, so set_shift and set_asymmetry tell the two uses apart.
            t = Irf_Reflection_Tables(c, x);
            ASSERT_TRUE(t.set_widths && t.set_alpha_beta && t.set_shift) << what;
            expect_close(t.ALFI, num(r[4]), 2e-6, what);
            expect_close(t.BETI, num(r[5]), 2e-6, what);
            expect_close(t.SL_I, num(r[6]), 2e-6, what);
            expect_close(t.GGI, num(r[2]), 2e-6, what);
            expect_close(t.CCI, num(r[3]), 2e-6, what);
        } else {
            const bool eight = r[0] == "b";
            // The third argument is the wavelength number. The last three serve the analytical
            // forms; with a table the position alone picks the values.
            t = Irf_Reflection_Widths(eight ? b : a, eight ? 8 : 4, 1, x, 0, 0, 1);
            ASSERT_TRUE(t.set_widths) << what;
            EXPECT_EQ(t.set_asymmetry, eight) << what;  // Res 4 sets no asymmetry
            expect_close(t.GGI, num(r[2]), 2e-6, what);
            expect_close(t.CCI, num(r[3]), 2e-6, what);
            if (eight) {
                expect_close(t.SL_I, num(r[4]), 2e-6, what);
                expect_close(t.DL_I, num(r[5]), 2e-6, what);
            }
        }
        ++n;
    }
    EXPECT_EQ(n, 33);
}

TEST_F(Resolution, TimeOfFlightKeywordsListAndEcho) {
    job->state.kept.header.NPATT = 1;
    job->state.kept.header.Print_Pcr = true;
    job->state.kept.header.Echo_Unit = 111;
    // The echo goes to whichever unit the header names, and that unit must be open before the
    // read. It is closed again before the text is compared, so that the whole echo is in the file.
    ASSERT_EQ(core::unit_open(111, named("echo.lst"), core::Open_Status::Unknown, core::Open_Action::Write), 0);
    pattern(1).Job = 0;
    read(1, 5, 1, "kind_c.irf");
    core::unit_close(111);
    ASSERT_FALSE(engine_session().error.Engine_Error_Flag) << error();
    const Pattern_Control& p = pattern(1);
    const Irf_Pattern_Data& d = irf(1);
    EXPECT_EQ(p.Npr, 9);
    EXPECT_EQ(p.Job, -1);
    EXPECT_FLOAT_EQ(p.Thmin, 2000.0f);
    EXPECT_FLOAT_EQ(p.Step, 5.0f);
    EXPECT_FLOAT_EQ(p.Thmax, 19000.0f);
    // TOFRG fills both the working limits Thmin and Thmax and the separate Range_Min and
    // Range_Max.
    EXPECT_FLOAT_EQ(p.Range_Min, 2000.0f);
    EXPECT_FLOAT_EQ(p.Range_Max, 19000.0f);
    EXPECT_TRUE(d.Irf_Has_Range);
    // D2TOF with three items: Dtt1 Dtt2 Zero.
    EXPECT_FLOAT_EQ(d.Dtt1_i, 7476.91f);
    EXPECT_FLOAT_EQ(d.Dtt2_i, -1.54f);
    EXPECT_FLOAT_EQ(d.Zero_i, -8.05f);
    EXPECT_FLOAT_EQ(d.TwoThetaBank, 144.845f);
    EXPECT_FLOAT_EQ(d.Sig2_i, 110.0f);
    EXPECT_FLOAT_EQ(d.Sig1_i, 5.5f);
    EXPECT_FLOAT_EQ(d.Gamma1_i, 2.5f);
    EXPECT_FLOAT_EQ(d.Beta0_i, 0.03f);
    EXPECT_FLOAT_EQ(d.Alpha1_i, 0.12f);
    // One keyword, LIST_SIG_GAM_ALF_BET_SHIFT, raises all three flags. Lists with fewer columns
    // raise only the flags of the columns they hold, as the edge cases below check.
    EXPECT_TRUE(d.Irf_Has_Sigma_Gamma_Table && d.Irf_Has_Alpha_Beta_Table && d.Irf_Has_Shift_Table);
    ASSERT_EQ(table(1).Count, 6);
    // The last of the six numbers in row 6: "3.5 330 7.5 0.06 0.02 4".
    EXPECT_FLOAT_EQ(table(1).Shift[5], 4.0f);
    // The echo: the keyword line, then each row numbered (I8, two blanks).
    EXPECT_EQ(dir.read("echo.lst"),
              "LIST_SIG_GAM_ALF_BET_SHIFT 6\n"
              "       1  0.5 40 1 0.25 0.05 1\n"
              "       2  0.8 55 1.5 0.2 0.045 1.5\n"
              "       3  1.2 80 2.2 0.15 0.04 2\n"
              "       4  1.9 140 3.9 0.1 0.03 3\n"
              "       5  2.6 210 5 0.08 0.028 3.5\n"
              "       6  3.5 330 7.5 0.06 0.02 4\n");
}

TEST_F(Resolution, TwoPatternsReadConsecutiveSectionsOfOneFile) {
    // A next pattern without a resolution file does not keep the file open,
    // whatever name an earlier job left for it.
    engine_session().files.Resolution_Files[1] = Data + "kind_d.irf";
    // Pattern 2 names the same file but has no Res yet, so the name alone must not keep the unit
    // open.
    read(1, 1, 0, "kind_d.irf");
    EXPECT_FALSE(core::unit_is_open(Resolution_Unit));
    EXPECT_FALSE(job->state.r.irf.Keep_Open);

    pattern(2).Res = 1;
    pattern(2).Job = 3;  // NEUT leaves a Job of 3
    engine_session().files.Resolution_Files[1] = Data + "kind_d.irf";
    // Now pattern 2 has both a Res and the same name, so the read stops after the first section
    // and leaves the unit where the second one starts.
    read(1, 1, 0, "kind_d.irf");
    ASSERT_FALSE(engine_session().error.Engine_Error_Flag) << error();
    EXPECT_TRUE(core::unit_is_open(Resolution_Unit));  // kept open for pattern 2
    const Pattern_Control& p = pattern(1);
    const Irf_Pattern_Data& d = irf(1);
    EXPECT_EQ(p.Job, 0);  // "xrays"
    EXPECT_FLOAT_EQ(p.Lambda1, 1.54056f);
    EXPECT_FLOAT_EQ(p.Thmin, 5.0f);
    EXPECT_FLOAT_EQ(p.Thmax, 120.0f);
    EXPECT_FLOAT_EQ(p.Cthm, 0.79f);
    EXPECT_FLOAT_EQ(p.Rpolarz, 0.3f);
    EXPECT_EQ(p.Ilo, 1);
    EXPECT_FLOAT_EQ(p.PSD, 15.0f);
    EXPECT_EQ(p.Npr, 7);
    EXPECT_FLOAT_EQ(job->state.r.phase_params[0].get().Par_Value[0][16], 0.0f);  // PROF 7 keeps the shapes
    EXPECT_FLOAT_EQ(d.TwoThetaBank, 90.0f);
    EXPECT_TRUE(d.Irf_Has_Wave && d.Irf_Has_Range && d.Irf_Has_Cthm && d.Irf_Has_Polarisation &&
                d.Irf_Has_Geometry && d.Irf_Has_Asymmetry);
    // A section without a table keeps its single pair of asymmetry values in row 0 of the table
    // columns.
    EXPECT_FLOAT_EQ(table(1).S_L[0], 0.021f);
    EXPECT_FLOAT_EQ(table(1).D_L[0], 0.011f);
    EXPECT_FLOAT_EQ(d.UVWXYZ[0][1], -0.005f);
    // The second row of U V W X Y Z belongs to wavelength 2 and is read separately: -0.0051
    // against -0.005 in the first row.
    EXPECT_FLOAT_EQ(d.UVWXYZ[1][1], -0.0051f);
    const Pattern_Kept& k1 = job->state.kept.pattern[0];
    EXPECT_TRUE(k1.Irf_Gives_Lambda && k1.Irf_Gives_Cthm && k1.Irf_Gives_Rpolarz);

    pattern(2).PSD = 7.0f;
    pattern(2).Res = 1;
    // Called directly, not through read(), so that the name and the open unit stay as the first
    // read left them. This read goes on from the current position; taking a title again would
    // swallow the first line of the second section.
    Read_Irf_File(*job, 2);
    ASSERT_FALSE(engine_session().error.Engine_Error_Flag) << error();
    EXPECT_FALSE(core::unit_is_open(Resolution_Unit));
    EXPECT_EQ(job->state.r.irf.Title, "Kind D two sections");  // no title line read again
    const Pattern_Control& q = pattern(2);
    EXPECT_EQ(q.Job, 3);
    EXPECT_EQ(q.Ilo, 0);
    EXPECT_FLOAT_EQ(q.PSD, 7.0f);  // brag leaves PSD
    EXPECT_EQ(q.Npr, 5);
    // With Npr 5 the section's shape values go to every phase of the pattern, not just to those in
    // use. The first phase, a middle one and the last possible one are sampled.
    for (int ph : {0, 5, NPHT - 1}) {
        const auto& v = job->state.r.phase_params[1].get().Par_Value[static_cast<std::size_t>(ph)];
        EXPECT_FLOAT_EQ(v[16], 0.5f);  // Shape1
        EXPECT_FLOAT_EQ(v[14], 0.6f);  // X
        EXPECT_FLOAT_EQ(v[15], 0.7f);  // Y
    }
    EXPECT_FLOAT_EQ(q.Cthm, 0.0f);  // a neutron pattern, even after CTHM
    // The flag records that the line was read, even though the value is not applied to a neutron
    // pattern.
    EXPECT_TRUE(irf(2).Irf_Has_Cthm);
    EXPECT_FALSE(irf(2).Irf_Has_Wave);
    // A missing second row is no error: the coefficients of wavelength 1 are copied, so a
    // reflection of either wavelength finds usable widths.
    EXPECT_EQ(irf(2).UVWXYZ[1], irf(2).UVWXYZ[0]);  // the file ends after wavelength 1
    EXPECT_FLOAT_EQ(irf(2).UVWXYZ[1][5], 0.6f);
}

// ---- Keyword edge cases ----------------------------------------------------

TEST_F(Resolution, KeywordEdgeCases) {
    // Each case is a whole file without its title, and a check that sees the pattern controls and
    // the Irf data after the read. The lambdas take auto& because a case often needs just one of
    // the two.
    struct Case {
        const char* what;
        int res, uni, job;
        std::string body;  // after the title line
        std::function<void(const Pattern_Control&, const Irf_Pattern_Data&)> check;
    };
    // A Res 1 section must end in a line of six numbers, so those cases append this one. The
    // time-of-flight cases (Uni 1) may simply end.
    const std::string uvw = "0.1 0.2 0.3 0.4 0.5 0.6\n";
    const std::vector<Case> cases = {
        {"D2TOF with two numbers leaves Zero", 5, 1, 0, "ZD2TOF 9.0 1.0 2.0\nD2TOF 7000.0 -2.0\n",
         [](auto&, auto& d) {
             // ZD2TOF puts Zero first and D2TOF puts it last. With two numbers D2TOF replaces both
             // Dtt values, 1.0 and 2.0, and leaves the earlier Zero of 9.0 standing.
             EXPECT_FLOAT_EQ(d.Zero_i, 9.0f);
             EXPECT_FLOAT_EQ(d.Dtt1_i, 7000.0f);
             EXPECT_FLOAT_EQ(d.Dtt2_i, -2.0f);
         }},
        {"ZD2TOF with Res 6 has no Dtt2", 6, 1, 0, "ZD2TOF 3.0 6000.0\n",
         [](auto&, auto& d) {
             EXPECT_FLOAT_EQ(d.Zero_i, 3.0f);
             EXPECT_FLOAT_EQ(d.Dtt1_i, 6000.0f);
             EXPECT_FLOAT_EQ(d.Dtt2_i, 0.0f);
         }},
        {"D2TOF with Res 6 sets Npr 10 whatever its values", 6, 1, 0, "D2TOF x y\n",
         [](auto& p, auto& d) {
             // The keyword itself switches the profile, before or without its numbers, while the
             // unreadable "x y" leaves Dtt1 at 0.
             EXPECT_EQ(p.Npr, 10);
             EXPECT_FLOAT_EQ(d.Dtt1_i, 0.0f);
         }},
        {"a second table keyword shares the d column and the count", 5, 1, 0,
         "LISTSIGGAM 3\n1.0 10 1 2.0 20 2\n3.0 30 3\nLISTALFBET 2\n1.5 0.1 0.01 2.5 0.2 0.02\n",
         [](auto&, auto& d) {
             const Irf_Table_Data& t = d.Irf_Table.get();
             // The second list replaces the count 3 by 2 and writes its own d values over the
             // first ones, so X[0] goes from 1.0 to 1.5. Columns it does not hold stay: Gauss[2]
             // is still 30, although row 3 now lies beyond the count. The last list thus sets the
             // abscissas for the columns read before it.
             EXPECT_EQ(t.Count, 2);
             EXPECT_FLOAT_EQ(t.X[0], 1.5f);
             EXPECT_FLOAT_EQ(t.Gauss[2], 30.0f);
             EXPECT_TRUE(d.Irf_Has_Sigma_Gamma_Table && d.Irf_Has_Alpha_Beta_Table);
             EXPECT_FALSE(d.Irf_Has_Shift_Table);
         }},
        {"the thermal conversion, its decays, PROF and a five-column list", 6, 1, 0,
         "PROF 13\nD2TOT 1.0 2.0 3.0 4.0\nZD2TOT 5.0 6.0 7.0 8.0 9.0\nALFBT 0.1 0.2 0.3 0.4\n"
         "LIST_SIG_GAM_ALF_BET 2\n0.5 40 1 0.25 0.05\n0.8 55 1.5 0.2 0.045\n",
         [](auto& p, auto& d) {
             // PROF stands first and no later line of this Res 6 section changes it; the thermal
             // keywords, unlike D2TOF, leave Npr alone.
             EXPECT_EQ(p.Npr, 13);
             // ZD2TOT comes after D2TOT and overrides all of its values: the order is Zero, Dtt1,
             // Dtt2, then the crossing position and its width.
             EXPECT_FLOAT_EQ(d.Zerot_i, 5.0f);
             EXPECT_FLOAT_EQ(d.Dtt1t_i, 6.0f);
             EXPECT_FLOAT_EQ(d.Dtt2t_i, 7.0f);
             EXPECT_FLOAT_EQ(d.xcross_i, 8.0f);
             EXPECT_FLOAT_EQ(d.wcross_i, 9.0f);
             EXPECT_FLOAT_EQ(d.Alpha0t_i, 0.1f);
             EXPECT_FLOAT_EQ(d.Beta1t_i, 0.4f);
             EXPECT_TRUE(d.Irf_Has_Sigma_Gamma_Table && d.Irf_Has_Alpha_Beta_Table);
             EXPECT_FALSE(d.Irf_Has_Shift_Table);
             EXPECT_FLOAT_EQ(d.Irf_Table.get().Beta[1], 0.045f);
         }},
        {"ENRG and S2ENRG of an energy-dispersive section", 1, 2, 0, "ENRG 10 0.01 90\nS2ENRG 0.5 0.01 -0.1\n" + uvw,
         [](auto& p, auto& d) {
             EXPECT_FLOAT_EQ(p.Thmin, 10.0f);
             EXPECT_FLOAT_EQ(p.Thmax, 90.0f);
             EXPECT_TRUE(d.Irf_Has_Range);
             EXPECT_FLOAT_EQ(d.Dtt1_i, 0.5f);
             EXPECT_FLOAT_EQ(d.Zero_i, -0.1f);
         }},
        {"tofc sets Job -3, TOF keeps it", 5, 1, 0, "JOBT tofc\nJOBT TOF\n",
         [](auto& p, auto&) { EXPECT_EQ(p.Job, -3); }},
        {"neut sets Job 1 over 3", 1, 0, 3, "JOBT neut\n" + uvw, [](auto& p, auto&) { EXPECT_EQ(p.Job, 1); }},
        {"XRC sets Job 2", 1, 0, 0, "JOBT XRC\n" + uvw, [](auto& p, auto&) { EXPECT_EQ(p.Job, 2); }},
        {"psd without a number sets Ilo, keeps PSD", 1, 0, 0, "GEOM PSD abc\n" + uvw,
         [](auto& p, auto& d) {
             // The geometry is taken from the word alone. The number is optional, so PSD stays at
             // the 2.5 set before the read and a message reports the unused text.
             EXPECT_EQ(p.Ilo, 1);
             EXPECT_TRUE(d.Irf_Has_Geometry);
             EXPECT_FLOAT_EQ(p.PSD, 2.5f);
         }},
        {"sync gives Rpolarz", 1, 0, 0, "GEOM  sync 0.85\n",
         [](auto& p, auto& d) {
             EXPECT_EQ(p.Ilo, 3);
             EXPECT_FLOAT_EQ(p.Rpolarz, 0.85f);
             EXPECT_TRUE(d.Irf_Has_Polarisation);
         }},
        {"trmf gives PSD", 1, 0, 0, "GEOM TRMF 33.0\n" + uvw,
         [](auto& p, auto&) {
             EXPECT_EQ(p.Ilo, 4);
             EXPECT_FLOAT_EQ(p.PSD, 33.0f);
         }},
        {"a keyword line that does not read is ignored", 1, 0, 0, "WAVE 1.5 x 0.5\nCTHM\n" + uvw,
         [](auto& p, auto& d) {
             // A line is taken whole or not at all: 1.5 reads well, but the "x" after it means
             // that Lambda1 must not become 1.5.
             EXPECT_FALSE(d.Irf_Has_Wave);
             EXPECT_FALSE(d.Irf_Has_Cthm);
             EXPECT_FLOAT_EQ(p.Lambda1, 1.54056f);  // the start value
         }},
        {"rows and wavelength 2 are taken as they come", 1, 0, 0, uvw + "! not six numbers\n",
         [](auto&, auto& d) { EXPECT_FLOAT_EQ(d.UVWXYZ[1][0], 0.1f); }},
    };
    for (const Case& c : cases) {
        // A new job brings back the start values, so that nothing set by one case can satisfy the
        // next. The error is held by the session, not the job, and has to be cleared separately.
        job = small_job(1);
        engine_session().error.clear();
        pattern(1).Job = c.job;
        pattern(1).PSD = 2.5f;
        read(1, c.res, c.uni, "edge.irf", "Edge case\n" + c.body);
        // The case expected to be refused is found by the word "sync" in its description, so
        // rewording the descriptions can change which outcome is tested.
        if (std::string(c.what).find("sync") != std::string::npos) {
            // The file ends before its resolution line: refused, the values
            // read so far kept.
            EXPECT_TRUE(engine_session().error.Engine_Error_Flag) << c.what;
        } else {
            EXPECT_FALSE(engine_session().error.Engine_Error_Flag) << c.what << ": " << error();
        }
        SCOPED_TRACE(c.what);
        c.check(pattern(1), irf(1));
    }
    // Every line passed over is named on the screen with the file and line.
    for (const char* l : {" => Resolution file edge.irf, line 2: the values of WAVE do not read; line ignored",
                          " => Resolution file edge.irf, line 3: the values of CTHM do not read; line ignored",
                          " => Resolution file edge.irf, line 2: the number after PSD does not read; it is not used"})
        EXPECT_NE(std::find(capture.lines.begin(), capture.lines.end(), l), capture.lines.end())
            << l << "\n in:\n" << ::testing::PrintToString(capture.lines);
}

// ---- Refusals and the stop -------------------------------------------------

TEST_F(Resolution, RefusalsNameTheFileAndLine) {
    struct Case {
        const char* what;
        int res, uni;
        std::string body;
        std::string message;  // after the file's name
    };
    const std::vector<Case> cases = {
        {"401 rows", 4, 0, "WAVE 1.54 1.54 0\n401\n", ", line 3: a table of 401 rows is refused (at most 400 rows)"},
        {"a negative count", 8, 0, "-2\n", ", line 2: a table of -2 rows is refused (at most 400 rows)"},
        {"401 rows of a time-of-flight list", 5, 1, "LISTSIGGAM 401\n",
         ", line 2: a table of 401 rows is refused (at most 400 rows)"},
        // Three rows of d and shift need six numbers: four are given.
        {"a short free-format list", 5, 1, "LIST_SHIFT 3\n1.0 0.5 2.0 0.7\n",
         ", line 3: the rows of the list do not read in full (3 rows of 2 numbers expected)"},
        // Two rows of d, sigma^2 and gamma: the third number of row 2 is a word.
        {"a free-format list with a word", 5, 1, "LISTSIGGAM 2\n0.5 40.0 1.0\n0.8 55.0 x\nEND\n",
         ", line 4: the rows of the list do not read in full (2 rows of 3 numbers expected)"},
        {"no count line", 4, 0, "! only a comment\n", ", line 2: the file ends before the number of rows of its table"},
        {"a count that does not read", 4, 0, "three\n", ", line 2: the number of rows of the table does not read"},
        {"a short table", 4, 0, "2\n10 0.1 0.01\n20 0.2\n",
         ", line 4: the rows of the table do not read (2 rows of 3 numbers expected)"},
        {"a lower-case wave line is the resolution line", 1, 0, "wave 1.54 1.54 0.5\n0.1 0.2 0.3 0.4 0.5 0.6\n",
         ", line 2: the resolution parameters U V W X Y Z do not read"},
        {"no resolution line", 1, 0, "CTHM 0.8\n",
         ", line 2: the file ends before its resolution parameters (U V W X Y Z)"},
    };
    for (const Case& c : cases) {
        job = small_job(1);
        engine_session().error.clear();
        read(1, c.res, c.uni, "bad.irf", "Bad file\n" + c.body);
        EXPECT_EQ(error(), " => Resolution file " + named("bad.irf") + c.message) << c.what;
        // A refusal must close the unit too, since the next read opens the same one.
        EXPECT_FALSE(core::unit_is_open(Resolution_Unit)) << c.what;
    }
    // A file that does not open, and a pattern beyond the limit.
    engine_session().error.clear();
    pattern(1).Res = 1;
    engine_session().files.Resolution_Files[0] = "missing.irf";
    Read_Irf_File(*job, 1);
    EXPECT_EQ(error(), "Error opening Instrumental Resolution File: missing.irf");
    engine_session().error.clear();
    // The number is checked before it is used as an index, as there is no state behind pattern
    // NPATT + 1. The blanks put before NPATT in the expected text fill a field of three: 8 would
    // give two blanks and the digit.
    Read_Irf_File(*job, NPATT + 1);
    EXPECT_EQ(error(), "The external instrumental function can be given only for " +
                           std::string(NPATT < 100 ? (NPATT < 10 ? "  " : " ") : "") + std::to_string(NPATT) +
                           " patterns!");
}

TEST_F(Resolution, UnreadableLookupTableEndsTheRun) {
    struct Case {
        const char* what;
        std::string body, listing;
    };
    const std::vector<Case> cases = {
        {"a row without five numbers", "LIST_SIG_GAM_ALF_BET 2\n0.5 40 1 0.25 0.05\n0.8 55 1.5\n",
         " => Error reading the LOOKUP table with items: d-spacing, sigma^2, gamma, alpha & beta\n"
         " => Resolution file " + named("stop.irf") + ", line 4: row 2 of 2 of the table\n"},
        {"the end of the file before the rows", "LIST_SIG_GAM_ALF_BET_SHIFT 3\n0.5 40 1 0.25 0.05 1\n",
         " => Error reading the LOOKUP table with items: d-spacing, sigma^2, gamma, alpha, beta & Shift\n"
         " => Resolution file " + named("stop.irf") + ", line 3: the file ends before row 2 of 3 of the table\n"},
    };
    for (const Case& c : cases) {
        const std::string listing = named("stop.out");
        // EXPECT_EXIT runs the block in a child process, so the listing unit is opened inside it
        // and neither the stop nor the read touches this test's job. What the child wrote remains
        // in the scratch directory, where the parent compares it afterwards. The empty pattern
        // accepts whatever goes to standard error.
        EXPECT_EXIT(
            {
                core::unit_open(Listing_Unit, listing, core::Open_Status::Unknown, core::Open_Action::Write);
                read(1, 5, 1, "stop.irf", "Stops\n" + c.body);
            },
            ::testing::ExitedWithCode(Fatal_Stop_Status), "")
            << c.what;
        EXPECT_EQ(dir.read("stop.out"), c.listing) << c.what;
    }
}

// ---- Lookup rules ----------------------------------------------------------

TEST(Resolution_Lookup, EdgesOneRowAndUnorderedTables) {
    Irf_Table_Data t;
    t.Count = 4;
    t.X = {10, 20, 30, 40};
    t.Gauss = {1, 2, 3, 4};
    t.Ordered = true;
    struct Case {
        float x, value;
    };
    // Below the first row: row 1; at or above the last: row N; on an interior
    // abscissa: that row; between: linear (25 -> 2.5).
    for (Case c : {Case{5, 1}, Case{10, 1}, Case{20, 2}, Case{25, 2.5f}, Case{40, 4}, Case{99, 4}}) {
        // The lookup finds the row and the fraction once; at() then applies them to whichever
        // column is passed. For 25 the interval is rows 2 and 3 with a fraction of 0.5.
        const Irf_Lookup l = Irf_Table_Lookup(t, c.x);
        ASSERT_TRUE(l.found) << c.x;
        EXPECT_FLOAT_EQ(l.at(t.Gauss), c.value) << c.x;
    }
    t.Count = 1;  // one row everywhere
    for (float x : {0.0f, 10.0f, 50.0f}) EXPECT_FLOAT_EQ(Irf_Table_Lookup(t, x).at(t.Gauss), 1.0f);
    t.Count = 0;
    // An empty table gives no result at all, so a caller must test found before using at().
    EXPECT_FALSE(Irf_Table_Lookup(t, 15).found);
    // An unordered table takes the first interval holding x, as a scan does:
    // 1 5 2 6 with x = 5.5 lies in [2, 6) (rows 3 and 4), x = 1.5 in [1, 5).
    t.Count = 4;
    t.X = {1, 5, 2, 6};
    t.Ordered = false;
    // The interval [5, 2) of rows 2 and 3 can hold nothing and is passed over. In [2, 6) the
    // fraction is (5.5 - 2) / 4 = 0.875, which gives 3.875.
    EXPECT_FLOAT_EQ(Irf_Table_Lookup(t, 5.5f).at(t.Gauss), 3.0f + (4.0f - 3.0f) * 3.5f / 4.0f);
    EXPECT_FLOAT_EQ(Irf_Table_Lookup(t, 1.5f).at(t.Gauss), 1.0f + 0.5f / 4.0f);
    // No interval holds a position past a NaN abscissa: nothing is set.
    t.X = {1, std::nanf(""), 3, 6};
    // Every comparison with NaN is false, so neither [1, NaN) nor [NaN, 3) holds 2, and [3, 6)
    // starts too late.
    EXPECT_FALSE(Irf_Table_Lookup(t, 2.0f).found);
    // An ordered table found by bisection gives what the scan gives.
    t.X = {1, 2, 2, 6};
    // Two equal abscissas make an empty interval [2, 2). At x = 2 the scan therefore takes [2, 6)
    // and its value 7, not 2, and a bisection has to settle on the last of the equal rows. At x =
    // 4 the fraction is 2 / 4, giving 7.5.
    t.Gauss = {1, 2, 7, 8};
    for (bool ordered : {true, false}) {
        t.Ordered = ordered;
        EXPECT_FLOAT_EQ(Irf_Table_Lookup(t, 2.0f).at(t.Gauss), 7.0f) << ordered;
        EXPECT_FLOAT_EQ(Irf_Table_Lookup(t, 4.0f).at(t.Gauss), 7.5f) << ordered;
    }
}

// ---- Widths of a reflection ------------------------------------------------

TEST(Resolution_Widths, AnalyticalFormsAgreeWithNumpy) {
    int n = 0;
    for (const auto& r : fixture_rows("widths_expected.txt")) {
        Irf_Pattern_Data d;
        // The coefficients go into the row of wavelength 2 and the call asks for wavelength 2; the
        // first row keeps its start values, so reading the wrong row would show in the widths.
        for (int i = 0; i < 6; ++i) d.UVWXYZ[1][static_cast<std::size_t>(i)] = num(r[1 + static_cast<std::size_t>(i)]);
        d.Irf_Has_Asymmetry = true;
        d.Irf_Table.ref().S_L[0] = 0.03f;
        d.Irf_Table.ref().D_L[0] = 0.02f;
        const int res = std::stoi(r[0]);
        const Irf_Reflection_Terms t =
            Irf_Reflection_Widths(d, res, 2, num(r[7]), num(r[8]), num(r[9]), num(r[10]));
        const std::string what = "Res " + r[0] + " at " + r[7];
        ASSERT_TRUE(t.set_widths && t.set_asymmetry) << what;
        expect_close(t.GGI, std::stod(r[11]), 1e-5, what);
        expect_close(t.CCI, std::stod(r[12]), 1e-5, what);
        EXPECT_FLOAT_EQ(t.SL_I, 0.03f) << what;
        EXPECT_FLOAT_EQ(t.DL_I, 0.02f) << what;
        ++n;
    }
    EXPECT_EQ(n, 14);
    // A Res without a formula or table sets nothing, and the flag is how the caller learns of it.
    EXPECT_FALSE(Irf_Reflection_Widths(Irf_Pattern_Data{}, 7, 1, 10, 1, 1, 1).set_widths);
}

TEST_F(Resolution, WidthsLandInTheReflectionArrays) {
    job->state.kept.header.NPATT = 2;
    Allocate_Dynamic_Arrays(*job);
    read(2, 8, 0, "kind_b.irf");
    ASSERT_FALSE(engine_session().error.Engine_Error_Flag) << error();
    // Reflection and pattern are both counted from 1 here, while columns (one for each pattern)
    // and their elements are counted from 0.
    auto at = [&](Engine_Array<float>& a, int r, int k) { return a.column(k - 1)[r - 1]; };
    // A marker in the slot of reflection 3, pattern 2. It must survive, since a term whose set
    // flag is false may not be written.
    job->arrays.ALFI.column(1)[2] = -7.0f;  // not set by the widths
    Irf_Widths(*job, 2, 1, 3, 50.0f, 0, 0, 1);
    // Row 4 of kind_b.irf: 50, 0.09, 0.04, 0.02, 0.01.
    EXPECT_FLOAT_EQ(at(job->arrays.GGI, 3, 2), 0.09f * 0.09f);
    EXPECT_FLOAT_EQ(at(job->arrays.CCI, 3, 2), 0.04f);
    EXPECT_FLOAT_EQ(at(job->arrays.SL_I, 3, 2), 0.02f);
    EXPECT_FLOAT_EQ(at(job->arrays.DL_I, 3, 2), 0.01f);
    EXPECT_FLOAT_EQ(at(job->arrays.ALFI, 3, 2), -7.0f);
    // The same reflection in the other pattern's column must be left untouched.
    EXPECT_FLOAT_EQ(at(job->arrays.GGI, 3, 1), 0.0f);
    read(1, 5, 1, "kind_c.irf");
    Irf_Table_Interpolate(*job, 1, 8, 1.2f);  // row 3: 1.2 80 2.2 0.15 0.04 2
    EXPECT_FLOAT_EQ(at(job->arrays.GGI, 8, 1), 80.0f);
    EXPECT_FLOAT_EQ(at(job->arrays.CCI, 8, 1), 2.2f);
    EXPECT_FLOAT_EQ(at(job->arrays.ALFI, 8, 1), 0.15f);
    EXPECT_FLOAT_EQ(at(job->arrays.BETI, 8, 1), 0.04f);
    // For time of flight the interpolated shift is stored in SL_I, in place of an asymmetry term.
    EXPECT_FLOAT_EQ(at(job->arrays.SL_I, 8, 1), 2.0f);
    Irf_Widths(*job, 1, 1, 9, 50.0f, 0, 0, 1);  // beyond the arrays: nothing written
}

// ---- The listing -----------------------------------------------------------

TEST_F(Resolution, ListingOfEachKind) {
    struct Case {
        const char* file;
        int res, uni, npr;
        std::string body, block;
    };
    // The blocks are compared byte for byte, so blanks at line ends count. Values print as the
    // stored single-precision number: 7476.91 is held as 7476.91015625 and appears as 7476.91016.
    // The last case gives one row of coefficients and lists two equal ones, as the missing row is
    // copied.
    const std::vector<Case> cases = {
        {"la.irf", 4, 2, 5, "S2ENRG 0.5 0.01 -0.1\n2\n10.0 0.05 0.02\n20.0 0.06 0.025\n",
         "    Input resolution parameters:\n"
         " => The resolution function is for Energy Dispersive mode\n"
         " =>    Zero-inst:   -0.10000\n"
         " |\n"
         " =>    StE1-inst:    0.50000\n"
         "  > En(k)= Zero-inst + StE1-inst * S + StE2-inst * S^2\n"
         " =>    StE2-inst:    0.01000\n"
         " |\n"
         "\n"
         "   2-Theta/Energy    Gaussian-HW   Lorentzian-HW\n"
         "\n"
         "     10.0000        0.050000       0.020000\n"
         "     20.0000        0.060000       0.025000\n"
         " \n"},
        {"lb.irf", 8, 0, 7, "1\n35.0 0.075 0.03 0.015 0.008\n",
         "    Input resolution parameters:\n"
         "\n"
         "   2-Theta/Energy    Gaussian-HW   Lorentzian-HW      S_L(ins)    D_L(ins)\n"
         "\n"
         "     35.0000        0.075000      0.030000      0.015000      0.008000\n"
         " \n"},
        {"lc.irf", 5, 1, 9,
         "TOFRG 2000.0 5.0 19000.0\nD2TOF 7476.91 -1.54\nTWOTH 144.845\nSIGMA 110.0 5.5 0.25\nGAMMA 0.0 2.5 0.0\n"
         "ALFBE 0.0 0.03 0.12 0.01\nLISTSIGGAM 2\n0.5 40.0 1.0\n0.8 55.0 1.5\nEND\n",
         "    Input resolution parameters:\n"
         "\n"
         "        Dtt1_i       Dtt2_i     TwoThetaBank      Zero_i\n"
         "    7476.91016      -1.54000     144.84500       0.00000\n"
         "\n"
         "        Sig2_i        Sig1_i        Sig0_i\n"
         "     110.00000       5.50000       0.25000\n"
         "\n"
         "      Gamma2_i      Gamma1_i      Gamma0_i\n"
         "       0.00000       2.50000       0.00000\n"
         "\n"
         "      Variation of Sigma and Gamma FWHM parameters with d-spacing:\n"
         "          d-spacing          Sigma            Gamma\n"
         "            0.50000       40.000000        1.000000\n"
         "            0.80000       55.000000        1.500000\n"
         " \n"
         "  The instrumental coefficients: sig_i and gamma_i have been put to zero! \n"
         "  The calculation of the instrumental Sigma and Gamma are done by interpolating the above  values for each "
         "reflection\n"
         "\n"
         "  => Time of flight limited to the range: [     2000.00 ,     19000.00] microseconds\n"},
        {"lc7.irf", 5, 1, 7,
         "TOFRG 2000.0 5.0 19000.0\nD2TOF 7476.91 -1.54\nTWOTH 144.845\nSIGMA 110.0 5.5 0.25\nGAMMA 0.0 2.5 0.0\n"
         "LISTSIGGAM 2\n0.5 40.0 1.0\n0.8 55.0 1.5\nEND\n",
         "    Input resolution parameters:\n"
         "\n"
         "        Dtt1_i       Dtt2_i     TwoThetaBank      Zero_i\n"
         "    7476.91016      -1.54000     144.84500       0.00000\n"
         "\n"
         "        Sig2_i        Sig1_i        Sig0_i\n"
         "     110.00000       5.50000       0.25000\n"
         "\n"
         "      Gamma2_i      Gamma1_i      Gamma0_i\n"
         "       0.00000       2.50000       0.00000\n"
         "\n"
         "  => Time of flight limited to the range: [     2000.00 ,     19000.00] microseconds\n"},
        {"ld.irf", 1, 0, 7, "0.004 -0.005 0.006 0.01 0.002 0.0\n0.0041 -0.0051 0.0061 0.011 0.0021 0.0\n",
         "    Input resolution parameters:\n"
         "\n"
         "     U-inst     V-inst     W-inst     X-inst     Y-inst     Z-inst\n"
         "    0.00400   -0.00500    0.00600    0.01000    0.00200    0.00000\n"
         "    0.00410   -0.00510    0.00610    0.01100    0.00210    0.00000\n"
         "\n"},
        {"le.irf", -1, 2, 7, "S2ENRG 0.5 0.01 0.0\n0.004 -0.005 0.006 0.01 0.002 0.0\n",
         "    Input resolution parameters:\n"
         " => The resolution function is for Energy Dispersive mode\n"
         " =>    Zero-inst:    0.00000 |\n"
         " =>    StE1-inst:    0.50000  > En = Zero-inst + StE1_inst * S + StE2_inst * S^2\n"
         " =>    StE2-inst:    0.01000 |\n"
         "    The U,V,W parameters correspond to HG^2 = U * En^2 + V * En + W\n"
         "    The X,Y,Z parameters correspond to HL = X * En + Y  (Z is not used)\n"
         "    Strains affect U and Sizes affect W in energy space\n"
         "\n"
         "   U-inst    V-inst     W-inst     Eta-inst    X-inst   \n"
         "    0.00400   -0.00500    0.00600    0.01000    0.00200\n"
         "    0.00400   -0.00500    0.00600    0.01000    0.00200\n"
         "\n"},
    };
    for (const Case& c : cases) {
        job = small_job(1);
        engine_session().error.clear();
        // Npr is set before the read and must still hold afterwards, because the heading prints
        // it: none of these files has a PROF line, and D2TOF with Res 5 leaves it alone.
        pattern(1).Npr = c.npr;
        read(1, c.res, c.uni, c.file, std::string("Listing of ") + c.file + "\n" + c.body);
        ASSERT_FALSE(engine_session().error.Engine_Error_Flag) << c.file << ": " << error();
        // Replace discards the listing of the previous case, which uses the same name; anything
        // left of it would spoil the exact comparison.
        ASSERT_EQ(core::unit_open(Listing_Unit, named("listing.out"), core::Open_Status::Replace,
                                  core::Open_Action::Write),
                  0);
        // Writing the summary also changes the data: with a sigma-gamma table and Npr 9 it sets
        // the analytical coefficients to zero after listing them, so they cannot add to the
        // interpolated values. The checks after the text comparison depend on this call.
        Write_Irf_Summary(*job, 1);
        core::unit_close(Listing_Unit);
        char head[128];
        std::snprintf(head, sizeof head, " => The resolution function is IRESOL:%4d for profile function #%4d\n", c.res,
                      c.npr);
        EXPECT_EQ(dir.read("listing.out"), " => Instrumental Resolution read from file: " + named(c.file) +
                                               "\n => Title of data: Listing of " + c.file + "\n\n" + head + c.block)
            << c.file;
        if (c.res == 5 && c.npr == 7) EXPECT_FLOAT_EQ(irf(1).Sig2_i, 110.0f);  // no table case with Npr 7
        if (c.res == 5 && c.npr == 9) {
            // The sigma-gamma table replaced the analytical coefficients;
            // alpha and beta stay.
            EXPECT_FLOAT_EQ(irf(1).Sig2_i, 0.0f);
            EXPECT_FLOAT_EQ(irf(1).Gamma1_i, 0.0f);
            EXPECT_FLOAT_EQ(irf(1).Alpha1_i, 0.12f);
        }
    }
}

TEST(Resolution_Items, CountLineItems) {
    struct Case {
        const char* text;
        char sep;
        int n;
    };
    // Separators in a row count as one and those at either end count for nothing, so "a,b,,c"
    // holds three items, not four.
    for (Case c : {Case{"", ' ', 0}, Case{"    ", ' ', 0}, Case{"1", ' ', 1}, Case{"  1.0   2.0  3  ", ' ', 3},
                   Case{"a,b,,c", ',', 3}, Case{"7476.91 -1.54 -8.05", ' ', 3}})
        EXPECT_EQ(Count_Line_Items(c.text, c.sep), c.n) << c.text;
}

// ---- Through the control-file reader ---------------------------------------

TEST_F(Resolution, TheControlFileReaderReadsTheFileAndGivesWayToIt) {
    const std::string pcr = R"(COMM one pattern with a resolution file
!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut
   0   5   1   0   0   0   0   0   0   0   0   1   0   0   0   0   0   0   1
inst.irf
!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana
   0   0   1   0   1   0   0   0   0   1  10   0   0   0   0   0   0
! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt#  1
 1.540560 1.544330  0.50000   40.000  8.0000  0.7998  0.0000   50.00    0.0000  0.0000
!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0
 20  0.0  1.00  1.00  0.50  1.00     10.0000   0.020000   120.0000   0.000   0.000
)";
    // The wavelengths and Cthm differ from those in the control file (1.540560 and 0.7998), so the
    // checks below can tell which source won.
    dir.write("inst.irf", "Instrument\nWAVE 0.7093 0.7136 0.5\nCTHM 0.91\n0.01 -0.02 0.03 0.0 0.04 0.0\n");
    dir.write("job.pcr", pcr);
    // An empty job rather than small_job, because here the control file itself supplies the
    // settings.
    job = std::make_unique<Engine_Job>();
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    ASSERT_EQ(core::unit_open(1, "job.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
    // The line reader's state is shared by the process and may still hold what an earlier test
    // left, so it is cleared before the first line is read.
    core::line_reader_state() = {};
    Read_Pcr_Global_Part(*job);
    ASSERT_EQ(core::line_reader_state().Status, 0) << core::line_reader_state().Message_Lines[0];
    ASSERT_FALSE(engine_session().error.Engine_Error_Flag) << error();
    const Pattern_Control& p = pattern(1);
    EXPECT_FLOAT_EQ(p.Lambda1, 0.7093f);  // the file's wavelengths, not the control file's
    EXPECT_FLOAT_EQ(p.Lambda2, 0.7136f);
    EXPECT_FLOAT_EQ(p.Cthm, 0.91f);
    // The fifth number of the file's only coefficient line, 0.04, is Y.
    EXPECT_FLOAT_EQ(irf(1).UVWXYZ[0][4], 0.04f);
    EXPECT_FALSE(core::unit_is_open(Resolution_Unit));
}

TEST_F(Resolution, TheResetEndsAFileKeptOpenForTheNextPattern) {
    engine_session().files.Resolution_Files[1] = Data + "kind_d.irf";
    pattern(2).Res = 1;
    read(1, 1, 0, "kind_d.irf");
    // Confirms the starting point: the read stopped between the two sections. Without this the
    // checks after the reset would prove nothing.
    ASSERT_TRUE(job->state.r.irf.Keep_Open);
    // A new control file: its first pattern reads the file from its title on.
    Reset_Global_State(*job);
    // The whole Irf state is back to its defaults, Keep_Open included, so the next read opens the
    // file afresh.
    EXPECT_EQ(job->state.r.irf, Irf_Data{});
    EXPECT_EQ(pattern(1).Range_Min, 0.0f);
    read(1, 1, 0, "kind_d.irf");
    ASSERT_FALSE(engine_session().error.Engine_Error_Flag) << error();
    EXPECT_EQ(job->state.r.irf.Title, "Kind D two sections");
    // 0.004 is U of the first section; a read that had gone on from the old position would have
    // taken the second section's values.
    EXPECT_FLOAT_EQ(irf(1).UVWXYZ[0][0], 0.004f);
}
