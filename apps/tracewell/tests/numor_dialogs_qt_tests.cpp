// SPDX-License-Identifier: GPL-3.0-or-later
// The numor dialogs on the Qt backend's real widgets (QT_QPA_PLATFORM=
// offscreen): dialog 180 shows the powder names of its first group and type
// and no button past them, dialog 182 its Browse buttons beside the fields
// they fill; both are saved as pictures under the build tree's artifacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QRadioButton>

#include <filesystem>
#include <string>

#include "files/numors.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/qt_backend.hpp"

namespace fs = std::filesystem;
using namespace kestrel;

namespace {

void save_screenshot(QWidget* w, const char* name) {
    const fs::path dir = TRACEWELL_ARTIFACTS;
    fs::create_directories(dir);
    const fs::path file = dir / name;
    EXPECT_TRUE(w->grab().save(QString::fromStdString(file.string()), "PNG")) << file;
    EXPECT_GT(fs::file_size(file), 0u);
}

QWidget* field(QDialog* dlg, int id) {
    return dlg->findChild<QWidget*>(QString::fromStdString("field_" + std::to_string(id)));
}

QRect in_dialog(QWidget* w, QDialog* dlg) { return QRect(w->mapTo(dlg, QPoint(0, 0)), w->size()); }

}  // namespace

TEST(NumorDialogsQt, InstrumentListsAndRangeDialogAsShown) {
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    tracewell::Register_Numor_Dialogs();

    // Dialog 180 as Select_Instrument_Dialog fills it: group 1, its powder
    // names K7R, K5M, K8H, L6, K4T, TORVI; the other three buttons hidden.
    gui::WDialogLoad(tracewell::Instrument_Dialog);
    const char* names[] = {"K7R", "K5M", "K8H", "L6", "K4T", "TORVI"};
    for (int k = 1; k <= tracewell::Instrument_Name_Buttons; ++k) {
        const int id = tracewell::Instrument_Name_Button(k);
        gui::WDialogPutString(id, k <= 6 ? names[k - 1] : "");
        if (k > 6) gui::WDialogFieldState(id, gui::Field_State::Hidden);
    }
    gui::WDialogPutString(tracewell::Instrument_Type_Button(1), "Powder Diffractometers");
    gui::WDialogPutString(tracewell::Instrument_Type_Button(2), "Single-crystal Diffractometers");
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    QDialog* d180 = gui::Qt_Dialog_Widget(tracewell::Instrument_Dialog);
    ASSERT_NE(d180, nullptr);
    QApplication::processEvents();
    save_screenshot(d180, "tracewell_instrument_dialog.png");
    for (int k = 1; k <= tracewell::Instrument_Name_Buttons; ++k) {
        auto* r = qobject_cast<QRadioButton*>(field(d180, tracewell::Instrument_Name_Button(k)));
        ASSERT_NE(r, nullptr) << k;
        EXPECT_EQ(r->isVisible(), k <= 6) << k;
        if (k <= 6) EXPECT_EQ(r->text().toStdString(), names[k - 1]);
    }
    auto* first = qobject_cast<QRadioButton*>(field(d180, tracewell::Instrument_Name_Button(1)));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isChecked());
    gui::WDialogUnload();

    // Dialog 182: each Browse button level with its field and right of it.
    gui::WDialogLoad(tracewell::Numor_Range_Dialog_Id);
    gui::WDialogPutString(1670, "rawpull.inp");
    gui::WDialogPutReal(1668, 10000.0, "(F14.2)");
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    QDialog* d182 = gui::Qt_Dialog_Widget(tracewell::Numor_Range_Dialog_Id);
    ASSERT_NE(d182, nullptr);
    QApplication::processEvents();
    save_screenshot(d182, "tracewell_numor_range_dialog.png");
    for (const auto [button, fills] : {std::pair{1660, 1659}, std::pair{1678, 1679}}) {
        QWidget* b = field(d182, button);
        QWidget* f = field(d182, fills);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(f, nullptr);
        const QRect br = in_dialog(b, d182), fr = in_dialog(f, d182);
        EXPECT_TRUE(br.center().y() >= fr.top() && br.center().y() <= fr.bottom()) << button;
        EXPECT_GE(br.left(), fr.right()) << button;
    }
    gui::WDialogUnload();
    gui::Gui_End();
}
