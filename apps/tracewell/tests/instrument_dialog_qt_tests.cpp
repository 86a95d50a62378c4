// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument dialog on the Qt backend's real widgets (QT_QPA_PLATFORM=
// offscreen), as the user runs it: pressing another group's radio button
// refills the instrument names (the dialog learns of the press from a
// field-change message), and OK answers the name chosen among the new ones.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <string>

#include "files/numors.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/qt_backend.hpp"

using namespace kestrel;

namespace {

QRadioButton* radio(QDialog* dlg, int id) {
    return dlg->findChild<QRadioButton*>(QString::fromStdString("field_" + std::to_string(id)));
}

void click(QRadioButton* r) { QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(6, r->height() / 2)); }

// Runs act once the dialog is shown; after 500 tries of 10 ms the test
// fails and the process ends (the dialog's loop would wait for ever).
void when_shown(int dialog, std::function<void(QDialog*)> act, int tries = 500) {
    QTimer::singleShot(10, [=] {
        QDialog* d = gui::Qt_Dialog_Widget(dialog);
        if (d && d->isVisible()) {
            act(d);
        } else if (tries > 0) {
            when_shown(dialog, act, tries - 1);
        } else {
            ADD_FAILURE() << "dialog " << dialog << " did not show";
            std::_Exit(1);
        }
    });
}

}  // namespace

TEST(InstrumentDialogQt, PressingAGroupRefillsTheNames) {
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    std::string seen_first, seen_second;
    when_shown(tracewell::Instrument_Dialog, [&](QDialog* d) {
        // The third group, "Time of Flight (TOF / HR)": its first type's
        // names T4B, T6H, T8X, T10, T11 replace the powder names.
        QRadioButton* group = radio(d, tracewell::Instrument_Group_Button(3));
        ASSERT_NE(group, nullptr);
        click(group);
        // The dialog's loop serves the change before the next timer.
        QTimer::singleShot(50, [&, d] {
            QRadioButton* first = radio(d, tracewell::Instrument_Name_Button(1));
            QRadioButton* second = radio(d, tracewell::Instrument_Name_Button(2));
            QRadioButton* sixth = radio(d, tracewell::Instrument_Name_Button(6));
            if (first && second && sixth) {
                seen_first = first->text().toStdString();
                seen_second = second->text().toStdString();
                EXPECT_FALSE(sixth->isVisible());  // five names only
                click(second);
            }
            QTest::mouseClick(d->findChild<QWidget*>("field_1"), Qt::LeftButton);
        });
    });
    std::string name;
    tracewell::Select_Instrument_Dialog(name);
    EXPECT_EQ(seen_first, "T4B");
    EXPECT_EQ(seen_second, "T6H");
    EXPECT_EQ(name, "T6H");
    gui::Gui_End();
}
