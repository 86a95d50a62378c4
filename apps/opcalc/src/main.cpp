// SPDX-License-Identifier: GPL-3.0-or-later
// opcalc: the one-window symmetry calculator. It takes no arguments.
#include "window.hpp"

int main() { return kestrel::opcalc::Opcalc_Main(); }
