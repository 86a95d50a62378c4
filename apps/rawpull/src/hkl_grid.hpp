// SPDX-License-Identifier: GPL-3.0-or-later
// The reciprocal-space grid of the single-crystal area-detector instruments:
// every pixel of every frame of the numors placed at hkl = UB^-1 z, binned
// into a grid over a window chosen by the user, averaged per cell, holes
// filled from their six neighbours, and written as "Z_hkl_<first>_<last>.bin".
// The computing core (covered range, grid, file) runs without a dialogue;
// Build_Hkl_Grid asks the questions on top of it. The current orientation
// (UB, its inverse, wavelength) and the area-detector geometry must be set
// before (Set_Instrument_UB, Set_Detector_Parameters).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kestrel/instrument/numor_records.hpp"
#include "run_sequence.hpp"

namespace kestrel::rawpull {

// The grid of one window takes 4 bytes per cell; a grid above this size is
// refused before any memory is taken.
inline constexpr double Max_Hkl_Grid_Bytes = 500000000.0;

struct Hkl_Range {
    std::array<float, 3> min{};
    std::array<float, 3> max{};
};

// The hkl range the frames reach: the header range of the first numor,
// widened by hkl = UB^-1 z of the eight corner pixels (first and last
// vertical and horizontal pixel, first and last frame) of every numor.
// Checks on the way that each numor's counts hold one value per detector
// pixel for each of its frames. False, message naming the numor, when the
// counts do not fit the detector or a pixel vector cannot be made (no
// wavelength, missing frame angles, unknown detector kind).
bool Hkl_Covered_Range(std::span<const instrument::Numor_Sxtal_Record> numors, Hkl_Range& range,
                       std::string& message);

// 4 nh nk nl above Max_Hkl_Grid_Bytes, computed without integer overflow.
bool Hkl_Grid_Too_Large(const std::array<int, 3>& divisions) noexcept;

// The step of each direction, (max - min) / divisions, in reciprocal-lattice
// units (not finite for a division count of 0).
std::array<float, 3> Hkl_Grid_Steps(const Hkl_Range& window, const std::array<int, 3>& divisions) noexcept;

// The averaged and hole-filled grid of the window: max(nh,0) x max(nk,0) x
// max(nl,0) values, h fastest. A pixel adds its count truncated toward zero
// to the cell of nearest index (halves away from zero) (hkl - min) / step,
// cells counted from 1; index 0 and indices beyond the divisions drop the
// pixel. Cells never reached, or reached by counts below 1 only, that are
// interior (not on a face of the grid) take the mean of their six face
// neighbours as averaged (filled values feed no other filling). False with
// message when a pixel vector cannot be made (the numor named).
bool Bin_Hkl_Grid(std::span<const instrument::Numor_Sxtal_Record> numors, const Hkl_Range& window,
                  const std::array<int, 3>& divisions, std::vector<float>& grid, std::string& message);

// "Z_hkl_" + first numor (six digits) + "_" + last numor + ".bin".
std::string Hkl_Grid_File_Name(int first_numor, int last_numor);

// The grid file: title "Z_HKL Binary File" in 80 characters, 100 a*, 100 b*,
// 100 c*, alpha*, beta* (4-byte reals), nh nk nl as given (4-byte integers),
// then the grid; little-endian, no record marks. Written beside the target
// and renamed over it when complete. False with message on failure (an
// earlier file of the name is left as it was).
bool Write_Hkl_Grid_File(const std::string& path, const std::array<float, 6>& reciprocal_cell,
                         const std::array<int, 3>& divisions, std::span<const float> grid, std::string& message);

// The dialogue on the console of io: the cell, the covered range, the
// window and divisions questions (repeated until accepted; an answer that is
// no number is asked again), the steps, then the grid and its file. Returns
// 0 when the file is written; non-zero, after a message and without a file,
// when the input ends before the answers are complete, a pixel vector cannot
// be made or the file cannot be written.
int Build_Hkl_Grid(std::span<const instrument::Numor_Sxtal_Record> numors, const Run_IO& io);

}  // namespace kestrel::rawpull
