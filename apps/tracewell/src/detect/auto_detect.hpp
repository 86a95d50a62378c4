// SPDX-License-Identifier: GPL-3.0-or-later
// Automatic detection of background points and peaks of one profile inside
// an X range, without pointer input: the profile resampled by a spline onto a
// grid twice as fine, its smoothed derivative, background points at the flat
// minima of ⌊√m⌋ segments, peaks and shoulders on the derivative, a height
// filter over the background spline and a K-alpha2 filter. Every successful
// run writes "background.xy" or "peak.aps" in the working directory. All
// arithmetic in single precision. Depends on lib/core and lib/instrument.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrel/instrument/pattern_record.hpp"

namespace kestrel::tracewell {

inline constexpr std::size_t Detect_Message_Length = 120;

// The detection settings (set by the detection dialogs, kept while the
// program runs) and the status of the last run.
struct Detect_State {
    float peak_threshold = 0.02f;
    float shoulder_threshold = 2.0f;
    float bkg_threshold = 0.05f;
    int Iterations = 3;
    int Peak_Type = 1;  // 1 single peaks, 2 Cu, 3 Mo, 4 Co K-alpha doublets
    bool Detect_Error = false;
    std::string Detect_Message = std::string(Detect_Message_Length, ' ');
    // The fit peaks were filled by the peak detection (command 40092).
    bool Peaks_From_Detection = false;
};

// The plotter's one detection state.
Detect_State& Detection();

// The list a detection hands back: background points (Pos, Val) or peaks
// (Pos, Val the intensity, Bkg the background under it). 0-based vectors of
// Count entries each.
struct Detection_Result {
    int Count = 0;
    std::vector<float> Pos, Val, Bkg;
};

// Peaks and shoulders found on the fine grid, ascending in position.
struct Peak_List {
    std::vector<float> P, I;
};

// The search step: crossings of the derivative d (peaks whose prominence is
// above peak_threshold of the largest) and the shoulders of its local
// extremes that stay on one side of zero (deeper than shoulder_threshold
// times the derivative noise at the background points bx). xf, yf, d, y2
// hold at least nf values (nf >= 6).
Peak_List Find_Peaks_And_Shoulders(const std::vector<float>& xf, const std::vector<float>& yf,
                                   const std::vector<float>& d, const std::vector<float>& y2, int nf,
                                   const std::vector<float>& bx, float peak_threshold,
                                   float shoulder_threshold);

// Mode "background", "satellites" (observed minus calculated plus
// background) or anything else for plain peaks; trailing blanks ignored. On
// failure Detection().Detect_Error is set with its message and result is
// untouched; a run whose filters leave no peak reports nothing and leaves
// result untouched.
void Find_Background_Auto(const instrument::Diffraction_Pattern& pattern, float xmin, float xmax,
                          std::string_view mode, Detection_Result& result);

}  // namespace kestrel::tracewell
