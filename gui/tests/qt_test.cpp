// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt backend on real widgets (QT_QPA_PLATFORM=offscreen, KESTREL_GUI=qt
// from the test's environment).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QToolBar>

#include <utility>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "gui_test_support.hpp"

using namespace kestrel::gui;

namespace {

// Once a modal widget of type W is up (the layer must have started), hands it to act (which must close it).
// Polls from the event loop's timer; after 500 tries the test fails and the
// process ends rather than wait for ever.
template <class W>
void when_shown(std::function<void(W*)> act, int tries = 500) {
    QTimer::singleShot(10, [act, tries] {
        if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
            act(w);
        } else if (tries > 0) {
            when_shown<W>(act, tries - 1);
        } else {
            ADD_FAILURE() << "no modal " << W::staticMetaObject.className() << " showed";
            std::_Exit(1);
        }
    });
}

void when_box_shows(std::function<void(QMessageBox*)> act) { when_shown<QMessageBox>(act); }

}  // namespace

// The Qt tests see the fonts of a fresh machine whatever this one carries:
// the widgets' font and the fixed font are the DejaVu families the install
// script provides (unless a test's environment names another font setup).
TEST(QtBackend, TestsSeeTheInstalledDejaVuFonts) {
    if (std::getenv("FONTCONFIG_FILE") && std::string(std::getenv("FONTCONFIG_FILE")).find("test_fonts") == std::string::npos)
        GTEST_SKIP() << "another font configuration: " << std::getenv("FONTCONFIG_FILE");
    Gui_Start();
    EXPECT_EQ(QFontInfo(QApplication::font()).family().toStdString(), "DejaVu Sans");
    EXPECT_EQ(QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family().toStdString(), "DejaVu Sans Mono");
    // Every family the database lists is DejaVu's, but the generic names
    // Qt adds of its own.
    const QStringList generic{QStringLiteral("Sans Serif"), QStringLiteral("Serif"), QStringLiteral("Monospace")};
    // Only the faces of fonts-dejavu-core, as on a fresh machine: no
    // condensed or light families, no oblique faces of fonts-dejavu-extra.
    const QStringList core_families{QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans Mono"),
                                    QStringLiteral("DejaVu Serif")};
    for (const QString& f : QFontDatabase::families()) {
        if (generic.contains(f)) continue;
        EXPECT_TRUE(core_families.contains(f)) << "family " << f.toStdString();
        for (const QString& style : QFontDatabase::styles(f))
            EXPECT_TRUE(style == QStringLiteral("Book") || style == QStringLiteral("Bold"))
                << f.toStdString() << " " << style.toStdString();
    }
    Gui_End();
}

TEST(QtBackend, BoxesAreRealWidgetsAndReportThePressedButton) {
    ASSERT_EQ(Backend_Name(), "qt");
    QString title, text;
    bool no_is_escape = false, yes_is_default = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    when_box_shows([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        no_is_escape = box->escapeButton() == box->button(QMessageBox::No);
        yes_is_default = box->defaultButton() == box->button(QMessageBox::Yes);
        box->button(QMessageBox::No)->click();
    });
    WMessageBox(Box_Buttons::Yes_No, Box_Icon::Stop, 1, "Overwrite?", "Kestrel");
    EXPECT_EQ(Last_Box_Button(), 2);
    EXPECT_EQ(title.toStdString(), "Kestrel");
    EXPECT_EQ(text.toStdString(), "Overwrite?");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_TRUE(no_is_escape);
    EXPECT_TRUE(yes_is_default);

    when_box_shows([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
    WMessageBox(Box_Buttons::Ok, Box_Icon::Information, 1, "Done", "Info");
    EXPECT_EQ(Last_Box_Button(), 1);

    // Yes, No and Cancel, in that order, Cancel the escape button; each
    // press is its number, and the user's close of the box is Cancel.
    for (const auto& [which, want] : {std::pair{QMessageBox::Yes, 1}, std::pair{QMessageBox::No, 2},
                                      std::pair{QMessageBox::Cancel, 3}}) {
        bool three = false, cancel_is_escape = false, no_is_default = false;
        when_box_shows([&, which = which](QMessageBox* box) {
            three = box->buttons().size() == 3;
            cancel_is_escape = box->escapeButton() == box->button(QMessageBox::Cancel);
            no_is_default = box->defaultButton() == box->button(QMessageBox::No);
            box->button(which)->click();
        });
        WMessageBox(Box_Buttons::Yes_No_Cancel, Box_Icon::Question, 2, "Save the changes?", "Kestrel");
        EXPECT_EQ(Last_Box_Button(), want);
        EXPECT_TRUE(three);
        EXPECT_TRUE(cancel_is_escape);
        EXPECT_TRUE(no_is_default);
    }
    when_box_shows([](QMessageBox* box) { box->reject(); });
    WMessageBox(Box_Buttons::Yes_No_Cancel, Box_Icon::Question, 1, "Save the changes?", "Kestrel");
    EXPECT_EQ(Last_Box_Button(), 3);
}

TEST(QtBackend, EditorWidgetMirrorsTheModelAndCloseIsARequest) {
    const int w = WindowOpenChild("Child", 300, 200);
    WEditFile("", Edit_Options::Edit_Viewer);
    WEditPutTextPart("one\r\n", 1);
    WEditPutTextPart("three\r\n", Edit_Text_Length() + 1);
    WEditPutTextPart("two\r\n", 6);  // between the lines
    QWidget* widget = Qt_Window_Widget(w);
    ASSERT_NE(widget, nullptr);
    auto* editor = widget->findChild<QPlainTextEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->toPlainText().toStdString(), "one\ntwo\nthree\n");
    EXPECT_TRUE(editor->isReadOnly());
    // Column files keep their columns: a fixed-pitch font.
    EXPECT_TRUE(QFontInfo(editor->font()).fixedPitch()) << editor->font().family().toStdString();
    EXPECT_EQ(widget->windowTitle().toStdString(), "Child");

    // The user's close becomes a message; the window stays until the program closes it.
    widget->close();
    auto m = Peek_Message();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, Message_Kind::Close_Request);
    EXPECT_EQ(m->window, w);
    EXPECT_TRUE(Window_Is_Open(w));
    EXPECT_EQ(Qt_Window_Widget(w), widget);
    WindowCloseChild(w);
    EXPECT_EQ(Qt_Window_Widget(w), nullptr);
    Gui_End();
}

// The plain editor saves the user's text over its file with the save key,
// in the file's own CR LF line ends, and offers to save a changed text
// before its window closes; a viewer has no save.
TEST(QtBackend, PlainEditorSavesTheTypedTextInTheFilesLineEnds) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kestrel_qt_editor_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "job.pcr").string();
    {
        std::ofstream(file, std::ios::binary) << "COMM old\r\n! Files\r\n";
    }
    auto read = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto save_action = [](QPlainTextEdit* e) -> QAction* {
        for (QAction* a : e->actions())
            if (a->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_S))) return a;
        return nullptr;
    };
    const int w = WindowOpenChild("Editor", 300, 200);
    WEditFile(file, Edit_Options::Edit_Plain);
    auto* editor = Qt_Window_Widget(w)->findChild<QPlainTextEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isReadOnly());
    editor->setPlainText("COMM new\n! Files\n");
    QAction* save = save_action(editor);
    ASSERT_NE(save, nullptr);
    save->trigger();
    EXPECT_EQ(read(), "COMM new\r\n! Files\r\n");
    EXPECT_FALSE(editor->document()->isModified());
    // Text typed after the save is offered for saving when the window
    // closes: Discard keeps the file, Save writes it.
    editor->selectAll();
    editor->insertPlainText("COMM lost\n");  // as the user types it
    QString asked;
    when_box_shows([&](QMessageBox* box) {
        asked = box->text();
        box->button(QMessageBox::Discard)->click();
    });
    WindowCloseChild(w);
    EXPECT_NE(asked.toStdString().find("job.pcr has changed. Save it?"), std::string::npos) << asked.toStdString();
    EXPECT_EQ(read(), "COMM new\r\n! Files\r\n");
    const int w2 = WindowOpenChild("Editor", 300, 200);
    WEditFile(file, Edit_Options::Edit_Plain);
    auto* again = Qt_Window_Widget(w2)->findChild<QPlainTextEdit*>();
    again->selectAll();
    again->insertPlainText("COMM kept\n");
    when_box_shows([](QMessageBox* box) { box->button(QMessageBox::Save)->click(); });
    WindowCloseChild(w2);
    EXPECT_EQ(read(), "COMM kept\r\n");

    // The same file in a viewer: typing is refused and saving does nothing.
    const int v = WindowOpenChild("Viewer", 300, 200);
    WEditFile(file, Edit_Options::Edit_Viewer);
    auto* viewer = Qt_Window_Widget(v)->findChild<QPlainTextEdit*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isReadOnly());
    viewer->setPlainText("changed by the program");
    if (QAction* a = save_action(viewer)) a->trigger();
    EXPECT_EQ(read(), "COMM kept\r\n");
    WindowCloseChild(v);
    // A plain editor the program writes into (a run's messages) offers no
    // save when it closes: the text is not the user's.
    const int m = WindowOpenChild("Messages", 300, 200);
    WEditFile("", Edit_Options::Edit_Plain);
    WEditPutTextPart(" => cycle 1\r\n", 1);
    WEditPutTextPart("one\r\n", 1);  // not at the end: the text is put again
    EXPECT_FALSE(Qt_Window_Widget(m)->findChild<QPlainTextEdit*>()->document()->isModified());
    WindowCloseChild(m);
    Gui_End();
    fs::remove_all(dir);
}

// A message pane written line by line (a run's messages) shows the newest
// line; once the user has scrolled back it stays where the user put it,
// and it follows again once the user is back at the end.
TEST(QtBackend, EditorFollowsTheNewestLineUnlessScrolledBack) {
    const int w = WindowOpenChild("Messages", 300, 200);
    WEditFile("", Edit_Options::Edit_Viewer);
    QWidget* widget = Qt_Window_Widget(w);
    ASSERT_NE(widget, nullptr);
    widget->show();
    auto* editor = widget->findChild<QPlainTextEdit*>();
    ASSERT_NE(editor, nullptr);
    QScrollBar* bar = editor->verticalScrollBar();
    auto put_lines = [](int from, int count) {
        for (int i = from; i < from + count; ++i)
            WEditPutTextPart(" => cycle line " + std::to_string(i) + "\r\n", Edit_Text_Length() + 1);
        QApplication::processEvents();
    };
    put_lines(1, 200);
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // Scrolled back to the top by the user: new lines leave the view there.
    bar->setValue(0);
    put_lines(201, 50);
    EXPECT_EQ(bar->value(), 0);
    // Back at the end: the pane follows again.
    bar->setValue(bar->maximum());
    put_lines(251, 50);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_NE(editor->toPlainText().toStdString().find(" => cycle line 300"), std::string::npos);
    WindowCloseChild(w);
    Gui_End();
}

TEST(QtBackend, FileSelectorReturnsTheChosenPath) {
    namespace fs = std::filesystem;
    const test::Scratch_Dir scratch("qt_selector");
    const fs::path file = scratch.path() / "kestrel qt selector.dat";
    std::ofstream(file) << "1\n";
    Gui_Start();  // the application exists before its timers are set
    when_shown<QFileDialog>([&](QFileDialog* d) {
        d->selectFile(QString::fromStdString(file.string()));
        static_cast<QDialog*>(d)->accept();  // QFileDialog::accept is protected
    });
    EXPECT_EQ(WSelectFile("Data files|*.dat; *.xys|", Select_Open, "Select data file",
                          file.parent_path().string()),
              file.string());
    EXPECT_EQ(Last_Selector_Ok(), 1);
    when_shown<QFileDialog>([](QFileDialog* d) { d->reject(); });
    EXPECT_EQ(WSelectFile("", Select_Open, "Cancel me"), "");
    EXPECT_EQ(Last_Selector_Ok(), 0);
    Gui_End();
}

namespace {

void register_tool_bar_program() {
    test::register_menus();
    Register_Dialog({101,
                     "Setting the dimensions of Kestrel Arrays",
                     {{1007, Field_Kind::Label, "Maximum number of data points per pattern"},
                      {1048, Field_Kind::Integer, "MaxPOINT"},
                      {1052, Field_Kind::Real, "shorten"},
                      {1006, Field_Kind::Group_Box, "Programs"},
                      {1014, Field_Kind::String, "Editor:"},
                      {1032, Field_Kind::Check_Box, "Toolbar always on TOP"},
                      {1060, Field_Kind::Radio_Button, "X-rays", 1},
                      {1061, Field_Kind::Radio_Button, "Neutrons", 1},
                      {1, Field_Kind::Push_Button, "OK"},
                      {2, Field_Kind::Push_Button, "Cancel"}}});
}

// Saves a widget's picture under the build tree's artifacts directory.
void save_screenshot(QWidget* w, const char* name) {
    const std::filesystem::path dir = KESTREL_GUI_ARTIFACTS;
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / name;
    EXPECT_TRUE(w->grab().save(QString::fromStdString(file.string()), "PNG")) << file;
    EXPECT_GT(std::filesystem::file_size(file), 0u);
}

template <class T>
T* child(QObject* parent, const std::string& name) {
    T* c = parent->findChild<T*>(QString::fromStdString(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

}  // namespace

TEST(QtBackend, MenuAndToolBarActionsEnterTheFifoUnlessDisabled) {
    register_tool_bar_program();
    WindowOpen(test::root_options());
    auto* main = qobject_cast<QMainWindow*>(Qt_Window_Widget(Root_Window));
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(main->windowTitle().toStdString(), "Kestrel Suite ToolBar");
    auto* bar = child<QToolBar>(main, "tool_bar");
    ASSERT_NE(bar, nullptr);
    QAction* tool_search = child<QAction>(bar, "command_40005");
    QAction* tool_ext = child<QAction>(bar, "command_40117");
    QMenu* programs = child<QMenu>(main->menuBar(), "popup_40002");
    ASSERT_TRUE(tool_search && tool_ext && programs);
    QAction* menu_editor = child<QAction>(programs, "command_40003");
    QAction* menu_ext = child<QAction>(programs, "command_40117");
    ASSERT_TRUE(menu_editor && menu_ext);
    EXPECT_EQ(tool_search->text().toStdString(), "Search");
    EXPECT_EQ(tool_search->toolTip().toStdString(), "Search Input Files");

    // A click on the tool button and a menu command both queue a Menu message.
    QTest::mouseClick(bar->widgetForAction(tool_search), Qt::LeftButton);
    menu_editor->trigger();
    auto m = Peek_Message();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, Message_Kind::Menu);
    EXPECT_EQ(m->value1, 40005);
    m = Peek_Message();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->value1, 40003);

    // Disabled: both the item and the button, and neither queues anything.
    WMenuSetState(40117, Menu_State_Kind::Item_Enabled, Item_State::Disabled);
    WMenuSetString(40117, "---- Not Defined ----");
    EXPECT_FALSE(menu_ext->isEnabled());
    EXPECT_FALSE(tool_ext->isEnabled());
    EXPECT_EQ(menu_ext->text().toStdString(), "---- Not Defined ----");
    QTest::mouseClick(bar->widgetForAction(tool_ext), Qt::LeftButton);
    menu_ext->trigger();
    EXPECT_FALSE(Peek_Message());
    // Under a disabled popup an enabled command is out of reach too.
    WMenuSetState(40117, Menu_State_Kind::Item_Enabled, Item_State::Enabled);
    WMenuSetState(40044, Menu_State_Kind::Item_Enabled, Item_State::Disabled);
    EXPECT_FALSE(child<QAction>(programs, "command_40044")->isEnabled());
    menu_ext->trigger();
    EXPECT_FALSE(Peek_Message());
    WMenuSetState(40009, Menu_State_Kind::Item_Checked, Item_State::Checked);
    EXPECT_TRUE(child<QAction>(main->menuBar(), "command_40009")->isChecked());

    WindowStatusBarParts(8, {1200, 4350, 650, 1400, 410, 560, 425, -1}, {0, 1, 0, 1, 0, 1, 0, 1});
    WindowOutStatusBar(1, "Working Directory:");
    WindowOutStatusBar(2, "/home/user/work/");
    WindowOutStatusBar(8, "27/12/2026");
    for (int part = 1; part <= 8; ++part) {
        auto* label = child<QLabel>(main->statusBar(), "status_" + std::to_string(part));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), Status_Bar_Text(part)) << part;
        EXPECT_EQ(label->frameShadow() == QFrame::Sunken, part % 2 == 0) << part;
    }
    EXPECT_EQ(main->statusBar()->findChild<QLabel*>("status_9"), nullptr);
    QApplication::processEvents();
    save_screenshot(main, "kestrel_root_window.png");
    Gui_End();
}

TEST(QtBackend, SemiModelessDialogTypedIntoAndPressed) {
    register_tool_bar_program();
    WindowOpen(test::root_options());
    WDialogLoad(101);
    WDialogPutInteger(1048, 50000);
    WDialogPutReal(1052, 0.7, "(F6.3)");
    WDialogPutString(1014, "vi");
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    QDialog* dlg = Qt_Dialog_Widget(101);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->objectName().toStdString(), "dialog_101");
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Setting the dimensions of Kestrel Arrays");
    EXPECT_TRUE(dlg->isVisible());
    auto* spin = child<QSpinBox>(dlg, "field_1048");
    auto* real = child<QLineEdit>(dlg, "field_1052");
    auto* editor = child<QLineEdit>(dlg, "field_1014");
    auto* check = child<QCheckBox>(dlg, "field_1032");
    auto* neutrons = child<QRadioButton>(dlg, "field_1061");
    auto* ok = child<QPushButton>(dlg, "field_1");
    ASSERT_TRUE(spin && real && editor && check && neutrons && ok);
    EXPECT_EQ(spin->value(), 50000);
    EXPECT_EQ(real->text().toStdString(), "0.700");
    EXPECT_EQ(editor->text().toStdString(), "vi");
    EXPECT_EQ(child<QLabel>(dlg, "field_1007")->text().toStdString(), "Maximum number of data points per pattern");

    spin->selectAll();
    QTest::keyClicks(spin, "60000");
    real->selectAll();
    QTest::keyClicks(real, "0.5");
    editor->clear();
    QTest::keyClicks(editor, "/usr/bin/my editor");
    // Buttons take clicks on their indicator and text only: click near the left edge.
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
    QTest::mouseClick(neutrons, Qt::LeftButton, {}, QPoint(6, neutrons->height() / 2));
    // The model holds the entries as soon as they are made.
    EXPECT_EQ(WDialogGetInteger(1048), 60000);
    EXPECT_DOUBLE_EQ(WDialogGetReal(1052), 0.5);
    EXPECT_EQ(WDialogGetString(1014), "/usr/bin/my editor");
    EXPECT_TRUE(WDialogGetCheckBox(1032));
    EXPECT_EQ(WDialogGetRadioButton(1060), 2);

    // A disabled field takes no entry.
    WDialogFieldState(1014, Field_State::Disabled);
    EXPECT_FALSE(editor->isEnabled());
    QTest::keyClicks(editor, "x");
    EXPECT_EQ(WDialogGetString(1014), "/usr/bin/my editor");
    WDialogFieldState(2, Field_State::Hidden);
    EXPECT_TRUE(child<QPushButton>(dlg, "field_2")->isHidden());

    // The tick and the press each reported a field change, in order.
    for (int field : {1032, 1061}) {
        const auto changed = Peek_Message();
        ASSERT_TRUE(changed);
        EXPECT_EQ(changed->kind, Message_Kind::Field_Changed);
        EXPECT_EQ(changed->value1, field);
    }
    QTest::mouseClick(ok, Qt::LeftButton);
    auto m = Peek_Message();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, Message_Kind::Push_Button);
    EXPECT_EQ(m->window, 101);
    EXPECT_EQ(m->value1, 1);
    WDialogUnload();
    EXPECT_EQ(Qt_Dialog_Widget(101), nullptr);
    Gui_End();
}

// WDialogHide hides the dialog's widget, which stays with its entries; the
// next WDialogShow shows the same widget again.
TEST(QtBackend, HiddenDialogWidgetStaysAndShowsAgain) {
    register_tool_bar_program();
    WindowOpen(test::root_options());
    WDialogLoad(101);
    WDialogPutString(1014, "vi");
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    QDialog* dlg = Qt_Dialog_Widget(101);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    WDialogHide();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(Qt_Dialog_Widget(101), dlg);
    EXPECT_EQ(child<QLineEdit>(dlg, "field_1014")->text().toStdString(), "vi");
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    EXPECT_TRUE(dlg->isVisible());
    WDialogUnload();
    Gui_End();
}

// A dialog that refills its fields when a box is ticked or a radio button
// pressed learns it from a Field_Changed message (window the dialog, value1
// the field, value2 the field with the focus: the button itself), taken
// when the model already answers the new state. The program's own puts,
// the button turned off by its group and a press of the button already on
// queue nothing.
TEST(QtBackend, UsersTickAndRadioPressAreFieldChanges) {
    register_tool_bar_program();
    WindowOpen(test::root_options());
    WDialogLoad(101);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    QDialog* dlg = Qt_Dialog_Widget(101);
    ASSERT_NE(dlg, nullptr);
    auto* check = child<QCheckBox>(dlg, "field_1032");
    auto* xrays = child<QRadioButton>(dlg, "field_1060");
    auto* neutrons = child<QRadioButton>(dlg, "field_1061");
    ASSERT_TRUE(check && xrays && neutrons);
    Clear_Messages();
    const auto expect_change = [](int field, const char* what) {
        const auto m = Peek_Message();
        ASSERT_TRUE(m) << what;
        EXPECT_EQ(m->kind, Message_Kind::Field_Changed) << what;
        EXPECT_EQ(m->window, 101) << what;
        EXPECT_EQ(m->value1, field) << what;
        EXPECT_EQ(m->value2, field) << what;
    };

    // The program's puts mirror into the widgets silently.
    WDialogPutCheckBox(1032, true);
    WDialogPutRadioButton(1061);
    WDialogPutRadioButton(1060);
    EXPECT_TRUE(check->isChecked());
    EXPECT_TRUE(xrays->isChecked());
    EXPECT_FALSE(Peek_Message());

    // A click on the box, and the space bar on it: each one change.
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
    EXPECT_FALSE(WDialogGetCheckBox(1032));
    expect_change(1032, "click on the box");
    check->setFocus();
    QTest::keyClick(check, Qt::Key_Space);
    EXPECT_TRUE(WDialogGetCheckBox(1032));
    expect_change(1032, "space bar on the box");
    EXPECT_FALSE(Peek_Message());

    // Pressing "Neutrons": one change, for it, not for "X-rays" turned off.
    QTest::mouseClick(neutrons, Qt::LeftButton, {}, QPoint(6, neutrons->height() / 2));
    EXPECT_EQ(WDialogGetRadioButton(1060), 2);
    expect_change(1061, "press of Neutrons");
    EXPECT_FALSE(Peek_Message());
    // Pressed again: nothing changes.
    QTest::mouseClick(neutrons, Qt::LeftButton, {}, QPoint(6, neutrons->height() / 2));
    EXPECT_FALSE(Peek_Message());
    // A disabled box takes no click and reports nothing.
    WDialogFieldState(1032, Field_State::Disabled);
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
    EXPECT_TRUE(WDialogGetCheckBox(1032));
    EXPECT_FALSE(Peek_Message());
    WDialogUnload();
    Gui_End();
}

TEST(QtBackend, ModalDialogReturnsThePressedButton) {
    register_tool_bar_program();
    WindowOpen(test::root_options());
    WDialogLoad(101);
    WDialogPutString(1014, "vi");
    bool clicked = false;
    when_shown<QDialog>([&](QDialog* d) {
        EXPECT_EQ(d->objectName().toStdString(), "dialog_101");
        auto* editor = d->findChild<QLineEdit*>("field_1014");
        editor->clear();
        QTest::keyClicks(editor, "nano");
        save_screenshot(d, "kestrel_dialog_101.png");
        QTest::mouseClick(d->findChild<QPushButton*>("field_1"), Qt::LeftButton);
        clicked = true;
    });
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 1014, Dialog_Mode::Modal);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(Dialog_Exit_Button(), 1);
    EXPECT_EQ(WDialogGetString(1014), "nano");
    EXPECT_FALSE(Qt_Dialog_Widget(101)->isVisible());  // hidden, still loaded
    // Escape is the user's close: Cancel.
    when_shown<QDialog>([](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Modal);
    EXPECT_EQ(Dialog_Exit_Button(), 2);
    Gui_End();
}

namespace {

// A widget's extent in the coordinates of the dialog that holds it.
QRect in_dialog(QWidget* w, QWidget* dlg) { return QRect(w->mapTo(dlg, QPoint(0, 0)), w->size()); }

}  // namespace

TEST(QtBackend, PushButtonsOfAFieldSitOnItsRowTheOthersBelowEveryField) {
    test::register_row_dialog();
    WDialogLoad(120);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    QDialog* dlg = Qt_Dialog_Widget(120);
    ASSERT_NE(dlg, nullptr);
    QApplication::processEvents();
    save_screenshot(dlg, "kestrel_dialog_rows.png");
    int fields_bottom = 0;
    for (const test::Row_Case& c : test::row_cases()) {
        auto* w = child<QWidget>(dlg, "field_" + std::to_string(c.field));
        ASSERT_NE(w, nullptr);
        if (!qobject_cast<QPushButton*>(w)) fields_bottom = std::max(fields_bottom, in_dialog(w, dlg).bottom());
    }
    for (const test::Row_Case& c : test::row_cases()) {
        auto* w = child<QWidget>(dlg, "field_" + std::to_string(c.field));
        if (!qobject_cast<QPushButton*>(w)) continue;
        const QRect b = in_dialog(w, dlg);
        if (c.owner == 0) {
            EXPECT_GT(b.top(), fields_bottom) << "button " << c.field << " is not below the fields";
            continue;
        }
        // On its field's row: level with the field, to its right.
        const QRect f = in_dialog(child<QWidget>(dlg, "field_" + std::to_string(c.owner)), dlg);
        EXPECT_TRUE(b.center().y() >= f.top() && b.center().y() <= f.bottom())
            << "button " << c.field << " at y " << b.center().y() << ", field " << c.owner << " from " << f.top()
            << " to " << f.bottom();
        EXPECT_GE(b.left(), f.right()) << "button " << c.field;
    }
    // Two buttons of one row in table order.
    EXPECT_LT(in_dialog(child<QWidget>(dlg, "field_1201"), dlg).left(),
              in_dialog(child<QWidget>(dlg, "field_1203"), dlg).left());
    WDialogUnload();
    Gui_End();
}

TEST(QtBackend, ReturnPressesTheDefaultButton) {
    test::register_row_dialog();
    WDialogLoad(120);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    QDialog* dlg = Qt_Dialog_Widget(120);
    ASSERT_NE(dlg, nullptr);
    auto* ok = child<QPushButton>(dlg, "field_1");
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    // Typed into a line, then Return; and Return in the spin field.
    for (const char* name : {"field_1101", "field_1102"}) {
        QWidget* w = child<QWidget>(dlg, name);
        ASSERT_NE(w, nullptr);
        w->setFocus();
        if (auto* spin = qobject_cast<QSpinBox*>(w)) spin->selectAll();
        QTest::keyClicks(w, "7");
        QTest::keyClick(w, Qt::Key_Return);
        auto m = Peek_Message();
        ASSERT_TRUE(m) << name;
        EXPECT_EQ(m->kind, Message_Kind::Push_Button) << name;
        EXPECT_EQ(m->window, 120) << name;
        EXPECT_EQ(m->value1, 1) << name;
    }
    EXPECT_EQ(WDialogGetString(1101), "7");
    EXPECT_EQ(WDialogGetInteger(1102), 7);
    EXPECT_FALSE(Peek_Message());
    WDialogUnload();
    Gui_End();
}

namespace {

// Counts the paint events of the widget it watches.
class Paint_Counter final : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// A click through the window system, as a real pointer makes it: at the
// centre of widget w, delivered to the top-level window that holds it.
void click_through_window(QWidget* w) {
    QWidget* top = w->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, w->rect().center()));
}

}  // namespace

TEST(QtBackend, WaitForAProgramKeepsPaintingAndDropsTheUserActions) {
    namespace fs = std::filesystem;
    register_tool_bar_program();
    WindowOpen(test::root_options());
    auto* main = qobject_cast<QMainWindow*>(Qt_Window_Widget(Root_Window));
    ASSERT_NE(main, nullptr);
    auto* bar = child<QToolBar>(main, "tool_bar");
    ASSERT_NE(bar, nullptr);
    QAction* tool_search = child<QAction>(bar, "command_40005");
    QAction* tool_edit = child<QAction>(bar, "command_40003");
    ASSERT_TRUE(tool_search && tool_edit);
    WDialogLoad(101);
    WDialogPutString(1014, "vi");
    // Modeless: the root window takes clicks beside it.
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Modeless);
    QDialog* dlg = Qt_Dialog_Widget(101);
    ASSERT_NE(dlg, nullptr);
    auto* editor = child<QLineEdit>(dlg, "field_1014");
    auto* ok = child<QPushButton>(dlg, "field_1");
    ASSERT_TRUE(editor && ok);
    QApplication::processEvents();  // the windows' first paints

    // Queued before the wait, by a click that goes the way the ones below go.
    click_through_window(bar->widgetForAction(tool_search));

    // Inside the wait, every 10 ms: ask for a repaint of the tool bar until one
    // is painted (at most 300 times), then act as the user in every way the
    // kit turns into a message, and release the helper.
    const fs::path release = fs::temp_directory_path() / ("kestrel-qt-release-" + std::to_string(::getpid()));
    fs::remove(release);
    Paint_Counter counter;
    bar->installEventFilter(&counter);
    int ticks = 0, paints_in_wait = 0;
    bool acted = false;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++ticks == 1) counter.paints = 0;
        if (counter.paints == 0 && ticks < 300) {
            bar->update();
            return;
        }
        ticker.stop();
        paints_in_wait = counter.paints;
        click_through_window(bar->widgetForAction(tool_edit));     // the window system's click
        QTest::mouseClick(bar->widgetForAction(tool_edit), Qt::LeftButton);  // sent to the widget
        tool_edit->trigger();                                      // no input event at all
        editor->setFocus();
        QTest::keyClicks(editor, "nano");
        QTest::mouseClick(ok, Qt::LeftButton);
        ok->click();
        dlg->close();
        main->close();
        acted = true;
        std::ofstream(release) << "";
    });
    ticker.start();
    // The helper exits with the status asked for once released.
    EXPECT_EQ(IOsCommand({KESTREL_WAIT_RELEASE, release.string(), "3"}, Os_Wait), 3);
    EXPECT_TRUE(acted);
    EXPECT_GT(paints_in_wait, 0);
    bar->removeEventFilter(&counter);

    // The message from before the wait is there, nothing from the wait is,
    // not even after events are processed again; the entry never reached the
    // field or its model.
    auto m = Peek_Message();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, Message_Kind::Menu);
    EXPECT_EQ(m->value1, 40005);
    EXPECT_FALSE(Peek_Message());
    QApplication::processEvents();
    EXPECT_FALSE(Peek_Message());
    EXPECT_EQ(editor->text().toStdString(), "vi");
    EXPECT_EQ(WDialogGetString(1014), "vi");
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(dlg->isVisible());

    // Once the wait is over the same actions queue again.
    click_through_window(bar->widgetForAction(tool_edit));
    ok->click();
    m = Peek_Message();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->value1, 40003);
    m = Peek_Message();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, Message_Kind::Push_Button);
    EXPECT_EQ(m->value1, 1);
    WDialogUnload();
    Gui_End();
}
