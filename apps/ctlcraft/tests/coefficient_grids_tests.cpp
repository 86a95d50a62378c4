// SPDX-License-Identifier: GPL-3.0-or-later
// The Laue-class coefficient grids: the columns, headings and spare pairs a
// model code gives each grid (tables written out by hand from the dialog's
// description and, for the size harmonics, from the control-file reader's
// description of the size lines), the list entries of each code, and the
// label check: for every model the grid's headings are the words the
// engine's writer prints above the values of their slots in a saved job,
// the engine's reader takes each slot back, and the cycle's listing tables
// name the same coefficients in the same order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/engine/cycle/profile_family_tables.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "parameters/coefficient_grids.hpp"
#include "parameters/microstructure_dialog.hpp"
#include "shell/editor.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
using Strings = std::vector<std::string>;

// The headings of a grid's value columns (1, 3, ...).
Strings headings(int grid) {
    Strings out;
    const int n = static_cast<int>(gui::Grid_Columns(grid).size());
    for (int col = 1; col <= n; col += 2) out.push_back(gui::Grid_Column_Label(grid, col));
    return out;
}

std::vector<int> read_only_columns(int grid) {
    std::vector<int> out;
    const int n = static_cast<int>(gui::Grid_Columns(grid).size());
    for (int col = 1; col <= n; ++col)
        if (gui::Grid_Cell_State(grid, col, 1) == gui::Cell_State::Read_Only) out.push_back(col);
    return out;
}

class CoefficientGrids : public ::testing::Test {
protected:
    void SetUp() override {
        gui::Gui_Start_Headless("");
        Register_Microstructure_Dialog();
        gui::WDialogLoad(Microstructure_Dialog);
        gui::WDialogSelect(Quartic_Page);
        gui::WGridRows(Quartic_Grid, 1);
        gui::WDialogSelect(Harmonic_Page);
        gui::WGridRows(Harmonic_Grid, 1);
    }
    void TearDown() override { gui::Gui_End(); }
};

const Strings S_Triclinic{"S_400", "S_040", "S_004", "S_220", "S_202", "S_022", "S_211", "S_121",
                          "S_112", "S_310", "S_301", "S_130", "S_103", "S_013", "S_031"};

// The quartic grid by code: its columns, headings (spare pairs headed by
// one blank), read-only columns and the entry of list 1392.
TEST_F(CoefficientGrids, QuarticStrainGridByCode) {
    struct Row {
        int code, columns;
        Strings heads;
        std::vector<int> read_only;
        int entry;
    };
    const Strings hex{"S_400", "S_004", "S_112", " "};
    const Row rows[] = {
        {1, 30, S_Triclinic, {}, 1},
        {2, 18, {"S_400", "S_040", "S_004", "S_220", "S_202", "S_022", "S_121", "S_301", "S_103"}, {}, 2},
        {-2, 18, {"S_400", "S_040", "S_004", "S_220", "S_202", "S_022", "S_112", "S_310", "S_130"}, {}, 3},
        {3, 12, {"S_400", "S_040", "S_004", "S_220", "S_202", "S_022"}, {}, 4},
        {4, 8, {"S_400", "S_004", "S_220", "S_202"}, {}, 5},
        {5, 8, {"S_400", "S_004", "S_220", "S_202"}, {}, 6},
        {6, 8, {"S_400", "S_004", "S_112", "S_211"}, {}, 7},
        {7, 8, {"S_400", "S_004", "S_112", "S_211"}, {}, 8},
        {8, 8, hex, {7, 8}, 9},
        {9, 8, hex, {7, 8}, 10},
        {10, 8, hex, {7, 8}, 11},
        {11, 8, hex, {7, 8}, 12},
        {12, 8, hex, {7, 8}, 13},
        // Code 13 then code 3: the grid grows to 12 columns, every one open.
        {13, 8, {"S_400", "S_220", " ", " "}, {5, 6, 7, 8}, 14},
        {3, 12, {"S_400", "S_040", "S_004", "S_220", "S_202", "S_022"}, {}, 4},
        {14, 8, {"S_400", "S_220", " ", " "}, {5, 6, 7, 8}, 15},
        // A code after a spare pair opens it again.
        {4, 8, {"S_400", "S_004", "S_220", "S_202"}, {}, 5},
    };
    gui::WDialogSelect(Quartic_Page);
    for (const Row& r : rows) {
        SCOPED_TRACE("code " + std::to_string(r.code));
        Set_Quartic_Strain_Grid(r.code);
        EXPECT_EQ(static_cast<int>(gui::Grid_Columns(Quartic_Grid).size()), r.columns);
        EXPECT_EQ(headings(Quartic_Grid), r.heads);
        EXPECT_EQ(read_only_columns(Quartic_Grid), r.read_only);
        EXPECT_EQ(gui::WDialogGetOption(Quartic_List), r.entry);
        EXPECT_EQ(Quartic_Code_Of_Entry(r.entry), r.code);
        EXPECT_EQ(Quartic_Laue_Items()[static_cast<std::size_t>(r.entry - 1)],
                  (Strings{"-1", "1 2/m 1", "1 1 2/m", "mmm", "4/m", "4/mmm", "-3R", "-3mR", "-3", "-3m1", "-31m",
                           "6/m", "6/mmm", "m3", "m3m"}[static_cast<std::size_t>(r.entry - 1)]));
    }
    // Codes outside the table change nothing; a code twice keeps the columns.
    const std::size_t calls = gui::Headless_Record().size();
    for (int code : {0, -1, 15, 101}) Set_Quartic_Strain_Grid(code);
    EXPECT_EQ(gui::Headless_Record().size(), calls);
    Set_Quartic_Strain_Grid(4);
    int column_sets = 0;
    for (std::size_t i = calls; i < gui::Headless_Record().size(); ++i)
        if (gui::Headless_Record()[i].find("WGridColumns") != std::string::npos) ++column_sets;
    EXPECT_EQ(column_sets, 0);
    EXPECT_EQ(Quartic_Laue_Items().size(), 16u);
    EXPECT_EQ(Quartic_Laue_Items().back(), "");
    EXPECT_EQ(Quartic_Code_Of_Entry(16), 0);
}

// The harmonic size grid by code, headed as the control-file reader names
// the size lines' coefficients (Y00 Y20 Y22+ Y22- Y40 Y42+, then Y42- Y44+
// Y44- for model 15); m3m, 6/mmm and 4/mmm give the code of the class before
// them, which shows that class.
TEST_F(CoefficientGrids, HarmonicSizeGridByCode) {
    struct Row {
        int code;
        Strings heads;
        int entry;
    };
    const Row rows[] = {
        {22, {"Y00", "Y20", "Y21+", "Y21-", "Y22+", "Y22-"}, 1},
        {15, {"Y00", "Y20", "Y22+", "Y22-", "Y40", "Y42+", "Y42-", "Y44+", "Y44-"}, 2},
        {16, {"Y00", "Y20", "Y40", "Y43-", "Y60", "Y63", "Y66+"}, 3},
        {17, {"K00", "K41", "K61", "K62", "K81"}, 4},
        {18, {"Y00", "Y20", "Y22+", "Y40", "Y42+", "Y44+"}, 6},
        {19, {"Y00", "Y20", "Y40", "Y60", "Y66+", "Y66-"}, 7},
        {20, {"Y00", "Y20", "Y40", "Y43+", "Y43-"}, 9},
        {21, {"Y00", "Y20", "Y40", "Y44+", "Y44-", "Y60", "Y64+", "Y64-"}, 10},
    };
    gui::WDialogSelect(Harmonic_Page);
    for (const Row& r : rows) {
        SCOPED_TRACE("code " + std::to_string(r.code));
        Dialog_Spherical_Harmonics(r.code);
        EXPECT_EQ(static_cast<int>(gui::Grid_Columns(Harmonic_Grid).size()), 2 * static_cast<int>(r.heads.size()));
        EXPECT_EQ(headings(Harmonic_Grid), r.heads);
        EXPECT_EQ(gui::WDialogGetOption(Harmonic_List), r.entry);
    }
    const int codes[] = {22, 15, 16, 17, 17, 18, 19, 19, 20, 21, 21, 0};
    for (int e = 1; e <= 12; ++e) EXPECT_EQ(Harmonic_Code_Of_Entry(e), codes[e - 1]) << e;
    EXPECT_EQ(Harmonic_Laue_Items()[4], "m3m");
    const std::size_t calls = gui::Headless_Record().size();
    for (int code : {0, 14, 23, -15}) Dialog_Spherical_Harmonics(code);
    EXPECT_EQ(gui::Headless_Record().size(), calls);
}

// The shift grid by class: 1 1 2/m has 26 columns, its fifth coefficient
// D4_400 at block position 7 (slot 70) and its last D4_130 at position 15;
// m3m three coefficients at positions 1, 7, 8 and a blank read-only pair.
TEST_F(CoefficientGrids, ShiftGridByClass) {
    gui::Gui_End();
    gui::Gui_Start_Headless("");
    gui::Register_Dialog({Shift_Laue_Page, "General Shift Formulation",
                          {{Shift_Laue_Grid, gui::Field_Kind::Grid, "", 0, 0, Coefficient_Pairs(6, "(F12.5)")}}});
    gui::WDialogLoad(Shift_Laue_Page);
    gui::WGridRows(Shift_Laue_Grid, 1);
    struct Row {
        int code, columns;
        Strings heads;
        std::vector<int> positions;
        std::vector<int> read_only;
    };
    const Row rows[] = {
        {101, 42, {"D2_200", "D2_020", "D2_002", "D2_011", "D2_101", "D2_110", "D4_400", "D4_040", "D4_004", "D4_220",
                   "D4_202", "D4_022", "D4_211", "D4_121", "D4_112", "D4_310", "D4_301", "D4_130", "D4_103", "D4_013",
                   "D4_031"},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}, {}},
        {-102, 26, {"D2_200", "D2_020", "D2_002", "D2_110", "D4_400", "D4_040", "D4_004", "D4_220", "D4_202", "D4_022",
                    "D4_112", "D4_310", "D4_130"},
         {1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {}},
        {102, 26, {"D2_200", "D2_020", "D2_002", "D2_101", "D4_400", "D4_040", "D4_004", "D4_220", "D4_202", "D4_022",
                   "D4_121", "D4_301", "D4_103"},
         {1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {}},
        {103, 18, {"D2_200", "D2_020", "D2_002", "D4_400", "D4_040", "D4_004", "D4_220", "D4_202", "D4_022"},
         {1, 2, 3, 7, 8, 9, 10, 11, 12}, {}},
        {104, 12, {"D2_200", "D2_002", "D4_400", "D4_004", "D4_220", "D4_202"}, {1, 2, 7, 8, 9, 10}, {}},
        {105, 12, {"D2_200", "D2_002", "D4_400", "D4_004", "D4_220", "D4_202"}, {1, 2, 7, 8, 9, 10}, {}},
        {106, 12, {"D2_200", "D2_002", "D4_400", "D4_004", "D4_112", "D4_211"}, {1, 2, 7, 8, 9, 10}, {}},
        {107, 12, {"D2_200", "D2_002", "D4_400", "D4_004", "D4_112", "D4_211"}, {1, 2, 7, 8, 9, 10}, {}},
        {108, 10, {"D2_200", "D2_002", "D4_400", "D4_004", "D4_112"}, {1, 2, 7, 8, 9}, {}},
        {109, 10, {"D2_200", "D2_002", "D4_400", "D4_004", "D4_112"}, {1, 2, 7, 8, 9}, {}},
        {110, 10, {"D2_200", "D2_002", "D4_400", "D4_004", "D4_112"}, {1, 2, 7, 8, 9}, {}},
        {111, 10, {"D2_200", "D2_002", "D4_400", "D4_004", "D4_112"}, {1, 2, 7, 8, 9}, {}},
        {112, 10, {"D2_200", "D2_002", "D4_400", "D4_004", "D4_112"}, {1, 2, 7, 8, 9}, {}},
        {113, 8, {"D2_200", "D4_400", "D4_220", " "}, {1, 7, 8}, {7, 8}},
        {114, 8, {"D2_200", "D4_400", "D4_220", " "}, {1, 7, 8}, {7, 8}},
    };
    const Strings menu{"-1", "1 2/m 1", "1 1 2/m", "mmm", "4/m", "4/mmm", "-3R", "-3mR",
                       "-3H", "-3m1", "-31m", "6/m", "6/mmm", "m3", "m3m"};
    const int codes[] = {101, 102, -102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114};
    for (const Row& r : rows) {
        SCOPED_TRACE("ModS " + std::to_string(r.code));
        Set_Shift_Coefficient_Grid(r.code);
        EXPECT_EQ(static_cast<int>(gui::Grid_Columns(Shift_Laue_Grid).size()), r.columns);
        EXPECT_EQ(headings(Shift_Laue_Grid), r.heads);
        EXPECT_EQ(read_only_columns(Shift_Laue_Grid), r.read_only);
        std::vector<int> positions;
        for (const Grid_Coefficient& c : Shift_Coefficients(r.code)) positions.push_back(c.slot - 63);
        EXPECT_EQ(positions, r.positions);
    }
    EXPECT_EQ(Shift_Laue_Items(), menu);
    for (int e = 1; e <= 15; ++e) {
        EXPECT_EQ(Shift_Code_Of_Entry(e), codes[e - 1]) << e;
        EXPECT_EQ(Shift_Entry_Of_Code(codes[e - 1]), e) << e;
    }
    EXPECT_EQ(Shift_Code_Of_Entry(0), 0);
    const std::size_t calls = gui::Headless_Record().size();
    for (int code : {0, 100, 115, -101, 1}) Set_Shift_Coefficient_Grid(code);
    EXPECT_EQ(gui::Headless_Record().size(), calls);
}

// ---- The label check against the engine's writer, reader and listing ---------------

// Every model of the three families with its grid's coefficients.
struct Model {
    enum Family { Quartic, Harmonic, Shift } family;
    int code;
    std::vector<Grid_Coefficient> coefficients() const {
        switch (family) {
            case Quartic: return Quartic_Strain_Coefficients(code);
            case Harmonic: return Harmonic_Size_Coefficients(code);
            default: return Shift_Coefficients(code);
        }
    }
    std::string name() const {
        return std::string(family == Quartic ? "Strain-Model " : family == Harmonic ? "Size-Model " : "ModS ") +
               std::to_string(code);
    }
};

std::vector<Model> every_model() {
    std::vector<Model> m;
    for (int c : {-2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}) m.push_back({Model::Quartic, c});
    for (int c = 15; c <= 22; ++c) m.push_back({Model::Harmonic, c});
    for (int c : {101, 102, -102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114})
        m.push_back({Model::Shift, c});
    return m;
}

// The distinct value of coefficient j: 0.777 + 0.001 j, exact in every
// format the writer uses (5 or 6 decimals) and met nowhere else in kcl.pcr.
float coefficient_value(std::size_t j) { return 0.777f + 0.001f * static_cast<float>(j); }

// The words of a comment line, up to a word opening with "(" (the class
// named after the labels).
Strings comment_words(const std::string& line) {
    std::istringstream in(line.substr(1));
    Strings w;
    std::string word;
    while (in >> word && word[0] != '(') w.push_back(word);
    return w;
}

TEST(CoefficientLabels, GridHeadingsAreTheWritersWordsAndTheReaderTakesEverySlot) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("ctlcraft_labels_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    gui::Gui_Start_Headless("");
    for (const Model& model : every_model()) {
        SCOPED_TRACE(model.name());
        const std::vector<Grid_Coefficient> coeffs = model.coefficients();
        ASSERT_FALSE(coeffs.empty());
        Editor& ed = editor();
        ed.job = std::make_unique<engine::Engine_Job>();
        Set_Job_Code(std::string(CTLCRAFT_DATA) + "/kcl");
        ASSERT_TRUE(Load_Pcr_Job());
        engine::Engine_State& s = ed.job->state;
        engine::Phase_Control& pc = s.r.phase[0];
        float* v = s.r.phase_params[0].ref().Par_Value[0].data();
        float* c = s.r.phase_params[0].ref().Par_Code[0].data();
        switch (model.family) {
            case Model::Quartic: pc.Str = 1; pc.Strain_Model = model.code; break;
            case Model::Harmonic: pc.Str = 0; pc.Size_Model = model.code; break;
            case Model::Shift: pc.Sol = 1; pc.More = 1; pc.ModS = model.code; break;
        }
        for (std::size_t j = 0; j < coeffs.size(); ++j) {
            v[coeffs[j].slot - 1] = coefficient_value(j);
            c[coeffs[j].slot - 1] = 0.0f;
        }
        const std::string code = (dir / "labels").string();
        ASSERT_TRUE(Write_Job_File(code));

        // The writer: the word of the comment line above each value.
        std::vector<std::string> lines;
        {
            std::ifstream in(code + ".pcr");
            for (std::string l; std::getline(in, l);) lines.push_back(l);
        }
        Strings found(coeffs.size());
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i].empty() || lines[i][0] != '!' || lines[i + 1].empty() || lines[i + 1][0] == '!') continue;
            const Strings words = comment_words(lines[i]);
            std::istringstream values(lines[i + 1]);
            double x = 0.0;
            for (std::size_t k = 0; values >> x; ++k)
                for (std::size_t j = 0; j < coeffs.size(); ++j)
                    if (std::fabs(x - coefficient_value(j)) < 5e-6 && k < words.size()) found[j] = words[k];
        }
        for (std::size_t j = 0; j < coeffs.size(); ++j) {
            const std::string label(coeffs[j].label);
            // A word is its label, or its label with a stray "+" that the
            // file's comment of size model 21 carries ("Y64-+").
            EXPECT_TRUE(found[j] == label || found[j] == label + "+")
                << "slot " << coeffs[j].slot << ": grid " << label << ", writer \"" << found[j] << "\"";
        }

        // The reader: every labelled slot back with its value.
        ed.job = std::make_unique<engine::Engine_Job>();
        Set_Job_Code(code);
        ASSERT_TRUE(Load_Pcr_Job());
        const float* back = ed.job->state.r.phase_params[0].get().Par_Value[0].data();
        for (std::size_t j = 0; j < coeffs.size(); ++j)
            EXPECT_FLOAT_EQ(back[coeffs[j].slot - 1], coefficient_value(j)) << coeffs[j].label;
        const engine::Phase_Control& back_pc = ed.job->state.r.phase[0];
        EXPECT_EQ(model.family == Model::Quartic   ? back_pc.Strain_Model
                  : model.family == Model::Harmonic ? back_pc.Size_Model
                                                    : back_pc.ModS,
                  model.code);
    }
    gui::Gui_End();
    std::filesystem::remove_all(dir);
}

// The cycle's listing tables name the same shift and quartic strain
// coefficients, slot for slot.
TEST(CoefficientLabels, TheListingTablesNameTheSameCoefficients) {
    for (const Model& model : every_model()) {
        if (model.family == Model::Harmonic) continue;
        SCOPED_TRACE(model.name());
        std::vector<std::pair<std::string, int>> listed;
        auto add = [&](std::string_view header, int first) {
            std::istringstream in{std::string(header)};
            std::string w;
            int slot = first;
            while (in >> w)
                if (w != "=>") listed.emplace_back(w, slot++);
        };
        if (model.family == Model::Shift)
            for (const auto& l : engine::Shift_Form_Lines(model.code)) add(l.Header, l.First_Slot);
        else
            for (const auto& g : engine::Strain_Coefficient_Groups(model.code)) add(g.Summary_Header, g.First_Slot);
        std::vector<std::pair<std::string, int>> grid;
        for (const Grid_Coefficient& c : model.coefficients()) grid.emplace_back(std::string(c.label), c.slot);
        EXPECT_EQ(grid, listed);
    }
}

}  // namespace
