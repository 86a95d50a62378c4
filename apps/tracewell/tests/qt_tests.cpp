// SPDX-License-Identifier: GPL-3.0-or-later
// tracewell on the Qt backend's real widgets (QT_QPA_PLATFORM=offscreen): the
// program's main routine runs on the title screen and on a profile file that
// the refinement program writes from the bundled example (kesref on
// pbso4.pcr), and the main window and its canvas are saved as pictures under
// the build tree's artifacts directory. The plot's pixels are then probed:
// the observed curve, the calculated curve, the difference curve and a
// reflection tick in their colours where the file's own numbers put them.
// A temperature series of 20 patterns, loaded from a buffer file through the
// menu, the file selector and the format dialog, is drawn together and
// probed at two profiles' peaks in the colours of their line styles.
//
// The main routine never returns (its exit path ends the process), so each
// run happens in a death-test child of this test: timers in the child answer
// the start-up box, wait for the window to settle, save the pictures and the
// plot's user units, then choose Exit; the parent checks the exit status and
// probes the saved pictures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "files/loaders.hpp"
#include "files/store.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "plot/plot_state.hpp"
#include "program_run.hpp"
#include "shell/dispatch.hpp"
#include "shell/main_window.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;
using testing::Prf_Lines;
using testing::read_lines;

// The directory the parent prepared, passed to its death-test child (which
// runs the test body again from the start, in a new process).
constexpr const char* Run_Directory_Variable = "TRACEWELL_QT_RUN_DIR";

fs::path artifact(const std::string& name) {
    const fs::path dir = TRACEWELL_ARTIFACTS;
    fs::create_directories(dir);
    return dir / name;
}

// A failure inside the child: said on standard error, and a non-zero exit
// that the parent's EXPECT_EXIT reports.
[[noreturn]] void child_fails(const std::string& why) {
    std::fprintf(stderr, "tracewell qt child: %s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(3);
}

QMainWindow* main_window() { return qobject_cast<QMainWindow*>(gui::Qt_Window_Widget(gui::Root_Window)); }

// Runs step once ready() holds, polling every 10 ms from the event loop (the
// program's message wait, or a box's); after tries polls the child fails.
void when(std::function<bool()> ready, std::function<void()> step, const std::string& what, int tries = 2000) {
    QTimer::singleShot(10, [=] {
        if (ready())
            step();
        else if (tries > 0)
            when(ready, step, what, tries - 1);
        else
            child_fails("never happened: " + what);
    });
}

// The canvas widget once the layout has settled: the pane's size in the
// layer is the widget's.
QWidget* settled_canvas() {
    QMainWindow* m = main_window();
    if (!m || !m->isVisible() || Plot().Main_Pane == 0) return nullptr;
    QWidget* c = m->centralWidget();
    if (!c || c->objectName() != QStringLiteral("pane_%1").arg(Plot().Main_Pane)) return nullptr;
    if (c->width() != gui::Pane_Width(Plot().Main_Pane) || c->height() != gui::Pane_Height(Plot().Main_Pane))
        return nullptr;
    return c;
}

void post(gui::Message_Kind kind, int window, int value1 = 0) {
    gui::Message m;
    m.kind = kind;
    m.window = window;
    m.value1 = value1;
    gui::Post_Message(m);
}

// The child's run: the program's main routine on args in the prepared
// directory; user() sets up the timers of what the user does once the
// program runs (none by default). Once the plot is up (ready()), a resize
// message makes it redraw at the settled size of the canvas; when that redraw is on the canvas, the
// window and the canvas are saved as <name>_window.png and <name>_canvas.png
// and the plot's user units go to <name>_units.txt beside them; then Exit.
[[noreturn]] void run_plotter(const fs::path& dir, const std::vector<std::string>& args, const std::string& name,
                              std::function<bool()> ready,
                              std::function<void()> user = {}) {
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::unsetenv("KESTREL");
    fs::current_path(dir / "work");
    gui::Gui_Start();
    if (gui::Backend_Name() != "qt") child_fails("the backend is " + std::string(gui::Backend_Name()));
    // A fresh home has no preferences file: the start-up box says so.
    when([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
         [] { qobject_cast<QMessageBox*>(QApplication::activeModalWidget())->button(QMessageBox::Ok)->click(); },
         "the preferences box");
    if (user) user();
    static int bitmap_before = 0;
    when([ready] { return settled_canvas() != nullptr && ready(); },
         [dir, name] {
             bitmap_before = Plot().PlotBitmap;
             post(gui::Message_Kind::Resize, Plot().Main_Pane);
             // Bitmap ids only grow: a newer one once the loop has routed a
             // resize is that redraw's (the start-up draws come before the
             // loop and route nothing).
             when([] {
                 return Plot().PlotBitmap > bitmap_before &&
                        Shell().Current_Message.kind == gui::Message_Kind::Resize && settled_canvas() != nullptr;
             },
                  [dir, name] {
                      QApplication::processEvents();
                      QWidget* canvas = settled_canvas();
                      if (!main_window()->grab().save(QString::fromStdString(artifact(name + "_window.png"))))
                          child_fails("the window picture was not saved");
                      const std::string canvas_file = artifact(name + "_canvas.png").string();
                      if (!gui::Pane_Save(Plot().Main_Pane, canvas_file)) child_fails(gui::Gr_Error());
                      // What the canvas widget shows is the pane's image.
                      const QImage shown = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
                      const QImage saved = QImage(QString::fromStdString(canvas_file)).convertToFormat(QImage::Format_RGB32);
                      const auto& p = Plot();
                      std::ofstream out(artifact(name + "_units.txt"));
                      out.precision(9);
                      out << "width " << gui::Pane_Width(p.Main_Pane) << "\nheight " << gui::Pane_Height(p.Main_Pane)
                          << "\nshown_is_saved " << (shown == saved ? 1 : 0) << "\nplot_x " << p.PlotXmin << " "
                          << p.PlotXmax << "\nplot_y " << p.PlotYmin << " " << p.PlotYmax << "\narea "
                          << p.AreaLeft << " " << p.AreaBottom << " " << p.AreaRight << " " << p.AreaTop
                          << "\npage " << p.PageX0 << " " << p.PageY0 << " " << p.PageWidth << " "
                          << p.PageHeight << "\nticks " << p.TickBase << " " << p.TickBottom[0] << " "
                          << p.TickTop[0] << "\nmode " << p.PlotMode << "\nprofiles " << Store().Profile_Count
                          << "\nmulti " << (p.PlotMode == "multi" ? 1 : 0) << "\n";
                      out.close();
                      if (!out) child_fails("the units were not written");
                      post(gui::Message_Kind::Menu, gui::Root_Window, 40005);  // Exit
                  },
                  "the redraw after the resize");
         },
         "the plot on a settled canvas");
    Tracewell_Main(args);
}

// ---- The parent's side ------------------------------------------------------

std::map<std::string, std::vector<double>> read_units(const fs::path& file) {
    std::map<std::string, std::vector<double>> u;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream is(line);
        std::string key;
        is >> key;
        for (double v; is >> v;) u[key].push_back(v);
    }
    return u;
}

// The plot's user units: data (window limits) in the frame, the frame a part
// of the page, the page across the canvas (y up).
struct Units {
    double xmin, xmax, ymin, ymax;              // the window as drawn (Plot().PlotXmin..)
    double left, bottom, right, top;            // the frame, fractions of the page (Plot().AreaLeft..)
    double page_x0, page_y0, page_w, page_h;    // the page (1200 x 800)
    int width, height;                          // the canvas in pixels

    // Data to page units, then page units to the canvas's pixel (column, row).
    void pixel(double x, double y, int& col, int& row) const {
        const double ux = page_x0 + (left + (x - xmin) / (xmax - xmin) * (right - left)) * (page_w - page_x0);
        const double uy = page_y0 + (bottom + (y - ymin) / (ymax - ymin) * (top - bottom)) * (page_h - page_y0);
        col = static_cast<int>(std::floor((ux - page_x0) / (page_w - page_x0) * width));
        row = static_cast<int>(std::floor((1.0 - (uy - page_y0) / (page_h - page_y0)) * height));
    }
};

Units units_of(std::map<std::string, std::vector<double>>& u) {
    Units v{};
    v.xmin = u["plot_x"].at(0), v.xmax = u["plot_x"].at(1);
    v.ymin = u["plot_y"].at(0), v.ymax = u["plot_y"].at(1);
    v.left = u["area"].at(0), v.bottom = u["area"].at(1), v.right = u["area"].at(2), v.top = u["area"].at(3);
    v.page_x0 = u["page"].at(0), v.page_y0 = u["page"].at(1), v.page_w = u["page"].at(2), v.page_h = u["page"].at(3);
    v.width = static_cast<int>(u["width"].at(0)), v.height = static_cast<int>(u["height"].at(0));
    return v;
}

QRgb rgb(int r, int g, int b) { return qRgb(r, g, b) & 0xFFFFFF; }

// Pixels of exactly colour within radius of (col, row). One-pixel lines are
// painted without anti-aliasing, but a vertex lands on the pixel its
// coordinates round to either way and a segment may pass a pixel beside
// it: the probe looks at the (2 radius + 1)^2 square around the point.
int colour_near(const QImage& img, int col, int row, QRgb colour, int radius) {
    int n = 0;
    for (int y = row - radius; y <= row + radius; ++y)
        for (int x = col - radius; x <= col + radius; ++x)
            if (img.valid(x, y) && (img.pixel(x, y) & 0xFFFFFF) == colour) ++n;
    return n;
}

std::size_t index_of(const std::vector<double>& x, double want) {
    std::size_t best = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::abs(x[i] - want) < std::abs(x[best] - want)) best = i;
    return best;
}

// The death-test child is a new run of this binary (threadsafe style), so
// that Qt starts in a process of its own.
class TracewellQt : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(TracewellQt, TitleScreenWithoutAFileIsPictured) {
    std::optional<kestrel::testing::Scratch_Dir> scratch;
    fs::path dir;
    if (const char* given = std::getenv(Run_Directory_Variable)) {
        dir = given;  // the child
    } else {
        scratch.emplace("tracewell_qt_title");
        dir = scratch->path();
        fs::create_directories(dir / "home");
        fs::create_directories(dir / "work");
        ::setenv(Run_Directory_Variable, dir.c_str(), 1);
    }
    EXPECT_EXIT(run_plotter(dir, {}, "tracewell_title", [] { return Plot().PlotMode == "none"; }),
                ::testing::ExitedWithCode(0), "");
    ::unsetenv(Run_Directory_Variable);

    auto u = read_units(artifact("tracewell_title_units.txt"));
    ASSERT_FALSE(u["width"].empty()) << "no units from the run";
    EXPECT_EQ(u["shown_is_saved"].at(0), 1.0) << "the canvas widget shows another image than the pane's";
    const QImage img(QString::fromStdString(artifact("tracewell_title_canvas.png").string()));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), static_cast<int>(u["width"].at(0)));
    EXPECT_EQ(img.height(), static_cast<int>(u["height"].at(0)));
    EXPECT_TRUE(fs::file_size(artifact("tracewell_title_window.png")) > 0);
    // The page in the title's background, RGB(130, 200, 130) (the default
    // preferences), corner to corner; the program's name in the title's
    // blue, RGB(0, 0, 255), centred 0.6 of the page up (text 0.07 of its
    // height): in the band of rows 0.4 +- 0.07 of the canvas from the top.
    const QRgb back = rgb(130, 200, 130), blue = rgb(0, 0, 255);
    for (const auto& [x, y] : {std::pair{1, 1}, {img.width() - 2, 1}, {1, img.height() - 2},
                               {img.width() - 2, img.height() - 2}})
        EXPECT_EQ(img.pixel(x, y) & 0xFFFFFF, back) << x << "," << y;
    int name_pixels = 0;
    for (int y = static_cast<int>(0.33 * img.height()); y <= static_cast<int>(0.42 * img.height()); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == blue) ++name_pixels;
    EXPECT_GT(name_pixels, 50);
}

TEST_F(TracewellQt, ProfileFileCurvesAndTicksLieWhereTheFilePutsThem) {
    std::optional<kestrel::testing::Scratch_Dir> scratch;
    fs::path dir;
    if (const char* given = std::getenv(Run_Directory_Variable)) {
        dir = given;  // the child: the parent ran kesref
    } else {
        scratch.emplace("tracewell_qt_prf");
        dir = scratch->path();
        fs::create_directories(dir / "home");
        fs::create_directories(dir / "work");
        const fs::path src = fs::path(KESTREL_SOURCE_DIR) / "examples" / "kesref";
        fs::copy_file(src / "pbso4.pcr", dir / "work" / "pbso4.pcr");
        fs::copy_file(src / "pbso4.dat", dir / "work" / "pbso4.dat");
        const std::string cmd = "cd '" + (dir / "work").string() +
                                "' && '" KESREF_EXE "' pbso4 < /dev/null > screen.txt 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        ASSERT_TRUE(fs::exists(dir / "work" / "pbso4.prf"));
        ::setenv(Run_Directory_Variable, dir.c_str(), 1);
    }
    EXPECT_EXIT(run_plotter(dir, {"pbso4.prf", "1600", "1000"}, "tracewell_prf",
                            [] { return Store().Prf_Loaded && Plot().PlotMode == "single"; }),
                ::testing::ExitedWithCode(0), "");
    ::unsetenv(Run_Directory_Variable);

    auto u = read_units(artifact("tracewell_prf_units.txt"));
    ASSERT_FALSE(u["width"].empty()) << "no units from the run";
    EXPECT_EQ(u["shown_is_saved"].at(0), 1.0) << "the canvas widget shows another image than the pane's";
    const Units units = units_of(u);
    const QImage img(QString::fromStdString(artifact("tracewell_prf_canvas.png").string()));
    ASSERT_FALSE(img.isNull());
    ASSERT_EQ(img.width(), units.width);
    ASSERT_EQ(img.height(), units.height);
    EXPECT_TRUE(fs::file_size(artifact("tracewell_prf_window.png")) > 0);

    const Prf_Lines prf = read_lines(dir / "work" / "pbso4.prf");
    ASSERT_FALSE(prf.x.empty());
    // The window spans the data: its x limits are the first and last point.
    EXPECT_NEAR(units.xmin, prf.x.front(), 1e-4);
    EXPECT_NEAR(units.xmax, prf.x.back(), 1e-4);
    const double tick_base = u["ticks"].at(0), tick_bottom = u["ticks"].at(1), tick_top = u["ticks"].at(2);

    const QRgb red = rgb(255, 0, 0), black = rgb(0, 0, 0), blue = rgb(0, 0, 255), green = rgb(0, 128, 0);
    constexpr int radius = 2;  // a 5 x 5 square around each point
    // The observed points are hollow circles 5 thousandths of the width
    // across (the style's "circle", size 5): their square reaches the ring.
    const int obs_radius = static_cast<int>(std::lround(0.005 * units.width)) / 2 + 1;
    // The three points where the observed and calculated curves lie
    // furthest apart, the largest |Yobs - Ycal| of the file (40.60 degrees:
    // 4461 against 4307.09 counts; 42.40: 1474 against 1586.60; 31.45: 2648
    // against 2754.91), from
    //   awk -F'\t' 'NR>4 && NR<=2105 {d=$2-$3; print (d<0?-d:d), $1}' pbso4.prf | sort -g | tail -3
    // At 1600 x 1000 they are 9 pixels apart or more (about 11 counts a
    // pixel), so that the squares probed for the two curves are disjoint.
    for (const double at : {40.60, 42.40, 31.45}) {
        const std::size_t i = index_of(prf.x, at - 0.02964);  // the file's zero
        const double x = prf.x[i], obs = prf.yobs[i], calc = prf.ycal[i];
        int col = 0, row_obs = 0, row_calc = 0, row_diff = 0;
        units.pixel(x, obs, col, row_obs);
        units.pixel(x, calc, col, row_calc);
        // The difference curve: Yobs - Ycal on the tick base.
        units.pixel(x, obs - calc + tick_base, col, row_diff);
        SCOPED_TRACE("2theta " + std::to_string(x) + " at column " + std::to_string(col) + ", rows obs " +
                     std::to_string(row_obs) + " calc " + std::to_string(row_calc) + " diff " +
                     std::to_string(row_diff));
        ASSERT_GE(std::abs(row_obs - row_calc), 2 * radius + 1) << "the chosen point's curves overlap";
        EXPECT_GT(colour_near(img, col, row_obs, red, obs_radius), 0) << "observed";
        EXPECT_GT(colour_near(img, col, row_calc, black, radius), 0) << "calculated";
        EXPECT_GT(colour_near(img, col, row_diff, blue, radius), 0) << "difference";
    }

    // The pattern's highest point (the largest Yobs, 5725 counts at 42.55
    // degrees, its Ycal 5765.90): observed and calculated there, and above
    // both nothing of either curve up to the frame's top edge (drawn 2
    // pixels wide, left out), in the columns around it.
    {
        const std::size_t i = static_cast<std::size_t>(
            std::max_element(prf.yobs.begin(), prf.yobs.end()) - prf.yobs.begin());
        int col = 0, row_obs = 0, row_calc = 0, row_frame = 0;
        units.pixel(prf.x[i], prf.yobs[i], col, row_obs);
        units.pixel(prf.x[i], prf.ycal[i], col, row_calc);
        units.pixel(prf.x[i], units.ymax, col, row_frame);
        SCOPED_TRACE("highest point at column " + std::to_string(col) + ", rows obs " + std::to_string(row_obs) +
                     " calc " + std::to_string(row_calc) + ", frame " + std::to_string(row_frame));
        EXPECT_GT(colour_near(img, col, row_obs, red, obs_radius), 0) << "observed";
        EXPECT_GT(colour_near(img, col, row_calc, black, radius), 0) << "calculated";
        const int first = row_frame + 3, last = std::min(row_obs, row_calc) - radius - 4;
        ASSERT_LT(first, last);
        int curve = 0;
        for (int y = first; y <= last; ++y)
            for (int x = col - radius; x <= col + radius; ++x)
                if (const QRgb c = img.pixel(x, y) & 0xFFFFFF; c == red || c == black) ++curve;
        EXPECT_EQ(curve, 0) << "a curve above the highest point, rows " << first << " to " << last;
    }

    // A reflection tick: the first reflection of the file (101, 16.0568
    // degrees), alone for 4 degrees, in the phase's green RGB(0, 128, 0)
    // across its row (from the tick base's bottom to top offsets); half-way
    // to the next reflection (20.2791) no tick.
    ASSERT_GE(prf.ticks.size(), 2u);
    const double tick_x = prf.ticks[0], gap_x = (prf.ticks[0] + prf.ticks[1]) / 2;
    int col = 0, row = 0, gap_col = 0;
    units.pixel(tick_x, tick_base + (tick_bottom + tick_top) / 2, col, row);
    units.pixel(gap_x, tick_base + (tick_bottom + tick_top) / 2, gap_col, row);
    SCOPED_TRACE("tick at column " + std::to_string(col) + ", row " + std::to_string(row));
    EXPECT_GT(colour_near(img, col, row, green, radius), 0) << "the tick";
    EXPECT_EQ(colour_near(img, gap_col, row, green, radius), 0) << "a tick between the reflections";
}

// ---- A temperature series from a buffer file --------------------------------

// The points of a pattern file of the free two-column layout: a title line,
// "!" comment lines, then "2theta counts" pairs.
struct Xy_Points {
    std::vector<double> x, y;
};

Xy_Points read_xy(const fs::path& file) {
    Xy_Points p;
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);  // the title
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '!') continue;
        std::istringstream is(line);
        double x = 0, y = 0;
        if (is >> x >> y) p.x.push_back(x), p.y.push_back(y);
    }
    return p;
}

template <typename W>
W* child_named(QWidget* parent, const std::string& name) {
    return parent ? parent->findChild<W*>(QString::fromStdString(name)) : nullptr;
}

// The 20 patterns of tools/apps/tracewell_series_fixtures.py (T = 10 to 295
// K in steps of 15 K), listed in series.buf, are loaded as a user does:
// File > Open Buffer file (command 40015), the buffer chosen in the file
// selector, XYSIGMA ticked in the format dialog. Several profiles loaded
// into an empty store are drawn together ("multi"), profile i in line style
// ((i - 1) mod 12) + 1 of the default preferences, whose colours repeat
// red, blue, yellow, green, magenta, cyan: profile 1 red RGB(255, 0, 0),
// profile 12 cyan RGB(0, 255, 255). Each pattern's magnetic satellite lies
// at 14 + (i - 1) degrees, a degree from the next pattern's: at the top of
// the satellites of profiles 1 and 12 the pixels are of their colours, and
// not of each other's (the probe fails with the two styles swapped).
TEST_F(TracewellQt, SeriesOfTwentyFromABufferFileIsDrawnInTheColoursOfItsStyles) {
    constexpr int profiles = 20;
    const fs::path series = fs::path(KESTREL_SOURCE_DIR) / "apps/tracewell/tests/data/series";
    std::optional<kestrel::testing::Scratch_Dir> scratch;
    fs::path dir;
    if (const char* given = std::getenv(Run_Directory_Variable)) {
        dir = given;  // the child
    } else {
        scratch.emplace("tracewell_qt_series");
        dir = scratch->path();
        fs::create_directories(dir / "home");
        fs::create_directories(dir / "work" / "series");
        for (const auto& e : fs::directory_iterator(series))
            fs::copy_file(e.path(), dir / "work" / "series" / e.path().filename());
        ::setenv(Run_Directory_Variable, dir.c_str(), 1);
    }
    const fs::path buffer = dir / "work" / "series" / "series.buf";
    // What the user does on the title screen: the menu command, the buffer
    // in the selector, the format in dialog 104 and its OK.
    const auto user = [buffer] {
        when([] {
            return settled_canvas() != nullptr && Plot().PlotMode == "none" &&
                   QApplication::activeModalWidget() == nullptr;
        },
             [] { post(gui::Message_Kind::Menu, gui::Root_Window, 40015); }, "the title screen");
        when([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; },
             [buffer] {
                 auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                 d->selectFile(QString::fromStdString(buffer.string()));
                 static_cast<QDialog*>(d)->accept();  // QFileDialog::accept is protected
             },
             "the buffer file selector");
        when([] {
            QDialog* d = gui::Qt_Dialog_Widget(Data_Format_Dialog);
            return d && d->isVisible() && QApplication::activeModalWidget() == d;
        },
             [] {
                 QDialog* d = gui::Qt_Dialog_Widget(Data_Format_Dialog);
                 // XYSIGMA: format code 9, radio button 9 of the list.
                 const int xysigma_button = Format_Radio_First + 9 - 1;
                 auto* xysigma = child_named<QRadioButton>(d, "field_" + std::to_string(xysigma_button));
                 auto* ok = child_named<QPushButton>(d, "field_" + std::to_string(Format_Ok_Button));
                 if (!xysigma || !ok) child_fails("the format dialog has no XYSIGMA button or no OK");
                 xysigma->click();
                 ok->click();
             },
             "the format dialog");
    };
    EXPECT_EXIT(run_plotter(dir, {"", "1600", "1000"}, "tracewell_series",
                            [] { return Store().Profile_Count == profiles && Plot().PlotMode == "multi"; }, user),
                ::testing::ExitedWithCode(0), "");
    ::unsetenv(Run_Directory_Variable);

    auto u = read_units(artifact("tracewell_series_units.txt"));
    ASSERT_FALSE(u["width"].empty()) << "no units from the run";
    EXPECT_EQ(u["profiles"].at(0), profiles);
    EXPECT_EQ(u["multi"].at(0), 1.0) << "the series is not drawn in the multi mode";
    EXPECT_EQ(u["shown_is_saved"].at(0), 1.0) << "the canvas widget shows another image than the pane's";
    const Units units = units_of(u);
    const QImage img(QString::fromStdString(artifact("tracewell_series_canvas.png").string()));
    ASSERT_FALSE(img.isNull());
    ASSERT_EQ(img.width(), units.width);
    ASSERT_EQ(img.height(), units.height);
    EXPECT_TRUE(fs::file_size(artifact("tracewell_series_window.png")) > 0);

    // The files in the order series.buf lists them (profile i: line i + 2).
    std::vector<Xy_Points> pts;
    {
        std::ifstream in(series / "series.buf");
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '!' && line.rfind("COMMENT", 0) != 0)
                pts.push_back(read_xy(series / line));
    }
    ASSERT_EQ(pts.size(), static_cast<std::size_t>(profiles));
    // The window spans the series: x from the first to the last point (10
    // and 50 degrees in every file), y the counts of all files with 5 % of
    // their range above and below.
    double lo = pts[0].y[0], hi = lo;
    for (const auto& p : pts)
        for (double y : p.y) lo = std::min(lo, y), hi = std::max(hi, y);
    EXPECT_NEAR(units.xmin, 10.0, 1e-4);
    EXPECT_NEAR(units.xmax, 50.0, 1e-4);
    // (70 and 1673 counts: the smallest and largest counts of the files,
    //  awk 'FNR>3' series_*.xy | sort -g -k2 | sed -n '1p;$p')
    EXPECT_EQ(lo, 70.0);
    EXPECT_EQ(hi, 1673.0);
    EXPECT_NEAR(units.ymin, lo - 0.05 * (hi - lo), 0.5);
    EXPECT_NEAR(units.ymax, hi + 0.05 * (hi - lo), 0.5);

    const QRgb red = rgb(255, 0, 0), cyan = rgb(0, 255, 255);
    constexpr int radius = 2;  // a 5 x 5 square around the point
    // Another profile must keep this far from the probed point: the probe's
    // square and half a marker (about 5/1000 of the width across, some 8
    // pixels) with room to spare.
    constexpr int apart = 16;
    // The legend's line samples start 0.7 of the page across.
    const double legend_page_x = 0.7 * units.page_w;
    const int legend_col = static_cast<int>(
        std::floor((legend_page_x - units.page_x0) / (units.page_w - units.page_x0) * units.width));
    for (const auto& [k, own, other] : {std::tuple{1, red, cyan}, std::tuple{12, cyan, red}}) {
        const Xy_Points& p = pts[static_cast<std::size_t>(k - 1)];
        // The satellite: the highest point below 36 degrees (the nuclear
        // peaks lie above 37), at 14 + (k - 1) degrees by construction.
        std::size_t top = 0;
        for (std::size_t i = 0; i < p.x.size(); ++i)
            if (p.x[i] < 36.0 && p.y[i] > p.y[top]) top = i;
        EXPECT_NEAR(p.x[top], 14.0 + (k - 1), 1e-6) << "profile " << k;
        int col = 0, row = 0;
        units.pixel(p.x[top], p.y[top], col, row);
        SCOPED_TRACE("profile " + std::to_string(k) + ": satellite at " + std::to_string(p.x[top]) + " degrees, " +
                     std::to_string(p.y[top]) + " counts, column " + std::to_string(col) + ", row " +
                     std::to_string(row));
        // Left of the legend's column of line samples (0.7 of the page
        // across), and every other profile far from the point near its
        // column, so that only profile k can colour the square.
        ASSERT_LT(col + apart, legend_col) << "the satellite is under the legend";
        for (int j = 1; j <= profiles; ++j) {
            if (j == k) continue;
            const Xy_Points& q = pts[static_cast<std::size_t>(j - 1)];
            for (std::size_t i = 0; i < q.x.size(); ++i) {
                int c = 0, r = 0;
                units.pixel(q.x[i], q.y[i], c, r);
                if (std::abs(c - col) <= apart)
                    ASSERT_GT(std::abs(r - row), apart) << "profile " << j << " passes by, at " << q.x[i];
            }
        }
        EXPECT_GT(colour_near(img, col, row, own, radius), 0) << "the profile's own style colour";
        EXPECT_EQ(colour_near(img, col, row, other, radius), 0) << "the other probed profile's colour";
    }
}

}  // namespace
}  // namespace kestrel::tracewell
