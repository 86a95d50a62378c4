// SPDX-License-Identifier: GPL-3.0-or-later
// Tab controls and the colour picker on real widgets (QT_QPA_PLATFORM=
// offscreen): the pages' widgets are the QTabWidget's tabs, a disabled page's
// tab is greyed and the user's click on another tab reaches the model; a push
// button of a page queues its message with the holding dialog as the window;
// the QColorDialog answers the colour confirmed, nothing when cancelled; the
// printer-options dialog is a QPrintDialog on the one printer the system's
// print jobs use, true when confirmed, false when cancelled.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QImage>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/hardcopy.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/sys.hpp"
#include "qt_test_support.hpp"

using namespace kestrel::gui;

namespace {

using kestrel::gui::test::child;

void register_dialogs() {
    Register_Dialog({181, "Colours", {{1811, Field_Kind::String, "Title"},
                                         {1813, Field_Kind::Label, ""},
                                         {1812, Field_Kind::Push_Button, "Change"}}});
    Register_Dialog({182, "Levels", {{1821, Field_Kind::Check_Box, "Smooth"}}});
    Register_Dialog({180,
                     "Preferences",
                     {{1800, Field_Kind::Tab, "", 0, 0, {}, {}, {181, 182}},
                      {1, Field_Kind::Push_Button, "Apply"},
                      {2, Field_Kind::Push_Button, "Exit"}}});
}

// Once a QColorDialog is up, hands it to act (which must close it).
void when_colour_dialog_shows(std::function<void(QColorDialog*)> act, int tries = 500) {
    QTimer::singleShot(10, [act, tries] {
        if (auto* w = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
            act(w);
        } else if (tries > 0) {
            when_colour_dialog_shows(act, tries - 1);
        } else {
            ADD_FAILURE() << "no colour dialog showed";
            std::_Exit(1);
        }
    });
}

// Once a QPrintDialog is up, hands it to act (which must close it).
void when_print_dialog_shows(std::function<void(QPrintDialog*)> act, int tries = 500) {
    QTimer::singleShot(10, [act, tries] {
        if (auto* w = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
            act(w);
        } else if (tries > 0) {
            when_print_dialog_shows(act, tries - 1);
        } else {
            ADD_FAILURE() << "no print dialog showed";
            std::_Exit(1);
        }
    });
}

}  // namespace

TEST(QtTabsAndColour, PagesAreTabsAndTheUsersTabReachesTheModel) {
    register_dialogs();
    WDialogLoad(180);
    WDialogTabState(1800, 182, Field_State::Disabled);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    QDialog* dlg = Qt_Dialog_Widget(180);
    auto* tabs = child<QTabWidget>(dlg, "field_1800");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0).toStdString(), "Colours");
    EXPECT_EQ(tabs->tabText(1).toStdString(), "Levels");
    // Each page's own widget, in a scroll area of its tab.
    auto* scroll = qobject_cast<QScrollArea*>(tabs->widget(0));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->widget(), Qt_Dialog_Widget(181));
    EXPECT_FALSE(tabs->isTabEnabled(1));
    // The page's button: its message names the holder.
    auto* change = child<QPushButton>(Qt_Dialog_Widget(181), "field_1812");
    ASSERT_NE(change, nullptr);
    QTest::mouseClick(change, Qt::LeftButton);
    Message m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Push_Button);
    EXPECT_EQ(m.window, 180);
    EXPECT_EQ(m.value1, 1812);
    // Enabled by the program, then chosen by the user's click on its tab.
    WDialogTabState(1800, 182, Field_State::Enabled);
    EXPECT_TRUE(tabs->isTabEnabled(1));
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    EXPECT_EQ(WDialogGetTab(1800), 182);
    WDialogSetTab(1800, 181);
    EXPECT_EQ(tabs->currentIndex(), 0);
    // A swatch painted by the program shows its colour.
    WDialogSelect(181);
    WDialogColour(1813, {0, 128, 255});
    WDialogSelect(180);
    auto* swatch = child<QWidget>(Qt_Dialog_Widget(181), "field_1813");
    ASSERT_NE(swatch, nullptr);
    const QImage shot = swatch->grab().toImage();
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(0, 128, 255));
    const std::filesystem::path shots = KESTREL_GUI_ARTIFACTS;
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(dlg->grab().save(QString::fromStdString((shots / "tab_dialog.png").string())));
    WDialogUnload();
    EXPECT_EQ(Qt_Dialog_Widget(181), nullptr);
    EXPECT_EQ(Qt_Dialog_Widget(180), nullptr);
}

TEST(QtTabsAndColour, ColourDialogAnswersTheConfirmedColourOrNothing) {
    ASSERT_EQ(Backend_Name(), "qt");  // the application runs before the timer is set
    when_colour_dialog_shows([](QColorDialog* d) {
        EXPECT_EQ(d->currentColor(), QColor(1, 2, 3));
        d->setCurrentColor(QColor(200, 100, 50));
        d->accept();
    });
    const std::optional<Colour> c = WSelectColour({1, 2, 3}, "Background");
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(*c, (Colour{200, 100, 50}));
    EXPECT_EQ(Last_Colour_Ok(), 1);
    when_colour_dialog_shows([](QColorDialog* d) { d->reject(); });
    EXPECT_FALSE(WSelectColour({1, 2, 3}).has_value());
    EXPECT_EQ(Last_Colour_Ok(), 0);
}

TEST(QtTabsAndColour, PrinterOptionsAreAPrintDialogOnTheKeptPrinter) {
    ASSERT_EQ(Backend_Name(), "qt");
    QPrinter* first = nullptr;
    when_print_dialog_shows([&first](QPrintDialog* d) {
        first = d->printer();
        d->accept();
    });
    EXPECT_TRUE(WHardcopyOptions(2));
    EXPECT_EQ(Last_Printer_Ok(), 1);
    ASSERT_NE(first, nullptr);
    QPrinter* second = nullptr;
    when_print_dialog_shows([&second](QPrintDialog* d) {
        second = d->printer();
        d->reject();
    });
    EXPECT_FALSE(WHardcopyOptionsText());
    EXPECT_EQ(Last_Printer_Ok(), 0);
    EXPECT_EQ(second, first);
}
