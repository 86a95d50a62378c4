// SPDX-License-Identifier: GPL-3.0-or-later
// The integrated-intensity file of a phase (".int": single-crystal
// intensities or structure factors, flipping ratios, intensities of powder
// peak clusters): the header as the reader leaves it, the observation
// statistics of each phase in each pattern, and the UB matrices. Owned by the
// job's resettable state; the intensity calculation reads them. Depends on
// the engine's limits only.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "kestrel/engine/job/limits.hpp"

namespace kestrel::engine {

// The header of the last file read.
struct Intensity_File_Header {
    std::string Title, Format;      // Format: the reflection lines' run-time format (repaired)
    int F_Field_Count = 0;          // real fields of Format as read
    int Info_Column = 0;            // first column after the fields of Format (1-based)
    float Lambda = 0.0f;
    int itypd = 0, ipow = 0;
    float Polarp = 0.0f, Polarm = 0.0f;
    int UB_mat = 0, Ext = 0, read_strf = 0;
    float Cthm2 = 0.0f, Pol_K = 0.0f, Abs_MuR = 0.0f;
    std::array<std::array<float, 3>, 3> UB{};  // [row][column]
    bool operator==(const Intensity_File_Header&) const = default;
};

// What the reader keeps of one phase in one pattern: the header values read
// per phase and the statistics of its observations ("Main": fundamental
// reflections, "Sat": satellites; for flipping ratios SumF2 and SumF2w hold
// the sums of |R - 1| and (|R - 1|/sigma)^2). The cycle takes a copy of
// them (Take_Intensity_File_Data); the intensity chi-square that weights F
// data is the cycle's Chi2_Intens.
struct Intensity_File_Phase_Data {
    float Lambda = 0.0f;
    int itypd = 0, ipow = 0;
    int Nref_Read = 0, Nobs = 0, Nobs_Main = 0, Nobs_Sat = 0;
    float SumF = 0.0f, SumF_Main = 0.0f, SumF_Sat = 0.0f;
    float SumF2 = 0.0f, SumF2_Main = 0.0f, SumF2_Sat = 0.0f;
    float SumF2w = 0.0f, SumF2w_Main = 0.0f, SumF2w_Sat = 0.0f;
    float SumR = 0.0f, SumR2w = 0.0f, MeanVariance = 0.0f;
    bool operator==(const Intensity_File_Phase_Data&) const = default;
};

struct Intensity_File_Records {
    Intensity_File_Header Header;
    // [pattern][phase], both 0-based.
    std::vector<std::array<Intensity_File_Phase_Data, NPHT>> Phase =
        std::vector<std::array<Intensity_File_Phase_Data, NPHT>>(NPATT);
    // UB of each phase (phase k at [k - 1]), column by column.
    std::array<std::array<float, 9>, NPHT> Phase_UB{};
    // One value for the engine: of the last file read.
    float Polarp = 0.0f, Polarm = 0.0f;
    int read_strf = 0;
    bool operator==(const Intensity_File_Records&) const = default;
};

// The Becker-Coppens angular terms of the extinction model (x = cos 2theta).
float Bc_A_Gauss(float x) noexcept;
float Bc_B_Gauss(float x) noexcept;
float Bc_A_Lorentz(float x) noexcept;
float Bc_B_Lorentz(float x) noexcept;

// The Lorentz-polarisation and cylinder-absorption factor of a powder
// cluster: s2 = sin^2(theta), c = cos(theta).
float Lp_Abs_Factor(int Jtyp, float Cthm2, float Pol_K, float Abs_MuR, float s2, float c) noexcept;

}  // namespace kestrel::engine
