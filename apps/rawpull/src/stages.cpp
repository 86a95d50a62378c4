// SPDX-License-Identifier: GPL-3.0-or-later
// Run_Pattern_Stages is defined with the pattern stages (pattern_stages.cpp).
#include "stages.hpp"
