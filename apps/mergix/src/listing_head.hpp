// SPDX-License-Identifier: GPL-3.0-or-later
// The head of the mergix listing (files, reflection-file kind, scale,
// statistics note, transformation), the symmetry of the merge stage (space
// group, cell, twin law, Friedel question, group of k), and the twin-law
// report with its final domain matrices. Depends on the run record.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "mergix_run.hpp"

namespace kestrel::mergix {

// The five banner lines (console and listing).
const std::vector<std::string>& Mergix_Banner();

// The listing head; applies the scale factor to intensities and sigmas and
// transforms the propagation vector by T.
void Write_Listing_Head(Mergix_Run& run);

// The space group (asked in interactive mode), its report, the cell report,
// the twin-law report and the domain group, the Friedel question, the group
// of k, and the headers of the detailed treatment. Stops (Mergix_Stop) with
// the library's message for a symbol that gives no group (a blank one
// included) or a cell that is no cell; for a twin law whose final matrices
// cannot be formed; and, where twin records would be written (no propagation
// vector, no POWDE), for a twin law of type 4 or one whose block was refused.
void Prepare_Symmetry(Mergix_Run& run);

// The twin-law report into out; completes twin (final direct and inverse
// matrices of types 1-3, UB times T, inverse UB). cell: the run's cell when
// CELL was given. Errors go to console as " => Message Error: " lines.
// Returns whether the law can be applied: false when the block was not read
// (nothing is written), and when the final matrices cannot be formed (type 3
// without a cell, or with an axis direction of zero length or three
// directions in one plane; type 2 with a singular first matrix), whose
// reason then stands in the report in place of the final matrices.
bool Report_Twin_Law(Twin_Law& twin, const crystal::Crystal_Cell* cell,
                     std::vector<std::string>& out, std::ostream& console);

}  // namespace kestrel::mergix
