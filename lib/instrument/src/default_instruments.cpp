// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/default_instruments.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/instrument/instrument_state.hpp"

namespace kestrel::instrument {

// Fills the shared record of the current instrument with built-in values, for a Laue machine or a
// four-circle one, and installs a matching wavelength and orientation. Old limits, names and axes
// are cleared first, then the chosen branch writes its own values, then the part common to both
// follows. The efficiency map comes after the branches because the pixel counts set there give its
// size.
core::Mat3<float> Default_Instrument_UB() noexcept {
    static constexpr float rows[3][3] = {{-0.0989455f, 0.0045075f, -0.1588914f},
                                         {0.0671905f, -0.1487497f, -0.0460609f},
                                         {-0.1005396f, -0.0642365f, 0.0607861f}};
    core::Mat3<float> ub{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) ub(i, j) = rows[i][j];
    return ub;
}

void Set_Default_Instrument(std::optional<bool> laue,
                            const std::optional<std::array<float, 2>>& wave_limits) {
    Diffractometer& d = Current_Instrm();
    d.Det_Offsets = {};
    d.Disp_Offsets = {};
    for (auto& l : d.Disp_Limits) l = {};
    for (auto& l : d.Ang_Limits) l = {};
    for (auto& n : d.Ang_Names) n = core::blanks(12);
    for (auto& n : d.Disp_Names) n = core::blanks(12);
    d.E1 = {1, 0, 0};
    d.E2 = {0, 1, 0};
    d.E3 = {0, 0, 1};

    float wave = 0;
    // Presence of the argument decides, not its value: passing false selects the Laue setup as
    // well, and std::nullopt gives the four-circle one.
    if (laue) {
        core::assign_fixed(d.Info, "Default Laue diffractrometer");
        core::assign_fixed(d.Name, "LaueDiff");
        core::assign_fixed(d.Geom, "Laue");
        d.Lambda_Min = wave_limits ? (*wave_limits)[0] : 0.7f;
        d.Lambda_Max = wave_limits ? (*wave_limits)[1] : 5.5f;
        d.Geom_Code = 3;
        wave = 2.0f;
        // 2560 pixels over 256.0 give 0.1 per pixel, as do 1980 over 198.0; counts and sizes have
        // to change together to keep the pixels square.
        d.Horiz_Pixels = 2560;
        d.Vert_Pixels = 1980;
        d.Horiz_Size = 256.0f;
        d.Vert_Size = 198.0f;
        d.Anode_Gap = d.Cathode_Gap = 0.0f;
        core::assign_fixed(d.Ang_Names[0], "Gamma");
        d.Ang_Limits[0] = {2.0f, 175.0f};
    } else {
        core::assign_fixed(d.Info, "Default 4-cercles diffractrometer");
        core::assign_fixed(d.Name, "4C-Diff");
        core::assign_fixed(d.Geom, "4C-Diff High-Chi, Eulerian cradle");
        d.Geom_Code = 2;
        wave = 0.71f;
        d.Horiz_Pixels = 32;
        d.Vert_Pixels = 32;
        d.Horiz_Size = 64.0f;
        d.Vert_Size = 64.0f;
        d.Anode_Gap = d.Cathode_Gap = 2.0f;
        core::assign_fixed(d.Ang_Names[0], "2Theta");
        d.Ang_Limits[0] = {2.0f, 130.0f};
    }
    d.Dist_Det = 488.0f;
    core::assign_fixed(d.Dist_Units, "mm");
    core::assign_fixed(d.BL_Frame, "z-up");
    core::assign_fixed(d.Angl_Units, "deg");
    core::assign_fixed(d.Det_Type, "Flat_rect");
    d.Ipsd = 2;
    d.Num_Ang = 4;
    d.Num_Disp = 0;
    core::assign_fixed(d.Ang_Names[1], "Omega");
    d.Ang_Limits[1] = {1.0f, 49.0f};
    core::assign_fixed(d.Ang_Names[2], "Chi");
    // The upper limit above 180 matters to Angles_From_Hkl, which for geometry 2 reports a chi
    // below 202 - 360 = -158 as chi + 360, so -170 comes out as 190.
    d.Ang_Limits[2] = {77.0f, 202.0f};
    core::assign_fixed(d.Ang_Names[3], "Phi");
    d.Ang_Limits[3] = {-180.0f, 180.0f};

    // Ones make the efficiency correction of Numor_Frame_Image leave the counts unchanged.
    d.Alphas.emplace(d.Horiz_Pixels, d.Vert_Pixels, 1.0f);
    Set_Default_UB(wave, Default_Instrument_UB());
    instrument_state().Current_Instrm_Set = true;
}

}  // namespace kestrel::instrument
