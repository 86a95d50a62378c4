// SPDX-License-Identifier: GPL-3.0-or-later
// The lines of the structure files of a refined job, as their writers
// (final_writers.hpp) put them into the files: the structure CIF, the powder
// CIF, the SHELX instruction file and the atom coordinate file. Patterns and
// phases are 1-based.
#pragma once

#include <string>
#include <vector>

namespace kestrel::engine {

struct Engine_Job;
struct Phase_Control;

// The structure CIF for pattern n: the global block, one block per phase.
std::vector<std::string> Structure_Cif_Lines(const Engine_Job& job, int n);

// The powder-pattern CIF block of pattern n.
std::vector<std::string> Powder_Cif_Lines(const Engine_Job& job, int n);

// The SHELX file of phase 1 with the wavelength and species of pattern n;
// the warnings (labels cut, no occupancy to scale by) go to warnings.
std::vector<std::string> Shelx_Ins_Lines(const Engine_Job& job, int n, std::vector<std::string>* warnings);

// The lattice points and letter of phase p's symbol (the phase's group when
// the symbol's letter is not a lattice letter).
void Phase_Lattice(const Engine_Job& job, int p, int& points, char& letter);

// The atom file of phase k whose atoms follow first_atom atoms of the table.
std::vector<std::string> Atm_File_Lines(const Engine_Job& job, int k, int first_atom);

// The VESTA project file, the Revavuz-map template of pattern n, and the
// charge-flipping and density-analysis inputs of pattern n.
std::vector<std::string> Vesta_File_Lines(const Engine_Job& job);
std::vector<std::string> Mapsynth_Template_Lines(const Engine_Job& job, int n);
std::vector<std::string> Superflip_Input_Lines(const Engine_Job& job, int n);
std::vector<std::string> Edma_Input_Lines(const Engine_Job& job, int n);

// Whether the atom file of the phase carries magnetic records.
bool Atm_File_Magnetic(const Phase_Control& ph);

}  // namespace kestrel::engine
