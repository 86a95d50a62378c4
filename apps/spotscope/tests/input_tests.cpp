// SPDX-License-Identifier: GPL-3.0-or-later
// The input reader: the keywords of the main file, the four files it names,
// the console report, the error boxes, and the crystal kept when a read
// fails. The error boxes are those the headless layer records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "input.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "kestrel/testing/text_files.hpp"
#include "state.hpp"

namespace kestrel::spotscope {
namespace {

namespace fs = std::filesystem;
using kestrel::testing::Write_File;

const std::string data_dir = SPOTSCOPE_DATA;

std::string data(const std::string& name) { return data_dir + "/" + name; }

// The texts of the error boxes recorded since the layer was started.
std::vector<std::string> box_texts() {
    std::vector<std::string> out;
    for (const std::string& l : gui::Headless_Record()) {
        if (l.find("\"call\":\"WMessageBox\"") == std::string::npos) continue;
        const std::string key = "\"text\":\"";
        const std::size_t a = l.find(key);
        if (a == std::string::npos) continue;
        std::string t;
        for (std::size_t i = a + key.size(); i < l.size() && l[i] != '"'; ++i) {
            if (l[i] == '\\' && i + 1 < l.size()) {
                ++i;
                t += l[i] == 'n' ? '\n' : l[i];
                continue;
            }
            t += l[i];
        }
        out.push_back(t);
    }
    return out;
}

class Input : public ::testing::Test {
  protected:
    void SetUp() override {
        gui::Gui_Start_Headless("");
        Console_Report().clear();
        Reset_Viewed_State();
        The_Planes() = ED_Plane_Set{};
    }
    // Reads the named file; the error boxes it showed.
    std::vector<std::string> read(const std::string& file) {
        const std::size_t before = box_texts().size();
        The_Crystal().input_file = file;
        Console_Report().clear();
        Read_Spotscope_Input();
        std::vector<std::string> all = box_texts();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }
    // Writes name with the text into the scratch directory; its path.
    std::string write(const std::string& name, const std::string& text) {
        Write_File(scratch.path() / name, text);
        return scratch.file(name);
    }
    bool console_has(const std::string& line) const {
        for (const std::string& l : Console_Report())
            if (l == line) return true;
        return false;
    }
    kestrel::testing::Scratch_Dir scratch{"spotscope_input"};
};

const char* const nacl_head = "Title NaCl rock salt\nCell 5.64 5.64 5.64 90 90 90\nSpgr F m -3 m\n";
const char* const nacl_atoms = "Atom Na1 Na 0.0 0.0 0.0 1.0\nAtom Cl1 Cl 0.5 0.5 0.5 1.0\n";

// A plain read: the console banner, cell 1 from the structure, the
// defaults of the keywords, and the reflections generated from the atoms.
TEST_F(Input, NaClIsReadWithItsDefaultsAndGeneratedReflections) {
    EXPECT_TRUE(read(data("nacl.gni")).empty());
    const Viewed_Crystal& c = The_Crystal();
    ASSERT_FALSE(c.read_failed);
    const std::vector<std::string> banner = {"", std::string(49, '-'),
                                             "-----  Output screen of the program Spotscope  -----",
                                             std::string(49, '-'), ""};
    ASSERT_GE(Console_Report().size(), banner.size());
    EXPECT_EQ(std::vector<std::string>(Console_Report().begin(), Console_Report().begin() + 5), banner);
    EXPECT_EQ(c.title, "NaCl rock salt");
    EXPECT_EQ(c.cell_count, 1);
    EXPECT_FLOAT_EQ(c.cells[0].Lengths[0], 5.64f);
    EXPECT_FLOAT_EQ(c.wavelength, 1.54056f);
    EXPECT_FLOAT_EQ(c.d_min, 1.0f);
    EXPECT_FLOAT_EQ(c.d_max, 50.0f);
    EXPECT_EQ(c.limits, (std::array<float, 6>{-1, -1, -1, 1, 1, 1}));
    EXPECT_EQ(c.radiation_code, "XRA");
    EXPECT_EQ(c.geometry_code, Geometry_None);
    // Nodes with s = |h| / 2a <= 1/d_min, i.e. h^2 + k^2 + l^2 <= (2 x 5.64)^2
    // = 127.23, h, k, l all even or all odd (F centring), origin excluded:
    // 1458 (counted in Python; cctbx agrees in tools/apps/spotscope_input.py).
    EXPECT_EQ(c.reflections.Num_Refs, 1458);
    EXPECT_EQ(c.reflections.Refs.size(), 1458u);
    EXPECT_EQ(c.enabling_count, 1458);
    for (const auto& r : c.reflections.Refs) {
        ASSERT_EQ((r.H[0] & 1) + (r.H[1] & 1) + (r.H[2] & 1) == 0 || ((r.H[0] & r.H[1] & r.H[2]) & 1) == 1, true);
        ASSERT_LE(r.S, 1.0f);
        ASSERT_TRUE(std::isfinite(r.Fc) && r.Fc > 0.0f);
    }
}

// Every keyword of the main file, the psd_data block, and the further cells.
TEST_F(Input, KeywordsOfTheMainFile) {
    EXPECT_TRUE(read(data("input_keywords.gni")).empty());
    const Viewed_Crystal& c = The_Crystal();
    ASSERT_FALSE(c.read_failed);
    EXPECT_EQ(c.title, "Keyword test of the reader");
    EXPECT_EQ(c.cell_count, 3);  // the fourth CELL line is ignored
    EXPECT_EQ(c.laue, "");       // F m -3 m gives its own Laue class
    EXPECT_EQ(c.radiation, "neutrons");
    EXPECT_EQ(c.radiation_code, "");  // set only for a file with atoms
    EXPECT_FLOAT_EQ(c.d_min, 0.8f);
    EXPECT_EQ(c.limits, (std::array<float, 6>{-1.25f, -1.25f, -1.25f, 1.25f, 1.25f, 1.25f}));
    EXPECT_FLOAT_EQ(c.wavelength, 0.7f);
    EXPECT_FLOAT_EQ(c.detector_distance, 120.5f);
    EXPECT_EQ(c.geometry_code, Geometry_4C_Area);
    EXPECT_EQ(c.reflections.Num_Refs, 0);
    // Cell 2, orthogonal: G* = diag(1/a^2, 1/b^2, 1/c^2).
    const auto& g2 = c.cells[1].GR;
    EXPECT_NEAR(g2(0, 0), 1.0 / 16, 1e-6);
    EXPECT_NEAR(g2(1, 1), 1.0 / 25, 1e-6);
    EXPECT_NEAR(g2(2, 2), 1.0 / 36, 1e-6);
    EXPECT_NEAR(g2(0, 1), 0.0, 1e-7);
    // Cell 3, hexagonal a = 3, c = 8: a* = 2 / (a sqrt 3), gamma* = 60, so
    // G*11 = 4/27, G*12 = a*^2 cos 60 = 2/27, G*33 = 1/64.
    const auto& g3 = c.cells[2].GR;
    EXPECT_NEAR(g3(0, 0), 4.0 / 27, 1e-6);
    EXPECT_NEAR(g3(0, 1), 2.0 / 27, 1e-6);
    EXPECT_NEAR(g3(2, 2), 1.0 / 64, 1e-6);
    const Psd_Detector& d = The_Psd_Detector();
    EXPECT_EQ(d.name, "D19 banana d");  // the first 12 characters
    EXPECT_EQ(d.pixels_h, 320);
    EXPECT_EQ(d.pixels_v, 128);
    EXPECT_FLOAT_EQ(d.pixel_h, 1.25f);
    EXPECT_FLOAT_EQ(d.pixel_v, 0.75f);
    EXPECT_FLOAT_EQ(d.distance, 764.0f);
    EXPECT_EQ(d.kind, 3);
}

// The fallbacks between keywords.
TEST_F(Input, KeywordFallbacks) {
    struct Case {
        const char* lines;
        float d_min, wavelength;
        const char* code;
    };
    const Case cases[] = {
        {"LAMBDA 1.54 1.39\n", 1.0f, 1.54f, "XRA"},  // LAMBDA takes its first number
        {"D_MIN\nDMIN 0.9\n", 0.9f, 1.54056f, "XRA"},
        {"D_MIN\n", 1.0f, 1.54056f, "XRA"},
        {"RADIATION Neutrons\n", 1.0f, 1.54056f, "NUC"},
        {"RADIATION electrons\n", 1.0f, 1.54056f, "ELE"},
        {"RADIATION xrays\n", 1.0f, 1.54056f, "XRA"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.lines);
        const std::string f = write("k.gni", std::string(nacl_head) + nacl_atoms + k.lines);
        EXPECT_TRUE(read(f).empty());
        EXPECT_FALSE(The_Crystal().read_failed);
        EXPECT_FLOAT_EQ(The_Crystal().d_min, k.d_min);
        EXPECT_FLOAT_EQ(The_Crystal().wavelength, k.wavelength);
        EXPECT_EQ(The_Crystal().radiation_code, k.code);
    }
    // The detector's start values where the block starts; pixel counts that
    // do not read fall back to 640 x 256.
    EXPECT_TRUE(read(write("p.gni", std::string(nacl_head) + "  PSD_DATA\nnh_nv_pixels x y\n")).empty());
    const Psd_Detector& d = The_Psd_Detector();
    EXPECT_EQ(d.name, "S8N");
    EXPECT_EQ(std::make_tuple(d.pixels_h, d.pixels_v, d.kind), std::make_tuple(640, 256, 3));
    EXPECT_EQ(std::make_tuple(d.distance, d.pixel_h, d.pixel_v), std::make_tuple(764.0f, 2.5f, 1.5625f));
}

// Observed reflections of five columns with neutron atoms keep their
// reflections and get |F|^2; bad lines and the origin are passed over with
// a console line, and a trailing blank line changes nothing.
TEST_F(Input, FiveColumnObservedReflectionsGetSquaredModuli) {
    fs::copy_file(data("input_obs5.hkl"), scratch.path() / "input_obs5.hkl");
    const std::string f =
        write("obs5.gni", std::string(nacl_head) + nacl_atoms + "RADIATION neutron\nHKLFIL input_obs5.hkl\n");
    EXPECT_TRUE(read(f).empty());
    const Viewed_Crystal& c = The_Crystal();
    ASSERT_FALSE(c.read_failed);
    EXPECT_EQ(c.hkl_file, "input_obs5.hkl");
    EXPECT_TRUE(console_has(" => input_obs5.hkl, line 3: 2 numbers where 5 or 6 are expected; line skipped"));
    EXPECT_TRUE(console_has(" => input_obs5.hkl, line 4: the origin 0 0 0 is no reflection; line skipped"));
    EXPECT_TRUE(console_has(" => input_obs5.hkl, line 6: a number beyond the range of reals; line skipped"));
    ASSERT_EQ(c.reflections.Num_Refs, 3);
    ASSERT_EQ(c.reflections.Refs.size(), 3u);
    EXPECT_EQ(c.enabling_count, 3);
    // F(hkl) of rock salt with b(Na) = 0.363, b(Cl) = 0.9577 (1e-12 cm,
    // Sears 1992) and B = 1: 4 (b_Na +- b_Cl) exp(-s^2), s^2 = (h^2+k^2+l^2)
    // / (4 a^2), + for all even, - for all odd:
    //   200: s^2 = 0.0314371, F = 5.2828 x 0.969052 = 5.11931, F^2 = 26.2073
    //   111: s^2 = 0.0235778, F = 2.3788 x 0.976698 = 2.32337, F^2 = 5.39805
    //   220: s^2 = 0.0628742, F = 5.2828 x 0.939061 = 4.96087, F^2 = 24.6102
    const std::tuple<crystal::Hkl, float, float, float> want[] = {
        {{2, 0, 0}, 26.0f, 0.5f, 26.2073f}, {{1, 1, 1}, 5.4f, 0.2f, 5.39805f}, {{2, 2, 0}, 10.0f, 0.3f, 24.6102f}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& r = c.reflections.Refs[i];
        EXPECT_EQ(r.H, std::get<0>(want[i]));
        EXPECT_FLOAT_EQ(r.Fobs, std::get<1>(want[i]));
        EXPECT_FLOAT_EQ(r.SFobs, std::get<2>(want[i]));
        EXPECT_NEAR(r.Fc, std::get<3>(want[i]), 2e-3);
        // s = sqrt(h^2 + k^2 + l^2) / (2 a)
        const double h2 = r.H[0] * r.H[0] + r.H[1] * r.H[1] + r.H[2] * r.H[2];
        EXPECT_NEAR(r.S, std::sqrt(h2) / (2 * 5.64), 1e-6);
    }
}

// Six columns: kept with their calculated values without atoms, replaced
// by the generated list with atoms.
TEST_F(Input, SixColumnObservedReflections) {
    fs::copy_file(data("input_obs6.hkl"), scratch.path() / "input_obs6.hkl");
    std::string f = write("obs6.gni", std::string(nacl_head) + "HKLFIL input_obs6.hkl\n");
    EXPECT_TRUE(read(f).empty());
    ASSERT_EQ(The_Crystal().reflections.Num_Refs, 3);
    EXPECT_FLOAT_EQ(The_Crystal().reflections.Refs[0].Fobs, 26.0f);
    EXPECT_FLOAT_EQ(The_Crystal().reflections.Refs[0].Fc, 25.1f);
    EXPECT_FLOAT_EQ(The_Crystal().reflections.Refs[0].SFobs, 0.5f);
    EXPECT_EQ(The_Crystal().enabling_count, 3);
    f = write("obs6a.gni", std::string(nacl_head) + nacl_atoms + "HKLFIL input_obs6.hkl\n");
    EXPECT_TRUE(read(f).empty());
    EXPECT_EQ(The_Crystal().reflections.Num_Refs, 1458);
    EXPECT_FLOAT_EQ(The_Crystal().reflections.Refs[0].Fobs, 0.0f);
}

// REFFIL and ANGFIL together: neither list replaces the other.
TEST_F(Input, MeasuredReflectionsAndAngles) {
    for (const char* n : {"input_measured.ref", "input_angles.ang"})
        fs::copy_file(data(n), scratch.path() / n);
    const std::string f = write("ra.gni", std::string(nacl_head) +
                                              "REFFIL input_measured.ref\nDIFGEOM 2\nANGFIL input_angles.ang\n");
    EXPECT_TRUE(read(f).empty());
    const Viewed_Crystal& c = The_Crystal();
    ASSERT_FALSE(c.read_failed);
    EXPECT_EQ(c.ref_file, "input_measured.ref");
    EXPECT_EQ(c.hkl_file, "input_angles.ang");
    EXPECT_TRUE(c.angle_rows_present);
    ASSERT_EQ(The_Measured().size(), 3u);  // the lines of exactly four numbers
    EXPECT_EQ(The_Measured()[2].h, (std::array<float, 3>{2, 0, 1}));
    EXPECT_FLOAT_EQ(The_Measured()[2].intensity, 12.5f);
    EXPECT_EQ(The_Measured()[2].zero, (std::array<float, 3>{}));
    ASSERT_EQ(The_Angle_Rows().size(), 2u);
    const Angle_Row& r = The_Angle_Rows()[1];
    EXPECT_EQ(std::make_tuple(r.gamma, r.nu, r.omega, r.chi, r.phi, r.detector_x, r.detector_y),
              std::make_tuple(20.0f, 0.0f, 10.0f, 0.0f, 90.0f, -5.0f, 7.0f));
}

// Which numbers each geometry reads from a line of the angle file.
TEST_F(Input, AngleColumnsByGeometry) {
    struct Case {
        int code;
        const char* line;
        std::array<float, 7> row;  // gamma nu omega chi phi x y
    };
    const Case cases[] = {
        {0, "11 12 13", {0, 0, 11, 12, 13, 0, 0}},
        {1, "11 12 13 14", {11, 0, 12, 13, 14, 0, 0}},
        {2, "11 12 13 14 15 16", {11, 0, 12, 13, 14, 15, 16}},
        {3, "11 12 13", {11, 12, 13, 0, 0, 0, 0}},
        {4, "11 12 13 14 15", {11, 12, 13, 0, 0, 14, 15}},
        {5, "11 12 13", {0, 0, 0, 0, 0, 0, 0}},  // the planes' geometry reads no angles: a zeroed row
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        write("a.ang", std::string(k.line) + "\n");
        const std::string f =
            write("a.gni", std::string(nacl_head) + "DIFGEOM " + std::to_string(k.code) + "\nANGFIL a.ang\n");
        EXPECT_TRUE(read(f).empty());
        ASSERT_EQ(The_Angle_Rows().size(), 1u);
        EXPECT_TRUE(The_Crystal().angle_rows_present);
        const Angle_Row& r = The_Angle_Rows()[0];
        EXPECT_EQ((std::array<float, 7>{r.gamma, r.nu, r.omega, r.chi, r.phi, r.detector_x, r.detector_y}), k.row);
    }
}

// The plane file: keyword values, the three forms of a plane line, the
// camera constant, the order and the console listing.
TEST_F(Input, ElectronDiffractionPlanes) {
    fs::copy_file(data("input_planes.eld"), scratch.path() / "input_planes.eld");
    const std::string f = write("ed.gni", std::string(nacl_head) + "ELDFIL input_planes.eld\n");
    EXPECT_TRUE(read(f).empty());
    const Viewed_Crystal& c = The_Crystal();
    ASSERT_FALSE(c.read_failed);
    EXPECT_TRUE(c.planes_present);
    EXPECT_EQ(c.geometry_code, Geometry_ED_Planes);
    const ED_Plane_Set& p = The_Planes();
    EXPECT_FLOAT_EQ(p.camera_constant, 2.0f);
    EXPECT_FLOAT_EQ(p.angular_tolerance, 1.5f);
    EXPECT_FLOAT_EQ(p.reciprocal_length_tolerance, 0.004f);
    EXPECT_EQ(p.max_unindexed, 3);
    ASSERT_EQ(p.count, 5);
    // Before scaling by 2: C (2.5, 3.1): u1 = 5, u2 = sqrt(2.5^2 + 3.1^2) =
    // 3.982462, angle atan(3.1/2.5) = 51.115503; P as given; three numbers:
    // reference angle 5 + 10 = 15, then 25; L (0.5, 0.6, 65): u1 = 1, u2 =
    // 0.6. Ordered by u1, the two of u1 0.4 by u2.
    struct Want {
        float u1, u2, angle, ref;
        char centring;
        const char* title;
    };
    const Want want[] = {
        {0.4f, 0.9f, 70.0f, 25.0f, 'P', " Input plane number:   4"},
        {0.4f, 1.0f, 80.0f, 15.0f, 'P', " Input plane number:   3"},
        {0.6f, 0.8f, 75.0f, 5.0f, 'P', " Input plane number:   2"},
        {2.0f, 1.2f, 65.0f, 12.0f, 'P', " Input plane number:   5"},
        {10.0f, 7.964923f, 51.115503f, 0.0f, 'P', "centred zone"},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const ED_Plane& e = p.planes[static_cast<std::size_t>(i)];
        EXPECT_NEAR(e.u1, want[i].u1, 1e-5);
        EXPECT_NEAR(e.u2, want[i].u2, 1e-5);
        EXPECT_NEAR(e.angle, want[i].angle, 1e-4);
        EXPECT_FLOAT_EQ(e.reference_angle, want[i].ref);
        EXPECT_EQ(e.centring, want[i].centring);
        EXPECT_TRUE(e.use);
        EXPECT_EQ(p.titles[static_cast<std::size_t>(i)], want[i].title);
    }
    EXPECT_TRUE(console_has(" => List of processed Electron Diffraction reciprocal experimental planes"));
    EXPECT_TRUE(console_has("   u1-Module    u2-Module (u1^u2)Angle    Ref.Angle    Cent.Type"));
    EXPECT_TRUE(console_has("       0.4000       0.9000      70.0000      25.0000          P"));
    EXPECT_TRUE(console_has("      10.0000       7.9649      51.1155       0.0000          P"));

    // A second file that names no settings keeps those of the first; three
    // planes of three numbers get reference angles 0, 10 and 20; a blank
    // line ends the list (a plane line that does not read refuses the file,
    // below).
    const std::string b_eld = write("b.eld", "reciprocal_bases\n1 2 90\n1.5 2 90\n2 2 90\n\n3 3 90\n");
    // The console and one box name where the list ended and the plane line
    // passed over; the reading goes on.
    const std::string ended = b_eld + ", line 5: the list of planes ends here";
    const std::string passed = b_eld + ", line 6: the plane \"3 3 90\" after the end of the list is passed over";
    EXPECT_EQ(read(write("b.gni", std::string(nacl_head) + "ELDFIL b.eld\n")),
              std::vector<std::string>{ended + "\n" + passed});
    EXPECT_FALSE(The_Crystal().read_failed);
    EXPECT_TRUE(console_has(" => " + ended));
    EXPECT_TRUE(console_has(" => " + passed));
    EXPECT_FLOAT_EQ(p.camera_constant, 2.0f);
    EXPECT_FLOAT_EQ(p.angular_tolerance, 1.5f);
    EXPECT_EQ(p.max_unindexed, 3);
    ASSERT_EQ(p.count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(p.planes[static_cast<std::size_t>(i)].reference_angle, 10.0f * i);
        EXPECT_FLOAT_EQ(p.planes[static_cast<std::size_t>(i)].u1, 2.0f * (1.0f + 0.5f * i));
    }

    // At most 40 planes: the 41st line is read as a keyword line again.
    std::string many = "reciprocal_bases\n";
    for (int i = 1; i <= 42; ++i) many += std::to_string(i) + " 1 90 0 P\n";
    const std::string c_eld = write("c.eld", many);
    // Line 41 holds the 40th plane; the planes of lines 42 and 43 are named.
    EXPECT_EQ(read(write("c.gni", std::string(nacl_head) + "ELDFIL c.eld\n")),
              std::vector<std::string>{c_eld + ", line 41: the list of planes ends here\n" + c_eld +
                                       ", line 42: the plane \"41 1 90 0 P\" after the end of the list is passed over\n" +
                                       c_eld + ", line 43: the plane \"42 1 90 0 P\" after the end of the list is passed over"});
    ASSERT_EQ(p.count, 40);
    EXPECT_FLOAT_EQ(p.planes[39].u1, 2.0f * 40);

    // A plane line that begins with numbers but does not read (NaN) is no
    // end of the list: the file is refused, the line named on the console
    // and in the box.
    const std::string d_eld =
        write("d.eld", "reciprocal_bases\n0.3015 0.4 31.48 35.26 P\n0.5015       nan     31.48   35.26  P\n"
                       "0.7 0.8 60 20 P\nend_reciprocal_bases\n");
    const std::string note = d_eld + ", line 3: the plane \"0.5015       nan     31.48   35.26  P\" cannot be read";
    EXPECT_EQ(read(write("d.gni", std::string(nacl_head) + "ELDFIL d.eld\n")),
              std::vector<std::string>{note + ": the file is not read"});
    EXPECT_TRUE(The_Crystal().read_failed);
    EXPECT_TRUE(console_has(" => " + note));
    // A tilt written that does not read refuses the file too: three numbers
    // take the tilt of the plane before only when none is written.
    for (const char* tilt : {"abc", "nan", "1e39", "3x5.26", "-", "0.25.5"}) {
        SCOPED_TRACE(tilt);
        const std::string plane = std::string("1 2 90 ") + tilt;
        const std::string t_eld = write("t.eld", "reciprocal_bases\n1 2 90 5\n" + plane + "\n");
        EXPECT_EQ(read(write("t.gni", std::string(nacl_head) + "ELDFIL t.eld\n")),
                  std::vector<std::string>{t_eld + ", line 3: the plane \"" + plane +
                                           "\" cannot be read: the file is not read"});
        EXPECT_TRUE(The_Crystal().read_failed);
    }

    // A plane whose first number is mistyped, or whose centring is none of
    // P, C and L, is no end of the list either (3 planes would become 1, or a
    // plane of moduli 0 be kept): the file is refused with the line.
    const struct {
        const char* plane;
        const char* why;
    } planes[] = {
        {"0.50.15 0.4 31.48 35.26 P", ""},
        {"1.0x 2 90", ""},
        {"1 2 90 5 Q", " (its centring \"Q\" is none of P, C and L)"},
    };
    for (const auto& pl : planes) {
        SCOPED_TRACE(pl.plane);
        const std::string f_eld =
            write("f.eld", std::string("reciprocal_bases\n1 2 90 5\n") + pl.plane + "\n2 2 90 15\n");
        EXPECT_EQ(read(write("f.gni", std::string(nacl_head) + "ELDFIL f.eld\n")),
                  std::vector<std::string>{f_eld + ", line 3: the plane \"" + pl.plane + "\" cannot be read" + pl.why +
                                           ": the file is not read"});
        EXPECT_TRUE(The_Crystal().read_failed);
    }

    // A setting that does not read, and a file without planes, are refused
    // with the file (and line): a default in place of the setting (camera
    // constant 1) would scale every plane, and a file without planes gives
    // nothing to match.
    const struct {
        const char* text;
        std::string note;  // after the file's path
    } refused[] = {
        {"camera_constant nan\nreciprocal_bases\n1 2 90\n", ", line 1: the camera_constant value \"nan\" cannot be read"},
        {"! tolerances\nreciprocal_length_tolerance abc\nreciprocal_bases\n1 2 90\n",
         ", line 2: the reciprocal_length_tolerance value \"abc\" cannot be read"},
        {"angular_tolerance 1e39\nreciprocal_bases\n1 2 90\n", ", line 1: the angular_tolerance value \"1e39\" cannot be read"},
        {"max_unindexed many\nreciprocal_bases\n1 2 90\n", ", line 1: the max_unindexed value \"many\" cannot be read"},
        {"", " is empty: a reciprocal_bases line followed by plane lines is needed"},
        {"camera_constant 2\n", " holds no plane: a reciprocal_bases line followed by plane lines is needed"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.text);
        const std::string e_eld = write("e.eld", r.text);
        EXPECT_EQ(read(write("e.gni", std::string(nacl_head) + "ELDFIL e.eld\n")),
                  std::vector<std::string>{e_eld + r.note + ": the file is not read"});
        EXPECT_TRUE(The_Crystal().read_failed);
    }
}

// A line of the main file that begins with no keyword of a gni file (a
// mistyped HKLFIL or ELDFIL, whose file is then not read) is named with the
// file and line in one box and on the console; the reading goes on. Keywords
// of the suite's other gni readers, comments and the detector block stay
// silent.
TEST_F(Input, ALineWithoutAKeywordIsNamed) {
    fs::copy_file(data("input_planes.eld"), scratch.path() / "input_planes.eld");
    struct Row {
        std::string lines;
        int named;  // the line named (0: none)
    };
    const std::string head = std::string(nacl_head) + nacl_atoms;  // five lines
    const std::vector<Row> rows = {
        {"HKLFIK input_obs5.hkl\n", 6},
        {"ELDFLI input_planes.eld\n", 6},
        {"! ELDFIL none\nELDFL input_planes.eld\n", 7},
        {"QMAX 25\nALGOR_T 0 1 40 5 0.01\nPATTERN_1 1.0\nPDF_RANGE 1 0.01 20\n", 0},
        {"psd_data\nname_inst D19\nnh_nv_pixels 640 256\n", 0},
        // A molecule block's own lines and its closing XYZ_FRAME line; a line
        // after the block that begins with no keyword is named.
        {"MOLE 1 one F\nO9 O 0.1 0.1 0.1 0 0 0 1 1\n  XYZ_FRAME 0.1 0.2 0.3 0.2 0.2 0.3 0.1 0.3 0.3\nHKL_ 1\n", 0},
        {"MOLE 1 one F\nO9 O 0.1 0.1 0.1 0 0 0 1 1\n  XYZ_FRAME 0.1 0.2 0.3 0.2 0.2 0.3 0.1 0.3 0.3\nCwll 5 5 5\n", 9},
        {"MOLEX 1 one C\n0.5 0.25 0.75 30 40 50 E N\n0 0 0 0 0 0\nO9 O 0 0 0\nD_MIN 1.0\nREMARK after the molecule\n", 11},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.lines);
        const std::string f = write("k.gni", head + r.lines);
        const std::vector<std::string> boxes = read(f);
        EXPECT_FALSE(The_Crystal().read_failed);
        if (r.named == 0) {
            EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        const std::string word = r.lines.substr(r.lines.rfind('\n', r.lines.size() - 2) == std::string::npos
                                                    ? 0
                                                    : r.lines.rfind('\n', r.lines.size() - 2) + 1);
        EXPECT_EQ(boxes[0], f + ", line " + std::to_string(r.named) + ": no keyword of the file begins the line \"" +
                                word.substr(0, word.size() - 1) + "\": its first word is passed over");
        EXPECT_FALSE(The_Crystal().planes_present);
    }
}

// Every refusal: its box text, the read-failed flag, and the crystal read
// before left as it was.
TEST_F(Input, BadInputIsRefusedAndTheLoadedCrystalKept) {
    write("empty.hkl", "");
    write("comments.ref", "! nothing\n! here\n");
    write("one.ang", "10 20 30\n");
    write("short.ang", "10 20 30 40 50\n");
    struct Case {
        const char* name;
        std::string text;
        std::string box;
    };
    const std::string head = nacl_head;
    const std::string atoms = nacl_atoms;
    const std::string dir = scratch.path().string();
    const Case cases[] = {
        {"wave", head + "WAVE 1.54 1.39\n", "Error reading the Wavelength"},
        {"cell", head + "CELL 5 6 7 90 90\n", "The number of items for defining the Cell Parameters is wrong"},
        // A value written that does not read is refused, never taken as the
        // default (1.54056 for a wavelength) or as the numbers before it.
        {"wavex", head + "WAVE 1.54x\n", "Error reading the Wavelength"},
        {"lambdax", head + "LAMBDA 1.54 1.5x\n", "Error reading the Wavelength"},
        {"cellx", head + "CELL 5 6 7 90 90 90 x\n", "The number of items for defining the Cell Parameters is wrong"},
        {"detsampx", head + "DETSAMP 100 x\n", "Error reading the Distance between Detector and Sample"},
        {"dmin0", head + "D_MIN 0\n",
         "The minimum d-spacing must be a positive number of angstroms: 0.00000 in line 4 of " + dir + "/dmin0.gni"},
        // A value that does not read is refused as a zero one is.
        {"dminnan", head + "D_MIN nan\n",
         "The minimum d-spacing must be a positive number of angstroms: line 4 of " + dir +
             "/dminnan.gni gives none that reads"},
        {"dminword", head + "DMIN fine\n",
         "The minimum d-spacing must be a positive number of angstroms: line 4 of " + dir +
             "/dminword.gni gives none that reads"},
        {"dminneg", head + "DMIN -2\n",
         "The minimum d-spacing must be a positive number of angstroms: -2.00000 in line 4 of " + dir +
             "/dminneg.gni"},
        {"wave0", head + "WAVE 0\n",
         "The wavelength must be a positive number of angstroms: 0.00000 in line 4 of " + dir + "/wave0.gni"},
        {"nohkl", head + "HKLFIL missing.hkl\n", "Reflection file not found. Please check it!"},
        {"emptyhkl", head + "HKLFIL empty.hkl\n", "No lines could be read for empty.hkl"},
        {"noref", head + "REFFIL missing.ref\n", "Reflection file not found. Please check it!"},
        {"commentref", head + "REFFIL comments.ref\n",
         "No valid reflections information could be read for comments.ref"},
        {"detsamp", head + "DETSAMP 1 2\n", "Error reading the Distance between Detector and Sample"},
        {"difgeom", head + "DIFGEOM\n", "Error reading the Diffractometer Geometry"},
        {"noeld", head + "ELDFIL missing.eld\n", "Electron diffraction file not found. Please check it!"},
        {"noang", head + "DIFGEOM 1\nANGFIL missing.ang\n", "Reflection file not found. Please check it!"},
        {"nogeom", head + "ANGFIL one.ang\n", "Diffractometer Geometry not known!"},
        {"badgeom", head + "DIFGEOM 7\nANGFIL one.ang\n", "Diffractometer Geometry not known!"},
        {"geommax", head + "DIFGEOM 2147483647\nANGFIL one.ang\n", "Diffractometer Geometry not known!"},
        {"geommin", head + "DIFGEOM -2147483648\nANGFIL one.ang\n", "Diffractometer Geometry not known!"},
        {"geomneg", head + "DIFGEOM -2147483647\nANGFIL one.ang\n", "Diffractometer Geometry not known!"},
        {"angles", head + "DIFGEOM 2\nANGFIL short.ang\n", "Error reading the angles for (4C+2D)"},
        // A cell of 1 A^3 and d_min 40: 4 pi V (8 x 0.025^3 x 1.05) / 3 x 2
        // = 0.001 reflections.
        {"zero", "Title tiny\nCell 1 1 1 90 90 90\nSpgr P 1\nAtom C1 C 0 0 0 1\nD_MIN 40\n",
         "Number of estimated reflections was zero!"},
        // V = 5.64^3 = 179.406, s_max = 20: 4 pi V (8 x 20^3 x 1.05) / 3 =
        // 5.0500e7, times 2/192 (general multiplicity), 2 (centric) and 24
        // (reduced operators): 2.5250e7.
        {"many", head + atoms + "D_MIN 0.05\n",
         "About 25250224 reflections would be generated down to d = 0.0250 angstroms, more than 500000: please "
         "give a larger D_MIN"},
        // d_min 1e-30: the same estimate times (20 x 1e-30 / 1e-30 ... ) =
        // 2.5250e7 x (0.05 / 1e-30)^3 = 3.156e93, beyond any integer: shown
        // in floating form, and d = d_min / 2 as a number.
        {"tiny", head + atoms + "D_MIN 1e-30\n",
         "About 0.3156E+94 reflections would be generated down to d = 0.500000E-30 angstroms, more than 500000: "
         "please give a larger D_MIN"},
        // A cell of 100 A edges at 3 degrees: volume 2372.6 A^3 (cctbx), an
        // estimate of 4 pi V (8 x 1.05) / 3 x 2 = 166966 reflections, but an
        // index box scanned to s = 1 of (2 x nint(2 x 100 + 1) + 1)^3 = 403^3
        // = 65450827 nodes.
        {"flat", "Title flat\nCell 100 100 100 3 3 3\nSpgr P 1\nAtom C1 C 0 0 0 1\n",
         "The index box down to d = 0.5000 angstroms holds 65450827 nodes, more than 50000000: please give a "
         "larger D_MIN"},
        // Damaged structures: the library's message, named by the file.
        {"zerocell", "Title z\nCell 0 0 0 90 90 90\nSpgr P 1\n",
         dir + "/zerocell.gni: Bad Cell Parameters... (line 2: Bad cell parameters)"},
        {"nocell", "Title z\nSpgr P 1\nAtom C1 C 0 0 0 1\n",
         dir + "/nocell.gni: Bad Cell Parameters... (no CELL line in lines 1 to 3)"},
        {"badgroup", "Title z\nCell 5 5 5 90 90 90\nSpgr Q 9\n",
         // The library's message beyond the box's 150 characters is cut.
         (dir + "/badgroup.gni: Problems reading the Space Group symbol/number (line 3: Q 9 -> The space-group symbol cannot be read: Q 9)")
             .substr(0, 150)},
        {"empty", "", "The file " + dir + "/empty.gni contains nothing"},
        {"cell1e", "Title z\nCell 1e 5 5 90 90 90\nSpgr P 1\n", dir + "/cell1e.gni: Bad Cell Parameters... (line 2)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(read(data("nacl.gni")).empty());
        const std::size_t measured = The_Measured().size();
        const std::string f = write(std::string(k.name) + ".gni", k.text);
        EXPECT_EQ(read(f), std::vector<std::string>{k.box});
        const Viewed_Crystal& c = The_Crystal();
        EXPECT_TRUE(c.read_failed);
        EXPECT_EQ(c.title, "NaCl rock salt");
        EXPECT_FLOAT_EQ(c.cells[0].Lengths[0], 5.64f);
        EXPECT_FLOAT_EQ(c.d_min, 1.0f);
        EXPECT_EQ(c.reflections.Num_Refs, 1458);
        EXPECT_EQ(c.enabling_count, 1458);
        EXPECT_EQ(The_Measured().size(), measured);
        EXPECT_FALSE(c.planes_present);
    }
    // A blank name fails without a box.
    The_Crystal().input_file = "";
    const std::size_t before = box_texts().size();
    Read_Spotscope_Input();
    EXPECT_TRUE(The_Crystal().read_failed);
    EXPECT_EQ(box_texts().size(), before);
}

// The reset: the view to its start values and colour tables, the crystal's
// file contents forgotten, the cells and the plane set kept.
TEST_F(Input, ResetRestoresTheStartValues) {
    ASSERT_TRUE(read(data("input_keywords.gni")).empty());
    The_Planes().camera_constant = 3.0f;
    View_State& v = The_View();
    v.view_direction = 3;
    v.zone_axis = {1, 1, 0};
    v.scale = 7.0f;
    v.show_2d = true;
    v.spot_window = 12;
    v.zoom_factor = 4.0f;
    v.intensity_colours.fill(0);
    The_Spots().rows.resize(4);
    The_Spots().count = 4;
    The_Measured().resize(2);
    Reset_Viewed_State();
    EXPECT_EQ(v.view_direction, 0);
    EXPECT_EQ(v.zone_axis, (Vec3<int>{1, 1, 0}));  // not reset
    EXPECT_EQ(v.spot_window, 12);                 // not reset
    EXPECT_FLOAT_EQ(v.scale, 1.0f);
    EXPECT_FALSE(v.show_2d);
    EXPECT_FLOAT_EQ(v.zoom_factor, 1.0f);
    EXPECT_FLOAT_EQ(v.spot_elevation, 22.5f);
    EXPECT_EQ(v.grid_colour, 255);
    EXPECT_EQ(v.point_colour, 16777215);
    EXPECT_EQ(v.absence_colour, 16711935);
    // Packed red + 256 green + 65536 blue by hand: class 2 (0, 0, 251) =
    // 16449536, class 8 (3, 222, 222) = 3 + 56832 + 14548992 = 14605827,
    // class 13 (135, 222, 18) = 135 + 56832 + 1179648 = 1236615, class 18
    // (255, 60, 60) = 255 + 15360 + 3932160 = 3947775.
    EXPECT_EQ(v.intensity_colours[1], 16449536);
    EXPECT_EQ(v.intensity_colours[7], 14605827);
    EXPECT_EQ(v.intensity_colours[12], 1236615);
    EXPECT_EQ(v.intensity_colours[17], 3947775);
    EXPECT_EQ(v.intensity_colours, Intensity_Colour_Table());
    // Circle 2 (0, 128, 255) = 32768 + 16711680 = 16744448; circle 4
    // (128, 255, 128) = 128 + 65280 + 8388608 = 8454016.
    EXPECT_EQ(v.resolution_circles[1].colour, 16744448);
    EXPECT_EQ(v.resolution_circles[3].colour, 8454016);
    EXPECT_FLOAT_EQ(v.resolution_circles[9].d, -1.0f);
    EXPECT_EQ(v.resolution_circles[9].colour, 16777215);
    // Cell 2 c* (255, 0, 255) = 16711935; cell 3 a* (0, 0, 191) = 12517376.
    EXPECT_EQ(v.cell_axis_colours[1][2], 16711935);
    EXPECT_EQ(v.cell_axis_colours[2][0], 12517376);
    EXPECT_EQ(v.cell_axis_colours[0], (std::array<int, 3>{16711680, 255, 65280}));
    const Viewed_Crystal& c = The_Crystal();
    EXPECT_EQ(c.title, "");
    EXPECT_EQ(c.radiation, "");
    EXPECT_EQ(c.cell_count, 0);
    EXPECT_EQ(c.geometry_code, Geometry_None);
    EXPECT_FLOAT_EQ(c.wavelength, 0.0f);
    EXPECT_FLOAT_EQ(c.detector_distance, 0.0f);
    EXPECT_FLOAT_EQ(c.d_min, 1.0f);
    EXPECT_FLOAT_EQ(c.d_max, 50.0f);
    EXPECT_EQ(c.limits, (std::array<float, 6>{}));
    EXPECT_FLOAT_EQ(c.cells[1].Lengths[0], 4.0f);  // kept
    EXPECT_FLOAT_EQ(The_Planes().camera_constant, 3.0f);
    EXPECT_TRUE(The_Spots().rows.empty());
    EXPECT_EQ(The_Spots().count, 0);
    EXPECT_TRUE(The_Measured().empty());
}

// The probe for tools/apps/spotscope_input.py: with SPOTSCOPE_INPUT_PROBE
// naming a gni file and SPOTSCOPE_INPUT_PROBE_OUT an output file, reads the
// file and writes a head line and one line "h k l s Fc" per crystal
// reflection (a refusal writes its box). Without them it writes the lines
// of the rock-salt fixture into a scratch file and checks their count.
TEST(InputProbe, WritesTheCrystalReflections) {
    const char* in = std::getenv("SPOTSCOPE_INPUT_PROBE");
    const char* out = std::getenv("SPOTSCOPE_INPUT_PROBE_OUT");
    kestrel::testing::Scratch_Dir scratch("spotscope_probe");
    const std::string in_file = in ? in : data("nacl.gni");
    const std::string out_file = out ? out : scratch.file("probe.txt");
    gui::Gui_Start_Headless("");
    Reset_Viewed_State();
    The_Crystal().input_file = in_file;
    Read_Spotscope_Input();
    {
        std::ofstream o(out_file);
        o.precision(9);
        const Viewed_Crystal& c = The_Crystal();
        o << "read_failed " << c.read_failed << " code " << c.radiation_code << " n " << c.reflections.Num_Refs
          << "\n";
        for (const std::string& b : box_texts()) o << "box " << b << "\n";
        for (const auto& r : c.reflections.Refs)
            o << r.H[0] << " " << r.H[1] << " " << r.H[2] << " " << r.S << " " << r.Fc << "\n";
    }
    if (in) return;
    const std::vector<std::string> lines = kestrel::testing::Lines_Of(kestrel::testing::Read_File(out_file));
    ASSERT_EQ(lines.size(), 1459u);
    EXPECT_EQ(lines[0], "read_failed 0 code XRA n 1458");
}

}  // namespace
}  // namespace kestrel::spotscope
