// SPDX-License-Identifier: GPL-3.0-or-later
// The pairs listing, the XYDATA file and the profile file written from
// hand-built records. Every expected line is derived by hand from the
// layouts: Fw.d right-justified, Tn moving back over a field already
// written. The two files of tests/data/outputs_hand.* were typed from these
// derivations; the plotter's reader reads them too (peer/prf_plotter_tests).
//
// The profile file parses with numpy into the grid and the curves:
//   /usr/bin/python3 -c "import numpy as n; a = n.loadtxt('apps/radialsum/tests/data/outputs_hand.prf',
//       skiprows=6); print(a)"
// prints [[1.2345 0.5 0 0.5] [3 -1000.25 0 -1000.25] [10 -2.125 0 -2.125]]:
// x cut to four decimals, Gobs, sigma and Gcalc as given.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdf_outputs.hpp"

namespace kestrel::radialsum {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
std::string joined(const std::vector<std::string>& lines) {
    std::string t;
    for (const auto& l : lines) t += l + "\n";
    return t;
}

const fs::path data_dir = RADIALSUM_TEST_DATA;

// Three points of x = 1.23456, 3.0, 10.0 with G = 0.5, -1000.25, -2.125
// (exact in binary), sigma 0, the observed curve a copy of the calculated.
PDF_Pattern profile_pattern() {
    PDF_Pattern p;
    p.pdf_file = "run1";
    Allocate_PDF_Pattern(p, 3);
    p.x = {1.23456f, 3.0f, 10.0f};
    p.ycalc = {0.5f, -1000.25f, -2.125f};
    p.yobs = p.ycalc;
    return p;
}

// A phase of two atoms, three kinds: Ni1-Ni1 with 12 pairs at 2.489 and 6
// at 3.52, Ni1-O1 without pairs, O1-O1 with 4 at 2.0. The weights are Z
// (28 and 8); the amplitudes are made-up values (the writer prints them).
struct Pairs_Case {
    Pair_Histogram h;
    Pair_Kind_Columns c;
};
Pairs_Case pairs_case() {
    Pairs_Case t;
    t.h.n_kinds = 3;
    t.h.kinds.resize(3);
    t.h.kinds[0] = {2, 1, {12, 6}, {0, 0}, {2.489f, 3.52f}, {0.1f, 0.125f}};
    t.h.kinds[1].kind = 2;
    t.h.kinds[2] = {1, 3, {4}, {0}, {2.0f}, {0.0625f}};
    t.c.label = {"Ni1-Ni1", "Ni1-O1", "O1-O1"};
    t.c.b_pair = {{28.0f, 28.0f}, {28.0f, 8.0f}, {8.0f, 8.0f}};
    t.c.amp = {1.5f, 0.5f, 0.25f};
    return t;
}

// ---- The XYDATA file ---------------------------------------------------------

TEST(XydataFile, HeaderAndOverlappingColumns) {
    PDF_Pattern p;
    Allocate_PDF_Pattern(p, 4);
    p.x = {1.23456f, 2.5f, 2.5f, 10.0f};
    p.ycalc = {0.1234567f, -999.5f, -1234.5f, 12345.0f};
    const std::vector<std::string> r = Gr_File_Records(p, "");
    ASSERT_EQ(r.size(), 10u);
    EXPECT_EQ(r[0], "XYDATA");
    // Nothing fills the fitting side's current phase: two apostrophes.
    EXPECT_EQ(r[1], "TITLE Calculated PDF(r) for ''");
    EXPECT_EQ(r[2], "# R           Gcalc(R)");
    EXPECT_EQ(r[3], "NPOINTS:      4");
    EXPECT_EQ(r[4], "Legend_X    Distance");
    EXPECT_EQ(r[5], "Legend_Y      G(R)");
    // F12.5 of 1.23456 is "     1.23456" in columns 3-14; F13.7 of
    // 0.1234567 ("    0.1234567") from column 13 replaces "56": 1.234 in
    // columns 3-12, columns 13-16 blank.
    EXPECT_EQ(r[6], "       1.234    0.1234567");
    // -999.5 is " -999.5000000": its first character, a blank, falls on r.
    EXPECT_EQ(r[7], "       2.500 -999.5000000");
    // -1234.5 fills all 13 columns ("-1234.5000000") and would touch r's
    // last digit ("2.500-1234.5"): a blank is kept between them.
    EXPECT_EQ(r[8], "       2.500 -1234.5000000");
    // G >= 10000 likewise.
    EXPECT_EQ(r[9], "      10.000 12345.0000000");
}

TEST(XydataFile, NamesFromTheFileOrThePattern) {
    PDF_Pattern p;
    p.pdf_file = "data/run1.dat";
    EXPECT_EQ(Gr_File_Name(p, std::nullopt), "data/run1_gr.dat");
    p.pdf_file = "run1";
    EXPECT_EQ(Gr_File_Name(p, std::nullopt), "run1_gr.dat");
    // A dot of a directory is no extension.
    p.pdf_file = "./sio2";
    EXPECT_EQ(Gr_File_Name(p, std::nullopt), "./sio2_gr.dat");
    EXPECT_EQ(Gr_File_Name(p, "nacl.xys   "), "nacl.xys");
}

// ---- The profile file --------------------------------------------------------

TEST(ProfileFile, EqualsTheHandWrittenFile) {
    PDF_Phase phase;
    phase.title = "Nickel oxide";
    phase.pairs_file = "outputs_hand_pairs.lst";
    const std::vector<PDF_Phase> phases = {phase};
    EXPECT_EQ(joined(Pdf_Prf_Records(profile_pattern(), phases)), read_file(data_dir / "outputs_hand.prf"));
}

// The pairs file as the profile names it: seen from the profile's folder
// (the run's current directory being the starting point of both paths).
TEST(ProfileFile, PairsFilesAreNamedFromTheProfilesFolder) {
    const struct {
        const char* pairs;
        const char* prf;
        const char* named;
    } cases[] = {
        {"a/nacl_pairs.lst", "a/nacl.prf", "nacl_pairs.lst"},
        {"nacl_pairs.lst", "nacl.prf", "nacl_pairs.lst"},
        {"./a/b/../nacl_pairs.lst", "a/nacl.prf", "nacl_pairs.lst"},
        {"b/x.lst", "a/nacl.prf", "../b/x.lst"},
        {"x.lst", "a/c/nacl.prf", "../../x.lst"},
        {"a/sub/x.lst", "a/nacl.prf", "sub/x.lst"},
        {"/data/x.lst", "a/nacl.prf", "/data/x.lst"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Name_From_Folder_Of(c.pairs, c.prf), c.named) << c.pairs << " from " << c.prf;
        PDF_Phase phase;
        phase.title = "p";
        phase.pairs_file = c.pairs;
        const std::vector<PDF_Phase> phases = {phase};
        EXPECT_EQ(Pdf_Prf_Records(profile_pattern(), phases, c.prf)[2],
                  std::string("Pairs file for phase 'p' : ") + c.named);
    }
}

// A value that a field cannot hold is named with its column, r, point and
// field. The limits by hand: F13.7 holds 13 characters, 99999.0000000 and
// -9999.0000000 but not -10000.0000000 or 100000.0000000; F12.6 holds
// 99999.000000 and -9999.000000; F10.5 (r of the profile) 9999.00000 but not
// 10000.00000; F12.5 (r of the XYDATA file) 10000.00000.
TEST(ProfileFile, ValuesBeyondTheirFieldsAreNamed) {
    const struct {
        float x, g, sigma;
        const char* xys;  // empty: every value fits
        const char* prf;
    } cases[] = {
        {3.0f, 99999.0f, 0.0f, "", ""},
        {3.0f, -9999.0f, 0.0f, "", ""},
        {3.0f, -10000.0f, 0.0f, "the Gcalc(r) value -10000 at r = 3.0000 (point 2) does not fit its field F13.7",
         "the Gobs(r) value -10000 at r = 3.0000 (point 2) does not fit its field F12.6"},
        {3.0f, 100000.0f, 0.0f, "the Gcalc(r) value 100000 at r = 3.0000 (point 2) does not fit its field F13.7",
         "the Gobs(r) value 100000 at r = 3.0000 (point 2) does not fit its field F12.6"},
        {3.0f, 1.0f, 123456.0f, "", "the Sigma(Gobs) value 123456 at r = 3.0000 (point 2) does not fit its field F12.6"},
        {10000.0f, 1.0f, 0.0f, "", "the r value 10000 at r = 10000.0000 (point 2) does not fit its field F10.5"},
        {3.0f, std::nanf(""), 0.0f, "the Gcalc(r) value NaN at r = 3.0000 (point 2) cannot be written in its field F13.7",
         "the Gobs(r) value NaN at r = 3.0000 (point 2) cannot be written in its field F12.6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.g);
        PDF_Pattern p = profile_pattern();
        p.ycalc[1] = c.g;
        p.yobs = p.ycalc;
        p.x[1] = c.x;
        p.x[2] = std::max(c.x, 10.0f);
        p.sigma[1] = c.sigma;
        EXPECT_EQ(Gr_File_Unwritable(p), c.xys);
        EXPECT_EQ(Pdf_Prf_Unwritable(p), c.prf);
    }
}

TEST(ProfileFile, OnePairsLineForEachPhaseInOrder) {
    PDF_Phase a, b;
    a.title = "first";
    a.pairs_file = "a_pairs.lst";
    b.pairs_file = "b.lst";
    const std::vector<PDF_Phase> phases = {a, b};
    const std::vector<std::string> r = Pdf_Prf_Records(profile_pattern(), phases);
    ASSERT_GE(r.size(), 5u);
    EXPECT_EQ(r[2], "Pairs file for phase 'first' : a_pairs.lst");
    // A phase without a title: nothing between the quotes.
    EXPECT_EQ(r[3], "Pairs file for phase '' : b.lst");
    EXPECT_EQ(r[4], "NPOINTS:      3");
}

TEST(ProfileFile, Names) {
    EXPECT_EQ(Pdf_Prf_Name("run1"), "run1.prf");
    EXPECT_EQ(Pdf_Prf_Name("run1.prf  "), "run1.prf");
}

// Fields that keep their blank are left as the layout puts them; a blank is
// put before each field that would touch its left neighbour.
TEST(SeparatedFields, OnlyTouchingFieldsMove) {
    const int cols[] = {5, 9};
    EXPECT_EQ(Separated_Fields("abc  de  f", cols), "abc  de  f");
    EXPECT_EQ(Separated_Fields("abcdefghij", cols), "abcd efgh ij");
    EXPECT_EQ(Separated_Fields("ab", cols), "ab");
}

// ---- The pairs listing ---------------------------------------------------------

TEST(PairsListing, EqualsTheHandWrittenFile) {
    const Pairs_Case t = pairs_case();
    EXPECT_EQ(joined(Pairs_List_Records(t.h, "Ni1O1" + std::string(135, ' '), t.c)),
              read_file(data_dir / "outputs_hand_pairs.lst"));
}

TEST(PairsListing, NoKindsGivesTheThreeHeaderLines) {
    const std::vector<std::string> r = Pairs_List_Records(Pair_Histogram{}, "Si", {});
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1], "# Number of different kind of pairs:     0");
}

// Only the first 8 characters of a long label stay visible before bi.
TEST(PairsListing, LongLabelsAreCoveredByTheWeights) {
    Pairs_Case t = pairs_case();
    t.c.label[0] = "Oxygen12-Oxygen12345";
    const std::vector<std::string> r = Pairs_List_Records(t.h, "", t.c);
    EXPECT_EQ(r[3], "       2      Oxygen12-Oxygen12345");
    EXPECT_EQ(r[7], "  Oxygen12   28.000000   28.000000     1.500000");
}

// ---- The writes ----------------------------------------------------------------

class OutputWrite : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "kestrel_radialsum_out_XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        dir = name;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

TEST_F(OutputWrite, WritesTheLinesAndReplacesAnEarlierFile) {
    const fs::path f = dir / "run1.prf";
    std::ofstream(f) << "an earlier file\n";
    std::string message;
    PDF_Phase phase;
    phase.title = "Nickel oxide";
    phase.pairs_file = "outputs_hand_pairs.lst";
    const std::vector<PDF_Phase> phases = {phase};
    ASSERT_TRUE(Write_Output_Records(f.string(), Pdf_Prf_Records(profile_pattern(), phases), message)) << message;
    EXPECT_EQ(read_file(f), read_file(data_dir / "outputs_hand.prf"));
    // Nothing but the file is left in the directory (no temporary).
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(OutputWrite, AFileThatCannotBeMadeIsReported) {
    std::string message;
    const fs::path f = dir / "missing" / "run1.xys";
    EXPECT_FALSE(Write_Output_Records(f.string(), {"XYDATA"}, message));
    EXPECT_NE(message.find("run1.xys"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(f));
}

// A write that fails midway (the file-size limit reached: EFBIG, as on a
// full disk) is reported and leaves the earlier file as it was, with no
// temporary beside it.
TEST_F(OutputWrite, AFailedWriteKeepsTheEarlierFile) {
    const fs::path f = dir / "run1.xys";
    std::ofstream(f) << "an earlier file\n";
    std::vector<std::string> many(200000, std::string(60, '7'));
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 65536;
    const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    const bool ok = Write_Output_Records(f.string(), many, message);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(read_file(f), "an earlier file\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace kestrel::radialsum
