// SPDX-License-Identifier: GPL-3.0-or-later
// A constant-wavelength fit drawn on the Qt backend's real widgets
// (offscreen): the synthetic Cu pattern of 20 peaks fitted, the main pane
// saved under the build tree's artifacts, and probes at two fitted peak
// tops (the black calculated curve where the plot's frame maps the fitted
// curve's value at the peak) and at their ticks (green, in the tick row).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/win.hpp"
#include "peakfit/cw_model.hpp"
#include "peakfit/cw_run.hpp"
#include "plot/calc_marks.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"
#include "shell/resources.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;

bool dark(const QColor& c) { return c.red() < 80 && c.green() < 80 && c.blue() < 80; }
bool green(const QColor& c) { return c.red() < 60 && c.green() > 90 && c.blue() < 60; }

TEST(CwFitQt, FittedCurveAndTicksAtTwoPeakTops) {
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    Register_Main_Window_Resources();
    gui::WindowOpen("Tracewell", 1000, 600);
    Plot() = Plot_State{};
    Plot().Main_Pane = gui::Window_Canvas(gui::Root_Window);
    Store() = Profile_Store{};
    Set_Default_Preferences();
    auto& p = Store().Pattern(1);
    std::ifstream in(std::string(TRACEWELL_DATA) + "/peakfit/cu_20peaks.xy");
    for (std::string l; std::getline(in, l);) {
        if (l.empty() || l[0] == '#') continue;
        std::istringstream ss(l);
        float a, b, c;
        ss >> a >> b >> c;
        p.x.push_back(a), p.y.push_back(b), p.sigma.push_back(c);
    }
    p.npts = static_cast<int>(p.x.size());
    p.x_allocated = p.y_allocated = p.sigma_allocated = true;
    p.sigma_is_variance = true;
    core::assign_fixed(p.scat_var, "2theta");
    p.xmin = p.x.front();
    p.xmax = p.x.back();
    Store().Record(1).File_Name = "cu20.dat";
    Store().Record(1).Kind = "DATA";
    Store().Profile_Count = 1;
    Plot().PlotMode = "single";
    Plot().XSpace = "2theta";

    // The starting state of the fit (the dialog's work), as in the run tests.
    Clear_Fit_Peaks();
    Profile_Store& s = Store();
    s.Fit.Line_X1 = 19.985f;
    s.Fit.Line_X2 = 79.985f;
    s.Fit_Peak_Count = 20;
    s.Radiation = {1.540560f, 1.544390f, 0.5f};
    Cw_Model().lambda_ratio = 1.544390f / 1.540560f;
    s.Fit_Run.Jobt = 1;
    s.Fit_Run.Nbac = 2;
    s.Fit_Run.Conditions.max_cycles = 300;
    Calc_Marks().Background_Count = 2;
    Calc_Marks().Background_Points[0] = {19.985f, 45.0f};
    Calc_Marks().Background_Points[1] = {79.985f, 45.0f};
    const float pos[20] = {21.3f, 24.7f, 27.1f, 29.9f, 32.4f, 35.6f, 38.2f, 40.9f, 43.5f, 46.0f,
                           48.8f, 51.7f, 54.3f, 57.2f, 60.1f, 63.4f, 66.6f, 69.8f, 73.1f, 76.9f};
    const float inten[20] = {12, 30, 18, 45, 9, 25, 60, 15, 35, 20, 11, 40, 16, 28, 8, 33, 14, 22, 10, 19};
    auto& v = s.Fit_Run.Vector;
    v.count = 91;
    const float globals[9] = {0.5f, 0, 0, 0.004f, -0.002f, 0.003f, 0, 0.4f, 0.002f};
    for (int k = 0; k < 9; ++k) v.values[static_cast<std::size_t>(k)] = globals[k];
    for (int k : {3, 4, 5, 7, 8}) v.codes[static_cast<std::size_t>(k)] = 1;
    v.values[9] = v.values[10] = 45.0f;
    v.codes[9] = v.codes[10] = 1;
    for (int j = 0; j < 20; ++j) {
        const std::size_t q = static_cast<std::size_t>(11 + 4 * j);
        v.values[q] = pos[j] + 0.01f;
        v.values[q + 1] = 1.2f * inten[j];
        v.codes[q] = v.codes[q + 1] = 1;
    }
    const fs::path dir = TRACEWELL_ARTIFACTS;
    fs::create_directories(dir);
    const fs::path old = fs::current_path();
    fs::current_path(dir);  // the fit's files go beside the pictures
    for (int k = 0; k < 5; ++k) QApplication::processEvents();
    // The run's final box (and any other) is answered as a user would: OK,
    // or No to a question.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [] {
        if (auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            QAbstractButton* ok = b->button(QMessageBox::Ok);
            if (!ok) ok = b->button(QMessageBox::No);
            if (ok) ok->click();
        }
    });
    boxes.start(20);
    int ierr = 0;
    Run_Fit_CW("cu20.dat", p, ierr);
    boxes.stop();
    fs::current_path(old);
    ASSERT_EQ(ierr, 0);
    for (int k = 0; k < 5; ++k) QApplication::processEvents();

    const fs::path file = dir / "tracewell_cw_fit.png";
    ASSERT_TRUE(gui::Pane_Save(Plot().Main_Pane, file.string())) << gui::Gr_Error();
    QImage img(QString::fromStdString(file.string()));
    ASSERT_FALSE(img.isNull());
    const Plot_State& ps = Plot();
    auto column = [&](double x) {
        const double f = ps.AreaLeft + (x - ps.PlotXmin) / (ps.PlotXmax - ps.PlotXmin) * (ps.AreaRight - ps.AreaLeft);
        return static_cast<int>(std::lround(f * (img.width() - 1)));
    };
    auto row = [&](double y) {
        const double f = ps.AreaBottom + (y - ps.PlotYmin) / (ps.PlotYmax - ps.PlotYmin) * (ps.AreaTop - ps.AreaBottom);
        return static_cast<int>(std::lround((1 - f) * (img.height() - 1)));
    };
    auto any_near = [&](int c, int r, int dc, int dr, bool (*test)(const QColor&)) {
        for (int i = c - dc; i <= c + dc; ++i)
            for (int j = r - dr; j <= r + dr; ++j)
                if (i >= 0 && j >= 0 && i < img.width() && j < img.height() && test(img.pixelColor(i, j))) return true;
        return false;
    };
    // Peaks 7 (38.2) and 4 (29.9), the two strongest: the curve's value at
    // the point nearest the fitted position.
    for (int j : {6, 3}) {
        const float x = v.values[static_cast<std::size_t>(11 + 4 * j)];
        std::size_t i = 0;
        while (i + 1 < p.x.size() && p.x[i] < x) ++i;
        // The curve's highest point near the fitted position.
        double top = 0;
        for (std::size_t k = i - 2; k <= i + 2; ++k) top = std::max(top, static_cast<double>(p.y_calc[k]));
        EXPECT_TRUE(any_near(column(x), row(top), 2, 3, dark)) << "peak " << j + 1 << " top " << top;
        // Half-way from the top to the frame's upper edge: nothing dark.
        EXPECT_FALSE(any_near(column(x), row(top + 0.5 * (ps.PlotYmax - top)), 1, 1, dark)) << "peak " << j + 1;
        const double tick = ps.TickBase + 0.5 * (ps.TickTop[0] + ps.TickBottom[0]);
        EXPECT_TRUE(any_near(column(x), row(tick), 2, 1, green)) << "tick of peak " << j + 1;
    }
    gui::WindowClose();
    gui::Gui_End();
}

}  // namespace
}  // namespace kestrel::tracewell
