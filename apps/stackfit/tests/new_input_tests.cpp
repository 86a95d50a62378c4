// SPDX-License-Identifier: GPL-3.0-or-later
// The refined input "_new.skf": the codes rebuilt from numbers and
// multipliers, the layout of the written lines (code columns, equivalence
// lines of two- and three-digit layers, the STRUCTURAL extras, lists that go
// on over further lines, asterisks, widened counts, quoted file names), the
// refusal of an unknown broadening, and the round trip: a model read from a
// file, set up in the engine and written reads back to the same record, and
// a second writing of it is byte-identical.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "driver.hpp"
#include "engine.hpp"
#include "input_syntax.hpp"
#include "result_files.hpp"
#include "scratch_name.hpp"
#include "section_readers.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"

namespace kestrel::stackfit {
namespace {

namespace fs = std::filesystem;

constexpr int New_Input_Unit = 27;

std::string blanks(std::size_t n) {
    return std::string(n, ' ');
}

class New_Input_Tests : public ::testing::Test {
  protected:
    void SetUp() override {
        Reset_Stack_Model();
        Reset_Input_State();
        console.clear();
        stack_model().console_capture = &console;
        scratch = fs::path(::testing::TempDir()) / testing::scratch_name("stackfit_new_input_");
        fs::remove_all(scratch);
        fs::create_directories(scratch);
    }
    void TearDown() override {
        stack_model().console_capture = nullptr;
        core::unit_close(New_Input_Unit, false);
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }

    // A one-layer model of one carbon atom, recursive and infinitely thick,
    // as the engine holds it after the set-up (positions in phase units),
    // with the settings of an LMA run.
    void base_model() {
        Stack_Input& in = stack_input();
        Stack_Model& m = stack_model();
        Run_Settings& run = run_settings();
        in.title = "A test model";
        in.rad_type = 0;
        in.lambda1 = 1.5406f;
        in.broad_type = 3;
        in.Scale_Factor = 1.0f;
        in.sym_tolerance = 0.01f;
        in.n_types = 1;
        in.n_actual = 1;
        in.atom_count[0] = 1;
        in.recursive = true;
        in.inf_thick = true;
        m.broad_u = 0.01;
        m.broad_v = -0.005;
        m.broad_w = 0.005;
        m.broad_x = 0.1f;
        m.broad_Dg = 5000;
        m.broad_Dl = 4000;
        m.cell_a = m.cell_b = 2.5;
        m.cell_c = 2.0;
        m.cell_gamma = 2.0 * std::numbers::pi / 3.0;
        m.point_group_name = "-1          ";
        m.num_layer_types = 1;
        m.n_unique = 1;
        m.layer_is_new = {true};
        m.layer_equal_to = {0};
        m.layer_atom_count[0] = 1;
        m.atom_label[0][0] = "C   ";
        m.atom_number[0][0] = 1;
        m.atom_xyz[0][0] = {0, 0, 0};
        m.atom_B[0][0] = 1;
        m.atom_occupancy[0][0] = 1;
        m.coordinates_in_phases = true;
        m.alpha_ij[0][0] = 1;
        m.R_ij[0][0] = {0, 0, 1};
        run.run_mode = 4;
        run.fit_conditions.corr_threshold = 50;
        run.fit_conditions.max_cycles = 200;
        run.fit_conditions.tolerance = 1.0e-5f;
        run.fit_conditions.print_interval = 1;
        run.experimental.pattern_file = "obs.dat";
        run.experimental.pattern_format = "XYSIGMA";
        refinement_tables().global_count = 17;
    }

    // Writes the refined input on a staged unit and returns its lines.
    std::vector<std::string> write_lines(bool* complete = nullptr,
                                         const std::string& name = "model_new.skf") {
        const fs::path path = scratch / name;
        std::string message;
        EXPECT_EQ(core::unit_open_staged(New_Input_Unit, path.string(), &message), 0) << message;
        const bool written = Write_New_Input(stack_input(), New_Input_Unit);
        if (complete) *complete = written;
        EXPECT_EQ(core::unit_close(New_Input_Unit), 0);
        return lines_of(path);
    }

    static std::vector<std::string> lines_of(const fs::path& path) {
        std::ifstream file(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }

    // The index of the first line equal to text (the size when none).
    static std::size_t find_line(const std::vector<std::string>& lines, const std::string& text) {
        return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), text) -
                                        lines.begin());
    }
    // The line after the first line equal to text.
    static std::string line_after(const std::vector<std::string>& lines, const std::string& text) {
        const std::size_t k = find_line(lines, text);
        return k + 1 < lines.size() ? lines[k + 1] : std::string("<none>");
    }
    // The first line that begins with prefix.
    static std::string line_starting(const std::vector<std::string>& lines,
                                     const std::string& prefix) {
        for (const std::string& l : lines)
            if (l.starts_with(prefix)) return l;
        return "<none>";
    }

    std::vector<std::string> console;
    fs::path scratch;
};

// ---- Encoding of the codes ---------------------------------------------------

// Hand-made cases: code = sign(m) (10 n + |m|); a fixed value (number 0,
// multiplier 0) gives 0, number 3 with multiplier 1 gives 31, number 3 with
// -0.5 gives -30.5, number 12 with -1 gives -121, an automatic number kept
// after numbering (number 2, multiplier 1.5) gives 21.5.
TEST_F(New_Input_Tests, EncodingRebuildsTheWrittenCodes) {
    struct Case {
        float multiplier;
        int number;
        float code;
    };
    const Case cases[] = {{0.0f, 0, 0.0f},
                          {1.0f, 3, 31.0f},
                          {-0.5f, 3, -30.5f},
                          {-1.0f, 12, -121.0f},
                          {1.5f, 2, 21.5f}};
    Stack_Input& in = stack_input();
    Refinement_Tables& t = refinement_tables();
    in.n_actual = 2;
    in.atom_count = {1, 2};
    in.n_types = 2;
    t.global_count = 5;
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        t.global_code[k] = cases[k].multiplier;
        t.global_param[k] = static_cast<std::int16_t>(cases[k].number);
        t.atom_code[1][1][k] = cases[k].multiplier;
        t.atom_param[1][1][k] = static_cast<std::int16_t>(cases[k].number);
        t.trans_code[1][0][k + 5] = cases[k].multiplier;
        t.trans_param[1][0][k + 5] = static_cast<std::int16_t>(cases[k].number);
    }
    // Entries outside the walked ranges stay as they are.
    t.global_code[5] = 0.5f;
    t.global_param[5] = 4;
    t.atom_code[2][0][0] = 0.5f;
    t.atom_param[2][0][0] = 4;
    Encode_Refinement_Codes();
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(t.global_code[k], cases[k].code);
        EXPECT_EQ(t.atom_code[1][1][k], cases[k].code);
        EXPECT_EQ(t.trans_code[1][0][k + 5], cases[k].code);
    }
    EXPECT_EQ(t.global_code[5], 0.5f);
    EXPECT_EQ(t.atom_code[2][0][0], 0.5f);
}

// Decoding the written codes and encoding them again gives the codes back.
TEST_F(New_Input_Tests, EncodingUndoesDecoding) {
    const float codes[] = {0.0f, 11.0f, 21.0f, -21.5f, 31.25f, -10.75f, 0.5f};
    Stack_Input& in = stack_input();
    Refinement_Tables& t = refinement_tables();
    in.n_types = 1;
    t.global_count = static_cast<int>(std::size(codes));
    std::copy(std::begin(codes), std::end(codes), t.global_code.begin());
    int highest = 0;
    Decode_Refinement_Codes(highest);
    EXPECT_EQ(highest, 3);
    EXPECT_EQ(t.global_code[3], -1.5f);  // a multiplier now
    Encode_Refinement_Codes();
    for (std::size_t k = 0; k < std::size(codes); ++k) EXPECT_EQ(t.global_code[k], codes[k]) << k;
}

// ---- Layout of the written lines ---------------------------------------------

// The aberrations' codes line: 25 blanks, then three F10.2 fields holding
// 0.00, 31.00 and -30.50 right-justified.
TEST_F(New_Input_Tests, CodesLineCarriesTheEncodedCodes) {
    base_model();
    Refinement_Tables& t = refinement_tables();
    t.global_code[1] = 0.0f;
    t.global_code[2] = 1.0f;
    t.global_param[2] = 3;
    t.global_code[3] = -0.5f;
    t.global_param[3] = 3;
    stack_input().zero_shift = 0.0125f;
    const auto lines = write_lines();
    const std::string values = " Aberrations" + blanks(15) + "    0.0125    0.0000    0.0000";
    EXPECT_EQ(line_starting(lines, " Aberrations"), values);
    EXPECT_EQ(line_after(lines, values), blanks(25) + "      0.00     31.00    -30.50");
}

// Twelve layer types: layer 1 and layer 5 have atoms, the others repeat an
// earlier one. Layers 2 to 9 write both numbers in two columns, layers 10 to
// 12 in three; the equal layers write no LSYM line and no atoms, and layer
// 5 writes the second block of atoms.
TEST_F(New_Input_Tests, EquivalenceLinesOfLayersTenAndAboveUseThreeColumns) {
    base_model();
    Stack_Model& m = stack_model();
    Stack_Input& in = stack_input();
    m.num_layer_types = in.n_types = 12;
    in.n_actual = m.n_unique = 2;
    in.atom_count[1] = 1;
    m.layer_is_new.assign(12, false);
    m.layer_is_new[0] = m.layer_is_new[4] = true;
    m.layer_equal_to = {0, 1, 1, 1, 0, 5, 1, 5, 1, 1, 5, 3};
    m.layer_atom_count[1] = 1;
    m.atom_label[1][0] = "O   ";
    m.atom_number[1][0] = 7;
    m.atom_xyz[1][0] = {0.25 * m.two_pi, 0.5 * m.two_pi, -0.125 * m.two_pi};
    m.atom_B[1][0] = 1.5;
    m.atom_occupancy[1][0] = 0.5;
    m.layer_symmetry[1] = 1;
    for (int i = 0; i < 12; ++i)
        m.alpha_ij[static_cast<std::size_t>((i + 1) % 12)][static_cast<std::size_t>(i)] = 1;
    const auto lines = write_lines();
    EXPECT_NE(find_line(lines, " LAYER 2 = 1"), lines.size());
    EXPECT_NE(find_line(lines, " LAYER 9 = 1"), lines.size());
    EXPECT_NE(find_line(lines, " LAYER 10 =  1"), lines.size());
    EXPECT_NE(find_line(lines, " LAYER 11 =  5"), lines.size());
    EXPECT_NE(find_line(lines, " LAYER 12 =  3"), lines.size());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.starts_with(" LSYM"); }),
              2);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.starts_with(" Atom"); }),
              2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "!Layer symmetry   "), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "!Atom name   number   x         y         z         Biso      Occ  "),
              2);
    // Layer 5's block: its symmetry, then atom O 7 at (0.25, 0.5, -0.125).
    const std::size_t k = find_line(lines, " LAYER     5");
    ASSERT_LT(k + 5, lines.size());
    EXPECT_EQ(lines[k + 1], "!Layer symmetry   ");
    EXPECT_EQ(lines[k + 2], " LSYM   " + std::string("CentroSymmetric") + std::string(65, ' '));
    EXPECT_EQ(lines[k + 3], "");
    EXPECT_EQ(lines[k + 5],
              " Atom O   " + blanks(8) + "7   0.25000   0.50000  -0.12500   1.50000   0.50000");
    EXPECT_EQ(lines[k + 6],
              std::string(19, ' ') + "      0.00      0.00      0.00      0.00      0.00");
    EXPECT_EQ(lines[k + 7], "  ");
    EXPECT_EQ(lines[k + 8], " LAYER 6 = 5");
}

// SpGR is followed by an empty line; the QSC_CMD block by an empty line, a
// comment and an empty line before it and a line of one blank after it.
TEST_F(New_Input_Tests, SpaceGroupAndSceneCommandsHaveTheirFrames) {
    base_model();
    Input_Reader& rd = input_reader();
    rd.aver_spg_given = true;
    rd.aver_spg_symbol = "P 63/m m c          ";
    rd.scene_seq = true;
    rd.scene_cmd_count = 2;
    rd.scene_cmd[0] = "SEQ 1 2 1 2" + std::string(169, ' ');
    rd.scene_cmd[1] = "box 0 0 0";
    const auto lines = write_lines();
    const std::size_t k = find_line(lines, "SpGR P 63/m m c");
    ASSERT_LT(k + 8, lines.size());
    EXPECT_EQ(lines[k - 1], "!    Average Space Group (for Bragg positions in PRF file) ");
    EXPECT_EQ(lines[k - 2], "");
    const std::vector<std::string> after(lines.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                                         lines.begin() + static_cast<std::ptrdiff_t>(k) + 9);
    const std::vector<std::string> expected = {
        "",
        "",
        "!    Latticeview commands ",
        "",
        "QSC_CMD  SEQ 1 2 1 2",
        "QSC_CMD  box 0 0 0",
        " ",
        "!         a            b            c          gamma "};
    EXPECT_EQ(after, expected);
}

// Without a SEQ command no QSC_CMD line is written back.
TEST_F(New_Input_Tests, SceneCommandsWithoutSequenceAreLeftOut) {
    base_model();
    Input_Reader& rd = input_reader();
    rd.scene_cmd_count = 1;
    rd.scene_cmd[0] = "box 0 0 0";
    const auto lines = write_lines();
    EXPECT_EQ(line_starting(lines, "QSC_CMD"), "<none>");
    EXPECT_EQ(find_line(lines, "!    Latticeview commands "), lines.size());
}

// A SPECIFIC sequence of 30 layers, with layers 10 to 12 among them: 25
// numbers of three columns on the first line, the other 5 on the next.
TEST_F(New_Input_Tests, SpecificSequenceGoesOnOverFurtherLines) {
    base_model();
    Stack_Input& in = stack_input();
    Stack_Model& m = stack_model();
    in.recursive = false;
    in.inf_thick = false;
    in.explicit_ = true;
    m.seq_specific = true;
    const int sequence[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12, 11, 10,
                            9, 8, 7, 6, 5, 4, 3, 2, 1, 10, 11, 12, 10, 11, 12};
    std::copy(std::begin(sequence), std::end(sequence), in.layer_sequence.begin());
    in.layer_cnt = 30;
    const auto lines = write_lines();
    const std::size_t k = find_line(lines, " SPECIFIC");
    ASSERT_LT(k + 3, lines.size());
    EXPECT_EQ(lines[k - 1], " EXPLICIT ");
    EXPECT_EQ(lines[k + 1],
              "  1  2  3  4  5  6  7  8  9 10 11 12 12 11 10  9  8  7  6  5  4  3  2  1 10");
    EXPECT_EQ(lines[k + 2], " 11 12 10 11 12");
    EXPECT_EQ(lines[k + 3], "  ");
}

// The reader takes a CalcAverCell list from a single line, so all 28
// entries stand on the line after the count.
TEST_F(New_Input_Tests, AverageCellListStandsOnOneLine) {
    base_model();
    Input_Reader& rd = input_reader();
    rd.calc_avcell = true;
    rd.avcell_count = 28;
    for (int k = 0; k < 28; ++k) rd.avcell_list[static_cast<std::size_t>(k)] = k % 12 + 1;
    rd.avcell_list[28] = rd.avcell_list[0];
    const auto lines = write_lines();
    EXPECT_EQ(line_after(lines, "!    Layers to be stacked to calculate the average cell "),
              "CalcAverCell 28");
    EXPECT_EQ(
        line_after(lines, "CalcAverCell 28"),
        "  1  2  3  4  5  6  7  8  9 10 11 12  1  2  3  4  5  6  7  8  9 10 11 12  1  2  3  4");
}

// Chebyshev coefficients and their codes: values as F12.5, codes as F12.2.
TEST_F(New_Input_Tests, ChebyshevCoefficientsAndCodes) {
    base_model();
    Stack_Input& in = stack_input();
    Refinement_Tables& t = refinement_tables();
    in.bgr_cheb = true;
    in.n_cheb = 3;
    in.cheb_coeff[0] = 120.5f;
    in.cheb_coeff[1] = -30.25f;
    in.cheb_coeff[2] = 4.5f;
    t.global_count = 20;
    t.global_code[17] = 1.0f;
    t.global_param[17] = 9;
    const auto lines = write_lines();
    EXPECT_EQ(line_after(lines, "!Polynomial  Number of coefficients"),
              " BgrCheb" + blanks(10) + " 3");
    EXPECT_EQ(line_after(lines, "!Chebychev Polynomial coefficients"),
              "   120.50000   -30.25000     4.50000");
    EXPECT_EQ(line_after(lines, "   120.50000   -30.25000     4.50000"),
              "       91.00        0.00        0.00");
}

// Thirteen coefficients: eleven to a line (132 columns, all the reader
// keeps of a line), the other two on the next, for the values and the codes.
TEST_F(New_Input_Tests, ChebyshevLinesStayWithinTheLine) {
    base_model();
    Stack_Input& in = stack_input();
    in.bgr_cheb = true;
    in.n_cheb = 13;
    for (int k = 0; k < 13; ++k)
        in.cheb_coeff[static_cast<std::size_t>(k)] = static_cast<float>(k + 1);
    refinement_tables().global_count = 30;
    const auto lines = write_lines();
    const std::size_t k = find_line(lines, "!Chebychev Polynomial coefficients");
    ASSERT_LT(k + 4, lines.size());
    std::string first;
    for (int c = 1; c <= 11; ++c) first += blanks(c < 10 ? 5 : 4) + std::to_string(c) + ".00000";
    EXPECT_EQ(lines[k + 1], first);
    EXPECT_EQ(lines[k + 1].size(), 132u);
    EXPECT_EQ(lines[k + 2], "    12.00000    13.00000");
    std::string codes;
    for (int c = 0; c < 11; ++c) codes += "        0.00";
    EXPECT_EQ(lines[k + 3], codes);
    EXPECT_EQ(lines[k + 4], "        0.00        0.00");
}

// Values too wide for their field fill it with asterisks: an edge of
// 123456 A needs 13 columns in F12.6 and the gamma of 1e9 degrees 13 in
// F12.2; the scale and the tolerance take the G14.6 forms (F10.5 and four
// blanks for 1.0, the exponent form below 0.1).
TEST_F(New_Input_Tests, TooWideValuesBecomeAsterisks) {
    base_model();
    Stack_Model& m = stack_model();
    m.cell_a = 123456.0;
    m.cell_gamma = 1.0e9 / m.rad_to_deg;
    const auto lines = write_lines();
    EXPECT_EQ(line_starting(lines, " Cell"),
              " Cell  ************    2.500000    2.000000************");
    EXPECT_EQ(line_starting(lines, " Tol"), " Tol       0.100000E-04");
    EXPECT_EQ(line_starting(lines, " File"),
              " File  obs.dat" + blanks(13) + "   1.00000    " + "     0.00");
}

// The fit's counts keep their fields when they fit (I4, I4, I2) and are
// written whole after a blank when not: a Maxfun of 20000 is no "****".
TEST_F(New_Input_Tests, FitCountsBeyondTheirFieldsAreWrittenWhole) {
    struct Case {
        int corrmax, maxfun, nprint;
        const char* corrmax_line;
        const char* maxfun_line;
        const char* nprint_line;
    };
    const Case cases[] = {
        {50, 200, 1, " Corrmax      50", " Maxfun      200", " Nprint      1"},
        {40, 9999, 99, " Corrmax      40", " Maxfun     9999", " Nprint     99"},
        {12345, 20000, 150, " Corrmax     12345", " Maxfun      20000", " Nprint      150"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxfun);
        SetUp();
        base_model();
        optim::Fit_Conditions& fit = run_settings().fit_conditions;
        fit.corr_threshold = c.corrmax;
        fit.max_cycles = c.maxfun;
        fit.print_interval = c.nprint;
        const auto lines = write_lines();
        const std::size_t k = find_line(lines, " LMA");
        ASSERT_LT(k + 4, lines.size());
        EXPECT_EQ(lines[k + 1], c.corrmax_line);
        EXPECT_EQ(lines[k + 2], c.maxfun_line);
        EXPECT_EQ(lines[k + 3], " Tol       0.100000E-04");
        EXPECT_EQ(lines[k + 4], c.nprint_line);
    }
}

// The streak's h and k stay apart from the keyword and from each other:
// -10 fills I3, so it is written after a blank.
TEST_F(New_Input_Tests, StreakIndicesStayApart) {
    base_model();
    run_settings().experimental.exp_streak = true;
    stack_model().h_streak = -10;
    stack_model().k_streak = 12;
    auto lines = write_lines();
    EXPECT_EQ(line_starting(lines, "EXPSTREAK"), "EXPSTREAK -10 12");
    SetUp();
    base_model();
    run_settings().experimental.exp_streak = true;
    stack_model().h_streak = 1;
    lines = write_lines();
    EXPECT_EQ(line_starting(lines, "EXPSTREAK"), "EXPSTREAK  1  0");
}

// File names that the reader would split (a blank or a comma separates
// words) or change (a quote) are written between apostrophes, a quote
// inside doubled; other names, paths too, as they are. The background
// pattern's name is right-justified in 20 columns.
TEST_F(New_Input_Tests, FileNamesAreWordsOfFreeFormat) {
    base_model();
    Stack_Input& in = stack_input();
    Run_Settings& run = run_settings();
    run.experimental.pattern_file = "data/obs pattern.xy";
    in.bgr_inter = true;
    run.experimental.bgr_inter_file = "bgr.dat";
    in.bgr_patterns = true;
    in.n_bgr_patterns = 2;
    in.bgr_file[0] = "bgr1.dat";
    in.bgr_hkl_file[0] = "bgr1.hkl";
    in.bgr_file[1] = "../it's.dat";
    in.bgr_scale[0] = 0.25f;
    in.bgr_scale[1] = 0.75f;
    refinement_tables().global_count = 19;
    refinement_tables().global_code[17] = 1.0f;
    refinement_tables().global_param[17] = 5;
    const auto lines = write_lines();
    const std::string file = line_starting(lines, " File");
    EXPECT_EQ(file, " File  'data/obs pattern.xy'" + std::string("   1.00000    ") + "     0.00");
    // The words read back as the name, the scale and the code.
    std::string name(40, ' ');
    float scale = 0, code = -1;
    const core::Fmt_Target targets[] = {&name, &scale, &code};
    EXPECT_EQ(core::list_read(std::string_view(file).substr(5), targets), 0);
    EXPECT_EQ(core::trim(name), "data/obs pattern.xy");
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(code, 0.0f);
    EXPECT_EQ(line_after(lines, "!Linear interpolation"), " BgrInter    bgr.dat" + blanks(13));
    // Name right-justified in 20, scale G18.5 (F14.5 and four blanks), code
    // F10.2, four blanks and the hkl file.
    EXPECT_EQ(
        line_after(lines,
                   "!Pattern file           Filename      Scale factor     code        hkl-file"),
        " BgrPatt    " + blanks(12) + "bgr1.dat" + "       0.25000    " + "     51.00" +
            "    bgr1.hkl");
    EXPECT_EQ(lines.back(), " BgrPatt    " + blanks(6) + "'../it''s.dat'" + "       0.75000    " +
                                "      0.00" + "    ");
}

// Names and commands long enough that the full layout would pass the 132
// characters the reader keeps of a line: those lines take the compact form
// and the file reads back with the names, scales, codes and the command
// whole.
TEST_F(New_Input_Tests, LongNamesAndCommandsStayWithinTheLine) {
    base_model();
    Stack_Input& in = stack_input();
    Run_Settings& run = run_settings();
    Input_Reader& rd = input_reader();
    const std::string dir =
        "/data/beamtime/2026/december/sample_with_a_long_descriptive_name/refinement/";
    run.experimental.pattern_file = dir + "observed_pattern_of_the_sample.xye";  // 110 characters
    run.experimental.bgr_inter_file = dir + "background_points_of_the_sample.bgr";  // 111
    in.bgr_inter = true;
    in.bgr_patterns = true;
    in.n_bgr_patterns = 1;
    in.bgr_file[0] = dir + "background_pattern.dat";  // 98
    in.bgr_hkl_file[0] = "bgr.hkl";
    in.bgr_scale[0] = 0.123456f;
    in.Scale_Factor = 12.5f;
    Refinement_Tables& t = refinement_tables();
    t.global_count = 18;
    t.global_code[0] = 1.0f;
    t.global_param[0] = 1;
    t.global_code[17] = -0.5f;
    t.global_param[17] = 2;
    rd.scene_seq = true;
    rd.scene_cmd_count = 1;
    const std::string command = "SEQ 1 2 " + std::string(112, 'x') + " end";  // 124 characters
    rd.scene_cmd[0] = command;
    const auto lines = write_lines();
    for (const std::string& l : lines) EXPECT_LE(l.size(), 132u) << l;

    Reset_Stack_Model();
    Reset_Input_State();
    stack_model().console_capture = &console;
    bool ok = false;
    Read_Input_File((scratch / "model_new.skf").string(), ok);
    ASSERT_TRUE(ok) << input_reader().read_error_message;
    EXPECT_EQ(run_settings().experimental.pattern_file, dir + "observed_pattern_of_the_sample.xye");
    EXPECT_EQ(run_settings().experimental.bgr_inter_file,
              dir + "background_points_of_the_sample.bgr");
    EXPECT_EQ(stack_input().bgr_file[0], dir + "background_pattern.dat");
    EXPECT_EQ(stack_input().bgr_hkl_file[0], "bgr.hkl");
    EXPECT_EQ(stack_input().Scale_Factor, 12.5f);
    EXPECT_EQ(stack_input().bgr_scale[0], 0.123456f);
    EXPECT_EQ(refinement_tables().global_param[0], 1);
    EXPECT_EQ(refinement_tables().global_code[0], 1.0f);
    EXPECT_EQ(refinement_tables().global_param[17], 2);
    EXPECT_EQ(refinement_tables().global_code[17], -0.5f);
    EXPECT_EQ(core::trim_right(input_reader().scene_cmd[0]), command);
}

// A broadening type the file cannot state: the console says so, the file
// ends after the aberrations' codes and the writer reports it incomplete.
TEST_F(New_Input_Tests, UnknownBroadeningLeavesTheFileIncomplete) {
    base_model();
    stack_input().broad_type = 7;
    bool complete = true;
    const auto lines = write_lines(&complete);
    EXPECT_FALSE(complete);
    ASSERT_FALSE(console.empty());
    EXPECT_EQ(console.back(), " ERROR writing *.sfk file: Problem with instrumental parameters!");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(lines[lines.size() - 2].starts_with(" Aberrations"));
    EXPECT_EQ(lines.back(), std::string(25, ' ') + "      0.00      0.00      0.00");
}

// A fit that diverged leaves values that are not numbers, which the
// reader refuses: the writer reports the file as unusable, with a message.
TEST_F(New_Input_Tests, ValueThatIsNotANumberIsReported) {
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        SetUp();
        base_model();
        if (which == 0) stack_model().broad_u = std::nan("");
        if (which == 1) stack_model().alpha_ij[0][0] = INFINITY;
        if (which == 2) {
            stack_input().bgr_cheb = true;
            stack_input().n_cheb = 2;
            stack_input().cheb_coeff[1] = std::nanf("");
        }
        bool complete = true;
        write_lines(&complete);
        EXPECT_FALSE(complete);
        ASSERT_FALSE(console.empty());
        EXPECT_EQ(console.back(),
                  " => ERROR writing the new input file: the model holds a value that is not a "
                  "finite number");
    }
}

// TRIM stands apart from the last number on a Gaussian and a Lorentzian
// line too: glued to it, the number could not be read.
TEST_F(New_Input_Tests, TrimStandsApartOnEveryBroadening) {
    struct Case {
        int type;
        const char* line;
    };
    const Case cases[] = {
        {3, " Pseudo-Voigt   "},
        {4, "    Gaussian    "},
        {5, "   Lorentzian   "},
    };
    const std::string uvwx = "    0.010000   -0.005000    0.005000    0.100000";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        SetUp();
        base_model();
        stack_input().broad_type = c.type;
        stack_input().trim = true;
        const auto lines = write_lines();
        const std::string size_terms = c.type == 3   ? "    5000.00    4000.00"
                                       : c.type == 4 ? "    5000.00"
                                                     : "    4000.00";
        const std::size_t k = find_line(lines, c.line + uvwx + size_terms + " TRIM");
        ASSERT_LT(k + 1, lines.size());
        EXPECT_TRUE(lines[k + 1].starts_with(std::string(16, ' ') + "        0.00"));
    }
}

// The explicit kinds: the number of layers as F6.1 after the kind's word,
// the SEQ rule as four I5 (none when the block had no rule); a recursive
// crystal of 1500 layers, infinite for the reader, keeps its count and code
// (only the word INFINITE stands without them).
TEST_F(New_Input_Tests, StackingKindsAndTheirCounts) {
    struct Case {
        const char* kind;
        int rule_count;
        std::vector<std::string> expected;  // the lines after "!stacking type"
    };
    const Case cases[] = {
        {"random", 0, {" EXPLICIT ", "!number of layers", " RANDOM  200.0", "  "}},
        {"semirandom",
         1,
         {" EXPLICIT ", "!number of layers", " SEMIRANDOM  200.0", " SEQ    1   40    1    2",
          "  "}},
        {"semirandom", 0, {" EXPLICIT ", "!number of layers", " SEMIRANDOM  200.0", "  "}},
        {"thick", 0, {" RECURSIVE", "!number of layers", "1500.0", "  11.0", "  "}},
        {"infinite", 0, {" RECURSIVE", "!number of layers", " INFINITE", "  "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.rule_count));
        SetUp();
        base_model();
        Stack_Input& in = stack_input();
        Stack_Model& m = stack_model();
        const std::string kind = c.kind;
        m.l_cnt = kind == "thick" ? 1500.0f : kind == "infinite" ? 0.0f : 200.0f;
        in.recursive = kind == "thick" || kind == "infinite";
        in.inf_thick = in.recursive;
        in.explicit_ = !in.recursive;
        m.seq_random = kind == "random";
        m.seq_semirandom = kind == "semirandom";
        in.seq_rule_count = c.rule_count;
        m.seq_rule = {1, 40, 1, 2};
        refinement_tables().global_code[16] = 1.0f;
        refinement_tables().global_param[16] = 1;
        const auto lines = write_lines();
        const std::size_t k = find_line(lines, "!stacking type");
        ASSERT_LT(k + c.expected.size(), lines.size());
        const std::vector<std::string> after(
            lines.begin() + static_cast<std::ptrdiff_t>(k + 1),
            lines.begin() + static_cast<std::ptrdiff_t>(k + 1 + c.expected.size()));
        EXPECT_EQ(after, c.expected);
    }
}

// A unit that is not open takes no record: the writer says the file is
// incomplete.
TEST_F(New_Input_Tests, UnitNotOpenIsReported) {
    base_model();
    EXPECT_FALSE(Write_New_Input(stack_input(), New_Input_Unit));
}

// ---- Lines the reader takes left-adjusted -------------------------------------------

// The written " INFINITE" and " SEQ" lines carry a leading blank; the
// STACKING reader tests their beginning after left-adjusting them.
TEST_F(New_Input_Tests, StackingReaderTakesIndentedInfiniteAndSeqLines) {
    auto stacking = [](const std::vector<std::string>& body) {
        Input_Reader& r = input_reader();
        r.file_lines.clear();
        std::vector<std::string> texts = {"TITLE", "INSTRUMENTAL", "STRUCTURAL", "LAYER 1",
                                          " STACKING"};
        texts.insert(texts.end(), body.begin(), body.end());
        texts.push_back(" TRANSITIONS");
        for (std::string t : texts) {
            t.resize(Input_Line_Length, ' ');
            r.file_lines.push_back(t);
        }
        r.line_count = static_cast<int>(texts.size());
        Check_Sections();
        bool ok = false;
        Read_Stacking(ok);
        return ok;
    };
    stack_input().n_types = 2;
    EXPECT_TRUE(stacking({"!stacking type", " RECURSIVE", "!number of layers", " INFINITE", "  "}));
    EXPECT_TRUE(stack_input().inf_thick);
    Reset_Input_State();
    stack_input().n_types = 2;
    EXPECT_TRUE(stacking({" EXPLICIT ", "!number of layers", " SEMIRANDOM   40.0",
                          " SEQ    1   40    1    2", "  "}));
    EXPECT_TRUE(stack_input().seq_semirandom);
    EXPECT_EQ(stack_input().seq_rule_count, 1);
    EXPECT_EQ(stack_input().seq_rule, (std::array<int, 4>{1, 40, 1, 2}));
}

// ---- The round trip -------------------------------------------------------------------

const fs::path Data_File =
    fs::path(STACKFIT_SOURCE_DIR) / "apps" / "stackfit" / "engine" / "data" / "data.sfc";

// What a reading gives: the record, the refinement tables (numbers and
// multipliers), the reader's STRUCTURAL items and the run's settings.
struct Reading {
    std::unique_ptr<Stack_Input> input = std::make_unique<Stack_Input>(stack_input());
    std::unique_ptr<Refinement_Tables> tables =
        std::make_unique<Refinement_Tables>(refinement_tables());
    std::unique_ptr<Input_Reader> reader = std::make_unique<Input_Reader>(input_reader());
    std::unique_ptr<Run_Settings> run = std::make_unique<Run_Settings>(run_settings());
    int h_streak = stack_model().h_streak, k_streak = stack_model().k_streak;
};

// Element by element, so that a difference names its place
// ("atom_pos[0][1][0]") and nothing else is printed.
template <class T>
struct Is_Sequence : std::false_type {};
template <class T, std::size_t N>
struct Is_Sequence<std::array<T, N>> : std::true_type {};
template <class T>
struct Is_Sequence<std::vector<T>> : std::true_type {};

template <class T>
void expect_same(const T& a, const T& b, const std::string& name) {
    if constexpr (Is_Sequence<T>::value) {
        if (a.size() != b.size()) {
            ADD_FAILURE() << name << ": " << a.size() << " entries against " << b.size();
            return;
        }
        for (std::size_t k = 0; k < a.size(); ++k)
            expect_same(static_cast<const typename T::value_type&>(a[k]),
                        static_cast<const typename T::value_type&>(b[k]),
                        name + "[" + std::to_string(k) + "]");
    } else {
        EXPECT_EQ(a, b) << name;
    }
}
#define SAME(field) expect_same(a.field, b.field, #field)
void expect_same_reading(const Reading& first, const Reading& second) {
    {
        const Stack_Input& a = *first.input;
        const Stack_Input& b = *second.input;
        SAME(rad_type);
        SAME(lambda1);
        SAME(lambda2);
        SAME(ratio);
        SAME(broad_type);
        SAME(cell_a);
        SAME(cell_b);
        SAME(cell_c);
        SAME(cell_gamma);
        SAME(diameter_a);
        SAME(diameter_b);
        SAME(zero_shift);
        SAME(sycos);
        SAME(sysin);
        SAME(U);
        SAME(V);
        SAME(W);
        SAME(profile_extra);
        SAME(x);
        SAME(Dg);
        SAME(Dl);
        SAME(sym_tolerance);
        SAME(bckg_level);
        SAME(laue_symbol);
        SAME(Scale_Factor);
        SAME(n_types);
        SAME(layer_cnt);
        SAME(laue_index);
        SAME(n_actual);
        SAME(n_items);
        SAME(max_atoms);
        SAME(seq_rule_count);
        SAME(n_bgr_patterns);
        SAME(n_cheb);
        SAME(recursive);
        SAME(explicit_);
        SAME(finite_width);
        SAME(inf_thick);
        SAME(trim);
        SAME(bgr_patterns);
        SAME(bgr_inter);
        SAME(bgr_cheb);
        SAME(atom_name);
        SAME(bgr_file);
        SAME(bgr_hkl_file);
        SAME(layer_symmetry);
        SAME(atom_number);
        SAME(layer_sequence);
        SAME(layer_actual);
        SAME(atom_count);
        SAME(item_param);
        SAME(item_mult);
        SAME(atom_pos);
        SAME(atom_biso);
        SAME(atom_occ);
        SAME(layer_high_z);
        SAME(layer_low_z);
        SAME(trans_alpha);
        SAME(trans_vector);
        SAME(trans_fw);
        SAME(cheb_coeff);
        SAME(bgr_scale);
        SAME(item_value);
        SAME(param_value);
        SAME(title);
        EXPECT_EQ(a.layer_is_new, b.layer_is_new) << "layer_is_new";
        SAME(layer_equal_to);
        SAME(seq_random);
        SAME(seq_semirandom);
        SAME(seq_specific);
        SAME(seq_rule);
    }
    {
        const Refinement_Tables& a = *first.tables;
        const Refinement_Tables& b = *second.tables;
        SAME(global_value);
        SAME(global_code);
        SAME(global_param);
        SAME(global_count);
        SAME(atom_value);
        SAME(atom_code);
        SAME(atom_param);
        SAME(trans_value);
        SAME(trans_code);
        SAME(trans_param);
    }
    {
        const Input_Reader& a = *first.reader;
        const Input_Reader& b = *second.reader;
        SAME(use_aberrations);
        SAME(aver_spg_symbol);
        SAME(aver_spg_given);
        SAME(aver_cell_parameters);
        SAME(aver_cell_given);
        SAME(calc_avcell);
        SAME(avcell_count);
        SAME(avcell_list);
        SAME(scene_cmd);
        SAME(scene_cmd_count);
        SAME(scene_seq);
    }
    {
        const Run_Settings& a = *first.run;
        const Run_Settings& b = *second.run;
        SAME(run_mode);
        SAME(replace_files);
        SAME(fit_conditions.limit_changes);
        SAME(fit_conditions.corr_threshold);
        SAME(fit_conditions.max_cycles);
        SAME(fit_conditions.tolerance);
        SAME(fit_conditions.print_interval);
        SAME(fit_conditions.free_count);
        SAME(fit_parameters.count);
        SAME(fit_parameters.values);
        SAME(fit_parameters.codes);
        SAME(experimental.pattern_file);
        SAME(experimental.pattern_format);
        SAME(experimental.excluded_regions);
        SAME(experimental.exp_streak);
        SAME(experimental.bgr_inter_file);
        SAME(experimental.bgr_inter_mode);
    }
    EXPECT_EQ(first.h_streak, second.h_streak) << "h_streak";
    EXPECT_EQ(first.k_streak, second.k_streak) << "k_streak";
}
#undef SAME

class New_Input_Round_Trip : public New_Input_Tests,
                             public ::testing::WithParamInterface<const char*> {
  protected:
    // A fresh state reads the file; false (with the reader's message) when
    // it does not read.
    ::testing::AssertionResult read(const fs::path& path) {
        Reset_Stack_Model();
        Reset_Input_State();
        console.clear();
        stack_model().console_capture = &console;
        bool ok = true;
        Read_Input_File(path.string(), ok);
        if (ok) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << path << ": " << input_reader().read_error_message;
    }

    // The engine as a refinement run has it when the writer is called: the
    // model transferred, the observed range (5 to 90 degrees in steps of
    // 0.02, as a pattern gives it), the scattering factors, probabilities,
    // drawn sequence, set-up with its symmetry check, and the coordinates
    // turned into phases.
    ::testing::AssertionResult set_up_engine() {
        Stack_Model& m = stack_model();
        m.scattering_file_name = Data_File.string();
        Model_To_Engine(stack_input());
        m.th2_min = 5.0 * m.deg_to_rad;
        m.th2_max = 90.0 * m.deg_to_rad;
        m.d_theta = 0.5 * 0.02 * m.deg_to_rad;
        m.spectrum_points = 4251;
        m.sequence_seed_fixed = true;
        m.sequence_seed = 86;
        const bool ok = Read_Scattering_Factors() && Set_Up_Engine();
        if (!ok) {
            auto failure = ::testing::AssertionFailure() << "engine set-up failed:";
            for (const std::string& line : console) failure << "\n" << line;
            return failure;
        }
        Coordinates_To_Phases();
        return ::testing::AssertionSuccess();
    }

    static std::string bytes_of(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream s;
        s << file.rdbuf();
        return s.str();
    }
};

// Each fixture, read and set up as a refinement run leaves it, is written;
// the written file reads back to the same record, tables and settings
// field by field; set up again and written a second time it gives the
// same bytes.
TEST_P(New_Input_Round_Trip, WrittenFileReadsBackAndWritesTheSameBytes) {
    const fs::path fixture = fs::path(STACKFIT_TEST_DATA) / GetParam();
    ASSERT_TRUE(read(fixture));
    ASSERT_TRUE(set_up_engine());
    const Reading original;
    bool complete = false;
    const std::vector<std::string> written = write_lines(&complete, "first_new.skf");
    ASSERT_TRUE(complete);

    // The writing leaves the model and its tables as they were: written
    // again at once, the file is the same.
    write_lines(&complete, "repeated_new.skf");
    EXPECT_EQ(bytes_of(scratch / "first_new.skf"), bytes_of(scratch / "repeated_new.skf"));

    ASSERT_TRUE(read(scratch / "first_new.skf"));
    const Reading again;
    expect_same_reading(original, again);

    ASSERT_TRUE(set_up_engine());
    write_lines(&complete, "second_new.skf");
    ASSERT_TRUE(complete);
    EXPECT_EQ(bytes_of(scratch / "first_new.skf"), bytes_of(scratch / "second_new.skf"));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, New_Input_Round_Trip,
                         ::testing::Values("new_input_specific.skf", "new_input_recursive.skf",
                                           "new_input_semirandom.skf", "new_input_thick.skf"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = fs::path(info.param).stem().string();
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// The written file of the twelve-layer fixture holds what the round trip
// is about: the equivalence lines of layers 10 to 12 in three columns, the
// sequence with its layers of two digits apart over two lines, the Maxfun
// of 20000 and the Nprint of 150 written whole, the path as it was given.
TEST_F(New_Input_Round_Trip, TwelveLayerFileHoldsTheWideFields) {
    ASSERT_TRUE(read(fs::path(STACKFIT_TEST_DATA) / "new_input_specific.skf"));
    ASSERT_TRUE(set_up_engine());
    const auto lines = write_lines();
    EXPECT_NE(find_line(lines, " LAYER 10 =  1"), lines.size());
    EXPECT_NE(find_line(lines, " LAYER 11 =  3"), lines.size());
    EXPECT_NE(find_line(lines, " LAYER 12 =  7"), lines.size());
    EXPECT_EQ(line_after(lines, " SPECIFIC"),
              "  1  2  3  4  5  6  7  8  9 10 11 12 12 11 10  9  8  7  6  5  4  3  2  1 10");
    EXPECT_EQ(line_starting(lines, " Maxfun"), " Maxfun      20000");
    EXPECT_EQ(line_starting(lines, " Nprint"), " Nprint      150");
    EXPECT_EQ(line_starting(lines, " File"),
              " File  data/obs_pattern.dat" + std::string("   1.25000    ") + "   111.00");
    EXPECT_EQ(line_starting(lines, " Symm"), " Symm  -1              2.0000");
}

}  // namespace
}  // namespace kestrel::stackfit
