// SPDX-License-Identifier: GPL-3.0-or-later
// The Laue raw intensity reader: the layout of the stored spots (slots,
// packed indices, wavelength and geometric values, file numbers), the
// exclusions with their listing lines, the statistics against hand sums,
// the registration of multiphase spots by their phase column, and the
// refusals of bad files with the file and line named; then the seed corpus
// of the reader's fuzz target replayed as a table of outcomes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "laue_fixture.hpp"

namespace kestrel::engine {
namespace {

using test::Laue_Job;

// h k l I sigma r3 d r5 obliquity lambda r8 r9
const char* const Set1 =
    "Laue test set 1\n"
    "  1  0  0  500.0  20.0  0.1  4.0000  0.2  10.0  1.2   0.3  0.4\n"
    "# a comment between data lines\n"
    "  1  1  0  300.0   0.0  0.1  2.8284  0.2  20.0  2.0   0.3  0.4\n"
    "! another comment\n"
    "  2  0  0   50.0  30.0  0.1  2.0000  0.2  30.0  3.0   0.3  0.4\n"
    "  2  1  0   80.0  10.0  0.1  1.7889  0.2  40.0  3.01  0.3  0.4\n"
    "  0  0  0    0.0   0.0  0.0  0.0     0.0   0.0  0.0   0.0  0.0\n"
    "  3  0  0   10.0   1.0  0.1  1.3333  0.2  10.0  1.0   0.3  0.4\n";
const char* const Set2 =
    "Laue test set 2\n"
    " -1  2  3  400.0  10.0  0.0  1.0690  0.0   0.0  1.0   0.0  0.0\n";

TEST(LaueReader, StoresTheSpotsOfTwoFilesDownwards) {
    Laue_Job j;
    j.files({{"set1.int", Set1}, {"set2.int", Set2}});
    j.job->state.r.phase_pattern[0][0].Rmub = 3.0f;
    Read_Laue_Intensities(*j.job, 1, 1);
    auto& a = j.job->arrays;
    ASSERT_EQ(j.count(1), 5);  // the line after the end line is not read
    // Reading order from slot MaxREFLX down; the second file follows the first.
    const std::array<std::array<int, 3>, 5> hkl{{{1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}, {-1, 2, 3}}};
    for (int i = 0; i < 5; ++i) {
        const int slot = Laue_Job::MaxR - i;
        const Reflection_Code c = Decode_Reflection_Code(j.at(a.IREFS, slot));
        EXPECT_EQ((std::array<int, 3>{c.h, c.k, c.l}), hkl[static_cast<std::size_t>(i)]) << slot;
        EXPECT_EQ(c.wavelength, 0);
        EXPECT_EQ(c.phase, 1);
        EXPECT_EQ(j.at(a.IWW, slot), i < 4 ? 1 : 2);
    }
    // A sigma of 0 is stored as 2.
    EXPECT_FLOAT_EQ(j.at(a.SIGM, 23), 2.0f);
    // d = 4, lambda = 1.2: REFS(3) = 4 (d/lambda)^2 = 44.444, sin(theta)/lambda = 0.125.
    EXPECT_NEAR(j.refs(3, 24), 4.0 * (4.0 / 1.2) * (4.0 / 1.2), 1e-3);
    EXPECT_FLOAT_EQ(j.refs(4, 24), 0.125f);
    EXPECT_FLOAT_EQ(j.refs(5, 24), 1.2f);
    EXPECT_FLOAT_EQ(j.at(a.HALFL, 24), 4.0f);
    EXPECT_FLOAT_EQ(j.at(a.HALFG, 24), 0.1f);
    EXPECT_FLOAT_EQ(j.at(a.ALFI, 24), 0.2f);
    EXPECT_FLOAT_EQ(j.at(a.BETI, 24), 10.0f);
    EXPECT_FLOAT_EQ(j.at(a.SL_I, 24), 0.3f);
    EXPECT_FLOAT_EQ(j.at(a.DL_I, 24), 0.4f);
    // lambda = Lambda_max is used; 3.01 is outside the range.
    EXPECT_EQ(j.at(a.ICOD, 22), 1);
    EXPECT_EQ(j.at(a.ICOD, 21), 0);
    // Counted (I >= 3 sigma, ICOD != 0): 500/20, 300/2, 400/10.
    const Intensity_Sums& s = j.data(1).Sums;
    EXPECT_EQ(s.Nobserv, 3);
    EXPECT_FLOAT_EQ(s.SumF2, 1200.0f);
    EXPECT_FLOAT_EQ(s.SumF2w, 625.0f + 22500.0f + 1600.0f);
    EXPECT_FLOAT_EQ(s.Mean_Variance, (400.0f + 4.0f + 100.0f) / 3.0f);
    EXPECT_NEAR(s.SumF, std::sqrt(500.0) + std::sqrt(300.0) + 20.0, 1e-4);
    EXPECT_FLOAT_EQ(s.SumF2_Fund, 1200.0f);
    EXPECT_EQ(s.SumF2_Sat, 0.0f);
    const auto lines = j.listing();
    test::expect_lines(lines, {"",
                               " => Reading Laue (or monochromatic) raw intensity data:",
                               " -> Reflection: (   2   1   0) with intensity:       80.00(       10.00)  of set  1 is excluded",
                               "    because it is outside then considered wavelength range. Observed Lambda = 3.01000",
                               " -> Reflections included only when F2> 3.0* sF2",
                               " -> Nobserv (I>n*sigma):      3 -> Total Number of reflections:          5",
                               " -> SumF:        59.7 SumF2:      1200.0 SumF2w:     24725.0",
                               "",
                               " => Weighting Scheme:",
                               " => Conventional weight: w(H)=1.0/Variance(GobsH)",
                               ""});
    EXPECT_TRUE(j.said(" => Reading Laue intensities from file set1.int"));
    EXPECT_TRUE(j.said(" => Reading Laue intensities from file set2.int"));
}

TEST(LaueReader, AbsentSpotsAndTheDminLimit) {
    const char* const file =
        "title\n"
        "  1  0  0  500.0  20.0  0.1  4.0000  0.2  10.0  1.2   0.3  0.4\n"
        "  1  1  0  300.0  10.0  0.1  2.8284  0.2  20.0  2.0   0.3  0.4\n"
        "  2  1  1  200.0  10.0  0.1  1.6330  0.2  20.0  2.0   0.3  0.4\n";
    for (const int magmat : {0, 2}) {
        Laue_Job j(1, "I m -3 m");
        j.files({{"abs.int", file}});
        j.job->state.r.phase[0].MagMat = magmat;
        j.job->state.r.phase_pattern[0][0].Dlim = 2.5f;
        Read_Laue_Intensities(*j.job, 1, 1);
        // d = 1.633 < 2.5 is skipped; (1 0 0) is absent in I m -3 m.
        ASSERT_EQ(j.count(1), 2) << magmat;
        EXPECT_EQ(j.at(j.job->arrays.ICOD, 24), magmat == 0 ? 0 : -1);
        EXPECT_EQ(j.at(j.job->arrays.ICOD, 23), 1);
        const auto lines = j.listing();
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[2], " => Only reflections with d > dmin:  2.5000 Angstroms are considered");
        const std::string forbidden =
            " -> Reflection: (   1   0   0) with intensity:      500.00(       20.00)  of set  1 is forbidden (excluded)";
        EXPECT_EQ(lines[3] == forbidden, magmat == 0) << lines[3];
        EXPECT_EQ(j.data(1).Sums.Nobserv, magmat == 0 ? 1 : 2);
    }
    // A limit of 0.0005: no line, nothing skipped.
    Laue_Job j(1, "I m -3 m");
    j.files({{"abs.int", file}});
    j.job->state.r.phase_pattern[0][0].Dlim = 0.0005f;
    Read_Laue_Intensities(*j.job, 1, 1);
    EXPECT_EQ(j.count(1), 3);
    EXPECT_EQ(j.listing()[2].find("dmin"), std::string::npos);
}

TEST(LaueReader, PropagationVectorColumn) {
    Laue_Job j;
    j.job->state.r.phase[0].Nvk = 1;
    j.files({{"vec.int",
              "title\n"
              "  0  0  0  1  90.0  3.0  0.1  4.0  0.2  0.0  1.2  0.3  0.4\n"
              "  1  0  0  0  40.0  2.0  0.1  4.0  0.2  0.0  1.3  0.3  0.4\n"
              "  0  0  0  0   0.0  0.0  0.0  0.0  0.0  0.0  0.0  0.0  0.0\n"}});
    Read_Laue_Intensities(*j.job, 1, 1);
    // 0 0 0 1 is a satellite, not the end.
    ASSERT_EQ(j.count(1), 2);
    EXPECT_EQ(j.at(j.job->arrays.IHKL, 24), 1);
    EXPECT_EQ(j.at(j.job->arrays.IHKL, 23), 0);
    const Intensity_Sums& s = j.data(1).Sums;
    EXPECT_EQ(s.SumF2_Sat, 90.0f);
    EXPECT_EQ(s.SumF2_Fund, 40.0f);
    EXPECT_NEAR(s.SumF_Sat, std::sqrt(90.0), 1e-4);
}

// Each spot of a multiphase pattern is registered for the phase its last
// column names: the first phase that reads the files takes its own spots
// only, the second phase its own (all spots went to the first before).
TEST(LaueReader, MultiphaseSpotsRegisteredByTheirPhase) {
    Laue_Job j(2);
    j.job->state.r.pattern[0].Multiphase = 1;
    j.files({{"multi.int",
              "title\n"
              "  1  0  0  500.0  20.0  0.1  4.0000  0.2  10.0  1.2  0.3  0.4  1\n"
              "  1  1  0  300.0  10.0  0.1  2.8284  0.2  20.0  2.0  0.3  0.4  2.7\n"
              "  1  1  1  200.0  10.0  0.1  2.3094  0.2  20.0  2.0  0.3  0.4  1.0\n"
              "  2  0  0  100.0  10.0  0.1  2.0000  0.2  20.0  2.0  0.3  0.4  2\n"}});
    Read_Laue_Intensities(*j.job, 1, 1);
    Read_Laue_Intensities(*j.job, 1, 2);
    auto& a = j.job->arrays;
    ASSERT_EQ(j.count(1), 2);
    ASSERT_EQ(j.count(2), 2);
    // Phase 1 at 24, 23; phase 2 below it at 22, 21.
    const std::array<std::array<int, 4>, 4> want{{{24, 1, 0, 0}, {23, 1, 1, 1}, {22, 1, 1, 0}, {21, 2, 0, 0}}};
    for (const auto& w : want) {
        const Reflection_Code c = Decode_Reflection_Code(j.at(a.IREFS, w[0]));
        EXPECT_EQ((std::array<int, 3>{c.h, c.k, c.l}), (std::array<int, 3>{w[1], w[2], w[3]})) << w[0];
        const int phase = w[0] >= 23 ? 1 : 2;
        EXPECT_EQ(c.phase, phase);
        EXPECT_EQ(j.at(a.Code_ph, w[0]), phase);
    }
    EXPECT_EQ(j.data(1).Sums.Nobserv, 2);
    EXPECT_FLOAT_EQ(j.data(2).Sums.SumF2, 400.0f);
}

TEST(LaueReader, PackedIndicesOfTheUpperPhases) {
    // Phase 9 with 1 2 3: -(1 * 2^27 + 129 * 2^16 + 130 * 2^8 + 131).
    EXPECT_EQ(*Encode_Reflection_Code(1, 2, 3, 0, 9), -((1 << 27) + 129 * 65536 + 130 * 256 + 131));
}

TEST(LaueReader, DecodedLines) {
    struct Case {
        const char* text;
        bool vectors, multiphase;
        Laue_Line_Kind kind;
        int phase;
    };
    const Case cases[] = {
        {"1 2 3 10 1 0 2 0 0 1.5 0 0", false, false, Laue_Line_Kind::Data, 1},
        {"1,2,3,10,1,0,2,0,0,1.5,0,0, 7 8 9", false, false, Laue_Line_Kind::Data, 1},  // extra values ignored
        {"# 1 2 3", false, false, Laue_Line_Kind::Comment, 1},
        {"!", false, false, Laue_Line_Kind::Comment, 1},
        {"1 2 3 10 1 0 2 0 0 1.5 0", false, false, Laue_Line_Kind::Undecodable, 1},  // too few
        {"1 2 x 10 1 0 2 0 0 1.5 0 0", false, false, Laue_Line_Kind::Undecodable, 1},
        {"0 0 0 10 1 0 2 0 0 1.5 0 0", false, false, Laue_Line_Kind::End, 1},
        {"   0    0    0", false, false, Laue_Line_Kind::End, 1},  // the end line needs no other values
        {"0 0 0", true, false, Laue_Line_Kind::Undecodable, 1},    // nor the vector number's
        {"0 0 0 0", true, false, Laue_Line_Kind::End, 1},
        {"0 0 0 1 10 1 0 2 0 0 1.5 0 0", true, false, Laue_Line_Kind::Data, 1},
        {"1 2 3 10 1 0 2 0 0 1.5 0 0 2.7", false, true, Laue_Line_Kind::Data, 2},
        {"1 2 3 10 1 0 2 0 0 1.5 0 0", false, true, Laue_Line_Kind::Undecodable, 1},
        {"", false, false, Laue_Line_Kind::Undecodable, 1},
    };
    for (const Case& c : cases) {
        Laue_Line l;
        EXPECT_EQ(Decode_Laue_Line(c.text, c.vectors, c.multiphase, l), c.kind) << c.text;
        if (c.kind == Laue_Line_Kind::Data) EXPECT_EQ(l.Phase, c.phase) << c.text;
    }
}

// Bad files end the run with a message that names the file (and the line).
TEST(LaueReader, BadFilesAreRefusedWithTheFileNamed) {
    struct Case {
        const char* name;
        const char* text;  // nullptr: the file does not exist
        bool multiphase;
        const char* message;
    };
    const Case cases[] = {
        {"missing.int", nullptr, false, "The Laue intensity file missing.int cannot be opened"},
        {"empty.int", "", false, "The Laue intensity file empty.int has no title line (line 1)"},
        {"big.int", "t\n 1 0 0 5 1 0 4 0 0 1 0 0\n 200 0 0 5 1 0 4 0 0 1 0 0\n", false,
         "Reflection indices outside -128..127 in the Laue intensity file big.int, line 3"},
        {"neg.int", "t\n -129 0 0 5 1 0 4 0 0 1 0 0\n", false,
         "Reflection indices outside -128..127 in the Laue intensity file neg.int, line 2"},
        {"phase.int", "t\n 1 0 0 5 1 0 4 0 0 1 0 0 0.5\n", true,
         "Phase number 0 outside 1..16 in the Laue intensity file phase.int, line 2"},
        {"zero.int", "t\n 0 0 0 5 1 0 4 0 0 1 0 0\n", false, "Zero reflections!!"},
        // An intensity or sigma given as Inf or NaN reads as such; the run
        // refuses it (a sigma floor would let it through into the sums).
        {"inf.int", "t\n 1 0 0 5 1 0 4 0 0 1 0 0\n 1 1 0 Inf 1 0 4 0 0 1 0 0\n", false,
         "Infinite or NaN value in the Laue intensity file inf.int, line 3"},
        {"nan.int", "t\n 1 0 0 5 nan 0 4 0 0 1 0 0\n", false,
         "Infinite or NaN value in the Laue intensity file nan.int, line 2"},
        {"minf.int", "t\n! comment\n 2 0 0 50 -Infinity 0 4 0 0 1 0 0\n", false,
         "Infinite or NaN value in the Laue intensity file minf.int, line 3"},
        // A line that does not decode is no end of the data (only the end
        // line and the end of the file are): a spot written so is refused.
        {"word.int", "t\n 1 0 0 5 1 0 4 0 0 1 0 0\n\n nan 1 0 5 1 0 4 0 0 1 0 0\n 1 1 0 5 1 0 4 0 0 1 0 0\n", false,
         "A value that does not read, or fewer values than a line holds in the Laue intensity file word.int, line 4"},
        {"short.int", "t\n 1 0 0 5 1 0 4 0 0 1 0\n", false,
         "A value that does not read, or fewer values than a line holds in the Laue intensity file short.int, line 2"},
    };
    for (const Case& c : cases) {
        Laue_Job j;
        j.job->state.r.pattern[0].Multiphase = c.multiphase ? 1 : 0;
        if (c.text != nullptr) {
            j.files({{c.name, c.text}});
        } else {
            j.job->state.kept.pattern[0].Intensity_Files = {c.name};
            j.job->state.kept.pattern[0].Laue_Sets = 1;
        }
        EXPECT_THROW(Read_Laue_Intensities(*j.job, 1, 1), test::Stopped) << c.name;
        EXPECT_TRUE(j.said(c.message)) << c.name;
    }
}

TEST(LaueReader, TooManySpotsStopBeforeTheFirstSlot) {
    Laue_Job j;
    std::string text = "title\n";
    for (int i = 1; i <= Laue_Job::MaxR + 1; ++i)
        text += " " + std::to_string(i % 100) + " 1 0 5 1 0 2 0 0 1.5 0 0\n";
    j.files({{"many.int", text}});
    EXPECT_THROW(Read_Laue_Intensities(*j.job, 1, 1), test::Stopped);
    EXPECT_TRUE(j.said("Too many reflections"));
}

// The seed corpus of the reader's fuzz target: every input ends with its
// expected outcome (a count of spots, or a stop).
TEST(LaueReader, FuzzCorpusReplay) {
    struct Case {
        const char* file;
        int count;  // -1: the run stops
    };
    const Case cases[] = {
        {"two_phases", 3}, {"vectors", 2}, {"comments_and_end", 2}, {"index_beyond_code", -1},
        {"phase_column_zero", -1}, {"no_title", -1}, {"undecodable_first", -1}, {"sigma_zero", 1},
    };
    const auto dir = std::filesystem::path(KESTREL_ENGINE_TEST_DATA) / ".." / ".." / ".." / "fuzz" / "corpus" / "laue_reader";
    for (const Case& c : cases) {
        std::ifstream in(dir / c.file, std::ios::binary);
        ASSERT_TRUE(in) << c.file;
        std::string head;
        std::getline(in, head);
        std::stringstream rest;
        rest << in.rdbuf();
        int w[4]{0, 0, 0, 1};
        std::istringstream(head) >> w[0] >> w[1] >> w[2] >> w[3];
        const int phases = w[3] >= 2 ? 2 : 1;
        Laue_Job j(phases);
        j.job->state.r.phase[0].Nvk = std::abs(w[0]) % 2;
        j.job->state.r.pattern[0].Multiphase = std::abs(w[1]) % 2;
        j.job->state.r.pattern[0].Iwg = std::abs(w[2]) % 3;
        j.files({{"obs.int", rest.str()}});
        int total = -1;
        try {
            for (int p = 1; p <= phases; ++p) Read_Laue_Intensities(*j.job, 1, p);
            total = 0;
            for (int p = 1; p <= phases; ++p) total += j.count(p);
        } catch (const test::Stopped&) {
        }
        EXPECT_EQ(total, c.count) << c.file;
    }
}

}  // namespace
}  // namespace kestrel::engine
