// SPDX-License-Identifier: GPL-3.0-or-later
// The hard copies of a plot of two profiles on the Qt backend (offscreen),
// in this process: PostScript rendered by ghostscript, SVG rendered by Qt's
// SVG renderer, PNG, BMP and PCX (read by a small decoder here) from one
// raster, each probed against the screen's image where the model puts the
// background and the two curves' peaks, with the version stamp in the lower
// right corner that the screen does not have; the SVG parsed with one
// polyline per data set and the stamp's text; the CGM read back element by
// element. The marks of a calculation mode, which the window draws over the
// plot, are in the copy. Pictures go to the build tree's artifacts directory
// (tracewell_hardcopy_*).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <cmath>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <string>

#include "cgm_elements.hpp"
#include "files/store.hpp"
#include "plot/calc_marks.hpp"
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

// A PCX file of three 8-bit planes, run-length decoded as ZSoft describes
// it (a byte 0xC0 | n repeats the next byte n times); a null image when the
// file is not one.
QImage read_pcx(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string d = ss.str();
    auto u8 = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(d[i])); };
    auto u16 = [&](std::size_t i) { return u8(i) | (u8(i + 1) << 8); };
    if (d.size() < 128 || u8(0) != 10 || u8(1) != 5 || u8(2) != 1 || u8(3) != 8 || u8(65) != 3) return {};
    const int w = static_cast<int>(u16(8) - u16(4) + 1), h = static_cast<int>(u16(10) - u16(6) + 1);
    const std::size_t line = u16(66);
    QImage img(w, h, QImage::Format_RGB32);
    std::size_t at = 128;
    std::vector<unsigned> plane(3 * line);
    for (int y = 0; y < h; ++y) {
        for (std::size_t k = 0; k < plane.size();) {
            if (at >= d.size()) return {};
            unsigned b = u8(at++), n = 1;
            if ((b & 0xC0u) == 0xC0u) {
                n = b & 0x3Fu;
                if (at >= d.size()) return {};
                b = u8(at++);
            }
            for (unsigned j = 0; j < n && k < plane.size(); ++j) plane[k++] = b;
        }
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(static_cast<int>(plane[static_cast<std::size_t>(x)]),
                                    static_cast<int>(plane[line + static_cast<std::size_t>(x)]),
                                    static_cast<int>(plane[2 * line + static_cast<std::size_t>(x)])));
    }
    return img;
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

TEST(TracewellHardcopyQt, EveryFormatShowsTheScreensPlotWithTheStamp) {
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
    // PNG and BMP through QImage, PCX from the same raster: the same picture
    // to the pixel.
    QImage png;
    for (const auto& [format, name] : {std::pair{gui::Hardcopy_Format::Png, "tracewell_hardcopy.png"},
                                       std::pair{gui::Hardcopy_Format::Bmp, "tracewell_hardcopy.bmp"},
                                       std::pair{gui::Hardcopy_Format::Pcx, "tracewell_hardcopy.pcx"}}) {
        const std::string file = artifact(name).string();
        fs::remove(file);
        ASSERT_TRUE(Write_Plot_Hardcopy(format, file, message)) << message;
        const QImage img = format == gui::Hardcopy_Format::Pcx
                               ? read_pcx(file)
                               : QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(img.isNull()) << name;
        check_image(img, name);
        if (format == gui::Hardcopy_Format::Png) png = img;
        else EXPECT_EQ(img, png) << name;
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
    {
        // Rendered by Qt's SVG renderer: the same picture at the probes.
        QSvgRenderer renderer(QString::fromStdString(svg_file));
        ASSERT_TRUE(renderer.isValid());
        QImage img(W, H, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter painter(&img);
        renderer.render(&painter, QRectF(0, 0, W, H));
        painter.end();
        img.save(QString::fromStdString(artifact("tracewell_hardcopy_svg.png").string()));
        check_image(img, "SVG");
    }

    // CGM through libplot, read back: BEGIN METAFILE first, a polyline of
    // 1001 points per data set, the stamp's text.
    const std::string cgm_file = artifact("tracewell_hardcopy.cgm").string();
    ASSERT_TRUE(Write_Plot_Hardcopy(gui::Hardcopy_Format::Cgm, cgm_file, message)) << message;
    {
        std::ifstream in(cgm_file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const auto cgm = testing::Read_Cgm(ss.str());
        ASSERT_FALSE(cgm.empty());
        EXPECT_EQ(cgm.front().cls, 0);
        EXPECT_EQ(cgm.front().id, 1);
        int sets_1001 = 0;
        bool cgm_stamp = false;
        for (const auto& e : cgm) {
            sets_1001 += e.cls == 4 && e.id == 1 && e.coords.size() == 2 * 1001;
            cgm_stamp = cgm_stamp || (e.cls == 4 && (e.id == 4 || e.id == 5) && e.text == "Tracewell-2006 Version: 0.50");
        }
        EXPECT_EQ(sets_1001, 2);
        EXPECT_TRUE(cgm_stamp);
    }

    // Background points of the calculation mode: drawn on the window over
    // the plot, not in PlotBitmap, and yet in the copy (the mark's blue dot
    // at each point), while the screen's bitmap stays without them.
    {
        auto& marks = Calc_Marks();
        marks = Calculation_Marks{};
        marks.Background_Count = 3;
        marks.Background_Points[0] = {15.0f, 400.0f};
        marks.Background_Points[1] = {30.0f, 400.0f};
        marks.Background_Points[2] = {45.0f, 400.0f};
        Plot().PlotMode = "calculation";
        Plot().CalcMode = 3;
        const std::string file = artifact("tracewell_hardcopy_marks.png").string();
        ASSERT_TRUE(Write_Plot_Hardcopy(gui::Hardcopy_Format::Png, file, message)) << message;
        const QImage img = QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
        const auto& p = Plot();
        for (int k = 0; k < 3; ++k) {
            const double x = marks.Background_Points[static_cast<std::size_t>(k)].x;
            const double gx = p.AreaLeft + (x - p.WinXmin) / (p.WinXmax - p.WinXmin) * (p.AreaRight - p.AreaLeft);
            const double gy = p.AreaBottom + (400.0 - p.WinYmin) / (p.WinYmax - p.WinYmin) * (p.AreaTop - p.AreaBottom);
            const int col = static_cast<int>(gx * W), row = static_cast<int>((1 - gy) * H);
            EXPECT_GT(colour_near(img, col, row, qRgb(0, 0, 200) & 0xFFFFFF, 2), 0) << "mark " << k;
            EXPECT_EQ(colour_near(png, col, row, qRgb(0, 0, 200) & 0xFFFFFF, 2), 0) << "mark " << k;
        }
        marks = Calculation_Marks{};
        Plot().PlotMode = "multi";
        Plot().CalcMode = 0;
    }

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
