// SPDX-License-Identifier: GPL-3.0-or-later
// The gni molecular-crystal reader: the MOLE and MOLEX blocks of one phase of
// a gni file, each placed by the XYZ_FRAME line that may follow it, into the
// molecules of a Molecular_Crystal. Depends on lib/crystal (molecules and
// their block reader, frame angles), the gni phase table and the formats
// error state.
#pragma once

#include "kestrel/crystal/molecule.hpp"

#include <optional>
#include <span>
#include <string>

namespace kestrel::formats {

// Reads the molecules of phase `phase` (1 when absent) of the first
// line_count lines into crystal, whose cell must already be built (the frame
// lines are turned Cartesian by its Cr_Orth_cel).
//
// A block begins at a line whose first four characters, once left-adjusted,
// are MOLE in any case (MOLE or MOLEX); it is read by Read_Molecule_Lines,
// which consumes its atom lines, so that a label holding "MOLE" (on a free
// ATOM line or inside a block) never counts as a molecule. After a block, the
// first line that begins with XYZ_FRAME before the next block places the
// molecule: nine numbers, the fractional points A, B and O; O becomes the
// centre, the rotation that of the frame with e along O->A and n normal to the
// plane of the three points (columns n x e, n, e), stored as orientation
// angles of the molecule's angle type (type E: Euler angles, else polar) and
// as its Euler matrix; both of its flags are set.
//
// A phase without blocks leaves the crystal's molecules alone. Otherwise they
// are replaced by the blocks read, in order. Reading stops at a block that
// fails, the molecules before it kept, with the molecule layer's message and
// the line (" (line K)"). An XYZ_FRAME line without nine numbers, or with
// points that span no frame (coincident or collinear), is skipped, the
// molecule kept as its block placed it, with the message " XYZ_FRAME line
// skipped: ..." and the line. A block holding a number that is not finite
// is refused like a failing block.
//
// The error state is not cleared: an error already set on entry (that of the
// structure read before, say) is the one left at the end, so that a good
// molecule never reports a failed phase as a success; otherwise the first
// failure of this call is left, and none means the flag stays clear.
void Read_Molcrys_Gni(std::span<const std::string> lines, int line_count,
                      crystal::Molecular_Crystal& crystal, std::optional<int> phase = std::nullopt);

}  // namespace kestrel::formats
