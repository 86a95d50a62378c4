// SPDX-License-Identifier: GPL-3.0-or-later
// A probe of the viewer's bond rules for tools/apps/latticeview_bonds.py:
// reads a cell, atoms with their positions and rules from standard input,
// adds the rules as the scene reader does and prints every rule's pair
// sets, so that the script can compare them with its own brute force and
// with ase's neighbour list.
//
// Input, one item a line:
//   cell a b c alpha beta gamma
//   atom LABEL SYMBOL x y z n      followed by n lines "px py pz"
//   bond dmin dmax LABEL1 LABEL2   (a rule by labels)
//   conn dmin dmax SYMBOL1 SYMBOL2 (a rule by symbols)
// Output per rule: "rule <number of sets>" (or "rule none" when it named no
// atom), then per set "set <number of bonds>" and one line per bond with
// x1 y1 z1 x2 y2 z2. The sets are the pair search's, one per pair examined
// (a zero bond where none was found); the rule itself keeps only the first
// and those with bonds, which the probe checks against them (exit 3 when
// they differ).
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "scene.hpp"

using namespace kestrel::latticeview;

int main() {
    Reset_Scene();
    std::string line;
    int rules = 0;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string word;
        if (!(in >> word)) continue;
        if (word == "cell") {
            Vec3 l{}, a{};
            in >> l[0] >> l[1] >> l[2] >> a[0] >> a[1] >> a[2];
            if (!in || !Set_View_Cell(l, a)) {
                std::cerr << "bonds_probe: bad cell line: " << line << '\n';
                return 2;
            }
        } else if (word == "atom") {
            Atom_Object atom;
            std::size_t n = 0;
            in >> atom.label >> atom.symbol >> atom.xyz[0] >> atom.xyz[1] >> atom.xyz[2] >> n;
            if (!in || n > 100000) {
                std::cerr << "bonds_probe: bad atom line: " << line << '\n';
                return 2;
            }
            if (atom.symbol.size() < 2) atom.symbol.resize(2, ' ');
            atom.colour = {0.1 * static_cast<double>(The_Scene().atoms.size() % 10), 0.5, 0.5, 1.0};
            for (std::size_t k = 0; k < n && std::getline(std::cin, line); ++k) {
                std::istringstream p(line);
                Vec3 v{};
                p >> v[0] >> v[1] >> v[2];
                atom.positions.push_back(v);
            }
            atom.multiplicity = static_cast<int>(atom.positions.size());
            The_Scene().atoms.push_back(atom);
        } else if (word == "bond" || word == "conn") {
            double dmin = 0, dmax = 0;
            std::string n1, n2;
            in >> dmin >> dmax >> n1 >> n2;
            const std::size_t before = The_Scene().bonds.size();
            if (word == "bond")
                Add_Bond_By_Labels(n1, n2, dmin, dmax, 1.0, false);
            else
                Add_Bond_By_Symbols(n1, n2, dmin, dmax, 1.0, false);
            ++rules;
            if (The_Scene().bonds.size() == before) {
                std::printf("rule none\n");
                continue;
            }
            const Bond_Object& b = The_Scene().bonds.back();
            const bool by_symbol = word == "conn";
            const auto f = by_symbol ? Find_Atoms_By_Symbol(n1) : Find_Atoms_By_Label(n1);
            const auto g = by_symbol ? Find_Atoms_By_Symbol(n2) : Find_Atoms_By_Label(n2);
            const std::vector<Bond_Pair_Set> all = Find_Bond_Pairs(f, g, dmin, dmax, by_symbol);
            std::vector<Bond_Pair_Set> kept;
            for (std::size_t n = 0; n < all.size(); ++n)
                if (n == 0 || all[n].bonds != std::vector<std::array<double, 6>>{{0, 0, 0, 0, 0, 0}})
                    kept.push_back(all[n]);
            bool same = kept.size() == b.pair_sets.size();
            for (std::size_t n = 0; same && n < kept.size(); ++n)
                same = kept[n].bonds == b.pair_sets[n].bonds && kept[n].first_colour == b.pair_sets[n].first_colour &&
                       kept[n].second_colour == b.pair_sets[n].second_colour;
            if (!same) {
                std::cerr << "bonds_probe: the rule's sets differ from the search's: " << line << '\n';
                return 3;
            }
            std::printf("rule %zu\n", all.size());
            for (const Bond_Pair_Set& s : all) {
                std::printf("set %zu\n", s.bonds.size());
                for (const auto& x : s.bonds)
                    std::printf("%.17g %.17g %.17g %.17g %.17g %.17g\n", x[0], x[1], x[2], x[3], x[4], x[5]);
            }
        }
    }
    return rules > 0 ? 0 : 1;
}
