// SPDX-License-Identifier: GPL-3.0-or-later
// The atom list as a fixed-column listing (atoms, then the anisotropic
// tensors in the three conventions with their principal axes) and as the
// atom-list item of the binary structure stream.
// Depends on the atom records, the cell and the displacement conversions.
#pragma once

#include "kestrel/crystal/atoms.hpp"

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace kestrel::crystal {

// Size of one atom block of the binary item; the item is a 4-byte count
// followed by that many blocks.
inline constexpr std::size_t Atom_Block_Binary_Size = 599;

// The listing as records (one string per line; records is replaced).
// Level 0 lists position, Biso, Occ and Mult; level 1 adds the moment, the
// charge and an activity mark; any other level lists no atom lines. The
// anisotropic table follows whenever an atom is anisotropic; with a cell it
// gains the converted tensors and the principal axes of each tensor. Atoms
// counted by Num_Atoms but not held by the list are listed as reset records.
void Atom_List_Records(const Atom_List& list, std::vector<std::string>& records, int level = 0,
                       const Crystal_Cell* cell = nullptr);
// The listing written to a unit (standard output when absent).
void Print_Atom_List(const Atom_List& list, std::optional<int> level = std::nullopt,
                     std::optional<int> unit = std::nullopt, const Crystal_Cell* cell = nullptr);

// Appends Num_Atoms (little-endian int32) and, when it is positive, one
// 599-byte block per atom (texts blank-padded or cut to their lengths, Active
// as -1 or 0, the Wyckoff letter not written; atoms counted but not held are
// written as reset records). False when the stream refuses the bytes.
bool Write_Bin_Atom_List(const Atom_List& list, std::ostream& out);

// Reads the item. ok false, with the atom error naming the fault, when:
// - the count cannot be read: the list is untouched;
// - the count is negative, a seekable stream holds fewer bytes than its
//   blocks need, or the atoms cannot be allocated: the list is left empty
//   (Num_Atoms 0), nothing being allocated for a count the stream cannot hold;
// - a block is cut short: the list holds the atoms read before it, and
//   Num_Atoms counts them.
// A count of 0 sets Num_Atoms 0 and keeps the atoms the list held. Every atom
// read starts from a reset record, so its Wyckoff letter is ".".
void Read_Bin_Atom_List(Atom_List& list, std::istream& in, bool& ok);

}  // namespace kestrel::crystal
