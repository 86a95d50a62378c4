// SPDX-License-Identifier: GPL-3.0-or-later
// The atoms dialogs of magnetic phases with anisotropic terms (Jbt 10) and
// with real and imaginary moments (Jbt 15) drawn by the Qt backend
// (QT_QPA_PLATFORM=offscreen): each saved under the build tree's artifacts,
// a refined (blue) and a constrained (red) value probed in the image, and
// the layout checked: every field inside the dialog, none overlapping, no
// text cut short.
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
#include "parameters/moment_atoms_dialog.hpp"
#include "qt_test_support.hpp"
#include "shell/editor.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
using kestrel::gui::test::child;

using test::Pixels_Near;
using test::Cell_Rect;

// Four atoms of every kind the dialog shows in its side grids: magnetic,
// magnetic and anisotropic, anisotropic, and (Jbt 10) form factors or
// (Jbt 15) two further moment lines. Atom 1's x and atom 2's Rx share
// number 5 (red); atom 1's Occ 61 is alone (blue).
void make_job(int jbt) {
    Editor& ed = editor();
    ed.job = std::make_unique<engine::Engine_Job>();
    engine::Engine_State& s = ed.job->state;
    s.r.run.Nph = 1;
    s.r.phase[0].Jbt = jbt;
    ASSERT_TRUE(Set_Phase_Atom_Count(s, 1, 4));
    const int kinds[4] = {1, 3, 2, jbt == 10 ? 4 : 1};
    for (int i = 1; i <= 4; ++i) {
        engine::Atom_Entry& a = Phase_Atom(s, 1, i);
        a.Atom = "Fe" + std::to_string(i);
        a.Typ = "MFE3";
        a.N_t = kinds[i - 1];
        for (int k = 0; k < 32; ++k) a.Atom_Value[static_cast<std::size_t>(k)] = 0.125f * static_cast<float>(k + i);
    }
    Phase_Atom(s, 1, 1).Atom_Code[0] = 51.0f;
    Phase_Atom(s, 1, 2).Atom_Code[5] = 51.0f;
    Phase_Atom(s, 1, 1).Atom_Code[4] = 61.0f;
    if (jbt == 15) Phase_Atom(s, 1, 4).Nki = 2;
}

void draw(const Moment_Dialog_Kind& kind, int jbt, const char* image) {
    gui::Gui_Start();
    make_job(jbt);
    Load_Moment_Atoms(kind, 1);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    QDialog* dlg = gui::Qt_Dialog_Widget(kind.dialog);
    ASSERT_NE(dlg, nullptr);
    QApplication::processEvents();
    auto* atoms = child<QTableWidget>(dlg, ("field_" + std::to_string(kind.atom_grid)).c_str());
    auto* moments = child<QTableWidget>(dlg, ("field_" + std::to_string(kind.moment_grid)).c_str());
    ASSERT_NE(atoms, nullptr);
    ASSERT_NE(moments, nullptr);
    EXPECT_EQ(atoms->rowCount(), 4);
    // Atoms 1, 2 and (Jbt 15) 4 are magnetic.
    EXPECT_EQ(moments->rowCount(), jbt == 15 ? 3 : 2);
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Atoms Information: Phase  1  ");
    QImage img = dlg->grab().toImage();
    img.save(QString::fromStdString(gui::test::artifact(image)));
    const QRect red = Cell_Rect(dlg, atoms, 1, 5), red2 = Cell_Rect(dlg, moments, 2, 1), blue = Cell_Rect(dlg, atoms, 1, 13);
    EXPECT_GT(Pixels_Near(img, red, QColor(255, 0, 0)), 5) << "x of atom 1";
    EXPECT_GT(Pixels_Near(img, red2, QColor(255, 0, 0)), 5) << "Rx of atom 2";
    EXPECT_GT(Pixels_Near(img, blue, QColor(0, 0, 255)), 5) << "Occ of atom 1";
    EXPECT_EQ(Pixels_Near(img, blue, QColor(255, 0, 0)), 0);
    EXPECT_GE(test::Check_Dialog_Geometry(dlg, image), 10);
    gui::WDialogUnload();
    gui::Gui_End();
}

}  // namespace

TEST(QtMomentAtoms, AnisotropicTermsDialogIsDrawnAndFits) { draw(Refphaatm5_Kind(), 10, "ctlcraft_moment_atoms_jbt10.png"); }

TEST(QtMomentAtoms, RealAndImaginaryMomentsDialogIsDrawnAndFits) {
    draw(Refphaatm6_Kind(), 15, "ctlcraft_moment_atoms_jbt15.png");
}
