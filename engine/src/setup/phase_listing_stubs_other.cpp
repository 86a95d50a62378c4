// SPDX-License-Identifier: GPL-3.0-or-later
// Placeholders of the listing helpers the phase section calls and that are
// not built yet: model headers, the magnetic-domain file, symmetry
// information and the symmetry file, the harmonics record of an atom,
// profile codewords and the size and strain model texts. Each writes
// nothing.
#include "kestrel/engine/setup/phase_listing.hpp"

namespace kestrel::engine {

void Write_Structural_Model_Lines(Engine_Job&, int) {}
void Write_Integrated_Intensity_Lines(Engine_Job&, int, int) {}
void Write_Profile_Matching_Lines(Engine_Job&, int, int) {}
void Write_Profile_Function_Line(Engine_Job&, int, int) {}
std::string Open_Magnetic_Domain_File(Engine_Job&, int) { return {}; }
void Write_Symmetry_Info(Engine_Job&, int) {}
void Write_Symmetry_File_Phase_Heading(Engine_Job&, int) {}
void Write_Atom_Site_Symmetry(Engine_Job&, int, int) {}
void Write_Sash_Record(Engine_Job&, int) {}
void Write_Profile_Codewords(Engine_Job&, int, int) {}
void Write_Size_Harmonics_Text(int) {}
void Write_Strain_Model_Text(int) {}

}  // namespace kestrel::engine
