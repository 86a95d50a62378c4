// SPDX-License-Identifier: GPL-3.0-or-later
// State of the structure-factor module: the per-reflection and per-atom
// tables kept between calls, the per-species form-factor coefficients, the
// readiness flag and the module's error pair. Depends on lib/core, lib/crystal
// (atom and reflection records) and lib/symmetry (the group record).
#pragma once

#include "kestrel/core/error_state.hpp"
#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/reflection_list.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <array>
#include <cstddef>
#include <vector>

namespace kestrel::optim {

// The tables, flat and 0-based. A (Nat, Nref) table is held atom by atom:
// element (j, i) is [i + Nref * j], so that one atom's terms over the list
// are contiguous (the update rewrites them, the sums run over them for all
// reflections at once). A (Nops, Nref) table is held reflection by
// reflection: element (k, i) is [k + Nops * i].
struct SF_State {
    // Shapes of the tables as last allocated.
    int Nat = 0;
    int Nref = 0;
    int Nops = 0;  // operators summed: the reduced set, twice it for centre kind 0

    std::vector<float> AF0;   // (Nat, Nref) f0 + f' (X-rays) or electron f, times centring factors
    std::vector<float> AFP;   // (Nat) f' (X-rays) or b (neutrons)
    std::vector<float> AFPP;  // (Nat) f''
    std::vector<crystal::Hkl> HR;  // (Nops, Nref) h R_k
    std::vector<float> HTR;   // (Nops, Nref) h . t_k in cycles
    // (Nref) 1 for a reflection the lattice centring allows, 0 for one it
    // extinguishes: the centring factors of the form-factor tables stand for
    // the sum over the centring vectors only where every h . t is whole.
    // Filled with HR; the operator sums Aj and Bj take it.
    std::vector<float> Lattice;
    std::vector<float> TH;    // (Nat, Nref) occupancy exp(-Biso s^2)
    std::vector<float> Aj;    // (Nat, Nref) operator sums of T cos(phi)
    std::vector<float> Bj;    // (Nat, Nref) operator sums of T sin(phi)

    // HR as reals, one array per component, in HR's order: the phase kernel
    // reads them contiguously. Filled with HR.
    std::vector<float> HR1, HR2, HR3;
    // Scratch of the phase kernel, (Nops, Nref) each, sized with HR, and of
    // the sums, Nref each, sized on use.
    std::vector<float> Work_Cos, Work_Sin;
    std::vector<float> Work_A, Work_B;

    // Per-species coefficients (Set_Species_Coefficients); Atom_Species holds
    // 1-based species numbers.
    int Num_Species = 0;
    std::vector<int> Atom_Species;
    std::vector<std::array<float, 4>> Species_A;
    std::vector<std::array<float, 4>> Species_B;
    std::vector<float> Species_C;
    std::vector<float> Species_Z;

    // True once an allocation or a scattering set-up ended without error;
    // cleared when an allocation starts.
    bool Tables_Ready = false;
    // True once Allocate_Form_Factor_Tables filled every list table; cleared
    // when any allocation starts, so the list set-up never reads tables that
    // a scattering set-up left undersized.
    bool List_Tables_Made = false;

    core::Module_Error_State error;
};

// The one instance of the program.
SF_State& sf_state() noexcept;

// Element (j, i) of a (Nat, Nref) table.
inline std::size_t SF_Atom_Index(const SF_State& st, int j, int i) noexcept {
    return static_cast<std::size_t>(i) + static_cast<std::size_t>(st.Nref) * static_cast<std::size_t>(j);
}

// Whether the list tables hold nat atoms, nref reflections and nops operators.
bool SF_Tables_Fit(const SF_State& st, int nat, int nref, int nops) noexcept;

// Counts as the module takes them: negative counts are 0, and never more
// than the records the list holds.
int SF_Atom_Count(const crystal::Atom_List& atoms) noexcept;
int SF_Reflection_Count(const crystal::Reflection_List& reflex) noexcept;
// The operators summed for a group: the reduced set (operators 1..n), and
// for centre kind 0 (inversion centre off the origin) also the inverted block
// n+1..2n, since no factor 2 stands for it; never more than the group holds.
int SF_Operator_Count(const symmetry::Space_Group_Data& grp) noexcept;
// 2 for centre kind 2, times the number of lattice translations when above 1.
float SF_Centring_Factor(const symmetry::Space_Group_Data& grp) noexcept;

// 1 when h . t is whole (within 2e-4, as the absence test of the reflection
// module) for every centring vector of the group, else 0: the sum of
// exp(2 pi i h . t) over the centring vectors is then 0, not their number.
float SF_Lattice_Factor(const symmetry::Space_Group_Data& grp, const core::Vec3<float>& h) noexcept;

}  // namespace kestrel::optim
