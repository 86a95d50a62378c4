// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/formats/structure_file.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/formats_state.hpp"

#include "formats_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>  // for getpid
#include <vector>

namespace {

using namespace kestrel::formats::test;
using namespace kestrel::formats;
namespace crystal = kestrel::crystal;
namespace symmetry = kestrel::symmetry;
namespace fs = std::filesystem;
using kestrel::core::File_Line_List;
using kestrel::core::trim_right;

const std::string gni_data = std::string(KESTREL_FORMATS_TEST_DATA) + "/gni/";

// A scratch directory of the test, removed with it.
class StructureFile : public Scratch_Dir_Test {};

struct Structure {
    crystal::Crystal_Cell cell;
    symmetry::Space_Group_Data group;
    crystal::Atom_List atoms;
};

Structure read_file(const std::string& name, std::optional<std::string_view> mode,
                    std::optional<int> phase = std::nullopt, File_Line_List* lines = nullptr) {
    Structure s;
    Read_Structure_File(name, s.cell, s.group, s.atoms, mode, phase, nullptr, lines);
    return s;
}

std::string padded(std::string text, std::size_t column, const std::string& tail) {
    text.resize(column, ' ');
    return text + tail;
}

// A reader's message as the dispatcher gives it: the file's name first, then
// the reason without its leading blanks or arrow, cut at 150 characters.
std::string named(const std::string& name, const std::string& reason) {
    return (name + ": " + reason).substr(0, 150);
}

// The message of a long line, cut at 150 characters as every message is:
// the file's name comes first, so the cut never takes it.
std::string long_line(int k, const std::string& name) {
    return (name + ": line " + std::to_string(k) +
            " is longer than 132 characters: its text from column 133 on would be lost")
        .substr(0, 150);
}

TEST(StructureFileModes, ModeWordsSelectTheirReaders) {
    struct Case {
        std::optional<std::string_view> mode;
        Structure_Format format;
    };
    // The first three characters in lower case decide; everything else is gni.
    const std::vector<Case> cases = {
        {"cif", Structure_Format::Cif}, {"CIF", Structure_Format::Cif}, {"Cif", Structure_Format::Cif},
        {"cifx", Structure_Format::Cif}, {"pcr", Structure_Format::Pcr}, {"PCR", Structure_Format::Pcr},
        {"shx", Structure_Format::Shx}, {"SHX", Structure_Format::Shx}, {"GNI", Structure_Format::Gni},
        {"gni", Structure_Format::Gni}, {"", Structure_Format::Gni}, {"   ", Structure_Format::Gni},
        {"ci", Structure_Format::Gni}, {" cif", Structure_Format::Gni}, {"shelx", Structure_Format::Gni},
        {"ins", Structure_Format::Gni}, {std::nullopt, Structure_Format::Gni},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Structure_Format_Of_Mode(c.mode), c.format)
            << (c.mode ? "'" + std::string(*c.mode) + "'" : std::string("no mode word"));
}

TEST(StructureFileModes, ExtensionsGiveTheModeWord) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a.cif", "cif"},     {"A.CIF", "cif"},       {"run/x.pcr", "pcr"},   {"y.ins", "shx"},
        {"y.RES", "shx"},     {"z.shx", "shx"},       {"w.gni", "gni"},       {"noext", "gni"},
        {"d.cif/file", "gni"}, {".cif", "gni"},       {"a.cif  ", "cif"},     {"x.xyz", "gni"},
        {"b.cif.bak", "gni"}, {"", "gni"},
    };
    for (const auto& [name, mode] : cases) EXPECT_EQ(Structure_Mode_Of_File(name), mode) << "'" << name << "'";
}

TEST_F(StructureFile, GniFileReadByEveryGniWord) {
    // two_phases.gni: phase 1 in P 1 21/c 1 with 7 atoms, phase 2 in R -3
    // (hexagonal axes) with 8 (tools/formats/gni_random_fixtures.py).
    for (std::optional<std::string_view> mode :
         {std::optional<std::string_view>("GNI"), std::optional<std::string_view>(" "),
          std::optional<std::string_view>("xyz"), std::optional<std::string_view>()}) {
        const Structure s = read_file(gni_data + "two_phases.gni", mode, 2);
        ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
        EXPECT_EQ(s.atoms.Num_Atoms, 8);
        EXPECT_FLOAT_EQ(s.cell.Lengths[0], 12.24038f);
        // R -3 on hexagonal axes: 3 rotations times 3 centring translations, times 2.
        EXPECT_EQ(s.group.General_Multiplicity, 18);
    }
}

TEST_F(StructureFile, LineListFilledOnceAndReusedWithoutTheFile) {
    fs::copy_file(gni_data + "two_phases.gni", dir_ / "two.gni");
    const std::string path = (dir_ / "two.gni").string();
    File_Line_List list;
    const Structure first = read_file(path + "   ", "gni", 1, &list);
    ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    EXPECT_EQ(first.atoms.Num_Atoms, 7);
    // 35 lines in the file, each kept as its first 132 characters padded to 256.
    ASSERT_EQ(list.Line_Count, 35);
    ASSERT_EQ(list.Lines.size(), 35u);
    for (const std::string& l : list.Lines) {
        EXPECT_EQ(l.size(), 256u);
        EXPECT_TRUE(kestrel::core::is_blank(std::string_view(l).substr(132)));
    }
    fs::remove(path);
    const Structure second = read_file(path, "gni", 2, &list);
    ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    EXPECT_EQ(second.atoms.Num_Atoms, 8);
    // Without the list the file is gone.
    read_file(path, "gni", 2);
    EXPECT_EQ(Format_Error_Message(), "The file " + path + " contains nothing");
}

TEST_F(StructureFile, MissingEmptyAndForeignFiles) {
    const std::string empty = write_lines("empty.gni", {});
    const std::string missing = (dir_ / "missing.gni").string();
    for (const std::string& name : {empty, missing}) {
        Structure s = read_file(name + "  ", "GNI");
        EXPECT_TRUE(Format_Error_Flag());
        EXPECT_EQ(Format_Error_Message(), "The file " + name + " contains nothing");
        EXPECT_EQ(s.atoms.Num_Atoms, 0);
        crystal::Molecular_Crystal c;
        Read_Structure_Lines(name, c, "GNI");
        EXPECT_EQ(Format_Error_Message(), "The file " + name + " contains nothing");
    }
    // An XYZ file named by its unknown extension goes to the gni reader,
    // which finds no cell in its three lines.
    const std::string xyz = write_lines("water.xyz", {"3", "water", "O 0 0 0"});
    read_file(xyz, Structure_Mode_Of_File(xyz));
    EXPECT_EQ(Format_Error_Message(), named(xyz, "Bad Cell Parameters... (no CELL line in lines 1 to 3)"));
}

TEST_F(StructureFile, ModeWordsReachTheirReaders) {
    const std::string data(KESTREL_FORMATS_TEST_DATA);
    struct Case {
        std::string file, mode;
        std::optional<int> phase;
        int atoms;
        float c;
        int order;
    };
    const std::vector<Case> cases = {
        // tools/formats/cif_structure_expected.py (gemmi): block 1 of
        // cu3182sup1.cif, 92 sites, c 41.2346, order 4.
        {data + "/cif/cu3182sup1.cif", "CIF", 1, 92, 41.2346f, 4},
        {data + "/cif/cu3182sup1.cif", "cif", std::nullopt, 92, 41.2346f, 4},
        // cctbx's xray.structure.from_shelx: 18 atoms; P 1 21/n 1, order 4;
        // the phase number is not looked at.
        {data + "/shelx/thpp.ins", "SHX", 7, 18, 0.0f, 4},
        // two_phases.pcr, phase 1: Fe and O1, c 7.3456 in P 1 21/c 1.
        {data + "/pcr/two_phases.pcr", "pcr", 1, 2, 7.3456f, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file + " " + k.mode);
        const Structure s = read_file(k.file, k.mode, k.phase);
        ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
        EXPECT_EQ(s.atoms.Num_Atoms, k.atoms);
        if (k.c > 0) EXPECT_NEAR(s.cell.Lengths[2], k.c, 1e-4);
        EXPECT_EQ(s.group.General_Multiplicity, k.order);
        // A molecular crystal of a CIF, SHELX or PCR file has free atoms only.
        crystal::Molecular_Crystal c;
        Read_Structure_Lines(k.file, c, k.mode, k.phase);
        ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
        EXPECT_EQ(c.N_Free, k.atoms);
        EXPECT_EQ(c.Atoms.size(), static_cast<std::size_t>(k.atoms));
        EXPECT_EQ(c.N_Mol, 0);
    }
    // The same CIF read as gni finds no CELL keyword line of six numbers.
    read_file(data + "/cif/cu3182sup1.cif", "gni");
    EXPECT_TRUE(Format_Error_Flag());
    const std::string cif_as_gni = data + "/cif/cu3182sup1.cif: Bad Cell Parameters...";
    EXPECT_EQ(Format_Error_Message().rfind(cif_as_gni, 0), 0u) << Format_Error_Message();
}

TEST_F(StructureFile, LinesLongerThan132CharactersLoseNothingSilently) {
    const std::string cell = "CELL 5 5 5 90 90 90";
    const std::string group = "SPGR P 1";
    // 200 characters, the text past column 132 a comment (or blanks, or an
    // atom's information text): read as the first 132 characters.
    const std::string ok = write_lines(
        "ok.gni", {padded(cell, 120, "! " + std::string(78, 'c')), padded(group, 199, "  "),
                   padded("ATOM Fe1 Fe 0.1 0.2 0.3 # site", 140, "information")});
    Structure s = read_file(ok, "gni");
    ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    ASSERT_EQ(s.atoms.Num_Atoms, 1);
    EXPECT_FLOAT_EQ(s.cell.Lengths[2], 5.0f);

    // An occupancy from column 141 would be lost: refused.
    const std::string bad =
        write_lines("bad.gni", {cell, group, padded("ATOM Fe1 Fe 0.1 0.2 0.3", 140, "0.5")});
    s = read_file(bad, "gni");
    EXPECT_EQ(Format_Error_Message(),
              long_line(3, bad));
    EXPECT_EQ(s.atoms.Num_Atoms, 0);

    // CIF: a long line of a semicolon text field is no loss; one of a loop is.
    // cctbx_00.cif (4 sites, tools/formats/cif_structure_expected.py) with an
    // abstract of one 150-character line.
    std::vector<std::string> cif;
    {
        std::ifstream in(std::string(KESTREL_FORMATS_TEST_DATA) + "/cif/cctbx_00.cif");
        for (std::string l; std::getline(in, l);) cif.push_back(l);
    }
    std::vector<std::string> with_field = cif;
    with_field.insert(with_field.begin() + 3, {"_publ_section_abstract", ";", std::string(150, 'w'), ";"});
    s = read_file(write_lines("t.cif", with_field), "cif");
    ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    EXPECT_EQ(s.atoms.Num_Atoms, 4);
    // A CIF line may hold 2048 characters (CIF 1.1): the reader takes its
    // lines whole. An atom row of 300 characters keeps its last column, and a
    // 1000-character line of a loop the reader does not use is no reason to
    // refuse the file.
    std::vector<std::string> wide = cif;
    int widened = 0;
    for (std::string& l : wide) {
        // The atom-site rows of cctbx_00.cif: eight words, "Uani" seventh,
        // the occupancy last.
        std::istringstream w(l);
        std::vector<std::string> words;
        for (std::string t; w >> t;) words.push_back(t);
        if (words.size() == 8 && words[6] == "Uani") {
            ++widened;
            std::string row;
            for (std::size_t k = 0; k + 1 < words.size(); ++k) row += words[k] + " ";
            l = padded(row, 295, words.back());
        }
    }
    ASSERT_EQ(widened, 4);
    wide.insert(wide.end(), {"loop_", "_publ_author_name", "'" + std::string(1000, 'n') + "'"});
    const std::string wide_path = write_lines("wide.cif", wide);
    Structure narrow = read_file(write_lines("narrow.cif", cif), "cif");
    ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    s = read_file(wide_path, "cif");
    ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    ASSERT_EQ(s.atoms.Num_Atoms, narrow.atoms.Num_Atoms);
    for (int i = 0; i < s.atoms.Num_Atoms; ++i)
        EXPECT_FLOAT_EQ(s.atoms.Atoms[i].Occ, narrow.atoms.Atoms[i].Occ) << i;
    // Longer than CIF allows: refused, the name first.
    const std::string too_long =
        write_lines("too_long.cif", {"data_l", "_publ_section_title", "'" + std::string(2100, 't') + "'"});
    read_file(too_long, "cif");
    EXPECT_EQ(Format_Error_Message(),
              (too_long + ": line 3 is longer than the 2048 characters a CIF line may hold").substr(0, 150));
}

TEST_F(StructureFile, CifMessagesBeginWithTheFileName) {
    // A long directory name: the reader's message after it is cut at 150
    // characters, never the name.
    const fs::path deep = dir_ / std::string(60, 'd');
    fs::create_directories(deep);
    const auto write = [&](const std::string& name, const std::vector<std::string>& lines) {
        const std::string path = (deep / name).string();
        std::ofstream out(path);
        for (const std::string& l : lines) out << l << '\n';
        return path;
    };
    const std::vector<std::string> cell = {"_cell_length_a 5", "_cell_length_b 5", "_cell_length_c 5",
                                           "_cell_angle_alpha 90", "_cell_angle_beta 90",
                                           "_cell_angle_gamma 90"};
    std::vector<std::string> atoms = {"loop_", "_atom_site_label", "_atom_site_fract_x",
                                      "_atom_site_fract_y", "_atom_site_fract_z", "Fe1 0 0 0"};
    struct Case {
        std::vector<std::string> lines;
        std::string message;  // after "<name>: "
    };
    std::vector<std::string> p7 = cell;
    p7.push_back("_symmetry_space_group_name_H-M 'P 7'");
    p7.insert(p7.end(), atoms.begin(), atoms.end());
    std::vector<std::string> no_group = cell;
    no_group.insert(no_group.end(), atoms.begin(), atoms.end());
    std::vector<std::string> no_a(cell.begin() + 1, cell.end());
    const std::vector<Case> cases = {
        {no_a, "No _cell_length_a item in the data block"},
        {no_group, "No Space Group/No Symmetry information in this file"},
        {p7, "The symbol 'P 7' of _symmetry_space_group_name_H-M (line 7) gives no space group: "},
        {cell, "Error reading atoms"},
    };
    int k = 0;
    for (const Case& c : cases) {
        const std::string path = write("c" + std::to_string(k++) + ".cif", c.lines);
        SCOPED_TRACE(c.message);
        Structure st = read_file(path, "cif");
        EXPECT_TRUE(Format_Error_Flag());
        const std::string expected = (path + ": " + c.message).substr(0, 150);
        EXPECT_EQ(Format_Error_Message().substr(0, expected.size()), expected);
        EXPECT_EQ(Format_Error_Message().size() <= 150, true);
    }
}

// A CIF occupancy left unknown is taken as a full site: the read succeeds
// and its note, naming the file and the row, goes to the error stream; a
// gni read after it has no notes.
TEST_F(StructureFile, CifNotesNameTheFileOnTheErrorStream) {
    const std::string path = (dir_ / "q.cif").string();
    {
        std::ofstream out(path);
        for (const char* l : {"_cell_length_a 5", "_cell_length_b 5", "_cell_length_c 5", "_cell_angle_alpha 90",
                              "_cell_angle_beta 90", "_cell_angle_gamma 90", "_symmetry_space_group_name_H-M 'P 1'",
                              "loop_", "_atom_site_label", "_atom_site_fract_x", "_atom_site_fract_y",
                              "_atom_site_fract_z", "_atom_site_occupancy", "Fe1 0.1 0.2 0.3 ?"})
            out << l << '\n';
    }
    testing::internal::CaptureStderr();
    const Structure st = read_file(path, "cif");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    ASSERT_EQ(st.atoms.Num_Atoms, 1);
    EXPECT_FLOAT_EQ(st.atoms.Atoms[0].Occ, 1.0f);  // P 1: multiplicity 1 of 1
    EXPECT_EQ(err, "Note: " + path +
                       ": The _atom_site_occupancy value '?' of atom Fe1 (row 1, line 14): the site is taken as "
                       "fully occupied\n");
    ASSERT_EQ(Format_Notes().size(), 1u);
    const std::string gni = (dir_ / "g.gni").string();
    {
        std::ofstream out(gni);
        out << "CELL 5 5 5 90 90 90\nSPGR P 1\nATOM Fe1 Fe 0.1 0.2 0.3\n";
    }
    read_file(gni, "gni");
    EXPECT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    EXPECT_TRUE(Format_Notes().empty());
}

// A read that gives no structure is an error whose message names the file
// first and then the item and its line, by every reader.
TEST_F(StructureFile, FailuresNameTheFileAndTheItem) {
    struct Case {
        std::string file, mode;
        std::vector<std::string> lines;
        std::string reason;
    };
    const std::vector<std::string> shx_rest = {"LATT -1", "SFAC C", "FVAR 1", "C1 1 0.1 0.2 0.3 11 0.02"};
    auto shx = [&](const std::string& first) {
        std::vector<std::string> l = {first};
        l.insert(l.end(), shx_rest.begin(), shx_rest.end());
        return l;
    };
    const std::vector<std::string> pcr_head = {"COMM t", "   0   5   1   0", "! Data for PHASE", "Phase A"};
    auto pcr = [&](std::vector<std::string> tail) {
        std::vector<std::string> l = pcr_head;
        l.insert(l.end(), tail.begin(), tail.end());
        return l;
    };
    const std::vector<Case> cases = {
        {"neg.ins", "shx", shx("CELL 0.71073 -5 6 7 90 90 90"),
         "Bad cell parameters: the lengths must be positive and the angles span a cell (CELL, line 1)"},
        {"nocell.res", "shx", shx("TITL none"),
         "No CELL instruction (CELL lambda a b c alpha beta gamma) was found"},
        {"neg.pcr", "pcr", pcr({"! alpha gamma", " -5 6 7 90 90 90", "P 1 <--Space"}),
         "Bad Cell Parameters on PCR file: the lengths must be positive and the angles span a cell (line 6)"},
        {"nogroup.pcr", "pcr", pcr({"! alpha gamma", " 5 6 7 90 90 90"}),
         "No Space group (a symbol before <--Space) on PCR file (phase 1, lines 4 to 6)"},
        {"nat.pcr", "pcr",
         pcr({"! alpha gamma", " 5 6 7 90 90 90", "P 1 <--Space", "!Nat", " 2", "!Atom Typ",
              "C1 C 0.1 0.2 0.3 0.5 1.0 0 0 0", " 0 0 0 0 0"}),
         "Only 1 of the 2 atoms of Nat were found on PCR file (line 9)"},
        {"neg.gni", "gni", {"CELL 5 -5 5 90 90 90", "SPGR P 1"},
         "Bad Cell Parameters... (line 1: Bad cell parameters)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = write_lines(c.file, c.lines);
        const Structure s = read_file(path, c.mode);
        EXPECT_TRUE(Format_Error_Flag());
        EXPECT_EQ(Format_Error_Message(), named(path, c.reason));
        EXPECT_EQ(s.atoms.Num_Atoms, 0);
        crystal::Molecular_Crystal m;
        Read_Structure_Lines(path, m, c.mode);
        EXPECT_EQ(Format_Error_Message(), named(path, c.reason));
        EXPECT_EQ(m.N_Free, 0);
    }
}

// One number word in each structure reader: a gni ATOM and Cell line, a CIF
// atom row and a SHELX atom line. A word that is a typing fault (a doubled
// point, an exponent mark without digits, no digit at all) refuses the
// structure naming the file and its line; a number written in any usual
// form reads as its value. CIF keeps the lone "." as its unknown value
// (refused as a coordinate that gives no position by its own test).
TEST_F(StructureFile, NumberWordsReadOrAreRefusedWithTheirLine) {
    struct Case {
        const char* word;
        bool reads;
        float value;
    };
    const Case cases[] = {
        {"0.25.5", false, 0}, {"5.64.02", false, 0}, {"1e", false, 0},    {"1.5e-", false, 0},
        {"-", false, 0},      {".", false, 0},       {"e5", false, 0},    {"--1", false, 0},
        {"1.", true, 1.0f},   {".5", true, 0.5f},    {"-.5", true, -0.5f}, {"1e-1", true, 0.1f},
        {"1.5E-3", true, 0.0015f},
    };
    for (const Case& c : cases) {
        const std::string w = c.word;
        SCOPED_TRACE(w);
        struct Reader {
            const char* what;
            std::string file, mode;
            std::vector<std::string> lines;
            int line;      // the line the message names
            bool is_cell;  // the word is the cell's b
        };
        const std::vector<Reader> readers = {
            {"gni ATOM", "a.gni", "gni", {"CELL 5 5 5 90 90 90", "SPGR P 1", "ATOM Fe1 Fe 0.1 " + w + " 0.3"}, 3, false},
            {"gni Cell", "c.gni", "gni", {"CELL 5 " + w + " 5 90 90 90", "SPGR P 1", "ATOM Fe1 Fe 0.1 0.2 0.3"}, 1, true},
            {"CIF atom row", "a.cif", "cif",
             {"data_t", "_cell_length_a 5", "_cell_length_b 5", "_cell_length_c 5", "_cell_angle_alpha 90",
              "_cell_angle_beta 90", "_cell_angle_gamma 90", "_symmetry_space_group_name_H-M 'P 1'", "loop_",
              "_atom_site_label", "_atom_site_type_symbol", "_atom_site_fract_x", "_atom_site_fract_y",
              "_atom_site_fract_z", "Fe1 Fe 0.1 " + w + " 0.3"},
             15, false},
            {"SHELX atom line", "a.ins", "shx",
             {"TITL t", "CELL 0.71073 5 5 5 90 90 90", "LATT -1", "SFAC C FE", "FVAR 1",
              "FE1 2 0.1 " + w + " 0.3 11 0.02"},
             6, false},
        };
        for (const Reader& r : readers) {
            SCOPED_TRACE(r.what);
            if (r.is_cell && c.reads) continue;  // a cell of b = -0.5 is no cell
            if (r.mode == "cif" && w == ".") continue;  // unknown, not a number
            const std::string path = write_lines(r.file, r.lines);
            const Structure s = read_file(path, r.mode);
            if (c.reads) {
                ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
                ASSERT_EQ(s.atoms.Num_Atoms, 1);
                EXPECT_NEAR(s.atoms.Atoms[0].Coords[1], c.value, 1e-6f);
                continue;
            }
            EXPECT_TRUE(Format_Error_Flag());
            const std::string m = Format_Error_Message();
            EXPECT_EQ(m.rfind(path + ": ", 0), 0u) << m;
            EXPECT_NE(m.find("line " + std::to_string(r.line)), std::string::npos) << m;
        }
    }
}

// Lines of SHELXL instructions are never atoms, whatever numbers follow
// their name; an atom among them is read, and one whose word does not read
// is refused with its line even when its name could begin an instruction.
TEST_F(StructureFile, ShelxInstructionLinesArePassedOverAndAtomsRead) {
    const std::vector<std::string> head = {"TITL t", "CELL 0.71073 5 6 7 90 90 90", "LATT -1", "SFAC C O",
                                           "FVAR 1"};
    const std::vector<std::string> instructions = {
        "HFIX 43 C1 C2 C3", "MPLA 5 C1 C2 C3 C4 C5", "BLOC 1 C1 > C10", "NCSY 1 0.1 0.2 C1 C2",
        "FRAG 17 1 1 1 90 90 90", "SUMP 1 0.001 1 2 1 3", "DFIX_1 1.5 0.02 C1 C2", "AFIX 137",
        "SAME_RES 0.02 0.04 C1 C2", "EXYZ 1 2 C1 O1", "EADP 1 2 C1 O1", "WGHT 0.1 0.2 0.3 0.4 0.5",
        "PLAN 20 1 1", "CONF 1 2 3 4 5", "FEND", "HKLF 4 1 1 0 0 0 1 0 0 0 1"};
    std::vector<std::string> lines = head;
    lines.insert(lines.end(), instructions.begin(), instructions.end());
    lines.push_back("C1 1 0.1 0.2 0.3 11 0.02");
    lines.push_back("O1 2 0.5 0.25 0.1 10.5 0.03 0.04 =");  // U11 U22, then U33 U23 U13 U12
    lines.push_back("   0.05 0.001 0.002 0.003");
    const std::string path = write_lines("i.ins", lines);
    Structure s = read_file(path, "shx");
    ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    ASSERT_EQ(s.atoms.Num_Atoms, 2);
    EXPECT_EQ(kestrel::core::trim(s.atoms.Atoms[0].Label), "C1");
    EXPECT_NEAR(s.atoms.Atoms[1].Coords[1], 0.25, 1e-6);
    EXPECT_EQ(s.atoms.Atoms[1].Thermal_Kind, "aniso");
    // The peak height of a result file is read too; an atom of 9 to 11
    // words is no whole atom.
    const struct {
        std::string atom;
        std::string reason;
    } refused[] = {
        {"C2 1 0.1 0.2 0.3 11 0.02 1.2x", "the value \"1.2x\" does not read"},
        {"C2 1 0.1 0.2 0.3 11 0.02 0.03 0.04", "9 words, where an atom takes 5 to 8, or 12 with its continued line"},
        {"C2 1 0.1 0.2 0.3 ''", "the value \"''\" does not read"},
        {"C2 1 0x10 0.2 0.3", "the value \"0x10\" does not read"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.atom);
        std::vector<std::string> l = lines;
        l.push_back(r.atom);
        const std::string p = write_lines("r.ins", l);
        read_file(p, "shx");
        EXPECT_EQ(Format_Error_Message(), named(p, "Atom C2 on line " + std::to_string(l.size()) + ": " + r.reason));
    }
}

TEST_F(StructureFile, MolecularCrystalOfAGniFile) {
    // molcrys.gni: one free atom (Fe1, Biso 0.5, no occupancy: on the general
    // position of P 1 21/c 1, 4/4 = 1) and three molecules of 4, 3 and 4 atoms.
    crystal::Molecular_Crystal c;
    Job_Description job;
    Read_Structure_Lines(gni_data + "molcrys.gni", c, "GNI", std::nullopt, &job);
    ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    ASSERT_EQ(c.N_Free, 1);
    ASSERT_EQ(c.Atoms.size(), 1u);
    EXPECT_EQ(trim_right(c.Atoms[0].Label), "Fe1");
    EXPECT_FLOAT_EQ(c.Atoms[0].Biso, 0.5f);
    EXPECT_FLOAT_EQ(c.Atoms[0].Occ, 1.0f);
    ASSERT_EQ(c.N_Mol, 3);
    EXPECT_EQ(c.Mols[0].N_Atoms, 4);
    EXPECT_EQ(c.Mols[1].N_Atoms, 3);
    for (const crystal::Molecule& m : c.Mols) EXPECT_TRUE(m.Placed);
    EXPECT_FLOAT_EQ(c.Cell.Lengths[0], 7.1f);
    // P 1 21/c 1 has four operators.
    EXPECT_EQ(c.SpG.General_Multiplicity, 4);
    EXPECT_EQ(job.Num_Phases, 1);

    // In the frame of the letter given.
    Read_Structure_Lines(gni_data + "molcrys.gni", c, "gni", 1, nullptr, nullptr, "C");
    ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    EXPECT_EQ(c.Cell.Cart_Frame, 'C');
}

TEST_F(StructureFile, MolecularCrystalKeepsTheStructuresError) {
    // A CELL line of five numbers: the good molecule after it reports no
    // success; the free atoms are dropped, the molecule read stays, unplaced.
    const std::string path = write_lines("badcell.gni", {"CELL 5 5 5 90 90", "SPGR P 1", "ATOM Fe1 Fe 0 0 0",
                                                   "MOLE 1 w C", "A1 C 0 0 0"});
    crystal::Molecular_Crystal c;
    Read_Structure_Lines(path, c, "gni");
    EXPECT_TRUE(Format_Error_Flag());
    EXPECT_EQ(Format_Error_Message().rfind(path + ": Bad Cell Parameters...", 0), 0u) << Format_Error_Message();
    EXPECT_EQ(c.N_Free, 0);
    EXPECT_TRUE(c.Atoms.empty());
    ASSERT_EQ(c.N_Mol, 1);
    EXPECT_FALSE(c.Mols[0].Placed);

    // A block with missing lines: the molecule layer's message with the line.
    const std::string short_block = write_lines("short.gni", {"CELL 5 5 5 90 90 90", "SPGR P 1",
                                                        "ATOM Fe1 Fe 0 0 0", "MOLE 2 w C", "A1 C 0 0 0"});
    Read_Structure_Lines(short_block, c, "gni");
    EXPECT_EQ(Format_Error_Message(),
              named(short_block, "Error reading the number of atoms in a molecule: 2 atoms cannot "
                                 "fit in the 1 lines left: MOLE 2 w C (line 4)"));
    EXPECT_EQ(c.N_Free, 0);
    EXPECT_EQ(c.N_Mol, 0);
}

}  // namespace
