// SPDX-License-Identifier: GPL-3.0-or-later
// The stacked crystal's files: the scene, CIF and VESTA files of two models
// read from their input files equal the golden files (checked line by line
// against the layout by hand; tools/apps/stackfit_scene_check.py parses the
// golden CIF files with gemmi and compares their atoms with a numpy
// re-stacking of the models), and the command lines' edge cases and faults
// on variations of the first model's QSC_CMD lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver.hpp"
#include "engine.hpp"
#include "kestrel/core/units.hpp"
#include "result_files.hpp"
#include "scratch_name.hpp"
#include "section_readers.hpp"
#include "stack_input.hpp"

namespace kestrel::stackfit {
namespace {

namespace fs = std::filesystem;

const fs::path Data = fs::path(STACKFIT_TEST_DATA);
constexpr int Scene_Unit = 28;

std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> file_lines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    for (const auto& l : lines)
        if (l == line) return true;
    return false;
}

class Scene_Files_Tests : public ::testing::Test {
protected:
    void SetUp() override {
        old_dir = fs::current_path();
        dir = fs::temp_directory_path() / testing::scratch_name("stackfit_scene_");
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
    }
    void TearDown() override {
        stack_model().console_capture = nullptr;
        fs::current_path(old_dir);
        fs::remove_all(dir);
    }

    // Reads a model as the run does (record, engine, coordinates as phases)
    // and names the run's results after "name".
    void load(const std::string& model, const std::string& name = "scene") {
        Reset_Stack_Model();
        Reset_Input_State();
        bool ok = false;
        Read_Input_File((Data / model).string(), ok);
        ASSERT_TRUE(ok) << input_reader().read_error_message;
        Model_To_Engine(stack_input());
        Coordinates_To_Phases();
        Run_Settings& run = run_settings();
        run.replace_files = true;
        run.base_name = name;
        run.model_name = name + ".skf";
        run.listing_name = name + "7.out";
        run.listing_stem = name + "7";
    }
    // Replaces the model's QSC_CMD lines (as the reader stores them).
    void commands(const std::vector<std::string>& lines) {
        Input_Reader& r = input_reader();
        r.scene_cmd_count = static_cast<int>(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            r.scene_cmd[i] = lines[i];
            r.scene_cmd[i].resize(Scene_Command_Length, ' ');
        }
        r.scene_seq = true;
    }
    // The scene written on a unit opened as the main program opens it, over
    // a scene of an earlier run; a scene refused is discarded, as the main
    // program discards it (written false).
    std::vector<std::string> write(const std::string& qsc = "scene.qsc") {
        console.clear();
        std::ofstream(qsc) << Earlier_Scene << "\n";
        stack_model().console_capture = &console;
        EXPECT_EQ(core::unit_open_staged(Scene_Unit, qsc), 0);
        written = Write_Stack_Scene(Scene_Unit);
        EXPECT_EQ(core::unit_close(Scene_Unit, written), 0);
        stack_model().console_capture = nullptr;
        return file_lines(qsc);
    }
    static constexpr const char* Earlier_Scene = "the scene of an earlier run";
    bool written = false;
    bool printed(const std::string& line) const { return has_line(console, line); }

    fs::path old_dir, dir;
    std::vector<std::string> console;
};

// ---- The two models against their golden files ---------------------------------

struct Golden_Case {
    const char* model;
    const char* stem;
};

class Scene_Golden_Tests : public Scene_Files_Tests, public ::testing::WithParamInterface<Golden_Case> {};

TEST_P(Scene_Golden_Tests, FilesEqualTheGoldenFiles) {
    const Golden_Case& c = GetParam();
    load(c.model, c.stem);
    write(std::string(c.stem) + ".qsc");
    for (const char* ending : {".qsc", "_skf.cif", "_skf.vesta"}) {
        const std::string name = std::string(c.stem) + ending;
        ASSERT_TRUE(fs::exists(name)) << name;
        // KESTREL_UPDATE_GOLDEN=1 rewrites the golden files (inspect them
        // by hand before keeping them).
        if (std::getenv("KESTREL_UPDATE_GOLDEN"))
            fs::copy_file(name, Data / name, fs::copy_options::overwrite_existing);
        EXPECT_EQ(file_text(name), file_text(Data / name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Models, Scene_Golden_Tests,
                         ::testing::Values(Golden_Case{"scene_default.skf", "scene_default"},
                                           Golden_Case{"scene_commands.skf", "scene_commands"}),
                         [](const auto& info) { return std::string(info.param.stem).substr(6); });


// ---- Edge cases of the stacking, by hand ------------------------------------------

// The default model: sequence 1 2 1 2, alpha(2->1) = 0, alpha(1->2) = 0.7,
// alpha(2->2) = 1. The pair (2, 1) at positions 2-3 is impossible, so the
// third layer goes; the new pairs (1, 2), (2, 2) are possible: 1 2 2.
TEST_F(Scene_Files_Tests, ImpossibleStackingDropsTheLayerAfterIt) {
    load("scene_default.skf");
    write();
    EXPECT_TRUE(printed(" => The sequence has been modified by eliminating impossible stacking (alpha < 0.0001)! "
                        "Check your QSC_COMMAND SEQ lines!"));
    EXPECT_TRUE(printed(" => The final number of layers is:   3"));
    EXPECT_TRUE(printed(" => The effective sequence is the following:"));
    EXPECT_TRUE(printed("    SEQ:   1  2  2"));
    // Layer 1 (two atoms, centrosymmetric) gives 4 atoms, each layer 2 one.
    EXPECT_TRUE(printed(" => Number of layers and atoms for Latticeview:     3    6"));
}

// Positions by hand, default initial vector r0 = (0, 0, 0.25): the stack is
// 0.25 + R(1->2)z + R(2->2)z + 0.25 = 0.25 + 0.8 + 0.9 + 0.25 = 2.2 layer
// cells high, c' = 2.2 x 7 = 15.4. The first layer's Si (1/3, 2/3, 0.1)
// sits at z = (0.25 + 0.1)/2.2 = 0.159091, its image at (-1/3, -2/3, -0.1)
// + r0 -> (2/3, 1/3, 0.15/2.2 = 0.068182); O at x = -0.25 ends at 0.75, its
// image at 0.25; the label of the image carries "c".
TEST_F(Scene_Files_Tests, PositionsOfTheDefaultStack) {
    load("scene_default.skf");
    const auto lines = write();
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(lines[4], "CELL      5.00000     5.00000    15.40000    90.00000    90.00000   120.00000");
    EXPECT_EQ(lines[5], "box -1.30 1.30  -1.30 1.30 -0.1 1.1");
    EXPECT_TRUE(has_line(lines, "Atom SI1_1_1         SI       0.33333     0.66667     0.15909"));
    EXPECT_TRUE(has_line(lines, "Atom SI1_1_1c         SI      0.66667     0.33333     0.06818"));
    EXPECT_TRUE(has_line(lines, "Atom O2_1_1          O        0.75000     0.50000     0.18182"));
    EXPECT_TRUE(has_line(lines, "Atom O2_1_1c          O       0.25000     0.50000     0.04545"));
}

// The commands model: BOX becomes the box line as stored and, from the
// character after BOX, the VESTA bound; it is not among the viewer
// commands, STACK_VECT is. The ";" after the closing quote cuts the line,
// the one inside the quotes does not; the text after it keeps its blanks to
// the 180th character (180 - 14 = 166 characters). CONN Si O with POLY Si
// gives P = 1 and "POLYS  1".
TEST_F(Scene_Files_Tests, CommandLinesOfTheScene) {
    load("scene_commands.skf");
    const auto lines = write();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[5], "BOX -0.5 1.5 -0.5 1.5 -0.1 1.1");
    const std::vector<std::string> tail(lines.end() - 6, lines.end());
    EXPECT_EQ(tail[0], "STACK_VECT 0.1 0.2 0.3");
    EXPECT_EQ(tail[1], "CONN Si O 0.0 1.9");
    EXPECT_EQ(tail[2], "POLY Si");
    EXPECT_EQ(tail[3], "title \"a; b\" ");
    EXPECT_EQ(tail[4], " rotate 30" + std::string(156, ' '));
    EXPECT_EQ(tail[5], "background white");
    const auto vesta = file_lines("scene_skf.vesta");
    EXPECT_TRUE(has_line(vesta, " -0.5 1.5 -0.5 1.5 -0.1 1.1"));
    EXPECT_TRUE(has_line(vesta, "  1  Si  O   0.0 1.9  0  1  1  0  1"));
    EXPECT_EQ(vesta.back(), "POLYS  1");
}

// More CONN lines than the scene has atoms (one): every bond line is kept;
// P is 1 for the bonds from an element with polyhedra (O), 0 for Si. A
// bond line is E1 in two columns, two blanks, E2 and its blank, two
// blanks, the distances.
TEST_F(Scene_Files_Tests, BondLinesBeyondTheAtomCount) {
    load("scene_default.skf");
    commands({"SEQ 1 2", "CONN O O 0.0 2.5", "CONN O Si 0.0 1.8", "CONN Si Si 0.0 3.1", "POLY O"});
    write();
    EXPECT_TRUE(printed(" => Number of layers and atoms for Latticeview:     1    1"));
    const auto vesta = file_lines("scene_skf.vesta");
    const std::vector<std::string> bonds = {"  1  O   O   0.0 2.5  0  1  1  0  1",
                                            "  2  O   Si   0.0 1.8  0  1  1  0  1",
                                            "  3  Si  Si   0.0 3.1  0  1  0  0  1"};
    auto at = std::find(vesta.begin(), vesta.end(), "SBOND");
    ASSERT_NE(at, vesta.end());
    ASSERT_GE(vesta.end() - at, 5);
    EXPECT_EQ(std::vector<std::string>(at + 1, at + 4), bonds);
    EXPECT_EQ(*(at + 4), "  0 0 0 0");
    EXPECT_EQ(vesta.back(), "POLYS  1");
}

// ---- Faults of the command lines ------------------------------------------------

struct Fault_Case {
    const char* name;
    std::vector<std::string> commands;
    std::vector<std::string> messages;  // console lines that must appear
    std::size_t scene_lines;            // lines of the scene file
    bool cif;                           // CIF and VESTA files written
};

class Scene_Fault_Tests : public Scene_Files_Tests, public ::testing::WithParamInterface<Fault_Case> {};

TEST_P(Scene_Fault_Tests, RefusedOrHarmless) {
    const Fault_Case& c = GetParam();
    load("scene_default.skf");
    commands(c.commands);
    const auto lines = write();
    for (const std::string& m : c.messages) EXPECT_TRUE(printed(m)) << m;
    EXPECT_EQ(fs::exists("scene_skf.cif"), c.cif);
    EXPECT_EQ(fs::exists("scene_skf.vesta"), c.cif);
    if (c.scene_lines == 0) {
        // Refused: no scene, the earlier one as it was.
        EXPECT_FALSE(written);
        EXPECT_EQ(lines, std::vector<std::string>{Earlier_Scene});
        return;
    }
    EXPECT_TRUE(written);
    EXPECT_EQ(lines.size(), c.scene_lines);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3], "SPACEG  P 1");
}

const std::string Read_Failure = " => Error reading the sequence of layers! No QSC file will be generated ...";
std::string Line_Named(const std::string& command) {
    return " => The line: QSC_CMD " + command + " (an earlier QSC file is left as it was)";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Scene_Fault_Tests,
    ::testing::Values(
        // Fewer types than the count, a count or a type that does not read:
        // no scene (scene_lines 0: the earlier one stays), the line named.
        Fault_Case{"ShortSequence", {"SEQ 3 1 2"}, {Read_Failure, Line_Named("SEQ 3 1 2")}, 0, false},
        Fault_Case{"NegativeCount", {"SEQ -1 1"}, {Read_Failure, Line_Named("SEQ -1 1")}, 0, false},
        Fault_Case{"TypeNotANumber",
                   {"BOX 0 1 0 1 0 1", "SEQ 8 1 2 1 2 1 2 1 2x"},
                   {Read_Failure, Line_Named("SEQ 8 1 2 1 2 1 2 1 2x")},
                   0, false},
        // Types outside 1..2 are refused like an unreadable sequence.
        Fault_Case{"TypeAboveRange",
                   {"SEQ 3 1 3 2"},
                   {" => The layer type 3 of a SEQ line is not one of the 2 layer types of the model", Read_Failure,
                    Line_Named("SEQ 3 1 3 2")},
                   0, false},
        Fault_Case{"TypeZero",
                   {"SEQ 2 0 1"},
                   {" => The layer type 0 of a SEQ line is not one of the 2 layer types of the model", Read_Failure},
                   0, false},
        // SEQ beyond the 16 characters searched: no layers, no atoms; the
        // scene has its cell (height 0.25 + 0.25 = 0.5 cells), box and
        // blank line; the command holds "seq" and is not copied.
        Fault_Case{"EmptySequence",
                   {"label of the crystal SEQ 2 1 2"},
                   {" => Number of layers and atoms for Latticeview:     0    0",
                    " => The stacked layers hold no atoms: no CIF or VESTA file is written"},
                   7, false},
        // An unreadable initial vector: the default, two messages; one
        // layer 2 atom: header (4), cell, box, atom, blank, the copied
        // STACK_VECT command.
        Fault_Case{"UnreadableStackVector",
                   {"STACK_VECT 0.1 x", "SEQ 1 2"},
                   {" => Error reading the initial stacking vector for QSC...",
                    "    Taking the default value: [0.0, 0.0, 0.25] "},
                   9, true},
        // A SEQ line that would pass 1000 layers ends the command pass: the
        // BOX line after it is not read (the default box), the sequence so
        // far (1 2: 4 + 1 atoms) is used: header (4), cell, box, 5 atoms,
        // blank and "color red" ("SEQ" and "BOX" lines are not copied).
        Fault_Case{"SequenceBeyondCapacity",
                   {"SEQ 2 1 2", "SEQ 999 1", "BOX 0 1 0 1 0 1", "color red"},
                   {" => WARNING: the QSC sequence holds at most 1000 layers; the QSC_CMD lines from the one "
                    "beyond it on are not read",
                    " => Number of layers and atoms for Latticeview:     2    5"},
                   13, true},
        // A stack of no positive height (one layer, r0 z = -1 twice: v =
        // -2) cannot be a cell: no scene.
        Fault_Case{"NoPositiveHeight",
                   {"STACK_VECT 0 0 -1", "SEQ 1 2"},
                   {" => The stacked layers have no positive height (  -2.00000 cells)! No QSC file will be "
                    "generated ..."},
                   0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The capacity case writes the default box, as the command pass ended
// before the BOX line; the VESTA file looks for BOX in every command line
// on its own and takes its bound from it.
TEST_F(Scene_Files_Tests, CommandPassEndsAtTheCapacity) {
    load("scene_default.skf");
    commands({"SEQ 2 1 2", "SEQ 999 1", "BOX 0 1 0 1 0 1"});
    const auto lines = write();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[5], "box -1.30 1.30  -1.30 1.30 -0.1 1.1");
    EXPECT_TRUE(has_line(file_lines("scene_skf.vesta"), " 0 1 0 1 0 1"));
}

// ---- Names -------------------------------------------------------------------------

// Without REPLACE_FILES the files take the listing's numbered stem.
TEST_F(Scene_Files_Tests, NumberedStemWithoutReplace) {
    load("scene_default.skf");
    run_settings().replace_files = false;
    write("scene7.qsc");
    EXPECT_TRUE(fs::exists("scene7_skf.cif"));
    EXPECT_TRUE(fs::exists("scene7_skf.vesta"));
    EXPECT_FALSE(fs::exists("scene_skf.cif"));
    EXPECT_TRUE(has_line(file_lines("scene7_skf.vesta"), "scene7_skf.cif"));
}

// A model in another directory: the files beside it, the VESTA project
// importing the CIF file by its own name (it lies beside the project).
TEST_F(Scene_Files_Tests, ModelInAnotherDirectory) {
    load("scene_default.skf", "runs/scene");
    fs::create_directories("runs");
    write("runs/scene.qsc");
    EXPECT_TRUE(fs::exists("runs/scene_skf.cif"));
    const auto vesta = file_lines("runs/scene_skf.vesta");
    auto at = std::find(vesta.begin(), vesta.end(), "IMPORT_STRUCTURE");
    ASSERT_NE(at, vesta.end());
    ASSERT_NE(at + 1, vesta.end());
    EXPECT_EQ(*(at + 1), "scene_skf.cif");
}

// A new scene replaces the files of an earlier run as a whole.
TEST_F(Scene_Files_Tests, EarlierFilesReplaced) {
    for (const char* f : {"scene_skf.cif", "scene_skf.vesta"}) std::ofstream(f) << "old\n";
    load("scene_default.skf");
    write();
    EXPECT_EQ(file_text("scene_skf.cif"), file_text(Data / "scene_default_skf.cif"));
    EXPECT_EQ(file_text("scene_skf.vesta").substr(0, 27), "#VESTA_FORMAT_VERSION 3.1.9");
}

}  // namespace
}  // namespace kestrel::stackfit
