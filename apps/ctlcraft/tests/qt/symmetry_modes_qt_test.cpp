// SPDX-License-Identifier: GPL-3.0-or-later
// The symmetry-mode atoms dialog drawn by the Qt backend
// (QT_QPA_PLATFORM=offscreen) on the symmetry_modes.pcr fixture: saved under
// the build tree's artifacts and checked by the shared geometry check
// (every field inside the dialog, none overlapping, no text cut short).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTableWidget>

#include <memory>
#include <string>

#include "dialog_geometry.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "parameters/symmetry_modes_dialog.hpp"
#include "qt_test_support.hpp"
#include "shell/editor.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
using kestrel::gui::test::child;

TEST(QtSymmetryModes, DialogIsDrawnAndFits) {
    Editor& ed = editor();
    ed.job = std::make_unique<engine::Engine_Job>();
    Set_Job_Code(std::string(CTLCRAFT_DATA) + "/symmetry_modes");
    ASSERT_TRUE(Load_Pcr_Job());
    Load_Symmetry_Modes(1);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    QDialog* dlg = gui::Qt_Dialog_Widget(Modes_Atoms_Dialog);
    ASSERT_NE(dlg, nullptr);
    QApplication::processEvents();
    auto* vectors = child<QTableWidget>(dlg, "field_1065");
    ASSERT_NE(vectors, nullptr);
    EXPECT_EQ(vectors->rowCount(), 3);
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Atoms Information (Symmetry Modes): Phase  1  ");
    const std::string file = gui::test::artifact("ctlcraft_symmetry_modes.png");
    EXPECT_TRUE(dlg->grab().save(QString::fromStdString(file))) << file;
    EXPECT_GE(test::Check_Dialog_Geometry(dlg, "the symmetry-modes dialog"), 14);
    gui::WDialogUnload();
    gui::Gui_End();
}

}  // namespace
