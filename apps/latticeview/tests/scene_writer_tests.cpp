// SPDX-License-Identifier: GPL-3.0-or-later
// The scene-file writer: its fixed lines on the initial scene (columns
// derived by hand from the formats), write -> read -> write byte-identical
// on scenes holding every keyword the viewer writes, a generated group
// written by its generators and read back as the same operators, and the
// failures: a refusal while the file is being edited, a folder where no file
// can be made and a device that takes no bytes, each reported with the old
// file kept.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "scene_test_support.hpp"
#include "magnetic.hpp"
#include "polyhedra.hpp"
#include "scene_writer.hpp"

namespace {

namespace fs = std::filesystem;
using latticeview_test::Scene_Test;
namespace lv = kestrel::latticeview;
namespace sym = kestrel::symmetry;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Operators modulo lattice translations: rotation entries and translations
// in 24ths reduced into 0..23.
std::set<std::vector<int>> op_set(const sym::Space_Group_Data& g) {
    std::set<std::vector<int>> s;
    for (const auto& op : g.Operators) {
        std::vector<int> k;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) k.push_back(op.Rotation_Part(i, j));
        for (int i = 0; i < 3; ++i) {
            const long t = std::lround(op.Translation_Part[i] * 24.0);
            k.push_back(static_cast<int>(((t % 24) + 24) % 24));
        }
        s.insert(k);
    }
    return s;
}

class SceneWriter : public Scene_Test {
  protected:
    fs::path dir;
    void SetUp() override {
        Scene_Test::SetUp();
        dir = fs::path(LATTICEVIEW_SCRATCH) /
              ("writer_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        lv::The_Scene_Writer() = {};
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
        Scene_Test::TearDown();
    }
    // Reads text as a scene file (view from the file), returns the view.
    lv::Quaternion read_text(const std::string& text) {
        const fs::path p = dir / "in.qsc";
        std::ofstream(p, std::ios::binary) << text;
        lv::Quaternion q{1, 0, 0, 0};
        EXPECT_TRUE(lv::Read_Scene_File(p.string(), &q));
        return q;
    }
    // Writes the scene with q to name, asserting success; its bytes.
    std::string write(const std::string& name, const lv::Quaternion& q) {
        lv::Write_Scene_File((dir / name).string(), q);
        EXPECT_FALSE(lv::The_Scene_Writer().Scene_Write_Error)
            << lv::The_Scene_Writer().Scene_Write_Message;
        return slurp(dir / name);
    }
};

// The initial scene: (a,4F7.3) gives "BKG" and four 7-column reals; the
// identity view gives the angle 2 acos(1) = 0 in F9.3 and the zero axis in
// 3F9.5; no cell, box or group lines (the reset scene has none); the empty
// magnetic block.
TEST_F(SceneWriter, InitialSceneLines) {
    lv::The_Scene().limits.reset();
    const auto r = lv::Scene_File_Records({1, 0, 0, 0});
    const std::vector<std::string> want = {"BKG  0.900  0.900  0.900  1.000",
                                           "ROTAX     0.000  0.00000  0.00000  0.00000", "{", "}"};
    EXPECT_EQ(r, want);
}

// The cell, box and group lines in their columns: (a,6F10.4,a,4F7.3,2a),
// (a,6F8.3), (2a) with the 20-character symbol. A turn of 90 degrees about
// z: w = cos 45, the axis (0, 0, 1).
TEST_F(SceneWriter, CellBoxViewAndGroupColumns) {
    read_text(
        "SPACEG P 21/c\nCELL 5.1 6.2 7.3 90 101.5 90 MULTIPLE\nBOX -0.1 1.1 0 1 -0.25 1.25\n");
    const double h = std::sqrt(0.5);
    const auto r = lv::Scene_File_Records({h, 0, 0, h});
    ASSERT_GE(r.size(), 5u);
    EXPECT_EQ(r[1],
              "CELL     5.1000    6.2000    7.3000   90.0000  101.5000   90.0000 COLOR  0.500  "
              "0.500  0.500  "
              "1.000 MULTIPLE          ");
    EXPECT_EQ(r[2], "BOX  -0.100   1.100   0.000   1.000  -0.250   1.250");
    EXPECT_EQ(r[3], "ROTAX    90.000  0.00000  0.00000  1.00000");
    // The symbol as the group holds it, in 20 columns.
    EXPECT_EQ(r[4], "SPACEG P 21/c              ");
}

// write -> read -> write gives the same bytes, on scenes holding every
// keyword the writer produces (background, cell with both flags, box, view,
// a group by symbol or by generators, atoms with table or own colours and
// hidden, bond and symbol rules with and without colour, hidden, and the
// magnetic block), and the scene read back holds what was written.
TEST_F(SceneWriter, WriteReadWriteIsByteIdentical) {
    const std::string common =
        "CELL 4.7 4.7 3.1 90 90 90 NODISPLAY MULTIPLE\n"
        "BOX -0.2 1.2 -0.2 1.2 -0.1 1.1\n"
        "ROTAX 37.5 1 2 3\n"
        "BKG 0.1 0.2 0.3 1.0\n"
        "ATOM Ti1 Ti 0 0 0 RADIUS 0.6\n"
        "ATOM O1 O 0.3053 0.3053 0 COLOR 1 0 0 1 RADIUS 0.4\n"
        "ATOM H9 H 0.1 0.2 0.3 NODISPLAY\n"
        "BOND Ti1 O1 1.5 2.1 RADIUS 0.2\n"
        "CONN Ti O 1.8 2.0 COLOR 0 0 1 1 RADIUS 0.15 NODISPLAY\n"
        "POLY Ti1 EDGECOL 0.2 0.3 0.4 RADIUS 1.5\n"
        "{\n}\n";
    // The orders: point group 4/mmm has 16 operations; 4/m (a 4-fold, its
    // square the 2-fold, and the inversion) 8.
    const std::vector<std::pair<std::string, std::size_t>> groups = {
        {"SPACEG P 42/m n m\n", 16}, {"GENR -x,-y,z\nGENR y+1/2,-x+1/2,z+1/2\nGENR -x,-y,-z\n", 8}};
    for (const auto& [g, order] : groups) {
        lv::Reset_Scene();
        const lv::Quaternion q = read_text(g + common);
        const auto group0 = op_set(*lv::The_Scene().group);
        const std::string a = write("a.qsc", q);
        lv::Reset_Scene();
        lv::Quaternion q2{1, 0, 0, 0};
        ASSERT_TRUE(lv::Read_Scene_File((dir / "a.qsc").string(), &q2));
        const lv::Scene& s = lv::The_Scene();
        EXPECT_EQ(op_set(*s.group), group0) << g;
        EXPECT_EQ(s.group->Operators.size(), order) << g;
        ASSERT_TRUE(s.view_cell);
        EXPECT_TRUE(s.view_cell->hidden && s.view_cell->multiple);
        EXPECT_EQ(s.atoms.size(), 3u);
        EXPECT_EQ(s.bonds.size(), 2u);
        EXPECT_TRUE(s.atoms.back().hidden);
        EXPECT_DOUBLE_EQ(s.background[2], 0.3);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(q2[k], q[k], 1e-5) << k;
        EXPECT_EQ(write("b.qsc", q2), a) << g;
    }
}

// A group that the library names "Unknown" or "unknown" (inversion centre
// at 1/8 1/8 1/8, which no table setting holds; and an operator list given
// in full) is written as GENR lines, never as "SPACEG Unknown", and reads
// back with the same operators.
TEST_F(SceneWriter, GeneratedGroupIsWrittenByItsGenerators) {
    const std::vector<std::vector<std::string>> lists = {
        {"-x+1/4,-y+1/4,-z+1/4"},
        {"-x+1/4,-y+1/4,-z+1/4", "x+1/2,y+1/2,z"},
        {"-x,y+1/2,-z+1/3", "-x,-y,-z"},
    };
    for (const auto& list : lists) {
        lv::Reset_Scene();
        lv::Set_Scene_Space_Group("", list);
        const sym::Space_Group_Data built = *lv::The_Scene().group;
        ASSERT_TRUE(lv::Group_Needs_Generators(built)) << built.HM_Symbol;
        EXPECT_EQ(kestrel::core::Lower_Case(std::string(kestrel::core::trim(built.HM_Symbol))),
                  "unknown");
        const auto records = lv::Scene_File_Records({1, 0, 0, 0});
        std::string text;
        for (const auto& r : records) {
            EXPECT_EQ(r.find("SPACEG"), std::string::npos) << r;
            text += r + "\n";
        }
        EXPECT_NE(text.find("GENR "), std::string::npos);
        lv::Reset_Scene();
        read_text(text);
        EXPECT_EQ(op_set(*lv::The_Scene().group), op_set(built)) << list[0];
        // The same generators again.
        const auto genr = [](const std::vector<std::string>& lines) {
            std::vector<std::string> g;
            for (const auto& l : lines)
                if (l.rfind("GENR ", 0) == 0) g.push_back(l);
            return g;
        };
        EXPECT_EQ(genr(lv::Scene_File_Records({1, 0, 0, 0})), genr(records));
    }
    // A group the library found in its table keeps its SPACEG line.
    lv::Reset_Scene();
    lv::Set_Scene_Space_Group("", {"-x,-y,-z"});
    EXPECT_FALSE(lv::Group_Needs_Generators(*lv::The_Scene().group))
        << lv::The_Scene().group->HM_Symbol;
}

// A value that reads but that its field cannot hold would be written as
// asterisks, which no reader takes back: the scene is not saved, the message
// names the file, the value and its field, and the old file keeps its bytes.
TEST_F(SceneWriter, ValuesTooWideForTheirFieldAreNotSaved) {
    const fs::path target = dir / "old.qsc";
    const std::string old = "SPACEG P 1\nATOM A1 Fe 0 0 0\n";
    struct Case {
        std::function<void()> widen;
        std::string why;
    };
    const std::vector<Case> cases = {
        {[] { lv::The_Scene().atoms.front().radius = 1234.5; },
         "the radius of the atom X1 (RADIUS) 1234.500 does not fit its field F6.3"},
        {[] { lv::The_Scene().bonds.front().dmax = -1000; },
         "a distance of the bond X1 Y1 (BOND) -1000.000 does not fit its field F7.3"},
        {[] { lv::The_Scene().limits->zmax = 123456; },
         "the box (BOX) 123456.0 does not fit its field F8.3"},
        // (Last: a file without BKG keeps the background.)
        {[] { lv::The_Scene().background[2] = 1000; },
         "the background colour (BKG) 1000.000 does not fit its field F7.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::ofstream(target, std::ios::binary) << old;
        read_text("CELL 3 3 3 90 90 90\nBOX 0 1 0 1 0 1\nATOM X1 Fe 0 0 0\nATOM Y1 O 0.5 0 0\nBOND X1 Y1 0 2\n");
        c.widen();
        lv::Write_Scene_File(target.string(), {1, 0, 0, 0});
        EXPECT_TRUE(lv::The_Scene_Writer().Scene_Write_Error);
        EXPECT_EQ(lv::The_Scene_Writer().Scene_Write_Message, " The file " + target.string() + " is not saved: " + c.why);
        EXPECT_EQ(slurp(target), old);
    }
}

// Failures keep the old file and say so: the file being edited (nothing
// written), open on a unit of the program, a folder where no file can be
// made (permissions, or for root an immutable folder), a device that takes
// no bytes.
TEST_F(SceneWriter, FailuresKeepTheOldFileAndAreReported) {
    const fs::path target = dir / "old.qsc";
    const std::string old = "SPACEG P 1\nATOM A1 Fe 0 0 0\n";
    std::ofstream(target, std::ios::binary) << old;
    read_text("CELL 3 3 3 90 90 90\nATOM X1 Fe 0 0 0\n");
    auto& w = lv::The_Scene_Writer();

    lv::The_Scene().file_being_edited = true;
    lv::Write_Scene_File(target.string(), {1, 0, 0, 0});
    EXPECT_TRUE(w.Scene_Write_Error);
    EXPECT_EQ(w.Scene_Write_Message,
              " The file is being edited! Please close the file before saving!");
    EXPECT_EQ(slurp(target), old);
    lv::The_Scene().file_being_edited = false;

    namespace core = kestrel::core;
    ASSERT_EQ(core::unit_open(77, target.string(), core::Open_Status::Old, core::Open_Action::Read),
              0);
    lv::Write_Scene_File(target.string(), {1, 0, 0, 0});
    EXPECT_EQ(w.Scene_Write_Message,
              " The file is being edited! Please close the file before saving!");
    core::unit_close(77);
    EXPECT_EQ(slurp(target), old);

    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::others_read);
    bool immutable = false;
    if (std::ofstream(dir / "probe")) {
        fs::remove(dir / "probe");
        fs::permissions(dir, fs::perms::owner_all);
        immutable = std::system(("chattr +i '" + dir.string() + "' 2>/dev/null").c_str()) == 0;
    }
    if (!std::ofstream(dir / "probe")) {
        lv::Write_Scene_File(target.string(), {1, 0, 0, 0});
        EXPECT_TRUE(w.Scene_Write_Error);
        EXPECT_EQ(w.Scene_Write_Message, " Error opening the file " + target.string());
        EXPECT_EQ(slurp(target), old);
    } else {
        ADD_FAILURE() << "no folder could be made read-only";
    }
    if (immutable) std::ignore = std::system(("chattr -i '" + dir.string() + "'").c_str());
    fs::permissions(dir, fs::perms::owner_all);

    // A write that fails after the open is seen (the device takes the
    // records in place, and they do not fit).
    lv::Write_Scene_File("/dev/full", {1, 0, 0, 0});
    EXPECT_TRUE(w.Scene_Write_Error);
    EXPECT_EQ(w.Scene_Write_Message, " Error writing the file /dev/full");

    // Then a write that succeeds clears the state and replaces the file.
    lv::Write_Scene_File(target.string(), {1, 0, 0, 0});
    EXPECT_FALSE(w.Scene_Write_Error);
    EXPECT_TRUE(w.Scene_Write_Message.empty());
    EXPECT_NE(slurp(target).find("ATOM X1"), std::string::npos);
    // No temporary is left beside it.
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir)) files += e.path().filename() != "in.qsc";
    EXPECT_EQ(files, 1);
}

// The ROTAX line of a view read back from it is the same line: seeded
// random views (a fixed linear congruential sequence) and the axes.
TEST_F(SceneWriter, ViewLineIsStableUnderReadAndWrite) {
    unsigned long seed = 12345;
    const auto next = [&seed] {
        seed = (seed * 6364136223846793005ul + 1442695040888963407ul);
        return static_cast<double>(seed >> 11) / 9007199254740992.0 * 2 - 1;
    };
    int changed = 0;
    double moved = 0;
    for (int k = 0; k < 200; ++k) {
        const lv::Quaternion q = lv::Quaternion_Normalised({next(), next(), next(), next()});
        lv::The_Scene().limits.reset();
        const std::string line = lv::Scene_File_Records(q)[1];
        const lv::Quaternion back = read_text(line + "\n");
        lv::The_Scene().limits.reset();
        if (lv::Scene_File_Records(back)[1] != line) ++changed;
        // q and -q are the same turn.
        const double dot = q[0] * back[0] + q[1] * back[1] + q[2] * back[2] + q[3] * back[3];
        moved = std::max(moved, 1 - std::abs(dot));
    }
    EXPECT_EQ(changed, 0);
    // The line's rounding (1e-3 degree, 1e-5 in the axis) moves the view by
    // little: 1 - |q.q'| ~ (angle between them)^2 / 8.
    EXPECT_LT(moved, 1e-8);
}
}  // namespace

namespace {
// Scenes written by the refinement engine (rock salt; the anglesite of the
// refinement example) save, read back and save again to the same bytes,
// with the same atoms and bonds.
TEST_F(SceneWriter, EngineScenesSaveToAStableFile) {
    for (const std::string& file : {std::string(LATTICEVIEW_DATA) + "/nacl.qsc",
                                   std::string(LATTICEVIEW_DATA) + "/../qt/pbso41.qsc"}) {
        lv::Reset_Scene();
        lv::Quaternion q{1, 0, 0, 0};
        ASSERT_TRUE(lv::Read_Scene_File(file, &q)) << file;
        const std::size_t atoms = lv::The_Scene().atoms.size(),
                          bonds = lv::The_Scene().bonds.size();
        const std::string a = write("a.qsc", q);
        lv::Reset_Scene();
        lv::Quaternion q2{1, 0, 0, 0};
        ASSERT_TRUE(lv::Read_Scene_File((dir / "a.qsc").string(), &q2));
        EXPECT_EQ(lv::The_Scene().atoms.size(), atoms) << file;
        EXPECT_EQ(lv::The_Scene().bonds.size(), bonds) << file;
        EXPECT_EQ(write("b.qsc", q2), a) << file;
    }
}
}  // namespace

// Each POLY line makes one object however many centres it has, and the save
// writes one line per object (one per centre multiplied the polyhedra of a
// label at every save and reload); a label of the full 10 characters and a
// bond range beyond 10 A keep blanks between their fields and read back.
TEST_F(SceneWriter, PolyhedraLabelsAndDistancesReadBack) {
    const std::string text =
        "SPACEG P 42/m n m\n"
        "CELL 4.594 4.594 2.959 90 90 90\n"
        "ATOM Ti12345678 Ti 0 0 0\n"
        "ATOM O1 O 0.3049 0.3049 0\n"
        "BOND Ti12345678 O1 1.8 2.1\n"
        "BOND O1 Ti12345678 0 12.5\n"
        "POLY Ti12345678 COLOR 0.1 0.8 0.2 1\n"
        "POLY O1 COLOR 0 0 1 1\n";
    const lv::Quaternion q = read_text(text);
    ASSERT_EQ(lv::The_Polyhedra().objects.size(), 2u);
    ASSERT_FALSE(lv::The_Polyhedra().objects.front().sets.empty());
    const std::string a = write("a.qsc", q);
    // One line per object, each object's own (the second line was once the
    // only one written).
    std::size_t poly_lines = 0;
    for (std::size_t p = a.find("POLY "); p != std::string::npos; p = a.find("POLY ", p + 1)) ++poly_lines;
    EXPECT_EQ(poly_lines, 2u) << a;
    EXPECT_NE(a.find("POLY Ti12345678  COLOR 0.100 0.800 0.200 1.000"), std::string::npos) << a;
    EXPECT_NE(a.find("POLY O1         COLOR 0.000 0.000 1.000 1.000"), std::string::npos) << a;
    lv::Reset_Scene();
    lv::Quaternion q2{1, 0, 0, 0};
    ASSERT_TRUE(lv::Read_Scene_File((dir / "a.qsc").string(), &q2));
    const lv::Scene& s = lv::The_Scene();
    ASSERT_EQ(s.atoms.size(), 2u);
    EXPECT_EQ(s.atoms.front().label, "Ti12345678");
    EXPECT_EQ(s.atoms.front().symbol, "Ti");
    ASSERT_EQ(s.bonds.size(), 2u);
    EXPECT_EQ(s.bonds.front().name1, "Ti12345678");
    EXPECT_DOUBLE_EQ(s.bonds.back().dmax, 12.5);
    EXPECT_EQ(lv::The_Polyhedra().objects.size(), 2u);
    EXPECT_EQ(write("b.qsc", q2), a);
}

namespace {

// The moments of every magnetic atom by site: each component at each of its
// positions moved by a few translations (those where k . t takes several
// values), keyed by the site (label, component, the position in 1e-4 steps),
// so that a site written in the next cell with its phase shifted compares
// with itself.
using Site_Key = std::tuple<std::string, std::size_t, long, long, long>;
std::map<Site_Key, lv::Vec3> all_moments() {
    std::map<Site_Key, lv::Vec3> out;
    const std::vector<lv::Vec3> shifts = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 1}, {1, 1, 0}, {2, 3, 4}, {3, 3, 4}};
    for (const lv::Magnetic_Atom_Object& a : lv::The_Magnetic().atoms)
        for (std::size_t j = 0; j < a.components.size(); ++j)
            for (std::size_t q = 0; q < a.positions.size(); ++q)
                for (const lv::Vec3& t : shifts) {
                    const auto at = [&](int c) { return std::lround((a.positions[q][c] + t[c]) * 1e4); };
                    out[{a.label, j, at(0), at(1), at(2)}] = lv::Component_Moment(a, j, q, t);
                }
    return out;
}

// Scenes with one magnetic block (a k = (1/2,0,0) alternation, a
// centrosymmetric LATTICE -P block, a helix with envelope and edges, SPHERICAL
// components on a monoclinic C cell) and with two (the engine's two magnetic
// phases) save, read back and save again to the same bytes; the reread scene
// has the same descriptions (the doubled operators of -P kept as they are, not
// doubled again), the same atoms and the same moments. The moments agree to
// the three decimals of the SKP columns (only the spherical case is rounded:
// its components are stored converted to crystal components and written so).
// engine_two_phases.qsc is the output of the engine's own Write_Qsc_Scene for
// two magnetic phases (P, one k; I, two k), the second appended (host 1).
TEST_F(SceneWriter, MagneticBlocksReadBackToTheSameBytesAndMoments) {
    // edge.qsc: a site at x = 0.9999996, whose F9.5 is 1.00000, which the
    // reader would reduce to 0 with the phase shifted by -k . (1,0,0) = -0.25:
    // 0.125 - 0.25 = -0.125. Its label has the full 10 characters, which
    // must not run into the symbol. Its arrow scale of 150 is too wide for
    // the F5.2 column (it would print as asterisks and not read back).
    std::ofstream(dir / "edge.qsc") << "CELL 4 5 6 90 90 90\nBOX 0 2 0 1 0 1\nATOM O1 O 0.5 0 0\n{\nLATTICE P\nK 0.25 0 0\n"
                                       "SYMM x,y,z\nMSYM u,v,w,0.0\nSCALE 150\nMATOM Fe12345678 Fe 0.9999996 0.5 0.5\n"
                                       "SKP 1 1 0 0 2.0 0 0 0 0.125\n}\n";
    const std::vector<std::pair<std::string, std::size_t>> files = {
        {"alternate.qsc", 1}, {"centro.qsc", 1}, {"helix.qsc", 1}, {"monoclinic.qsc", 1}, {"engine_two_phases.qsc", 2},
        {"edge.qsc", 1}};
    for (const auto& [name, blocks] : files) {
        const std::string file =
            name == "edge.qsc" ? (dir / name).string() : std::string(LATTICEVIEW_DATA) + "/magnetic/" + name;
        lv::Reset_Scene();
        lv::Quaternion q{1, 0, 0, 0};
        ASSERT_TRUE(lv::Read_Scene_File(file, &q)) << file;
        const std::vector<lv::Magnetic_Description> before = lv::The_Magnetic().descriptions;
        ASSERT_EQ(before.size(), blocks) << name;
        const auto moments = all_moments();
        const std::size_t atoms = lv::The_Magnetic().atoms.size();
        ASSERT_GT(atoms, 0u) << name;
        const std::string a = write("a.qsc", q);
        EXPECT_EQ(std::count(a.begin(), a.end(), '{'), static_cast<long>(blocks)) << name;
        EXPECT_EQ(a.find("SPHERICAL"), std::string::npos) << name;
        EXPECT_EQ(a.find("LATTICE -"), std::string::npos) << name;
        if (name == "edge.qsc") {
            EXPECT_NE(a.find("MATOM Fe12345678 Fe  0.00000  0.50000  0.50000"), std::string::npos) << a;
            EXPECT_EQ(lv::The_Magnetic().atoms.front().label, "Fe12345678");
            EXPECT_NE(a.find("   -0.125 COLOR"), std::string::npos) << a;
            EXPECT_NE(a.find(" SCALE  150.00 "), std::string::npos) << a;
        }

        lv::Reset_Scene();
        lv::Quaternion q2{1, 0, 0, 0};
        ASSERT_TRUE(lv::Read_Scene_File((dir / "a.qsc").string(), &q2));
        const std::vector<lv::Magnetic_Description>& after = lv::The_Magnetic().descriptions;
        ASSERT_EQ(after.size(), before.size()) << name;
        for (std::size_t d = 0; d < before.size(); ++d) {
            EXPECT_EQ(after[d].lattice, before[d].lattice) << name;
            EXPECT_EQ(after[d].kvectors, before[d].kvectors) << name;
            EXPECT_EQ(after[d].symm_texts, before[d].symm_texts) << name;
            EXPECT_EQ(after[d].msym_texts, before[d].msym_texts) << name;
        }
        EXPECT_EQ(lv::The_Magnetic().atoms.size(), atoms) << name;
        if (name == "edge.qsc") {
            EXPECT_DOUBLE_EQ(lv::The_Magnetic().atoms.front().scale, 150.0);
        }
        const auto again = all_moments();
        int compared = 0;
        for (const auto& [site, m] : moments) {
            const auto it = again.find(site);
            if (it == again.end()) continue;  // beyond the shifts of the other file
            ++compared;
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(it->second[k], m[k], 1e-3) << name << " " << std::get<2>(site);
        }
        EXPECT_GE(compared, static_cast<int>(moments.size()) / 2) << name;
        EXPECT_EQ(write("b.qsc", q2), a) << name;
    }
}

// The columns of the magnetic lines: the helix's atom has an envelope and
// edges, so its MATOM line is the (3a,3F9.5,a,F5.2,2a,4F5.2,a,4F5.2,a,F5.2,a)
// form; its edge colour 1 0 0 gains alpha 1; its width is the current radius
// (Mn's table radius, no ATOM line came before); the SKP row (a,2I3,7F9.3,a,
// 4F6.3) carries the current colour, Mn's table colour (no COLOR on the line).
TEST_F(SceneWriter, MagneticLinesInTheirColumns) {
    ASSERT_TRUE(lv::Read_Scene_File(std::string(LATTICEVIEW_DATA) + "/magnetic/helix.qsc"));
    const auto r = lv::Scene_File_Records({1, 0, 0, 0});
    const auto at = std::find(r.begin(), r.end(), std::string("{"));
    ASSERT_NE(at, r.end());
    const std::vector<std::string> got(at, r.end());
    char radius[16], colour[64];
    std::snprintf(radius, sizeof radius, "%5.2f", lv::Element_Default_Radius("Mn"));
    const lv::Rgba c = lv::Element_Default_Colour("Mn");
    std::snprintf(colour, sizeof colour, "%6.3f%6.3f%6.3f%6.3f", c[0], c[1], c[2], c[3]);
    const std::vector<std::string> want = {
        "{",
        "LATTICE P",
        "K   0.0000  0.0000  0.2000",
        "SYMM " + kestrel::core::fixed("x,y,z", 80),
        "MSYM " + kestrel::core::fixed("u,v,w,0.0", 80),
        "MATOM Mn1       Mn  0.00000  0.00000  0.00000 SCALE  0.80 GROUP ENVELOP ENVELOPCOL  0.20 0.40 0.60 0.50"
        " EDGE EDGECOL  1.00 0.00 0.00 1.00 RADIUS " + std::string(radius) + "          ",
        "SKP   1  1    1.500    0.000    0.000    0.000    1.500    0.000    0.100 COLOR " + std::string(colour),
        "}"};
    EXPECT_EQ(got, want);
}

}  // namespace
