// SPDX-License-Identifier: GPL-3.0-or-later
// Hard copies on the headless backend: the page is a copy of the surface's
// display list plus what is drawn on it; PostScript and DXF are written by
// the layer, the pixel formats fail cleanly; the former target comes back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/hardcopy.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/win.hpp"
#include "kestrel/testing/scratch_dir.hpp"

namespace kestrel::gui {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int count(const std::string& s, const std::string& what) {
    int n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

TEST(Hardcopy, PageCopiesTheSurfaceTakesTheStampAndWritesPostScriptAndDxf) {
    kestrel::testing::Scratch_Dir dir("gui_hardcopy");
    Gui_Start_Headless("");
    WindowOpen("hard copy", 400, 300);
    const int bitmap = WBitmapCreate(400, 300);
    IGrSelect(Gr_Select_Bitmap, bitmap);
    IGrUnits(0, 0, 10, 10);
    IGrColourN(255, 0, 0);
    Gr_Polyline({1, 2, 3, 4}, {1, 5, 2, 6});
    IGrColourN(0, 0, 255);
    Gr_Polyline({1, 9}, {9, 1});
    Gr_Fill_Style(Gr_Solid);
    Gr_Polygon({5, 6, 6}, {5, 5, 6});
    IGrRectangle(7, 7, 8, 8);
    Gr_Fill_Style(Gr_Outline);
    Gr_Text(5, 9, "a (b) \\ c", 'C');
    Gr_Draw_Mode(Gr_Mode::Xor);
    Gr_Polyline({0, 10}, {0, 10});  // a rubber band: not in the copy
    Gr_Draw_Mode(Gr_Mode::Normal);
    const std::size_t drawn = Gr_Display_List(Gr_Select_Bitmap, bitmap).size();

    const int page = Hardcopy_Open(Gr_Select_Bitmap, bitmap);
    ASSERT_GT(page, 0);
    Gr_Text(0.99, 0.02, "stamp", 'R');
    EXPECT_EQ(Gr_Display_List(Gr_Select_Hardcopy, page).size(), drawn + 1);
    EXPECT_EQ(Gr_Display_List(Gr_Select_Bitmap, bitmap).size(), drawn);
    const fs::path ps = dir.path() / "p.ps";
    ASSERT_TRUE(Hardcopy_Close(page, Hardcopy_Format::PostScript, ps.string())) << Gr_Error();
    // The former target and its units are back.
    double x1, y1, x2, y2;
    Gr_Current_Units(x1, y1, x2, y2);
    EXPECT_EQ(x2, 10.0);
    Gr_Line(0, 0, 1, 1);
    EXPECT_EQ(Gr_Display_List(Gr_Select_Bitmap, bitmap).size(), drawn + 1);

    const std::string t = slurp(ps);
    EXPECT_EQ(t.rfind("%!PS-Adobe-3.0\n", 0), 0u);
    EXPECT_NE(t.find("%%BoundingBox: 0 0 400 300\n"), std::string::npos);
    EXPECT_NE(t.find("(a \\(b\\) \\\\ c)"), std::string::npos);
    EXPECT_NE(t.find("(stamp)"), std::string::npos);
    // The red polyline: (1,1) is (40,30) in points.
    EXPECT_NE(t.find("1.000000 0.000000 0.000000 R 1 setlinewidth\n[] 0 setdash\n40 30 m\n80 150 l\n"), std::string::npos);
    EXPECT_EQ(count(t, "0 0 400 300 RF"), 1);  // the page's white only: the band is left out

    const int dxf_page = Hardcopy_Open(Gr_Select_Bitmap, bitmap);
    const fs::path dxf = dir.path() / "p.dxf";
    ASSERT_TRUE(Hardcopy_Close(dxf_page, Hardcopy_Format::Dxf, dxf.string())) << Gr_Error();
    const std::string d = slurp(dxf);
    // Two polylines (the band left out), the rectangle and the triangle as SOLIDs.
    EXPECT_EQ(count(d, "\n0\nPOLYLINE\n"), 2);
    EXPECT_EQ(count(d, "\n0\nVERTEX\n"), 6);
    EXPECT_EQ(count(d, "\n0\nSOLID\n"), 2);
    EXPECT_EQ(count(d, "\n0\nLINE\n"), 1);
    EXPECT_NE(d.find("\n1\na (b) \\ c\n"), std::string::npos);
    EXPECT_EQ(d.substr(d.size() - 7), "\n0\nEOF\n");

    // No pixels headless: a clean failure, no file, the page closed.
    const int png_page = Hardcopy_Open(Gr_Select_Bitmap, bitmap);
    EXPECT_FALSE(Hardcopy_Close(png_page, Hardcopy_Format::Png, (dir.path() / "p.png").string()));
    EXPECT_EQ(Gr_Error(), "this backend draws no pixels");
    EXPECT_FALSE(fs::exists(dir.path() / "p.png"));
    EXPECT_FALSE(Hardcopy_Close(png_page, Hardcopy_Format::Png, (dir.path() / "p.png").string()));
    // A blank name writes nothing.
    const int blank_page = Hardcopy_Open(Gr_Select_Bitmap, bitmap);
    EXPECT_FALSE(Hardcopy_Close(blank_page, Hardcopy_Format::PostScript, "  "));
    EXPECT_EQ(Hardcopy_Open(Gr_Select_Bitmap, 999), 0);
    int recorded = 0;
    for (const auto& l : Headless_Record()) recorded += l.find("\"call\":\"Hardcopy\"") != std::string::npos;
    EXPECT_EQ(recorded, 4);
    Gui_End();
}

}  // namespace
}  // namespace kestrel::gui
