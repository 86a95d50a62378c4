// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed sections of the IUCr submission forms that Write_Cif_Template
// puts around the structural data in its single-crystal (mode 0) and powder
// (mode 1) forms: every item a placeholder "?" or a text field for the
// author to fill in. Depends on nothing but the standard library.
#pragma once

#include <string>
#include <vector>

namespace kestrel::formats {

// Each appends its lines to lines; a blank line is one blank character.
// Mode 0 is the single-crystal form, any other mode the powder form.

// The opening banner (mode 0) and the global block with the journal's
// processing, submission, title, author and text items, up to the note that
// precedes the structure's data line.
void Cif_Form_Opening(int mode, std::vector<std::string>& lines);
// The chemical data: names, formulae and the atom-type loop.
void Cif_Form_Chemical(std::vector<std::string>& lines);
// After the cell volume: the rest of the crystal (or specimen) data, the
// experimental and the refinement sections.
void Cif_Form_Crystal(int mode, std::vector<std::string>& lines);
// After the atom loops: the geometry loops and the closing character-set
// test lines.
void Cif_Form_Closing(std::vector<std::string>& lines);

}  // namespace kestrel::formats
