// SPDX-License-Identifier: GPL-3.0-or-later
// The atoms dialog (167) of a phase built from free atoms and rigid blocks:
// the phase's flat atom list split by the labels into free atoms (label,
// type, x, y, z, B, Occ with their refine boxes), blocks (name, atom count,
// position and orientation, taken from the block's first atom) and the
// internal coordinates of the blocks' atoms (polar, or the Z-matrix form
// with the reference atoms). The labels are told apart exactly as the
// engine's reader tells them apart, so the dialog shows the blocks the
// engine reads. OK rebuilds the phase from whole atom records (free atoms
// first, then the blocks' atoms block by block) and stores the cells;
// Cancel stores nothing. Depends on the shell's job, the atom table, the
// code grids, the engine's label rules and gui.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrel::ctlcraft {

inline constexpr int Rigid_Atoms_Dialog = 167;
inline constexpr int Free_Group = 1015, Free_Count_Spin = 1411, Free_Grid = 1361;
inline constexpr int Block_Group = 1050, Block_Count_Spin = 1409, Block_Grid = 1407;
inline constexpr int Internal_Label = 1010, Zmatrix_Check = 1311, Internal_Grid = 1408;

// How the engine's reader takes an atom label of a rigid-body phase: a free
// atom (no digit 1 to 9), the first atom of a block (the number after a
// prefix of one or two characters reads as 1) or a further atom of the
// block opened last.
enum class Rigid_Label { Free, Block_Start, Block_Member };
Rigid_Label Rigid_Label_Kind(std::string_view label);
// The name of the block a first atom's label opens (its prefix: "C" of
// "C1", "Zn" of "Zn1").
std::string Rigid_Block_Name(std::string_view label);
// A block name the labels made from it (name followed by 1, 2, ...) read
// back as that block: one or two characters, no blank, the first label a
// block start and the others its further atoms.
bool Rigid_Block_Name_Valid(std::string_view name);

// What the dialog knows besides its grids: per free row and per atom of
// each block the phase's atom it came from (0-based) or -1 for one added in
// the dialog; a block's first entry is its first atom.
struct Refphaatm3_State {
    int phase = 0;
    int offset = 0;
    int loaded_nat = 0;
    std::vector<int> free_rows;
    std::vector<std::vector<int>> blocks;
    bool zmatrix = false;
};

// Registers the dialog's control table (idempotent).
void Register_Refphaatm3_Dialog();
// Loads the dialog for a phase (1-based) of the editor's job, titled and
// filled (not shown).
Refphaatm3_State Load_Refphaatm3(int phase);

}  // namespace kestrel::ctlcraft
