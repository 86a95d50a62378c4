// SPDX-License-Identifier: GPL-3.0-or-later
// The scattering-factor reader and the atomic and layer form factors: the
// reader as a user meets it (names in either case, the first matching line,
// comment lines anywhere, the limit of 20 types, missing types with the
// listing of the file's types, fields by radiation, broken and missing files,
// messages whole), and the factors against cctbx and numpy
// (tools/apps/stackfit_form_factor_reference.py) read through the generated
// data.sfc.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine.hpp"
#include "engine_fixture.hpp"
#include "stack_model.hpp"

namespace kestrel::stackfit::testing {
namespace {

const std::string Mini_Sfc = std::string(STACKFIT_TEST_DATA) + "/form_factors_mini.sfc";
const std::string Data_Sfc = STACKFIT_DATA_SFC;

std::string reading_line(const std::string& name) {
    return " => Reading scattering factor datafile'" + name + "'. . .";
}
const std::string Read_In = " => Scattering factor data read in.";
const std::string Read_Error = " => ERROR reading scattering factor data.";

// The scratch directory of this test process, under the test's temporary
// directory; the fixture removes it after every test.
std::string scratch_dir() {
    return ::testing::TempDir() + "stackfit_ff_" + std::to_string(::getpid()) + "/";
}

// A file of the test's own in the scratch directory.
std::string write_temp(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(scratch_dir());
    const std::string path = scratch_dir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

class Form_Factors : public Engine_Test {
protected:
    void TearDown() override {
        Engine_Test::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(scratch_dir(), ignored);
    }
    // One fundamental layer per entry of labels (atoms at the origin), each
    // its own layer type; radiation and data file set.
    bool read(const std::vector<std::vector<std::string>>& labels, int radiation, const std::string& file) {
        Stack_Model& m = model();
        for (std::size_t u = 0; u < labels.size(); ++u) {
            std::vector<Test_Atom> atoms;
            for (const auto& l : labels[u]) atoms.push_back({l});
            set_layer(static_cast<int>(u) + 1, atoms);
            m.unique_of_layer[u] = static_cast<int>(u) + 1;
        }
        m.num_layer_types = static_cast<int>(labels.size());
        m.radiation_kind = radiation;
        m.scattering_file_name = file;
        return Read_Scattering_Factors();
    }
    // The type number (1-based) of a name among the collected types; 0: none.
    int type_of(const std::string& name) const {
        for (int t = 0; t < model().n_atom_types; ++t)
            if (model().atom_type_names[static_cast<std::size_t>(t)] == name) return t + 1;
        return 0;
    }
    double ff(const std::string& name, double Q2) {
        Atom_Form_Factors(Q2);
        return model().type_ff[static_cast<std::size_t>(type_of(name) - 1)];
    }
};

// ---- Reading the data file --------------------------------------------------

TEST_F(Form_Factors, NamesMatchInEitherCaseAndTheFirstLineWins) {
    // The model's "c" and "C" are one type "C   "; the file's lower-case "c"
    // line comes before a "C" line with other values and wins; "fe+3" in the
    // model matches "Fe+3" in the file. The comment lines before and inside
    // the table are skipped.
    ASSERT_TRUE(read({{"c", "O", "fe+3"}, {"C", "FE+3"}}, Radiation_Xray, Mini_Sfc));
    EXPECT_EQ(console, (std::vector<std::string>{reading_line(Mini_Sfc), Read_In}));
    const Stack_Model& m = model();
    ASSERT_EQ(m.n_atom_types, 3);
    EXPECT_EQ(m.atom_type_names[0], "C   ");
    EXPECT_EQ(m.atom_type_names[1], "O   ");
    EXPECT_EQ(m.atom_type_names[2], "FE+3");
    EXPECT_EQ(m.atom_type_of[0][0], 1);
    EXPECT_EQ(m.atom_type_of[0][2], 3);
    EXPECT_EQ(m.atom_type_of[1][0], 1);
    EXPECT_EQ(m.atom_type_of[1][1], 3);
    // a1 + a2 + a3 + a4 + c of the "c" line: 2.31 + 1.02 + 1.5886 + 0.865 +
    // 0.2156 = 5.9992 (the "C" line would give 9).
    EXPECT_NEAR(ff("C   ", 0.0), 5.9992, 1e-12);
    // Fe+3: 11.1764 + 7.3863 + 3.3948 + 0.0724 + 0.9707 = 23.0006.
    EXPECT_NEAR(ff("FE+3", 0.0), 23.0006, 1e-12);
}

TEST_F(Form_Factors, FieldsByRadiation) {
    // "NB" has a blank neutron field, "NL" letters there; "ID" writes its
    // numbers without a decimal point (last six digits decimals: a1
    // "1500000" = 1.5, c "1 000000" with an inner blank = 1.0), with an
    // exponent (b1 2.5E+00) and blank (a2 = 0), neutron 1.25 and Z 3.
    struct Case {
        const char* label;
        int radiation;
        bool ok;
    };
    const Case cases[] = {
        {"NB", Radiation_Xray, true},     {"NB", Radiation_Neutron, true},  {"NB", Radiation_Electron, true},
        {"NL", Radiation_Xray, true},     {"NL", Radiation_Neutron, false}, {"NL", Radiation_Electron, false},
        {"ID", Radiation_Xray, true},     {"ID", Radiation_Neutron, true},  {"ID", Radiation_Electron, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " radiation " + std::to_string(c.radiation));
        Reset_Stack_Model();
        console.clear();
        model().console_capture = &console;
        const bool ok = read({{c.label}}, c.radiation, Mini_Sfc);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(console, (std::vector<std::string>{reading_line(Mini_Sfc), c.ok ? Read_In : Read_Error}));
        if (!ok) continue;
        const Stack_Model& m = model();
        const bool id = std::string(c.label) == "ID";
        if (c.radiation == Radiation_Neutron) {
            EXPECT_EQ(m.neutron_sf[0], id ? 1.25 : 0.0);
        }
        if (c.radiation == Radiation_Electron) {
            EXPECT_EQ(m.electron_Z[0], id ? 3 : 6);
        }
        if (c.radiation != Radiation_Neutron && id) {
            EXPECT_EQ(m.xray_sf_coeffs[0][0], 1.5);
            EXPECT_EQ(m.xray_sf_coeffs[0][1], 2.5);
            EXPECT_EQ(m.xray_sf_coeffs[0][2], 0.0);
            EXPECT_EQ(m.xray_sf_coeffs[0][8], 1.0);
        }
    }
}

TEST_F(Form_Factors, UnreadableNumbersFail) {
    // Non-finite and malformed values of a matched line are no data.
    // The field stands in a1 (columns 5-15).
    for (const char* field : {"        NaN", "   Infinity", "   1.0.0   ", "      1e999", "  --1.0    "}) {
        SCOPED_TRACE(field);
        Reset_Stack_Model();
        console.clear();
        model().console_capture = &console;
        const std::string path = write_temp("bad_number.sfc", "H   " + std::string(field) + std::string(88, ' ') +
                                                                  "   1.000000  1\n");
        EXPECT_FALSE(read({{"H"}}, Radiation_Xray, path));
        EXPECT_EQ(console, (std::vector<std::string>{reading_line(path), Read_Error}));
    }
}

TEST_F(Form_Factors, TwentyTypesAreAcceptedAndATwentyFirstIsRefused) {
    const std::vector<std::string> first = {"H", "He", "Li", "Be", "B", "C", "N", "O", "F", "Ne"};
    std::vector<std::string> second = {"Na", "Mg", "Al", "Si", "P", "S", "Cl", "Ar", "K", "Ca"};
    ASSERT_TRUE(read({first, second}, Radiation_Xray, Data_Sfc));
    EXPECT_EQ(model().n_atom_types, 20);
    EXPECT_EQ(console, (std::vector<std::string>{reading_line(Data_Sfc), Read_In}));

    Reset_Stack_Model();
    console.clear();
    model().console_capture = &console;
    second.push_back("ti");  // the 21st name, in layer 2
    EXPECT_FALSE(read({first, second}, Radiation_Xray, Data_Sfc));
    std::vector<std::string> expected = {reading_line(Data_Sfc),
                                         "  => There are too many types of atoms in layer  2",
                                         " => Atoms recorded so far are:"};
    const char* names[] = {"H   ", "HE  ", "LI  ", "BE  ", "B   ", "C   ", "N   ", "O   ", "F   ", "NE  ",
                           "NA  ", "MG  ", "AL  ", "SI  ", "P   ", "S   ", "CL  ", "AR  ", "K   ", "CA  "};
    for (int t = 0; t < 20; ++t) {
        const std::string number = (t < 9 ? " " : "") + std::to_string(t + 1);
        expected.push_back("        Atom type " + number + "   " + names[t]);
    }
    expected.push_back("  => Maximum number of types allowed is 20");
    EXPECT_EQ(console, expected);
}

TEST_F(Form_Factors, MissingTypesAreReportedEachWithTheListing) {
    // 23 table lines after a header: the listing has lines of 10, 10 and 3
    // entries, and it follows each of the two reports.
    std::string text = "# header line\nH   \n";
    std::vector<std::string> names = {"H   "};
    for (int i = 1; i <= 22; ++i) {
        const std::string n = std::string("T") + (i < 10 ? "0" : "") + std::to_string(i) + " ";
        text += n + "\n";
        names.push_back(n);
    }
    const std::string path = write_temp("listing.sfc", text);
    EXPECT_FALSE(read({{"H", "xx", "YY"}}, Radiation_Neutron, path));
    std::vector<std::string> listing = {" Legal atom types are: "};
    for (std::size_t first = 0; first < names.size(); first += 10) {
        std::string line = "  ";
        for (std::size_t k = first; k < names.size() && k < first + 10; ++k) line += "'" + names[k] + "' ";
        listing.push_back(line);
    }
    ASSERT_EQ(listing.size(), 4u);
    EXPECT_EQ(listing[3], "  'T20 ' 'T21 ' 'T22 ' ");
    std::vector<std::string> expected = {reading_line(path)};
    for (const char* missing : {"XX  ", "YY  "}) {
        expected.push_back(std::string("  => ERROR: Data for atom '") + missing + "' NOT FOUND IN FILE '" + path + "'");
        expected.insert(expected.end(), listing.begin(), listing.end());
    }
    EXPECT_EQ(console, expected);
}

TEST_F(Form_Factors, FailuresAndTheirMessages) {
    const std::string no_hydrogen = write_temp("no_hydrogen.sfc", "# no table\nHE  \nh   \n");
    const std::string missing = scratch_dir() + "no_such_dir/data.sfc";
    const std::string directory = scratch_dir() + "directory";
    std::filesystem::create_directories(directory);
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> labels;
        std::string file;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"a file without a line of hydrogen lists no types",
         {{"O"}},
         no_hydrogen,
         {reading_line(no_hydrogen), "  => ERROR: Data for atom 'O   ' NOT FOUND IN FILE '" + no_hydrogen + "'",
          " Legal atom types are: "}},
        {"a blank atom name is no type of the file (blank lines never match)",
         {{"    "}},
         write_temp("blank_line.sfc", "\nH   \n"),
         {reading_line(write_temp("blank_line.sfc", "\nH   \n")),
          "  => ERROR: Data for atom '    ' NOT FOUND IN FILE '" + write_temp("blank_line.sfc", "\nH   \n") + "'",
          " Legal atom types are: ", "  'H   ' "}},
        {"a missing file",
         {{"H"}},
         missing,
         {reading_line(missing), " => ERROR: Unable to open scattering factor file '" + missing + "'.",
          " => Cannot open file \"" + missing + "\": the file does not exist"}},
        {"a directory",
         {{"H"}},
         directory,
         {reading_line(directory), " => ERROR: Unable to open scattering factor file '" + directory + "'.",
          " => Cannot open file \"" + directory + "\": it is a directory"}},
        {"a file whose lines cannot be read (the system reports an input error)",
         {{"H"}},
         "/proc/self/mem",
         {reading_line("/proc/self/mem"), " => Scattering factor file '/proc/self/mem' DEFECTIVE."}},
        {"messages show the name up to its first blank",
         {{"H"}},
         Data_Sfc + " trailing words",
         {reading_line(Data_Sfc),
          " => ERROR: Unable to open scattering factor file '" + Data_Sfc + " trailing words'.",
          " => Cannot open file \"" + Data_Sfc + " trailing words\": the file does not exist"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.file == "/proc/self/mem" && !std::filesystem::exists(c.file)) continue;
        Reset_Stack_Model();
        console.clear();
        model().console_capture = &console;
        EXPECT_FALSE(read(c.labels, Radiation_Xray, c.file));
        EXPECT_EQ(console, c.expected);
    }
}

TEST_F(Form_Factors, LinesEndedByCarriageReturnsRead) {
    // A file saved with CR LF line ends: the CR is no part of the line, so
    // the Z field (columns 115-117) still reads.
    std::ifstream in(Mini_Sfc);
    std::string line, text;
    while (std::getline(in, line)) text += line + "\r\n";
    const std::string path = write_temp("crlf.sfc", text);
    ASSERT_TRUE(read({{"Fe+3", "O"}}, Radiation_Electron, path));
    EXPECT_EQ(model().electron_Z[0], 26);
    EXPECT_EQ(model().electron_Z[1], 8);
    EXPECT_EQ(model().xray_sf_coeffs[0][8], 0.9707);
}

TEST_F(Form_Factors, AModelWithoutAtomsReadsNothing) {
    // No types: the reading stops at the first line, whatever the file holds.
    const std::string path = write_temp("anything.sfc", "H   garbage that is never read\n");
    ASSERT_TRUE(read({{}}, Radiation_Electron, path));
    EXPECT_EQ(model().n_atom_types, 0);
    EXPECT_EQ(console, (std::vector<std::string>{reading_line(path), Read_In}));
}

// ---- Atomic factors ----------------------------------------------------------

TEST_F(Form_Factors, AtomicFactorsByRadiation) {
    ASSERT_TRUE(read({{"H", "ID"}}, Radiation_Xray, Mini_Sfc));
    // H: a1 + a2 + a3 + a4 + c = 0.493002 + 0.322912 + 0.140191 + 0.040810 +
    // 0.003038 = 0.999953.
    EXPECT_NEAR(ff("H   ", 0.0), 0.999953, 1e-15);
    // ID at s^2 = 1 (Q2 = 4): 1.5 exp(-2.5) + 1.0 = 1.1231274979358483.
    EXPECT_NEAR(ff("ID  ", 4.0), 1.1231274979358483, 1e-15);
    // X-ray factors fall with 1/d^2.
    double last = ff("H   ", 0.0);
    for (double Q2 : {0.1, 0.5, 1.0, 4.0, 16.0}) {
        const double f = ff("H   ", Q2);
        EXPECT_LT(f, last) << Q2;
        last = f;
    }

    Reset_Stack_Model();
    ASSERT_TRUE(read({{"H", "ID"}}, Radiation_Neutron, Mini_Sfc));
    for (double Q2 : {0.0, 0.3, 2.0, 50.0}) {
        EXPECT_EQ(ff("H   ", Q2), -3.739);
        EXPECT_EQ(ff("ID  ", Q2), 1.25);
    }

    Reset_Stack_Model();
    ASSERT_TRUE(read({{"H"}}, Radiation_Electron, Mini_Sfc));
    // 0.023934 (Z - fX) / s^2 at s^2 = 0.25: fX = sum a_k exp(-b_k / 4) + c =
    // 0.10303040240335734, so 0.023934 (1 - fX) / 0.25 = 0.08587228139551219.
    EXPECT_NEAR(ff("H   ", 1.0), 0.08587228139551219, 1e-15);
    // At the origin the limit of a neutral atom, 0.023934 sum a_k b_k =
    // 0.023934 (0.493002 10.5109 + 0.322912 26.1257 + 0.140191 3.14236 +
    // 0.04081 57.7997) = 0.3929372374059147, finite where the quotient has no
    // value.
    EXPECT_NEAR(ff("H   ", 0.0), 0.3929372374059147, 1e-15);

    // An unknown radiation code leaves the factors as they were.
    model().radiation_kind = 7;
    model().type_ff[0] = 42.0;
    Atom_Form_Factors(1.0);
    EXPECT_EQ(model().type_ff[0], 42.0);
}

// ---- Against cctbx and numpy --------------------------------------------------

struct Reference_Layer {
    std::string name;
    int radiation = 0;
    bool centrosymmetric = false;
    std::vector<Test_Atom> atoms;
    struct Point {
        int h, k;
        double l, Q2, re, im, scale;
    };
    std::vector<Point> points;
};

struct Reference {
    struct Factor {
        char kind;
        std::string name;
        double x, value;
    };
    std::vector<Factor> factors;  // X, N (x = tolerance), E
    std::vector<Reference_Layer> layers;
};

std::string blanks_of(std::string name) {
    for (char& c : name)
        if (c == '_') c = ' ';
    return name;
}

const Reference& reference() {
    static const Reference r = [] {
        Reference r;
        std::ifstream in(std::string(STACKFIT_TEST_DATA) + "/form_factors_reference.txt");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream s(line);
            std::string kind;
            s >> kind;
            if (kind == "X" || kind == "N" || kind == "E") {
                Reference::Factor f{kind[0], "", 0, 0};
                std::string name;
                double a = 0, b = 0;
                s >> name >> a >> b;
                f.name = blanks_of(name);
                if (kind == "N") {
                    f.value = a;
                    f.x = b;
                } else {
                    f.x = a;
                    f.value = b;
                }
                r.factors.push_back(f);
            } else if (kind == "LAYER") {
                Reference_Layer l;
                int centro = 0, n = 0;
                s >> l.name >> l.radiation >> centro >> n;
                l.centrosymmetric = centro != 0;
                r.layers.push_back(l);
            } else if (kind == "ATOM") {
                Test_Atom a;
                std::string label;
                s >> label >> a.x >> a.y >> a.z >> a.B >> a.occupancy;
                a.label = blanks_of(label);
                r.layers.back().atoms.push_back(a);
            } else if (kind == "POINT") {
                Reference_Layer::Point p{};
                s >> p.h >> p.k >> p.l >> p.Q2 >> p.re >> p.im >> p.scale;
                r.layers.back().points.push_back(p);
            }
        }
        return r;
    }();
    return r;
}

TEST_F(Form_Factors, AtomicFactorsOfTheDataFileMatchCctbx) {
    const Reference& r = reference();
    ASSERT_GT(r.factors.size(), 1500u);
    std::size_t checked = 0;
    const Reference::Factor* last = nullptr;
    for (const auto& f : r.factors) {
        SCOPED_TRACE(std::string(1, f.kind) + " '" + f.name + "' at " + std::to_string(f.x));
        if (!last || last->kind != f.kind || last->name != f.name) {
            // The file read once for each type and radiation.
            Reset_Stack_Model();
            console.clear();
            model().console_capture = &console;
            const int radiation =
                f.kind == 'X' ? Radiation_Xray : f.kind == 'N' ? Radiation_Neutron : Radiation_Electron;
            ASSERT_TRUE(read({{f.name}}, radiation, Data_Sfc)) << console_text();
            last = &f;
        }
        if (f.kind == 'N') {
            // The tolerance of the table: 1e-6 where the element table carries
            // Sears' digits (cctbx keeps them in single precision).
            EXPECT_NEAR(ff(f.name, 0.7), f.value, f.x);
        } else {
            // data.sfc carries the tables' decimals exactly; cctbx holds them
            // in single precision (O1- at s^2 = 1: 1.3723670 from the
            // decimals, 1.3723680 from cctbx's floats, as a numpy sum of
            // either set shows). So the bound is 1e-6 of the sum of the
            // magnitudes of the terms (a4 = -20.3 and c = 21.9 cancel for
            // O1-), times 0.023934 / s^2 for electrons.
            const auto& c = model().xray_sf_coeffs[0];
            const double s2 = f.x;
            double size = std::abs(c[8]);
            for (int k = 0; k < 4; ++k) size += std::abs(c[2 * k] * std::exp(-c[2 * k + 1] * s2));
            double tol = 1e-6 * std::max(1.0, size);
            if (f.kind == 'E') tol *= 0.023934 / s2;
            EXPECT_NEAR(ff(f.name, 4.0 * s2), f.value, tol);
        }
        ++checked;
    }
    EXPECT_EQ(checked, r.factors.size());
}

TEST_F(Form_Factors, LayerFactorsMatchADirectSumOverTheAtoms) {
    const Reference& r = reference();
    ASSERT_EQ(r.layers.size(), 6u);
    for (const Reference_Layer& layer : r.layers) {
        SCOPED_TRACE(layer.name);
        // Each layer evaluated by both paths of the Debye-Waller factor where
        // its atoms share one B: once per atom and once per layer.
        bool one_B = true;
        for (const auto& a : layer.atoms) one_B = one_B && a.B == layer.atoms[0].B;
        for (bool same_B : {false, true}) {
            if (same_B && !one_B) continue;
            Reset_Stack_Model();
            console.clear();
            model().console_capture = &console;
            set_layer(1, layer.atoms, layer.centrosymmetric);
            Stack_Model& m = model();
            m.num_layer_types = 1;
            m.unique_of_layer[0] = 1;
            m.radiation_kind = layer.radiation;
            m.scattering_file_name = Data_Sfc;
            ASSERT_TRUE(Read_Scattering_Factors()) << console_text();
            m.same_B_in_layer[0] = same_B;
            Coordinates_To_Phases();
            for (const auto& p : layer.points) {
                SCOPED_TRACE(std::to_string(p.h) + " " + std::to_string(p.k) + " " + std::to_string(p.l));
                for (std::size_t a = 0; a < layer.atoms.size(); ++a)
                    m.atom_hk_phase[0][a] = p.h * m.atom_xyz[0][a][0] + p.k * m.atom_xyz[0][a][1];
                Layer_Vector f{};
                Layer_Form_Factors(f, p.Q2, p.l);
                EXPECT_NEAR(f[0].real(), p.re, 1e-12 * p.scale);
                if (layer.centrosymmetric)
                    EXPECT_EQ(f[0].imag(), 0.0);
                else
                    EXPECT_NEAR(f[0].imag(), p.im, 1e-12 * p.scale);
            }
        }
    }
}

// ---- Layer types and fundamental layers ---------------------------------------

TEST_F(Form_Factors, LayerTypesShareTheirFundamentalLayersValue) {
    // Types 1 and 3 use fundamental layer 1, type 2 layer 2 (centrosymmetric),
    // type 4 layer 3, which has no atoms.
    set_layer(1, {{"C", 0.1, 0.2, 0.3, 0.5, 1.0}, {"O", 0.4, 0.1, -0.2, 1.5, 0.7}});
    set_layer(2, {{"O", 0.25, 0.5, 0.1, 0.8, 1.0}}, true);
    set_layer(3, {});
    Stack_Model& m = model();
    m.num_layer_types = 4;
    m.unique_of_layer[0] = 1;
    m.unique_of_layer[1] = 2;
    m.unique_of_layer[2] = 1;
    m.unique_of_layer[3] = 3;
    m.radiation_kind = Radiation_Xray;
    m.scattering_file_name = Mini_Sfc;
    ASSERT_TRUE(Read_Scattering_Factors());
    Coordinates_To_Phases();
    for (int u = 0; u < 2; ++u)
        for (int a = 0; a < m.layer_atom_count[static_cast<std::size_t>(u)]; ++a)
            m.atom_hk_phase[static_cast<std::size_t>(u)][static_cast<std::size_t>(a)] =
                1 * m.atom_xyz[static_cast<std::size_t>(u)][static_cast<std::size_t>(a)][0] +
                2 * m.atom_xyz[static_cast<std::size_t>(u)][static_cast<std::size_t>(a)][1];
    Layer_Vector f{};
    f.fill(Complex(99.0, 99.0));
    Layer_Form_Factors(f, 0.8, 1.7);
    EXPECT_EQ(f[2], f[0]);
    EXPECT_NE(f[0], f[1]);
    EXPECT_EQ(f[1].imag(), 0.0);
    EXPECT_NE(f[1].real(), 0.0);
    EXPECT_EQ(f[3], Complex(0.0, 0.0));
    // Only the layer types of the model are written.
    EXPECT_EQ(f[4], Complex(99.0, 99.0));
}

}  // namespace
}  // namespace kestrel::stackfit::testing
