// SPDX-License-Identifier: GPL-3.0-or-later
// Dialog 175 "Generic Graphics Plots" of the generic window: the plot type
// (PolyLine, Histogram, Polar), the title and axis legends, and two grids
// over the quantities of a sequence file, the abscissa (one row) and the
// curves (at most 40) with their error-bar, marker and key ticks; and
// Read_Seq_File, which reads a ".seq" file (or takes the one read before)
// and fills the plot description from the dialog's answer. Depends on
// files/seq_reader, files/generic_data, lib/formats and gui.
#pragma once

#include <string>

#include "kestrel/gui/dlg.hpp"

namespace kestrel::tracewell {

inline constexpr int Seq_Dialog_Id = 175;
inline constexpr int Seq_PolyLine = 1638, Seq_Histogram = 1639, Seq_Polar = 1640;
inline constexpr int Seq_Title = 1635, Seq_X_Legend = 1636, Seq_Y_Legend = 1637;
inline constexpr int Seq_X_Grid = 1633, Seq_Y_Grid = 1634;

gui::Dialog_Resource Seq_Dialog_Resource();

// Reads the file when read_file is true (Open), then asks the plot in
// dialog 175 (Reload: only the dialog, over the data read before). Status
// 0: the plot description is filled; 1: an error was shown, or the dialog
// was cancelled.
void Read_Seq_File(const std::string& file_name, bool read_file, int& status);

}  // namespace kestrel::tracewell
