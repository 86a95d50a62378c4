// SPDX-License-Identifier: GPL-3.0-or-later
// The structure the structure-factor benchmarks time: 100 atoms of five
// elements at seeded random positions in P 4 3 2 (a = 25 A) and its 5000
// reflections, the text file the cctbx timing scripts read it from, and
// the benchmarks' per-term counter.
// Depends on lib/core, lib/symmetry and lib/crystal.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/reflection_list.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace kestrel::bench_structure {

constexpr int n_atoms = 100;
constexpr int n_refs = 5000;
constexpr float cell_a = 25.0f;
inline const char* const elements[5] = {"Fe", "O", "Si", "Ca", "Mg"};

struct Random_Structure {
    symmetry::Space_Group_Data group;
    crystal::Crystal_Cell cell;
    crystal::Atom_List atoms;
    crystal::Reflection_List reflex;
    double terms = 0;  // reflections x atoms x operators
};

// Deterministic positions and displacements (a 64-bit LCG).
inline float next_unit(std::uint64_t& s) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<float>((s >> 40) & 0xFFFFFF) / 16777216.0f;
}

inline void build_random_structure(std::uint64_t seed, Random_Structure& s) {
    symmetry::Set_SpaceGroup("P 4 3 2", s.group);
    crystal::Build_Crystal_Cell({cell_a, cell_a, cell_a}, {90, 90, 90}, s.cell);
    crystal::Allocate_Atom_List(n_atoms, s.atoms);
    for (int j = 0; j < n_atoms; ++j) {
        crystal::Atom_Record& a = s.atoms.Atoms[static_cast<std::size_t>(j)];
        a.Chem_Symbol = core::fixed(elements[j % 5], 2);
        a.Scatt_Symbol = core::fixed(elements[j % 5], 4);
        a.Coords = {next_unit(seed), next_unit(seed), next_unit(seed)};
        a.Occ = 1.0f;
        a.Biso = 0.3f + 1.2f * next_unit(seed);
    }
    crystal::Generate_Reflection_List(s.cell, s.group, true, 0.0f, 0.8f, "s", n_refs, s.reflex);
    s.terms = static_cast<double>(s.reflex.Num_Refs) * n_atoms * s.group.Reduced_Op_Count;
}

// The counter "per_term": the time per atom x operator x reflection term.
inline void per_term(benchmark::State& state, double terms) {
    state.counters["per_term"] =
        benchmark::Counter(terms, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The structure for a cctbx script, in the temporary directory: the group
// symbol, a, the atom count, "element x y z B" lines, the reflection count
// and "h k l" lines.
inline void write_structure_file(const Random_Structure& s, const char* file_name) {
    std::ofstream out(std::filesystem::temp_directory_path() / file_name);
    out << "P 4 3 2\n" << cell_a << "\n" << n_atoms << "\n";
    char line[160];
    for (const auto& a : s.atoms.Atoms) {
        std::snprintf(line, sizeof line, "%s %.9g %.9g %.9g %.9g\n", std::string(core::trim(a.Chem_Symbol)).c_str(),
                      a.Coords[0], a.Coords[1], a.Coords[2], a.Biso);
        out << line;
    }
    out << s.reflex.Num_Refs << "\n";
    for (int i = 0; i < s.reflex.Num_Refs; ++i) {
        const auto& h = s.reflex.Refs[static_cast<std::size_t>(i)].H;
        out << h[0] << ' ' << h[1] << ' ' << h[2] << '\n';
    }
}

}  // namespace kestrel::bench_structure
