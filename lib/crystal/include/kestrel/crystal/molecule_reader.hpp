// SPDX-License-Identifier: GPL-3.0-or-later
// The molecule block ("MOLE" or "MOLEX" instruction line, optional position,
// codes and TLS tensor lines, atom lines with optional codes lines) read into
// a Molecule from an open file unit or from a list of text lines. Both readers
// run one parser. Depends on the molecule records and on lib/core's units,
// text words and numbers.
#pragma once

#include "kestrel/crystal/molecule.hpp"

#include <span>
#include <string>

namespace kestrel::crystal {

// Reads the next block from the file open on unit, from where the file
// stands: records before the instruction line are passed over; the file is
// left after the block's last atom line (or its codes line). Each record is
// cut to its first 150 characters, then left-adjusted. The molecule is put
// into its initial state and the molecule error cleared on entry; failure
// shows only in Molecule_Error() and Molecule_Error_Text(). A failed read of
// the unit (not the end of the file) adds the unit's message, which names the
// unit or the file and the cause, to "Molecule not found in file! " or "Error
// reading Molecule information! ". A count of atoms above the records of the
// file (above 100000 when the unit is not a regular file) is refused before
// anything is sized. The torsion angle of a Z-matrix atom is folded once into
// -180..180 degrees.
void read_molecule(int unit, Molecule& mol);

// The number of records the last read_molecule took, the failing one
// included: with the records read before the call it numbers the line of the
// file where the block ended or failed.
int Molecule_Records_Read() noexcept;

// Reads one block from lines, searching from line line_number to line
// last_line_number (both 1-based: line k is lines[k - 1]; the range is cut to
// the lines held, and a line number below 1 starts at line 1). Each line is
// left-adjusted over its whole length, then cut to 150 characters. On return
// line_number names the block's last line after success, the line whose check
// failed, last + 1 when the lines ran out inside the block or before any
// instruction line, or is unchanged when it was given above the last line.
// A count of atoms above the lines that follow the instruction line is
// refused before anything is sized. The torsion angle of a Z-matrix atom is
// stored as written. The molecule is put into its initial state and the
// molecule error cleared on entry.
void Read_Molecule_Lines(std::span<const std::string> lines, int& line_number,
                         int last_line_number, Molecule& mol);

}  // namespace kestrel::crystal
