// SPDX-License-Identifier: GPL-3.0-or-later
// The instrumental, micro-absorption, integrated-intensities, propagation-
// vectors and further-parameters dialogs drawn by the Qt backend
// (offscreen) on a job of two patterns and two phases (kcl.pcr with its
// pattern and phase copied): one image of each under the build tree's
// artifacts, the shared layout check of each, and pixel probes of the
// yellow count fields and of a refined value's blue.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QTableWidget>

#include <functional>
#include <string>

#include "dialog_geometry.hpp"
#include "kestrel/engine/job/stores.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "parameters/further_parameters_dialog.hpp"
#include "parameters/instrumental_dialog.hpp"
#include "parameters/integrated_intensities_dialog.hpp"
#include "parameters/micro_absorption_dialog.hpp"
#include "parameters/propagation_vectors_dialog.hpp"
#include "qt_test_support.hpp"
#include "../job_fixture.hpp"
#include "shell/editor.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;

int pixels_near(const QImage& img, const QRect& r, QColor want) { return test::Pixels_Near(img, r, want, 60); }
using test::Cell_Rect;

// kcl.pcr with its pattern and its phase copied: two patterns, two phases.
void two_by_two() {
    ASSERT_TRUE(test::Load_Fixture_Job("kcl"));
    ASSERT_TRUE(test::Make_Two_By_Two());
}

struct Shown {
    const char* name;
    int dialog;
    std::function<bool()> open;
    int count_field;  // the yellow spin field (0: none)
};

TEST(PatternPhaseDialogsQt, EachDialogFitsWithoutOverlapOrCutText) {
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    two_by_two();
    engine::Engine_State& s = editor().job->state;
    // Pattern 2: epithermal and thermal time of flight (both grids shown),
    // micro-absorption on; phase 2: three vectors with -k, four further
    // parameters, integrated intensities in pattern 2.
    auto& p2 = s.r.pattern[1];
    p2.Uni = 1;
    p2.Npr = 10;
    p2.Bank_2Theta = 145.0f;
    p2.MORE = 1;
    auto& g2 = s.r.pattern_params[1];
    g2.Glb_Value[1] = 7000.123f;
    g2.Glb_Code[0] = 11.0f;
    for (int k = 3; k < 8; ++k) g2.Glb_Value[static_cast<std::size_t>(k)] = -1234.5678f;
    auto& f2 = s.r.phase[1];
    f2.Nvk = 6;
    f2.Nvk_Sign_Marker = "Y";
    s.r.vectors[1].Value = {{0.5f, 0, 0}, {0, 0.5f, 0.25f}, {0.125f, 0.125f, 0}};
    s.r.vectors[1].Code = {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}};
    f2.Jbt = 4;
    f2.Furth = 4;
    s.r.Further_Label[1] = {"T11", "T22", "T33", "L11"};
    s.r.phase_pattern[1][1].Irf = 4;
    const Shown dialogs[] = {
        {"instrumental", Instrumental_Dialog, [] { return Open_Instrumental_Parameters(2); }, 0},
        {"instrumental_cw", Instrumental_Dialog, [] { return Open_Instrumental_Parameters(1); }, 0},
        {"micro_absorption", Micro_Absorption_Dialog, [] { return Open_Micro_Absorption(2); }, 0},
        {"integrated_intensities", Intensities_Dialog, [] { return Open_Integrated_Intensities(2, 2); }, 0},
        {"propagation_vectors", Vectors_Dialog, [] { return Open_Propagation_Vectors(2); }, Vectors_Count},
        {"further_parameters", Further_Dialog, [] { return Open_Further_Parameters(2, 2); }, Further_Count},
    };
    for (const Shown& d : dialogs) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(d.open());
        QDialog* dlg = gui::Qt_Dialog_Widget(d.dialog);
        ASSERT_NE(dlg, nullptr);
        QApplication::processEvents();
        const QImage img = dlg->grab().toImage();
        const std::string file = gui::test::artifact(std::string("ctlcraft_") + d.name + ".png");
        EXPECT_TRUE(img.save(QString::fromStdString(file))) << file;
        EXPECT_GT(test::Check_Dialog_Geometry(dlg, std::string("dialog ") + d.name), 3);
        if (d.count_field != 0) {
            QWidget* spin = dlg->findChild<QWidget*>(QStringLiteral("field_%1").arg(d.count_field));
            ASSERT_NE(spin, nullptr);
            const QRect r(spin->mapTo(dlg, QPoint(0, 0)), spin->size());
            // Most of the field is its yellow background.
            EXPECT_GT(pixels_near(img, r, QColor(255, 255, 0)), r.width() * r.height() / 3) << "yellow count field";
        }
        if (d.dialog == Instrumental_Dialog) {
            auto* grid = dlg->findChild<QTableWidget*>(QStringLiteral("field_%1").arg(Instrumental_Grid));
            ASSERT_NE(grid, nullptr);
            // Zero's code 11 is carried by the Zero of both patterns (the
            // copy kept it): parameter 1 shared, its digits red; the bank
            // angle of time of flight fixed, neither red nor blue.
            EXPECT_GT(pixels_near(img, Cell_Rect(dlg, grid, 1, 1), QColor(255, 0, 0)), 5);
            EXPECT_EQ(pixels_near(img, Cell_Rect(dlg, grid, 1, 1), QColor(0, 0, 255)), 0);
            if (std::string(d.name) == "instrumental") {
                EXPECT_EQ(pixels_near(img, Cell_Rect(dlg, grid, 1, 7), QColor(0, 0, 255)), 0);
                EXPECT_EQ(pixels_near(img, Cell_Rect(dlg, grid, 1, 7), QColor(255, 0, 0)), 0);
                auto* thermal = dlg->findChild<QTableWidget*>(QStringLiteral("field_%1").arg(Thermal_Grid));
                ASSERT_NE(thermal, nullptr);
                EXPECT_TRUE(thermal->isVisibleTo(dlg));
            }
        }
        gui::WDialogSelect(d.dialog);
        gui::WDialogUnload();
    }
    gui::Gui_End();
}

}  // namespace
