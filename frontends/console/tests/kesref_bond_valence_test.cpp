// SPDX-License-Identifier: GPL-3.0-or-later
// kesref run as a user runs it on the example job examples/kesref/pbso4.pcr,
// asked for distances and bond-valence sums (More 1, Jdi 3, the lines
// "3.2000 2.0000 BVS", "2 1 20.00", "PB+2 S+6", "O-2" and the species index
// of each atom), with the cell and the atoms held at their starting values:
// the listing pbso4_1.dis and the summary pbso4_1_sum.bvs give the
// bond-valence sums that cctbx gives on the same structure
// (engine/tests/data/pbso4_bvs_cctbx.txt, by tools/tables/bv_sums_cctbx.py).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console_fixture.hpp"

namespace kestrel::console::test {
namespace {

void replace_once(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// The example's control file with the bond-valence request. Cell and atom
// codes are cleared (parameters 10 to 20), so that the structure listed is the
// starting one; scale, background, zero and profile are still refined.
std::string bond_valence_pcr() {
    std::string pcr = read_all((fs::path(KESTREL_EXAMPLES_DIR) / "kesref" / "pbso4.pcr").string());
    replace_once(pcr, "  20    !Number of refined parameters", "   9    !Number of refined parameters");
    replace_once(pcr, "   5   0   0 0.0 0.0 1.0   0   0   0   0   0        0.00   0   5   0\n",
                 "   5   0   0 0.0 0.0 1.0   0   0   0   0   0        0.00   0   5   1\n"
                 "!Jvi Jdi Hel Sol Mom Ter  Brind   RMua   RMub   RMuc   Jtyp  Nsp_Ref Ph_Shift N_Domains\n"
                 "   0   3   0   0   0   0  0.0 0.0 0.0 0.0   0   0   0   0\n"
                 "!  Max_dst(dist)  (angles)  Bond-Valence Calc.\n"
                 "      3.2000      2.0000   BVS\n"
                 "!  N_cations  N_anions  Tolerance(%)\n"
                 "   2   1  20.00\n"
                 "PB+2 S+6\n"
                 "O-2\n");
    const struct {
        const char *line, *codes;
        int species;
    } atoms[] = {{"Pb     PB     0.186000   0.250000   0.170000   1.50000  0.50000000   0   0   0    0",
                  "              131.00     0.00   141.00   151.00     0.00", 1},
                 {"S      S      0.068000   0.250000   0.680000   0.60000  0.50000000   0   0   0    0",
                  "              161.00     0.00   171.00     0.00     0.00", 2},
                 {"O1     O      0.908000   0.250000   0.595000   1.50000  0.50000000   0   0   0    0", nullptr, 3},
                 {"O2     O      0.194000   0.250000   0.543000   1.40000  0.50000000   0   0   0    0", nullptr, 3},
                 {"O3     O      0.084000   0.030000   0.806000   1.30000  1.00000000   0   0   0    0",
                  "              181.00   191.00   201.00     0.00     0.00", 3}};
    for (const auto& a : atoms) {
        std::string line = a.line;
        line.back() = static_cast<char>('0' + a.species);
        replace_once(pcr, a.line, line);
        if (a.codes) replace_once(pcr, a.codes, "                0.00     0.00     0.00     0.00     0.00");
    }
    replace_once(pcr, "     101.00   111.00   121.00     0.00     0.00     0.00",
                 "       0.00     0.00     0.00     0.00     0.00     0.00");
    return pcr;
}

// cctbx's sums: label and sum per site, in the order of the atoms.
std::vector<std::pair<std::string, double>> cctbx_sums() {
    std::vector<std::pair<std::string, double>> out;
    for (const std::string& line : read_lines((fs::path(KESTREL_REFINE_FIXTURES) / ".." / "pbso4_bvs_cctbx.txt").string())) {
        std::istringstream ss(line);
        std::string key, label, element;
        int charge = 0, mult = 0, bonds = 0;
        double x = 0, y = 0, z = 0, bvs = 0;
        if (ss >> key && key == "site" && ss >> label >> element >> charge >> x >> y >> z >> mult >> bonds >> bvs)
            out.emplace_back(label, bvs);
    }
    return out;
}

TEST(Kesref_Bond_Valence, AnglesiteSumsAreCctbxs) {
    kestrel::testing::Scratch_Dir dir("kesref_bvs");
    write_file(dir.file("pbso4.pcr"), bond_valence_pcr());
    fs::copy_file(fs::path(KESTREL_EXAMPLES_DIR) / "kesref" / "pbso4.dat", dir.path() / "pbso4.dat");
    write_file(dir.file("stdin.txt"), "");
    const std::string cmd = "cd '" + dir.path().string() + "' && '" KESREF_EXE
                            "' pbso4 pbso4 < stdin.txt > screen.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    ASSERT_EQ(WEXITSTATUS(raw), 0) << read_all(dir.file("screen.txt"));

    const auto expected = cctbx_sums();
    ASSERT_EQ(expected.size(), 5u);
    const std::string dis = read_all(dir.file("pbso4_1.dis"));
    // The atoms as the gni file reads back: the starting structure.
    EXPECT_NE(dis.find("Atom Pb     PB+2   0.18600"), std::string::npos) << dis;
    EXPECT_NE(dis.find("PB+2 with type  3: O-2  d0= 1.963    B0= 0.490"), std::string::npos) << dis;
    const std::string head = "                                         Sums: ";
    std::vector<double> sums;
    for (const std::string& l : read_lines(dir.file("pbso4_1.dis")))
        if (l.rfind(head, 0) == 0) sums.push_back(std::stod(l.substr(head.size(), 8)));
    ASSERT_EQ(sums.size(), 5u) << dis;
    double squares = 0.0;
    const int valence[5] = {2, 6, 2, 2, 2};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(sums[i], expected[i].second, 6e-4) << expected[i].first;
        squares += (expected[i].second - valence[i]) * (expected[i].second - valence[i]);
    }
    // The summary: one line per atom, the sum before its last parenthesis.
    int seen = 0;
    for (const std::string& l : read_lines(dir.file("pbso4_1_sum.bvs"))) {
        std::istringstream w(l);
        std::string label;
        const std::size_t paren = l.rfind('(');
        if (!(w >> label) || paren == std::string::npos || paren < 12) continue;
        for (const auto& [name, bvs] : expected)
            if (label == name) {
                EXPECT_NEAR(std::stod(l.substr(paren - 12, 12)), bvs, 6e-4) << l;
                ++seen;
            }
    }
    EXPECT_EQ(seen, 5) << read_all(dir.file("pbso4_1_sum.bvs"));
    const std::string gii = " =>  Old Global Instability Index (  GII=SQRT{SUM{|BVS-abs(q)|^2}/Num_Atoms} ) =";
    const std::size_t at = dis.find(gii);
    ASSERT_NE(at, std::string::npos) << dis;
    EXPECT_NEAR(std::stod(dis.substr(at + gii.size(), 7)), 100.0 * std::sqrt(squares / 5.0), 0.011);
}

}  // namespace
}  // namespace kestrel::console::test
