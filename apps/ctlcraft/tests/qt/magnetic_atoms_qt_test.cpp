// SPDX-License-Identifier: GPL-3.0-or-later
// The magnetic atoms dialog (moments, basis-function coefficients) and the
// helical atoms dialog drawn by the Qt backend (QT_QPA_PLATFORM=offscreen):
// each saved under the build tree's artifacts, a red (shared number) and a
// blue (own number) moment probed in the image, and the layout checked:
// every field inside the dialog, no two overlapping, no text cut short.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QTableWidget>

#include <memory>
#include <string>

#include "dialog_geometry.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "parameters/atom_table.hpp"
#include "parameters/helical_atoms_dialog.hpp"
#include "parameters/magnetic_atoms_dialog.hpp"
#include "qt_test_support.hpp"
#include "shell/editor.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
using kestrel::gui::test::child;

using test::Pixels_Near;
using test::Cell_Rect;

// A one-phase job of three magnetic atoms: slot 6 (the first moment value)
// of atoms 1 and 2 shares number 7 (red), atom 3's number 8 is its own (blue).
void make_job(int jbt, int isy) {
    Editor& ed = editor();
    ed.job = std::make_unique<engine::Engine_Job>();
    engine::Engine_State& s = ed.job->state;
    s.r.run.Nph = 1;
    s.r.phase[0].Jbt = jbt;
    s.r.phase[0].Isy = isy;
    ASSERT_TRUE(Set_Phase_Atom_Count(s, 1, 3));
    for (int i = 1; i <= 3; ++i) {
        engine::Atom_Entry& a = Phase_Atom(s, 1, i);
        a.Atom = "Fe" + std::to_string(i);
        a.Typ = "MFE3";
        a.Mag = 1;
        for (int k = 0; k < 15; ++k) a.Atom_Value[static_cast<std::size_t>(k)] = 0.125f * static_cast<float>(k + i);
        a.Atom_Code[5] = i < 3 ? 71.0f : 81.0f;
    }
}

struct Shown {
    int dialog, moment_grid, rows_grid;
    const char* image;
};

void check_shown(const Shown& d) {
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    QDialog* dlg = gui::Qt_Dialog_Widget(d.dialog);
    ASSERT_NE(dlg, nullptr);
    QApplication::processEvents();
    auto* moments = child<QTableWidget>(dlg, ("field_" + std::to_string(d.moment_grid)).c_str());
    ASSERT_NE(moments, nullptr);
    EXPECT_EQ(moments->rowCount(), 3);
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Atoms Information: Phase  1  ");
    const QImage img = dlg->grab().toImage();
    img.save(QString::fromStdString(gui::test::artifact(d.image)));
    const QRect red = Cell_Rect(dlg, moments, 1, 1);
    const QRect blue = Cell_Rect(dlg, moments, 3, 1);
    EXPECT_GT(Pixels_Near(img, red, QColor(255, 0, 0)), 5);
    EXPECT_EQ(Pixels_Near(img, red, QColor(0, 0, 255)), 0);
    EXPECT_GT(Pixels_Near(img, blue, QColor(0, 0, 255)), 5);
    EXPECT_EQ(Pixels_Near(img, blue, QColor(255, 0, 0)), 0);
    EXPECT_GE(test::Check_Dialog_Geometry(dlg, d.image), 8);
    gui::WDialogUnload();
}

}  // namespace

TEST(QtMagneticAtoms, MomentsBasisFunctionsAndHelicesAreDrawnAndFit) {
    {
        SCOPED_TRACE("moments");
        make_job(1, 0);
        Load_Refphaatm2(1);
        check_shown({Magnetic_Atoms_Dialog, Moment_Grid, Magnetic_Atom_Grid, "ctlcraft_magnetic_atoms_moments.png"});
    }
    {
        SCOPED_TRACE("basis functions");
        make_job(1, -2);
        Load_Refphaatm2(1);
        // C1 (slot 6) is the first column of the coefficient grid.
        check_shown({Magnetic_Atoms_Dialog, Other_Parameters_Grid, Magnetic_Atom_Grid,
                     "ctlcraft_magnetic_atoms_basis.png"});
    }
    {
        SCOPED_TRACE("helix");
        make_job(5, 0);
        Load_Refphaatm4(1);
        check_shown({Helical_Atoms_Dialog, Helix_Grid, Helical_Atom_Grid, "ctlcraft_helical_atoms.png"});
    }
    gui::Gui_End();
}
