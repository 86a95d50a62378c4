// SPDX-License-Identifier: GPL-3.0-or-later
// The K8H stage: the vertical-cell integration of the active numors.
#include "kestrel/core/format.hpp"
#include "pattern_stages.hpp"
#include "vertical_cells.hpp"

namespace kestrel::rawpull {

// A failure of the integration stays in the instrument module's error state,
// which the caller shows before it skips the group's file; the stage itself
// has nothing else that can fail.
int K8H_Integration_Stage(const Rawpull_Options& options, Numor_List& list, int N, std::span<const bool> active,
                          instrument::Diffraction_Pattern& pattern, std::optional<float> norm_value,
                          const instrument::Calibration_Record* calibration, const Run_IO& io) {
    Vertical_Cell_Summary summary;
    Integrate_Vertical_Cells(std::span<const instrument::Numor_Powder_Record>(list.powder_items), N, active,
                             std::span<const bool>(options.excluded_detectors), pattern, norm_value,
                             options.vertical_percentage, calibration, &summary);
    if (summary.heights_set)
        io.console.write(" => Vertical Integration between cells: " + core::fmt_int(summary.first_height, 4) +
                         core::fmt_int(summary.last_height, 4));
    if (summary.done)
        io.console.write(" => CPU-time for calculating and writing image and diff-pat: " +
                         core::fmt_fixed(summary.cpu_seconds, 8, 2) + " seconds");
    return 0;
}

}  // namespace kestrel::rawpull
