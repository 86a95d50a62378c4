// SPDX-License-Identifier: GPL-3.0-or-later
// The simple-calculation template drawn by the Qt backend (offscreen) with
// the structure of fe_oxide.cif imported: one image per page under the
// build tree's artifacts, and the shared geometry check of the dialog and
// of each page (every field inside, none overlapping, no text cut).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

#include <filesystem>
#include <string>

#include "dialog_geometry.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "qt_test_support.hpp"
#include "shell/editor.hpp"
#include "shell/simple_template.hpp"
#include "shell/structure_import.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;

TEST(SimpleTemplateQt, PagesWithAnImportedStructure) {
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    Structure_Import r = Read_Cif_Job(std::string(CTLCRAFT_DATA) + "/fe_oxide.cif");
    ASSERT_TRUE(r) << r.error;
    editor().job = std::move(r.job);
    editor().job_open = true;
    Open_Simple_Template("cif");
    for (int page : {Template_Page_Cell, Template_Page_Atoms}) {
        gui::WDialogSelect(Template_Dialog);
        gui::WDialogSetTab(Template_Tabs, page);
        QApplication::processEvents();
        QDialog* dlg = gui::Qt_Dialog_Widget(Template_Dialog);
        ASSERT_NE(dlg, nullptr);
        const std::string name = "simple_template_page" + std::to_string(page);
        const std::string file = gui::test::artifact("ctlcraft_" + name + ".png");
        EXPECT_TRUE(dlg->grab().save(QString::fromStdString(file))) << file;
        EXPECT_EQ(dlg->windowTitle().toStdString(), "Simple Calculation Template");
        EXPECT_GT(test::Check_Dialog_Geometry(dlg, name), 0);
        QDialog* p = gui::Qt_Dialog_Widget(page);
        ASSERT_NE(p, nullptr);
        EXPECT_GT(test::Check_Dialog_Geometry(p, name + " page"), 0);
    }
    gui::WDialogSelect(Template_Dialog);
    gui::WDialogUnload();
    gui::Gui_End();
}

}  // namespace
