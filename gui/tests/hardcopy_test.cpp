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

// A zoomed curve runs past its frame: drawn clipped to the area, the DXF
// keeps only what lies inside it (the vertices on the frame's edges where
// the curve crosses them), as the other formats clip it. A marker whose
// centre lies outside is left out; one inside is drawn whole.
TEST(Hardcopy, DxfClipsAtTheAreaAsTheOtherFormats) {
    Gui_Start_Headless("");
    WindowOpen("clip", 400, 300);
    const int bitmap = WBitmapCreate(400, 300);
    IGrSelect(Gr_Select_Bitmap, bitmap);
    IGrArea(0.25, 0.2, 0.75, 0.8);  // pixels 100..300 across, 60..240 up
    IGrUnits(0, 0, 10, 10);
    Gr_Clip(true);
    // In from the left and out to the right: one piece; up through the top
    // and back: two pieces.
    Gr_Polyline({-5, 5, 15}, {5, 8, 5});
    Gr_Polyline({2, 5, 8}, {5, 15, 5});
    Gr_Line(-10, 5, 20, 5);
    Gr_Markers({5, 12}, {5, 5}, 0, 6);
    Gr_Clip(false);
    const std::vector<Gr_Primitive> list = Gr_Display_List(Gr_Select_Bitmap, bitmap);
    const std::string d = Hardcopy_Dxf(list, 400, 300);
    std::istringstream in(d);
    std::vector<std::string> g;
    for (std::string l; std::getline(in, l);) g.push_back(l);
    std::vector<double> xs, ys;
    for (std::size_t k = 0; k + 1 < g.size(); k += 2) {
        if (g[k] == "10" || g[k] == "11") xs.push_back(std::stod(g[k + 1]));
        if (g[k] == "20" || g[k] == "21") ys.push_back(std::stod(g[k + 1]));
    }
    // The header's extents (0, 0) and (400, 300) and the POLYLINE's (0, 0)
    // origin are not points of the picture.
    ASSERT_GT(xs.size(), 3u);
    int inside = 0;
    for (std::size_t i = 3; i < xs.size(); ++i) {
        if (xs[i] == 0 && ys[i] == 0) continue;
        EXPECT_GE(xs[i], 100 - 1e-6);
        EXPECT_LE(xs[i], 300 + 1e-6);
        EXPECT_GE(ys[i], 60 - 1e-6);
        EXPECT_LE(ys[i], 240 + 1e-6);
        ++inside;
    }
    EXPECT_GT(inside, 0);
    // Three pieces of polyline; the line cut to the area's width and the
    // marker at (5, 5) as two strokes.
    EXPECT_EQ(count(d, "\n0\nPOLYLINE\n"), 3);
    EXPECT_EQ(count(d, "\n0\nLINE\n"), 3);
    // The first polyline enters at x = 0, y = 6.5 (pixel 100, 60 + 0.65 * 180 = 177).
    EXPECT_NE(d.find("\n10\n100\n20\n177\n"), std::string::npos);
    Gui_End();
}

// The PCX encoding read back by the format's rules (a byte 0xC0 | n repeats
// the next one n times; three planes per line, each of an even number of
// bytes): the pixels as given, runs longer than 63 and bytes of 0xC0 and up
// included.
TEST(Hardcopy, PcxRoundTrip) {
    const int w = 131, h = 3;
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<std::size_t>(y * w + x)] =
                y == 0 ? 0xFFFFFFu : y == 1 ? static_cast<std::uint32_t>(x * 0x010203) & 0xFFFFFFu : 0xC1C2C3u;
    const std::string d = Hardcopy_Pcx(px, w, h);
    auto u8 = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(d[i])); };
    ASSERT_GE(d.size(), 128u);
    EXPECT_EQ(u8(0), 10u);
    EXPECT_EQ(u8(1), 5u);
    EXPECT_EQ(u8(2), 1u);
    EXPECT_EQ(u8(3), 8u);
    EXPECT_EQ(u8(8) | (u8(9) << 8), static_cast<unsigned>(w - 1));
    EXPECT_EQ(u8(10) | (u8(11) << 8), static_cast<unsigned>(h - 1));
    EXPECT_EQ(u8(65), 3u);
    const std::size_t line = u8(66) | (u8(67) << 8);
    EXPECT_EQ(line, 132u);
    std::size_t at = 128;
    for (int y = 0; y < h; ++y) {
        std::vector<unsigned> plane;
        while (plane.size() < 3 * line) {
            ASSERT_LT(at, d.size());
            unsigned b = u8(at++), n = 1;
            if ((b & 0xC0u) == 0xC0u) {
                n = b & 0x3Fu;
                ASSERT_LT(at, d.size());
                b = u8(at++);
            }
            // A run never crosses the end of a plane's line.
            ASSERT_LE(plane.size() % line + n, line);
            plane.insert(plane.end(), n, b);
        }
        for (int x = 0; x < w; ++x) {
            const std::uint32_t v = px[static_cast<std::size_t>(y * w + x)];
            EXPECT_EQ(plane[static_cast<std::size_t>(x)], (v >> 16) & 0xFFu) << x << "," << y;
            EXPECT_EQ(plane[line + static_cast<std::size_t>(x)], (v >> 8) & 0xFFu) << x << "," << y;
            EXPECT_EQ(plane[2 * line + static_cast<std::size_t>(x)], v & 0xFFu) << x << "," << y;
        }
    }
    EXPECT_EQ(at, d.size());
}

// The printer-options dialogs take the script's printer lines in turn: ok
// confirms, cancel does not; a dialog with no printer line next, or a
// malformed line, ends the script with the reason.
TEST(Hardcopy, PrinterLinesAnswerThePrinterOptions) {
    Gui_Start_Headless("printer ok\nprinter cancel\nprinter cancel\nprinter ok\n");
    EXPECT_EQ(Last_Printer_Ok(), 0);
    EXPECT_TRUE(WHardcopyOptions(2));
    EXPECT_EQ(Last_Printer_Ok(), 1);
    EXPECT_EQ(Headless_Record().back(), R"({"call":"WHardcopyOptions","ok":true})");
    EXPECT_FALSE(WHardcopyOptions(2));
    EXPECT_EQ(Last_Printer_Ok(), 0);
    EXPECT_EQ(Headless_Record().back(), R"({"call":"WHardcopyOptions","ok":false})");
    EXPECT_FALSE(WHardcopyOptionsText());
    EXPECT_EQ(Headless_Record().back(), R"({"call":"WHardcopyOptionsText","ok":false})");
    EXPECT_TRUE(WHardcopyOptionsText());
    EXPECT_EQ(Headless_Record().back(), R"({"call":"WHardcopyOptionsText","ok":true})");
    Gui_End();
    for (const char* bad : {"printer\n", "printer yes\n", "printer ok now\n"})
        EXPECT_EXIT(Gui_Start_Headless(bad), ::testing::ExitedWithCode(1), "\"printer\" takes ok or cancel") << bad;
    EXPECT_EXIT(
        {
            Gui_Start_Headless("colour cancel\n");
            WHardcopyOptions(2);
        },
        ::testing::ExitedWithCode(1), "cannot answer a printer-options dialog");
}

}  // namespace
}  // namespace kestrel::gui
