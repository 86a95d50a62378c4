// SPDX-License-Identifier: GPL-3.0-or-later
// The listing of a Laue pattern, line by line against its layouts: the
// intensity files and range, the three kinds of incident spectrum (the fixed
// histogram read from a file with title, column and comment lines), the
// absorption models and the detector efficiency.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "kestrel/core/line_reader.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/setup/setup_listing.hpp"

#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/setup/laue_listing.hpp"
#include "setup_fixture.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

std::string fixed(int w, int d, std::initializer_list<double> v) {
    std::string out;
    for (double x : v) {
        char b[64];
        std::snprintf(b, sizeof b, "%*.*f", w, d, x);
        out += b;
    }
    return out;
}

struct Laue : Setup_Job {
    Pattern_Kept& k() { return job->state.kept.pattern[0]; }
    Laue() {
        pat().Uni = 10;
        pat().Job = 1;
        pat().Thmin = 0.05f;
        pat().Thmax = 0.8f;
        k().SinTL_Step = 0.01f;
        k().Intensity_Files = {"laue_a.int", "dir/laue_b.int"};
    }
};

const Lines head = {"",
                    " => Number of Integrated intensity files to be read:    2",
                    "      -> File #   1:laue_a.int",
                    "      -> File #   2:dir/laue_b.int",
                    "",
                    " => Calculated intensities to be generated in the sinTheta/Lambda range:   0.05000  0.80000 reciprocal angstroms",
                    " => The width for indexing is Delta(sinTheta/Lambda):   0.01000 reciprocal angstroms"};

// Spectrum 0, no absorption, no efficiency correction.
TEST(LaueListing, ConstantSpectrumWithoutCorrections) {
    Laue s;
    Write_Laue_Pattern_Listing(*s.job, 1);
    Lines want = head;
    want.insert(want.end(), {"", " => Incident spectrum assumed to be constant and equal to 1.0 for all wavelegths", "",
                             " => No absorption correction (Transmission factor A=1)", "",
                             " => No Efficiency correction (just use 1/cos(Nu))"});
    expect_lines(s.listing(), want);
}

// A fixed histogram: the title ("TIT"), column ("XY") and comment ("!")
// lines are skipped, and so is a line that gives no wavelength or flux
// (words, an infinity, a NaN: named in the listing); Lambda_norm is the
// mean of the first and last wavelength (0.8 and 2.4: 1.6), not of all
// points. The fluxes go to the background column. Pseudo-spherical
// absorption; the efficiency of an X-ray pattern (Job 0) with its
// polarisation remark.
TEST(LaueListing, FixedHistogramAbsorptionAndEfficiency) {
    Laue s;
    s.k().Inc_Spect = 2;
    s.k().Histogram_File = "flux.his";
    s.dir.write("flux.his", "TITLE flux of the beam\nXY columns\n! lambda flux\n 0.8 100\n 1.0 150\n  bad line\n 1.4 170\n 1.6 inf\n nan 10\n"
                            " 2.4 90\n");
    s.k().Abs_Model = 2;
    s.k().Det_Eff = 1;
    s.pat().Job = 0;
    auto& v = s.glb().Glb_Value;
    auto& c = s.glb().Glb_Code;
    for (int i = 0; i < 18; ++i) {
        v[static_cast<std::size_t>(i)] = 0.1f * static_cast<float>(i + 1);
        c[static_cast<std::size_t>(i)] = static_cast<float>(10 * (i + 1) + 1);
    }
    Write_Laue_Pattern_Listing(*s.job, 1);
    EXPECT_FLOAT_EQ(s.k().Lambda_min, 0.8f);
    EXPECT_FLOAT_EQ(s.k().Lambda_max, 2.4f);
    EXPECT_FLOAT_EQ(s.k().Lambda_norm, 1.6f);
    const auto& h = s.job->state.r.setup.laue_histogram[0];
    ASSERT_EQ(h.size(), 4u);
    EXPECT_FLOAT_EQ(h[2], 1.4f);
    EXPECT_FLOAT_EQ(s.job->arrays.BK.column(0)[3], 90.0f);
    Lines want = head;
    want.insert(want.end(),
                {" => Line 6 of the histogram file flux.his gives no wavelength and flux: left out",
                 " => Line 8 of the histogram file flux.his gives no wavelength and flux: left out",
                 " => Line 9 of the histogram file flux.his gives no wavelength and flux: left out", "",
                 " => Modelling of incident spectrum with FIXED Histogram", "    The histogram is stored in file: flux.his",
                 "    It contains     4 points between Lambda_min =   0.80000 and lambda_max =   2.40000 angstroms", "",
                 " =>  Absorption Coefficients for pseudo-spherical correction ",
                 fixed(12, 5, {1.3, 1.4, 1.5, 1.6, 1.7, 1.8}), fixed(12, 2, {131, 141, 151, 161, 171, 181}), "",
                 " => Detector Efficiency correction coefficients and codes",
                 " -> The First coefficient is the synchrotron polarisation: rho ",
                 fixed(12, 5, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}), fixed(12, 2, {11, 21, 31, 41, 51, 61}),
                 fixed(12, 5, {0.7, 0.8, 0.9, 1.0, 1.1, 1.2}), fixed(12, 2, {71, 81, 91, 101, 111, 121})});
    expect_lines(s.listing(), want);
}

// A refinable histogram of 5 points lists five lines and takes Lambda_min
// and Lambda_max from points 1 and 5; exponential-plus-Chebyshev
// absorption; a neutron pattern's efficiency has no polarisation remark.
TEST(LaueListing, RefinableHistogramAndChebyshevAbsorption) {
    Laue s;
    s.k().Inc_Spect = 5;
    s.k().Abs_Model = 1;
    s.k().Det_Eff = 1;
    auto& v = s.glb().Glb_Value;
    auto& c = s.glb().Glb_Code;
    for (int d = 0; d < 5; ++d) {
        s.pat().Bkg_Position[static_cast<std::size_t>(d)] = 0.5f + 0.5f * static_cast<float>(d);
        v[static_cast<std::size_t>(40 + d)] = 100.0f + static_cast<float>(d);
        c[static_cast<std::size_t>(40 + d)] = static_cast<float>(411 + 10 * d);
    }
    for (int i = 12; i < 40; ++i) v[static_cast<std::size_t>(i)] = 0.01f * static_cast<float>(i);
    Write_Laue_Pattern_Listing(*s.job, 1);
    EXPECT_FLOAT_EQ(s.k().Lambda_min, 0.5f);
    EXPECT_FLOAT_EQ(s.k().Lambda_max, 2.5f);
    EXPECT_FLOAT_EQ(s.k().Lambda_norm, 1.5f);
    Lines want = head;
    want.insert(want.end(), {"", "=> Histogram coefficients for interpolating the incident spectrum ",
                             "    Wavelength       Flux             Code "});
    for (int d = 0; d < 5; ++d)
        want.push_back(fixed(15, 5, {0.5 + 0.5 * d, 100.0 + d}) + fixed(15, 2, {411.0 + 10 * d}));
    auto row = [&](int from) {
        std::string r;
        for (int i = from; i < from + 6; ++i) r += fixed(12, 5, {0.01 * i});
        return r;
    };
    const std::string zeros = fixed(12, 2, {0, 0, 0, 0, 0, 0});
    want.insert(want.end(), {"!", " => Coefficients for modelling the absorption correction",
                             " -> A, B, C, D coefficients (exponential) and codes", fixed(12, 5, {0.12, 0.13, 0.14, 0.15}),
                             fixed(12, 2, {0, 0, 0, 0}), " -> Absorption Chebychev coefficients for horizontal variable ",
                             row(16), zeros, row(22), zeros,
                             " -> Absorption Chebychev coefficients for vertical variable ", row(28), zeros, row(34),
                             zeros, " ", "", " => Detector Efficiency correction coefficients and codes"});
    const Lines got = s.listing();
    ASSERT_EQ(got.size(), want.size() + 4u);
    expect_lines(Lines(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(want.size())), want);
}

// A histogram file that cannot be opened stops the run, naming the file.
TEST(LaueListing, MissingHistogramFileStops) {
    Laue s;
    s.k().Inc_Spect = 2;
    s.k().Histogram_File = "gone.his";
    Stop_Capture stop;
    EXPECT_THROW(Write_Laue_Pattern_Listing(*s.job, 1), Stopped);
    bool named = false;
    for (const std::string& l : stop.lines) named = named || l.find("gone.his") != std::string::npos;
    EXPECT_TRUE(named);
}

}  // namespace
}  // namespace kestrel::engine

namespace kestrel::engine {
namespace {

using namespace test;

// The Laue job of the writer tests read by the control-file reader (its
// global part and pattern parameters), then
// its pattern block: banner, two intensity files, the range 0 to 0.8 with
// width 0.01, a refinable histogram of five points (the file's "FIX flux_4"
// clears the codes of the fourth point on), the exponential-plus-Chebyshev
// absorption (A, B, C, D 0.1 .. 0.4 with the code 11 of B; four rows of
// Chebyshev coefficients, whose codes the file does not give), and the
// efficiency of a neutron pattern (0.95 0.01 0.002, the codes of the first
// three switched on by "VARY eff_3").
TEST(LaueListing, LaueJobFromTheControlFile) {
    Scratch_Dir dir;
    Message_Capture capture;
    for (const char* f : {"data.dat", "laue_a.int", "laue_b.int"}) dir.write(f, "x\n");
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/pcr_writer/laue.pcr");
    dir.write("job.pcr", std::string(std::istreambuf_iterator<char>(in), {}));
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    ASSERT_EQ(core::unit_open(Pcr_Unit, "job.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
    core::Init_Line_Reader();
    auto job = std::make_unique<Engine_Job>();
    // The global part and the pattern's parameters: only the pattern is
    // listed here.
    Read_Pcr_Global_Part(*job);
    if (core::line_reader_state().Status == 0) Read_Pcr_Pattern_Parameters(*job);
    core::unit_close(Pcr_Unit);
    ASSERT_EQ(core::line_reader_state().Status, 0) << core::line_reader_state().Message_Lines[0];
    ASSERT_EQ(core::unit_open(Listing_Unit, "job.out", core::Open_Status::Replace, core::Open_Action::Write), 0);
    Write_Pattern_Block(*job, 1);
    core::unit_close(Listing_Unit);
    Lines got;
    {
        std::ifstream l(dir.path() / "job.out");
        for (std::string s; std::getline(l, s);) got.push_back(s);
    }
    const std::string zeros = fixed(12, 2, {0, 0, 0, 0, 0, 0});
    const Lines want = {
        "",
        " =>--------------------------->",
        " =>------->  PATTERN number:  1",
        " =>--------------------------->",
        "",
        " => Number of Integrated intensity files to be read:    2",
        "      -> File #   1:laue_a.int",
        "      -> File #   2:laue_b.int",
        "",
        " => Calculated intensities to be generated in the sinTheta/Lambda range:   0.00000  0.80000 reciprocal angstroms",
        " => The width for indexing is Delta(sinTheta/Lambda):   0.01000 reciprocal angstroms",
        "",
        "=> Histogram coefficients for interpolating the incident spectrum ",
        "    Wavelength       Flux             Code ",
        fixed(15, 5, {0.8, 100.0}) + fixed(15, 2, {11}),
        fixed(15, 5, {1.2, 140.5}) + fixed(15, 2, {21}),
        fixed(15, 5, {1.6, 150.0}) + fixed(15, 2, {0}),
        fixed(15, 5, {2.0, 120.0}) + fixed(15, 2, {0}),
        fixed(15, 5, {2.4, 80.0}) + fixed(15, 2, {0}),
        "!",
        " => Coefficients for modelling the absorption correction",
        " -> A, B, C, D coefficients (exponential) and codes",
        fixed(12, 5, {0.1, 0.2, 0.3, 0.4}),
        fixed(12, 2, {0, 11, 0, 0}),
        " -> Absorption Chebychev coefficients for horizontal variable ",
        fixed(12, 5, {1.0, 0.5, 0.25, 0, 0, 0}),
        zeros,
        fixed(12, 5, {0, 0, 0, 0, 0, 0.1}),
        zeros,
        " -> Absorption Chebychev coefficients for vertical variable ",
        fixed(12, 5, {2.0, 0.1, 0, 0, 0, 0}),
        zeros,
        fixed(12, 5, {0, 0, 0, 0, 0, 0.2}),
        zeros,
        " ",
        "",
        " => Detector Efficiency correction coefficients and codes",
        fixed(12, 5, {0.95, 0.01, 0.002, 0, 0, 0}),
        fixed(12, 2, {1, 1, 1, 0, 0, 0}),
        fixed(12, 5, {0, 0, 0, 0, 0, 0}),
        zeros,
    };
    expect_lines(got, want);
    const Pattern_Kept& k = job->state.kept.pattern[0];
    EXPECT_FLOAT_EQ(k.Lambda_min, 0.8f);
    EXPECT_FLOAT_EQ(k.Lambda_max, 2.4f);
    EXPECT_FLOAT_EQ(k.Lambda_norm, 1.6f);
}

}  // namespace
}  // namespace kestrel::engine
