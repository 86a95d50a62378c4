// SPDX-License-Identifier: GPL-3.0-or-later
// Menu items inserted at run time and text printing on the Qt backend
// (offscreen): the new action sits right after its anchor and enters a
// Menu message; a printed text file gives a PDF of its pages.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/hardcopy.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/win.hpp"
#include "qt_test_support.hpp"

using namespace kestrel::gui;
using kestrel::gui::test::child;
namespace fs = std::filesystem;

TEST(QtMenuInsert, InsertedActionFollowsItsAnchorAndEntersTheFifo) {
    Register_Menu({30092, {{40040, "&Tools", {{40041, "User Defined", {{40043, "Empty"}}}, {40050, "Kestrel"}}}}});
    WindowOpen({.title = "Tools", .menu = 30092});
    auto* main = qobject_cast<QMainWindow*>(Qt_Window_Widget(Root_Window));
    ASSERT_NE(main, nullptr);
    WMenuSetString(40043, "Editor");
    WMenuItemInsert(40043, 40145, "Plotter");
    WMenuItemInsert(40145, 40146, "Symmetry");
    QMenu* tools = child<QMenu>(main->menuBar(), "popup_40041");
    ASSERT_NE(tools, nullptr);
    const QList<QAction*> actions = tools->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text().toStdString(), "Editor");
    EXPECT_EQ(actions[1]->text().toStdString(), "Plotter");
    EXPECT_EQ(actions[2]->text().toStdString(), "Symmetry");
    actions[2]->trigger();
    auto m = Peek_Message();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, Message_Kind::Menu);
    EXPECT_EQ(m->value1, 40146);
    WMenuSetState(40145, Menu_State_Kind::Item_Enabled, Item_State::Disabled);
    EXPECT_FALSE(actions[1]->isEnabled());
    Gui_End();
}

namespace {

// The pages of a PDF, counted from its "/Type /Page" objects.
int pdf_pages(const fs::path& file) {
    std::stringstream pdf;
    pdf << std::ifstream(file, std::ios::binary).rdbuf();
    const std::string text = pdf.str();
    if (text.rfind("%PDF", 0) != 0) return -1;
    int pages = 0;
    for (std::size_t p = 0; (p = text.find("/Type /Page", p)) != std::string::npos; p += 5)
        if (text.compare(p, 12, "/Type /Pages") != 0) ++pages;
    return pages;
}

}  // namespace

// One line gives one page, a form feed a second one, and 500 lines of 9
// points (over 4500 points of text, an A4 or Letter page holding under 800)
// more than five.
TEST(QtTextPrint, TextFileBecomesAPdfOfItsPages) {
    const fs::path dir = fs::temp_directory_path() / ("gui_qt_print_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "one.out", std::ios::binary) << "page one\n";
    std::ofstream(dir / "two.out", std::ios::binary) << "page one\r\n\fpage two\r\n";
    {
        std::ofstream out(dir / "long.out", std::ios::binary);
        for (int i = 0; i < 500; ++i) out << "line " << i << "\tof a long listing\n";
    }
    Gui_Start();
    for (const char* name : {"one", "two", "long"}) {
        const fs::path in = dir / (std::string(name) + ".out"), out = dir / (std::string(name) + ".pdf");
        ASSERT_TRUE(IGrHardCopyTextFile(in.string(), out.string())) << Gr_Error();
    }
    EXPECT_EQ(pdf_pages(dir / "one.pdf"), 1);
    EXPECT_EQ(pdf_pages(dir / "two.pdf"), 2);
    EXPECT_GT(pdf_pages(dir / "long.pdf"), 5);
    EXPECT_FALSE(fs::exists(dir / ".long.pdf.printing"));
    Gui_End();
    fs::remove_all(dir);
}
