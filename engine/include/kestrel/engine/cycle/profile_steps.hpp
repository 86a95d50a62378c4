// SPDX-License-Identifier: GPL-3.0-or-later
// The steps of Profile_Shifts that move the parameters of a phase in a
// pattern, check their ranges and list them: the shift loop over the MPAR
// slots, the pattern header with the phase range checks, the
// profile-parameter block of the listing and the scale-factor,
// domain-fraction, extinction and further-shape blocks. Each takes the
// Profile_Call of the (pattern, phase) being treated. Depends on the cycle
// records.
#pragma once

#include "kestrel/engine/cycle/cycle.hpp"

namespace kestrel::engine {

// Moves every slot of the phase in the pattern by R_pr m VX(p) (through
// Apply_Shift when box limits are in use and p is refined; otherwise with
// the slot range checks of X, Y, the Lorentzian anisotropic strain, the
// time-of-flight absorption, gamma-1 and sigma-1), fills Prof_Shift and
// Prof_Sigma and records each refined parameter from its first slot with a
// positive multiplier. Grows call.Param_Done to the number of refined
// parameters when it is shorter.
void Profile_Slot_Shifts(Engine_Job& job, Cycle_Call& call, Profile_Call& pc);

// The pattern header (listing when list_out, summary when list_sum) and the
// range checks of the scale factors, extinction, absorption and preferred
// orientation; the warnings go to the screen and to the listing whatever
// list_out says.
void Phase_Range_Checks(Engine_Job& job, const Cycle_Call& call, const Profile_Call& pc);

// The profile-parameter block of the listing in its constant-wavelength or
// time-of-flight layout (with or without strain), followed by the split
// pseudo-Voigt and time-of-flight gamma blocks where they apply; the format
// is joined into pc.Prof_Format. Writes nothing for an integrated-intensity
// phase without a strain model.
void Profile_Parameter_Listing(const Engine_Job& job, Profile_Call& pc);

// The scale-factor or domain-fraction, extinction and Lambda/2 blocks of an
// integrated-intensity phase (the domain fractions also kept in
// pc.Domain_Fraction and pc.Domain_Sigma), or the U, V, W of Lambda(2) and
// the absorption or further-shape blocks of any other phase.
void Scale_And_Shape_Listing(const Engine_Job& job, Profile_Call& pc);

}  // namespace kestrel::engine
