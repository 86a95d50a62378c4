// SPDX-License-Identifier: GPL-3.0-or-later
// The global coefficients of a Laue pattern in the cycle results: which
// blocks each model word writes to the listing and the summary, the lines
// written out by hand from the stated layouts, and the shifts and standard
// deviations listed with them (the shift rule's, R_gl m VX and
// |m| sqrt|RJAC|, powers of two so every digit follows by hand).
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

std::string f(const char* format, double x) {
    char b[64];
    std::snprintf(b, sizeof b, format, x);
    return b;
}
std::string six(double a, double b, double c, double d, double e, double g) {
    return f("%12.5f", a) + f("%12.5f", b) + f("%12.5f", c) + f("%12.5f", d) + f("%12.5f", e) + f("%12.5f", g);
}

struct Laue_Job : Shift_Job {
    Laue_Job(int inc, int abs, int det, int job_word = 1) {
        Pattern_Control& p = st().r.pattern[0];
        p.Uni = 10;
        p.Job = job_word;
        Pattern_Kept& k = st().kept.pattern[0];
        k.Inc_Spect = inc;
        k.Abs_Model = abs;
        k.Det_Eff = det;
    }
    float& value(int s) { return st().r.pattern_params[0].Glb_Value[static_cast<std::size_t>(s - 1)]; }
    void refine(int s, int par, float m) {
        st().r.pattern_params[0].Glb_Number[static_cast<std::size_t>(s - 1)] = par;
        st().r.pattern_params[0].Glb_Code[static_cast<std::size_t>(s - 1)] = m;
    }
};

const std::string No_Globals = " => Information about Monochromatic multiphasic single crystals: NO GLOBAL PARAMETERS";
const std::string Laue_Header = " => Global parameters of Laue pattern";
const std::string Histogram = " =>  Histogram coefficients for interpolating the incident spectrum ";
const std::string Columns = "    Wavelength       Flux          Shift          Sigma ";

TEST(Laue_Globals, ModelWordsChooseTheBlocks) {
    struct Case {
        const char* what;
        int inc, abs, det;
        bool list_sum;
        Lines out, sum;
    };
    const Case cases[] = {
        {"no model", 0, 0, 0, true, {No_Globals}, {No_Globals}},
        {"spectrum from its file", 2, 0, 0, true, {Laue_Header, ""}, {Laue_Header, ""}},
        {"negative histogram: no rows", -1, 0, 0, true, {Laue_Header, "", Histogram, Columns},
         {Laue_Header, "", Histogram}},
        {"listed, not summarised", 2, 0, 0, false, {Laue_Header, ""}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Laue_Job j(c.inc, c.abs, c.det);
        j.call.list_sum = c.list_sum;
        Laue_Global_Shifts(*j.job, j.call, 1);
        expect_lines(j.lines(Listing_Unit), c.out);
        expect_lines(j.lines(Summary_Unit), c.sum);
    }
}

// A histogram of three fluxes at the wavelengths of the point table (0.8,
// 1.2, 1.6); flux 2 refined (parameter 1, multiplier 2, VX = 2^-4, RJAC =
// 2^-8, R_gl = 0.5): listed shift 2 x 0.5 x 2^-4 = 0.0625, sigma 2 x 2^-4 =
// 0.125 (the slot itself moves with the pattern's others, not here). The
// summary's rows (3F15.5,/) under reversion: each row followed by an empty
// line.
TEST(Laue_Globals, HistogramRowsWithTheirShifts) {
    Laue_Job j(3, 0, 0);
    j.st().r.run.R_gl = 0.5f;
    auto& pos = j.st().r.pattern[0].Bkg_Position;
    pos[0] = 0.8f, pos[1] = 1.2f, pos[2] = 1.6f;
    j.value(41) = 100.0f, j.value(42) = 250.5f, j.value(43) = 75.25f;
    j.refine(42, 1, 2.0f);
    j.solution(1, 0.0625f, 1.0f / 256.0f);
    Laue_Global_Shifts(*j.job, j.call, 1);
    EXPECT_FLOAT_EQ(j.value(42), 250.5f);
    auto row4 = [](double w, double v, double d, double s) {
        return f("%15.5f", w) + f("%15.5f", v) + f("%15.5f", d) + f("%15.5f", s);
    };
    auto row3 = [](double w, double v, double s) { return f("%15.5f", w) + f("%15.5f", v) + f("%15.5f", s); };
    expect_lines(j.lines(Listing_Unit), {Laue_Header, "", Histogram, Columns, row4(0.8f, 100, 0, 0),
                                         row4(1.2f, 250.5, 0.0625, 0.125), row4(1.6f, 75.25, 0, 0)});
    expect_lines(j.lines(Summary_Unit), {Laue_Header, "", Histogram, row3(0.8f, 100, 0), "",
                                         row3(1.2f, 250.5, 0.125), "", row3(1.6f, 75.25, 0), ""});
}

// The 60 Chebyshev coefficients of the spectrum (slots 41 to 100) in one
// record of (1X,3F12.5,/): under reversion each row is followed by an empty
// line, 120 lines in all; the summary the same with value and sigma.
TEST(Laue_Globals, ChebyshevSpectrumRows) {
    Laue_Job j(1, 0, 0);
    for (int s = 41; s <= 100; ++s) j.value(s) = 0.5f * float(s - 40);
    Laue_Global_Shifts(*j.job, j.call, 1);
    const std::string title = " => Chebychev coefficients for modelling the incident spectrum (up to 60 values) ";
    const Lines out = j.lines(Listing_Unit), sum = j.lines(Summary_Unit);
    ASSERT_EQ(out.size(), 123u);
    ASSERT_EQ(sum.size(), 123u);
    EXPECT_EQ(out[2], title);
    EXPECT_EQ(sum[2], title);
    for (int r = 0; r < 60; ++r) {
        const double v = 0.5 * (r + 1);
        EXPECT_EQ(out[static_cast<std::size_t>(3 + 2 * r)], " " + f("%12.5f", v) + f("%12.5f", 0) + f("%12.5f", 0));
        EXPECT_EQ(out[static_cast<std::size_t>(4 + 2 * r)], "");
        EXPECT_EQ(sum[static_cast<std::size_t>(3 + 2 * r)], " " + f("%12.5f", v) + f("%12.5f", 0));
    }
}

// Exponential absorption and the detector efficiency of a pattern whose Job
// is 1 (no polarisation line) and 0 (the line); nothing of them reaches the
// summary. Absorption A = slot 13 = 1.5, horizontal coefficient slot 17
// refined (VX = 2^-3, RJAC = 2^-6, R_gl = 1: shift 0.125, sigma 0.125).
TEST(Laue_Globals, AbsorptionAndDetectorBlocks) {
    for (const int job_word : {1, 0}) {
        Laue_Job j(2, 1, 1, job_word);
        j.value(13) = 1.5f;
        j.value(17) = 0.25f;
        j.value(1) = 0.75f;
        j.refine(17, 1, 1.0f);
        j.solution(1, 0.125f, 1.0f / 64.0f);
        Laue_Global_Shifts(*j.job, j.call, 1);
        const std::string zero6 = six(0, 0, 0, 0, 0, 0);
        Lines want = {Laue_Header, "",
                      " => Coefficients for modelling the absorption correction",
                      " ->  A, B, C, D coefficients (exponential) ",
                      f("%12.5f", 1.5) + f("%12.5f", 0) + f("%12.5f", 0) + f("%12.5f", 0),
                      " -> Absorption Chebychev coefficients for horizontal variable ",
                      "", " Values: " + six(0.25, 0, 0, 0, 0, 0), " Shifts: " + six(0.125, 0, 0, 0, 0, 0),
                      " Sigmas: " + six(0.125, 0, 0, 0, 0, 0),
                      "", " Values: " + zero6, " Shifts: " + zero6, " Sigmas: " + zero6,
                      " -> Absorption Chebychev coefficients for vertical variable ",
                      "", " Values: " + zero6, " Shifts: " + zero6, " Sigmas: " + zero6,
                      "", " Values: " + zero6, " Shifts: " + zero6, " Sigmas: " + zero6,
                      " ",
                      " ", " -> Detector Efficiency correction coefficients "};
        if (job_word == 0) want.push_back("    The First coefficient is the synchrotron polarisation: rho ");
        for (const std::string& l : Lines{"", " Values: " + six(0.75, 0, 0, 0, 0, 0), " Shifts: " + zero6,
                                     " Sigmas: " + zero6, "", " Values: " + zero6, " Shifts: " + zero6,
                                     " Sigmas: " + zero6})
            want.push_back(l);
        expect_lines(j.lines(Listing_Unit), want);
        expect_lines(j.lines(Summary_Unit), {Laue_Header, ""});
    }
}

}  // namespace
}  // namespace kestrel::engine
