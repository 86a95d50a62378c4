// SPDX-License-Identifier: GPL-3.0-or-later
// The hard copies of a plot of two profiles on the Qt backend (offscreen),
// in this process: PostScript rendered by ghostscript, PNG and BMP saved
// through QImage, each probed against the screen's image where the model
// puts the background and the two curves' peaks, with the version stamp in
// the lower right corner that the screen does not have; the SVG parsed with
// one polyline per data set and the stamp's text. Pictures go to the build
// tree's artifacts directory (tracewell_hardcopy_*).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QXmlStreamReader>

#include <cmath>
#include <filesystem>
#include <string>

#include "files/store.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/plot_redraw.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"
#include "shell/export_commands.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;

fs::path artifact(const std::string& name) {
    const fs::path dir = TRACEWELL_ARTIFACTS;
    fs::create_directories(dir);
    return dir / name;
}

QRgb at(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

int colour_near(const QImage& img, int col, int row, QRgb colour, int radius) {
    int n = 0;
    for (int y = row - radius; y <= row + radius; ++y)
        for (int x = col - radius; x <= col + radius; ++x) n += img.valid(x, y) && at(img, x, y) == colour;
    return n;
}

// Pixels of the stamp's blue (its text is smoothed: blue well above red and
// green) in the lower right corner, below the frame.
int blue_in_corner(const QImage& img) {
    int n = 0;
    for (int y = static_cast<int>(0.95 * img.height()); y < img.height(); ++y)
        for (int x = static_cast<int>(0.75 * img.width()); x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            n += qBlue(c) - std::max(qRed(c), qGreen(c)) > 60;
        }
    return n;
}

// Two profiles of 1001 points from 10 to 50 degrees: a flat 100 counts with
// a peak of 1000 at 20 degrees, and one of 600 at 35 degrees.
void two_profiles() {
    auto& s = Store();
    s = Profile_Store{};
    for (int i = 1; i <= 2; ++i) {
        auto& p = s.Pattern(i);
        p.npts = 1001;
        p.x.resize(1001);
        p.y.resize(1001);
        for (int k = 0; k < 1001; ++k) {
            const double x = 10.0 + 0.04 * k;
            p.x[static_cast<std::size_t>(k)] = static_cast<float>(x);
            p.y[static_cast<std::size_t>(k)] = static_cast<float>(
                i == 1 ? 100 + 1000 * std::exp(-0.5 * std::pow((x - 20) / 0.3, 2))
                       : 100 + 600 * std::exp(-0.5 * std::pow((x - 35) / 0.3, 2)));
        }
        p.xmin = 10.0f, p.xmax = 50.0f, p.ymin = 100.0f;
        p.ymax = i == 1 ? 1100.0f : 700.0f;
        p.scat_var = "2theta";
        p.title = "two profiles";
        Prf_Data& r = s.Record(i);
        Allocate_Empty_Reflections(r);
        r.Kind = "DATA";
        r.File_Name = i == 1 ? "first.dat" : "second.dat";
    }
    s.Profile_Count = 2;
}

struct Probe {
    int col, row;
    QRgb colour;
};

TEST(TracewellHardcopyQt, PostScriptPngBmpAndSvgOfTheScreensPlotWithTheStamp) {
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    gui::WindowOpen("tracewell hard copies", 1000, 700);
    Plot() = Plot_State{};
    const int pane = gui::Window_Canvas(gui::Root_Window);
    for (int k = 0; k < 5; ++k) QApplication::processEvents();
    Set_Default_Preferences();
    two_profiles();
    Plot().Main_Pane = pane;
    Plot().PlotMode = "multi";
    Plot_ReMake();
    ASSERT_NE(Plot().PlotBitmap, 0);
    const std::string screen_file = artifact("tracewell_hardcopy_screen.png").string();
    ASSERT_TRUE(gui::WBitmapSave(Plot().PlotBitmap, screen_file)) << gui::Gr_Error();
    const QImage screen = QImage(QString::fromStdString(screen_file)).convertToFormat(QImage::Format_RGB32);
    const int W = screen.width(), H = screen.height();

    // The probes from the model: the background at a corner, and each data
    // set's highest vertex in its own colour.
    std::vector<Probe> probes{{3, 3, at(screen, 3, 3)}};
    int sets = 0;
    for (const auto& p : gui::Gr_Display_List(gui::Gr_Select_Bitmap, Plot().PlotBitmap)) {
        if (p.kind != gui::Gr_Kind::Polyline || p.gx.size() != 1001) continue;
        ++sets;
        std::size_t top = 0;
        for (std::size_t i = 0; i < p.gy.size(); ++i)
            if (p.gy[i] > p.gy[top]) top = i;
        probes.push_back({static_cast<int>(p.gx[top] * W), static_cast<int>((1 - p.gy[top]) * H),
                          qRgb(p.colour.red, p.colour.green, p.colour.blue) & 0xFFFFFF});
    }
    ASSERT_EQ(sets, 2);
    ASSERT_EQ(probes.size(), 3u);
    for (const Probe& pr : probes) ASSERT_GT(colour_near(screen, pr.col, pr.row, pr.colour, 2), 0);
    const int screen_blue = blue_in_corner(screen);

    auto check_image = [&](const QImage& img, const std::string& what) {
        ASSERT_EQ(img.size(), screen.size()) << what;
        EXPECT_EQ(at(img, probes[0].col, probes[0].row), probes[0].colour) << what;
        for (std::size_t k = 1; k < probes.size(); ++k)
            EXPECT_GT(colour_near(img, probes[k].col, probes[k].row, probes[k].colour, 2), 0) << what << " set " << k;
        EXPECT_GT(blue_in_corner(img), screen_blue + 20) << what << ": the stamp";
    };

    std::string message;
    // PNG and BMP through QImage.
    for (const auto& [format, name] : {std::pair{gui::Hardcopy_Format::Png, "tracewell_hardcopy.png"},
                                       std::pair{gui::Hardcopy_Format::Bmp, "tracewell_hardcopy.bmp"}}) {
        const std::string file = artifact(name).string();
        fs::remove(file);
        ASSERT_TRUE(Write_Plot_Hardcopy(format, file, message)) << message;
        check_image(QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32), name);
    }
    // The screen's own plot stays without the stamp.
    EXPECT_EQ(blue_in_corner(screen), screen_blue);

    // SVG through QSvgGenerator: a polyline of 1001 points per data set.
    const std::string svg_file = artifact("tracewell_hardcopy.svg").string();
    ASSERT_TRUE(Write_Plot_Hardcopy(gui::Hardcopy_Format::Svg, svg_file, message)) << message;
    QFile svg(QString::fromStdString(svg_file));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svg);
    int data_polylines = 0;
    bool stamp = false, in_text = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"polyline") {
            const auto points = xml.attributes().value("points").toString().simplified().split(' ', Qt::SkipEmptyParts);
            data_polylines += points.size() == 1001;
        }
        if (xml.isStartElement()) in_text = xml.name() == u"text";
        if (xml.isCharacters() && in_text && xml.text().toString().contains("Tracewell-2006 Version: 0.50")) stamp = true;
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(data_polylines, 2);
    EXPECT_TRUE(stamp);

    // PostScript by the layer, rendered by ghostscript at a point a pixel.
    const std::string ps_file = artifact("tracewell_hardcopy.ps").string();
    ASSERT_TRUE(Write_Plot_Hardcopy(gui::Hardcopy_Format::PostScript, ps_file, message)) << message;
    Plot().Main_Pane = 0;
    Plot().PlotBitmap = 0;
    gui::Gui_End();
    if (!fs::exists("/usr/bin/gs")) GTEST_SKIP() << "ghostscript (Debian ghostscript) is not installed: the PostScript is not rendered";
    const std::string ps_png = artifact("tracewell_hardcopy_ps.png").string();
    const std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r72 -sOutputFile='" + ps_png + "' '" +
                            ps_file + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    check_image(QImage(QString::fromStdString(ps_png)).convertToFormat(QImage::Format_RGB32), "PostScript");
}

}  // namespace
}  // namespace kestrel::tracewell
