// SPDX-License-Identifier: GPL-3.0-or-later
// The job part of a gni file: title, patterns with their radiation and range,
// phase names and command lines, gathered into a Job_Description.
// Depends on lib/core (the free-format line reader).
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

namespace kestrel::formats {

// Arrays hold one entry per pattern, phase or command, entry k - 1 for number
// k. Ranges are (minimum, maximum) pairs; only the ranges of a pattern's kind
// are filled, the others stay 0.
struct Job_Description {
    std::string Title = std::string(120, ' ');
    int Num_Phases = 0;
    int Num_Patterns = 0;
    int Num_Commands = 0;
    std::vector<std::string> Pattern_Kind;  // 16 characters: "XRAY_2THE", "NEUT_TOF", ...
    std::vector<std::string> Phase_Name;    // 128 characters
    std::vector<std::string> Command_Line;  // 128 characters; empty without CMDL lines
    std::vector<std::array<float, 2>> Range_Stl;     // sin(theta)/lambda, 1/angstrom
    std::vector<std::array<float, 2>> Range_Q;       // 4 pi times Range_Stl
    std::vector<std::array<float, 2>> Range_D;       // d-spacing, angstrom
    std::vector<std::array<float, 2>> Range_2Theta;  // degrees, constant wavelength
    std::vector<std::array<float, 2>> Range_Energy;  // keV, energy dispersive
    std::vector<std::array<float, 2>> Range_Tof;     // microseconds
    std::vector<std::array<float, 2>> Wavelengths;   // angstrom
    std::vector<float> Wavelength_Ratio;
    std::vector<float> Dtt1;  // time of flight = Dtt1 d + Dtt2 d^2; energy: Dtt1 / E = d
    std::vector<float> Dtt2;
};

// The initial values: counts 0, blank title, no entries.
void Reset_Job_Description(Job_Description& job);

// Reads the job lines of lines first_line..last_line (1-based, cut to the
// lines held): TITLE (stored in upper case), PATT_ lines decoded as a kind
// word and five reals P1..P5, PHASE_ and CMDL lines (stored as written from
// their eighth character). Without PATT_ lines there is one X-ray pattern of
// 1.5405 angstrom from 0 to 120 degrees; without PHASE_ lines one phase named
// by the title (" General Job: Lattica" when there is none). A PATT_ line that
// does not decode ends the reading; it is reported only in the free-format
// line reader's state (status and message lines, which name the file's line);
// a number beyond a single-precision real (1e50) is reported as a word that
// does not read (status 7); the format error is not touched.
void Read_Job_Info(std::span<const std::string> lines, int first_line, int last_line,
                   Job_Description& job);

}  // namespace kestrel::formats
