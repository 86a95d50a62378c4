// SPDX-License-Identifier: GPL-3.0-or-later
// The background of a pattern at one point: its value for every background
// kind of the control file (background points, polynomial with inverse
// powers, Debye-like terms, cosine and Chebyshev series, a background file
// scaled and shifted) and its derivatives with respect to the refined
// background coefficients. The search cursor of the points background is an
// explicit argument, so that chunks of points can be worked on separately
// with the same results. Single precision. Depends on the engine's state and
// arrays.
#pragma once

#include <span>

#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/job/state.hpp"

namespace kestrel::engine {

// The background kinds of a pattern as the point routines read them.
struct Background_Flags {
    // Derivatives with respect to the background coefficients are formed:
    // Nba 0; Nba -1, -3, -4 or -5; refined background points.
    bool Refined = false;
    bool Points = false;  // linear interpolation between refined background points
    bool File = false;    // Nba 1: a background file, scaled, offset and shifted
    bool operator==(const Background_Flags&) const = default;
};
Background_Flags Background_Kind_Flags(const Pattern_Control& pat);

// The points of one pattern: abscissae and background, point i (1-based)
// at [i - 1], NPTS of them.
struct Background_Points {
    const Pattern_Control& control;
    const Pattern_Params& params;
    std::span<const float> TXV, BK;
    int NPTS = 0;
    bool Equal_Steps = false;  // the abscissae are Thmin + (i - 1) Step
    // The user-given background profiles of a pattern with MORE 2 or 3,
    // which BK adds with the coefficients of slots 291 up: profile j
    // (0-based) at point i is Profiles[j * Profile_Stride + i - 1].
    std::span<const float> Profiles{};
    int Profile_Count = 0, Profile_Stride = 0;
};
// The view of pattern n (1-based) of a job with allocated point arrays.
Background_Points Background_Points_Of(const Engine_Job& job, int n, bool equal_steps);

// BK of points 1..npts (abscissae txv) interpolated linearly between the
// pattern's background points: the height of the first before it, the
// height of the last carried to Thmax. The cycle's recalculation of
// refined heights and the set-up's background of fixed ones.
void Interpolate_Background_Points(const Pattern_Control& pc, const Pattern_Params& par, std::span<const float> txv,
                                   std::span<float> bk, int npts);

// The background at point i (1-based): the background file's curve read at
// the scaled and shifted abscissa for a file background, BK(i) otherwise.
float Point_Background(const Background_Points& pts, int i);

// The background of the analytic kinds and of the background points at
// abscissa x, from the pattern's current coefficients: what the cycle keeps
// in BK for a refined background. 0 for the other kinds (a background file,
// Revavuz filtering, fixed points), whose BK comes from elsewhere.
float Background_Value(const Pattern_Control& pat, const Pattern_Params& par, float x);

// Where the search for the background-point segment of a point stands, per
// pattern and per routine. Segment is 1-based ([x(j), x(j+1)]).
struct Background_Cursor {
    int Segment = 1;
    int Last_Point = 0;
};

// Adds the derivatives of the background at point i (1-based) with respect
// to each refined background coefficient to deriv (parameter number q at
// [q - 1]; numbers beyond deriv are skipped). Nothing for a pattern whose
// background is neither refined nor a file background. A refined background
// that adds user-given profiles also gives each profile's coefficient the
// profile's value at the point.
void Background_Derivatives(const Background_Points& pts, const Background_Flags& flags,
                            Background_Cursor& cursor, int i, std::span<float> deriv);

}  // namespace kestrel::engine
