// SPDX-License-Identifier: GPL-3.0-or-later
// The listing of a Laue pattern (integrated intensities measured with a
// white beam, Uni 10) in the run's pattern blocks. Depends on the engine's
// job.
#pragma once

namespace kestrel::engine {

struct Engine_Job;

// The block of Laue pattern p (1-based) after its banner: the intensity
// files, the sin(theta)/lambda range, the incident spectrum (a fixed
// histogram is read from its file: its wavelengths are kept in
// Setup_Records::laue_histogram, its fluxes in the pattern's background
// column, and the wavelength range of the pattern is set from them), the
// absorption and the detector-efficiency models. A histogram file that
// cannot be opened stops the run.
void Write_Laue_Pattern_Listing(Engine_Job& job, int p);

}  // namespace kestrel::engine
