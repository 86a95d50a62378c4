// SPDX-License-Identifier: GPL-3.0-or-later
// Data directories of the instrument module (the institute's data tree, the
// temporary, instrument and geometry directories), the reactor-cycle walk and
// the location of a numor by number and instrument, expanding a compressed
// numor with the archiver. Depends on lib/core and the GUI layer's os module.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrel::instrument {

// Directory texts end with the system's separator when set.
struct Data_Dir_State {
    std::string Data_Dir = "c:\\diffraction_Windows\\nfxdata\\";
    std::string Temp_Dir = "c:\\diffraction_Windows\\nfxdata\\";
    std::string Instrument_Dir;
    std::string Geometry_Dir;
    bool Data_Dir_Exists = false;
    bool Temp_Dir_Exists = false;
    bool Instrument_Dir_Exists = false;
    bool Geometry_Dir_Exists = false;
    // Program and leading arguments of the archiver, split into words (a
    // double-quoted part is one word) and started without a shell; the
    // compressed file is appended as one more argument. Blank: "7z e -y -so".
    std::string Uncompress_Command;
    int Cycle_Year = 0;
    int Cycle_Number = 0;
    // Private directory (mode 0700, random name) made inside Private_Base on
    // the first expansion; expanded numors are renamed into it when complete.
    std::string Private_Dir;
    std::string Private_Base;
};

// Used when NFXDATA is unset or blank; a setting of the installation.
inline constexpr std::string_view Nfx_Server_Share = "/net/nfxdata/nfxdata/";

// Lowest and highest numor number a six-digit name can hold.
inline constexpr int Max_Numor = 999999;

void Init_Data_Dir();
void Init_Temp_Dir();
void Set_Default_Data_Dir();
void Check_Data_Dir(std::string_view Dir);
void Set_Instrument_Dir(std::optional<std::string_view> Working_Dir = std::nullopt,
                        std::optional<std::string_view> Instrument = std::nullopt,
                        std::optional<int> Year = std::nullopt, std::optional<int> Cycle = std::nullopt);
void Set_Geometry_Dir(std::optional<std::string_view> Dir = std::nullopt);
void Set_Uncompress_Command(std::string_view Command);

// Restart true: cycle 7 of the current year; false: no change; absent: one
// cycle back. Blank Name when the walk has passed cycle 1 of year 73.
void Step_Cycle_Name(std::string& Name, std::optional<bool> Restart = std::nullopt);

// Three-character cycle name: the last three characters of the year written
// with four digits and the cycle with one (2015, 3 gives "153").
std::string Cycle_Name(int Year, int Cycle);

// Locates a numor in the data tree. Path: the file to read, blank when not
// found or when an expansion failed (then Numor_Error says why, and no
// temporary file is left). Found_Path: the file found in the tree (the ".Z"
// file of a compressed numor). Clears the error state on entry; a numor
// outside 0..999999 is refused with an error.
void Get_Numor_Path(int Numor, std::string_view Instrument, std::string& Path,
                    std::optional<int> Year = std::nullopt, std::optional<int> Cycle = std::nullopt,
                    std::string* Found_Path = nullptr);

}  // namespace kestrel::instrument
