// SPDX-License-Identifier: GPL-3.0-or-later
// The spectral lines dialog on the gui layer: the anode table and the item
// a wavelength opens the dialog with, and the wavelengths kept apart from
// the empty store when no profile is loaded.
#include <gtest/gtest.h>

#include <array>

#include "files/store.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/tables/anomalous.hpp"
#include "shell/spectral_lines_dialog.hpp"

namespace kestrel::tracewell {
namespace {

TEST(SpectralLines, AnodeTableAndTheItemAWavelengthOpensWith) {
    // The seven anodes of the dialog, in list order, with K-alpha1,
    // K-alpha2 and K-beta in angstroms.
    const std::array<std::array<float, 3>, 7> rows = {{{2.28988f, 2.29428f, 2.0848f},
                                                       {1.93631f, 1.94043f, 1.7565f},
                                                       {1.54059f, 1.54431f, 1.3922f},
                                                       {0.70932f, 0.7136f, 0.63225f},
                                                       {0.55942f, 0.5638f, 0.49708f},
                                                       {1.78919f, 1.79321f, 1.62083f},
                                                       {1.65805f, 1.66199f, 1.50017f}}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_FLOAT_EQ(tables::Xray_Anode_Table[i].Kalpha1, rows[i][0]) << i;
        EXPECT_FLOAT_EQ(tables::Xray_Anode_Table[i].Kalpha2, rows[i][1]) << i;
        EXPECT_FLOAT_EQ(tables::Xray_Anode_Table[i].Kbeta, rows[i][2]) << i;
    }
    EXPECT_EQ(Spectral_Anode_Item(1.5406f), 4);   // Cu
    EXPECT_EQ(Spectral_Anode_Item(0.70926f), 5);  // Mo
    EXPECT_EQ(Spectral_Anode_Item(1.5f), 1);      // no anode within 0.01
    EXPECT_EQ(Spectral_Anode_Item(0.04f), 1);     // not above 0.05
}

TEST(SpectralLines, WithNoProfileTheValuesAreKeptApartFromTheStore) {
    Store() = Profile_Store{};
    gui::Gui_Start_Headless("cell 1713 1 2 1.5\ncell 1713 2 2 1.6\ncell 1713 3 2 1.3\nbutton 1\n");
    Spectral_Lines_Dialog();
    EXPECT_EQ(Store().Profile_Count, 0);
    for (float w : Store().Pattern(1).wavelengths) EXPECT_EQ(w, 0.0f);
    EXPECT_EQ(Spectral_Line_Wavelengths(), (std::array<float, 3>{1.5f, 1.6f, 1.3f}));
    // A loaded profile is what the display reads from then on.
    Store().Profile_Count = 1;
    Store().Pattern(1).wavelengths = {1.54f, 1.544f, 0.0f, 1.39f, 0.0f};
    EXPECT_EQ(Spectral_Line_Wavelengths(), (std::array<float, 3>{1.54f, 1.544f, 1.39f}));
}

}  // namespace
}  // namespace kestrel::tracewell
