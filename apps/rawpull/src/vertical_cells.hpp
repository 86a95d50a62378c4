// SPDX-License-Identifier: GPL-3.0-or-later
// The vertical-cell integration of the K8H bank (128 tubes of 128 cells): the
// frames of the active numors become a detector image on a two-theta grid,
// written to "k8h.bin", and a powder pattern in which every cell is folded
// back onto its Debye-Scherrer cone before the cells are summed.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrel/instrument/calibration.hpp"
#include "kestrel/instrument/numor_records.hpp"
#include "kestrel/instrument/pattern_record.hpp"

namespace kestrel::rawpull {

inline constexpr int K8H_Tubes = 128;
inline constexpr int K8H_Heights = 128;
inline constexpr int K8H_Cells = K8H_Tubes * K8H_Heights;
inline constexpr const char* K8H_Image_File = "k8h.bin";

// Largest working memory the integration takes (the normalised counts of all
// active frames dominate); a larger request is refused with a module error.
inline constexpr unsigned long long Vertical_Cells_Memory_Limit = 4ULL << 30;

// The detector tables kept for the whole run: a calibration passed once stays
// in force for later calls. Element (h - 1) + 128 (t - 1) belongs to height h
// of tube t (physical height order for every tube).
struct Vertical_Cell_Tables {
    std::vector<float> efficiency = std::vector<float>(K8H_Cells, 1.0f);
    std::vector<int> zone = std::vector<int>(K8H_Cells, -1);  // odd = active
    // Cosine of the elevation of height h (element h - 1): the cell's offset
    // z = -150 + (h - 1) 300 / 127 against the distance 1500.
    std::array<float, K8H_Heights> cosnu{};
};

// The module's tables; the first use fills them with their initial values.
Vertical_Cell_Tables& Vertical_Cell_Module_Tables();
// Back to efficiencies 1 and every cell active (tests; a new run).
void Reset_Vertical_Cell_Tables();

// What the integration reports to its caller for the console: the range of
// contributing heights (set once the image is written), the grid size and
// the processor time of a complete integration.
struct Vertical_Cell_Summary {
    bool heights_set = false;
    int first_height = 0;
    int last_height = 0;
    int grid_points = 0;
    bool done = false;
    double cpu_seconds = 0.0;
};

// Integrates the active numors of the first n list entries into the image
// file (image_file, "k8h.bin" in the current directory by default) and
// pattern. excluded[t - 1] leaves tube t out (missing entries: not excluded).
// monitor: the normalisation monitor (absent: the first frame's monitor of
// the first active numor); percent: the share of contributing heights
// (absent: 100); calibration: its angle offsets replace the nominal tube
// spacing, its efficiencies and zones go into the module tables.
// On failure the instrument module's numor error is set, the pattern is left
// blank and no image file is written (an old one stays as it was).
void Integrate_Vertical_Cells(std::span<const instrument::Numor_Powder_Record> numors, int n,
                              std::span<const bool> active, std::span<const bool> excluded,
                              instrument::Diffraction_Pattern& pattern, std::optional<float> monitor = std::nullopt,
                              std::optional<float> percent = std::nullopt,
                              const instrument::Calibration_Record* calibration = nullptr,
                              Vertical_Cell_Summary* summary = nullptr,
                              const std::string& image_file = K8H_Image_File);

}  // namespace kestrel::rawpull
