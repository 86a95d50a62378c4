// SPDX-License-Identifier: GPL-3.0-or-later
// The two pieces of state that live for the whole run of Symcon: the
// structure last read by the atomistic menu and the current cell of the
// geometry menu. Everything else is built anew by each option.
#pragma once

#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

namespace kestrel::symcon {

// The structure read from a gni or CIF file. loaded stays true once a read
// has succeeded; a failed read leaves the previous structure whole.
struct Loaded_Structure {
    crystal::Crystal_Cell cell;
    symmetry::Space_Group_Data group;
    crystal::Atom_List atoms;
    bool loaded = false;
    // Sums of multiplicity x charge over the atoms with a charge above 0.01,
    // and of multiplicity x |charge| over the others (a magnitude).
    float positive_total = 0.0f;
    float negative_total = 0.0f;
};

// The cell every geometry option works in; given once a cell has been
// entered or adopted from the loaded structure, never reset.
struct Current_Cell {
    crystal::Crystal_Cell cell;
    bool given = false;
};

struct Symcon_State {
    Loaded_Structure structure;
    Current_Cell current_cell;
};

}  // namespace kestrel::symcon
