// SPDX-License-Identifier: GPL-3.0-or-later
// The scene-file reader: a table of single-keyword cases (each a small file
// read into a fresh scene), the view keywords against rotations computed
// independently, and whole files: a NaCl scene written by the refinement
// engine's own scene writer (data/nacl.qsc), the same structure as the
// library's gni writer writes it (data/nacl.gni), line ends of other
// systems, reloads, and files that give nothing, which leave the scene as it
// was.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "kestrel/testing/text_files.hpp"
#include "scene.hpp"

namespace kestrel::latticeview {
namespace {

using kestrel::testing::Scratch_Dir;
using kestrel::testing::Write_File;

const std::string data_dir = LATTICEVIEW_DATA;

std::string trimmed(std::string_view s) { return std::string(core::trim_right(s)); }

// Reads text as a scene file into a fresh scene.
bool read_text(const std::string& text, Quaternion* view = nullptr, std::string* why = nullptr) {
    Scratch_Dir dir("latticeview_reader");
    const std::string file = dir.file("scene.qsc");
    Write_File(file, text);
    Reset_Scene();
    return Read_Scene_File(file, view, false, why);
}

std::vector<const Atom_Object*> atoms() {
    std::vector<const Atom_Object*> v;
    for (const Atom_Object& a : The_Scene().atoms) v.push_back(&a);
    return v;
}
std::vector<const Bond_Object*> bonds() {
    std::vector<const Bond_Object*> v;
    for (const Bond_Object& b : The_Scene().bonds) v.push_back(&b);
    return v;
}

void expect_box(const std::optional<Display_Limits>& box, std::array<double, 6> want) {
    ASSERT_TRUE(box.has_value());
    EXPECT_DOUBLE_EQ(box->xmin, want[0]);
    EXPECT_DOUBLE_EQ(box->xmax, want[1]);
    EXPECT_DOUBLE_EQ(box->ymin, want[2]);
    EXPECT_DOUBLE_EQ(box->ymax, want[3]);
    EXPECT_DOUBLE_EQ(box->zmin, want[4]);
    EXPECT_DOUBLE_EQ(box->zmax, want[5]);
}
const std::array<double, 6> default_box{-0.15, 1.15, -0.15, 1.15, -0.15, 1.15};

void expect_cell(const Scene& s, std::array<double, 6> want) {
    ASSERT_TRUE(s.view_cell.has_value());
    const View_Cell& c = *s.view_cell;
    const std::array<double, 6> got{c.a, c.b, c.c, c.alpha, c.beta, c.gamma};
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(got[k], want[k]) << "parameter " << k;
}

std::string group_symbol(const Scene& s) {
    return s.group ? trimmed(s.group->HM_Symbol) : std::string("(none)");
}

struct Reader_Case {
    const char* name;
    std::string text;
    std::function<void(const Scene&)> check;
};
// The case's name in test listings (not its bytes).
void PrintTo(const Reader_Case& c, std::ostream* os) { *os << c.name; }

const Reader_Case reader_cases[] = {
    {"KeywordAnywhereInALine", "parameters: CELL 5 6 7 90 95 90\nbackground BKG 0.1 0.2 0.3 1.0 here\n",
     [](const Scene& s) {
         expect_cell(s, {5, 6, 7, 90, 95, 90});
         EXPECT_EQ(s.background, (Rgba{0.1, 0.2, 0.3, 1.0}));
     }},
    {"KeywordsInLowerCase", "cell 4 4 4 90 90 90\natom Fe1 Fe 0.1 0.2 0.3\n",
     [](const Scene& s) {
         expect_cell(s, {4, 4, 4, 90, 90, 90});
         ASSERT_EQ(atoms().size(), 1u);
         EXPECT_EQ(atoms()[0]->label, "Fe1");  // the value part keeps its case
     }},
    {"AtomWithSigmaColourRadiusHidden",
     "ATOM Fe1 Fe 0.1234(5) 0.25 0.5 COLOR 1 0 0 1 RADIUS 1.2 NODISPLAY\n",
     [](const Scene& s) {
         ASSERT_EQ(atoms().size(), 1u);
         const Atom_Object& a = *atoms()[0];
         EXPECT_EQ(a.label, "Fe1");
         EXPECT_EQ(a.symbol, "Fe");
         EXPECT_NEAR(a.xyz[0], 0.1234, 1e-12);
         EXPECT_DOUBLE_EQ(a.xyz[1], 0.25);
         EXPECT_DOUBLE_EQ(a.xyz[2], 0.5);
         EXPECT_EQ(a.colour, (Rgba{1, 0, 0, 1}));
         EXPECT_FALSE(a.table_colour);
         EXPECT_DOUBLE_EQ(a.radius, 1.2);
         EXPECT_TRUE(a.hidden);
         EXPECT_DOUBLE_EQ(a.reserved, 0.5);
         EXPECT_FALSE(s.molecule_mode);
     }},
    {"AtomTakesTheElementsColourAndRadius", "ATOM O1 O 0.1 0.2 0.3\n",
     [](const Scene&) {
         ASSERT_EQ(atoms().size(), 1u);
         const Atom_Object& a = *atoms()[0];
         EXPECT_EQ(a.symbol, "O ");
         EXPECT_TRUE(a.table_colour);
         EXPECT_EQ(a.colour, Element_Default_Colour("O "));
         EXPECT_DOUBLE_EQ(a.radius, Element_Default_Radius("O "));
         EXPECT_FALSE(a.hidden);
     }},
    {"AtomLabelKeepsTenCharacters", "ATOM Abcdefghijklm Fe 0 0 0\n",
     [](const Scene&) {
         ASSERT_EQ(atoms().size(), 1u);
         EXPECT_EQ(atoms()[0]->label, "Abcdefghij");
     }},
    {"MatomOutsideABlockIsAnAtomLine", "MATOM Mn1 Mn 0 0 0\n",
     [](const Scene&) {
         ASSERT_EQ(atoms().size(), 1u);
         EXPECT_EQ(atoms()[0]->label, "Mn1");
         EXPECT_EQ(atoms()[0]->symbol, "Mn");
     }},
    {"AtomLinesInsideAMagneticBlockAddNothing",
     // An ATOM line inside a block adds nothing; a MATOM line before any
     // ATOM line shows its atom's sphere too.
     "MAG_STRUCTURE\nATOM X1 Fe 0 0 0\nMATOM Mn1 Mn 0 0 0\nEND_MAG_STRUCTURE\n"
     "{\nMATOM Mn2 Mn 0 0 0\n}\nATOM O1 O 0.5 0.5 0.5\n",
     [](const Scene&) {
         ASSERT_EQ(atoms().size(), 3u);
         EXPECT_EQ(atoms()[0]->label, "Mn1");
         EXPECT_EQ(atoms()[1]->label, "Mn2");
         EXPECT_EQ(atoms()[2]->label, "O1");
     }},
    {"BondWithoutRadiusGetsOne",
     "ATOM Fe1 Fe 0 0 0\nATOM O1 O 0.2 0 0\nBOND Fe1 O1 1.8 2.2\n"
     "BOND Fe1 Fe1 0 3 RADIUS 0.4 COLOR 0 0 1 1 NODISPLAY\n",
     [](const Scene&) {
         ASSERT_EQ(bonds().size(), 2u);
         const Bond_Object& b = *bonds()[0];
         EXPECT_EQ(trimmed(b.name1), "Fe1");
         EXPECT_EQ(trimmed(b.name2), "O1");
         EXPECT_DOUBLE_EQ(b.dmin, 1.8);
         EXPECT_DOUBLE_EQ(b.dmax, 2.2);
         EXPECT_DOUBLE_EQ(b.radius, 1.0);
         EXPECT_FALSE(b.by_symbol);
         EXPECT_FALSE(b.colour_given);
         EXPECT_FALSE(b.hidden);
         const Bond_Object& c = *bonds()[1];
         EXPECT_DOUBLE_EQ(c.radius, 0.4);
         EXPECT_TRUE(c.colour_given);
         EXPECT_TRUE(c.hidden);
     }},
    // A rule by symbols needs atoms of both symbols (one without is dropped).
    {"ConnRaisesThePolyhedronLimit",
     "CELL 4 4 4 90 90 90\nATOM Fe1 Fe 0 0 0\nATOM O1 O 0.5 0 0\nCONN Fe O 0 2.4\nCONN Fe Fe 0 1.5\n",
     [](const Scene& s) {
         EXPECT_DOUBLE_EQ(s.polyhedron_distance_limit, 2.4);
         ASSERT_EQ(bonds().size(), 2u);
         EXPECT_TRUE(bonds()[0]->by_symbol);
         EXPECT_EQ(trimmed(bonds()[0]->name1), "Fe");
         EXPECT_EQ(trimmed(bonds()[0]->name2), "O");
         EXPECT_DOUBLE_EQ(bonds()[0]->radius, 1.0);
     }},
    {"ConnBelowTheLimitKeepsIt", "CONN Fe O 0 1.2\n",
     [](const Scene& s) { EXPECT_DOUBLE_EQ(s.polyhedron_distance_limit, 1.9); }},
    {"CellMultiple", "CELL 5 5 5 90 90 120 MULTIPLE\n",
     [](const Scene& s) {
         expect_cell(s, {5, 5, 5, 90, 90, 120});
         EXPECT_TRUE(s.view_cell->multiple);
         EXPECT_FALSE(s.view_cell->hidden);
         // The library's copy of the cell: a hexagonal cell of a = c = 5 has
         // the volume a^2 c sin(120) = 108.253.
         EXPECT_FLOAT_EQ(s.crystal_cell.Lengths[0], 5.0f);
         EXPECT_FLOAT_EQ(s.crystal_cell.Angles[2], 120.0f);
         EXPECT_NEAR(s.crystal_cell.Cell_Volume, 125.0 * std::sqrt(3.0) / 2.0, 1e-3);
     }},
    {"CellWithStandardDeviationsHidden", "CELL 5.1(2) 5.2(3) 5.3 90 90(1) 90 NODISPLAY\n",
     [](const Scene& s) {
         expect_cell(s, {5.1, 5.2, 5.3, 90, 90, 90});
         EXPECT_TRUE(s.view_cell->hidden);
         EXPECT_FALSE(s.view_cell->multiple);
     }},
    {"Box", "BOX 0 2 0 2 0 1\n", [](const Scene& s) { expect_box(s.limits, {0, 2, 0, 2, 0, 1}); }},
    {"BoxOfTwoNumbersIsTheDefault", "BOX 0 2 0 2 0 1\nBOX 0 2\n",
     [](const Scene& s) { expect_box(s.limits, default_box); }},
    {"BoxWithABoundAboveItsLimitChangesNothing", "BOX 0 2 0 2 0 1\nBOX 1 0 0 1 0 1\n",
     [](const Scene& s) { expect_box(s.limits, {0, 2, 0, 2, 0, 1}); }},
    {"CommentLinesAreSkipped", "! BOX 0 2 0 2 0 2\n  # CELL 3 3 3 90 90 90\n!ATOM Fe1 Fe 0 0 0\nSPACEG P 1\n",
     [](const Scene& s) {
         expect_box(s.limits, default_box);
         EXPECT_FALSE(s.view_cell.has_value());
         EXPECT_TRUE(atoms().empty());
     }},
    {"KeywordInATrailingCommentCounts", "BOX 0 2 0 2 0 2\nATOM Fe1 Fe 0 0 0 ! BOX\n",
     [](const Scene& s) {
         ASSERT_EQ(atoms().size(), 1u);
         EXPECT_EQ(atoms()[0]->label, "Fe1");
         expect_box(s.limits, default_box);
     }},
    {"MoleculeModeBoxIsTheExtent", "ATOM C1 C 0.5 -1.0 2.0\nMOLECULE\nATOM C2 C 1.5 0.25 -0.5\n",
     [](const Scene& s) {
         EXPECT_TRUE(s.molecule_mode);
         expect_box(s.limits, {0.5, 1.5, -1.0, 0.25, -0.5, 2.0});
         ASSERT_EQ(atoms().size(), 2u);
         // C2 came after MOLECULE: stored as given.
         EXPECT_DOUBLE_EQ(atoms()[1]->xyz[0], 1.5);
         EXPECT_DOUBLE_EQ(atoms()[1]->xyz[2], -0.5);
     }},
    {"MoleculeModeWithoutAtomsKeepsTheDefaultBox", "MOLECULE\n",
     [](const Scene& s) { expect_box(s.limits, default_box); }},
    {"ArrowDisplacement", "ARROW_DISP\n",
     [](const Scene& s) { EXPECT_DOUBLE_EQ(s.primitives.arrow_displacement, 0.0); }},
    {"UnreadableValuesAreSkipped",
     "COLOR 1 0 0\nRADIUS x\nBKG 1 1\nATOM Fe1 Fe 0 0\nATOM Fe2 Fe 0 0 NaN\n"
     "ATOM Fe4 Fe 0 Inf 0\nBOND Fe1 O1 1.8\nBOND Fe1 O1 1.8 /\nCONN Fe\nBOX 0 1 0 1 0 1e999\n"
     "ATOM O1 O 0 0 0 COLOR\n",
     [](const Scene& s) {
         EXPECT_EQ(s.background, (Rgba{0.9, 0.9, 0.9, 1.0}));
         ASSERT_EQ(atoms().size(), 1u);
         // COLOR on the line with nothing that reads: the current colour,
         // which no line changed.
         EXPECT_EQ(atoms()[0]->label, "O1");
         EXPECT_EQ(atoms()[0]->colour, (Rgba{0.5, 0.5, 0.5, 1.0}));
         EXPECT_TRUE(bonds().empty());
         expect_box(s.limits, default_box);
         EXPECT_DOUBLE_EQ(s.polyhedron_distance_limit, 1.9);
     }},
    {"ColourAndRadiusCarryToLaterLines", "COLOR 0 0 1 1\nRADIUS 0.7\nATOM Fe1 Fe 0 0 0 COLOR RADIUS\n",
     [](const Scene&) {
         ASSERT_EQ(atoms().size(), 1u);
         EXPECT_EQ(atoms()[0]->colour, (Rgba{0, 0, 1, 1}));
         EXPECT_DOUBLE_EQ(atoms()[0]->radius, 0.7);
     }},
    {"SpaceGroupSymbol", "SPACEG F m -3 m\n",
     [](const Scene& s) {
         EXPECT_EQ(group_symbol(s), "F m -3 m");
         EXPECT_EQ(s.group->General_Multiplicity, 192);
     }},
    {"SpgrWhenNoSpaceg", "Spgr  P 21/c\n",
     [](const Scene& s) {
         EXPECT_EQ(s.group->General_Multiplicity, 4);
     }},
    {"UnknownGroupIsP1", "SPACEG F m -3 m\nSPACEG Q 9 9 9\n",
     [](const Scene& s) {
         EXPECT_EQ(group_symbol(s), "P 1");
         EXPECT_EQ(s.group->General_Multiplicity, 1);
     }},
    {"NoGroupLineIsP1", "ATOM Fe1 Fe 0 0 0\n", [](const Scene& s) { EXPECT_EQ(group_symbol(s), "P 1"); }},
    {"OnlyTheFirstGeneratorBlockBuildsTheGroup",
     // The first block: the inversion alone (P -1, 2 operators); the second
     // block, with a C centring, would make 4.
     "GENR -x,-y,-z\nATOM Fe1 Fe 0.1 0.2 0.3\nGENR x+1/2,y+1/2,z\nGENR -x,-y,-z\n",
     [](const Scene& s) {
         EXPECT_EQ(s.group->General_Multiplicity, 2);
         ASSERT_EQ(atoms().size(), 1u);
     }},
    {"GeneratorBlockGivesBackItsFirstOtherLine", "GENR -x,y,-z\nGENR -x,-y,-z\nATOM Fe1 Fe 0.1 0.2 0.3\n",
     [](const Scene& s) {
         // 2/m: 4 operators; the ATOM line right after the block is read.
         EXPECT_EQ(s.group->General_Multiplicity, 4);
         ASSERT_EQ(atoms().size(), 1u);
     }},
    {"AnUnreadableGeneratorIsSkipped", "GENR -x,-y,-z\nGENR q,r,s\nGENR x,x,z\n",
     [](const Scene& s) { EXPECT_EQ(s.group->General_Multiplicity, 2); }},
};

class ReaderCase : public ::testing::TestWithParam<Reader_Case> {};

TEST_P(ReaderCase, Holds) {
    const Reader_Case& c = GetParam();
    ASSERT_TRUE(read_text(c.text));
    c.check(The_Scene());
}

INSTANTIATE_TEST_SUITE_P(SceneReader, ReaderCase, ::testing::ValuesIn(reader_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A cell line whose six numbers read but give no real cell (a negative
// length, a zero angle, angles whose volume radicand is negative:
// 1 - 3 cos^2(10) + 2 cos^2(10) cos(170) < 0, gamma 180, a length beyond
// single precision), or whose values do not read (NaN, a word, two numbers,
// the first CELL of a line followed by a word), refuses the whole file: the
// scene read before stays as it was, and the reason names the file and the
// line; the atoms are never drawn in a made-up cell.
TEST(SceneReader, FileWithAnInvalidCellLeavesTheSceneAsItWas) {
    struct Case {
        const char* cell;
        const char* reason;
    };
    const char* real = "is not a real cell";
    const char* unread = "cannot be read";
    for (const Case& c : {Case{"CELL -5 5 5 90 90 90 MULTIPLE", real}, Case{"CELL 5 5 5 0 90 90 NODISPLAY", real},
                          Case{"CELL 5 5 5 10 10 170 MULTIPLE", real}, Case{"CELL 5 5 5 90 90 180", real},
                          Case{"CELL 1e39 5 5 90 90 90", real}, Case{"CELL nan 5.64 5.64 90 90 90", unread},
                          Case{"CELL 5.64 five 5.64 90 90 90", unread}, Case{"CELL 5 5", unread},
                          Case{"the cell: CELL 5 6 7 90 95 90", unread}}) {
        ASSERT_TRUE(read_text("CELL 4 4 4 90 90 90\nATOM Na1 Na 0 0 0\n"));
        Scratch_Dir dir("latticeview_reader_bad");
        const std::string file = dir.file("bad.qsc");
        Write_File(file, std::string("ATOM Cl1 Cl 0.5 0.5 0.5\n") + c.cell + "\n");
        std::string why;
        EXPECT_FALSE(Read_Scene_File(file, nullptr, false, &why)) << c.cell;
        EXPECT_EQ(why, " The file " + file + " is not read: its cell on line 2 " + c.reason) << c.cell;
        const Scene& s = The_Scene();
        expect_cell(s, {4, 4, 4, 90, 90, 90});
        EXPECT_FALSE(s.view_cell->multiple);
        EXPECT_FALSE(s.view_cell->hidden);
        ASSERT_EQ(s.atoms.size(), 1u) << c.cell;
        EXPECT_EQ(s.atoms.front().label, "Na1");
    }
}

// A line that speaks of the cell without giving one (a title) beside the
// CELL line that gives it changes nothing: the file reads with that cell.
TEST(SceneReader, ATitleThatNamesTheCellIsNoCellLine) {
    std::string why;
    ASSERT_TRUE(read_text("TITLE rock salt, one cell\nCELL 5.64 5.64 5.64 90 90 90\nATOM Na1 Na 0 0 0\n"
                          "! the cell above\nREMARK cell doubled along c\n",
                          nullptr, &why))
        << why;
    expect_cell(The_Scene(), {5.64, 5.64, 5.64, 90, 90, 90});
    // The remark's cell changes nothing; its first word, no keyword of a
    // scene file, is named (only that).
    EXPECT_EQ(why.find("REMARK"), why.rfind("REMARK")) << why;
    EXPECT_NE(why.find("line 5: no keyword of the file begins the line \"REMARK cell doubled along c\""),
              std::string::npos)
        << why;
    EXPECT_EQ(why.find(";"), std::string::npos) << why;
}

// Files that hold no scene (empty, a text without a scene keyword, random
// bytes) are refused with the reason; the scene read before stays.
TEST(SceneReader, FileWithoutASceneIsRefused) {
    std::string bytes;
    unsigned state = 12345;
    for (int k = 0; k < 600; ++k) {
        state = state * 1103515245u + 12345u;
        const char c = static_cast<char>((state >> 16) & 0xff);
        bytes += c == '\0' ? '\x01' : c;
    }
    for (const std::string& text : {std::string("\n\n"), std::string("Dear user,\nthis is no structure.\n"), bytes}) {
        ASSERT_TRUE(read_text("CELL 4 4 4 90 90 90\nATOM Na1 Na 0 0 0\n"));
        Scratch_Dir dir("latticeview_reader_none");
        const std::string file = dir.file("t.qsc");
        Write_File(file, text);
        std::string why;
        EXPECT_FALSE(Read_Scene_File(file, nullptr, false, &why));
        EXPECT_EQ(why, file + " holds no scene (no CELL, no ATOM line)");
        ASSERT_EQ(The_Scene().atoms.size(), 1u);
    }
}

// ATOM lines whose coordinates do not read are left out and named, each by
// its line; the others are read.
TEST(SceneReader, DroppedAtomLinesAreNamed) {
    std::string why;
    ASSERT_TRUE(read_text("CELL 5.64 5.64 5.64 90 90 90\nATOM Na1 Na 0 0 0\nATOM Cl1 Cl nan 0.5 0.5\n"
                          "ATOM O1 O 0 inf 0\nATOM K1 K 0.5 0.5 0.5\n",
                          nullptr, &why));
    ASSERT_EQ(atoms().size(), 2u);
    EXPECT_EQ(atoms()[1]->label, "K1");
    EXPECT_NE(why.find(", lines 3, 4: ATOM lines whose coordinates cannot be read; lines skipped"),
              std::string::npos)
        << why;
    // A magnetic atom of the block whose coordinates do not read (line 7).
    ASSERT_TRUE(read_text("CELL 5 5 5 90 90 90\n{\nLATTICE P\nK 0 0 0\nSYMM x,y,z\nMSYM u,v,w,0.0\n"
                          "MATOM Fe1 Fe nan 0 0\nSKP 1 1 1 0 0 0 0 0 0\n}\n",
                          nullptr, &why));
    EXPECT_NE(why.find(", line 7: an ATOM line whose coordinates cannot be read; line skipped"), std::string::npos)
        << why;
    EXPECT_TRUE(read_text("CELL 5.64 5.64 5.64 90 90 90\nATOM Na1 Na 0 0 0\n", nullptr, &why));
    EXPECT_EQ(why, "");
    // A BOX line that does not read gives the default box, and says so with
    // its line: the first such line is named.
    for (const char* box : {"BOX -0.1 nan -0.1 1.1 -0.1 1.1", "BOX -0.1 1.1 x", "BOX 0 1 0 1 0 1e999"}) {
        SCOPED_TRACE(box);
        ASSERT_TRUE(read_text(std::string("CELL 5.64 5.64 5.64 90 90 90\nATOM Na1 Na 0 0 0\n") + box +
                                  "\nBOX 0 2 x\n",
                              nullptr, &why));
        EXPECT_NE(why.find(", line 3: a BOX line whose six limits cannot be read; the default box is drawn"),
                  std::string::npos)
            << why;
        EXPECT_EQ(why.find("line 4"), std::string::npos) << why;
    }
}

TEST(SceneReader, ThousandsOfGeneratorLinesNeitherOverrunNorHang) {
    std::string text;
    for (int k = 0; k < 5000; ++k) text += k % 2 ? "GENR -x,-y,-z\n" : "GENR x,y,z\n";
    text += "ATOM Fe1 Fe 0.1 0.2 0.3\n";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(read_text(text));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(The_Scene().group->General_Multiplicity, 2);
    EXPECT_EQ(atoms().size(), 1u);
}

// The rotation matrix of a unit quaternion (w, x, y, z), row by row, as
// every text on rotations writes it.
std::array<std::array<double, 3>, 3> rotation_of(const Quaternion& q) {
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
             {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
             {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
}
Vec3 rotate_z_axis(const Quaternion& q) {
    const auto r = rotation_of(q);
    return {r[0][2], r[1][2], r[2][2]};
}

// q equals want or -want (the same rotation).
void expect_quaternion(const Quaternion& q, const Quaternion& want, double tol = 1e-9) {
    const double sign = q[0] * want[0] + q[1] * want[1] + q[2] * want[2] + q[3] * want[3] < 0 ? -1.0 : 1.0;
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(q[k], sign * want[k], tol) << "component " << k;
}

Quaternion view_of(const std::string& text) {
    Quaternion q{0.1, 0.2, 0.3, 0.4};  // anything: the reader resets it
    EXPECT_TRUE(read_text(text, &q));
    return q;
}

TEST(SceneReaderView, ViewDirection) {
    // Along z: no axis, the view stays at the reset.
    expect_quaternion(view_of("VIEW 0 0 1\n"), {1, 0, 0, 0});
    // Along x: 90 degrees about y, which turns z onto x.
    expect_quaternion(view_of("VIEW 1 0 0\n"), {std::sqrt(0.5), 0, std::sqrt(0.5), 0});
    // Any direction: the view turns the z axis onto v / |v| (scipy's
    // Rotation.from_quat(...).apply([0, 0, 1]) says the same).
    for (const Vec3& v : {Vec3{1, 2, 2}, Vec3{-3, 0.5, -1}, Vec3{0.2, -0.1, 0.05}}) {
        char text[128];
        std::snprintf(text, sizeof text, "VIEW %.17g %.17g %.17g\n", v[0], v[1], v[2]);
        const Quaternion q = view_of(text);
        const double n = std::hypot(v[0], v[1], v[2]);
        const Vec3 z = rotate_z_axis(q);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(z[k], v[k] / n, 1e-12) << text;
        EXPECT_NEAR(std::hypot(std::hypot(q[0], q[1]), std::hypot(q[2], q[3])), 1.0, 1e-12);
    }
    // A null direction and one that does not read leave the reset.
    expect_quaternion(view_of("VIEW 0 0 0\n"), {1, 0, 0, 0});
    expect_quaternion(view_of("VIEW 1 0\n"), {1, 0, 0, 0});
}

TEST(SceneReaderView, RotationsAboutXYZ) {
    // scipy.spatial.transform.Rotation.from_euler('xyz', angles,
    // degrees=True).as_quat(), reordered to (w, x, y, z): extrinsic
    // rotations, x first, as the file means them.
    expect_quaternion(view_of("ROTXYZ 30 45 60\n"), {0.82236317, 0.02226003, 0.43967974, 0.36042341}, 1e-8);
    expect_quaternion(view_of("ROTXYZ -20 110 35\n"), {0.49594529, -0.33757225, 0.73941996, 0.3055182}, 1e-8);
    expect_quaternion(view_of("ROTXYZ 90 0 0\n"), {std::sqrt(0.5), std::sqrt(0.5), 0, 0});
}

TEST(SceneReaderView, AxisAndAngle) {
    // 120 degrees about (1, 1, 1): cos 60 = 0.5, sin 60 / sqrt 3 = 0.5.
    expect_quaternion(view_of("ROTAX 120 1 1 1\n"), {0.5, 0.5, 0.5, 0.5});
    expect_quaternion(view_of("ROTAX 90 0 0 0\n"), {1, 0, 0, 0});
    // The keywords of a line apply in the order VIEW, ROTXYZ, ROTAX, SPHER.
    expect_quaternion(view_of("ROTAX 120 1 1 1 VIEW 1 0 0\n"), {0.5, 0.5, 0.5, 0.5});
    // Lines apply in file order, each replacing the view.
    expect_quaternion(view_of("ROTAX 120 1 1 1\nVIEW 1 0 0\n"), {std::sqrt(0.5), 0, std::sqrt(0.5), 0});
}

TEST(SceneReaderView, SphericalAngles) {
    // SPHER theta phi is VIEW along (sin t cos p, sin t sin p, cos t).
    const double t = 60 * M_PI / 180, p = 30 * M_PI / 180;
    const Vec3 z = rotate_z_axis(view_of("SPHER 60 30\n"));
    EXPECT_NEAR(z[0], std::sin(t) * std::cos(p), 1e-12);
    EXPECT_NEAR(z[1], std::sin(t) * std::sin(p), 1e-12);
    EXPECT_NEAR(z[2], std::cos(t), 1e-12);
    // SPHERICAL holds SPHER but gives no angles.
    expect_quaternion(view_of("SPHERICAL\n"), {1, 0, 0, 0});
}

TEST(SceneReaderView, WithoutTheViewTheOrientationStays) {
    ASSERT_TRUE(read_text("VIEW 1 0 0\nROTAX 90 0 1 0\nATOM Fe1 Fe 0 0 0\n"));
    EXPECT_EQ(The_Scene().view_quaternion, (Quaternion{1, 0, 0, 0}));
    EXPECT_EQ(atoms().size(), 1u);
}

// ---------------------------------------------------------------- whole files

// data/nacl.qsc: written by the engine's Write_Qsc_Scene for a NaCl phase
// (name "NaCl rock salt VIEW 1 0 0 BKG white", cell text "# DISPLAY
// MULTIPLE BOX -0.1 1.1 -0.1 1.1 -0.1 1.1", Na1 "# RADIUS 0.8 COLOR violet
// BOND Na1 Cl1 0.0 3.0", Cl1 "# COLOR green CONN Na Cl 0.0 3.0").
// data/nacl.gni: the same structure through the library's Write_GNI.
void expect_nacl_structure(const Scene& s) {
    EXPECT_EQ(group_symbol(s), "F m -3 m");
    EXPECT_EQ(s.group->General_Multiplicity, 192);
    expect_cell(s, {5.6402, 5.6402, 5.6402, 90, 90, 90});
    EXPECT_FLOAT_EQ(s.crystal_cell.Lengths[1], 5.6402f);
    ASSERT_EQ(atoms().size(), 2u);
    const Atom_Object& na = *atoms()[0];
    const Atom_Object& cl = *atoms()[1];
    EXPECT_EQ(na.label, "Na1");
    EXPECT_EQ(na.symbol, "Na");
    EXPECT_EQ(na.xyz, (Vec3{0, 0, 0}));
    EXPECT_EQ(cl.label, "Cl1");
    EXPECT_EQ(cl.symbol, "Cl");
    EXPECT_EQ(cl.xyz, (Vec3{0.5, 0.5, 0.5}));
}

TEST(SceneReaderFiles, EnginesSceneOfNaCl) {
    Reset_Scene();
    Quaternion view{0, 0, 0, 1};
    std::string why = "stale";
    ASSERT_TRUE(Read_Scene_File(data_dir + "/nacl.qsc", &view, false, &why));
    // The colour name of its BKG line is no colour the reader knows: noted.
    EXPECT_EQ(why, data_dir + "/nacl.qsc, line 7: a BKG whose four values cannot be read or do not fit their "
                              "fields F7.3; the background is kept");
    const Scene& s = The_Scene();
    expect_nacl_structure(s);
    EXPECT_TRUE(s.view_cell->multiple);  // "DISPLAY MULTIPLE" on the CELL line
    expect_box(s.limits, {-0.1, 1.1, -0.1, 1.1, -0.1, 1.1});
    expect_quaternion(view, {std::sqrt(0.5), 0, std::sqrt(0.5), 0});
    // "BKG  white": a colour name the writer did not turn into numbers; the
    // background stays.
    EXPECT_EQ(s.background, (Rgba{0.9, 0.9, 0.9, 1.0}));
    const Atom_Object& na = *atoms()[0];
    const Atom_Object& cl = *atoms()[1];
    EXPECT_DOUBLE_EQ(na.radius, 0.8);
    EXPECT_EQ(na.colour, (Rgba{0.9, 0.5, 0.9, 1.0}));  // violet
    EXPECT_FALSE(na.table_colour);
    EXPECT_DOUBLE_EQ(cl.radius, Element_Default_Radius("Cl"));
    EXPECT_EQ(cl.colour, (Rgba{0, 1, 0, 1}));  // green
    ASSERT_EQ(bonds().size(), 2u);
    EXPECT_EQ(trimmed(bonds()[0]->name1), "Na1");
    EXPECT_EQ(trimmed(bonds()[0]->name2), "Cl1");
    EXPECT_FALSE(bonds()[0]->by_symbol);
    EXPECT_DOUBLE_EQ(bonds()[0]->dmax, 3.0);
    EXPECT_TRUE(bonds()[1]->by_symbol);
    EXPECT_DOUBLE_EQ(s.polyhedron_distance_limit, 3.0);
}

TEST(SceneReaderFiles, GniFileOpensAsAScene) {
    Reset_Scene();
    ASSERT_TRUE(Read_Scene_File(data_dir + "/nacl.gni"));
    const Scene& s = The_Scene();
    expect_nacl_structure(s);
    EXPECT_FALSE(s.view_cell->multiple);
    expect_box(s.limits, default_box);
    for (const Atom_Object* a : atoms()) {
        EXPECT_TRUE(a->table_colour);
        EXPECT_DOUBLE_EQ(a->radius, Element_Default_Radius(a->symbol));
    }
    EXPECT_TRUE(bonds().empty());
}

TEST(SceneReaderFiles, LineEndsOfOtherSystemsReadTheSame) {
    const std::string lf = testing::Read_File(data_dir + "/nacl.qsc");
    ASSERT_FALSE(lf.empty());
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Quaternion view{};
    ASSERT_TRUE(read_text(crlf, &view));
    expect_nacl_structure(The_Scene());
    expect_box(The_Scene().limits, {-0.1, 1.1, -0.1, 1.1, -0.1, 1.1});
    EXPECT_EQ(The_Scene().bonds.size(), 2u);
    expect_quaternion(view, {std::sqrt(0.5), 0, std::sqrt(0.5), 0});
    // The last line without its line end still counts.
    ASSERT_TRUE(read_text("CELL 4 4 4 90 90 90\r\nATOM Fe1 Fe 0.1 0.2 0.3"));
    EXPECT_EQ(atoms().size(), 1u);
}

TEST(SceneReaderFiles, ReloadGivesTheSameListsAndKeepsTheView) {
    Reset_Scene();
    Scene& s = The_Scene();
    ASSERT_TRUE(Read_Scene_File(data_dir + "/nacl.qsc", &s.view_quaternion));
    const Quaternion turned = s.view_quaternion;
    const auto labels = [] {
        std::vector<std::string> v;
        for (const Atom_Object& a : The_Scene().atoms) v.push_back(a.label);
        for (const Bond_Object& b : The_Scene().bonds) v.push_back(trimmed(b.name1) + "-" + trimmed(b.name2));
        return v;
    };
    const std::vector<std::string> first = labels();
    s.view_quaternion = {0.5, 0.5, 0.5, 0.5};  // the user turned the scene
    ASSERT_TRUE(Read_Scene_File(data_dir + "/nacl.qsc"));
    EXPECT_EQ(labels(), first);
    EXPECT_EQ(s.view_quaternion, (Quaternion{0.5, 0.5, 0.5, 0.5}));
    EXPECT_NE(turned, s.view_quaternion);
}

// Continuous reading reads the file again over the user's box: the box the
// scene shows stays, where a plain read takes the file's BOX.
TEST(SceneReaderFiles, TheRereadOfContinuousReadingKeepsTheUsersBox) {
    Scratch_Dir dir("latticeview_reread");
    const std::string name = dir.file("scene.qsc");
    const std::string head = "TITLE NaCl\nSPACEG F m -3 m\nCELL 5.64 5.64 5.64 90 90 90\n";
    const std::string atom_lines = "ATOM Na1 Na 0.0 0.0 0.0\nATOM Cl1 Cl 0.5 0.5 0.5\n";
    Write_File(name, head + "BOX -0.1 1.1 -0.1 1.1 -0.1 1.1\n" + atom_lines);
    Reset_Scene();
    ASSERT_TRUE(Read_Scene_File(name, &The_Scene().view_quaternion));
    expect_box(The_Scene().limits, {-0.1, 1.1, -0.1, 1.1, -0.1, 1.1});
    // The user's box, then another program writes the file with its own box.
    ASSERT_TRUE(Set_Display_Limits(0, 2, 0, 2, 0, 1));
    Write_File(name, head + "BOX -0.5 1.5 -0.5 1.5 -0.5 1.5\n" + atom_lines + "ATOM O1 O 0.25 0.25 0.25\n");
    std::string why;
    ASSERT_TRUE(Reread_Scene_File(name, &why)) << why;
    EXPECT_EQ(atoms().size(), 3u);  // the file's new scene
    expect_box(The_Scene().limits, {0, 2, 0, 2, 0, 1});
    // A plain read (Open, Reload) takes the file as it stands.
    ASSERT_TRUE(Read_Scene_File(name));
    expect_box(The_Scene().limits, {-0.5, 1.5, -0.5, 1.5, -0.5, 1.5});
}

// A line that begins with no keyword of its file (a keyword mistyped) is
// named with its file and line in the notes, and is in the scene's list of
// lines a Save leaves out; the reading goes on. A title, comments, the
// block's braces and lines of the operator list stay silent, and so does, in
// a gni file, a keyword of another program of the suite.
TEST(SceneReaderFiles, ALineWithoutAKeywordIsNamed) {
    const std::vector<std::string> base = {
        "TITLE k = (1/2, 0, 0)", "CELL 4.0 5.0 6.0 90 90 90", "BOX -0.1 2.1 -0.1 0.1 -0.1 0.1", "{",
        "LATTICE P",             "K 0.5 0 0",                 "SYMM x,y,z",                     "MSYM u,v,w,0.0",
        "MATOM Fe1 Fe 0 0 0 SCALE 0.5", "SKP 1 1 0 0 2.0 0 0 0 0.0", "}"};
    struct Row {
        std::size_t line;     // 1-based line replaced (0: none)
        std::string text;     // its text
        std::string ext;      // the file's extension
        bool named;
    };
    const std::vector<Row> rows = {
        {0, "", ".qsc", false},
        {2, "CELX 4.0 5.0 6.0 90 90 90", ".qsc", true},
        {3, "BXO -0.1 2.1 -0.1 0.1 -0.1 0.1", ".qsc", true},
        {5, "LATTIXE P", ".qsc", true},
        {7, "SYNM x,y,z", ".qsc", true},
        {8, "MSYN u,v,w,0.0", ".qsc", true},
        {9, "MATON Fe1 Fe 0 0 0 SCALE 0.5", ".qsc", true},
        {10, "SKQ 1 1 0 0 2.0 0 0 0 0.0", ".qsc", true},
        {1, "REMARKS of the author", ".qsc", true},
        // The refinement program's view line.
        {1, "SVIEW 1 0 0", ".qsc", false},
        // The stacking-fault program's own command in its scene file.
        {1, "STACK_VECT 0.1 0.2 0.3", ".qsc", false},
        // Keywords of the suite's other gni readers, in a gni file.
        {1, "QMAX 25.0", ".gni", false},
        {1, "HKLFIL nacl.hkl", ".gni", false},
        {1, "ALGOR_T 0 1 40 5 0.01", ".gni", false},
        {1, "Pattern_1 1.00", ".gni", false},
        // The same word in a scene file is none of its keywords.
        {1, "QMAX 25.0", ".qsc", true},
    };
    for (const Row& r : rows) {
        std::vector<std::string> lines = base;
        if (r.line > 0) lines[r.line - 1] = r.text;
        std::string text;
        for (const std::string& l : lines) text += l + "\n";
        Scratch_Dir dir("latticeview_keywords");
        const std::string file = dir.file("scene" + r.ext);
        Write_File(file, text);
        Reset_Scene();
        std::string why;
        ASSERT_TRUE(Read_Scene_File(file, nullptr, false, &why)) << r.text << ": " << why;
        const std::string named = file + ", line " + std::to_string(r.line) +
                                  ": no keyword of the file begins the line \"" + r.text + "\"";
        if (!r.named) {
            EXPECT_EQ(why.find("no keyword"), std::string::npos) << r.text << ": " << why;
            EXPECT_TRUE(The_Scene().unread_lines.empty()) << r.text;
            continue;
        }
        EXPECT_NE(why.find(named), std::string::npos) << why;
        ASSERT_EQ(The_Scene().unread_lines.size(), 1u) << r.text;
        EXPECT_EQ(The_Scene().unread_lines[0], "line " + std::to_string(r.line) + ": " + r.text);
    }
    // A gni file's molecule blocks: their position, code and atom lines
    // begin with numbers and labels, and the XYZ_FRAME line closes the block;
    // a line after the block that begins with no keyword is named.
    Scratch_Dir dir("latticeview_keywords_mole");
    const std::string file = dir.file("molecules.gni");
    Write_File(file, "Title molecules\nCELL 7.1 8.2 9.3 90 104.5 90\nSPGR P 1 21/c 1\nATOM Fe1 Fe 0.1 0.2 0.3 0.5\n"
                     "MOLE 2 pair F\nN1   N    0.0 0.0 0.0 0 0 0 1.0 1.0\nH1   H    0.1 0.0 0.0 0 0 0 1.0 1.0\n"
                     "  XYZ_FRAME 0.1 0.2 0.3 0.2 0.2 0.3 0.1 0.3 0.3\n"
                     "MOLEX 1 one C\n0.5 0.25 0.75 30 40 50 E N\n0 0 0 0 0 0\nO1 O 0 0 0\n"
                     "HKL_ 1\nATOM O2 O 0.5 0.5 0.5\nO3 O 0.1 0.1 0.1\n");
    Reset_Scene();
    std::string why;
    ASSERT_TRUE(Read_Scene_File(file, nullptr, false, &why)) << why;
    ASSERT_EQ(The_Scene().unread_lines.size(), 1u) << why;
    EXPECT_EQ(The_Scene().unread_lines[0], "line 15: O3 O 0.1 0.1 0.1");
}

TEST(SceneReaderFiles, AFileThatGivesNothingLeavesTheSceneAsItWas) {
    Scratch_Dir dir("latticeview_reader");
    Write_File(dir.file("empty.qsc"), "");
    std::filesystem::create_directory(dir.file("folder.qsc"));
    struct Bad {
        std::string name, why_holds;
        bool continuous;
    };
    const Bad bad[] = {
        {dir.file("missing.qsc"), "does not exist", false},
        {dir.file("missing.qsc"), "does not exist", true},
        {dir.file("folder.qsc"), "is a directory", false},
        {dir.file("empty.qsc"), "is empty", true},
    };
    for (const Bad& b : bad) {
        Reset_Scene();
        Scene& s = The_Scene();
        Quaternion view{};
        ASSERT_TRUE(Read_Scene_File(data_dir + "/nacl.qsc", &view));
        // Settings the first reset of a read would change.
        s.molecule_mode = true;
        s.primitives.arrow_displacement = 0.0;
        const Quaternion kept = view;
        std::string why;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(Read_Scene_File(b.name, &view, b.continuous, &why)) << b.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_NE(why.find(b.name), std::string::npos) << why;
        EXPECT_NE(why.find(b.why_holds), std::string::npos) << why;
        expect_nacl_structure(s);
        EXPECT_EQ(s.bonds.size(), 2u);
        expect_box(s.limits, {-0.1, 1.1, -0.1, 1.1, -0.1, 1.1});
        EXPECT_DOUBLE_EQ(s.polyhedron_distance_limit, 3.0);
        EXPECT_TRUE(s.molecule_mode);
        EXPECT_DOUBLE_EQ(s.primitives.arrow_displacement, 0.0);
        EXPECT_EQ(view, kept);
    }
}

TEST(SceneReaderFiles, ContinuousReadOfAFileThatOpens) {
    Reset_Scene();
    ASSERT_TRUE(Read_Scene_File(data_dir + "/nacl.gni", nullptr, true));
    expect_nacl_structure(The_Scene());
}

TEST(SceneReaderFiles, AReadStartsFromTheResetScene) {
    // A second file without CELL or BKG keeps the cell and the background;
    // its atoms, bonds, box, group and settings replace the first file's.
    Reset_Scene();
    ASSERT_TRUE(Read_Scene_File(data_dir + "/nacl.qsc"));
    Scene& s = The_Scene();
    s.background = {0, 0, 0, 1};
    Scratch_Dir dir("latticeview_reader");
    Write_File(dir.file("next.qsc"), "ATOM O1 O 0.1 0.1 0.1\n");
    ASSERT_TRUE(Read_Scene_File(dir.file("next.qsc")));
    expect_cell(s, {5.6402, 5.6402, 5.6402, 90, 90, 90});
    EXPECT_EQ(s.background, (Rgba{0, 0, 0, 1}));
    ASSERT_EQ(atoms().size(), 1u);
    EXPECT_EQ(atoms()[0]->label, "O1");
    EXPECT_TRUE(bonds().empty());
    expect_box(s.limits, default_box);
    EXPECT_EQ(group_symbol(s), "P 1");
    EXPECT_DOUBLE_EQ(s.polyhedron_distance_limit, 1.9);
}

}  // namespace
}  // namespace kestrel::latticeview
