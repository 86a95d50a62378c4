// SPDX-License-Identifier: GPL-3.0-or-later
// tracewell: the suite's pattern plotter. The main window is built in the
// following steps; for now the program starts and ends.
int main() { return 0; }
