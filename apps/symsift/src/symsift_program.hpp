// SPDX-License-Identifier: GPL-3.0-or-later
// Symsift's window: dialog 102 and its message loop.
#pragma once

#include <string>
#include <vector>

#include "symsift.hpp"

namespace kestrel::symsift {

inline constexpr int Main_Dialog = 102;
inline constexpr int Field_Code = 1008;
inline constexpr int Field_Title = 1018;
inline constexpr int Field_Cell = 1020;
inline constexpr int Field_Wavelength = 1022;
inline constexpr int Field_System = 1005;
inline constexpr int Field_Centred = 1006;
inline constexpr int Field_File = 1002;
inline constexpr int Button_Browse = 1003;
inline constexpr int Field_Data_Kind = 1024;
inline constexpr int Field_Threshold = 1012;
inline constexpr int Label_Sigmas = 1026;
inline constexpr int Field_Sigmas = 1027;
inline constexpr int Label_Angle = 1009;
inline constexpr int Field_Angle = 1010;
inline constexpr int Label_Fwhms = 1011;
inline constexpr int Field_Fwhms = 1015;
inline constexpr int Button_Run = 1028;
inline constexpr int Button_Exit = 1029;
inline constexpr int Button_Help = 9;

Symsift_Settings& symsift_settings();
// Reads the input file (when one was named), shows the dialog and serves it
// until the user leaves; 1 when the input file ended the program.
int Symsift_Dialog();
// The program: optional argument, the path of an input file. Exit status 0,
// or 1 when the input file could not be used.
int Symsift_Main(const std::vector<std::string>& args);

}  // namespace kestrel::symsift
