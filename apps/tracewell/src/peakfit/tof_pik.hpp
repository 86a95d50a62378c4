// SPDX-License-Identifier: GPL-3.0-or-later
// The time-of-flight .pik file: the fit's range, counts and conditions, the
// d-to-TOF coefficient, the global profile parameters, the background points
// and the peaks with their refinement codes, and the final chi-square, in
// fixed columns; and its name, stem.pik or else the first free stem_NN.pik,
// never replacing a file. Depends on files/store, plot/calc_marks,
// peakfit/tof_model and lib/core.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrel/optim/fit_records.hpp"

namespace kestrel::tracewell {

// What a time-of-flight .pik file holds.
struct Tof_Pik_Source {
    std::string title;
    float low = 0.0f, high = 0.0f;  // fit limits
    int nbac = 0;
    int cycles = 0, weight_scheme = 0, corr_max = 0;
    bool constr = false;
    float percent = 0.0f;
    float d2tof = 0.0f;
    std::vector<float> background_x;        // nbac abscissae
    const optim::Fit_Parameter_Vector* vector = nullptr;  // globals, backgrounds, peak blocks
    float chi2 = 0.0f;
};

// The lines of the file. The peak lines are the peak blocks the vector holds
// (the peaks in use) and the header counts them.
std::vector<std::string> Tof_Pik_Lines(const Tof_Pik_Source& source);

// The first name of stem.pik, stem_01.pik, stem_02.pik, ... that names no
// file (past _99 the number takes more digits); empty when even _9999 is
// taken.
std::string Tof_Pik_Name(std::string_view stem);

// Writes the lines under the first free name for stem (Tof_Pik_Name), as a
// new file that appears only when complete and never replaces one (a name
// taken meanwhile moves on to the next). True with the name written; false
// with a message naming the file and the cause, nothing left behind.
bool Write_Tof_Pik_Lines(std::string_view stem, const std::vector<std::string>& lines, std::string& written,
                         std::string& message);

// The fit's .pik file from the store: limits from the fit range, Nbac, the
// conditions and the vector of the run state, d2tof, the background points'
// abscissae; named after file_name (the profile's file). title is the
// pattern's title, chi2 the final reduced chi-square. The result as
// Write_Tof_Pik_Lines.
bool Write_Pik_File_Tof(std::string_view file_name, std::string_view title, float chi2, std::string& written,
                        std::string& message);

}  // namespace kestrel::tracewell
