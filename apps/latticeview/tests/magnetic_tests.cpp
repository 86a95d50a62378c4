// SPDX-License-Identifier: GPL-3.0-or-later
// Magnetic scenes: the moments of the magnetic atoms against a numpy
// evaluation of the Revavuz sum (tools/apps/latticeview_moments.py writes
// data/magnetic/moments_oracle.txt and the listing of alternate.qsc), the
// arrows and envelopes as recorded, the listing, one description per
// magnetic block, and bad magnetic blocks.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gl.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/win.hpp"
#include "bcc_af_listing.hpp"
#include "magnetic.hpp"
#include "scene_test_support.hpp"

namespace {

using namespace latticeview_test;
using namespace kestrel::latticeview;
namespace fs = std::filesystem;

std::string data(const std::string& name) { return std::string(LATTICEVIEW_DATA) + "/magnetic/" + name; }

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Copy_Row {
    int q, i, j, k;
    Vec3 total;
    double length, scale;
};
struct Env_Row {
    int q, step;
    Vec3 point;
};
struct Oracle_Atom {
    std::string label;
    std::size_t positions = 0;
    std::vector<Copy_Row> copies;
    std::vector<Env_Row> envelope;
};

std::map<std::string, std::vector<Oracle_Atom>> read_oracle() {
    std::map<std::string, std::vector<Oracle_Atom>> out;
    std::vector<Oracle_Atom>* current = nullptr;
    for (const std::string& line : oracle_lines("magnetic/moments_oracle.txt")) {
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        if (tag == "CASE") {
            std::string name;
            in >> name;
            current = &out[name];
        } else if (tag == "ATOM") {
            Oracle_Atom a;
            int block = 0;
            in >> block >> a.label >> a.positions;
            current->push_back(a);
        } else if (tag == "COPY") {
            Copy_Row r{};
            in >> r.q >> r.i >> r.j >> r.k >> r.total[0] >> r.total[1] >> r.total[2] >> r.length >> r.scale;
            current->back().copies.push_back(r);
        } else if (tag == "ENV") {
            Env_Row r{};
            in >> r.q >> r.step >> r.point[0] >> r.point[1] >> r.point[2];
            current->back().envelope.push_back(r);
        }
    }
    return out;
}

std::vector<const Magnetic_Atom_Object*> magnetic_atoms() {
    std::vector<const Magnetic_Atom_Object*> out;
    for (const Magnetic_Atom_Object& a : The_Magnetic().atoms) out.push_back(&a);
    return out;
}

class Magnetic_Test : public Scene_Test {};

// The fixtures: k = (1/2, 0, 0) alternating; LATTICE -P doubling with a
// position brought back into the cell along k; a helix with its envelope;
// SPHERICAL moments on a monoclinic cell in the library cell's frame; the
// engine's two magnetic phases.
class Moment_Case : public Magnetic_Test, public ::testing::WithParamInterface<const char*> {};

TEST_P(Moment_Case, MomentsMatchNumpy) {
    const std::string name = GetParam();
    const auto oracle = read_oracle();
    ASSERT_TRUE(oracle.count(name)) << name;
    ASSERT_TRUE(Read_Scene_File(data(name + ".qsc")));
    const auto& want = oracle.at(name);
    const auto atoms = magnetic_atoms();
    ASSERT_EQ(atoms.size(), want.size());
    // The spherical conversion goes through the library's single-precision cell.
    const double tol = name == "monoclinic" ? 2e-5 : 1e-9;
    for (std::size_t a = 0; a < atoms.size(); ++a) {
        const Magnetic_Atom_Object& atom = *atoms[a];
        const Oracle_Atom& w = want[a];
        EXPECT_EQ(atom.label, w.label);
        ASSERT_EQ(atom.positions.size(), w.positions);
        ASSERT_FALSE(w.copies.empty());
        for (const Copy_Row& r : w.copies) {
            const Vec3 t{double(r.i), double(r.j), double(r.k)};
            Vec3 sum{};
            for (std::size_t c = 0; c < atom.components.size(); ++c) {
                const Vec3 m = Component_Moment(atom, c, static_cast<std::size_t>(r.q - 1), t);
                for (int x = 0; x < 3; ++x) sum[x] += m[x];
            }
            for (int x = 0; x < 3; ++x)
                EXPECT_NEAR(sum[x], r.total[x], tol) << name << " q " << r.q << " T " << r.i << r.j << r.k;
            EXPECT_NEAR(Vector_Length(Moment_To_Cartesian(sum)), r.length, tol);
        }
        // The arrows of the main list: one per copy inside the box (the
        // atoms group their components), each scaled to |U m| x scale.
        std::vector<double> lengths;
        for (const auto& s : commands_of<gui::gl_cmd::Scale>(atom.display_lists.at(0))) lengths.push_back(s.x);
        std::vector<double> expected;
        for (const Copy_Row& r : w.copies)
            if (r.length > 0.0001) expected.push_back(r.length * r.scale);
        if (atom.group) {
            ASSERT_EQ(lengths.size(), expected.size()) << name;
            for (std::size_t n = 0; n < lengths.size(); ++n) EXPECT_NEAR(lengths[n], expected[n], 1e-6);
        }
        // Envelopes: the fan of position q holds the tip points in order.
        if (atom.envelope) {
            for (const Env_Row& e : w.envelope) {
                const int list = atom.display_lists.at(atom.edge ? 2 * e.q - 1 : e.q);
                const auto fans = commands_of<gui::gl_cmd::Triangles>(list);
                ASSERT_EQ(fans.size(), 1u);
                ASSERT_EQ(fans[0].corners.size(), 3u * 200);
                const gui::Gl_Point p = fans[0].corners.at(3 * static_cast<std::size_t>(e.step) + 1);
                EXPECT_NEAR(p.x, e.point[0], 1e-6);
                EXPECT_NEAR(p.y, e.point[1], 1e-6);
                EXPECT_NEAR(p.z, e.point[2], 1e-6);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, Moment_Case,
                         ::testing::Values("alternate", "centro", "helix", "monoclinic", "engine_two_phases"));

TEST_F(Magnetic_Test, HelixEnvelopeHasItsColoursAndOutline) {
    // ENVELOPCOL and EDGECOL as given (the edge with alpha 1); the outline
    // runs through the fan's tip points (200 segments round the period).
    ASSERT_TRUE(Read_Scene_File(data("helix.qsc")));
    const Magnetic_Atom_Object& atom = The_Magnetic().atoms.front();
    ASSERT_TRUE(atom.envelope);
    ASSERT_TRUE(atom.edge);
    EXPECT_EQ(atom.envelope_colour, (Rgba{0.2, 0.4, 0.6, 0.5}));
    EXPECT_EQ(atom.edge_colour, (Rgba{1, 0, 0, 1}));
    ASSERT_EQ(atom.display_lists.size(), 3u);  // main, envelope, outline of one position
    const auto outline = commands_of<gui::gl_cmd::Lines>(atom.display_lists[2]);
    const auto fan = commands_of<gui::gl_cmd::Triangles>(atom.display_lists[1]);
    ASSERT_EQ(outline.size(), 1u);
    ASSERT_EQ(fan.size(), 1u);
    ASSERT_EQ(outline[0].ends.size(), 400u);
    for (std::size_t s = 0; s < 200; ++s) {
        EXPECT_DOUBLE_EQ(outline[0].ends[2 * s].x, fan[0].corners[3 * s + 1].x);
        EXPECT_DOUBLE_EQ(outline[0].ends[2 * s + 1].y, fan[0].corners[3 * s + 2].y);
    }
    // The period closes: the last point repeats the first.
    EXPECT_NEAR(outline[0].ends.back().x, outline[0].ends.front().x, 1e-12);
}

TEST_F(Magnetic_Test, ListingIsTheGoldenTextAndMatchesTheArrows) {
    // The golden text is written by the numpy script with its own formatting.
    ASSERT_TRUE(Read_Scene_File(data("alternate.qsc")));
    EXPECT_EQ(Magnetic_List_Text(), slurp(data("moments_list_alternate.txt")));
    // The listing file: "temp.dat" in a private directory, not the working one.
    std::string why;
    const std::string path = Write_Magnetic_List_File(&why);
    ASSERT_FALSE(path.empty()) << why;
    EXPECT_EQ(fs::path(path).filename(), "temp.dat");
    EXPECT_NE(fs::path(path).parent_path(), fs::current_path());
    EXPECT_EQ((fs::status(fs::path(path).parent_path()).permissions() & fs::perms::others_all), fs::perms::none);
    EXPECT_EQ(slurp(path), Magnetic_List_Text());
    // The directory goes with the file: nothing of the test stays in /tmp.
    fs::remove_all(fs::path(path).parent_path());
}

TEST_F(Magnetic_Test, NoMagneticAtomListsNoMoments) {
    const std::string file = std::string(LATTICEVIEW_SCRATCH) + "/mag_k_only.qsc";
    fs::create_directories(LATTICEVIEW_SCRATCH);
    std::ofstream(file) << "CELL 4 4 4 90 90 90\n{\nK 0.5 0 0\nSYMM x,y,z\nMSYM u,v,w,0.0\n}\n";
    ASSERT_TRUE(Read_Scene_File(file));
    EXPECT_EQ(Magnetic_List_Text(), "No moments found\n");
}

// The body-centred antiferromagnet: the moment at each copy inside the box
// is m cos(2 pi k . R) (+2 on the corners, -2 on the centre), listed in the
// listing's columns (the text built by hand in bcc_af_listing.hpp).
TEST_F(Magnetic_Test, BodyCentredAntiferromagnetListsTheHandComputedMoments) {
    ASSERT_TRUE(Read_Scene_File(data("bcc_af.qsc")));
    const auto atoms = magnetic_atoms();
    ASSERT_EQ(atoms.size(), 1u);
    ASSERT_EQ(atoms[0]->positions.size(), 2u);
    for (std::size_t q = 0; q < 2; ++q)
        for (const Vec3 t : {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{-1, 1, 0}}) {
            const double kr = atoms[0]->positions[q][0] + t[0];
            const Vec3 m = Component_Moment(*atoms[0], 0, q, t);
            EXPECT_NEAR(m[0], 0.0, 1e-12);
            EXPECT_NEAR(m[1], 0.0, 1e-12);
            EXPECT_NEAR(m[2], 2.0 * std::cos(2 * std::acos(-1.0) * kr), 1e-12) << q;
        }
    EXPECT_EQ(Magnetic_List_Text(), latticeview_test::Bcc_Af_Listing());
}

TEST_F(Magnetic_Test, ListingGivesEachCopyInsideTheBox) {
    // Positions 0 0 0 and 1/2 1/2 1/2 (the second operator's); counted by
    // hand: in the box 0..1 the corner has the eight copies whose
    // translations are 0 or 1 on each axis, the centre one copy (0, 0, 0);
    // in a box that holds neither, each position gets its line alone.
    fs::create_directories(LATTICEVIEW_SCRATCH);
    struct Case {
        const char* box;
        std::vector<std::vector<std::string>> copies;  // per position, in order
    };
    const Case cases[] = {
        {"BOX 0 1 0 1 0 1",
         {{"(   0,   0,   0)", "(   0,   0,   1)", "(   0,   1,   0)", "(   0,   1,   1)", "(   1,   0,   0)",
           "(   1,   0,   1)", "(   1,   1,   0)", "(   1,   1,   1)"},
          {"(   0,   0,   0)"}}},
        {"BOX 0.2 0.3 0.2 0.3 0.2 0.3", {{}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        const std::string file = std::string(LATTICEVIEW_SCRATCH) + "/mag_box_copies.qsc";
        std::ofstream(file) << "CELL 4 4 4 90 90 90\n" << c.box
                            << "\n{\nK 0 0 0\nSYMM x,y,z\nMSYM u,v,w,0.0\nSYMM x+1/2,y+1/2,z+1/2\nMSYM u,v,w,0.0\n"
                               "MATOM Fe1 Fe 0 0 0\nSKP 1 1 1 0 0 0 0 0 0.0\n}\n";
        ASSERT_TRUE(Read_Scene_File(file));
        std::istringstream in(Magnetic_List_Text());
        std::vector<std::vector<std::string>> copies;
        std::string line;
        while (std::getline(in, line)) {
            if (line == "    0.000    0.000    0.000" || line == "    0.500    0.500    0.500") copies.emplace_back();
            if (line.size() >= 46 && line.compare(0, 30, std::string(30, ' ')) == 0 && line[30] == '(') {
                ASSERT_FALSE(copies.empty());
                copies.back().push_back(line.substr(30, 16));
            }
        }
        EXPECT_EQ(copies, c.copies);
        fs::remove(file);
    }
}

TEST_F(Magnetic_Test, EngineSceneWithTwoPhasesReadsAsTwoDescriptions) {
    // The fixture is the engine's Write_Qsc_Scene output for two magnetic
    // phases, the second block appended to the first phase's file.
    // Each block keeps its own lattice, k vectors and operators; the second
    // atom's component names the second block's second k vector, which the
    // first block does not have.
    ASSERT_TRUE(Read_Scene_File(data("engine_two_phases.qsc")));
    const auto& d = The_Magnetic().descriptions;
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].lattice, "P");
    EXPECT_EQ(d[1].lattice, "I");
    ASSERT_EQ(d[0].kvectors.size(), 1u);
    ASSERT_EQ(d[1].kvectors.size(), 2u);
    EXPECT_EQ(d[1].kvectors[1], (Vec3{0.5, 0.5, 0.0}));
    ASSERT_EQ(d[0].symm_texts.size(), 2u);
    EXPECT_EQ(d[1].symm_texts[1], "x,y,-z");
    EXPECT_EQ(d[1].msym_texts[1][0], "-u,-v,w,0.5");
    const auto atoms = magnetic_atoms();
    ASSERT_EQ(atoms.size(), 2u);
    EXPECT_EQ(atoms[0]->description, 0u);
    EXPECT_EQ(atoms[1]->description, 1u);
    ASSERT_EQ(atoms[1]->components.size(), 1u);
    EXPECT_EQ(atoms[1]->components[0].k_number, 2);
    EXPECT_EQ(atoms[1]->positions.size(), 4u);  // two operators, two centrings
    // The scene's atoms are the ATOM lines only.
    EXPECT_EQ(The_Scene().atoms.size(), 2u);
}

TEST_F(Magnetic_Test, BadBlocksAreReadWithoutOverrun) {
    // 30 k vectors, 30 MSYM columns, 30 SKP rows of which those naming no k
    // vector or no set are left out, and truncated rows, which are skipped.
    std::ostringstream f;
    f << "CELL 4 4 4 90 90 90\n{\nLATTICE P\n";
    for (int k = 0; k < 30; ++k) f << "K " << k * 0.01 << " 0 0\n";
    f << "SYMM x,y,z\n";
    for (int c = 0; c < 30; ++c) f << "MSYM u,v,w," << c * 0.01 << "\n";
    f << "MATOM Fe1 Fe 0.1 0.2 0.3\n";
    for (int r = 0; r < 30; ++r) f << "SKP " << r + 1 << " " << r + 1 << " 1 0 0 0 0 0 0\n";
    f << "SKP 0 1 1 0 0 0 0 0 0\nSKP 1 99 1 0 0 0 0 0 0\nSKP 31 1 1 0 0 0 0 0 0\nSKP 1 1 1 0\nSKP\n";
    // The extreme integers as k index and set: no k vector or set, left out.
    for (const char* v : {"2147483647", "-2147483647", "-2147483648"})
        f << "SKP " << v << " 1 1 0 0 0 0 0 0\nSKP 1 " << v << " 1 0 0 0 0 0 0\n";
    f << "}\n";
    const std::string file = std::string(LATTICEVIEW_SCRATCH) + "/mag_bad.qsc";
    fs::create_directories(LATTICEVIEW_SCRATCH);
    std::ofstream(file) << f.str();
    ASSERT_TRUE(Read_Scene_File(file));
    const auto& d = The_Magnetic().descriptions;
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].kvectors.size(), 30u);
    EXPECT_EQ(d[0].set_count(), 30);
    const auto atoms = magnetic_atoms();
    ASSERT_EQ(atoms.size(), 1u);
    ASSERT_EQ(atoms[0]->components.size(), 30u);
    EXPECT_EQ(atoms[0]->components[29].k_number, 30);
    EXPECT_EQ(atoms[0]->components[29].msym_set, 30);
    // Component 30: k = (0.29, 0, 0), set 30's phase 0.29 cycles; the site
    // is in the cell, so m = Re[exp(-2 pi i 0.29)] along a at T = 0.
    const Vec3 m = Component_Moment(*atoms[0], 29, 0, {0, 0, 0});
    EXPECT_NEAR(m[0], std::cos(2 * 3.14159265358979323846 * 0.29), 1e-6);
}

TEST_F(Magnetic_Test, OperatorListFormAndDerivedMagneticParts) {
    // The listing form of a magnetic group: "n operator magnetic-part". The
    // inversion with +1 gives the identity (its determinant -1 cancels the
    // sign), the identity with -1 the inversion; a file without ATOM lines
    // builds the space group from the list and shows the magnetic atom's
    // sphere.
    const std::string file = std::string(LATTICEVIEW_SCRATCH) + "/mag_list.qsc";
    fs::create_directories(LATTICEVIEW_SCRATCH);
    std::ofstream(file) << "CELL 5 5 5 90 90 90\n{\nK 0 0 0\n"
                           "1 x,y,z,+1 mx,my,mz\n2 -x,-y,-z +1 ! inversion\n3 x,y,z -1\n"
                           "MATOM Fe1 Fe 0.1 0.2 0.3\nSKP 1 1 1 0 0 0 0 0 0\n}\n";
    ASSERT_TRUE(Read_Scene_File(file));
    const auto& d = The_Magnetic().descriptions;
    ASSERT_EQ(d.size(), 1u);
    ASSERT_EQ(d[0].symm_texts.size(), 3u);
    EXPECT_EQ(d[0].symm_texts[0], "x,y,z,+1");
    EXPECT_EQ(d[0].msym_texts[0][0], "u,v,w,0.0");
    EXPECT_EQ(d[0].msym_texts[1][0], "u,v,w,0.0");
    EXPECT_EQ(d[0].msym_texts[2][0], "-u,-v,-w,0.0");
    ASSERT_EQ(The_Scene().atoms.size(), 1u);
    EXPECT_EQ(The_Scene().atoms.front().label, "Fe1");
    ASSERT_TRUE(The_Scene().group);
    EXPECT_EQ(The_Scene().group->Operators.size(), 2u);  // x,y,z and -x,-y,-z
    // Position 3 (identity, reversed) carries the opposite moment of 1.
    const Magnetic_Atom_Object& atom = The_Magnetic().atoms.front();
    EXPECT_NEAR(Component_Moment(atom, 0, 2, {0, 0, 0})[0], -1.0, 1e-12);
    EXPECT_NEAR(Component_Moment(atom, 0, 1, {0, 0, 0})[0], 1.0, 1e-12);

    // Operators that build no group (a translation of 0.37 repeats without
    // end) leave P 1, and the status text names the listing's first line.
    std::ofstream(file) << "CELL 5 5 5 90 90 90\n{\nK 0 0 0\n"
                           "1 x,y,z,+1 mx,my,mz\n2 x+0.37,y,z,+1 mx,my,mz\n"
                           "MATOM Fe1 Fe 0.1 0.2 0.3\nSKP 1 1 1 0 0 0 0 0 0\n}\n";
    std::string why;
    ASSERT_TRUE(Read_Scene_File(file, nullptr, false, &why));
    EXPECT_EQ(why, file + ", line 4: the operators of the listing give no space group; the group P 1 is used");
    EXPECT_EQ(The_Scene().group->Operators.size(), 1u);
}

TEST_F(Magnetic_Test, PotassiumAfterTheKVectorsIsAnAtom) {
    // A k-vector list continues on lines that begin with K, so a MATOM line
    // of potassium right after it is a magnetic atom, not one more k vector.
    const std::string file = std::string(LATTICEVIEW_SCRATCH) + "/mag_potassium.qsc";
    fs::create_directories(LATTICEVIEW_SCRATCH);
    std::ofstream(file) << "CELL 5 5 5 90 90 90\n{\nSYMM x,y,z\nMSYM u,v,w,0.0\nK 0 0 0\nK 0.5 0 0\n"
                           "MATOM K1 K 0 0 0\nSKP 2 1 1 0 0 0 0 0 0\n}\n";
    ASSERT_TRUE(Read_Scene_File(file));
    ASSERT_EQ(The_Magnetic().descriptions.size(), 1u);
    EXPECT_EQ(The_Magnetic().descriptions[0].kvectors.size(), 2u);
    ASSERT_EQ(The_Magnetic().atoms.size(), 1u);
    EXPECT_EQ(The_Magnetic().atoms.front().symbol, "K ");
    EXPECT_NEAR(Component_Moment(The_Magnetic().atoms.front(), 0, 0, {1, 0, 0})[0], -1.0, 1e-12);
}

TEST_F(Magnetic_Test, AtomLineWithColourAfterSkpRowsIsTheNextAtom) {
    // COLOR lines may follow an atom's SKP rows, but a MATOM line carrying
    // COLOR is the next atom (not a colour line of the atom before).
    const std::string file = std::string(LATTICEVIEW_SCRATCH) + "/mag_colours.qsc";
    fs::create_directories(LATTICEVIEW_SCRATCH);
    std::ofstream(file) << "CELL 5 5 5 90 90 90\n{\nLATTICE P\nK 0 0 0\nSYMM x,y,z\nMSYM u,v,w,0.0\n"
                           "MATOM Fe1 Fe 0 0 0 SCALE 1.0 COLOR 1 0 0 1\nSKP 1 1 1 0 0 0 0 0 0\n"
                           "MATOM Fe2 Fe 0.5 0.5 0.5 SCALE 1.0 COLOR 0 0 1 1\nSKP 1 1 0 1 0 0 0 0 0\n}\n";
    ASSERT_TRUE(Read_Scene_File(file));
    ASSERT_EQ(The_Magnetic().atoms.size(), 2u);
    EXPECT_EQ(std::next(The_Magnetic().atoms.begin())->label, "Fe2");
    // Fe2's moment is its own SKP row: (0, 1, 0) in a cubic cell.
    const Vec3 m = Component_Moment(*std::next(The_Magnetic().atoms.begin()), 0, 0, {0, 0, 0});
    EXPECT_NEAR(m[0], 0.0, 1e-12);
    EXPECT_NEAR(m[1], 1.0, 1e-12);
}

TEST_F(Magnetic_Test, UngroupedComponentsDrawOwnArrowsAndDefaultsApply) {
    // Two components without GROUP: two arrows per site in their own
    // colours and no envelope call; ENVELOP without ENVELOPCOL takes the
    // first component's colour at half transparency, EDGE without EDGECOL is
    // black; NODISPLAY hides the sphere but not the magnetic atom.
    const std::string file = std::string(LATTICEVIEW_SCRATCH) + "/mag_ungrouped.qsc";
    fs::create_directories(LATTICEVIEW_SCRATCH);
    std::ofstream(file) << "CELL 5 5 5 90 90 90\nBOX 0 0.5 0 0.5 0 0.5\n{\nK 0 0 0\nSYMM x,y,z\nMSYM u,v,w,0.0\n"
                           "MATOM Fe1 Fe 0.2 0.2 0.2 ENVELOP EDGE NODISPLAY\n"
                           "SKP 1 1 1 0 0 0 0 0 0 COLOR 1 0 0 1\nSKP 1 1 0 2 0 0 0 0 0 COLOR 0 0 1 1\n}\n";
    ASSERT_TRUE(Read_Scene_File(file));
    ASSERT_EQ(The_Scene().atoms.size(), 1u);
    EXPECT_TRUE(The_Scene().atoms.front().hidden);
    const Magnetic_Atom_Object& atom = The_Magnetic().atoms.front();
    EXPECT_FALSE(atom.hidden);
    EXPECT_FALSE(atom.group);
    EXPECT_EQ(atom.envelope_colour, (Rgba{1, 0, 0, 0.5}));
    EXPECT_EQ(atom.edge_colour, (Rgba{0, 0, 0, 1}));
    const auto scales = commands_of<gui::gl_cmd::Scale>(atom.display_lists[0]);
    ASSERT_EQ(scales.size(), 2u);  // one site in the box, two components
    EXPECT_NEAR(scales[0].x, 1.0, 1e-12);
    EXPECT_NEAR(scales[1].x, 2.0, 1e-12);
    std::vector<gui::Gl_Rgba> colours;
    for (const auto& m : commands_of<gui::gl_cmd::Material>(atom.display_lists[0])) colours.push_back(m.colour);
    EXPECT_EQ(colours, (std::vector<gui::Gl_Rgba>{{1, 0, 0, 1}, {0, 0, 1, 1}}));
    for (const auto& c : commands_of<gui::gl_cmd::Call_List>(atom.display_lists[0]))
        EXPECT_EQ(c.name, The_Scene().primitives.moment_arrow_list);
}

TEST_F(Magnetic_Test, SiteOutsideTheCellShiftsThePhase) {
    // Given at x = 1.25 with k = (1/2, 0, 0): stored at 0.25 with the phase
    // shifted by k . (-1, 0, 0) = -1/2, so the moment drawn at 1.25
    // (translation 1) is the one the input gives for its own site.
    const std::string file = std::string(LATTICEVIEW_SCRATCH) + "/mag_shift.qsc";
    fs::create_directories(LATTICEVIEW_SCRATCH);
    std::ofstream(file) << "CELL 5 5 5 90 90 90\n{\nK 0.5 0 0\nSYMM x,y,z\nMSYM u,v,w,0.0\n"
                           "MATOM Fe1 Fe 1.25 0 0\nSKP 1 1 0 0 3 0 0 0 0\n}\n";
    ASSERT_TRUE(Read_Scene_File(file));
    const Magnetic_Atom_Object& atom = The_Magnetic().atoms.front();
    EXPECT_DOUBLE_EQ(atom.xyz[0], 0.25);
    EXPECT_NEAR(atom.components[0].phase, -0.5, 1e-12);
    EXPECT_NEAR(Component_Moment(atom, 0, 0, {1, 0, 0})[2], 3.0, 1e-12);
    EXPECT_NEAR(Component_Moment(atom, 0, 0, {0, 0, 0})[2], -3.0, 1e-12);
}

// The scene's frame draws the arrows: k = (1/2, 0, 0) gives three copies in
// the box, each one moment arrow in the atom's colour.
int arrow_cylinders_in_frame() {
    const int gl = gui::Gl_Open(gui::Root_Window);
    if (gl <= 0) return -1;
    Scene& s = The_Scene();
    s.area_width = s.area_height = 400;
    s.scene_size = 10;
    gui::Gl_Select(gl);
    Draw_Scene();
    int n = 0;
    const gui::Gl_Rgba fe{Element_Default_Colour("Fe")[0], Element_Default_Colour("Fe")[1],
                          Element_Default_Colour("Fe")[2], Element_Default_Colour("Fe")[3]};
    for (const auto& shape : gui::Gl_Flatten(gui::Gl_Last_Frame(gl)))
        n += shape.kind == gui::Gl_Placed_Shape::Kind::Cylinder && shape.front_diffuse == fe;
    gui::Gl_Close(gl);
    return n;
}

TEST_F(Magnetic_Test, SceneFrameDrawsTheMomentArrows) {
    gui::Gui_Start_Headless("", "", true);
    gui::WindowOpen("magnetic frame", 400, 400);
    ASSERT_TRUE(Read_Scene_File(data("alternate.qsc")));
    const int per_arrow = static_cast<int>(
        commands_of<gui::gl_cmd::Cylinder>(The_Scene().primitives.moment_arrow_list).size());
    ASSERT_GT(per_arrow, 0);
    // The sphere of Fe1 is a sphere; the three arrows are the Fe-coloured cylinders.
    EXPECT_EQ(arrow_cylinders_in_frame(), 3 * per_arrow);
    Set_All_Moments_Hidden(true);
    EXPECT_EQ(arrow_cylinders_in_frame(), 0);
    gui::Gui_End();
}

TEST_F(Magnetic_Test, RebuildAllRecompilesEveryAtomsWholeRange) {
    // Two magnetic atoms, the second with its envelope and outline (lists
    // 2p and 2p + 1 after the main one). With k = (1/2, 0, 0) a box three
    // cells long in x holds three copies of each (x = -0.8, 0.2, 1.2 and
    // -0.7, 0.3, 1.3) where the default box held one; the moments of
    // neighbouring copies are opposite.
    const std::string file = std::string(LATTICEVIEW_SCRATCH) + "/mag_rebuild.qsc";
    fs::create_directories(LATTICEVIEW_SCRATCH);
    std::ofstream(file) << "CELL 5 5 5 90 90 90\n{\nK 0.5 0 0\nSYMM x,y,z\nMSYM u,v,w,0.0\n"
                           "MATOM Fe1 Fe 0.2 0.2 0.2\nSKP 1 1 0 0 2 0 0 0 0\n"
                           "MATOM Fe2 Fe 0.3 0.3 0.3 GROUP ENVELOP EDGE\nSKP 1 1 2 0 0 0 0 0 0\n}\n";
    ASSERT_TRUE(Read_Scene_File(file));
    const auto atoms = magnetic_atoms();
    ASSERT_EQ(atoms.size(), 2u);
    const int arrow = The_Scene().primitives.moment_arrow_list;
    const auto arrows = [&](const Magnetic_Atom_Object& a) {
        std::size_t n = 0;
        for (const auto& c : commands_of<gui::gl_cmd::Call_List>(a.display_lists[0])) n += c.name == arrow;
        return n;
    };
    EXPECT_EQ(arrows(*atoms[0]), 1u);
    EXPECT_EQ(arrows(*atoms[1]), 1u);
    ASSERT_EQ(atoms[1]->display_lists.size(), 3u);
    ASSERT_TRUE(Set_Display_Limits(-1.15, 2.15, -0.15, 1.15, -0.15, 1.15));
    Scene& s = The_Scene();
    s.symmetry_changed = s.box_changed = s.cell_changed = false;
    std::vector<long> before;
    for (const Magnetic_Atom_Object* a : atoms)
        for (int name : a->display_lists) before.push_back(gui::Gl_List_Generation(name));
    const long master_generation = gui::Gl_List_Generation(The_Magnetic().master_list);
    Draw_Magnetic_Atoms();  // no flag set: nothing recompiled
    EXPECT_EQ(arrows(*atoms[0]), 1u);

    Rebuild_All_Magnetic_Atoms();
    EXPECT_EQ(arrows(*atoms[0]), 3u);
    EXPECT_EQ(arrows(*atoms[1]), 3u);
    std::size_t i = 0;
    for (const Magnetic_Atom_Object* a : atoms)
        for (int name : a->display_lists) EXPECT_GT(gui::Gl_List_Generation(name), before[i++]) << name;
    EXPECT_EQ(gui::Gl_List_Generation(The_Magnetic().master_list), master_generation);
    // The z moments of the copies at translations -1, 0, 1: -2, 2, -2 (the
    // arrow's length is the moment's, its sign turns it around).
    EXPECT_NEAR(Component_Moment(*atoms[0], 0, 0, {-1, 0, 0})[2], -2.0, 1e-12);
    EXPECT_NEAR(Component_Moment(*atoms[0], 0, 0, {1, 0, 0})[2], -2.0, 1e-12);
    // Every envelope and outline call of the rebuilt Fe2 list names its own range.
    for (const auto& c : commands_of<gui::gl_cmd::Call_List>(atoms[1]->display_lists[0]))
        EXPECT_TRUE(c.name == arrow || c.name == atoms[1]->display_lists[1] ||
                    c.name == atoms[1]->display_lists[2]) << c.name;
}

// Headless frame of 2,000 moment arrows (20 x 10 x 10 cells of one atom):
// the time of Draw_Scene plus the flattening of the frame. Run with
// --gtest_also_run_disabled_tests.
TEST_F(Magnetic_Test, DISABLED_BenchFrameOf2000Arrows) {
    gui::Gui_Start_Headless("", "", true);
    gui::WindowOpen("magnetic bench", 400, 400);
    Set_View_Cell({4, 4, 4}, {90, 90, 90});
    Set_Display_Limits(0, 19.5, 0, 9.5, 0, 9.5);
    Magnetic_Description d;
    d.lattice = "P";
    d.kvectors = {{0.5, 0, 0}};
    d.symm_texts = {"x,y,z"};
    d.msym_texts = {{"u,v,w,0.0"}};
    Store_Magnetic_Description(d);
    Magnetic_Atom_Input in;
    in.label = "Fe1";
    in.symbol = "Fe";
    in.xyz = {0.25, 0.25, 0.25};
    in.components.push_back({1, 1, {std::complex<double>(0, 0), 0, 2.0}, 0.0, {1, 0, 0, 1}});
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(Add_Magnetic_Atom(in));
    const auto t1 = std::chrono::steady_clock::now();
    const int gl = gui::Gl_Open(gui::Root_Window);
    Scene& s = The_Scene();
    s.area_width = s.area_height = 400;
    s.scene_size = 50;
    gui::Gl_Select(gl);
    std::size_t shapes = 0;
    const int frames = 10;
    for (int f = 0; f < frames; ++f) {
        Draw_Scene();
        shapes = gui::Gl_Flatten(gui::Gl_Last_Frame(gl)).size();
    }
    const auto t2 = std::chrono::steady_clock::now();
    const std::size_t arrows = commands_of<gui::gl_cmd::Scale>(The_Magnetic().atoms.front().display_lists[0]).size();
    EXPECT_EQ(arrows, 2000u);
    std::printf("{\"bench\":\"latticeview_moment_arrows\",\"arrows\":%zu,\"shapes\":%zu,"
                "\"build_ms\":%.2f,\"frame_flatten_ms\":%.2f}\n",
                arrows, shapes, std::chrono::duration<double, std::milli>(t1 - t0).count(),
                std::chrono::duration<double, std::milli>(t2 - t1).count() / frames);
    gui::Gl_Close(gl);
    gui::Gui_End();
}

}  // namespace
