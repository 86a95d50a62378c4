// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt backend on real widgets (QT_QPA_PLATFORM=offscreen, KESTREL_GUI=qt
// from the test's environment).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"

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

TEST(QtBackend, FileSelectorReturnsTheChosenPath) {
    namespace fs = std::filesystem;
    const fs::path file = fs::temp_directory_path() / "kestrel qt selector.dat";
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
    fs::remove(file);
    Gui_End();
}
