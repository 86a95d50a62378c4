// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in instruments and the frame images of the current instrument.
#include "kestrel/instrument/default_instruments.hpp"
#include "kestrel/instrument/frame_image.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/ub_matrix.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace kestrel::instrument;

// The current instrument, orientation, set flag and numor error outlive a test, so every test here
// starts with this call. Without it, offsets or an efficiency map left by one test would leak into
// the next.
void reset_module() {
    instrument_state().Current_Instrm = Diffractometer{};
    instrument_state().Current_Orientation = Sxtal_Orientation{};
    instrument_state().Current_Instrm_Set = false;
    Clear_Numor_Error();
}

// For an empty or all-blank string find_last_not_of gives npos, and npos + 1 wraps to 0, so the
// result is empty rather than an exception.
std::string trimmed(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

std::ifstream open_data(const char* name) {
    std::ifstream in(std::string(KESTREL_INSTRUMENT_TEST_DATA) + "/instrument/" + name);
    EXPECT_TRUE(in) << name;
    return in;
}

// The next line that is not a comment.
std::istringstream data_line(std::ifstream& in) {
    std::string line;
    // Each call consumes the line it returns, so callers must ask in file order. Only lines with
    // '#' in the first column are skipped; a blank line counts as data and yields an empty stream.
    while (std::getline(in, line) && line.rfind('#', 0) == 0) {
    }
    return std::istringstream(line);
}

}  // namespace

TEST(DefaultInstruments, FourCircle) {
    reset_module();
    // Nonzero values planted before the call separate what the routine keeps from what it resets:
    // the wavelength range and the angular offset must survive, while the displacement offset must
    // go back to 0.
    Current_Instrm().Lambda_Min = 1.1f;
    Current_Instrm().Lambda_Max = 1.2f;
    Current_Instrm().Ang_Offsets[1] = 0.5f;
    Current_Instrm().Disp_Offsets[0] = 0.5f;
    Set_Default_Instrument();
    const Diffractometer& d = Current_Instrm();
    EXPECT_EQ(trimmed(d.Info), "Default 4-cercles diffractrometer");
    EXPECT_EQ(trimmed(d.Name), "4C-Diff");
    EXPECT_EQ(d.Geom, "4C-Diff High-Ch");
    EXPECT_EQ(d.Geom_Code, 2);
    EXPECT_FLOAT_EQ(d.Lambda_Min, 1.1f);
    EXPECT_FLOAT_EQ(d.Lambda_Max, 1.2f);
    EXPECT_FLOAT_EQ(d.Ang_Offsets[1], 0.5f);
    EXPECT_FLOAT_EQ(d.Disp_Offsets[0], 0.0f);
    EXPECT_EQ(d.Horiz_Pixels, 32);
    EXPECT_FLOAT_EQ(d.Anode_Gap, 2.0f);
    EXPECT_EQ(trimmed(d.Ang_Names[0]), "2Theta");
    EXPECT_EQ(trimmed(d.Ang_Names[2]), "Chi");
    EXPECT_FLOAT_EQ(d.Ang_Limits[2][1], 202.0f);
    EXPECT_FLOAT_EQ(d.Ang_Limits[3][0], -180.0f);
    EXPECT_EQ(d.Num_Ang, 4);
    EXPECT_EQ(d.Num_Disp, 0);
    EXPECT_EQ(d.Ipsd, 2);
    // The map is optional, so the test stops here if it is absent rather than dereference it. Its
    // ones leave counts unchanged when used as weights.
    ASSERT_TRUE(d.Alphas);
    EXPECT_EQ(*d.Alphas, kestrel::core::Matrix<float>(32, 32, 1.0f));
    EXPECT_TRUE(Current_Instrm_Set());
    EXPECT_FALSE(Numor_Error());

    // The built-in orientation against numpy's determinant and cctbx's cell
    // of G = inv(UB^T UB) (default_ub_cell.txt).
    std::ifstream in = open_data("default_ub_cell.txt");
    double det = 0, volume = 0;
    data_line(in) >> det >> volume;
    std::array<double, 6> cell{};
    auto cells = data_line(in);
    for (double& x : cell) cells >> x;
    const Sxtal_Orientation& o = Current_Orientation();
    EXPECT_TRUE(o.Orient_Set);
    EXPECT_FLOAT_EQ(o.Wave, 0.71f);
    EXPECT_NEAR(kestrel::core::Determinant_Real_3x3(o.UB), det, 1e-8);
    std::array<float, 6> got{};
    Cell_From_UB(o.UB, std::nullopt, &got);
    // The tolerance is relative, one part in a thousand: an edge of 10 may be off by 0.01 and an
    // angle of 90 by 0.09.
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], cell[k], 1e-3 * cell[k]) << k;
}

TEST(DefaultInstruments, Laue) {
    reset_module();
    Set_Default_Instrument(false, std::array<float, 2>{1.0f, 3.0f});
    // A reference to the module's instrument, not a copy: the checks after the second
    // Set_Default_Instrument below read the new values through it.
    const Diffractometer& d = Current_Instrm();
    EXPECT_EQ(trimmed(d.Info), "Default Laue diffractrometer");
    EXPECT_EQ(trimmed(d.Geom), "Laue");
    EXPECT_EQ(d.Geom_Code, 3);
    EXPECT_FLOAT_EQ(d.Lambda_Min, 1.0f);
    EXPECT_FLOAT_EQ(d.Lambda_Max, 3.0f);
    // The orientation takes the middle of the band as its wavelength: (1 + 3) / 2 = 2.
    EXPECT_FLOAT_EQ(Current_Orientation().Wave, 2.0f);
    EXPECT_EQ(trimmed(d.Ang_Names[0]), "Gamma");
    EXPECT_FLOAT_EQ(d.Ang_Limits[0][1], 175.0f);
    ASSERT_TRUE(d.Alphas);
    EXPECT_EQ(d.Alphas->rows(), 2560);
    EXPECT_EQ(d.Alphas->cols(), 1980);
    EXPECT_FLOAT_EQ((*d.Alphas)(2559, 1979), 1.0f);
    Set_Default_Instrument(true);
    EXPECT_FLOAT_EQ(d.Lambda_Min, 0.7f);
    EXPECT_FLOAT_EQ(d.Lambda_Max, 5.5f);
    reset_module();
}

TEST(FrameImage, LayoutsAgainstNumpy) {
    reset_module();
    std::ifstream in = open_data("frame_images.txt");
    int h = 0, v = 0;
    data_line(in) >> h >> v;
    ASSERT_EQ(h, 5);
    Current_Instrm().Horiz_Pixels = h;
    Current_Instrm().Vert_Pixels = v;
    Numor_Sxtal_Record num;
    // Frame 2 holds the cells; frame 1 is zero, so a wrong column shows.
    Init_SXTAL_Numor(num, 1, h * v, 2);
    auto cells = data_line(in);
    // Numor_Frame_Image counts frames from 1 but Counts has zero-based columns, so frame 2 is
    // column 1.
    for (int k = 0; k < h * v; ++k) cells >> (*num.Counts)(k, 1);
    // For each layout the file gives a line with its code and then h lines of v values, so the
    // reads must keep this nesting.
    for (int layout = 0; layout < 3; ++layout) {
        int code = 0;
        data_line(in) >> code;
        SCOPED_TRACE(code);
        kestrel::core::Matrix<float> expected(h, v);
        for (int r = 0; r < h; ++r) {
            auto row = data_line(in);
            for (int c = 0; c < v; ++c) row >> expected(r, c);
        }
        // Prefilled with -1 so that a cell the routine fails to write shows up in the comparison.
        kestrel::core::Matrix<float> image(h, v, -1.0f);
        Numor_Frame_Image(2, code, num, image);
        EXPECT_EQ(image, expected);
        if (code == 1) {
            kestrel::core::Matrix<float> two(h, v, -1.0f);
            Numor_Frame_Image(2, 2, num, two);
            EXPECT_EQ(two, expected);
            // Weighted by the efficiency map, element by element.
            Current_Instrm().Alphas.emplace(h, v, 0.5f);
            (*Current_Instrm().Alphas)(4, 2) = 2.0f;
            // One cell of the map has another factor than the rest, so weights applied as a single
            // scale or at the wrong indices are caught.
            Numor_Frame_Image(2, 1, num, two, true);
            EXPECT_FLOAT_EQ(two(0, 0), 0.5f * expected(0, 0));
            EXPECT_FLOAT_EQ(two(4, 2), 2.0f * expected(4, 2));
            Current_Instrm().Alphas.reset();
        }
    }
}

TEST(FrameImage, NothingCopiedWhenTheSizesDoNotFit) {
    reset_module();
    Current_Instrm().Horiz_Pixels = 4;
    Current_Instrm().Vert_Pixels = 3;
    Numor_Sxtal_Record num;
    Init_SXTAL_Numor(num, 1, 12, 1);
    for (int k = 0; k < 12; ++k) (*num.Counts)(k, 0) = float(k + 1);
    const kestrel::core::Matrix<float> untouched(4, 3, -1.0f);
    struct Case {
        const char* what;
        int frame, layout, rows, cols, h, v;
    };
    // Each row breaks one condition against a numor of one 12-cell frame: the 4 by 4 case needs 16
    // cells where the frame has 12, and the small image has 3 rows for 4 horizontal pixels. The
    // image must come back as it was.
    const Case cases[] = {
        {"unknown layout", 1, 5, 4, 3, 4, 3},   {"frame 0", 0, 1, 4, 3, 4, 3},
        {"frame past the last", 2, 1, 4, 3, 4, 3}, {"image too small", 1, 1, 3, 3, 4, 3},
        {"frame shorter than H V", 1, 3, 4, 4, 4, 4}, {"no pixels", 1, 1, 4, 3, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Current_Instrm().Horiz_Pixels = c.h;
        Current_Instrm().Vert_Pixels = c.v;
        kestrel::core::Matrix<float> image(c.rows, c.cols, -1.0f);
        Numor_Frame_Image(c.frame, c.layout, num, image);
        EXPECT_EQ(image, kestrel::core::Matrix<float>(c.rows, c.cols, -1.0f));
    }
    // Layout 5 with weighting: only the weighting happens.
    Current_Instrm().Horiz_Pixels = 4;
    Current_Instrm().Vert_Pixels = 3;
    Current_Instrm().Alphas.emplace(4, 3, 2.0f);
    kestrel::core::Matrix<float> image = untouched;
    Numor_Frame_Image(1, 5, num, image, true);
    // Every cell still holds its -1 from before the call, times the weight 2.
    EXPECT_EQ(image, kestrel::core::Matrix<float>(4, 3, -2.0f));
    reset_module();
}
