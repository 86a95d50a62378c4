// SPDX-License-Identifier: GPL-3.0-or-later
// The set-up's listing of jobs read from control files (tests/data/setup/:
// xray_calc.pcr, one calculated X-ray pattern from 10 to 120 degrees with an
// excluded region; tof_calc.pcr, one calculated time-of-flight pattern; each
// with one iron phase): the run header, the pattern conditions, the options,
// the pattern block and the calculation mode, every line written by hand
// from the layouts of the listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kestrel/core/line_reader.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/setup/setup_listing.hpp"
#include "setup_fixture.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

std::string data_file(const char* name) {
    std::ifstream in(std::filesystem::path(KESTREL_ENGINE_TEST_DATA) / "setup" / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The listing sections of the set-up in their order, up to the calculation modes.
void run_listing_sections(Engine_Job& job) {
    Write_Run_Conditions(job);
    Write_Options_Heading();
    Write_Io_Options(job);
    Write_Background_Points_And_Regions(job);
    Write_Scattering_Entries(job);
    Write_Refined_Parameter_Count(job);
    Write_Pattern_Block(job, 1);
    Prepare_Initial_Backgrounds(job);
    Set_Anomalous_Columns(job);
    Set_Calculation_Modes(job);
    core::unit_close(Listing_Unit);
    core::unit_close(Summary_Unit);
}

Lines file_lines(const Scratch_Dir& dir, const char* name) {
    Lines out;
    std::ifstream in(dir.path() / name);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The job read from tests/data/setup/<name> as "job.pcr" (data code "data"),
// with small limits for the arrays the reader allocates; nullptr when the
// control file cannot be opened. The reader's status is the caller's to check.
std::unique_ptr<Engine_Job> read_setup_job(Scratch_Dir& dir, const char* name) {
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    dir.write("job.pcr", data_file(name));
    dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 100 !\nMaxPARAM = 20 !\nMaxOVERL = 10 !\n");
    if (core::unit_open(Pcr_Unit, "job.pcr", core::Open_Status::Old, core::Open_Action::Read) != 0) return nullptr;
    auto job = std::make_unique<Engine_Job>();
    Read_Pcr_File(*job);
    return job;
}

TEST(SetupControlFile, CalculatedXrayPatternListing) {
    Scratch_Dir dir;
    Message_Capture capture;
    auto job = read_setup_job(dir, "xray_calc.pcr");
    ASSERT_TRUE(job);
    ASSERT_EQ(core::line_reader_state().Status, 0) << core::line_reader_state().Message_Lines[0];
    core::unit_close(Pcr_Unit);
    core::unit_open(Listing_Unit, "job.out", core::Open_Status::Replace, core::Open_Action::Write);
    core::unit_open(Summary_Unit, "job.sum", core::Open_Status::Replace, core::Open_Action::Write);
    run_listing_sections(*job);

    // " => DAT file code: data" (23 characters), T40, F7.4 of the one weight,
    // in the 132-column buffer.
    const std::string header = pad(pad(" => DAT file code: data", 39) + " -> Relative contribution: 1.0000", 132);
    const std::string head = " ==> CONDITIONS OF THIS RUN FOR PATTERN No.:  1";
    const std::string geometry = "    Bragg-Brentano(X-rays) or Debye-Scherrer geometry(Neutrons)";
    const std::string profile = " => The    5th default profile function was selected";
    const std::string format = " => Data supplied in free format for pattern:  1";
    // F8.5 of both wavelengths; F8.4 of Cthm and of both muR; F8.2 of Wdt.
    const std::string lambdas = " => Wavelengths:  1.54056 1.54439";
    const std::string cthm = " => Cos(Monochromator angle)=   0.8000";
    const std::string mur = " => Absorption correction (AC), muR-eff =   0.0000  0.0000";
    const std::string base = " => Base of peaks: 2.0*HW*    8.00";
    const std::string range_head = " ==> Angular range, step and number of points:";
    // int(110/0.02 + 1.5) = 5501 points.
    const std::string range =
        "     2Thmin:      10.000000  2Thmax:     120.000000  Step:       0.020000  No. of points:   5501";
    expect_lines(file_lines(dir, "job.out"), {
        header,
        // Job 2 has no kind text; it sets the X-ray flag, so the geometry is listed.
        "", head, "",
        " => Pattern calculation, X-ray",
        geometry,
        " => Title:Setup listing test", "",
        " => Number of phases:    1",
        " => Number of excluded regions:    1",
        " => Number of scattering factors supplied:    0",
        " => Conventional weights: w=1.0/Variance(yobs)",
        " => Asymmetry correction as in J.Appl.Cryst. 26,128(1993)",
        " => Background refined by polynomial function",
        profile,
        " => Pseudo-Voigt function (ETA variable)",
        "                 X-parameter correspond to: ETA=ETA0+X*2theta",
        "                       pV(x)= ETA*L(x)+(1-ETA)*G(x)",
        " ==> INPUT/OUTPUT OPTIONS:",
        " => Generate file *.PRF for plot",
        " => Output Integrated Intensities",
        " => Generate new input file *.PCR",
        "", format,
        " => Plot pattern at each cycle",
        lambdas,
        " => Alpha2/Alpha1 ratio:   0.5000",
        cthm,
        " => Asymmetry correction for angles lower than   50.000 degrees",
        mur,
        base,
        // A calculated pattern runs one cycle.
        "", " => Number of cycles:    1",
        " => Relaxation factors ==>    for coordinates:  1.00",
        " => for anisotropic temperature factors:  1.00",
        " => for halfwidth/strain/size parameters:  1.00",
        " => for lattice constants and propagation vectors:  1.00",
        " => EPS-value for convergence:    0.1",
        "", " => Excluded regions for Pattern#  1", "    From     to", "      0.0000     10.0000", "",
        // A pattern calculation refines nothing, whatever the codes say.
        " => Number of Least-Squares parameters varied:     0",
        "",
        " =>--------------------------->",
        " =>------->  PATTERN number:  1",
        " =>--------------------------->",
        " => Global parameters and codes ==>",
        " => Zero-point:     0.0000   11.0000",
        " => Background parameters and codes ==>",
        " => Origin of polynomial at 2theta/TOF/E(KeV):   40.000  ",
        // G12.5: 10 as F8.3, zero as F8.4, each with four blanks after it.
        "  10.000      0.0000      0.0000      0.0000      0.0000      0.0000    ",
        "       21.00        0.00        0.00        0.00        0.00        0.00",
        " => Displacement peak-shift parameter and code:     0.00    0.00",
        " => Transparency peak-shift parameter and code:     0.00    0.00",
        range_head,
        range,
        // An X-ray phase (Jbt 0) with Npr 5 and no size or strain model: phase
        // mode 5, base 0 (Npr is not 7), bonus 5.
        " ",
        " => Optimizations for routine tasks applied:",
        " => Calculation mode for patter#:   1  CM_XRAYS       ",
        " ",
    });
    expect_lines(file_lines(dir, "job.sum"), {header, " => Title:Setup listing test", "", head, "", geometry, profile, "",
                                    format, lambdas, cthm, mur, base, range_head, range});
    const auto& st = job->state;
    EXPECT_EQ(st.r.run.NCY, 1);
    EXPECT_EQ(st.r.pattern[0].NPTS, 5501);
    EXPECT_EQ(st.r.setup.pattern[0].Anomalous_Column, 3);  // 1.54056 + 0.1 first exceeds 1.54051
    EXPECT_EQ(st.r.setup.pattern[0].Calculation_Mode, 5);
    const float* bk = job->arrays.BK.column(0);
    EXPECT_FLOAT_EQ(bk[0], 10.0f);
    EXPECT_FLOAT_EQ(bk[5500], 10.0f);
}

TEST(SetupControlFile, CalculatedTimeOfFlightPatternListing) {
    Scratch_Dir dir;
    Message_Capture capture;
    auto job = read_setup_job(dir, "tof_calc.pcr");
    ASSERT_TRUE(job);
    ASSERT_EQ(core::line_reader_state().Status, 0) << core::line_reader_state().Message_Lines[0] << "|"
                                                   << core::line_reader_state().Message_Lines[1];
    core::unit_close(Pcr_Unit);
    core::unit_open(Listing_Unit, "job.out", core::Open_Status::Replace, core::Open_Action::Write);
    core::unit_open(Summary_Unit, "job.sum", core::Open_Status::Replace, core::Open_Action::Write);
    run_listing_sections(*job);

    const std::string header = pad(pad(" => DAT file code: data", 39) + " -> Relative contribution: 1.0000", 132);
    const std::string head = " ==> CONDITIONS OF THIS RUN FOR PATTERN No.:  1";
    const std::string abscissa = " => Abcisa variable is T.O.F. in microsecs";
    const std::string profile = " => The    9th default profile function was selected";
    const std::string format = " => Data supplied in free format for pattern:  1";
    const std::string absorption = " => Absorption correction type: 0";  // (A,I2)
    const std::string base = " => Base of peaks: 2.0*HW*    8.00";
    const std::string range_head = " ==> T.O.F. range, and number of points:";
    // (2(A,F14.6),/,A,I6); int(1000/5 + 1.5) = 201 points.
    const std::string range1 = "    TOFmin:    1000.000000  TOFmax:    2000.000000";
    const std::string range2 = "    No. of points:    201";
    expect_lines(file_lines(dir, "job.out"), {
        header,
        // Job -3 has no kind text and no X-ray flag: no geometry.
        "", head, "",
        abscissa,
        " => Pattern calculation, Neutrons",
        " => Title:Time-of-flight calculation", "",
        " => Number of phases:    1",
        " => Number of excluded regions:    0",
        " => Number of scattering factors supplied:    0",
        " => Conventional weights: w=1.0/Variance(yobs)",
        " => Asymmetry correction as in J.Appl.Cryst. 26,128(1993)",
        " => Background refined by polynomial function",
        profile,
        " => T.O.F Profile Function #1 ",
        "    Decay double Exponential convoluted with pseudo-Voigt:",
        "    Omega(DT) = (1-eta)N {Exp(u).Erfc(y)+ Exp(v).Erfc(z)} +  ",
        "                2N eta/pi{-Im[Exp(p)E1(p)]-Im[Exp(q)E1(q)]}  ",
        " ==> INPUT/OUTPUT OPTIONS:",
        " => Generate file *.PRF for plot",
        " => Output Integrated Intensities",
        " => Generate new input file *.PCR",
        "", format,
        " => Plot pattern at each cycle",
        absorption,
        base,
        "", " => Number of cycles:    1",
        " => Relaxation factors ==>    for coordinates:  1.00",
        " => for anisotropic temperature factors:  1.00",
        " => for halfwidth/strain/size parameters:  1.00",
        " => for lattice constants and propagation vectors:  1.00",
        " => EPS-value for convergence:    0.1",
        " => Number of Least-Squares parameters varied:     0",
        "",
        " =>--------------------------->",
        " =>------->  PATTERN number:  1",
        " =>--------------------------->",
        " => Global parameters and codes ==>",
        " => Zero-point:     0.0000    0.0000",
        " => Background parameters and codes ==>",
        " => Origin of polynomial at 2theta/TOF/E(KeV): 1500.000  ",
        "  10.000      0.0000      0.0000      0.0000      0.0000      0.0000    ",
        "        0.00        0.00        0.00        0.00        0.00        0.00",
        // (A,2F10.3,/,A,2F10.3,/,A,F10.3); Npr 9 has no thermal lines.
        " => D-spacing to T.O.F. coefficient dtt1 and code:   7000.000     0.000",
        " => D-spacing to T.O.F. coefficient dtt2 and code:     -1.500     0.000",
        " => T.O.F. 2theta average detector angle      :     90.000",
        range_head,
        range1,
        range2,
        " ",
        " => No optimization for routine tasks",
    });
    expect_lines(file_lines(dir, "job.sum"), {header, " => Title:Time-of-flight calculation", "", head, "", abscissa,
                                              profile, "", format, absorption, base, range_head, range1, range2});
    const auto& st = job->state;
    EXPECT_EQ(st.r.pattern[0].NPTS, 201);
    EXPECT_EQ(st.r.setup.pattern[0].Anomalous_Column, 0);  // neutrons
    EXPECT_EQ(st.r.setup.pattern[0].Calculation_Mode, 0);
    EXPECT_FLOAT_EQ(job->arrays.BK.column(0)[200], 10.0f);
}

}  // namespace
}  // namespace kestrel::engine
