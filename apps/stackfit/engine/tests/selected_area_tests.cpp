// SPDX-License-Identifier: GPL-3.0-or-later
// Selected-area images: the four file layouts, the byte order, the mirrored
// half of the picture, the two scales, the console texts and an older image
// kept when a calculation fails.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/replacement_file.hpp"

namespace kestrel::stackfit::testing {
namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Selected_Area_Test : public Engine_Test {
protected:
    void SetUp() override {
        Engine_Test::SetUp();
        dir_ = fs::temp_directory_path() / ("kestrel_sadp_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        set_one_layer_crystal();
        set_full_circle_sector();
        Stack_Model& m = model();
        m.i_plane = 1;
        m.l_upper = 2.0;
        m.loglin = 0;
        m.brightness = 1.0;
        m.sadp_adaptive = 0;  // the plain integrator keeps the tests short
    }
    void TearDown() override {
        fs::remove_all(dir_);
        Engine_Test::TearDown();
    }
    // Runs the whole image with the run stem dir/run; returns ok.
    bool run(std::string& name) {
        bool ok = true;
        Write_SADP("model.skf", name, ok, false, (dir_ / "run").string());
        return ok;
    }
    fs::path dir_;
};

std::string read_text(const fs::path& p) {
    const auto b = read_bytes(p);
    return {b.begin(), b.end()};
}

// Pixels of a 16-bit image as numpy.fromfile(f, ">u2").reshape(-1, 256).
std::vector<std::vector<int>> big_endian_lines(const std::vector<unsigned char>& b) {
    std::vector<std::vector<int>> lines(b.size() / 512, std::vector<int>(256));
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) lines[i / 512][(i % 512) / 2] = b[i] * 256 + b[i + 1];
    return lines;
}

struct Layout_Case {
    bool mirror;
    int bits;
    std::size_t bytes;  // lines x 256 pixels x bytes per pixel
};

TEST_F(Selected_Area_Test, FileSizesOfTheFourLayouts) {
    // full 16-bit: 256 lines x 512 = 131072; full 8-bit: 256 x 256 = 65536;
    // half 16-bit: (128 + 127 + 2) x 512 = 131584; half 8-bit: (128 + 127 + 1) x 256 = 65536.
    const Layout_Case cases[] = {{false, 16, 131072}, {false, 8, 65536}, {true, 16, 131584}, {true, 8, 65536}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mirror) + " " + std::to_string(c.bits));
        model().mirror_l = c.mirror;
        model().sadp_bits = c.bits;
        model().l_upper = 2.0;
        std::string name;
        ASSERT_TRUE(run(name)) << console_text();
        EXPECT_EQ(name, (dir_ / "run.sadp").string());
        EXPECT_EQ(fs::file_size(name), c.bytes);
        EXPECT_EQ(model().sadp_max_pixel, c.bits == 16 ? 32767 : 255);
        EXPECT_EQ(model().sadp_row_len, c.mirror ? 128 : 256);
        const auto b = read_bytes(name);
        const std::size_t width = c.bits == 16 ? 512 : 256;
        for (std::size_t line = 0; line < b.size() / width; ++line) {
            EXPECT_EQ(b[line * width], 0) << "column 1 of line " << line;
            if (c.bits == 16) {
                EXPECT_EQ(b[line * width + 1], 0);
            }
        }
    }
}

TEST_F(Selected_Area_Test, HalfLayoutIsMirroredAndBigEndian) {
    model().mirror_l = true;
    std::string name;
    ASSERT_TRUE(run(name)) << console_text();
    const auto lines = big_endian_lines(read_bytes(name));
    ASSERT_EQ(lines.size(), 257u);
    // Lines 128..254 repeat lines 126..0; the last two are zero padding.
    for (int i = 0; i <= 126; ++i) EXPECT_EQ(lines[128 + i], lines[126 - i]) << i;
    for (int c = 0; c < 256; ++c) EXPECT_EQ(lines[255][c] + lines[256][c], 0);
    int top = 0;
    for (const auto& l : lines) {
        EXPECT_EQ(l[0], 0);
        top = std::max(top, *std::max_element(l.begin(), l.end()));
        // Both sides of the centre (column 129, index 128) show the same row.
        for (int q = 1; q <= 127; ++q) EXPECT_EQ(l[128 + q], l[128 - q]);
    }
    // Logarithmic scale: the strongest peak L1 maps to (32767 - 1) x 1 = 32766,
    // 0x7F 0xFE; read little-endian it would be 0xFE7F = 65151.
    EXPECT_EQ(top, 32766);
    // The origin pixel (row 0, l = 0: line 127, centre) is a peak of the
    // picture and lies below the saturation.
    EXPECT_GT(lines[127][128], 0);
}

TEST_F(Selected_Area_Test, LinearScaleSaturatesTheStrongestPeak) {
    model().mirror_l = false;
    model().loglin = 1;
    std::string name;
    ASSERT_TRUE(run(name)) << console_text();
    const auto lines = big_endian_lines(read_bytes(name));
    ASSERT_EQ(lines.size(), 256u);
    int top = 0, at_32766_or_more = 0;
    for (const auto& l : lines)
        for (int v : l) {
            top = std::max(top, v);
            if (v >= 32766) ++at_32766_or_more;
        }
    // Linear scale: the second peak L2 maps to 32766, a stronger one is cut
    // at 32767. This model is symmetric in l and the full layout's intervals
    // are centred at -127 dl .. 127 dl, so the peaks at l and -l are equal:
    // L2 = L1 and the top is 32766 on (at least) two pixels.
    EXPECT_EQ(top, 32766);
    EXPECT_GE(at_32766_or_more, 2);
    // Full layout: the place of l = -128 dl is never computed; on line 0 the
    // centre column keeps the left-hand value, row 0 at l = -128 dl: zero.
    EXPECT_EQ(lines[0][128], 0);
    EXPECT_GT(lines[1][128], 0);
}

TEST_F(Selected_Area_Test, ConsoleTexts) {
    model().mirror_l = true;
    model().sadp_bits = 16;
    std::string name;
    ASSERT_TRUE(run(name));
    const std::string text = console_text();
    EXPECT_NE(text.find("  \n File will be saved in unsigned 16-bit format.\n"), std::string::npos);
    // row_max = int(2 sqrt(c0/a0)) = int(2 x 2.5 sin 120 / 2.04) = int(2.122) = 2
    EXPECT_NE(text.find("\n h =   0 k =   0          'model.skf'\n"), std::string::npos);
    EXPECT_NE(text.find("\n h =   2 k =   0          'model.skf'\n"), std::string::npos);
    EXPECT_EQ(text.find("h =   3"), std::string::npos);
    EXPECT_NE(text.find(" Writing SADP data to file '" + name + "'. . .\n"
                        "  256 x  256 pixels: 16 bits deep.\n"
                        "  (Caution: Because of a compiler-dependent issue\n"
                        "   the true image width in pixels is found by\n"
                        "   dividing the file size in bytes by 512.\n"
                        "   The byte-order is big-endian.)\n"),
              std::string::npos)
        << text;
    // The first interval of row 0 starts at l = -dl/2 = -2/256.
    EXPECT_NE(text.find("\n l =   -0.00781 log(intensity) = "), std::string::npos) << text;
}

TEST_F(Selected_Area_Test, BoundBeyondTheLimitingSphereIsCut) {
    model().mirror_l = true;
    model().sadp_bits = 8;
    model().l_upper = 100;
    std::string name;
    ASSERT_TRUE(run(name)) << console_text();
    // 2 / (lambda sqrt(c0)) = 2 x 2.04 / 1.5 = 2.72; then reduced by 1/256.
    EXPECT_NE(console_text().find(" Upper bound exceeds 180 degrees!\n Upper bound reduced to " +
                                  core::fmt_general(2.72 - 1e-10, 12, 5) + "\n"),
              std::string::npos);
    EXPECT_EQ(core::fmt_general(2.72 - 1e-10, 12, 5), "  2.7200    ");
    EXPECT_NEAR(model().l_upper, 2.72 * (1 - 1.0 / 256), 1e-9);
    EXPECT_EQ(fs::file_size(name), 65536u);
}

TEST_F(Selected_Area_Test, FailureKeepsTheOlderImage) {
    const fs::path target = dir_ / "run.sadp";
    { std::ofstream(target) << "older image"; }
    model().l_upper = 0;  // 1/d**2 = 0 on the bound
    std::string name;
    EXPECT_FALSE(run(name));
    EXPECT_NE(console_text().find(" ERROR: Illegal value in GETSAD: 1/d**2 = " + core::fmt_general(0.0, 12, 5)),
              std::string::npos);
    EXPECT_EQ(read_text(target), "older image");
    // No temporary is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

    // A view outside 1..4 is refused at the first row.
    console.clear();
    model().l_upper = 2;
    model().i_plane = 7;
    EXPECT_FALSE(run(name));
    EXPECT_NE(console_text().find(" ERROR: Illegal view value in GETSAD  7\n"), std::string::npos) << console_text();
    EXPECT_EQ(read_text(target), "older image");
}

TEST_F(Selected_Area_Test, UnwritableTargetIsReported) {
    fs::create_directories(dir_ / "run.sadp");  // a directory holds the name
    std::string name;
    EXPECT_FALSE(run(name));
    EXPECT_NE(console_text().find("ERROR: problems opening binary SADP file '"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(dir_ / "run.sadp"));
}

TEST_F(Selected_Area_Test, ReplaceFilesNamesFromTheInput) {
    const std::string input = (dir_ / "model.skf").string();
    model().mirror_l = true;
    std::string name;
    bool ok = false;  // the name's own ok decides
    Write_SADP(input, name, ok, true);
    ASSERT_TRUE(ok) << console_text();
    EXPECT_EQ(name, (dir_ / "model.sadp").string());
    EXPECT_EQ(fs::file_size(name), 131584u);
}


// The image writer against images built with numpy from the same stored
// values (tools/apps/stackfit_sadp_reference.py; the formula and geometry
// are in its header): every pixel, the size, the byte order.
TEST_F(Selected_Area_Test, WriterMatchesNumpyImages) {
    std::ifstream in(STACKFIT_TEST_DATA "/sadp_reference.txt");
    ASSERT_TRUE(in) << "sadp_reference.txt";
    struct Case {
        int mirror = 0, bits = 0, row_max = 0;
        double upper = 0, scale = 0;
        std::size_t bytes = 0;
        std::vector<std::vector<int>> pixels;
    };
    std::vector<Case> cases;
    std::string line;
    std::getline(in, line);  // command and version
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        if (line.rfind("# ", 0) == 0) {
            Case c;
            std::string hash;
            int n = 0;
            ls >> hash >> n >> c.mirror >> c.bits >> c.upper >> c.row_max >> c.scale >> c.bytes;
            c.pixels.assign(c.bytes / (c.bits == 16 ? 512 : 256), std::vector<int>(257, 0));
            cases.push_back(std::move(c));
        } else {
            int li = 0, col = 0, v = 0;
            ls >> li >> col >> v;
            ASSERT_FALSE(cases.empty());
            cases.back().pixels.at(static_cast<std::size_t>(li)).at(static_cast<std::size_t>(col)) = v;
        }
    }
    ASSERT_EQ(cases.size(), 4u);
    Stack_Model& m = model();
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(n);
        m.mirror_l = c.mirror != 0;
        m.sadp_bits = c.bits;
        m.sadp_max_pixel = c.bits == 16 ? 32767 : 255;
        m.sadp_row_len = c.mirror ? 128 : 256;
        m.sadp_scale = c.scale;
        m.a0 = 0.25, m.c0 = 1;
        for (int p = 1; p <= (c.row_max + 1) * m.sadp_row_len; ++p)
            m.spectrum[static_cast<std::size_t>(p - 1)] = ((37 * p) % 1000) / 1000.0;
        const fs::path target = dir_ / ("writer" + std::to_string(n) + ".sadp");
        core::Replacement_File file;
        ASSERT_TRUE(file.open(target.string()));
        bool ok = true;
        WRTSAD(file, target.string(), 1, c.upper, c.row_max, ok);
        ASSERT_TRUE(ok);
        const auto b = read_bytes(target);
        ASSERT_EQ(b.size(), c.bytes);
        const std::size_t per = c.bits == 16 ? 2 : 1;
        int wrong = 0;
        for (std::size_t li = 0; li < c.pixels.size(); ++li)
            for (std::size_t col = 1; col <= 256; ++col) {
                const std::size_t at = (li * 256 + col - 1) * per;
                const int v = per == 2 ? b[at] * 256 + b[at + 1] : b[at];
                if (v != c.pixels[li][col] && ++wrong < 5)
                    ADD_FAILURE() << "line " << li << " column " << col << ": " << v << " vs " << c.pixels[li][col];
            }
        EXPECT_EQ(wrong, 0);
    }
}

// An integrator that returns 1 for every interval and counts its calls, so
// that the stored values show the layout, the polarisation factor and the
// limiting sphere alone.
int unit_calls = 0;
double unit_integrator(int, int, double, double, bool&) {
    ++unit_calls;
    return 1.0;
}

TEST_F(Selected_Area_Test, LayoutOriginPolarisationAndSphere) {
    Stack_Model& m = model();
    m.loglin = 1;
    m.sadp_max_pixel = 32767;
    struct Case {
        bool mirror;
        int radiation;
    };
    for (const Case c : {Case{true, Radiation_Neutron}, Case{true, Radiation_Xray}, Case{false, Radiation_Neutron}}) {
        SCOPED_TRACE(std::to_string(c.mirror) + " " + std::to_string(c.radiation));
        m.mirror_l = c.mirror;
        m.radiation_kind = c.radiation;
        double upper = 2.0;
        int row_max = -5;
        bool ok = true;
        unit_calls = 0;
        console.clear();
        GETSAD(unit_integrator, 1, upper, row_max, "model.skf", ok);
        // dl = 2/128; the bound comes back as 2 - dl/2.
        EXPECT_DOUBLE_EQ(upper, 2.0 - 1.0 / 128);
        EXPECT_EQ(row_max, 2);  // int(2 x 2.5 sin 120 / 2.04) = int(2.122)
        const auto S = [&](int p) { return m.spectrum[static_cast<std::size_t>(p - 1)]; };
        if (c.mirror) {
            EXPECT_EQ(m.sadp_row_len, 128);
            // Row 0: the origin takes 1.0001 times its upper neighbour.
            EXPECT_DOUBLE_EQ(S(1), 1.0001 * S(2));
            if (c.radiation == Radiation_Neutron) {
                EXPECT_DOUBLE_EQ(S(2), 1.0);
                EXPECT_DOUBLE_EQ(S(129), 1.0);
                // Only row 0's pattern is all ones and the origin is taken
                // directly as L1: linear scaling finds no second peak.
                EXPECT_FALSE(ok);
                EXPECT_NE(console_text().find(" ERROR in intensity scaling in GETSAD. 'SCALE FACTOR' = " +
                                              core::fmt_general(0.0, 12, 5)),
                          std::string::npos);
            } else {
                // Row 1 (h = 1), interval centred at l = 0: 1/d^2 = a0 = 1/(2.5 sin 120)^2
                // = 1/4.6875; sin^2(theta) = (1.5/2)^2 / 4.6875 = 0.12; cos 2 theta = 0.76;
                // 0.5 (1 + 0.76^2) = 0.7888.
                EXPECT_NEAR(S(129), 0.7888, 1e-12);
            }
            // Row 2 (h = 2): 1/d^2 beyond 4/lambda^2 when l_high^2 c0 > 16/9 - 4/4.6875,
            // l_high > 2.04 x sqrt(0.92444) = 1.9614, l_high = (m + 1/2)/64: m = 126, 127
            // are zero and not integrated. Calls: 127 (row 0 without its origin) + 128 + 126.
            EXPECT_EQ(S(2 * 128 + 127), 0.0);
            EXPECT_EQ(S(2 * 128 + 128), 0.0);
            EXPECT_GT(S(2 * 128 + 126), 0.0);
            EXPECT_EQ(unit_calls, 127 + 128 + 126);
        } else {
            EXPECT_EQ(m.sadp_row_len, 256);
            EXPECT_EQ(S(1), 0.0);    // l = -128 dl, never computed
            EXPECT_EQ(S(128), 0.0);  // l = -dl, kept zero
            EXPECT_DOUBLE_EQ(S(129), 1.0001);  // origin: 1.0001 max(0, 1)
            EXPECT_EQ(S(257), 0.0);  // row 1 starts with the zero place
            // Row 0 skips its two intervals at l = -dl and 0. Row 2: l_high =
            // -(2 - 1/128) + (m + 1)/64 beyond 1.9614 in size for m = 0 (-1.9766) and
            // m = 253, 254 (1.9766, 1.9922): 252 calls.
            EXPECT_EQ(unit_calls, 253 + 255 + 252);
            // The origin is the only value above both neighbours: no L2.
            EXPECT_FALSE(ok);
        }
    }
}

TEST_F(Selected_Area_Test, RowCountIsCutToTheStoredValues) {
    // Rows: int(2 sqrt(c0/a0)) with c0 = 0.24: a0 = 1e-7 gives 3098 rows,
    // a0 = 1e-6 gives 979. 128 x 1562 = 199936 and 256 x 781 = 199936 are the
    // most that fit in 200001 values.
    Stack_Model& m = model();
    struct Case {
        bool mirror;
        double a0;
        int row_max;
    };
    for (const Case c : {Case{true, 1e-7, 1561}, Case{false, 1e-6, 780}, Case{true, 1e-6, 979}}) {
        m.mirror_l = c.mirror;
        m.a0 = c.a0, m.c0 = 0.24;
        double upper = 2;
        int row_max = 0;
        bool ok = true;
        console.clear();
        GETSAD(unit_integrator, 1, upper, row_max, "model.skf", ok);
        EXPECT_EQ(row_max, c.row_max);
        EXPECT_EQ(console_text().find("rror"), std::string::npos);
    }
}

// The line smoother, case by case. Expected values by hand: with sigma 1
// the kernel reaches nint(5) = 5 pixels and its norm is
// 1 + 2 (e^-1/2 + e^-2 + e^-9/2 + e^-8 + e^-25/2) = 2.5066282575 (close to
// sqrt(2 pi), the integral of the unit Gaussian), so a single 10 becomes
// 10 e^(-d^2/2) / norm at distance d. On a line of three ones the kernel
// reaches min(5, 3) = 3 pixels (norm 1 + 2 (e^-1/2 + e^-2 + e^-9/2) =
// 2.5059498790) and is not renormalised at the ends: the end pixel is
// (1 + e^-1/2 + e^-2) / norm = 0.69509209, the middle one
// (1 + 2 e^-1/2) / norm = 0.88312274. Values are first limited to the
// largest pixel, 255 here.
TEST_F(Selected_Area_Test, SmudgeTable) {
    struct Case {
        const char* what;
        double sigma;
        std::vector<double> line, expected;
    };
    const std::vector<Case> cases = {
        {"sigma 0 changes nothing, not even the limit", 0.0, {1e6, 3, 5}, {1e6, 3, 5}},
        {"sigma below 0.1 only limits", 0.05, {1e6, 3, 5}, {255, 3, 5}},
        {"a negative sigma of 0.1 or more gives zeros", -0.2, {1e6, 3, 5}, {0, 0, 0}},
        {"one pixel spreads as the Gaussian", 1.0, {0, 0, 0, 10, 0, 0, 0},
         {0.044318484421608614, 0.539909668813778, 2.419707261692553, 3.9894228312200735, 2.419707261692553,
          0.539909668813778, 0.044318484421608614}},
        {"the ends are not renormalised", 1.0, {1, 1, 1}, {0.6950920916509837, 0.8831227384046836, 0.6950920916509837}},
        {"the limit comes before the blur", 1.0, {0, 0, 0, 1e9, 0, 0, 0},
         {255 * 0.0044318484421608614, 255 * 0.0539909668813778, 255 * 0.2419707261692553,
          255 * 0.39894228312200735, 255 * 0.2419707261692553, 255 * 0.0539909668813778,
          255 * 0.0044318484421608614}},
    };
    model().sadp_max_pixel = 255;
    for (const Case& c : cases) {
        std::vector<double> line = c.line;
        bool ok = true;
        SMUDGE(line.data(), static_cast<int>(line.size()), c.sigma, ok);
        EXPECT_TRUE(ok) << c.what;
        ASSERT_EQ(line.size(), c.expected.size());
        for (std::size_t i = 0; i < line.size(); ++i)
            EXPECT_NEAR(line[i], c.expected[i], 1e-12 * std::max(1.0, std::fabs(c.expected[i])))
                << c.what << ", pixel " << i + 1;
    }
    EXPECT_EQ(console_text(), "");
}

}  // namespace
}  // namespace kestrel::stackfit::testing
