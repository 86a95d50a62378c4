// SPDX-License-Identifier: GPL-3.0-or-later
// spotscope [dir|file.gni]: the reciprocal-space visualiser.
#include "shell.hpp"

int main(int argc, char** argv) { return kestrel::spotscope::Spotscope_Main(argc, argv); }
