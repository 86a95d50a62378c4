// SPDX-License-Identifier: GPL-3.0-or-later
// Reflection marks on the Qt backend's real widgets (offscreen): a flat
// 2theta pattern with the marks of P m -3 m, a = 4 A, at 1.5406 A drawn in
// the main window; the pane and the HKL Gen window saved under the build
// tree's artifacts, and the pane probed for the green tick of 100 where
// 2 asin(lambda / (2 d)) with d = 4 puts it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>

#include <cmath>
#include <filesystem>

#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/calc_marks.hpp"
#include "plot/overlays.hpp"
#include "plot/plot_redraw.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"
#include "shell/hkl_marks.hpp"
#include "shell/hklgen_window.hpp"
#include "shell/resources.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;

bool green(const QColor& c) { return c.red() < 60 && c.green() > 90 && c.blue() < 60; }

TEST(HKLGenQt, TheMarkOf100StandsWhereItsDPutsIt) {
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    Register_Main_Window_Resources();
    gui::WindowOpen("Tracewell", 800, 500);
    Plot() = Plot_State{};
    Plot().Main_Pane = gui::Window_Canvas(gui::Root_Window);
    Store() = Profile_Store{};
    Set_Default_Preferences();
    auto& p = Store().Pattern(1);
    core::assign_fixed(p.scat_var, "2theta");
    for (int i = 0; i <= 400; ++i) {
        p.x.push_back(10.0f + 0.1f * static_cast<float>(i));
        p.y.push_back(100.0f);
    }
    p.npts = 401;
    p.x_allocated = p.y_allocated = true;
    p.xmin = 10;
    p.xmax = 50;
    p.ymin = p.ymax = 100;
    p.wavelengths[0] = 1.5406f;
    Store().Record(1).File_Name = "flat.xy";
    Store().Record(1).Kind = "DATA";
    Store().Profile_Count = 1;
    Plot().PlotMode = "single";
    Plot().XSpace = "2theta";
    Plot().WinXmin = 10;
    Plot().WinXmax = 50;
    Plot().WinYmin = 0;
    Plot().WinYmax = 200;
    HKLGen() = HKLGen_State{};
    HKLGen().Symbol = "P m -3 m";
    HKLGen().Cell = {4, 4, 4, 90, 90, 90};
    std::string message;
    ASSERT_EQ(Generate_Marks_From_State(message), 0) << message;
    ASSERT_EQ(Calc_Marks().HklMarksCount, 4);
    // Calculation mode 4, in which the plot draws the marks.
    Plot().CalcMode = 4;
    Plot().PlotMode = "calculation";
    for (int k = 0; k < 5; ++k) QApplication::processEvents();
    Plot_Profiles();
    Refresh_Plot_Overlays();
    for (int k = 0; k < 5; ++k) QApplication::processEvents();

    const fs::path dir = TRACEWELL_ARTIFACTS;
    fs::create_directories(dir);
    const fs::path file = dir / "tracewell_hkl_marks.png";
    ASSERT_TRUE(gui::Pane_Save(Plot().Main_Pane, file.string())) << gui::Gr_Error();
    QImage img(QString::fromStdString(file.string()));
    ASSERT_FALSE(img.isNull());
    const Plot_State& s = Plot();
    // 100 of a = 4: d = 4, 2theta = 2 asin(1.5406 / 8) = 22.2062 degrees.
    const double tth = 2 * std::asin(1.5406 / 8.0) * 180 / M_PI;
    auto column = [&](double x) {
        const double f = s.AreaLeft + (x - s.WinXmin) / (s.WinXmax - s.WinXmin) * (s.AreaRight - s.AreaLeft);
        return static_cast<int>(std::lround(f * (img.width() - 1)));
    };
    // A row a tenth of the way up the graph area: under the flat profile,
    // crossed by the ticks only.
    const int row = static_cast<int>(std::lround((1 - (s.AreaBottom + 0.1 * (s.AreaTop - s.AreaBottom))) * (img.height() - 1)));
    auto green_near = [&](double x) {
        for (int dx = -3; dx <= 3; ++dx)
            if (green(img.pixelColor(column(x) + dx, row))) return true;
        return false;
    };
    EXPECT_TRUE(green_near(tth)) << "column " << column(tth) << " row " << row;
    // Half-way between 100 and 110 (31.607 degrees) there is none.
    EXPECT_FALSE(green_near(27.0));

    // The HKL Gen window over it, for review.
    gui::Register_Dialog(HKLGen_Window_Resource());
    gui::WDialogLoad(HKLGen_Dialog_Id);
    for (int f : HKLGen_Slider_Fields) gui::WDialogRangeTrackBar(f, HKLGen_Slider_Min, HKLGen_Slider_Max);
    Reset_HKLGen_Scales();
    HKLGen().Crystal_System = "Cubic";
    Reset_HKLGen_Controls();
    Put_HKLGen_Cell();
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modeless);
    for (int k = 0; k < 5; ++k) QApplication::processEvents();
    QDialog* d = gui::Qt_Dialog_Widget(HKLGen_Dialog_Id);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->grab().save(QString::fromStdString((dir / "tracewell_hklgen_window.png").string()), "PNG"));
    gui::WDialogUnload();
    gui::WindowClose();
    gui::Gui_End();
}

}  // namespace
}  // namespace kestrel::tracewell
