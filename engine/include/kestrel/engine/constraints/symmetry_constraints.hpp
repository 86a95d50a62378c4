// SPDX-License-Identifier: GPL-3.0-or-later
// Symmetry constraints on the refinement codes of a job, run once after the
// control file is read: the opposite propagation vectors, the d-spacing
// limits of DLIM, the phase commands VARY, FIX, FIX_ and SAME, the cell ties
// of the Laue class, and the site constraints on the positions and
// anisotropic displacement parameters of atoms on special positions. Codes
// follow the rule of codes.hpp; new parameters take the job's Maximum_Lcode
// + 1 and raise it. Refusals leave the line reader's status 100 with their
// message lines. Depends on the engine's job, lib/symmetry and lib/crystal.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/math3d.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

namespace kestrel::engine {

// ---- The constraint commands of a phase ------------------------------------------

inline constexpr int Max_Command_Labels = 48;   // labels of one selective list
inline constexpr int Max_Fix_Species = 10;      // words of a FIX_ line
inline constexpr int Max_Same_Words = 20;       // words of a SAME line

// What the phase name line and the command lines ask of the constraints of
// one phase; cleared at the start of each phase.
struct Constraint_Commands {
    bool Vary_Xyz = false, Vary_B = false, Vary_Cell = false;
    float Xyz_Multiplier = 0.0f, B_Multiplier = 0.0f;
    bool Fix_Xyz = false, Fix_B = false, Fix_Cell = false;
    // Atom labels (at most 6 characters, as written).
    std::vector<std::string> Vary_Xyz_Labels, Vary_X_Labels, Vary_Y_Labels, Vary_Z_Labels, Vary_B_Labels;
    std::vector<std::string> Fix_Xyz_Labels, Fix_X_Labels, Fix_Y_Labels, Fix_Z_Labels, Fix_B_Labels;
    // The words of the last FIX_ line (4 characters) and SAME line (12).
    std::vector<std::string> Fix_Species, Same_Words;
    // One parameter number per pair of Same_Words.
    std::vector<int> Same_Numbers;
    bool operator==(const Constraint_Commands&) const = default;
};

// The DLIM keywords of a text of phase p (1-based): on the name line the
// first "DLIM" anywhere, on a command line the one it begins with, and each
// further one; each gives a pattern number and a d-spacing limit, written
// through Write_Message and stored as the phase's Dlim in that pattern (a
// failed read leaves it unchanged with a warning line). A pattern number
// outside 1..NPATT is refused (status 100); returns false then.
bool Apply_Dlim(Engine_Job& job, int phase, std::string_view text, bool name_line);

// The VARY and FIX words of the name line of phase p (1-based). A multiplier
// is read from the word after "xyz" or "b"; none written gives 1.0. A word
// standing after them that begins as a number and does not read as a finite
// real is refused (status 100 naming the phase and the line): the user's
// multiplier is never replaced by 1.0 unseen. Returns false then.
bool Read_Name_Line_Commands(std::string_view name_line, Constraint_Commands& cc, int phase);

// The command lines of phase p (1-based): DLIM, VARY, FIX_, SAME and FIX.
// SAME blanks the minus signs of its stored line and draws one parameter
// number per pair from Maximum_Lcode. More labels, FIX_ words or SAME words
// than the lists hold, a DLIM pattern out of range, or a VARY multiplier
// written that does not read (as on the name line), are refused (status 100
// naming the phase and the line); returns false then.
bool Read_Phase_Command_Lines(Engine_Job& job, int phase, Constraint_Commands& cc);

// ---- Site constraints of one atom ------------------------------------------------

// The site operators of a position: count (identity first), operator numbers
// (1-based into the group's operators) and lattice translations.
struct Site_Operators {
    int Count = 0;
    std::array<int, 48> Ops{};
    std::array<core::Vec3<float>, 48> Translations{};
};

// The site operators of a position reduced into the unit cell.
Site_Operators Find_Site_Operators(const core::Vec3<float>& position, const symmetry::Space_Group_Data& group);

// The codes of x, y, z made to obey the site symmetry of the position:
// fractional codes take new numbers from counter (in the order x, y, z),
// coordinates fixed by the site become 0 and tied ones take the number of
// the coordinate they follow with the multiplier of the tie. The site
// operators are found when not given. With a trace unit the steps are
// written to it. The ties are read from the locations of the site's
// symmetry elements; where those strings would let the atom leave its site
// (a coordinate settled by the first element that a later one fixes or
// ties, a tie of z to y dropped), they are taken from the site rotations
// instead, the free coordinates being the first in x, y, z order: returns
// false then.
bool Get_atompos_ctr(const core::Vec3<float>& position, const symmetry::Space_Group_Data& group, int& counter,
                     std::array<float, 3>& codes, const Site_Operators* site = nullptr,
                     std::optional<int> trace_unit = std::nullopt);

// The six betas (11, 22, 33, 12, 13, 23) and their codes made to obey the
// site symmetry: a pattern of ties and zeros from the symmetrised test
// tensor; refined components take new numbers from counter, tied ones the
// number of the component they follow with the pattern's multiplier; a
// component whose own code is 0 stays fixed. All-zero codes leave everything
// unchanged.
void get_atombet_ctr(const core::Vec3<float>& position, std::array<float, 6>& betas,
                     const symmetry::Space_Group_Data& group, int& counter, std::array<float, 6>& beta_codes,
                     const Site_Operators* site = nullptr, std::optional<int> trace_unit = std::nullopt);

// The six betas of an isotropic B in the stored cell of phase p (1-based):
// beta_ij = B / 4 times the reciprocal metric; the codes are B_Code for
// beta11 and 1.0 for the others when |B_Code| > 1e-5, else all 0.
void Phase_Betas_From_Biso(const Engine_Job& job, int phase, float B, float B_Code, std::array<float, 6>& betas,
                           std::array<float, 6>& beta_codes);
// The same for a given cell.
void Betas_From_Biso(const crystal::Crystal_Cell& cell, float B, float B_Code, std::array<float, 6>& betas,
                     std::array<float, 6>& beta_codes);

// ---- The driver ------------------------------------------------------------------

// The constraint pass over every phase (see the file comment). With trace,
// the steps are written to the control-file code followed by "_debug.inf"
// (through a temporary beside it, renamed when complete). Returns false
// with status 100 when a DLIM or command line is refused.
bool Symmetry_Constraints_Phase(Engine_Job& job, bool trace = false);

}  // namespace kestrel::engine
