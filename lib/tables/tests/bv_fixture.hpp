// SPDX-License-Identifier: GPL-3.0-or-later
// Bond-valence test configurations: fully occupied ions with their pair
// tables filled from the built-in table, and hand-set neighbour lists.
#pragma once

#include "kestrel/tables/bv_pairs.hpp"

#include "kestrel/crystal/coordination.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bv_fixture {

struct Site {
    std::string label;
    std::string symbol;
    float charge;
    int mult;
};

// The sites as a configuration (raw occupancies, no general multiplicity),
// species and pair tables filled.
inline kestrel::tables::Atom_Config_List config_of_sites(const std::vector<Site>& sites) {
    namespace kt = kestrel::tables;
    namespace kc = kestrel::crystal;
    kc::Atom_List list;
    kc::Allocate_Atom_List(static_cast<int>(sites.size()), list);
    kt::Atom_Config_List c;
    kt::Allocate_Atom_Config_List(list, c);
    for (std::size_t i = 0; i < sites.size(); ++i) {
        kc::Atom_Record& a = c.Atoms[i];
        a.Label = sites[i].label;
        a.Label.resize(20, ' ');
        a.Chem_Symbol = sites[i].symbol;
        a.Chem_Symbol.resize(2, ' ');
        a.Charge = sites[i].charge;
        a.Mult = sites[i].mult;
        a.Occ = 1.0f;
    }
    kt::Clear_BVS_Error();
    kt::Species_From_Atom_List(c);
    EXPECT_FALSE(kt::BVS_Error()) << kt::BVS_Error_Message();
    kt::Fill_BVS_Pair_Table(c);
    EXPECT_FALSE(kt::BVS_Error()) << kt::BVS_Error_Message();
    return c;
}

// Sets the coordination tables to the given lists, one for each atom: a
// neighbour's atom number (from 1), its distance and, where it has one
// (member sd), the distance's sigma.
template <class Neighbour>
void set_neighbours(const std::vector<std::vector<Neighbour>>& lists) {
    namespace kc = kestrel::crystal;
    kc::Atom_List list;
    kc::Allocate_Atom_List(static_cast<int>(lists.size()), list);
    int m = 0;
    kc::Alloc_Coordination_Arrays(list, 1, 4.0f, m);
    kc::Coordination_Data& t = kc::Coordination_Tables();
    ASSERT_GE(m, 8);
    for (std::size_t i = 0; i < lists.size(); ++i) {
        t.Neighbour_Count[i] = static_cast<int>(lists[i].size());
        for (std::size_t j = 0; j < lists[i].size(); ++j) {
            const std::size_t s = t.slot(static_cast<int>(j), static_cast<int>(i));
            t.Neighbour_Atom[s] = lists[i][j].atom;
            t.Neighbour_Dist[s] = lists[i][j].d;
            if constexpr (requires { lists[i][j].sd; }) t.Neighbour_Dist_Sigma[s] = lists[i][j].sd;
        }
    }
}

}  // namespace bv_fixture
