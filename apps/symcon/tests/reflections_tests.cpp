// SPDX-License-Identifier: GPL-3.0-or-later
// The reflections menu and its six options, driven through scripted screens:
// the screens as the dialogue fixes them, the answers against cctbx (a table
// written by tools/apps/symcon_reflections.py) and against hand derivations,
// the unique-reflection file, and the faults of bad input, files that cannot
// be written and the end of the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "kestrel/crystal/reflection_ops.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "kestrel/testing/console_run.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "reflection_options.hpp"
#include "symcon_menus.hpp"
#include "scripted_screen.hpp"

namespace kestrel::symcon {
namespace {

namespace fs = std::filesystem;

using Option = void (*)(Symcon_Screen&, Symcon_State&);

std::string run(Option option, const std::string& typed) {
    Scripted s(typed);
    Symcon_State state;
    option(s.screen, state);
    return s.out.str();
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const std::string banner = "     GENERAL CRYSTALLOGRAPHY CALCULATOR ";
const std::string wide_banner = "         GENERAL CRYSTALLOGRAPHY CALCULATOR ";
const std::string wait_text = " \n => Press <enter> to continue ...";

// The seven lines that open an option's screen.
std::string header(const std::string& b, const std::string& title, const std::string& underline) {
    return " \n" + b + "\n \n" + title + "\n" + underline + "\n \n \n";
}

TEST(SymconReflections, MenuScreenAndAnswers) {
    ASSERT_EQ(banner.size(), 40u);
    const std::string menu = " \n" + banner + "\n \n     Reflections Menu \n" + " " + std::string(24, '=') +
                             "\n \n \n [0] Back...\n \n"
                             " [1] Asymmetric Unit in Reciprocal Space\n"
                             " [2] Change an arbitrary reflection to the Asymmetric Unit\n"
                             " [3] Systematic Absence of Reflections\n"
                             " [4] List of Equivalent Reflections\n"
                             " [5] List of unique reflections within a range of S or D (output to a File)\n"
                             " [6] Multiplicity of reflections\n \n OPTION: ";
    // 7, 10 and a letter show the menu again; 0 and an empty answer leave it.
    for (const char* typed : {"7\n10\nx\n0\n", "7\n10\nx\n\n"}) {
        Scripted s(typed);
        Symcon_State state;
        Symcon_Reflections_Menu(s.screen, state);
        EXPECT_EQ(s.out.str(), menu + menu + menu + menu) << typed;
    }
}

// Each option's screen, and the empty answer to its group question that
// returns to the menu.
TEST(SymconReflections, OptionScreensAndEmptyGroupAnswer) {
    ASSERT_EQ(wide_banner.size(), 44u);
    struct Case {
        Option option;
        std::string banner, title, underline, prompt;
    };
    const std::string p = " => Space Group (HM/Hall/Num): ";
    const Case cases[] = {
        {Symcon_Reciprocal_Asu, banner, "     Asymmetric Unit in Reciprocal Space", " " + std::string(43, '='), p},
        {Symcon_Reflection_To_Asu, banner, "     Put Reflections in the Asymmetric Unit", " " + std::string(46, '='), p},
        {Symcon_Systematic_Absence, banner, "     Systematic Absence of Reflections", "  " + std::string(39, '='), p},
        {Symcon_Equivalent_Reflections, banner, "     List of equivalent reflections ", " " + std::string(38, '='), p},
        {Symcon_Unique_Reflections, wide_banner, "     Output List of Unique Reflections to a file  ",
         "   " + std::string(47, '='), p},
        {Symcon_Reflection_Multiplicity, banner, "        Multiplicity of Reflections", "  " + std::string(38, '='),
         " Space Group (HM/Hall/Num): "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.option, "\n"), header(c.banner, c.title, c.underline) + c.prompt) << c.title;
        // A group the library rejects: its message, the wait, the screen again.
        const std::string twice = run(c.option, "Q 9 9\n\n   \n");
        EXPECT_EQ(Count_Of(twice, c.title), 2u) << c.title;
        EXPECT_EQ(Count_Of(twice, wait_text), 1u) << c.title;
    }
}

// The table cctbx wrote: per group (its Hall symbol) and reflection, whether
// it is absent, its multiplicity with Friedel pairs merged, and its
// equivalents h R with the phases phase_eq(37.5) mod 360.
struct Cctbx_Reflection {
    std::string hall;
    crystal::Hkl h{};
    bool absent = false;
    int multiplicity = 0;
    std::map<crystal::Hkl, double> equivalents;
};
struct Cctbx_Unique {
    std::string hall;
    std::array<float, 6> cell{};
    float l1 = 0, l2 = 0;
    std::vector<std::pair<int, double>> list;  // multiplicity, s
};

std::vector<std::string> fields(const std::string& line, char sep) {
    std::vector<std::string> f;
    std::string item;
    std::istringstream in(line);
    while (std::getline(in, item, sep)) f.push_back(item);
    return f;
}

void read_cctbx_table(std::vector<Cctbx_Reflection>& table, Cctbx_Unique& unique) {
    std::ifstream in(std::string(SYMCON_TEST_DATA) + "/reflections/cctbx_reflections.txt");
    ASSERT_TRUE(in) << "the cctbx table is missing";
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = fields(line, '|');
        if (f[0] == "R") {
            ASSERT_EQ(f.size(), 6u) << line;
            Cctbx_Reflection r;
            r.hall = f[1];
            std::istringstream(f[2]) >> r.h[0] >> r.h[1] >> r.h[2];
            r.absent = f[3] == "1";
            r.multiplicity = std::stoi(f[4]);
            for (const std::string& e : fields(f[5], ';')) {
                crystal::Hkl k;
                double phase = 0;
                std::istringstream(e) >> k[0] >> k[1] >> k[2] >> phase;
                r.equivalents[k] = phase;
            }
            table.push_back(r);
        } else if (f[0] == "U") {
            unique.hall = f[1];
            std::istringstream cell(f[2]);
            for (float& v : unique.cell) cell >> v;
            std::istringstream(f[3]) >> unique.l1 >> unique.l2;
            const int n = std::stoi(f[4]);
            for (int i = 0; i < n && std::getline(in, line); ++i) {
                std::pair<int, double> e;
                std::istringstream(line) >> e.first >> e.second;
                unique.list.push_back(e);
            }
        }
    }
}

double phase_difference(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

TEST(SymconReflections, AbsencesMultiplicitiesAndPhasedEquivalentsAgreeWithCctbx) {
    std::vector<Cctbx_Reflection> table;
    Cctbx_Unique unique;
    read_cctbx_table(table, unique);
    ASSERT_GT(table.size(), 300u);
    std::map<std::string, symmetry::Space_Group_Data> groups;
    for (const Cctbx_Reflection& r : table) {
        if (!groups.count(r.hall)) {
            symmetry::Set_SpaceGroup(Left_Adjust(r.hall), groups[r.hall]);
            ASSERT_FALSE(symmetry::Symmetry_Error()) << r.hall;
        }
        const symmetry::Space_Group_Data& g = groups[r.hall];
        const std::string what = r.hall + " " + std::to_string(r.h[0]) + " " + std::to_string(r.h[1]) + " " +
                                 std::to_string(r.h[2]);
        EXPECT_EQ(crystal::Reflection_Absent(r.h, g), r.absent) << what;
        EXPECT_EQ(crystal::Reflection_Multiplicity(r.h, g, true), r.multiplicity) << what;
        const std::vector<Phased_Reflection> list = Equivalents_With_Phases(r.h, 37.5f, g);
        ASSERT_EQ(list.size(), r.equivalents.size()) << what;
        EXPECT_EQ(list.front().h, r.h) << what;  // the typed reflection first, with its phase
        EXPECT_EQ(list.front().phase, 37.5f) << what;
        for (const Phased_Reflection& e : list) {
            const auto it = r.equivalents.find(e.h);
            ASSERT_NE(it, r.equivalents.end()) << what;
            // An absent reflection's phase is not defined by its images.
            if (!r.absent) EXPECT_LT(phase_difference(e.phase, it->second), 0.01) << what;
        }
    }
}

TEST(SymconReflections, EquivalentsScreenAndPaging) {
    const std::string head = header(banner, "     List of equivalent reflections ", " " + std::string(38, '='));
    const std::string ask = "  \n  Space Group: P 1 21 1\n  Reflection hkl and phase (0 0 0 0 for exit): ";
    // P 1 21 1 (-x, y+1/2, -z): (1 1 1) R = (-1 1 -1), phase 0 - 360 (1 . 1/2) = -180 = 180 mod 360.
    EXPECT_EQ(run(Symcon_Equivalent_Reflections, "P 1 21 1\n1 1 1 0\n\n0 0 0 45\n"),
              head + " => Space Group (HM/Hall/Num): " + ask + "  \n" +
                  "        1   1   1     0.0            -1   1  -1   180.0\n" + "  \n" + wait_text + head + ask +
                  "  \n");
    // P m -3 m: 48 rotations, all distinct images of a general reflection,
    // 24 lines of pairs: a wait after the 12th and the 24th, one at the end.
    const std::string out = run(Symcon_Equivalent_Reflections, "P m -3 m\n1 2 3 10\n\n\n\n0 0 0 0\n");
    const std::vector<std::string> lines = split_lines(out);
    std::vector<std::size_t> pairs, waits;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].size() == 5 + 2 * 20 + 10 && lines[i].compare(0, 5, "     ") == 0) pairs.push_back(i);
        if (lines[i].find(" => Press <enter> to continue ...") != std::string::npos) waits.push_back(i);
    }
    ASSERT_EQ(pairs.size(), 24u);
    ASSERT_EQ(waits.size(), 3u);
    // line 12, "  ", " ", the wait (the prompt runs into the next "  ").
    EXPECT_EQ(waits[0], pairs[11] + 3);
    EXPECT_EQ(pairs[12], waits[0] + 1);
    EXPECT_EQ(waits[1], pairs[23] + 3);
    EXPECT_EQ(lines[pairs[11] + 1], "  ");
    EXPECT_EQ(lines[pairs[11] + 2], " ");
    EXPECT_EQ(lines[waits[0]], " => Press <enter> to continue ...  ");
    // Under P 1 1 2 (-x, -y, z) (1 0 0) has two images, one line of a pair;
    // (0 0 1) is kept by both operators: a line with the first half only.
    const std::string odd = run(Symcon_Equivalent_Reflections, "P 1 1 2\n1 0 0 0\n\n0 0 0 0\n");
    EXPECT_NE(odd.find("\n        1   0   0     0.0" + std::string(10, ' ') + "  -1   0   0     0.0\n"), std::string::npos);
    const std::string one = run(Symcon_Equivalent_Reflections, "P 1 1 2\n0 0 1 90\n\n0 0 0 0\n");
    EXPECT_NE(one.find("\n        0   0   1    90.0\n  \n"), std::string::npos);
}

TEST(SymconReflections, ReflectionToAsymmetricUnit) {
    const std::string head = header(banner, "     Put Reflections in the Asymmetric Unit", " " + std::string(46, '='));
    const std::string ask = "  \n  Space Group: P 1 21 1\n  Reflection hkl and phase (0 0 0 0 for exit): ";
    // The unit of 2/m: k >= 0, l >= 0 (h >= 0 when l = 0). (1 1 1) at 30
    // has the image (-1 1 -1) at 30 - 180 = 210, outside (l < 0), and its
    // opposite (1 -1 1) too (k < 0): one line. (-1 -1 -1) and its image
    // (1 -1 1) both have k < 0: only their opposites lie in the unit, no line.
    EXPECT_EQ(run(Symcon_Reflection_To_Asu, "P 1 21 1\n1 1 1 30\n\n-1 -1 -1 30\n\n0 0 0 0\n"),
              head + " => Space Group (HM/Hall/Num): " + ask + "  \n  \n" +
                  " Reflection in asymmetric unit:    1   1   1    30.0\n" + "  \n" + wait_text + head + ask +
                  "  \n  \n" + "  \n" + wait_text + head + ask + "  \n  \n");
}

TEST(SymconReflections, AbsenceAndMultiplicityScreens) {
    const std::string head = header(banner, "     Systematic Absence of Reflections", "  " + std::string(39, '='));
    const std::string ask = "  \n  Space Group: P 1 21 1\n  Reflection hkl (0 0 0 for exit): ";
    // 0 k 0 with k odd is absent under the 21 along b; a word, a real and an
    // index beyond the limit are asked again; the group is asked once.
    const std::string wrong = " => Wrong number, type the values again: ";
    EXPECT_EQ(run(Symcon_Systematic_Absence, "P 1 21 1\n0 1 0\n\n0 a 0\n0 2.0 0\n2000000 0 0\n0 2 0\n\n0 0 0\n"),
              head + " => Space Group (HM/Hall/Num): " + ask + "  \n" + " This reflexion IS a Systematic Absence\n" +
                  "  \n" + wait_text + head + ask + wrong + wrong + wrong + "  \n" +
                  " This reflexion IS NOT a Systematic Absence\n" + "  \n" + wait_text + head + ask + "  \n");
    // Friedel pairs count: a general reflection of P 1 has multiplicity 2;
    // in P 1 21/c 1 (1 2 3) has the images (1 2 3) (-1 2 -3) (-1 -2 -3) (1 -2 3).
    const std::string m = run(Symcon_Reflection_Multiplicity, "1\n1 2 3\n\n0 0 0\n");
    EXPECT_NE(m.find("\n      Multiplicity of reflection:    1   2   3 :      2\n"), std::string::npos);
    const std::string m14 = run(Symcon_Reflection_Multiplicity, "P 1 21/c 1\n1 2 3\n\n-1 0 0\n\n0 0 0\n");
    EXPECT_NE(m14.find("\n      Multiplicity of reflection:    1   2   3 :      4\n"), std::string::npos);
    EXPECT_NE(m14.find("\n      Multiplicity of reflection:   -1   0   0 :      2\n"), std::string::npos);
    EXPECT_EQ(Count_Of(m14, " Space Group (HM/Hall/Num): "), 1u);
}

TEST(SymconReflections, AsymmetricUnitOption) {
    const std::string out = run(Symcon_Reciprocal_Asu, "P 21\n\n1 1 1\nx\n1 2\n1,,3\n-1 -1 -1\n\n\n");
    // The Laue class and its unit, the representatives: (1 1 1) is in the
    // unit of 2/m; (-1 -1 -1) is its Friedel opposite. "x", "1 2" and "1,,3"
    // (an empty item) are asked again silently; an empty answer asks for a
    // group again.
    EXPECT_NE(out.find(" => Reciprocal Asymmetric Unit \n"), std::string::npos);
    EXPECT_NE(out.find("[2/m  ]"), std::string::npos);
    const std::string ask = " Enter a reflection [3 integers] <cr> -> stops: ";
    EXPECT_NE(out.find(wait_text + ask + " Input reflection:    1   1   1   Equivalent reflection in A.U.:    1   1   1\n" +
                       ask + ask + ask + ask +
                       " Input reflection:   -1  -1  -1   Equivalent reflection in A.U.:    1   1   1\n" +
                       ask + header(banner, "     Asymmetric Unit in Reciprocal Space", " " + std::string(43, '=')) +
                       " => Space Group (HM/Hall/Num): "),
              std::string::npos);
}

// The file's lines after the rule of the column header.
std::vector<std::string> reflection_lines(const std::vector<std::string>& file) {
    const auto rule = std::find(file.begin(), file.end(), "   " + std::string(32, '='));
    return rule == file.end() ? std::vector<std::string>{} : std::vector<std::string>(rule + 1, file.end());
}

std::vector<std::string> read_file(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(SymconReflections, UniqueReflectionFileAgreesWithCctbx) {
    std::vector<Cctbx_Reflection> table;
    Cctbx_Unique u;
    read_cctbx_table(table, u);
    ASSERT_FALSE(u.list.empty());
    testing::Scratch_Dir dir("symcon_unique");
    const fs::path first = dir.path() / "first.hkl", reversed = dir.path() / "reversed.hkl";
    std::ostringstream typed;
    typed << Left_Adjust(u.hall) << "\n";
    for (float v : u.cell) typed << v << ' ';
    typed << "\n" << u.l1 << " " << u.l2 << "\n" << first.string() << "\n";
    typed << u.l2 << "," << u.l1 << "\n" << reversed.string() << "\n0 0\n";
    const std::string out = run(Symcon_Unique_Reflections, typed.str());
    EXPECT_EQ(Count_Of(out, " => Space Group (HM/Hall/Num): "), 1u);  // the group and cell are kept
    EXPECT_EQ(Count_Of(out, " Name of the output file: "), 2u);

    const std::vector<std::string> file = read_file(first);
    ASSERT_GT(file.size(), 10u);
    EXPECT_EQ(file[0], "    LIST OF UNIQUE REFLECTIONS");
    EXPECT_EQ(file[1], " " + std::string(32, '='));
    const std::vector<std::string> lines = reflection_lines(file);
    ASSERT_EQ(lines.size(), u.list.size());
    const std::size_t rule = file.size() - lines.size() - 1;
    EXPECT_EQ(file[rule - 1], "   h   k   l    m     1/d         #");
    EXPECT_EQ(file[rule - 2], "");
    EXPECT_EQ(file[rule - 3], "");
    EXPECT_EQ(file[rule - 4], " => List of reflections within:   0.0500  0.4000 1/Ang");
    EXPECT_EQ(file[rule - 5], "");
    std::multiset<int> mine_m, cctbx_m;
    std::vector<double> mine_s, cctbx_s;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        ASSERT_EQ(l.size(), 35u) << l;  // 3 x I4, I5, F10.5, I8
        mine_m.insert(std::stoi(l.substr(12, 5)));
        mine_s.push_back(std::stod(l.substr(17, 10)));
        EXPECT_EQ(std::stoi(l.substr(27, 8)), static_cast<int>(i) + 1);
        cctbx_m.insert(u.list[i].first);
        cctbx_s.push_back(u.list[i].second);
    }
    EXPECT_EQ(mine_m, cctbx_m);
    EXPECT_TRUE(std::is_sorted(mine_s.begin(), mine_s.end()));
    for (std::size_t i = 0; i < mine_s.size(); ++i) EXPECT_NEAR(mine_s[i], cctbx_s[i], 1.2e-5) << i;

    // The limits in the other order: the same list, the limits as typed.
    const std::vector<std::string> other = read_file(reversed);
    EXPECT_EQ(reflection_lines(other), lines);
    EXPECT_NE(std::find(other.begin(), other.end(), " => List of reflections within:   0.4000  0.0500 1/Ang"),
              other.end());
}

TEST(SymconReflections, UniqueReflectionOptionFaultsAndLimits) {
    testing::Scratch_Dir dir("symcon_unique_faults");
    const std::string group_prompt = " => Space Group (HM/Hall/Num): ";
    // A cell the library rejects: its message, the wait, and the group and
    // the cell asked again; no list is made from it.
    std::string out = run(Symcon_Unique_Reflections, "P 1\n-1 1 1 90 90 90\n\n\n");
    EXPECT_NE(out.find(" => Space Group (HM/Hall/Num):  Unit Cell Parameters ( a b c alpha beta gamma):  Bad cell "
                       "parameters\n" + wait_text),
              std::string::npos);
    EXPECT_EQ(Count_Of(out, group_prompt), 2u);
    EXPECT_EQ(out.find("INTERVAL"), std::string::npos);

    // Limits both below 0.00001 end the option; an empty file name too.
    for (const char* limits : {"0 0\n", "-1 -3\n", "0.000005 -2\n"}) {
        out = run(Symcon_Unique_Reflections, std::string("P 1\n5 5 5 90 90 90\n") + limits);
        EXPECT_EQ(Count_Of(out, " INTERVAL in Sin_Theta/Lambda (0 0 for exit): "), 1u) << limits;
        EXPECT_EQ(out.find("Name of the output file"), std::string::npos) << limits;
    }
    // An empty file name goes back after saying that nothing was written.
    out = run(Symcon_Unique_Reflections, "P 1\n5 5 5 90 90 90\n0 0.3\n   \n\n");
    EXPECT_TRUE(out.ends_with(" Name of the output file:  => No file name given: the list has not been written\n \n"
                              " => Press <enter> to continue ..."))
        << out.substr(out.size() > 300 ? out.size() - 300 : 0);

    // A file that cannot be written: a message naming it, the wait, back to
    // the menu; an older file of the name is left as it was.
    const fs::path missing = dir.path() / "no_such_dir" / "list.hkl";
    out = run(Symcon_Unique_Reflections, "P 1\n5 5 5 90 90 90\n0 0.3\n" + missing.string() + "\n\n");
    EXPECT_NE(out.find(" => The list cannot be written: "), std::string::npos);
    EXPECT_NE(out.find(missing.string()), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - wait_text.size()), wait_text);
    EXPECT_FALSE(fs::exists(missing));
    if (fs::exists("/dev/full")) {
        out = run(Symcon_Unique_Reflections, "P 1\n5 5 5 90 90 90\n0 0.3\n/dev/full\n\n");
        EXPECT_NE(out.find(" => The list cannot be written: "), std::string::npos) << out;
    }

    // More than 10000 unique reflections: exactly 10000 lines, and the
    // screen says the list is full.
    const fs::path big = dir.path() / "big.hkl";
    out = run(Symcon_Unique_Reflections, "P 1 21/c 1\n50 50 50 90 90 90\n0 2\n" + big.string() + "\n0 0\n");
    EXPECT_NE(out.find(" => The list is full: only the first 10000 reflections found are written\n"),
              std::string::npos);
    EXPECT_EQ(reflection_lines(read_file(big)).size(), 10000u);

    // A search through a sphere of more than the point limit is refused and
    // the limits asked again: (4/3) pi (2 x 20)^3 x 50^3 = 3.4e10 points in
    // the sphere, and the shell holds no full list.
    out = run(Symcon_Unique_Reflections, "P 1\n50 50 50 90 90 90\n20 20\n\n0 0\n");
    EXPECT_NE(out.find(" => Too many reflections to search up to that limit in this cell: give a smaller one\n" +
                       wait_text),
              std::string::npos);
    EXPECT_EQ(Count_Of(out, " INTERVAL in Sin_Theta/Lambda (0 0 for exit): "), 2u);
    // A thin shell in a very skewed cell: its sphere holds about 3e6 points,
    // but the search walks the box of indices up to 601 in each direction
    // (1203^3 = 1.7e9 points), which is refused too.
    out = run(Symcon_Unique_Reflections, "P 1\n300 300 300 90 90 0.2\n0.999 1\n\n0 0\n");
    EXPECT_NE(out.find(" => Too many reflections to search up to that limit in this cell: give a smaller one\n"),
              std::string::npos);
    // A sphere as large whose shell holds far more than a full list is
    // searched: the search stops once the list is full.
    const fs::path large = dir.path() / "large.hkl";
    out = run(Symcon_Unique_Reflections, "P 1\n1000 1000 1000 90 90 90\n0 0.3\n" + large.string() + "\n0 0\n");
    EXPECT_EQ(out.find("Too many reflections"), std::string::npos);
    EXPECT_EQ(reflection_lines(read_file(large)).size(), 10000u);
}

TEST(SymconReflections, UniqueFileReplacesAnOldFileWhole) {
    testing::Scratch_Dir dir("symcon_unique_replace");
    const fs::path name = dir.path() / "list.hkl";
    std::ofstream(name) << std::string(100000, 'x') << "\n";
    run(Symcon_Unique_Reflections, "P -1\n4 5 6 90 90 90\n0 0.2\n" + name.string() + "\n0 0\n");
    const std::vector<std::string> file = read_file(name);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.front(), "    LIST OF UNIQUE REFLECTIONS");
    // The first is (0 0 1), at s = 1/(2 c) = 1/12, a Friedel pair; the list
    // ends with no remnant of the old file.
    EXPECT_EQ(reflection_lines(file).front().substr(0, 27), "   0   0   1    2   0.08333");
    EXPECT_EQ(file.back().find('x'), std::string::npos);
}

TEST(SymconReflections, EndOfInputAtEveryPromptEndsTheOption) {
    struct Case {
        Option option;
        std::vector<std::string> answers;  // each prefix of these ends the input at one prompt
    };
    const Case cases[] = {
        {Symcon_Reciprocal_Asu, {"P 21\n", "\n", "1 1 1\n"}},
        {Symcon_Reflection_To_Asu, {"P 21\n", "1 1 1 0\n", "\n"}},
        {Symcon_Systematic_Absence, {"P 21\n", "1 1 1\n", "\n"}},
        {Symcon_Equivalent_Reflections, {"P 21\n", "1 1 1\n", "0\n", "\n"}},
        {Symcon_Unique_Reflections, {"P 21\n", "5 5 5\n", "90 90 90\n", "0 0.2\n"}},
        {Symcon_Reflection_Multiplicity, {"P 21\n", "1 1 1\n", "\n"}},
    };
    for (const Case& c : cases) {
        std::string typed;
        for (std::size_t n = 0; n <= c.answers.size(); ++n) {
            EXPECT_THROW(run(c.option, typed), Symcon_Input_Ended) << typed;
            if (n < c.answers.size()) typed += c.answers[n];
        }
    }
}

TEST(SymconReflections, ProgramWritesTheFileAndEndsOnEndOfInput) {
    testing::Scratch_Dir dir("symcon_reflections_program");
    auto r = testing::Run_Console(SYMCON_EXE, dir.path(), {},
                                  std::string("2\n5\n14\n5 6 7 90 100 90\n0 0.2\nout.hkl\n0 0\n0\n0\n\n"));
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(reflection_lines(read_file(dir.path() / "out.hkl")).empty());
    r = testing::Run_Console(SYMCON_EXE, dir.path(), {}, std::string("2\n5\n14\n5 6 7 90 100 90\n"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.screen.find(" => End of input: Symcon stops here"), std::string::npos);
}

}  // namespace
}  // namespace kestrel::symcon
