// SPDX-License-Identifier: GPL-3.0-or-later
// The observed-pattern reader of the engine: Read_Pattern_Data reads the data
// file of one pattern (chosen by its format code Ins) into the pattern's point
// arrays and per-pattern values, keeping the data file open on unit 4 when the
// next pattern names the same file. Also the word count of the vendor readers
// and the cylinder absorption coefficients. Depends on the engine's job,
// services and lib/instrument's record readers.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::engine {

struct Engine_Job;

// What the reader keeps from one pattern to the next within a job.
struct Pattern_Reader_State {
    bool Keep_Data_Unit = false;  // unit 4 stays open for the next pattern
    int Line_Count = 0;           // lines read from the open data file so far
    int Bank_Number = 0;          // bank of the last bank header read (one for all patterns)
    // Of an ISIS multi-bank file, from its header, for all its banks.
    float fac_y = 1000.0f;
    std::string Instrument_Name;
    bool Ralf_Mode = false;
    std::string First_Bank_Line;
    // The bank description of a GSAS file: kept from one bank to the next
    // where a BANK line omits it.
    std::string BINTYP;
    std::array<float, 4> BCOEF{};
    // Ten coefficients of the cylinder absorption correction, one set for all patterns.
    std::array<float, 10> Cylinder_Absorption_Coeffs{};
};

// Why a read failed: the text of the stop and the lines written before it
// (the file and line, the cause). Filled by Read_Pattern_Data_Checked.
struct Pattern_Read_Failure {
    std::string stop_text;
    std::vector<std::string> messages;
};

// Reads the observed pattern n (1-based). On success the pattern's columns
// of Y, VAR, IWW, TXV (with entry NPTS + 1) and YC, and its NPTS, Thmin,
// Step, Thmax, Constant_Step, Cnorm, Yobs_Max, Numor and Tsample are set;
// on failure nothing of the pattern is changed, unit 4 is closed and failure
// holds the report. The dynamic arrays must be allocated.
bool Read_Pattern_Data_Checked(Engine_Job& job, int n, Pattern_Read_Failure& failure);

// The same; a failure writes its message lines and ends the program through
// Stop_Warning_Box with the stop flag set.
void Read_Pattern_Data(Engine_Job& job, int n);

// The number of blank-separated words of text (at least 1; a TAB is no separator).
int Count_Words(std::string_view text);

// Sets the ten coefficients of the cylinder absorption correction for the
// argument a (0.5 times the pattern's tenth global parameter), in single precision.
void Set_Cylinder_Absorption_Coeffs(Engine_Job& job, float a);

}  // namespace kestrel::engine
