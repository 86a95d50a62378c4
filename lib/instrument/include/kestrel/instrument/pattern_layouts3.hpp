// SPDX-License-Identifier: GPL-3.0-or-later
// Readers of the diffractometer vendors' layouts: Socabim UXD and the PANalytical
// text layouts (CSV, UDF, JCAMP-DX,
// XRDML). Each takes an
// open unit of the unit table positioned at its start and leaves it open; the
// outcome is the pattern module's error state.
#pragma once

#include "kestrel/instrument/pattern_record.hpp"

namespace kestrel::instrument {

// A "_KEY=value" header, then a "_COUNTS", "_CPS", "_2THETACOUNTS" or
// "_2THETACPS" data section whose numbers are separated by blanks, tabs, ";"
// or ",". The abscissa is rebuilt from the header's start and step; the
// arrays hold every intensity of the file, whatever "_STEPCOUNT" says.
// Counts per second without "_STEPTIME" take a step time of 1. A blank value
// is passed over; a value of a keyword read here (_2THETA, _START, _STEPSIZE,
// _STEPTIME, _STEPCOUNT, _WL1, _WL2, _WLRATIO) that is no number is refused
// with its line, as the CSV reader refuses its header values.
void Import_Uxd_Layout(int unit, Diffraction_Pattern& pattern);

// Keyword lines up to "[Scan points]", a heading line, then "2theta,y"
// lines (x as read). A header value that is no number is refused.
void Import_Csv_Layout(int unit, Diffraction_Pattern& pattern);

// Keyword lines up to "RawScan", then intensities eight a line in F8.0
// fields; x from "DataAngleRange," and "ScanStepSize,".
void Import_Udf_Layout(int unit, Diffraction_Pattern& pattern);

// JCAMP-DX labels and "## XYDATA= X++<Y..Y>" blocks of a 2theta and five
// intensities a line, up to "## END=". A block needs "## NPOINTS=" and
// "## DELTAX=" before it.
void Import_Jcamp_Layout(int unit, Diffraction_Pattern& pattern);

// The wavelength block, the 2Theta start and end positions and the counts of
// every scan, summed point by point. A scan of one point is refused (step 0).
void Import_Xrdml_Layout(int unit, Diffraction_Pattern& pattern);

}  // namespace kestrel::instrument
