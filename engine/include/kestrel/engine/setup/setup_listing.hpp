// SPDX-License-Identifier: GPL-3.0-or-later
// The run set-up's listing of the job and its patterns, section by section,
// in the order the set-up sequence calls them: the parameter-file header,
// the run header and the conditions of every pattern (with the intensity
// corrections and numerical profile they read), the options, cycles,
// background points, excluded regions and scattering entries, the pattern
// blocks with the instrument and background lines and the points, the
// initial polynomial background, the anomalous-scattering columns and the
// calculation modes. Lines go to the listing (unit 7), the summary (unit 8)
// and the parameter file (unit 2), opened by the caller; fatal conditions end
// the program through Stop_Warning_Box. Patterns are 1-based. Depends on the
// engine's job, services and pattern reader.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::engine {

struct Engine_Job;

// The header of the parameter file on unit 2: the title, files, start date
// and every control switch on tagged lines.
void Write_Parameter_File_Header(const Engine_Job& job);

// For every pattern its data file and relative contribution (listing and
// summary), then the title (summary).
void Write_Run_Header(const Engine_Job& job);

// Reads the numerical profile (".shp", else "global.shp", unit 24) once per
// job; more than 150 points, an unreadable record or a short file stop the
// program.
void Read_Numerical_Profile(Engine_Job& job);

// Reads the intensity corrections of pattern p from the job's ".cor" file
// (unit 25) by the pattern's Cor.
void Read_Intensity_Corrections(Engine_Job& job, int p);

// The block " ==> CONDITIONS OF THIS RUN FOR PATTERN No.:" of pattern p: kind
// of data, correction file and, when Cry is 0, geometry, abscissa, title,
// counts, orientation model, weights, and for a profile pattern asymmetry,
// background kind and profile function. Sets the pattern's X-ray flag
// (Xray_Marker) and, for Nba -2, its Ppl to 2. |Job| of 5 or more stops.
void Write_Pattern_Conditions(Engine_Job& job, int p);

// The listing's run conditions, from its start: the run header, per pattern the
// numerical profile, corrections and conditions block, then the Monte Carlo
// count, the linear restraints and the annealing count.
void Write_Run_Conditions(Engine_Job& job);

// " ==>  GLOBAL LINEAR RESTRAINTS" with every restraint (when NLI is above 0).
void Write_Linear_Restraints(const Engine_Job& job);

// " ==> INPUT/OUTPUT OPTIONS:" (listing).
void Write_Options_Heading();

// The output options of every pattern, the correlation and rewrite lines, the
// data formats and instrument lines, the number of cycles (forced to 1 for
// searches and calculations), the relaxation factors, the convergence limit
// and the low-angle scale correction. Sets Ls3 to 0 in a single-phase job.
void Write_Io_Options(Engine_Job& job);

// When Cry is 0: the background points (|Nba| of 6 or more) and the excluded
// regions of every profile pattern; background points inside an excluded
// region are fixed.
void Write_Background_Points_And_Regions(Engine_Job& job);

// The scattering lengths or factors of every pattern with Nsc not 0; entries
// of kind 2 take their coefficients from the X-ray form-factor table.
void Write_Scattering_Entries(Engine_Job& job);

// " => Number of Least-Squares parameters varied: ".
void Write_Refined_Parameter_Count(Engine_Job& job);

// The block " =>------->  PATTERN number:" of pattern p: global parameters
// and codes, microabsorption, background parameters, peak-shift or
// time-of-flight lines, the points (read through Read_Pattern_Data, or made
// from the range of a calculated pattern), the range lines and the check of
// the number of points against MaxPOINT. The dynamic arrays must be allocated.
// A run started with a temperature file (its name not blank) takes the
// pattern's temperature from it.
void Write_Pattern_Block(Engine_Job& job, int p, std::string_view temperature_file = {});

// The temperature of pattern p from the file of a run's "-temp" option: the
// number after "TSAMP" on the first line that names the pattern's data file
// and holds "TSAMP" (unit 53); listed whether found or not. A file that does
// not open, or a line whose number does not read, leaves the temperature.
void Read_Pattern_Temperature(Engine_Job& job, int p, std::string_view file);

// The background of pattern p at abscissa x for Nba 0, -1 and -3: the
// polynomial in x/Bkpos - 1 with the inverse powers of x and, for -1, the
// Debye-like terms; the cycle's Background_Value, so that a fixed background
// and the same background refined are one curve.
float Initial_Polynomial_Background(const Engine_Job& job, int p, float x);

// The background BK every profile pattern starts from: the polynomial (Nba
// 0, -1, -3), the background file (Nba 1 and -2, unit 12), the cosine and
// Chebyshev series (-4, -5) or the natural spline through the given points
// (-6 or less); then, for MORE 2 or 3, the additional background profiles
// read from their files (unit 99, listed) weighted by their coefficients.
void Prepare_Initial_Backgrounds(Engine_Job& job);

// Reads the background file of pattern p into its BK (unit 12): one free
// read of NPTS values on a constant step, else the second number of every
// line that is not a comment.
void Read_Background_File(Engine_Job& job, int p);

// The natural cubic spline through the background points of pattern p (Nba
// -6 or less) at its points; a last point before the end of the range is
// continued to it at the same height, on a copy of the points.
void Spline_Background(Engine_Job& job, int p);

// Reads the additional background profiles of every profile pattern whose
// MORE is 2 or 3, and lists them.
void Read_Additional_Backgrounds(Engine_Job& job);

// The analytic intensity correction (Cor 2, correction kind 2) of the
// observed points of pattern p, just after they are read.
void Apply_Intensity_Correction(Engine_Job& job, int p);

// The anomalous-scattering column of every pattern: the first of Cr, Fe, Cu
// and Mo K-alpha1 below lambda1 + 0.1 (1..4), else 5, for X-ray and electron
// patterns; 0 for the others.
void Set_Anomalous_Columns(Engine_Job& job);

// The calculation mode of every pattern from the phases that contribute to
// it, and its listing.
void Set_Calculation_Modes(Engine_Job& job);

// The 15-character name of a calculation mode (0..18).
std::string Calculation_Mode_Name(int mode);

}  // namespace kestrel::engine
