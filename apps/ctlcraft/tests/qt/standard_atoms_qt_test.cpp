// SPDX-License-Identifier: GPL-3.0-or-later
// The standard atoms dialog of a 20-atom phase drawn by the Qt backend
// (QT_QPA_PLATFORM=offscreen): saved under the build tree's artifacts, a
// red (constrained) and a blue (refined) value probed in the image, and the
// layout checked: every field inside the dialog, no two overlapping, no
// text cut short.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPushButton>
#include <QTableWidget>

#include <memory>
#include <string>

#include "../standard_atoms_fixture.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "parameters/standard_atoms_dialog.hpp"
#include "dialog_geometry.hpp"
#include "qt_test_support.hpp"
#include "shell/editor.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
using kestrel::gui::test::child;

using test::Pixels_Near;
using test::Cell_Rect;

}  // namespace

TEST(QtStandardAtoms, TwentyAtomDialogIsDrawnWithItsColoursAndFits) {
    Editor& ed = editor();
    ed.job = std::make_unique<engine::Engine_Job>();
    engine::Engine_State& s = ed.job->state;
    s.r.run.Nph = 1;
    ctlcraft::test::Make_Twenty_Atoms(s);
    // Rows 1 and 2 share B's parameter number 4 (red); row 3's x 71 is alone (blue).
    for (int i : {1, 2}) {
        engine::Atom_Entry& a = Phase_Atom(s, 1, i);
        a.Atom = i == 1 ? "K" : "Cl";
        a.Typ = i == 1 ? "K" : "CL";
        a.Atom_Value[3] = 1.1f;
        a.Atom_Value[4] = 1.0f;
        a.Atom_Code[3] = 41.0f;
    }
    Load_Refphaatm1(1);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    QDialog* dlg = gui::Qt_Dialog_Widget(Atoms_Dialog);
    ASSERT_NE(dlg, nullptr);
    QApplication::processEvents();
    auto* atoms = child<QTableWidget>(dlg, "field_1353");
    ASSERT_NE(atoms, nullptr);
    EXPECT_EQ(atoms->rowCount(), 20);
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Atoms Information: Phase  1  ");
    QImage img = dlg->grab().toImage();
    img.save(QString::fromStdString(gui::test::artifact("ctlcraft_standard_atoms_20.png")));

    const QRect red = Cell_Rect(dlg, atoms, 1, 9), blue = Cell_Rect(dlg, atoms, 3, 3), black = Cell_Rect(dlg, atoms, 3, 5);
    EXPECT_GT(Pixels_Near(img, red, QColor(255, 0, 0)), 5) << "B of row 1";
    EXPECT_EQ(Pixels_Near(img, red, QColor(0, 0, 255)), 0);
    EXPECT_GT(Pixels_Near(img, blue, QColor(0, 0, 255)), 5) << "x of row 3";
    EXPECT_EQ(Pixels_Near(img, blue, QColor(255, 0, 0)), 0);
    EXPECT_EQ(Pixels_Near(img, black, QColor(0, 0, 255)) + Pixels_Near(img, black, QColor(255, 0, 0)), 0);

    // The layout: the fields of the dialog inside it and apart, no text cut.
    EXPECT_GE(test::Check_Dialog_Geometry(dlg, "the atoms dialog"), 14);
    // Every value of the atom grid shown whole in its column (F10.5).
    for (int c : {3, 5, 7, 9, 11}) {
        const QString text = atoms->item(0, c - 1) ? atoms->item(0, c - 1)->text() : QString();
        EXPECT_FALSE(text.isEmpty()) << c;
        EXPECT_LE(atoms->fontMetrics().horizontalAdvance(text), atoms->columnWidth(c - 1)) << c;
    }
    gui::WDialogUnload();
    gui::Gui_End();
}
