// SPDX-License-Identifier: GPL-3.0-or-later
// The job file reader: blocks, the keywords of both block tables, the
// phase preparation (U values, occupancies, formula, number density) and
// every refusal with its message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>  // for getpid

#include "job_reader.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"

namespace kestrel::radialsum {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> console;

// The folder of this test binary's files, removed when the binary ends.
struct Scratch_Folder {
    fs::path path = fs::temp_directory_path() / ("radialsum_job_" + std::to_string(::getpid()));
    ~Scratch_Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::string scratch() {
    static const Scratch_Folder d;
    fs::create_directories(d.path);
    return d.path.string();
}

// Writes the text as <scratch>/job.gni and reads it.
bool read_text(const std::string& text) {
    const std::string code = scratch() + "/job";
    std::ofstream(code + ".gni") << text;
    Reset_PDF_Job();
    pdf_job_reader() = Pdf_Job_Reader_State{};
    console.clear();
    pdf_job_reader().console_capture = &console;
    bool ok = false;
    Read_Pdf_Job(code, "GNI", ok);
    EXPECT_EQ(ok, !pdf_job_reader().error);
    return ok;
}

bool printed(const std::string& line) {
    for (const std::string& l : console)
        if (l == line) return true;
    return false;
}

const std::string ni_phase =
    "CELL 3.524 3.524 3.524 90 90 90\nSPGR F m -3 m\nATOM Ni Ni 0 0 0 0.4\n";

// ---- Keywords ---------------------------------------------------------------
struct Keyword_Case {
    const char* name;
    std::string text;
    std::function<void()> check;
};

const PDF_Pattern& pattern(int i) { return pdf_job().Patterns[static_cast<std::size_t>(i - 1)]; }
const PDF_Phase& phase(int k) { return pdf_job().Phases[static_cast<std::size_t>(k - 1)]; }

void PrintTo(const Keyword_Case& c, std::ostream* os) { *os << c.name; }

class Keywords : public ::testing::TestWithParam<Keyword_Case> {};

TEST_P(Keywords, SetTheirFields) {
    ASSERT_TRUE(read_text(GetParam().text)) << pdf_job_reader().message;
    GetParam().check();
}

std::vector<Keyword_Case> keyword_cases() {
    return {
        {"plain_gni_is_one_pattern_and_one_phase", "TITLE  My sample\n" + ni_phase,
         [] {
             EXPECT_EQ(pdf_job().Num_Patterns, 1);
             EXPECT_EQ(pdf_job().Num_Phases, 1);
             // TITLE is looked up by both tables over the whole file.
             EXPECT_EQ(core::trim_right(pattern(1).title), "My sample");
             EXPECT_EQ(core::trim_right(phase(1).title), "My sample");
             EXPECT_TRUE(pattern(1).pdf_file.empty());
             EXPECT_FLOAT_EQ(phase(1).dns, -1.0f);
             EXPECT_FLOAT_EQ(pdf_job().Rmax_All, 0.0f);
         }},
        {"title_case_kept_lower_keyword_and_titles_word",
         "PATTERN_\ntitle   My sample\nTITLES other\nPHASE_\n" + ni_phase,
         [] { EXPECT_EQ(core::trim_right(pattern(1).title), "My sample"); }},
        // (30 - 0.5)/0.02 + 1.02 = 1476.02 -> 1476 points.
        {"pdf_range_three_values", "PATTERN_\nPDF_RANGE 0.5, 0.02 30\nPHASE_\n" + ni_phase,
         [] {
             EXPECT_FLOAT_EQ(pattern(1).rmin, 0.5f);
             EXPECT_FLOAT_EQ(pattern(1).step, 0.02f);
             EXPECT_FLOAT_EQ(pattern(1).rmax, 30.0f);
             EXPECT_EQ(pattern(1).npts, 1476);
             EXPECT_FLOAT_EQ(pdf_job().Rmax_All, 30.0f);
             EXPECT_TRUE(printed(" => PDF pattern calculated in range:     0.50  -->    30.00 angstroms"));
         }},
        // An rmax below 1.01 is fixed up by the main program (to 20 A);
        // (0 - 0.5)/0.02 + 1.02 would be -23.98 points: none are kept.
        {"pdf_range_rmax_zero_keeps_no_negative_count", "PATTERN_\nPDF_RANGE 0.5 0.02 0.0\nPHASE_\n" + ni_phase,
         [] {
             EXPECT_FLOAT_EQ(pattern(1).rmax, 0.0f);
             EXPECT_EQ(pattern(1).npts, 0);
         }},
        // (20 - 0.1)/0.01 + 1.02 = 1991.02 -> 1991.
        {"pdf_range_without_values_gives_defaults", "PATTERN_\nPDF_RANGE\nPHASE_\n" + ni_phase,
         [] {
             EXPECT_FLOAT_EQ(pattern(1).rmin, 0.1f);
             EXPECT_FLOAT_EQ(pattern(1).step, 0.01f);
             EXPECT_FLOAT_EQ(pattern(1).rmax, 20.0f);
             EXPECT_EQ(pattern(1).npts, 1991);
         }},
        {"radiation_words", "PATTERN_ 1\nRADIATION neutron\nPATTERN_ 3\nJOBTYPE Nuclear\nPATTERN_\nJOBTYPE x\nPHASE_\n" + ni_phase,
         [] {
             EXPECT_EQ(pattern(1).radiation, 1);
             EXPECT_EQ(pattern(2).radiation, 1);
             EXPECT_EQ(pattern(3).radiation, 0);
             EXPECT_TRUE(printed(" => Neutrons Job ...."));
             EXPECT_TRUE(printed(" => X-rays Job ...."));
             // Weights 1, 3, 1 (a missing one is 1) normalised by 5.
             EXPECT_FLOAT_EQ(pattern(1).weight, 0.2f);
             EXPECT_FLOAT_EQ(pattern(2).weight, 0.6f);
             EXPECT_FLOAT_EQ(pattern(3).weight, 0.2f);
             // One b_mean per pattern: b(Ni) for neutrons, in the table's
             // 1e-12 cm (gemmi.Element('Ni').neutron92.get_coefs()[0] = 10.3
             // fm, within 0.08 fm), Z = 28 for X-rays.
             ASSERT_EQ(phase(1).b_mean.size(), 3u);
             EXPECT_NEAR(phase(1).b_mean[0], 1.03f, 0.008f);
             EXPECT_FLOAT_EQ(phase(1).b_mean[2], 28.0f);
         }},
        {"qmax_above_3_sets_use_qmax", "PATTERN_\nQMAX 3\nPATTERN_\nQMAX 3.01\nPHASE_\n" + ni_phase,
         [] {
             EXPECT_FALSE(pattern(1).use_qmax);
             EXPECT_TRUE(pattern(2).use_qmax);
             EXPECT_FLOAT_EQ(pattern(2).qmax, 3.01f);
         }},
        {"scale_damp_broad_modif_files",
         "PATTERN_\nSCALE_FACTOR 0.8\nDAMP 0.02\nBROAD 0.01\nMODIF 1 2 3\nPDFGETFILE  obs.dat\nPDFFORMAT\n"
         "PATTERN_\nMODIF\nSCALE_FACTOR\nPHASE_\n" + ni_phase,
         [] {
             EXPECT_FLOAT_EQ(pattern(1).scalef, 0.8f);
             EXPECT_FLOAT_EQ(pattern(1).qdamp, 0.02f);
             EXPECT_FLOAT_EQ(pattern(1).qbroad, 0.01f);
             EXPECT_TRUE(pattern(1).use_modif);
             EXPECT_EQ(pattern(1).modif, (std::array<float, 3>{1, 2, 3}));
             EXPECT_EQ(pattern(1).pdf_file, "obs.dat");
             EXPECT_EQ(pattern(1).pdf_format, "pdfgui");
             EXPECT_EQ(pattern(2).modif, (std::array<float, 3>{0.95f, 10.0f, 0.0f}));
             EXPECT_TRUE(pattern(2).use_modif);
             EXPECT_FLOAT_EQ(pattern(2).scalef, 1.0f);
         }},
        {"phase_keywords",
         "PATTERN_\nPDF_RANGE 0.1 0.01 10\nBROAD 0.01\nPHASE_ 3\nTITLE  Nickel\nRCUT 3.5\nSRATIO 0.7\nDELTAS 0.5 0.25\n"
         "PAIRFILE\nDEBUG dbg.txt\n! DNS 9\n" + ni_phase + "PHASE_ 1\nDELTAS\n" + ni_phase,
         [] {
             EXPECT_EQ(pdf_job().Num_Phases, 2);
             EXPECT_EQ(core::trim_right(phase(1).title), "Nickel");
             EXPECT_FLOAT_EQ(phase(1).rcut, 3.5f);
             EXPECT_FLOAT_EQ(phase(1).sratio, 0.7f);
             EXPECT_FLOAT_EQ(phase(1).delta1, 0.5f);
             EXPECT_FLOAT_EQ(phase(1).delta2, 0.25f);
             EXPECT_TRUE(phase(1).write_pairs);
             EXPECT_EQ(core::trim_right(phase(1).pairs_file), "pdf_pairs.dat");
             EXPECT_TRUE(phase(1).debug);
             EXPECT_EQ(phase(1).debug_unit, 10);
             EXPECT_FLOAT_EQ(phase(1).dns, -1.0f);  // the comment is skipped
             // Phase 2: DELTAS without values (both 0), but BROAD > 0 and no
             // RCUT give rcut = Rmax_All.
             EXPECT_FLOAT_EQ(phase(2).delta1, 0.0f);
             EXPECT_FLOAT_EQ(phase(2).rcut, 10.0f);
             // Concentrations 3 and 1 normalised.
             EXPECT_FLOAT_EQ(phase(1).conc, 0.75f);
             EXPECT_FLOAT_EQ(phase(2).conc, 0.25f);
             EXPECT_TRUE(printed(" => Information on calculated pairs is in 'pdf_pairs.dat' file"));
         }},
        {"supcel_flags",
         "PHASE_\nSUPCEL\n" + ni_phase + "PHASE_\nSUPCEL 2 1 1 N ! two along a\n" + ni_phase + "PHASE_\nSUPCEL 1 1 2 y\n" + ni_phase,
         [] {
             EXPECT_EQ(phase(1).supcel, (std::array<int, 3>{1, 1, 1}));
             EXPECT_EQ(pdf_job().Supercell_Atoms[0].Num_Atoms, 4);
             EXPECT_EQ(phase(2).supcel, (std::array<int, 3>{2, 1, 1}));
             EXPECT_EQ(pdf_job().Supercell_Atoms[1].Num_Atoms, 8);
             EXPECT_NEAR(pdf_job().Phase_Cell[1].Lengths[0], 7.048f, 1e-5f);
             EXPECT_EQ(phase(3).supcel, (std::array<int, 3>{1, 1, 2}));
             EXPECT_TRUE(pdf_job().List_Supercell);
             EXPECT_TRUE(printed(" => The generated atoms will be written in output file"));
             // rho0 = atoms / volume: 4 / 3.524^3 = 0.0914 per cubic angstrom in
             // each, the super-cell's atoms over the super-cell's volume.
             EXPECT_NEAR(phase(1).rho0, 4.0 / std::pow(3.524, 3), 1e-6);
             EXPECT_NEAR(phase(2).rho0, 4.0 / std::pow(3.524, 3), 1e-6);
         }},
        // A title past column 132 is this reader's (180 characters); the
        // structure reader, which refuses to cut a line it reads, is not
        // stopped by it.
        {"long_title", "PATTERN_\nTITLE " + std::string(150, 'a') + "\nPHASE_\n" + ni_phase,
         [] { EXPECT_EQ(core::trim_right(pattern(1).title), std::string(150, 'a')); }},
        {"keyword_on_the_last_line_without_newline", "PHASE_\n" + ni_phase + "DNS 8.9",
         [] { EXPECT_FLOAT_EQ(phase(1).dns, 8.9f); }},
        // A PATTERN_ block after the first PHASE_ line (not line 1) ends
        // before it starts: its QMAX is never decoded.
        {"pattern_after_the_phases_is_not_decoded", "TITLE t\nPATTERN_\nPHASE_\n" + ni_phase + "PATTERN_\nQMAX 20\n",
         [] {
             EXPECT_EQ(pdf_job().Num_Patterns, 2);
             EXPECT_FALSE(pattern(2).use_qmax);
             EXPECT_EQ(pdf_job().Pattern_Start[2], 3);
         }},
        {"restraint_file_missing", "PHASE_\nRESTR_FILE  none_such.txt\n" + ni_phase,
         [] {
             EXPECT_FALSE(pdf_job().Restraint_Flag[0]);
             EXPECT_TRUE(printed(" => Information on distance and angle restraints is in 'none_such.txt' file"));
         }},
    };
}

INSTANTIATE_TEST_SUITE_P(Table, Keywords, ::testing::ValuesIn(keyword_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A line that no block decodes and no structure reader takes is passed
// over with a warning naming the file, the line and its text; the reading
// goes on (the value is left at its default). Comments, blank lines and the
// structure's own lines are passed over without a word.
TEST(JobReader, LinesPassedOverAreNamed) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::pair<int, std::string>> warned;  // line, its text
    };
    const std::string head = "PATTERN_1 1.0\nRADIATION X-rays\n";
    const Case cases[] = {
        {"misspelt keyword", head + "DAMPP 0.02\nPHASE_1\n" + ni_phase, {{3, "DAMPP 0.02"}}},
        {"keyword and value run together", head + "DAMP0.02\nPHASE_1\n" + ni_phase, {{3, "DAMP0.02"}}},
        {"a phase keyword in the pattern block", head + "DNS 8.9\nPHASE_1\n" + ni_phase, {{3, "DNS 8.9"}}},
        {"a pattern keyword in the phase block", head + "PHASE_1\nDAMP 0.02\n" + ni_phase, {{4, "DAMP 0.02"}}},
        {"comments, blanks, the structure's lines and other gni items", head +
             "! a note\n# another\n\n   \nDAMP 0.02\nPHASE_1\nWAVE 1.54\n" + ni_phase +
             "U_IJ 0.01 0.01 0.01 0 0 0\n",
         {}},
        // Keywords of the suite's other gni readers (the structure search's,
        // the Laue viewer's) are theirs: no word in either block.
        {"keywords of other programs", head + "HKLFIL laue.hkl\nPHASE_1\nvary xyz Ni1 0 0.5 0.05\nTEMPARM 5 0.9 40\n" +
             ni_phase,
         {}},
        {"a plain gni file: both tables over every line", "TITLE t\nDAMP 0.01\nDNS 8.9\nQMXA 20\n" + ni_phase,
         {{4, "QMXA 20"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(read_text(c.text)) << pdf_job_reader().message;
        std::vector<std::string> said;
        for (const std::string& l : console)
            if (l.rfind(" => Warning! ", 0) == 0 && l.find("passed over") != std::string::npos) said.push_back(l);
        std::vector<std::string> expected;
        for (const auto& [line, text] : c.warned)
            expected.push_back(" => Warning! " + scratch() + "/job.gni: line " + std::to_string(line) + ": the line '" +
                               text + "' holds no keyword of its block: it is passed over");
        EXPECT_EQ(said, expected);
    }
    // The misspelt damping is not taken.
    ASSERT_TRUE(read_text(cases[0].text));
    EXPECT_FLOAT_EQ(pattern(1).qdamp, 0.0f);
}

// Ten patterns are read, an eleventh is refused.
TEST(JobReader, TenPatternsAreTheLimit) {
    std::string ten;
    for (int i = 0; i < 10; ++i) ten += "PATTERN_\n";
    EXPECT_TRUE(read_text(ten + "PHASE_\n" + ni_phase)) << pdf_job_reader().message;
    EXPECT_EQ(pdf_job().Num_Patterns, 10);
    EXPECT_FALSE(read_text(ten + "PATTERN_\nPHASE_\n" + ni_phase));
    EXPECT_EQ(pdf_job_reader().message, " => Too many patterns in this file ");
}

// ---- Phase preparation ------------------------------------------------------

// Biso 0 becomes 0.1 with the warning, and U = B/(8 pi^2) = 0.1/78.95683 =
// 0.00126651 on the diagonal of a cubic cell, 0 off it.
TEST(PhasePreparation, ZeroBisoBecomesPointOneAsU) {
    ASSERT_TRUE(read_text("CELL 4 4 4 90 90 90\nSPGR P m -3 m\nATOM Cu Cu 0 0 0 0\n")) << pdf_job_reader().message;
    const crystal::Atom_Record& a = pdf_job().Phase_Atoms[0].Atoms[0];
    EXPECT_FLOAT_EQ(a.Biso, 0.1f);
    EXPECT_EQ(a.Aniso_Kind, "u_ij");
    EXPECT_NEAR(a.Aniso[0], 0.1 / 78.95683, 1e-8);
    EXPECT_NEAR(a.Aniso[2], 0.1 / 78.95683, 1e-8);
    EXPECT_NEAR(a.Aniso[3], 0.0, 1e-9);
    EXPECT_TRUE(printed(" => Warning! Atom Cu has a zero or negative Biso -> changed to Biso=0.1"));
}

// Si (multiplicity 8, occupancy 0.5, first) and O (16, 1.0) in a group of
// 16 general positions keep their occupancies (f = 8/16/0.5 = 1) and give
// Si8.000O16.000; written both as 1.0 they are scaled by 0.5 and give
// Si8.000O8.000. P 4/m m m: 16 positions, (0.1,0.2,0) of multiplicity 8 and
// (0.1,0.2,0.3) of 16 (cctbx: space_group().order_z() and
// special_position_settings().site_symmetry(x).multiplicity()).
TEST(PhasePreparation, OccupanciesScaleToTheFirstAtomAndGiveTheFormula) {
    const std::string head = "CELL 5 5 5 90 90 90\nSPGR P 4/m m m\n";
    ASSERT_TRUE(read_text(head + "ATOM Si Si 0.1 0.2 0 0.5 0.5\nATOM O O 0.1 0.2 0.3 0.5 1.0\n"))
        << pdf_job_reader().message;
    EXPECT_EQ(core::trim_right(phase(1).chem_form), "Si8.000O16.000");
    EXPECT_TRUE(printed(" => The calculated formula is: Si8.000O16.000"));
    ASSERT_TRUE(read_text(head + "ATOM Si Si 0.1 0.2 0 0.5 1.0\nATOM O O 0.1 0.2 0.3 0.5 1.0\n"));
    EXPECT_EQ(core::trim_right(phase(1).chem_form), "Si8.000O8.000");
    EXPECT_FLOAT_EQ(pdf_job().Phase_Atoms[0].Atoms[0].Occ, 0.5f);
    EXPECT_FLOAT_EQ(pdf_job().Phase_Atoms[0].Atoms[1].Occ, 0.5f);
}

// rho0 from DNS: dns 0.60221 / W with W the mean atomic weight of SiO2 from
// gemmi: (Element('Si').weight + 2 Element('O').weight)/3 = 20.0281, so
// 2.2 * 0.60221 / 20.0281 = 0.066150 (the library's table gives W within
// 0.001 of it).
TEST(PhasePreparation, DensityGivesTheNumberDensity) {
    Reset_PDF_Job();
    ASSERT_TRUE(read_text("CHEM_FORM SiO2\nDNS 2.2\n" + std::string("CELL 4.916 4.916 5.4054 90 90 120\n") +
                          "SPGR P 32 2 1\nATOM Si Si 0.4697 0 0.6667 0.5\nATOM O O 0.4135 0.2669 0.1191 0.5\n"))
        << pdf_job_reader().message;
    EXPECT_NEAR(phase(1).rho0, 0.06614, 2e-5);
    EXPECT_TRUE(printed(" => The formula you've entered is: SiO2"));
    // Si and O by Z with fractions 1/3 and 2/3: (14 + 16)/3 = 10.
    EXPECT_NEAR(phase(1).b_mean[0], 10.0f, 1e-5f);
    EXPECT_EQ(phase(1).n_pair_kinds, 3);
    EXPECT_TRUE(printed("     Warning! The space group is acentric, don't forget to fix one of the coordinates"));
}

TEST(PhasePreparation, UnknownElementIsWarned) {
    ASSERT_TRUE(read_text("CHEM_FORM NiXx\n" + std::string("CELL 4 4 4 90 90 90\nSPGR P m -3 m\n") +
                          "ATOM Ni Ni 0 0 0 0.4\nATOM Xx Xx 0.5 0.5 0.5 0.4\n"))
        << pdf_job_reader().message;
    EXPECT_TRUE(printed(" => Warning! Unknown chemical element 'Xx' in phase 1: its scattering power is taken as 0"));
    EXPECT_FLOAT_EQ(phase(1).b_mean[0], 14.0f);  // (28 + 0)/2
}

// The listing receives the block counts, the phase header and, with
// SUPCEL ... Y, one line per super-cell atom in T5, A, TR2, 4F12.6, 7F12.5.
TEST(JobReader, WritesTheListing) {
    const std::string listing_file = scratch() + "/listing.out";
    constexpr int unit = 31;
    ASSERT_EQ(core::unit_open(unit, listing_file, core::Open_Status::Replace, core::Open_Action::Write), 0);
    const std::string code = scratch() + "/job";
    std::ofstream(code + ".gni") << "PHASE_\nTITLE rock salt\nSUPCEL 1 1 1 Y\nCELL 5.64 5.64 5.64 90 90 90\n"
                                    "SPGR F m -3 m\nATOM Na Na 0 0 0 0.8\n";
    Reset_PDF_Job();
    pdf_job_reader() = Pdf_Job_Reader_State{};
    console.clear();
    pdf_job_reader().console_capture = &console;
    pdf_job_reader().listing_unit = unit;
    bool ok = false;
    Read_Pdf_Job(code, "GNI", ok);
    ASSERT_TRUE(ok) << pdf_job_reader().message;
    core::unit_close(unit);
    std::ifstream in(listing_file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    const auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    EXPECT_TRUE(has(" => Initial information taken from '" + code + ".gni' file"));
    EXPECT_TRUE(has(" => The number of patterns found in the file:  1"));
    EXPECT_TRUE(has(" => The number of phases found in the file:  1"));
    EXPECT_TRUE(has(" ==============> Phase  1 :"));
    EXPECT_TRUE(has(" => Concentration of the phase 'rock salt' is  1.00"));
    EXPECT_TRUE(printed(" => Concentration of the phase 'rock salt' is  1.00"));
    // Na at the origin, Biso 0.8: U = 0.8/78.95683 = 0.0101321 on the
    // diagonal (F12.5: 0.01013), occupancy factor 1; the off-diagonal
    // values are zeros of either sign (the cell's cosines of 90 degrees).
    const std::string zero6 = "    0.000000", u = "     0.01013";
    const std::string head = "    Atom Na_001_000000       Na    " + zero6 + zero6 + zero6 + "    0.800000" +
                             "     1.00000" + u + u + u;
    bool found = false;
    for (const std::string& l : lines)
        if (l.rfind(head, 0) == 0) {
            found = true;
            ASSERT_EQ(l.size(), head.size() + 36);
            for (std::size_t c = 0; c < 3; ++c) {
                const std::string field = l.substr(head.size() + 12 * c, 12);
                EXPECT_TRUE(field == "     0.00000" || field == "    -0.00000") << field;
            }
        }
    EXPECT_TRUE(found);
}

// ---- Refusals ---------------------------------------------------------------
struct Refusal_Case {
    const char* name;
    std::string text;
    std::string message;  // the whole message; <file> stands for the job file
};

void PrintTo(const Refusal_Case& c, std::ostream* os) { *os << c.name; }

class Refusals : public ::testing::TestWithParam<Refusal_Case> {};

TEST_P(Refusals, StopTheReadingWithTheirMessage) {
    EXPECT_FALSE(read_text(GetParam().text));
    std::string expected = GetParam().message;
    const std::string file = scratch() + "/job.gni";
    for (std::size_t p; (p = expected.find("<file>")) != std::string::npos;) expected.replace(p, 6, file);
    EXPECT_EQ(pdf_job_reader().message, expected);
}

std::vector<Refusal_Case> refusal_cases() {
    const std::string ni = ni_phase;
    return {
        {"concentrations_sum_to_zero", "PHASE_1 0\n" + ni,
         "The concentrations of the phases sum to 0 (the numbers after the PHASE_ words)"},
        {"weights_sum_to_zero", "PATTERN_1 0\nPHASE_1\n" + ni,
         "The weights of the patterns sum to 0 (the numbers after the PATTERN_ words)"},
        {"step_zero", "PATTERN_\nPDF_RANGE 0.1 0 10\nPHASE_\n" + ni, "<file>: line 2: the PDF_RANGE step must be above 0"},
        {"rmax_below_rmin", "PATTERN_\nPDF_RANGE 25 0.01 10\nPHASE_\n" + ni,
         "<file>: line 2: the PDF_RANGE rmax 10.0000 is below its rmin 25.0000 (rmax below 1.01 is taken as 20, rmin "
         "below 0.1 as 0.1)"},
        {"rmax_below_rmin_after_the_fixups", "PATTERN_\nPDF_RANGE 30 0.01 0.5\nPHASE_\n" + ni,
         "<file>: line 2: the PDF_RANGE rmax 0.5000 is below its rmin 30.0000 (rmax below 1.01 is taken as 20, rmin "
         "below 0.1 as 0.1)"},
        {"radiation", "PATTERN_\nJOBTYPE Electrons\nPHASE_\n" + ni, "<file>: line 2: Don't understand the radiation type"},
        {"supcel_zero", "PHASE_\nSUPCEL 0 1 1 N\n" + ni, "<file>: line 2: the SUPCEL multiples must be at least 1"},
        {"supcel_most_negative", "PHASE_\nSUPCEL -2147483648 1 1 N\n" + ni,
         "<file>: line 2: the SUPCEL multiples must be at least 1"},
        // The cell of F m -3 m holds 4 Ni: 4 x 2147483647 = 8589934588 atoms.
        {"supcel_largest", "PHASE_\nSUPCEL 2147483647 1 1 N\n" + ni,
         "Phase 1: <file>: line 2: The super-cell 2147483647 x 1 x 1 would hold 8589934588 atoms, more than the "
         "2000000 that can be built"},
        // Values that are written but cannot be read are not replaced by
        // defaults: too few, not a number, NaN, beyond a real's range.
        {"pdf_range_two_values", "PATTERN_\nPDF_RANGE 0.5 30\nPHASE_\n" + ni,
         "<file>: line 2: the PDF_RANGE line cannot be read: '0.5 30' (rmin, step and rmax expected)"},
        {"scale_factor_not_a_number", "PATTERN_\nSCALE_FACTOR x\nPHASE_\n" + ni,
         "<file>: line 2: the SCALE_FACTOR line cannot be read: 'x' (a scale factor expected)"},
        {"damp_nan", "PATTERN_\nDAMP nan\nPHASE_\n" + ni,
         "<file>: line 2: the DAMP line cannot be read: 'nan' (a damping coefficient expected)"},
        {"qmax_beyond_a_real", "PATTERN_\nQMAX 1e50\nPHASE_\n" + ni,
         "<file>: line 2: the QMAX line cannot be read: '1e50' (a maximum Q expected)"},
        {"modif_two_values", "PATTERN_\nMODIF 1 2\nPHASE_\n" + ni,
         "<file>: line 2: the MODIF line cannot be read: '1 2' (three numbers expected)"},
        {"deltas_one_value", "PHASE_\nDELTAS 0.5\n" + ni,
         "<file>: line 2: the DELTAS line cannot be read: '0.5' (delta1 and delta2 expected)"},
        {"supcel_without_flag", "PHASE_\nSUPCEL 2 2 2\n" + ni,
         "<file>: line 2: the SUPCEL line cannot be read: '2 2 2' (three whole multiples and the flag Y or N "
         "expected)"},
        // A comment is never a value: it does not stand for the flag.
        {"supcel_flag_in_a_comment", "PHASE_\nSUPCEL 2 2 2 ! note\n" + ni,
         "<file>: line 2: the SUPCEL line cannot be read: '2 2 2 ! note' (three whole multiples and the flag Y or N "
         "expected)"},
        {"supcel_not_whole", "PHASE_\nSUPCEL 2 x 2 N\n" + ni,
         "<file>: line 2: the SUPCEL line cannot be read: '2 x 2 N' (three whole multiples and the flag Y or N "
         "expected)"},
        {"no_atoms", "CELL 4 4 4 90 90 90\nSPGR P 1\n", "Phase 1: the phase has no atoms"},
        {"no_cell", "SPGR P 1\nATOM Ni Ni 0 0 0\n",
         "Phase 1: <file>: Bad Cell Parameters... (no CELL line in lines 1 to 2)"},
        {"bad_group", "CELL 4 4 4 90 90 90\nSPGR Q 9 9\nATOM Ni Ni 0 0 0\n",
         "Phase 1: <file>: Problems reading the Space Group symbol/number (line 2: Q 9 9 -> The space-group symbol cannot be read: Q 9 9)"},
        {"species_count", "CHEM_FORM NiO\n" + ni,
         "Error: There is a discrepancy in the number of different chemical species.\n       I've found  2 in "
         "chemical formula and  1 on the list in the gni file."},
        {"formula_sums_to_zero", "CHEM_FORM Ni0\n" + ni, "Phase 1: the amounts of the chemical formula 'Ni0' sum to 0"},
        {"mean_scattering_power_zero", "CHEM_FORM Xx\nCELL 4 4 4 90 90 90\nSPGR P 1\nATOM Xx Xx 0 0 0\n",
         "Phase 1: the mean scattering power of the phase is 0 for pattern 1 (formula 'Xx')"},
        {"bad_atom_line", "CELL 4 4 4 90 90 90\nSPGR P 1\nATOM Ni Ni 0 0 0\nATOM O O 0.5 x\nATOM Cu Cu 0.5 0.5 0.5\n",
         "Phase 1: <file>: Error reading Coordinates of atom:O                    (line 4)"},
        // A Biso written that does not read stops the phase: it is never
        // taken as 0 (and then the program's 0.1) for a G(r) written anyway.
        {"unreadable_biso", "CELL 5.64 5.64 5.64 90 90 90\nSPGR F m -3 m\nAtom Na1 Na 0.0 0.0 0.0 abc 1.0\n"
                            "Atom Cl1 Cl 0.5 0.5 0.5 1.0 1.0\n",
         "Phase 1: <file>: Error reading the Biso 'abc' of atom:Na1 (line 3)"},
        {"indented_atom_line", "CELL 4 4 4 90 90 90\nSPGR P 1\nATOM Ni Ni 0 0 0\n  ATOM Cu Cu 0.5 0.5 0.5\n",
         "Phase 1: <file>: 1 of the 2 ATOM lines could be read (an ATOM line must begin in column 1)"},
        {"empty_file", "", "The file <file> contains nothing"},
    };
}

INSTANTIATE_TEST_SUITE_P(Table, Refusals, ::testing::ValuesIn(refusal_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A first occupancy of 0 cannot come out of the gni reader (it replaces
// occupancies below 1e-5), so the step is fed directly.
TEST(PhasePreparation, FirstOccupancyZeroIsRefused) {
    Reset_PDF_Job();
    pdf_job_reader() = Pdf_Job_Reader_State{};
    PDF_Job& job = pdf_job();
    job.Phase_Atoms.resize(1);
    job.Phase_Cell.resize(1);
    job.Phase_SpG.resize(1);
    crystal::Build_Crystal_Cell({4, 4, 4}, {90, 90, 90}, job.Phase_Cell[0]);
    job.Phase_SpG[0].General_Multiplicity = 1;
    crystal::Allocate_Atom_List(1, job.Phase_Atoms[0]);
    job.Phase_Atoms[0].Atoms[0].Label = core::fixed("Ni1", 20);
    job.Phase_Atoms[0].Atoms[0].Mult = 1;
    job.Phase_Atoms[0].Atoms[0].Occ = 0.0f;
    job.Phase_Atoms[0].Atoms[0].Biso = 0.5f;
    EXPECT_FALSE(Convert_Phase_Atoms(1));
    EXPECT_EQ(pdf_job_reader().message,
              "Phase 1: the first atom, Ni1, has occupancy 0.0000: the occupancies cannot be scaled to it");
}

}  // namespace
}  // namespace kestrel::radialsum
