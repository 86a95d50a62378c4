// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers beyond a 32-bit real in the engine's input files: the observed
// patterns (fixed-column counts, free-format values, the X-Y-sigma data and
// the scale of its heading), the integrated-intensity file and the
// resolution file's keyword lines. Such a value is refused with the file and
// the line named (the pattern and intensity files stop, a resolution-file
// keyword line is ignored as any unreadable one); the number forms of
// Fortran input (the Q exponent letter, an exponent without a letter,
// blanks in a field) still read. Expected texts are the layouts' messages
// written out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/patterns/pattern_data.hpp"
#include "kestrel/engine/reflections/intensity_file.hpp"
#include "kestrel/engine/setup/run_setup.hpp"
#include "kestrel/engine/patterns/resolution.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace kestrel::engine {
namespace {

using test::Message_Capture;
using test::Scratch_Dir;

// ---- Observed patterns -------------------------------------------------------

struct Pattern_Case {
    const char* name;
    int ins;
    std::string text;
    const char* failure;         // the stop and detail lines ("@": the file), or "" for a read
    std::vector<float> y = {};   // on a read: the first intensities
};

std::string repeated(int n, const std::string& s) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

std::vector<Pattern_Case> pattern_cases() {
    // Ins 2: five header records, then (F7.3,10F6.0) records; the third
    // count of record 6 is 2 x 10^954 (the Q exponent letter).
    const std::string ins2_head = "01-JAN-26\ntitle\n 5 123\nfour\nfive\n";
    const std::string ins2_rest = repeated(39, " 20.000" + repeated(10, "   100") + "\n");
    // Ins 8: two titles, the range 10..11 by 0.05 (21 points), then (10F8.0)
    // blocks of intensities and of standard deviations (three records each).
    const std::string ins8_head = "t1\nt2\n10 0.05 11\n";
    const std::string ins8_block = repeated(2, repeated(10, "    100.") + "\n") + "    100.\n";
    // Ins 10 without heading: six comment lines, then x y sigma lines.
    const std::string ins10_head = repeated(6, "comment\n");
    // A heading whose INTER line scales Y and sigma by 10^30: sigma 10^5
    // becomes 10^35 and its square 10^70, beyond a float.
    const std::string inter_head = "XYDATA\nINTER 1.0 1e30 0 0\nc\nc\nc\nc\n";
    return {
        {"ins2_q_exponent_beyond_float", 2,
         ins2_head + " 10.000   100   100 2q954   100   100   100   100   100   100   100\n" + ins2_rest,
         "+the first data record in file @ at line 6"},
        // A Q exponent that fits reads (2q2 = 200), blanks in a field are passed over.
        {"ins2_q_exponent_read", 2,
         ins2_head + " 10.000   100   100   2q2 1 2 3   100   100   100   100   100   100\n" + ins2_rest, "",
         {100, 100, 200, 123}},
        // 482+851: the exponent without a letter, 482 x 10^851.
        {"ins8_exponent_without_letter_beyond_float", 8,
         ins8_head + "    100. 482+851" + repeated(8, "    100.") + "\n" + ins8_block.substr(81) + ins8_block,
         "+the intensity block in file @ at line 4"},
        {"ins8_exponent_without_letter_read", 8, ins8_head + "    100.   482+1" + ins8_block.substr(16) + ins8_block,
         "", {100, 4820, 100}},
        {"ins8_standard_deviation_beyond_float", 8,
         ins8_head + ins8_block + "    100.    1e39" + ins8_block.substr(16),
         "+the standard-deviation block in file @ at line 7"},
        // A finite deviation whose square (the variance) is beyond a float.
        {"ins8_variance_beyond_float", 8, ins8_head + ins8_block + "    1e20" + ins8_block.substr(8),
         " Error on Intensity file, check your instr parameter! \n => Intensity, variance or abscissa beyond a "
         "32-bit real at point 1 of file @"},
        {"ins0_free_intensity_beyond_float", 0, "10 0.1 10.2\n1 1e39 3\n",
         "+the intensities in file @ at line 2"},
        {"ins0_free_intensity_infinite", 0, "10 0.1 10.2\n1 -Inf 3\n",
         "+the intensities in file @ at line 2"},
        {"ins10_data_line_beyond_float", 10, ins10_head + "10.0 5 1\n10.1 1e39 1\n10.2 5 1\n",
         "+a data line in file @ at line 8"},
        {"ins10_inter_scale_beyond_float", 10, inter_head + "10.0 10 1e5\n10.1 10 1\n",
         " Error on Intensity file, check your instr parameter! \n => The Y multiplier of the INTER line takes a "
         "value of this data line beyond a 32-bit real in file @ at line 7"},
        {"ins10_inter_scale_itself_beyond_float", 10, "XYDATA\nINTER 1.0 1e39 0 0\nc\nc\nc\nc\n10 1 1\n11 1 1\n",
         "+the INTER line in file @ at line 2"},
        // The scale read with fitting values: 10 x 10^30 and (10^3 x 10^15)^2.
        {"ins10_inter_scale_read", 10, "XYDATA\nINTER 1.0 1e15 0 0\nc\nc\nc\nc\n10.0 10 1e3\n10.1 20 1\n", "",
         {1e16f, 2e16f}},
    };
}

std::string failure_text(const Pattern_Read_Failure& f) {
    std::string t = f.stop_text;
    for (const std::string& m : f.messages) t += "\n" + m;
    return t;
}

void PrintTo(const Pattern_Case& c, std::ostream* os) { *os << c.name; }

class Pattern_Range : public ::testing::TestWithParam<Pattern_Case> {};

TEST_P(Pattern_Range, RefusedWithTheFileAndLineOrRead) {
    const Pattern_Case& c = GetParam();
    Scratch_Dir dir;
    Message_Capture capture;
    dir.write("data.dat", c.text);
    auto job = test::small_job(1, 500);
    Allocate_Dynamic_Arrays(*job);
    engine_session().files.Data_Codes[0] = (dir.path() / "data").string();
    engine_session().files.Data_Extensions[0] = ".dat";
    Pattern_Control& pc = job->state.r.pattern[0];
    pc.Ins = c.ins;
    pc.NPTS = -3;
    Pattern_Read_Failure f;
    const bool ok = Read_Pattern_Data_Checked(*job, 1, f);
    if (*c.failure) {
        ASSERT_FALSE(ok);
        const std::string too_large = " Error on Intensity file, check your instr parameter! \n => Number too large "
                                      "(beyond a 32-bit real or integer) in ";
        std::string want = c.failure[0] == '+' ? too_large + (c.failure + 1) : std::string(c.failure);
        const std::string file = (dir.path() / "data.dat").string();
        want.replace(want.find('@'), 1, file);
        EXPECT_EQ(failure_text(f), want);
        EXPECT_EQ(pc.NPTS, -3);  // nothing of the pattern is stored
        return;
    }
    ASSERT_TRUE(ok) << failure_text(f);
    const float* Y = job->arrays.Y.column(0);
    const float* VAR = job->arrays.VAR.column(0);
    for (std::size_t i = 0; i < c.y.size(); ++i) EXPECT_FLOAT_EQ(Y[i], c.y[i]) << "point " << i + 1;
    for (int i = 0; i < pc.NPTS; ++i) EXPECT_TRUE(std::isfinite(VAR[i])) << "point " << i + 1;
    if (c.ins == 10 && c.y.size() == 2) EXPECT_FLOAT_EQ(VAR[0], 1e36f);  // (1e3 * 1e15)^2
}

INSTANTIATE_TEST_SUITE_P(Layouts, Pattern_Range, ::testing::ValuesIn(pattern_cases()),
                         [](const ::testing::TestParamInfo<Pattern_Case>& i) { return std::string(i.param.name); });

// ---- Integrated-intensity file -----------------------------------------------

TEST(Int_File_Range, ObservationsAndSigmasBeyondAFloatOrNotFiniteStop) {
    const std::string head = "t\n(3i4,2f10.2,i4,3f8.2)\n  1.5406  0  0  0.0  0.0  0  0  0\n"
                             "   1   1   0     10.00      0.50   1\n";
    struct Case {
        const char* line;  // the fifth line of the file
        const char* message;
    };
    const Case cases[] = {
        {"   2   0   0     20.00   1.0e39    1\n",
         " => Number too large (beyond a 32-bit real or integer) in the integrated intensity file obs.int, line 5"},
        {"   2   0   0     20.00   2q954     1\n",
         " => Number too large (beyond a 32-bit real or integer) in the integrated intensity file obs.int, line 5"},
        {"   2   0   0     20.00       NaN   1\n",
         " => Infinite or NaN value in the integrated intensity file obs.int, line 5"},
        {"   2   0   0       Inf      0.50   1\n",
         " => Infinite or NaN value in the integrated intensity file obs.int, line 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto job = test::small_job(1, 30, 20, 3, 4);
        Allocate_Dynamic_Arrays(*job);
        Scratch_Dir dir;
        test::Stop_Capture messages;
        core::unit_open(Listing_Unit, "job.out", core::Open_Status::Unknown, core::Open_Action::Write);
        engine_session().files.Control_Code = "job";
        engine_session().files.Data_Codes[0] = "obs";
        auto& st = job->state;
        st.r.run.Nph = 1;
        st.r.phase_pattern[0][0].Irf = 4;
        st.r.phase_pattern[0][0].Jtyp = 1;
        symmetry::Set_SpaceGroup("P m -3 m", st.kept.structure[0].Group);
        crystal::Build_Crystal_Cell({4.0f, 4.0f, 4.0f}, {90.0f, 90.0f, 90.0f}, st.kept.structure[0].Cell);
        dir.write("obs.int", head + c.line);
        EXPECT_THROW(Read_Intensity_File(*job, 1, 1), test::Stopped);
        EXPECT_NE(std::find(messages.lines.begin(), messages.lines.end(), c.message), messages.lines.end())
            << [&] {
                   std::string all;
                   for (const auto& l : messages.lines) all += "[" + l + "]\n";
                   return all;
               }();
    }
}

// ---- Resolution file ---------------------------------------------------------

TEST(Irf_Range, TwoThetaLineWithAValueBeyondAFloatIsIgnoredWithItsLine) {
    struct Case {
        int res, uni;
        const char* twoth;  // the TWOTH line
        bool read;          // the bank angle taken
        float value;
    };
    // Time of flight (Res 5, Uni 1) and constant wavelength (Res 1, Uni 0).
    const Case cases[] = {
        {5, 1, "TWOTH 1e39", false, 0}, {5, 1, "TWOTH -Inf", false, 0},  {5, 1, "TWOTH NaN", false, 0},
        {1, 0, "TWOTH 2q954", false, 0}, {5, 1, "TWOTH 145.5", true, 145.5f}, {1, 0, "TWOTH 1.5q2", true, 150.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.twoth);
        Scratch_Dir dir;
        Message_Capture capture;
        auto job = test::small_job(1, 10, 8);
        Pattern_Control& p = job->state.r.pattern[0];
        p.Res = c.res;
        p.Uni = c.uni;
        Irf_Pattern_Data& d = job->state.r.irf.pattern[0];
        d.TwoThetaBank = -1.0f;
        const std::string body = c.uni == 1 ? std::string("title\n") + c.twoth + "\nEND\n"
                                            : std::string("title\n") + c.twoth + "\n0.1 0.2 0.3 0.4 0.5 0.6\n";
        dir.write("inst.irf", body);
        engine_session().files.Resolution_Files[0] = "inst.irf";
        Read_Irf_File(*job, 1);
        EXPECT_FALSE(engine_session().error.Engine_Error_Flag) << engine_session().error.Engine_Error_Message;
        if (c.read) {
            EXPECT_FLOAT_EQ(d.TwoThetaBank, c.value);
            EXPECT_TRUE(capture.lines.empty());
        } else {
            EXPECT_FLOAT_EQ(d.TwoThetaBank, -1.0f);
            ASSERT_EQ(capture.lines.size(), 1u);
            EXPECT_EQ(capture.lines[0], " => Resolution file inst.irf, line 2: the values of TWOTH do not read; line ignored");
        }
    }
}

}  // namespace
}  // namespace kestrel::engine
