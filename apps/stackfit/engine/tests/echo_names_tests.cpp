// SPDX-License-Identifier: GPL-3.0-or-later
// Output file names in a temporary directory, the model echo against golden
// listings printed by the gfortran run time, the banner's widths and the
// atom-overlap check.
#include <unistd.h>  // for symlink

#include <algorithm>  // for std::find, std::max
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"

namespace kestrel::stackfit::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> read_lines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// A fresh directory per test, made the working directory for its duration.
class Scratch_Directory {
public:
    Scratch_Directory() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("kestrel_echo_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    ~Scratch_Directory() {
        std::error_code ec;
        fs::current_path(old_, ec);
        fs::remove_all(dir_, ec);
    }
    const fs::path& path() const { return dir_; }

private:
    fs::path dir_, old_;
};

void touch(const fs::path& p) { std::ofstream(p) << "x\n"; }

// ============================================================================
// Output names
// ============================================================================

using Output_Name_Tests = Engine_Test;

struct Name_Case {
    const char* input;
    const char* extension;
    bool replace;
    std::vector<std::string> existing;  // files made first ("/" at the end: a directory)
    const char* expected;
};

// The rule: the input name without trailing blanks and without the last
// extension of its file name, then the extension (replace) or the first
// counter from 1 whose name is free.
TEST_F(Output_Name_Tests, NameTable) {
    const Name_Case cases[] = {
        {"model.skf", ".out", true, {}, "model.out"},
        {"model.skf", ".out", true, {"model.out"}, "model.out"},  // replaced by its caller
        {"model.skf", ".out", false, {}, "model1.out"},
        {"model.skf", ".out", false, {"model1.out", "model2.out"}, "model3.out"},
        {"model.skf", ".out", false, {"model2.out"}, "model1.out"},
        {"model.skf", ".dat", false, {"model1.out"}, "model1.dat"},
        {"run.old.skf", ".out", false, {}, "run.old1.out"},
        {"run.old.skf", ".out", true, {}, "run.old.out"},
        {"noext", ".out", false, {}, "noext1.out"},
        // "./m.skf": the stem is m, not the empty text before the first dot.
        {"./m.skf", ".out", false, {}, "./m1.out"},
        {"./m.skf", ".out", true, {}, "./m.out"},
        // A dot in a directory is no end of the stem.
        {"dir.v2/model", ".out", false, {"dir.v2/"}, "dir.v2/model1.out"},
        {"dir.v2/model", ".out", true, {"dir.v2/"}, "dir.v2/model.out"},
        {"dir.v2/model.skf", "_skf.cif", false, {"dir.v2/"}, "dir.v2/model1_skf.cif"},
        {"sub/../model", ".out", false, {"sub/"}, "sub/../model1.out"},
        // A leading dot alone is no extension; a final dot is one.
        {".hidden", ".out", false, {}, ".hidden1.out"},
        {"model.", ".out", true, {}, "model.out"},
        // Trailing blanks of both texts are ignored.
        {"model.skf      ", ".out   ", false, {}, "model1.out"},
        // A directory or another entry of the name keeps it from being used.
        {"model.skf", ".out", false, {"model1.out/"}, "model2.out"},
        // The counter grows to two digits.
        {"model.skf", ".out", false, {"model1.out", "model2.out", "model3.out", "model4.out", "model5.out",
                                      "model6.out", "model7.out", "model8.out", "model9.out"}, "model10.out"},
    };
    for (const Name_Case& c : cases) {
        Scratch_Directory dir;
        for (const std::string& e : c.existing) {
            if (!e.empty() && e.back() == '/')
                fs::create_directories(e);
            else
                touch(e);
        }
        std::string result = "stale";
        bool ok = false;
        Make_Output_Name(c.input, result, c.extension, ok, c.replace);
        EXPECT_TRUE(ok) << c.input << " " << c.extension;
        EXPECT_EQ(result, c.expected) << c.input << " " << c.extension << " replace " << c.replace;
    }
    EXPECT_TRUE(console.empty()) << console_text();
}

// The base of the name up to its first "." (else its first blank, else at
// most 30 characters), a "." and the extension's first word, in a field of
// the result's length, blank-filled. Expected values by hand.
TEST(Name_With_Extension_Tests, NameTable) {
    struct Case {
        std::string name, extension;
        std::size_t length;
        std::string expected;
    };
    const std::string thirty_five(35, 'x');
    const std::vector<Case> cases = {
        {"model.skf", "out", 31, "model.out" + std::string(22, ' ')},
        {"run.old.skf", "dat", 31, "run.dat" + std::string(24, ' ')},    // the first dot
        {"model   ", "prf", 31, "model.prf" + std::string(22, ' ')},    // the first blank
        {"model", "prf", 31, "model.prf" + std::string(22, ' ')},       // neither: the whole name
        {thirty_five, "out", 34, std::string(30, 'x') + ".out"},        // cut to 30 characters
        {"a.b", "sadp two", 31, "a.sadp" + std::string(25, ' ')},       // the extension's first word
        {"a.b", " out", 31, "a." + std::string(29, ' ')},               // no first word
        {".hidden", "out", 31, ".out" + std::string(27, ' ')},          // a dot first: no base
        {"longbase.skf", "out", 10, "longbase.o"},                       // cut to the field
    };
    for (const Case& c : cases) {
        std::string result(c.length, '#');
        Name_With_Extension(c.name, result, c.extension);
        EXPECT_EQ(result, c.expected) << "'" << c.name << "' + '" << c.extension << "'";
    }
}

TEST_F(Output_Name_Tests, DanglingLinkTakesItsName) {
    Scratch_Directory dir;
    ASSERT_EQ(::symlink("nowhere/target", "model1.out"), 0);
    std::string result;
    bool ok = false;
    Make_Output_Name("model.skf", result, ".out", ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(result, "model2.out");
}

// 999 counters and the bare extension all taken: the search ends with a
// failure (it never goes on, nor falls back to ".out" alone).
TEST_F(Output_Name_Tests, FullCounterRangeFails) {
    Scratch_Directory dir;
    touch(".out");
    for (int i = 1; i <= 999; ++i) touch("model" + std::to_string(i) + ".out");
    std::string result = "stale";
    bool ok = true;
    Make_Output_Name("model.skf", result, ".out", ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(result, "");
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0], " => ERROR: No free output file name: 'model1.out' to 'model999.out' all exist");

    // The last free counter is found.
    fs::remove("model999.out");
    console.clear();
    Make_Output_Name("model.skf", result, ".out", ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(result, "model999.out");
    // Replace mode never looks at the files.
    Make_Output_Name("model.skf", result, ".out", ok, true);
    EXPECT_TRUE(ok);
    EXPECT_EQ(result, "model.out");
}

// Names are kept whole: two inputs that agree in their first 31 characters
// get names of their own; a name beyond the system's 255-byte component
// fails with a message instead of giving no name and success.
TEST_F(Output_Name_Tests, LongNames) {
    Scratch_Directory dir;
    const std::string common(31, 'a');
    std::string r1, r2;
    bool ok1 = false, ok2 = false;
    Make_Output_Name(common + "_first.skf", r1, ".out", ok1, true);
    Make_Output_Name(common + "_second.skf", r2, ".out", ok2, true);
    EXPECT_TRUE(ok1 && ok2);
    EXPECT_EQ(r1, common + "_first.out");
    EXPECT_EQ(r2, common + "_second.out");

    // 250 + "1" + ".out" = 255 bytes: the longest name allowed, and it can be created.
    const std::string base250(250, 'b');
    std::string r;
    bool ok = false;
    Make_Output_Name(base250 + ".skf", r, ".out", ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(r, base250 + "1.out");
    EXPECT_TRUE(std::ofstream(r).good());

    // 251 + "1.out" = 256 bytes, and 252 + ".out" = 256 in replace mode.
    for (bool replace : {false, true}) {
        console.clear();
        const std::string base(replace ? 252 : 251, 'c');
        r = "stale";
        ok = true;
        Make_Output_Name(base + ".skf", r, ".out", ok, replace);
        EXPECT_FALSE(ok) << replace;
        EXPECT_EQ(r, "");
        ASSERT_EQ(console.size(), 1u);
        EXPECT_EQ(console[0], " => ERROR: Output file name longer than 255 characters: '" + base +
                                  (replace ? "" : "1") + ".out'");
    }
}

TEST_F(Output_Name_Tests, NoFileNameFails) {
    Scratch_Directory dir;
    for (const char* input : {"", "     ", "dir/", ".", ".."}) {
        console.clear();
        std::string r = "stale";
        bool ok = true;
        Make_Output_Name(input, r, ".out", ok);
        EXPECT_FALSE(ok) << "'" << input << "'";
        EXPECT_EQ(r, "");
        ASSERT_EQ(console.size(), 1u) << input;
        EXPECT_EQ(console[0].rfind(" => ERROR: No input file name to derive an output file name from:", 0), 0u)
            << console[0];
    }
}

// ============================================================================
// Model echo
// ============================================================================

class Dump_Tests : public Engine_Test {
protected:
    // DUMP into a listing on unit 20, as the driver opens it; its lines.
    std::vector<std::string> dump(const std::string& input_name) {
        const fs::path file = fs::temp_directory_path() /
                              ("kestrel_echo_dump_" + std::to_string(::getpid()) + ".out");
        std::string message;
        EXPECT_EQ(core::unit_open(20, file.string(), core::Open_Status::Replace, core::Open_Action::Write, &message),
                  0)
            << message;
        DUMP(input_name, 20);
        EXPECT_EQ(core::unit_close(20), 0);
        std::vector<std::string> lines = read_lines(file);
        fs::remove(file);
        return lines;
    }

    static bool has_line(const std::vector<std::string>& lines, const std::string& l) {
        return std::find(lines.begin(), lines.end(), l) != lines.end();
    }

    // The two atom types of the golden models (values of a data.sfc line).
    static void two_types() {
        Stack_Model& m = model();
        m.n_atom_types = 2;
        m.atom_type_names[0] = "C   ";
        m.atom_type_names[1] = "O   ";
        m.xray_sf_coeffs[0] = {2.31, 20.8439, 1.02, 10.2075, 1.5886, 0.5687, 0.865, 51.6512, 0.2156};
        m.xray_sf_coeffs[1] = {3.0485, 13.2771, 2.2868, 5.7011, 1.5463, 0.3239, 0.867, 32.9089, 0.2508};
        m.neutron_sf[0] = 6.646;
        m.neutron_sf[1] = 5.803;
        m.electron_Z[0] = 6;
        m.electron_Z[1] = 8;
    }

    static void set_atom(int unique, int a, int number, const char* label, int type, Vector3 xyz, double B,
                         double occ) {
        Stack_Model& m = model();
        m.atom_number[unique - 1][a - 1] = number;
        m.atom_label[unique - 1][a - 1] = label;
        m.atom_type_of[unique - 1][a - 1] = type;
        m.atom_xyz[unique - 1][a - 1] = xyz;
        m.atom_B[unique - 1][a - 1] = B;
        m.atom_occupancy[unique - 1][a - 1] = occ;
    }

    // The models of echo_dump_golden.f90, value for value.
    static void powder_model() {
        Stack_Model& m = model();
        const double deg = m.deg_to_rad;
        m.title = "Graphite-like test stack for the listing echo";
        m.num_layer_types = 3;
        m.n_unique = 2;
        two_types();
        m.cell_a = 2.46;
        m.cell_b = 2.46;
        m.cell_c = 6.7;
        m.cell_gamma = 120.0 * deg;
        m.finite_lateral = true;
        m.diameter_a = 250.5;
        m.diameter_b = 1234.567;
        m.radiation_kind = 0;
        m.lambda = 1.5406;
        m.lambda2 = 1.5444;
        m.ratio = 0.5;
        m.point_group_name = Point_Group_Symbol(10);
        m.symmetry_code = 10;
        m.broadening_kind = 3;
        m.broad_u = 0.01;
        m.broad_v = -0.002;
        m.broad_w = 0.003;
        m.broad_x = 0.0f;
        m.broad_Dg = 120.5f;
        m.broad_Dl = 800.25f;
        m.trim_near_origin = true;
        m.unique_of_layer = {1, 1, 2};
        m.existence_prob = {0.5, 0.3, 0.2};
        m.layer_symmetry[0] = 1;
        m.layer_atom_count[0] = 2;
        set_atom(1, 1, 1, "C1", 1, {0.0, 0.0, 0.05}, 0.5, 1.0);
        set_atom(1, 2, 2, "C2", 1, {1.0 / 3.0, 2.0 / 3.0, 0.05}, 0.6, 0.5);
        m.layer_symmetry[1] = 0;
        m.layer_atom_count[1] = 2;
        set_atom(2, 1, 3, "C3", 1, {0.0, 0.0, 0.0}, 1.0, 1.0);
        set_atom(2, 2, 4, "O1", 2, {0.5, 0.25, 0.1}, 1.25, 0.75);
        m.recursive_stacking = true;
        m.infinite_stacking = false;
        m.l_cnt = 12.5f;
        set_transition(1, 1, 0.7, 1.0 / 3.0, 2.0 / 3.0, 0.5);
        set_transition(1, 2, 0.2, 2.0 / 3.0, 1.0 / 3.0, 0.5);
        set_transition(1, 3, 0.1, 0.0, 0.0, 0.55);
        set_transition(2, 1, 0.6, 0.0, 0.0, 0.5);
        set_transition(2, 3, 0.4, -0.125, 0.0, 0.45);
        set_transition(3, 1, 1.0, 0.0, 0.0, 1.0);
        m.FW_11[0][0] = 0.01;
        m.FW_22[0][0] = 0.02;
        m.FW_33[0][0] = 0.003;
        m.FW_12[0][0] = -0.004;
        m.FW_31[0][0] = 0.005;
        m.FW_23[0][0] = 0.006;
        m.FW_33[2][1] = 12.3456;  // transition 2 -> 3
        m.refine_mode = 0;
        m.calculation_kind = 3;
        m.th2_min = 5.0 * deg;
        m.th2_max = 90.0 * deg;
        m.d_theta = 0.5 * 0.02 * deg;
        m.refinement_settings.scale_factor = 0.0125f;
        m.refinement_settings.background_level = 100.0f;
    }

    static void lma_model() {
        Stack_Model& m = model();
        const double deg = m.deg_to_rad;
        m.title = "Explicit random stack, refined";
        m.num_layer_types = 2;
        m.n_unique = 2;
        two_types();
        m.cell_a = 3.0;
        m.cell_b = 4.0;
        m.cell_c = 5.0;
        m.cell_gamma = 90.0 * deg;
        m.finite_lateral = false;
        m.radiation_kind = 1;
        m.lambda = 1.594;
        m.point_group_name = Point_Group_Symbol(-1);
        m.symmetry_code = -1;
        m.tolerance = 0.05;
        m.broadening_kind = 4;
        m.broad_u = 0.1;
        m.broad_v = -0.05;
        m.broad_w = 0.02;
        m.unique_of_layer = {1, 2};
        m.existence_prob = {0.25, 0.75};
        m.layer_atom_count[0] = 1;
        set_atom(1, 1, 7, "O7", 2, {0.125, -0.25, 0.0001}, 2.0, 1.0);
        m.layer_symmetry[1] = 1;
        m.layer_atom_count[1] = 0;
        m.explicit_stacking = true;
        m.seq_random = true;
        m.l_cnt = 60;
        for (int p = 1; p <= 60; ++p) m.layer_sequence[p - 1] = 1 + (p * 7) % 3 / 2;
        set_transition(1, 1, 0.25, 0.0, 0.0, 1.0);
        set_transition(1, 2, 0.75, 0.5, 0.0, 1.0);
        set_transition(2, 1, 0.5, 0.0, 0.5, 1.0);
        set_transition(2, 2, 0.5, 0.0, 0.0, 1.0);
        m.refine_mode = 4;
        Refinement_Settings& s = m.refinement_settings;
        s.boxp_given = true;
        s.BOXP = 0.25f;
        s.CORRMAX = 30;
        s.MAXFUN = 500;
        s.TOL = 0.0001f;
        s.NPRINT = 2;
        s.observed_file = "obs_pattern.dat";
        s.observed_format = "XYSIGMA";
        s.excluded_regions = {{0.0f, 5.0f}, {88.5f, 90.0f}};
    }

    static void local_model() {
        Stack_Model& m = model();
        const double deg = m.deg_to_rad;
        m.title = "";
        m.num_layer_types = 1;
        m.n_unique = 1;
        two_types();
        m.n_atom_types = 1;
        m.cell_a = 2.5;
        m.cell_b = 2.5;
        m.cell_c = 2.04;
        m.cell_gamma = 120.0 * deg;
        m.finite_lateral = true;
        m.diameter_a = 9999.99;
        m.diameter_b = 20000.0;
        m.radiation_kind = 2;
        m.lambda = 0.0251;
        m.point_group_name = Point_Group_Symbol(6);
        m.symmetry_code = 6;
        m.broadening_kind = 0;
        m.unique_of_layer = {1};
        m.existence_prob = {1.0};
        m.layer_atom_count[0] = 1;
        set_atom(1, 1, 12, "C", 1, {0.0, 0.0, 0.0}, 0.0, 1.0);
        m.recursive_stacking = true;
        m.infinite_stacking = true;
        set_transition(1, 1, 1.0, 1.0 / 3.0, 2.0 / 3.0, 1.0);
        m.refine_mode = 3;
        Refinement_Settings& s = m.refinement_settings;
        s.local_optimizer = "SIMPLEX";
        s.MXFUN = 1000;
        s.EPS = 0.001f;
        s.IOUT = 1;
        s.ACC = 1.0e-5f;
        s.observed_file = "x.dat";
        s.observed_format = "FREE";
    }
};

struct Golden_Case {
    const char* fixture;
    void (*build)();
    const char* input_name;
};

// The whole listing of three small models, line for line, against listings
// that gfortran printed from the same values with the same edit descriptors
// (tests/data/echo_dump_golden.f90, command in its header); each fixture was
// read line by line against the layouts of the echo.
TEST_F(Dump_Tests, GoldenListings) {
    const Golden_Case cases[] = {
        {"echo_dump_powder.txt", +[] { powder_model(); }, "tests/powder_model.skf"},
        {"echo_dump_lma.txt", +[] { lma_model(); }, "lma.skf"},
        {"echo_dump_local.txt", +[] { local_model(); }, "local.skf   "},
    };
    for (const Golden_Case& c : cases) {
        Reset_Stack_Model();
        stack_model().console_capture = &console;
        console.clear();
        c.build();
        const std::vector<std::string> want = read_lines(fs::path(STACKFIT_TEST_DATA) / c.fixture);
        ASSERT_GT(want.size(), 50u) << c.fixture;
        const std::vector<std::string> got = dump(c.input_name);
        for (std::size_t k = 0; k < std::max(want.size(), got.size()); ++k) {
            const std::string w = k < want.size() ? want[k] : "<end>";
            const std::string g = k < got.size() ? got[k] : "<end>";
            EXPECT_EQ(g, w) << c.fixture << " line " << k + 1;
        }
        // The model is only read: the coordinates stay fractions.
        EXPECT_FALSE(stack_model().coordinates_in_phases);
    }
}

// Hand-derived lines of the layouts the golden models do not reach.
TEST_F(Dump_Tests, EdgeCases) {
    // No width line when diameter_a reaches 10000, whatever diameter_b is.
    powder_model();
    model().diameter_a = 10000.0;
    model().diameter_b = 500.0;
    std::vector<std::string> l = dump("m.skf");
    for (const std::string& s : l) EXPECT_EQ(s.find("layer characteristic"), std::string::npos) << s;

    // Fixed-width kinds: "(1x,a,3(g12.5))" with one value; g12.5 of 0.25 is
    // F8.5 " 0.25000" and four blanks.
    model().broadening_kind = 1;
    model().FWHM = 0.25;
    l = dump("m.skf");
    EXPECT_TRUE(has_line(l, " Full width half-maximum =  0.25000    "));
    // Lorentzian (u, v, w in 3(2x,f7.3) after 21 blanks).
    model().broadening_kind = 5;
    l = dump("m.skf");
    EXPECT_TRUE(has_line(l, " Lorentzian parameters:    u,       v,       w"));
    EXPECT_TRUE(has_line(l, std::string(21, ' ') + "    0.010   -0.002    0.003"));

    // l_cnt 2.5 rounds away from zero to 3; i5.
    model().l_cnt = 2.5f;
    l = dump("m.skf");
    EXPECT_TRUE(has_line(l, " There are     3 layers along the fault direction"));

    // A streak simulation shows its streak, a selected-area one its plane.
    model().calculation_kind = 1;
    model().adapt_quad = 1;
    model().h_streak = 1;
    model().k_streak = 0;
    model().l0_streak = 0;
    model().l1_streak = 6;
    model().dl_streak = 0.01;
    l = dump("m.skf");
    EXPECT_TRUE(has_line(l, "STREAK    1    1    0    0    6    0.0100"));
    EXPECT_FALSE(has_line(l, " !Selected Area Diffraction Pattern:: i_plane, l_upper, loglin, brightness"));
    model().calculation_kind = 4;
    model().i_plane = 2;
    model().l_upper = 3.5;
    model().loglin = 1;
    model().brightness = 10;
    l = dump("m.skf");
    EXPECT_TRUE(has_line(l, " !Selected Area Diffraction Pattern:: i_plane, l_upper, loglin, brightness"));
    // "SADP", i7, f11.4, i7, f10.4
    EXPECT_TRUE(has_line(l, "SADP      2     3.5000      1   10.0000"));
    EXPECT_TRUE(console.empty()) << console_text();
}

TEST_F(Dump_Tests, InfiniteLateralWidthGoesToBothOutputs) {
    lma_model();
    const std::vector<std::string> l = dump("m.skf");
    EXPECT_TRUE(has_line(l, " Layers are to be treated as having infinite lateral width."));
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0], " => Layers are to be treated as having infinite lateral width.");
}

TEST_F(Dump_Tests, IllegalRadiationLeavesOutEachScatteringBlock) {
    powder_model();
    model().radiation_kind = 7;
    const std::vector<std::string> l = dump("m.skf");
    // One console line per atom (four atoms), no scattering block.
    ASSERT_EQ(console.size(), 4u);
    for (const std::string& s : console) EXPECT_EQ(s, " ERROR: Illegal radiation type in DUMP");
    for (const std::string& s : l) EXPECT_EQ(s.find("scattering factor data"), std::string::npos) << s;
    EXPECT_TRUE(has_line(l, " radiation type = " + std::string("UNKNOWN") + std::string(73, ' ')));
    // The listing goes on with the next atom: all four atom headings.
    int atoms = 0;
    for (const std::string& s : l) atoms += s.rfind(" ATOM number", 0) == 0;
    EXPECT_EQ(atoms, 4);
}

TEST_F(Dump_Tests, UnknownRefineModeEndsTheCalculationBlock) {
    lma_model();
    model().refine_mode = 7;
    const std::vector<std::string> l = dump("m.skf");
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[l.size() - 3], " CALCULATION  ");
    EXPECT_EQ(l[l.size() - 2], "  ");
    EXPECT_EQ(l[l.size() - 1], "  ");
    ASSERT_EQ(console.size(), 2u);  // after the infinite-width line
    EXPECT_EQ(console[1], " ERROR writing *.dmp file: Problem with calculation section");
}

TEST_F(Dump_Tests, SequenceKindsAndCapacity) {
    lma_model();
    model().seq_random = false;
    model().seq_semirandom = true;
    std::vector<std::string> l = dump("m.skf");
    EXPECT_TRUE(has_line(l, " Sequencing is defined SEMIRANDOMLY by Stackfit."));
    model().seq_semirandom = false;
    l = dump("m.skf");
    EXPECT_TRUE(has_line(l, " Sequencing is defined EXPLICITLY by the user."));

    // A count beyond the sequence's 5000 positions prints its number but
    // never reads past them: 200 lines of 25.
    model().l_cnt = 6000;
    for (int p = 0; p < Max_Sequence_Layers; ++p) model().layer_sequence[p] = 1;
    l = dump("m.skf");
    const auto head = std::find(l.begin(), l.end(), " Sequence for 6000 layers is:");
    ASSERT_NE(head, l.end());
    const std::string full = " " + [] {
        std::string s;
        for (int k = 0; k < 25; ++k) s += "  1";
        return s;
    }();
    int lines = 0;
    for (auto it = head + 1; it != l.end() && *it == full; ++it) ++lines;
    EXPECT_EQ(lines, 200);
}

// Layer types 1 and 2 of fundamental layer 1 and type 3 of layer 2 weight
// the layers by 0.5 + 0.3 and 0.2. Layer 1 (centrosymmetric, C occupancies
// 1 and 0.5, each counted twice) holds C 3.0; layer 2 holds C 1.0, O 0.75.
// Average: C 0.8*3 + 0.2*1 = 2.6, O 0.2*0.75 = 0.15, of 2.75 in all:
// 2.6/2.75 = 0.94545 and 0.15/2.75 = 0.05455.
TEST_F(Dump_Tests, CompositionsWeighTheLayers) {
    powder_model();
    std::vector<std::string> l = dump("m.skf");
    const std::string pad(23, ' ');
    EXPECT_TRUE(has_line(l, pad + "C   :   3.00"));
    EXPECT_TRUE(has_line(l, pad + "O   :   0.75"));
    EXPECT_TRUE(has_line(l, pad + "C   : 0.9455"));
    EXPECT_TRUE(has_line(l, pad + "O   : 0.0545"));
    // No weight at all: zeros, not 0/0.
    model().existence_prob = {0.0, 0.0, 0.0};
    l = dump("m.skf");
    EXPECT_TRUE(has_line(l, pad + "C   : 0.0000"));
    EXPECT_TRUE(has_line(l, pad + "O   : 0.0000"));
    // With explicit stacking there is no average at all.
    model().explicit_stacking = true;
    l = dump("m.skf");
    EXPECT_FALSE(has_line(l, " Average crystal composition is:"));
}

// ============================================================================
// Banner
// ============================================================================

using Banner_Tests = Engine_Test;

TEST_F(Banner_Tests, TwentyLinesOf55AndTwoEmpty) {
    Show_Banner();
    ASSERT_EQ(console.size(), 22u);
    for (std::size_t k = 0; k < 20; ++k) EXPECT_EQ(console[k].size(), 55u) << "line " << k + 1 << ": " << console[k];
    EXPECT_EQ(console[20], "");
    EXPECT_EQ(console[21], "");
    const std::string rule = " " + std::string(54, '_');
    const std::string empty(55, ' ');
    for (std::size_t k : {0u, 3u, 4u, 19u}) EXPECT_EQ(console[k], rule) << k + 1;
    for (std::size_t k : {1u, 5u, 8u, 11u, 17u}) EXPECT_EQ(console[k], empty) << k + 1;
    // Centred: 55 - 29 = 26 blanks, 13 each side; 55 - 41 = 14, 7 each; 55 - 35 = 20, 10 each.
    EXPECT_EQ(console[2], std::string(13, ' ') + "_______ Stackfit 2015 _______" + std::string(13, ' '));
    EXPECT_EQ(console[6], std::string(7, ' ') + "A computer program based on Layerwave for" + std::string(7, ' '));
    EXPECT_EQ(console[7], std::string(10, ' ') + "refining faulted layered structures" + std::string(10, ' '));
    EXPECT_EQ(console[9].substr(0, 26), "     Authors of Layerwave:");
    EXPECT_EQ(console[12].substr(0, 25), "     Authors of Stackfit:");
    EXPECT_EQ(console[18], "                   [version: Oct. 2015]                ");
    // The credit lines are the suite's own.
    for (std::size_t k : {10u, 13u, 14u, 15u, 16u})
        EXPECT_NE(console[k].find("Kestrel"), std::string::npos) << console[k];
}

TEST_F(Banner_Tests, UnitGetsTheSameLines) {
    Show_Banner();
    const std::vector<std::string> on_console = console;
    const fs::path file = fs::temp_directory_path() / ("kestrel_echo_banner_" + std::to_string(::getpid()) + ".out");
    ASSERT_EQ(core::unit_open(20, file.string(), core::Open_Status::Replace, core::Open_Action::Write), 0);
    Show_Banner(20);
    ASSERT_EQ(core::unit_close(20), 0);
    EXPECT_EQ(read_lines(file), on_console);
    fs::remove(file);
    EXPECT_EQ(console.size(), 22u);  // nothing more on the console
}

// ============================================================================
// Overlap check
// ============================================================================

using Overlap_Tests = Engine_Test;

struct Overlap_Case {
    const char* name;
    bool centro;
    std::vector<Test_Atom> atoms;
    std::vector<std::string> reports;  // the lines between the heading and the final line
};

// Cell 10 x 10 x 10 A: a difference of 0.009 in a fraction is 0.09 A.
TEST_F(Overlap_Tests, WithinALayer) {
    const std::string close = "          are too close in layer  1";
    const std::string inverted = "          (inverted) are too close in layer  1";
    const Overlap_Case cases[] = {
        {"0.09 A apart, 0.6 + 0.5", false, {{"C1", 0.5, 0.5, 0.5, 0, 0.6}, {"C2", 0.509, 0.5, 0.5, 0, 0.5}},
         {" WARNING: Atom C2   (number   2) and atom C1   (number   1)", close,
          " Their combined occupancy is   1.1000    "}},
        {"0.11 A apart in x", false, {{"C1", 0.5, 0.5, 0.5, 0, 0.6}, {"C2", 0.511, 0.5, 0.5, 0, 0.5}}, {}},
        {"0.11 A apart in y", false, {{"C1", 0.5, 0.5, 0.5, 0, 0.6}, {"C2", 0.5, 0.489, 0.5, 0, 0.5}}, {}},
        {"0.11 A apart in z", false, {{"C1", 0.5, 0.5, 0.5, 0, 0.6}, {"C2", 0.5, 0.5, 0.511, 0, 0.5}}, {}},
        {"0.09 A in all three", false, {{"C1", 0.5, 0.5, 0.5, 0, 1}, {"C2", 0.491, 0.509, 0.491, 0, 1}},
         {" WARNING: Atom C2   (number   2) and atom C1   (number   1)", close,
          " Their combined occupancy is   2.0000    "}},
        {"same place, 0.5 + 0.5", false, {{"C1", 0.2, 0.2, 0.2, 0, 0.5}, {"C2", 0.2, 0.2, 0.2, 0, 0.5}}, {}},
        {"0.001 and 0.999 are not wrapped", false, {{"C1", 0.001, 0.5, 0.5, 0, 1}, {"C2", 0.999, 0.5, 0.5, 0, 1}}, {}},
        {"0.999995 folds onto 0", false, {{"C1", 0.0, 0.5, 0.5, 0, 1}, {"C2", 0.999995, 0.5, 0.5, 0, 1}},
         {" WARNING: Atom C2   (number   2) and atom C1   (number   1)", close,
          " Their combined occupancy is   2.0000    "}},
        {"-0.5 folds onto 0.5", false, {{"C1", 0.5, 0.25, 0.5, 0, 1}, {"C2", -0.5, 1.25, 0.5, 0, 1}},
         {" WARNING: Atom C2   (number   2) and atom C1   (number   1)", close,
          " Their combined occupancy is   2.0000    "}},
        {"atom on the centre meets its image", true, {{"O", 0, 0, 0, 0, 1}},
         {" WARNING: Atom O    (number   1) and atom O    (number   1)", inverted,
          " Their combined occupancy is   2.0000    "}},
        {"half an atom on the centre", true, {{"O", 0, 0, 0, 0, 0.5}}, {}},
        // The image of C2 (-0.3 -> 0.7) lies 0.09 A from C1 at 0.709, and
        // the image of C1 (0.291) as far from C2: two reports.
        {"image of another atom", true, {{"C1", 0.709, 0.5, 0.0, 0, 1}, {"C2", 0.3, 0.5, 0.0, 0, 1}},
         {" WARNING: Atom C2   (number   2) and atom C1   (number   1)", inverted,
          " Their combined occupancy is   2.0000    ",
          " WARNING: Atom C1   (number   1) and atom C2   (number   2)", inverted,
          " Their combined occupancy is   2.0000    "}},
    };
    for (const Overlap_Case& c : cases) {
        Reset_Stack_Model();
        stack_model().console_capture = &console;
        console.clear();
        set_cell(10, 10, 10, 90);
        model().num_layer_types = 1;
        model().unique_of_layer[0] = 1;
        set_layer(1, c.atoms, c.centro);
        Check_Overlap();
        std::vector<std::string> want = {" => Checking for conflicts in atomic positions . . ."};
        want.insert(want.end(), c.reports.begin(), c.reports.end());
        if (c.reports.empty()) want.push_back(" => No overlap of atoms has been detected");
        EXPECT_EQ(console, want) << c.name;
    }
}

TEST_F(Overlap_Tests, HundredFirstReportEndsTheCheck) {
    // 15 atoms at one place: 105 pairs, each reported (occupancy 2).
    set_cell(10, 10, 10, 90);
    std::vector<Test_Atom> atoms(15, Test_Atom{"C", 0.5, 0.5, 0.5, 0, 1});
    model().num_layer_types = 2;
    model().unique_of_layer = {1, 2};
    set_layer(1, atoms);
    // A layer-pair warning that the early end skips.
    set_layer(2, {{"O", 0, 0, 0.4, 0, 1}});
    model().layer_top_z = {0.5, 0.4};
    model().layer_bottom_z = {0.5, 0.4};
    model().transition_on[1][0] = true;
    set_transition(1, 2, 1.0, 0, 0, 0.0);
    Check_Overlap();
    ASSERT_EQ(console.size(), 1u + 3u * 101u + 1u);
    // "(1x,a,i5)" with " => WARNING: Number of errors exceeds ": two leading blanks.
    EXPECT_EQ(console.back(), "  => WARNING: Number of errors exceeds   100");
    // Pairs in order: atom 1 with 2..15 (14), atom 2 with 3..15 (13), ...,
    // atom 11 (4): 99; atom 12 with 13 and 14 are the 100th and 101st.
    EXPECT_EQ(console[console.size() - 4], " WARNING: Atom C    (number  14) and atom C    (number  12)");
    for (const std::string& s : console) EXPECT_EQ(s.find("extend into"), std::string::npos);
}

// Layer type j reaches into type i when (Rz - top(i) + bottom(j)) c <= -0.1 A.
TEST_F(Overlap_Tests, BetweenLayers) {
    struct Case {
        double rz;
        bool on;
        bool warned;
    };
    // c = 10, top of layer 1 0.3, bottom of layer 2 -0.3: reach = (Rz - 0.6) * 10.
    const Case cases[] = {
        {0.591, true, false},  // -0.09 A
        {0.589, true, true},   // -0.11 A
        {0.5, true, true},     // -1 A
        {0.5, false, false},   // no such transition
        {0.7, true, false},
    };
    for (const Case& c : cases) {
        Reset_Stack_Model();
        stack_model().console_capture = &console;
        console.clear();
        set_cell(10, 10, 10, 90);
        Stack_Model& m = model();
        m.num_layer_types = 2;
        m.unique_of_layer = {1, 2};
        set_layer(1, {{"C1", 0, 0, 0.3}, {"C2", 0.5, 0.5, 0.0}});
        set_layer(2, {{"O1", 0, 0, -0.3}, {"O2", 0.5, 0.5, 0.0}});
        m.layer_top_z = {0.3, 0.0};
        m.layer_bottom_z = {0.0, -0.3};
        set_transition(1, 2, 1.0, 0, 0, c.rz);
        set_transition(2, 1, 1.0, 0, 0, 1.0);
        m.transition_on[1][0] = c.on;
        m.transition_on[0][1] = true;
        // A transition of a type to itself is never tested.
        set_transition(1, 1, 0.0, 0, 0, -5.0);
        m.transition_on[0][0] = true;
        Check_Overlap();
        std::vector<std::string> want = {" => Checking for conflicts in atomic positions . . ."};
        if (c.warned) want.push_back(" WARNING: Atoms from layer  2 extend into layer  1");
        // A layer reaching into the next is an overlap: no line saying none.
        if (!c.warned) want.push_back(" => No overlap of atoms has been detected");
        EXPECT_EQ(console, want) << c.rz << " " << c.on;
    }
}

}  // namespace
}  // namespace kestrel::stackfit::testing
