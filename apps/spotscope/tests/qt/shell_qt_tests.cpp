// SPDX-License-Identifier: GPL-3.0-or-later
// The plot exports of the main window on the Qt backend (offscreen), in
// this process: a picture of the plane view's kind (discs of intensity
// colours on black, a resolution circle, a caption) drawn on the main pane
// and written through the program's export routine as PostScript (rendered
// by ghostscript) and SVG (parsed as XML). The PostScript's pixels are
// probed where the screen's image has the discs and the background; the SVG
// holds one drawing element per primitive of the page. Pictures go to the
// build tree's artifacts directory (spotscope_export_*).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QXmlStreamReader>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/hardcopy.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/win.hpp"
#include "resources.hpp"
#include "shell.hpp"

namespace kestrel::spotscope {
namespace {

namespace fs = std::filesystem;

fs::path artifact(const std::string& name) {
    const fs::path dir = KESTREL_GUI_ARTIFACTS;
    fs::create_directories(dir);
    return dir / name;
}

QRgb at(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

struct Disc {
    double x, y, r;  // fractions of the pane's width and height (y up), radius in pixels
    int red, green, blue;
};

// Strong reflections as discs of the first intensity classes' colours.
const std::vector<Disc> discs = {
    {0.25, 0.3, 18, 0, 255, 0}, {0.55, 0.5, 24, 255, 0, 0}, {0.8, 0.7, 14, 234, 234, 0}, {0.4, 0.8, 20, 31, 131, 184}};

int primitives_drawn = 0;

void picture(int W, int H) {
    primitives_drawn = 0;
    gui::IGrUnits(0, 0, W, H);
    gui::Gr_Fill_Style(gui::Gr_Solid);
    gui::IGrColourN(0, 0, 0);
    gui::IGrRectangle(0, 0, W, H);
    ++primitives_drawn;
    for (const Disc& d : discs) {
        gui::IGrColourN(d.red, d.green, d.blue);
        gui::Gr_Ellipse(d.x * W, d.y * H, d.r, d.r);
        ++primitives_drawn;
    }
    gui::Gr_Fill_Style(gui::Gr_Outline);
    gui::IGrColourN(0, 128, 255);
    gui::Gr_Ellipse(W / 2.0, H / 2.0, 0.45 * H, 0.45 * H);
    ++primitives_drawn;
    gui::IGrColour("Yellow");
    gui::WGrTextFont(gui::Gr_Font_Courier, gui::Gr_Bold, 0.01, 0.03);
    gui::Gr_Text(0.95 * W, 0.95 * H, "L= 0", 'R');
    ++primitives_drawn;
}

TEST(SpotscopeExportQt, PostScriptAndSvgOfThePlaneView) {
    ::unsetenv("KESTREL_GUI");
    The_Shell() = Shell_State{};
    Show_Spotscope_Title();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    for (int k = 0; k < 5; ++k) QApplication::processEvents();
    const int pane = The_Shell().canvas;
    ASSERT_NE(pane, 0);
    const int W = gui::Pane_Width(pane), H = gui::Pane_Height(pane);
    ASSERT_GT(W, 300);
    ASSERT_GT(H, 200);
    gui::IGrSelect(gui::Gr_Select_Pane, pane);
    gui::IGrAreaClear();
    picture(W, H);
    for (int k = 0; k < 5; ++k) QApplication::processEvents();
    const std::string screen_file = artifact("spotscope_export_screen.png").string();
    ASSERT_TRUE(gui::Pane_Save(pane, screen_file)) << gui::Gr_Error();
    const QImage screen = QImage(QString::fromStdString(screen_file)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(screen.width(), W);
    ASSERT_EQ(screen.height(), H);

    // The probes from the screen: each disc's centre in its colour (image
    // rows run downwards), the background between them.
    struct Probe {
        int col, row;
        QRgb colour;
    };
    std::vector<Probe> probes{{20, 20, qRgb(0, 0, 0) & 0xFFFFFF}, {W - 40, H / 2, qRgb(0, 0, 0) & 0xFFFFFF}};
    for (const Disc& d : discs)
        probes.push_back({static_cast<int>(d.x * W), H - static_cast<int>(d.y * H),
                          qRgb(d.red, d.green, d.blue) & 0xFFFFFF});
    for (const Probe& p : probes) ASSERT_EQ(at(screen, p.col, p.row), p.colour) << p.col << "," << p.row;

    The_Shell().export_base = artifact("spotscope_export").string();
    std::string message;
    const std::string svg_file = Export_File_Name(".svg");
    const std::string ps_file = Export_File_Name(".ps");
    fs::remove(svg_file);
    fs::remove(ps_file);
    const auto draw = [&] { picture(W, H); };
    ASSERT_TRUE(Write_Plot_File(gui::Hardcopy_Format::Svg, svg_file, message, draw)) << message;
    ASSERT_TRUE(Write_Plot_File(gui::Hardcopy_Format::PostScript, ps_file, message, draw)) << message;
    // The page's primitives: the clearing of the page and the picture's;
    // the backend paints the page white before them (one more rectangle).
    const int recorded = 1 + primitives_drawn;

    QFile svg(QString::fromStdString(svg_file));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svg);
    const std::set<QString> drawing = {"path", "rect", "ellipse", "circle", "polygon", "polyline", "line", "text", "image"};
    int elements = 0;
    std::string names;
    bool caption = false, in_text = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString name = xml.name().toString();
            in_text = name == "text";
            if (drawing.count(name)) {
                ++elements;
                names += name.toStdString() + " ";
            }
        }
        if (xml.isCharacters() && in_text && xml.text().toString().contains("L= 0")) caption = true;
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(elements, 1 + recorded) << names;
    EXPECT_TRUE(caption);

    gui::Gui_End();
    if (!fs::exists("/usr/bin/gs")) GTEST_SKIP() << "ghostscript is not installed: the PostScript is not rendered";
    const std::string ps_png = artifact("spotscope_export_ps.png").string();
    const std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r72 -sOutputFile='" + ps_png + "' '" +
                            ps_file + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const QImage page = QImage(QString::fromStdString(ps_png)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(page.size(), screen.size());
    for (const Probe& p : probes) EXPECT_EQ(at(page, p.col, p.row), p.colour) << p.col << "," << p.row;
}

}  // namespace
}  // namespace kestrel::spotscope
