// SPDX-License-Identifier: GPL-3.0-or-later
// The K8H stage: the vertical-cell integration of the active numors.
#include "pattern_stages.hpp"

namespace kestrel::rawpull {

int K8H_Integration_Stage(const Rawpull_Options&, Numor_List&, int, std::span<const bool>,
                          instrument::Diffraction_Pattern&, std::optional<float>,
                          const instrument::Calibration_Record*, const Run_IO& io) {
    io.console.write(" => The K8H integration stage of rawpull is not built yet");
    return 1;
}

}  // namespace kestrel::rawpull
