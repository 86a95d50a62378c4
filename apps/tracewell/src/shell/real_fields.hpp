// SPDX-License-Identifier: GPL-3.0-or-later
// Real values for the dialogs' fields and grid cells: a single-precision
// value as the double its shortest decimal text names, so that a field shows
// 0.02 rather than 0.019999999552965164. Depends on nothing else.
#pragma once

namespace kestrel::tracewell {

double Shown_Real(float value);
// A double is shown as it is.
inline double Shown_Real(double value) { return value; }

}  // namespace kestrel::tracewell
