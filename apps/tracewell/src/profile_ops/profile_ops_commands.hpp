// SPDX-License-Identifier: GPL-3.0-or-later
// The wiring of the Calculations menu's profile arithmetic to its commands,
// with the redraw each is followed by. Depends on profile_ops and
// shell/dispatch.
#pragma once

namespace kestrel::tracewell {

class Command_Handlers;

// Wires the smoothings 40090 and 40020 (then multi mode with two or more
// profiles, and a repaint, whatever happened), Summation 40100, Difference
// 40101, Average 40123, Multiply Y / Shift X / Normalize 40162 and Apply Eff. Corr. 40163.
void Wire_Profile_Ops_Commands(Command_Handlers& c);

}  // namespace kestrel::tracewell
