// SPDX-License-Identifier: GPL-3.0-or-later
// The reflection-file readers (kinds 0 to 9) and the ordering by key. The
// fixtures are under data/kinds (README.txt there says how each was made);
// the expected keys come from cctbx for the cell a=4, b=5, c=6 (right angles)
// and lambda = 1:  uctbx.unit_cell((4,5,6,90,90,90)).two_theta(hkl, 1.0, deg=True).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "averaging.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "reflection_files.hpp"

namespace kestrel::mergix {
namespace {

// A run reading kind kind with the cell a = 4, b = 5, c = 6 A (right
// angles), its console into out.
Mergix_Run orthorhombic_run(int kind, std::ostringstream& out) {
    Mergix_Run r;
    r.console = &out;
    r.settings.hkl_kind = kind;
    crystal::Build_Crystal_Cell({4.0f, 5.0f, 6.0f}, {90.0f, 90.0f, 90.0f}, r.settings.cell);
    r.settings.cell_given = true;
    return r;
}

const std::string kinds_dir = std::string(MERGIX_TEST_DATA) + "/kinds/";

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> file_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(file_text(path));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

Mat3<float> rows(std::initializer_list<float> r) {
    Mat3<float> m;
    auto it = r.begin();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m(i, j) = *it++;
    return m;
}

// One run of the reader with the console captured; the epsilon the driver
// sets (0.01 by default) is set here and put back afterwards.
class Reader : public ::testing::Test {
protected:
    Mergix_Run run;
    std::ostringstream console;

    void SetUp() override {
        run.console = &console;
        core::Set_Math_Epsilon(0.01f);
    }
    void TearDown() override { core::Reset_Math_Epsilon(); }

    void kind(int k) { run.settings.hkl_kind = k; }
    void cell() {
        crystal::Build_Crystal_Cell({4.0f, 5.0f, 6.0f}, {90.0f, 90.0f, 90.0f}, run.settings.cell);
        run.settings.cell_given = true;
    }
    void wave(float w = 1.0f) {
        run.settings.wavelength = w;
        run.settings.wavelength_given = true;
    }
    void read_text(const std::string& text, const std::string& name = "test.hkl") {
        std::istringstream in(text);
        Read_Reflection_File(run, in, name);
    }
    void read_fixture(const std::string& name) { read_text(file_text(kinds_dir + name), name); }
    // The message of a stop, with the console lines it printed.
    std::string stop_of(const std::string& text, const std::string& name = "test.hkl") {
        try {
            read_text(text, name);
        } catch (const Mergix_Stop& s) {
            return s.what();
        }
        return "(no stop)";
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(console.str());
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    bool said(const std::string& line) const {
        for (const std::string& l : lines())
            if (l == line) return true;
        return false;
    }
};

void expect_h(const Stored_Reflection& r, float h, float k, float l) {
    EXPECT_FLOAT_EQ(r.h[0], h);
    EXPECT_FLOAT_EQ(r.h[1], k);
    EXPECT_FLOAT_EQ(r.h[2], l);
}

void expect_angles(const Stored_Reflection& r, float a1, float a2, float a3, float a4) {
    EXPECT_NEAR(r.angles[0], a1, 2e-3);
    EXPECT_FLOAT_EQ(r.angles[1], a2);
    EXPECT_FLOAT_EQ(r.angles[2], a3);
    EXPECT_FLOAT_EQ(r.angles[3], a4);
}

// ---- Each kind from its fixture --------------------------------------------------

TEST_F(Reader, Kind0FixedColumnsEndMarkAndFloors) {
    kind(0);
    cell();
    wave();
    read_fixture("kind0.hkl");
    ASSERT_EQ(run.n(), 4);  // "0 0 0" ends the file before its last line
    expect_h(run.store[0], 1, 0, 0);
    EXPECT_FLOAT_EQ(run.store[0].intensity, 100.0f);
    EXPECT_FLOAT_EQ(run.store[0].sigma, 5.0f);
    expect_angles(run.store[0], 14.3615f, 0, 0, 0);
    // Points as written: "50.5" and "2.".
    EXPECT_FLOAT_EQ(run.store[1].intensity, 50.5f);
    EXPECT_FLOAT_EQ(run.store[1].sigma, 2.0f);
    EXPECT_NEAR(run.store[1].key(), 23.0739f, 2e-3);
    // -5 becomes 0.0001, and the sigma of 0 then sqrt(0.0001) = 0.01.
    EXPECT_FLOAT_EQ(run.store[2].intensity, 0.0001f);
    EXPECT_FLOAT_EQ(run.store[2].sigma, 0.01f);
    EXPECT_NEAR(run.store[2].key(), 9.5604f, 2e-3);
    // "12345" and "100" in F8.2 without points: 123.45 and 1.00.
    EXPECT_FLOAT_EQ(run.store[3].intensity, 123.45f);
    EXPECT_FLOAT_EQ(run.store[3].sigma, 1.0f);
    EXPECT_NEAR(run.store[3].key(), 20.7943f, 2e-3);
    EXPECT_EQ(run.store[3].numor, 0);
    EXPECT_EQ(lines().back(), " => Total number of reflections read:      4");
}

TEST_F(Reader, Kind1FreeFormat) {
    kind(1);
    cell();
    wave();
    read_fixture("kind1.hkl");
    ASSERT_EQ(run.n(), 4);
    EXPECT_EQ(lines()[0], " => Removed reflection (non-integer):    1.500   0.000   0.000");
    // 1.005 is within the epsilon 0.01 of 1: stored as the integer.
    EXPECT_EQ(run.store[0].h, (Vec3<float>{1, 2, 3}));
    EXPECT_NEAR(run.store[0].key(), 40.2041f, 2e-3);
    // A comma separates, numbers beyond the fifth are ignored.
    expect_h(run.store[1], 0, 2, 0);
    EXPECT_FLOAT_EQ(run.store[1].intensity, 50.0f);
    EXPECT_FLOAT_EQ(run.store[1].sigma, 5.0f);
    // The blank lines (empty, or blanks only) are passed over.
    expect_h(run.store[2], 1, 1, 0);
    EXPECT_FLOAT_EQ(run.store[2].intensity, 30.0f);
    EXPECT_FLOAT_EQ(run.store[2].sigma, 3.0f);
    EXPECT_NEAR(run.store[2].key(), 18.4229f, 2e-3);
    expect_h(run.store[3], -1, 0, 2);
    EXPECT_FLOAT_EQ(run.store[3].intensity, 0.0001f);
    EXPECT_FLOAT_EQ(run.store[3].sigma, 0.01f);
    EXPECT_NEAR(run.store[3].key(), 24.0494f, 2e-3);
    EXPECT_FALSE(run.settings.real_indices_kept);
}

TEST_F(Reader, Kind2PairsOfLines) {
    kind(2);
    cell();
    wave();
    read_fixture("kind2.fsq");
    ASSERT_EQ(run.n(), 3);  // the last pair lacks its second line: still counted
    EXPECT_EQ(run.store[0].numor, 101);
    expect_angles(run.store[0], 14.3615f, 10, 20, 30);
    // 0.998 1.003 0.000 rounds to 1 1 0.
    EXPECT_EQ(run.store[1].h, (Vec3<float>{1, 1, 0}));
    expect_angles(run.store[1], 18.4229f, 11, 21, 31);
    // "1000" "2000" "0" in F7.3: 1 2 0; intensity -3, sigma 0: 0.001, 0.004.
    EXPECT_EQ(run.store[2].h, (Vec3<float>{1, 2, 0}));
    EXPECT_FLOAT_EQ(run.store[2].intensity, 0.001f);
    EXPECT_FLOAT_EQ(run.store[2].sigma, 0.004f);
    expect_angles(run.store[2], 27.2834f, 12, 22, 32);
}

TEST_F(Reader, Kind3RuntimeFormatAndWavelength) {
    kind(3);
    read_fixture("kind3.int");
    ASSERT_EQ(run.n(), 3);
    EXPECT_FLOAT_EQ(run.settings.wavelength, 1.54056f);
    expect_h(run.store[0], 1, 0, 0);
    EXPECT_FLOAT_EQ(run.store[0].intensity, 100.0f);
    EXPECT_FLOAT_EQ(run.store[0].sigma, 5.0f);
    expect_angles(run.store[0], 10, 20, 30, 40);  // without CELL and WAVE: the file's first angle
    EXPECT_FLOAT_EQ(run.store[1].intensity, 0.001f);
    EXPECT_FLOAT_EQ(run.store[1].sigma, 0.004f);
    expect_angles(run.store[1], 12, 21, 31, 41);
    expect_angles(run.store[2], 8, 22, 32, 42);
}

TEST_F(Reader, Kind3KeyFromTheCellAndTheFilesWavelength) {
    kind(3);
    cell();
    wave(1.0f);  // replaced by the file's 1.54056 before the keys are computed
    read_fixture("kind3.int");
    ASSERT_EQ(run.n(), 3);
    // cctbx two_theta(hkl, 1.54056): 22.2056, 17.7241, 14.7520.
    expect_angles(run.store[0], 22.2056f, 20, 30, 40);
    expect_angles(run.store[1], 17.7241f, 21, 31, 41);
    expect_angles(run.store[2], 14.7520f, 22, 32, 42);
}

TEST_F(Reader, Kind3FormatsOfEitherCaseRepeatsGroupsAndRealIndices) {
    // The same data lines under formats that name the same columns.
    const std::vector<std::string> all = file_lines(kinds_dir + "kind3.int");
    const std::vector<std::string> data(all.begin() + 3, all.end());
    for (const char* format : {"(3i4,2F14.4,i5,4f8.2)", "(3I4,2f14.4,I5,4F8.2)", " (3(i4), 2(F14.4), i5, 2(2f8.2))",
                               "(3f4.0,2e14.4,f5.0,4g8.2)", "(i4,i4,i4,f14.4,f14.4,i5,f8.2,f8.2,f8.2,f8.2)"}) {
        SCOPED_TRACE(format);
        Mergix_Run fresh;
        fresh.console = &console;
        fresh.settings.hkl_kind = 3;
        std::istringstream in("title\n" + std::string(format) + "\n 1.2, 0 0\n" + joined(data));
        Read_Reflection_File(fresh, in, "t.int");
        ASSERT_EQ(fresh.n(), 3);
        EXPECT_FLOAT_EQ(fresh.settings.wavelength, 1.2f);  // free format: a comma separates
        expect_h(fresh.store[2], 0, 0, 1);
        EXPECT_FLOAT_EQ(fresh.store[2].intensity, 30.0f);
        EXPECT_FLOAT_EQ(fresh.store[2].sigma, 3.0f);
        expect_angles(fresh.store[2], 8, 22, 32, 42);
    }
}

TEST_F(Reader, Kind3HeaderFaultsStopNamingTheLine) {
    kind(3);
    EXPECT_EQ(stop_of("title\n(3i4,2f14.4,i5,4f8.2\n1.5\n", "t.int").substr(0, 36),
              " => Invalid format of the data lines");
    EXPECT_NE(lines().back().find("; file t.int, line 2"), std::string::npos) << lines().back();
    EXPECT_EQ(stop_of("title\n(3i4,2f14.4,i5,4f8.2)\nlambda\n", "t.int"),
              " => Error reading the wavelength; file t.int, line 3");
    EXPECT_EQ(stop_of("title\n(3i4,2f14.4,i5,4f8.2)\n -1.5\n", "t.int"),
              " => Negative wavelength; file t.int, line 3");
    EXPECT_EQ(stop_of("title\n(3i4,2f14.4,i5,4f8.2)\n", "t.int"),
              " => The file ends before its wavelength line; file t.int, line 3");
}

TEST_F(Reader, Kind4IntegerIndicesNumorEndAndTransformation) {
    kind(4);
    read_fixture("kind4.col");
    ASSERT_EQ(run.n(), 3);  // numor 0 ends the file
    EXPECT_EQ(run.store[0].numor, 201);
    expect_angles(run.store[0], 10, 20, 30, 40);
    EXPECT_FLOAT_EQ(run.store[1].intensity, 0.001f);  // -3
    EXPECT_FLOAT_EQ(run.store[1].sigma, 0.004f);      // 0
    EXPECT_EQ(run.store[2].numor, 203);

    // Without CELL the key stays the file's first angle; the indices are
    // transformed all the same: (1,0,0) becomes (0,1,0) under this T.
    Mergix_Run t;
    t.console = &console;
    t.settings.hkl_kind = 4;
    t.settings.transformation_given = true;
    t.settings.transformation = rows({0, 1, 0, 1, 0, 0, 0, 0, -1});
    std::istringstream in(file_text(kinds_dir + "kind4.col"));
    Read_Reflection_File(t, in, "kind4.col");
    ASSERT_EQ(t.n(), 3);
    expect_h(t.store[0], 0, 1, 0);
    expect_h(t.store[2], 0, 0, -1);
    EXPECT_FLOAT_EQ(t.store[0].key(), 10.0f);
}

TEST_F(Reader, Kind5FormatFromTheFirstLine) {
    kind(5);
    read_fixture("kind5.col");
    EXPECT_EQ(lines()[0], "=> Will use format (i6,3f10.4,2f10.2,4f8.2)");
    ASSERT_EQ(run.n(), 3);  // the first line is read again as data
    EXPECT_EQ(run.store[0].numor, 301);
    EXPECT_EQ(run.store[0].h, (Vec3<float>{1, 0, 0}));
    expect_angles(run.store[0], 10, 20, 30, 40);
    EXPECT_EQ(run.store[1].h, (Vec3<float>{0, 1, 0}));
    expect_angles(run.store[2], 8, 22, 32, 42);
}

TEST(Kind5Format, FromTheDecimalPoints) {
    struct Case {
        const char* line;
        const char* format;
    };
    const Case cases[] = {
        // Points in columns 12 and 22: w = 10, decimals 10 + 6 - 12 = 4.
        {"   301    1.0000    0.0000    0.0000", "(i6,3f10.4,2f10.2,4f8.2)"},
        // Points in columns 11 and 18: w = 7, decimals 7 + 6 - 11 = 2.
        {"   301   1.00   0.00   0.00", "(i6,3f7.2,2f10.2,4f8.2)"},
        // Column 10 holds a point: the fixed format.
        {"   301  1.000  0.000  0.000", "(i6,3f6.2,f8.0,f4.0,4f8.2)"},
        // Too few points, or decimals that need two digits: none.
        {"   301      1      0      0", ""},
        {"   301    1.0", ""},
        {"   301.          .", ""},  // w = 11, decimals 11 + 6 - 7 = 10
    };
    for (const Case& c : cases) EXPECT_EQ(Kind5_Format(c.line), c.format) << c.line;
}

TEST_F(Reader, Kind5WithoutAFormatStops) {
    kind(5);
    EXPECT_EQ(stop_of("   301      1      0      0\n", "k5.col"),
              " => No format of the data lines can be found from the decimal points of the first line; file k5.col, "
              "line 1");
}

TEST_F(Reader, Kind6ImpliedDecimals) {
    kind(6);
    read_fixture("kind6.col");
    ASSERT_EQ(run.n(), 3);
    EXPECT_EQ(run.store[1].numor, 402);
    EXPECT_EQ(run.store[1].h, (Vec3<float>{0, 1, 0}));  // "   100" in F6.2
    expect_angles(run.store[1], 12, 21, 31, 41);
}

TEST_F(Reader, Kind7SxdWithPropagationVectors) {
    kind(7);
    cell();
    run.settings.kvec_given = true;
    read_fixture("kind7.sxd");
    EXPECT_TRUE(run.settings.real_indices_kept);
    EXPECT_EQ(run.sxd_format, "(3i4,i4,2f10.2,i4,4f9.4)");
    ASSERT_EQ(run.sxd_vector_count, 2);
    EXPECT_EQ(run.sxd_vectors[0], (Vec3<float>{0, 0, 0}));
    EXPECT_EQ(run.sxd_vectors[1], (Vec3<float>{0.1f, 0, 0}));
    EXPECT_EQ(run.sxd_vectors[2], (Vec3<float>{0, 0.2f, 0}));
    // The header up to the vector table (which the merge stage writes as
    // the star of k) and the comment among the data.
    std::vector<std::string> copied = file_lines(kinds_dir + "kind7.sxd");
    copied.resize(4);
    copied.push_back("# a comment among the data");
    EXPECT_EQ(run.merged_file, copied);
    EXPECT_TRUE(said(" => Rejected reflection: propagation-vector number 5 outside 0..2; file kind7.sxd, line 12"));

    ASSERT_EQ(run.n(), 3);  // the end mark stops before the last line
    const Stored_Reflection& a = run.store[0];
    expect_h(a, 1, 0, 0);
    EXPECT_EQ(a.ivk, 0);
    EXPECT_FLOAT_EQ(a.code, 1.0f);
    EXPECT_FLOAT_EQ(a.wavelength, 1.0f);
    EXPECT_FLOAT_EQ(a.two_theta, 20.0f);
    EXPECT_FLOAT_EQ(a.absorption, 0.1f);
    EXPECT_FLOAT_EQ(a.mean_path, 0.5f);
    EXPECT_NEAR(a.key(), 0.125f, 1e-6);  // sin(theta)/lambda = 1 / (2 * 4)
    // 0 0 0 with vector 2 is a satellite: the vector itself.
    const Stored_Reflection& b = run.store[1];
    expect_h(b, 0, 0.2f, 0);
    EXPECT_EQ(b.ivk, 2);
    EXPECT_FLOAT_EQ(b.intensity, 40.0f);
    EXPECT_NEAR(b.sigma, 6.324555f, 1e-5);  // sqrt(40)
    EXPECT_NEAR(b.key(), 0.02f, 1e-6);      // 0.2 / 5 / 2
    const Stored_Reflection& c = run.store[2];
    expect_h(c, 1.1f, 1, 0);
    EXPECT_EQ(c.ivk, 1);
    EXPECT_FLOAT_EQ(c.intensity, 0.0001f);
    EXPECT_FLOAT_EQ(c.sigma, 0.5f);
    EXPECT_NEAR(c.key(), 0.170018f, 1e-5);  // sqrt(1.21/16 + 1/25) / 2

    // After the ordering each key still belongs to its own indices.
    Order_By_Key(run);
    EXPECT_EQ(run.store[0].ivk, 2);
    EXPECT_NEAR(run.store[0].key(), 0.02f, 1e-6);
    EXPECT_EQ(run.store[1].ivk, 0);
    EXPECT_NEAR(run.store[1].key(), 0.125f, 1e-6);
    EXPECT_EQ(run.store[2].ivk, 1);
    EXPECT_NEAR(run.store[2].key(), 0.170018f, 1e-5);
}

TEST_F(Reader, Kind7WithoutPropagationVector) {
    kind(7);
    cell();
    // Without a vector the data lines have no vector number; a blank line
    // reads as zeros and so ends the data.
    const std::string text =
        "head\n(3i4,2f10.2,f4.0,4f9.4)\ncolumns\n"
        "   1   0   0    100.00      5.00   1   1.0000  20.0000   0.1000   0.5000\n"
        "   0   1   0     10.00      1.00   2   1.0000  20.0000   0.1000   0.5000\n"
        "! comment\n"
        "   0   0   1     10.00      1.00   3   1.0000  20.0000   0.1000   0.5000\n"
        "\n"
        "   1   1   1     10.00      1.00   4   1.0000  20.0000   0.1000   0.5000\n";
    read_text(text, "s.sxd");
    ASSERT_EQ(run.n(), 3);
    EXPECT_FALSE(run.settings.real_indices_kept);
    EXPECT_EQ(run.merged_file, (std::vector<std::string>{"head", "(3i4,2f10.2,f4.0,4f9.4)", "columns", "! comment"}));
    EXPECT_FLOAT_EQ(run.store[2].code, 3.0f);
    EXPECT_NEAR(run.store[2].key(), 1.0f / 12.0f, 1e-6);  // 1 / (2 * 6)
    EXPECT_EQ(run.store[2].ivk, 0);
}

TEST_F(Reader, Kind8FlippingRatios) {
    kind(8);
    cell();
    wave();
    read_fixture("kind8.bpbres");
    EXPECT_TRUE(said(" => Removed reflection (non-integer):    0.500   0.000   0.000"));
    ASSERT_EQ(run.n(), 3);
    EXPECT_EQ(run.store[0].numor, 501);
    EXPECT_FLOAT_EQ(run.store[0].intensity, 1.2f);
    EXPECT_FLOAT_EQ(run.store[0].sigma, 0.05f);
    // Angle 2 omega, angle 3 nu, angle 4 gamma.
    expect_angles(run.store[0], 14.3615f, 10, 30, 20);
    EXPECT_FLOAT_EQ(run.store[1].sigma, 0.004f);
    expect_angles(run.store[1], 11.4783f, 11, 31, 21);
    EXPECT_EQ(run.store[2].numor, 504);
    expect_angles(run.store[2], 9.5604f, 13, 33, 23);
}

TEST_F(Reader, Kind9RealIndices) {
    kind(9);
    read_fixture("kind9.col");
    EXPECT_EQ(lines()[0], " => Removed reflection (non-integer):    1.500   0.000   0.000");
    ASSERT_EQ(run.n(), 3);
    EXPECT_EQ(run.store[0].numor, 601);
    EXPECT_EQ(run.store[1].numor, 603);
    EXPECT_EQ(run.store[2].numor, 604);
    EXPECT_EQ(run.store[2].h, (Vec3<float>{0, 2, 0}));
    expect_angles(run.store[2], 9, 23, 33, 43);
}

// lambda * sin(theta)/lambda above 1 (6 * 3/8 for 3 0 0) gives 90 degrees:
// two-theta 180, never beyond. 1 0 0: 2 asin(6/8) = 97.1808 degrees.
TEST_F(Reader, KeyBeyondTheLimitIs180) {
    kind(1);
    cell();
    wave(6.0f);
    read_text("3 0 0 10 1\n1 0 0 10 1\n0 0 0 10 1\n");
    ASSERT_EQ(run.n(), 3);
    EXPECT_FLOAT_EQ(run.store[0].key(), 180.0f);
    EXPECT_NEAR(run.store[1].key(), 97.1808f, 2e-3);
    EXPECT_FLOAT_EQ(run.store[2].key(), 0.0f);
}

// ---- Index rules ------------------------------------------------------------------

TEST_F(Reader, IndexRules) {
    const Mat3<float> swap = rows({0, 1, 0, 1, 0, 0, 0, 0, 1});
    const Mat3<float> twice = rows({2, 0, 0, 0, 1, 0, 0, 0, 1});
    char k9[128];
    std::snprintf(k9, sizeof k9, "%6d%10.4f%10.4f%10.4f%10.2f%10.2f%8.2f%8.2f%8.2f%8.2f", 1, 1.5, 0.0, 0.0, 50.0,
                  2.0, 12.0, 21.0, 31.0, 41.0);
    char k8[128];
    std::snprintf(k8, sizeof k8, "%8d%8.3f%8.3f%8.3f%8.3f%8.3f%8.3f%10.2f%10.2f", 1, 0.5, 0.0, 0.0, 1.0, 2.0, 3.0,
                  1.0, 0.1);
    struct Case {
        const char* what;
        int kind;
        std::string line;
        bool kvec;
        const Mat3<float>* t;
        bool kept;
        Vec3<float> h;          // stored indices when kept
        const char* removed;    // the indices of the message when removed
    };
    const Case cases[] = {
        {"within epsilon: rounded", 1, "1.005 2 3 100 10", false, nullptr, true, {1, 2, 3}, ""},
        {"outside epsilon", 1, "1.02 0 0 100 10", false, nullptr, false, {}, "   1.020   0.000   0.000"},
        {"non-integral, nothing given", 1, "1.5 0 0 100 10", false, nullptr, false, {}, "   1.500   0.000   0.000"},
        {"satellite", 1, "1.5 0 0 100 10", true, nullptr, true, {1.5f, 0, 0}, ""},
        {"satellite transformed", 1, "1.5 0 0 100 10", true, &swap, true, {0, 1.5f, 0}, ""},
        {"kind 1 tests again after T", 1, "1.5 0 0 100 10", false, &swap, false, {}, "   0.000   1.500   0.000"},
        {"kind 1 kept when T makes it integral", 1, "1.5 0 0 100 10", false, &twice, true, {3, 0, 0}, ""},
        {"integral: T on the indices as read", 1, "1.004 2 3 100 10", false, &twice, true, {2.008f, 2, 3}, ""},
        {"kind 9 retains after T", 9, k9, false, &swap, true, {0, 1.5f, 0}, ""},
        {"kind 9 without T", 9, k9, false, nullptr, false, {}, "   1.500   0.000   0.000"},
        {"kind 8 keeps no satellite", 8, k8, true, nullptr, false, {}, "   0.500   0.000   0.000"},
    };
    const std::vector<std::string> k9_fill = file_lines(kinds_dir + "kind9.col");
    const std::vector<std::string> k8_fill = file_lines(kinds_dir + "kind8.bpbres");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream out;
        Mergix_Run r = orthorhombic_run(c.kind, out);
        r.settings.wavelength = 1.0f;
        r.settings.wavelength_given = true;
        r.settings.kvec_given = c.kvec;
        if (c.t) {
            r.settings.transformation_given = true;
            r.settings.transformation = *c.t;
        }
        // The case's line first, then three integral ones.
        std::vector<std::string> text = {c.line};
        if (c.kind == 1) text.insert(text.end(), {"1 0 0 10 1", "0 1 0 10 1", "0 0 1 10 1"});
        if (c.kind == 9) text.insert(text.end(), {k9_fill[0], k9_fill[2], k9_fill[3]});
        if (c.kind == 8) text.insert(text.end(), {k8_fill[0], k8_fill[1], k8_fill[3]});
        std::istringstream in(joined(text));
        Read_Reflection_File(r, in, "rules.hkl");
        if (c.kept) {
            ASSERT_EQ(r.n(), 4);
            EXPECT_FLOAT_EQ(r.store[0].h[0], c.h[0]);
            EXPECT_FLOAT_EQ(r.store[0].h[1], c.h[1]);
            EXPECT_FLOAT_EQ(r.store[0].h[2], c.h[2]);
            EXPECT_EQ(out.str().find("Removed"), std::string::npos);
        } else {
            ASSERT_EQ(r.n(), 3);
            EXPECT_EQ(out.str().substr(0, out.str().find('\n')),
                      std::string(" => Removed reflection (non-integer): ") + c.removed);
        }
        const bool satellite = c.kept && !core::All_Integral_Vector(core::VecView<const float>(c.h));
        EXPECT_EQ(r.settings.real_indices_kept, satellite && c.kvec);
    }
}

// ---- Blank and short lines --------------------------------------------------------

TEST_F(Reader, BlankAndShortLines) {
    enum class Blank { Ends, Skipped, Refused };
    struct Case {
        int kind;
        const char* fixture;
        std::vector<int> lines;  // 1-based lines of the fixture, then a blank line and the last again
        Blank blank;
    };
    const Case cases[] = {
        {0, "kind0.hkl", {1, 2, 4}, Blank::Ends},  // 0 0 0: the end mark
        {4, "kind4.col", {1, 2, 3}, Blank::Ends},  // numor 0: the end mark
        {1, "kind1.hkl", {1, 3, 7}, Blank::Skipped},
        // A blank line inside the list is no reflection 0 0 0: refused.
        {5, "kind5.col", {1, 2, 3}, Blank::Refused},
        {6, "kind6.col", {1, 2, 3}, Blank::Refused},
        {8, "kind8.bpbres", {1, 2, 4}, Blank::Refused},
        {9, "kind9.col", {1, 3, 4}, Blank::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::vector<std::string> all = file_lines(kinds_dir + c.fixture);
        std::vector<std::string> text;
        for (int l : c.lines) text.push_back(all[static_cast<std::size_t>(l - 1)]);
        text.push_back("");
        text.push_back(all[static_cast<std::size_t>(c.lines.back() - 1)]);
        std::ostringstream out;
        Mergix_Run r = orthorhombic_run(c.kind, out);
        r.settings.wavelength = 1.0f;
        r.settings.wavelength_given = true;
        std::istringstream in(joined(text));
        if (c.blank == Blank::Refused) {
            EXPECT_THROW(Read_Reflection_File(r, in, c.fixture), Mergix_Stop);
            EXPECT_NE(out.str().find(std::string("; file ") + c.fixture + ", line 4: \"\" (the line ends at column 0"),
                      std::string::npos)
                << out.str();
            continue;
        }
        Read_Reflection_File(r, in, c.fixture);
        ASSERT_EQ(r.n(), c.blank == Blank::Ends ? 3 : 4);
    }

    // Blank lines that end a list hold no reflection.
    for (const Case& c : cases) {
        if (c.blank != Blank::Refused) continue;
        SCOPED_TRACE(std::string(c.fixture) + ", blank lines at the end");
        const std::vector<std::string> all = file_lines(kinds_dir + c.fixture);
        std::vector<std::string> text;
        for (int l : c.lines) text.push_back(all[static_cast<std::size_t>(l - 1)]);
        text.insert(text.end(), {"", "   "});
        std::ostringstream out;
        Mergix_Run r = orthorhombic_run(c.kind, out);
        r.settings.wavelength = 1.0f;
        r.settings.wavelength_given = true;
        std::istringstream in(joined(text));
        Read_Reflection_File(r, in, c.fixture);
        EXPECT_EQ(r.n(), 3);
    }

    // A blank field inside a line reads as zero (the sigma, floored to
    // 0.004; the angles); the line holds its record's 70 columns.
    kind(4);
    read_text("   201   1   0   0    100.00" + std::string(42, ' ') + "\n" +
              "   202   0   1   0     50.00      2.00   10.00   20.00   30.00   40.00\n"
              "   203   0   0   1     30.00      3.00                           40.00\n");
    ASSERT_EQ(run.n(), 3);
    EXPECT_FLOAT_EQ(run.store[0].intensity, 100.0f);
    EXPECT_FLOAT_EQ(run.store[0].sigma, 0.004f);
    expect_angles(run.store[0], 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(run.store[1].sigma, 2.0f);
    EXPECT_FLOAT_EQ(run.store[2].intensity, 30.0f);
    expect_angles(run.store[2], 0, 0, 0, 40);
}

// A record that cannot be read stops the reading, naming the file and its
// line: the reflections after it are not dropped as if the file ended there.
// Not a number, an infinity and a value beyond the single precision (1e39)
// are unreadable; a kind 1 reflection that a line leaves short is completed
// from the next lines, and refused when it cannot be (the file ends, a word,
// a value that is not finite) or when a continuation line holds numbers of a
// next record.
TEST_F(Reader, UnreadableRecordStopsNamingTheFileAndLine) {
    const std::string good1 = "1 0 0 10 1\n0 1 0 10 1\n0 0 1 10 1\n";
    const std::string angles = "      5.00   10.00   20.00   30.00   40.00";
    const std::string good4 = "   201   1   0   0    100.00" + angles + "\n   202   0   1   0     50.00" + angles +
                              "\n   203   0   0   1     30.00" + angles + "\n";
    struct Case {
        int kind;
        std::string text;
        int line;
        std::string record;
        std::string why = {};
    };
    const Case cases[] = {
        {1, good1 + "1 1 x 10 1\n1 1 1 10 1\n", 4, "1 1 x 10 1"},
        {1, good1 + "1 1 0 nan 1\n1 1 1 10 1\n", 4, "1 1 0 nan 1"},
        {1, good1 + "1 1 0 10 inf\n", 4, "1 1 0 10 inf"},
        {1, good1 + "1 1 0 1e39 1\n", 4, "1 1 0 1e39 1"},
        // h k l alone: the next line's five numbers are a record of their own.
        {1, "1 0 0 10 1\n   1    1    8\n0 1 0 10 1\n0 0 1 10 1\n", 3, "0 1 0 10 1",
         " (it continues the record of line 2, which needs 2 more numbers; a next record starts on a line of its own)"},
        // One number too many on the continuation line.
        {1, good1 + "1 1 0\n10 1 2\n", 5, "10 1 2",
         " (it continues the record of line 4, which needs 2 more numbers; a next record starts on a line of its own)"},
        // The continuation unreadable: a word, a NaN, an overflow, a comment.
        {1, good1 + "1 1 0\n10 x\n", 5, "10 x"},
        {1, good1 + "1 1\n0 nan\n1\n", 5, "0 nan"},
        {1, good1 + "1 1 0\n1e39 1\n", 5, "1e39 1"},
        {1, good1 + "1 1 0 10\n! sigma\n", 5, "! sigma"},
        // The file ends before the record is complete.
        {1, good1 + "1 1 0 10\n", 4, "1 1 0 10", " (the file ends before the 1 further number of the record)"},
        {1, good1 + "1 1\n0\n\n", 4, "1 1", " (the file ends before the 2 further numbers of the record)"},
        {4, good4 + "   204   1   1   ?     30.00" + angles + "\n   205   1   1   1     30.00" + angles + "\n", 4,
         "   204   1   1   ?     30.00" + angles},
        {4, good4 + "   204   1   1   1       nan" + angles + "\n", 4, "   204   1   1   1       nan" + angles},
        // A line that ends before its record's last field (a value cut at
        // the end, or one written shorter, moving the fields after it).
        {4, good4 + "   204   1   1   1     30.00      3.00\n", 4, "   204   1   1   1     30.00      3.00",
         " (the line ends at column 38, before the end of its record at column 70)"},
        {4, good4 + "   204   1   1   1     30.00      3.00   .   15.00   15.00   10.00\n", 4,
         "   204   1   1   1     30.00      3.00   .   15.00   15.00   10.00",
         " (the line ends at column 66, before the end of its record at column 70)"},
        {0, "   1   0   0  100.00    5.00\n   0   1   0  100.00\n   0   0   1  100.00    5.00\n", 2,
         "   0   1   0  100.00", " (the line ends at column 20, before the end of its record at column 28)"},
        // A blank line inside a kind 9 list is no reflection 0 0 0.
        {9, "     1    1.0000    0.0000    0.0000    100.00      5.00   10.00   20.00   30.00   40.00\n\n"
            "     2    0.0000    1.0000    0.0000    100.00      5.00   10.00   20.00   30.00   40.00\n",
         2, "", " (the line ends at column 0, before the end of its record at column 88)"},
        // An angle column's "1e39" (1e37 under the field's two implied
        // decimals) fits no F8.2 angle: refused, not replaced by the angle
        // computed (kind 4, first angle) or made into a scattering factor.
        {4, good4 + "   204   1   1   1     30.00      3.00    1e39   20.00   30.00   40.00\n", 4,
         "   204   1   1   1     30.00      3.00    1e39   20.00   30.00   40.00",
         " (the angle 0.1000E+38 of column 7 does not fit its field F8.2)"},
        {4, good4 + "   204   1   1   1     30.00      3.00   10.00   20.00   30.00    1e39\n", 4,
         "   204   1   1   1     30.00      3.00   10.00   20.00   30.00    1e39",
         " (the angle 0.1000E+38 of column 10 does not fit its field F8.2)"},
        {8, "     201   1.000   0.000   0.000    1e39  20.000  30.000      1.10      0.02\n", 1,
         "     201   1.000   0.000   0.000    1e39  20.000  30.000      1.10      0.02",
         " (the angle 0.1000E+37 of column 5 does not fit its field F8.3)"},
        {0, "   1   0   0  100.00    5.00\n   0   1   0     inf    5.00\n", 2, "   0   1   0     inf    5.00"},
    };
    cell();
    wave();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        kind(c.kind);
        const std::string message = " => The reflection record cannot be read; file data.hkl, line " +
                                    std::to_string(c.line) + ": \"" + c.record + "\"" + c.why;
        EXPECT_EQ(stop_of(c.text, "data.hkl"), message);
        EXPECT_EQ(lines().back(), message);
    }
}

// Kind 1 records continued on the next line or lines read as the records
// on one line: the split after each count of numbers, blank lines between
// the parts, numbers beyond the fifth of a first line ignored.
TEST_F(Reader, Kind1ContinuedRecords) {
    cell();
    wave();
    kind(1);
    read_text("1 0 0 10 1\n0 1 0 20 2\n0 0 1 30 3\n1 1 0 40 4\n");
    const std::vector<Stored_Reflection> whole = run.store;
    ASSERT_EQ(whole.size(), 4u);
    const char* splits[] = {
        "1 0 0\n10 1\n0 1 0 20\n2\n0\n0 1 30 3\n1 1 0 40 4\n",
        "1\n0\n0\n10\n1\n0 1 0 20 2 99 98\n0 0\n\n\n1 30 3\n1 1 0 40 4\n",
        "1,0,0\n10,1\n0 1 0 20 2\n0 0 1 30 3\n1 1 0 40\n4\n",
    };
    for (const char* text : splits) {
        SCOPED_TRACE(text);
        read_text(text);
        ASSERT_EQ(run.store.size(), whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(run.store[i].h, whole[i].h);
            EXPECT_EQ(run.store[i].intensity, whole[i].intensity);
            EXPECT_EQ(run.store[i].sigma, whole[i].sigma);
            EXPECT_EQ(run.store[i].angles[0], whole[i].angles[0]);
        }
    }
}

// Kind 1 comment lines ("!" or "#" first, after blanks) hold no reflection,
// also as the file's last line (the example's provenance line).
TEST_F(Reader, Kind1CommentLinesArePassedOver) {
    kind(1);
    cell();
    wave();
    read_text("! head\n1 0 0 10 1\n  # note\n0 1 0 10 1\n0 0 1 10 1\n! made by hand; 1 2 3\n");
    ASSERT_EQ(run.n(), 3);
    expect_h(run.store[1], 0, 1, 0);
}

// The end mark ends the reading; lines after it are said, not read.
TEST_F(Reader, LinesAfterTheEndMarkAreSaid) {
    kind(0);
    cell();
    wave();
    read_text("   1   0   0  100.00    5.00\n   0   1   0  100.00    5.00\n   0   0   1  100.00    5.00\n"
              "   0   0   0\n   1   1   0  100.00    5.00\n\n   1   1   1  100.00    5.00\n");
    EXPECT_EQ(run.n(), 3);
    EXPECT_TRUE(said(" => Reading ended at the end mark; file test.hkl, line 4; the 2 lines after it not read"));
}

// ---- Line ends, capacities and stops --------------------------------------------------

TEST_F(Reader, CrlfFileReadsAsTheLfFile) {
    const struct {
        int kind;
        const char* fixture;
    } cases[] = {{0, "kind0.hkl"}, {1, "kind1.hkl"}, {2, "kind2.fsq"},    {3, "kind3.int"}, {4, "kind4.col"},
                 {5, "kind5.col"}, {6, "kind6.col"}, {7, "kind7.sxd"}, {8, "kind8.bpbres"}, {9, "kind9.col"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string lf = file_text(kinds_dir + c.fixture);
        std::string crlf;
        for (char ch : lf) {
            if (ch == '\n') crlf += '\r';
            crlf += ch;
        }
        ASSERT_NE(lf, crlf);
        Mergix_Run runs[2];
        std::ostringstream outs[2];
        for (int i = 0; i < 2; ++i) {
            runs[i].console = &outs[i];
            runs[i].settings.hkl_kind = c.kind;
            crystal::Build_Crystal_Cell({4.0f, 5.0f, 6.0f}, {90.0f, 90.0f, 90.0f}, runs[i].settings.cell);
            runs[i].settings.cell_given = true;
            runs[i].settings.wavelength = 1.0f;
            runs[i].settings.wavelength_given = true;
            runs[i].settings.kvec_given = c.kind == 7;
            std::istringstream in(i == 0 ? lf : crlf);
            Read_Reflection_File(runs[i], in, c.fixture);
        }
        EXPECT_EQ(outs[0].str(), outs[1].str());
        EXPECT_EQ(runs[0].merged_file, runs[1].merged_file);
        EXPECT_EQ(runs[0].settings.wavelength, runs[1].settings.wavelength);
        ASSERT_EQ(runs[0].n(), runs[1].n());
        for (int i = 0; i < runs[0].n(); ++i) {
            const Stored_Reflection& a = runs[0].store[static_cast<std::size_t>(i)];
            const Stored_Reflection& b = runs[1].store[static_cast<std::size_t>(i)];
            EXPECT_EQ(a.numor, b.numor);
            EXPECT_EQ(a.h, b.h);
            EXPECT_EQ(a.intensity, b.intensity);
            EXPECT_EQ(a.sigma, b.sigma);
            EXPECT_EQ(a.angles, b.angles);
            EXPECT_EQ(a.ivk, b.ivk);
            EXPECT_EQ(a.mean_path, b.mean_path);
        }
    }
}

// The store grows with the file: 400,001 reflections are all stored and
// merged. Line i holds h = 1 + i mod 40, k = (i div 40) mod 40, l = (i div
// 1600) mod 5: in P 1 with Friedel's law (h > 0, so no two of the 8000
// triples are Friedel mates) 8000 independent reflections.
TEST_F(Reader, MoreThan400000ReflectionsAreStoredAndMerged) {
    testing::Scratch_Dir dir("mergix_capacity");
    const std::string path = dir.file("big.hkl");
    constexpr int Lines = 400001;
    {
        std::ofstream out(path);
        for (int i = 0; i < Lines; ++i)
            out << 1 + i % 40 << ' ' << (i / 40) % 40 << ' ' << (i / 1600) % 5 << " 10 1\n";
    }
    kind(1);
    crystal::Build_Crystal_Cell({40.0f, 50.0f, 60.0f}, {90.0f, 90.0f, 90.0f}, run.settings.cell);
    run.settings.cell_given = true;
    wave();
    std::ifstream in(path);
    Read_Reflection_File(run, in, path);
    EXPECT_EQ(run.n(), Lines);
    EXPECT_EQ(lines().back(), " => Total number of reflections read: 400001");
    Order_By_Key(run);
    symmetry::Set_SpaceGroup("P 1", run.group);
    Average_Equivalents(run);
    Merge_Statistics(run);
    EXPECT_EQ(run.merged.size(), 8000u);
    EXPECT_EQ(run.stats.reflections_read, Lines);
    EXPECT_EQ(run.stats.with_equivalents, Lines);
}

TEST_F(Reader, SxdHeaderFaults) {
    const std::string head = "title\n(3i4,i4,2f10.2,i4,4f9.4)\ncolumns\n";
    const std::string data =
        "   1   0   0   0    100.00      5.00   1   1.0000  20.0000   0.1000   0.5000\n"
        "   0   1   0   1    100.00      5.00   1   1.0000  20.0000   0.1000   0.5000\n"
        "   0   0   1  48    100.00      5.00   1   1.0000  20.0000   0.1000   0.5000\n";
    std::string vectors48;
    for (int i = 1; i <= 48; ++i) vectors48 += std::to_string(i) + " 0.5 0 0\n";
    struct Case {
        std::string text;
        std::string stop;  // empty: no stop
    };
    const Case cases[] = {
        {head + "48\n" + vectors48 + data, ""},
        {head + "49\n" + vectors48 + "49 0.5 0 0\n" + data,
         " => Too many propagation vectors: the file gives 49, the table holds 48; file s.sxd, line 4"},
        {head + "two\n", " => Error reading the number of propagation vectors; file s.sxd, line 4"},
        {head + "-1\n", " => Error reading the number of propagation vectors; file s.sxd, line 4"},
        {head, " => Error reading the number of propagation vectors; file s.sxd, line 4"},
        {head + "2\n1 0.1 0 0\n2 0.1 x 0\n", " => Error reading propagation vector 2; file s.sxd, line 6"},
        {head + "2\n1 0.1 0 0\n", " => Error reading propagation vector 2; file s.sxd, line 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stop);
        std::ostringstream out;
        Mergix_Run r = orthorhombic_run(7, out);
        r.settings.kvec_given = true;
        std::istringstream in(c.text);
        std::string stop;
        try {
            Read_Reflection_File(r, in, "s.sxd");
        } catch (const Mergix_Stop& s) {
            stop = s.what();
        }
        EXPECT_EQ(stop, c.stop);
        if (c.stop.empty()) {
            ASSERT_EQ(r.n(), 3);
            EXPECT_EQ(r.sxd_vector_count, 48);
            EXPECT_EQ(r.store[2].ivk, 48);
            expect_h(r.store[2], 0.5f, 0, 1);
        } else {
            EXPECT_EQ(out.str(), c.stop + "\n");
        }
    }
}

TEST_F(Reader, TooFewReflectionsStop) {
    kind(1);
    cell();
    wave();
    EXPECT_EQ(stop_of("1 0 0 10 1\n0 1 0 10 1   \n"), " => The number of reflections is TOO LOW! ... there is a problem!");
    EXPECT_EQ(lines(), (std::vector<std::string>{" => Total number of reflections read:      2",
                                                 " => The number of reflections is TOO LOW! ... there is a problem!",
                                                 " => Last read line: 0 1 0 10 1"}));
    console.str("");
    EXPECT_EQ(stop_of(""), " => The number of reflections is TOO LOW! ... there is a problem!");
    EXPECT_EQ(lines(), (std::vector<std::string>{" => Total number of reflections read:      0",
                                                 " => The number of reflections is TOO LOW! ... there is a problem!",
                                                 " => Last read line: "}));
    // A kind outside 0 to 9 reads nothing.
    console.str("");
    kind(10);
    EXPECT_EQ(stop_of("1 0 0 10 1\n0 1 0 10 1\n0 0 1 10 1\n"),
              " => The number of reflections is TOO LOW! ... there is a problem!");
}

TEST_F(Reader, KindsThatNeedTheCellOrTheWavelength) {
    const std::string cell_msg = " => UNIT CELL not GIVEN! Modify your input file.";
    const std::string wave_msg = " => WAVELENGTH not GIVEN! Modify your input file.";
    struct Case {
        int kind;
        bool cell, wave;
        std::string stop;
    };
    const Case cases[] = {
        {0, false, false, cell_msg}, {1, false, true, cell_msg}, {2, true, false, wave_msg},
        {7, false, true, cell_msg},  {8, false, false, cell_msg}, {8, true, false, wave_msg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Mergix_Run r;
        std::ostringstream out;
        r.console = &out;
        r.settings.hkl_kind = c.kind;
        r.settings.cell_given = c.cell;
        r.settings.wavelength_given = c.wave;
        std::istringstream in("1 0 0 10 1\n");
        std::string stop;
        try {
            Read_Reflection_File(r, in, "x.hkl");
        } catch (const Mergix_Stop& s) {
            stop = s.what();
        }
        EXPECT_EQ(stop, c.stop);
        EXPECT_EQ(out.str(), c.stop + "\n");
    }
}

// ---- Ordering -------------------------------------------------------------------------

TEST(OrderByKey, MovesEveryFieldWithItsKey) {
    Mergix_Run run;
    std::ostringstream out;
    run.console = &out;
    for (int i = 0; i < 3; ++i) {
        Stored_Reflection r;
        const float key = i == 0 ? 30.0f : i == 1 ? 10.0f : 20.0f;
        r.numor = 100 + i;
        r.h = {key, key + 1, key + 2};
        r.intensity = key * 2;
        r.sigma = key / 10;
        r.angles = {key, key + 0.5f, key + 0.25f, key + 0.125f};
        r.ivk = i;
        r.code = key + 3;
        r.wavelength = key + 4;
        r.two_theta = key + 5;
        r.absorption = key + 6;
        r.mean_path = key + 7;
        run.store.push_back(r);
    }
    Order_By_Key(run);
    EXPECT_EQ(out.str(), " => Reflections ordered by ascending two-theta O.K.!\n");
    const float keys[] = {10, 20, 30};
    const int numors[] = {101, 102, 100};
    for (int i = 0; i < 3; ++i) {
        const Stored_Reflection& r = run.store[static_cast<std::size_t>(i)];
        const float key = keys[i];
        EXPECT_EQ(r.numor, numors[i]);
        EXPECT_EQ(r.h, (Vec3<float>{key, key + 1, key + 2}));
        EXPECT_EQ(r.intensity, key * 2);
        EXPECT_EQ(r.sigma, key / 10);
        EXPECT_EQ(r.angles, (std::array<float, 4>{key, key + 0.5f, key + 0.25f, key + 0.125f}));
        EXPECT_EQ(r.ivk, numors[i] - 100);
        EXPECT_EQ(r.code, key + 3);
        EXPECT_EQ(r.wavelength, key + 4);
        EXPECT_EQ(r.two_theta, key + 5);
        EXPECT_EQ(r.absorption, key + 6);
        EXPECT_EQ(r.mean_path, key + 7);
    }
}

// Equal keys come out in the order the library's SORT gives them (not the
// file order): the permutation must be SORT's own, for the short lists and
// for the long ones it sorts another way.
TEST(OrderByKey, TiesFollowTheLibrarySort) {
    for (int n : {40, 700}) {
        SCOPED_TRACE(n);
        Mergix_Run run;
        std::ostringstream out;
        run.console = &out;
        std::vector<float> keys;
        for (int i = 0; i < n; ++i) {
            Stored_Reflection r;
            r.numor = i;
            r.angles[0] = static_cast<float>((i * 37) % 7) * 2.5f;  // seven keys, many ties
            r.h = {static_cast<float>(i), static_cast<float>(-i), 0.5f * static_cast<float>(i)};
            r.intensity = static_cast<float>(3 * i);
            r.mean_path = static_cast<float>(i) + 0.25f;
            keys.push_back(r.angles[0]);
            run.store.push_back(r);
        }
        std::vector<int> index(static_cast<std::size_t>(n));
        core::SORT(keys, n, index);
        ASSERT_FALSE(core::Math_Error_Flag());
        // The library's order is not the file order here, so ties are tested.
        bool stable = true;
        for (int i = 1; i < n; ++i)
            if (keys[static_cast<std::size_t>(index[static_cast<std::size_t>(i)])] ==
                    keys[static_cast<std::size_t>(index[static_cast<std::size_t>(i - 1)])] &&
                index[static_cast<std::size_t>(i)] < index[static_cast<std::size_t>(i - 1)])
                stable = false;
        EXPECT_FALSE(stable);
        Order_By_Key(run);
        ASSERT_EQ(run.n(), n);
        for (int i = 0; i < n; ++i) {
            const Stored_Reflection& r = run.store[static_cast<std::size_t>(i)];
            const int from = index[static_cast<std::size_t>(i)];
            EXPECT_EQ(r.numor, from);
            EXPECT_EQ(r.key(), keys[static_cast<std::size_t>(from)]);
            EXPECT_EQ(r.h[0], static_cast<float>(from));
            EXPECT_EQ(r.intensity, static_cast<float>(3 * from));
            EXPECT_EQ(r.mean_path, static_cast<float>(from) + 0.25f);
        }
    }
}

}  // namespace
}  // namespace kestrel::mergix
