// SPDX-License-Identifier: GPL-3.0-or-later
// Text boxes, list boxes and grid entries on real widgets (QT_QPA_PLATFORM=
// offscreen): a text box is a QPlainTextEdit showing the program's CR LF
// lines as lines, in a fixed-pitch font of the size asked, whose user's
// typing reaches the model with CR LF again; a list box is a QListWidget
// whose user's choice enters the model and then the FIFO; a grid cell's
// editor takes any text, which the model keeps and the readers tell.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <string>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/qt_backend.hpp"

using namespace kestrel::gui;

namespace {

template <class T>
T* child(QObject* parent, const char* name) {
    T* c = parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    EXPECT_NE(c, nullptr) << name;
    return c;
}

constexpr int Dialog = 175, Atoms = 1750, Clip = 1751, Phases = 1752, Peaks = 1753;

void register_dialog() {
    Dialog_Field atoms{Atoms, Field_Kind::Text_Box, "Atoms"};
    atoms.fixed_pitch = true;
    atoms.font_points = 11;
    Register_Dialog({Dialog,
                     "Boxes",
                     {atoms,
                      {Clip, Field_Kind::Text_Box, "Clipboard"},
                      {Phases, Field_Kind::List_Box, "Phases", 0, 0, {}, {"Si", "LaB6"}},
                      {Peaks, Field_Kind::Grid, "", 0, 0,
                       {{"Position", Cell_Kind::Real, 40}, {"Code", Cell_Kind::Integer, 20}}},
                      {1, Field_Kind::Push_Button, "OK"}}});
}

QDialog* shown_dialog() {
    register_dialog();
    WDialogLoad(Dialog);
    WDialogShow(Dialog_Default_Position, Dialog_Default_Position, 0, Dialog_Mode::Semi_Modeless);
    return Qt_Dialog_Widget(Dialog);
}

}  // namespace

TEST(QtTextListCells, TextBoxShowsCrLfAsLinesInAFixedPitchFontAndTypingComesBackCrLf) {
    ASSERT_EQ(Backend_Name(), "qt");
    QDialog* dlg = shown_dialog();
    ASSERT_NE(dlg, nullptr);
    auto* atoms = child<QPlainTextEdit>(dlg, "field_1750");
    auto* clip = child<QPlainTextEdit>(dlg, "field_1751");
    ASSERT_TRUE(atoms && clip);

    WDialogPutString(Atoms, "Si  0.125\r\nO   0.25\r\n");
    EXPECT_EQ(atoms->toPlainText(), QStringLiteral("Si  0.125\nO   0.25\n"));
    EXPECT_EQ(atoms->document()->blockCount(), 3);  // two lines and the empty one after the last break
    EXPECT_EQ(WDialogGetString(Atoms), "Si  0.125\r\nO   0.25\r\n");
    EXPECT_FALSE(Peek_Message());  // the program's put queues nothing

    // The user types at the end: a line break is CR LF in the program's text.
    atoms->setFocus();
    atoms->moveCursor(QTextCursor::End);
    QTest::keyClicks(atoms, "Ti");
    QTest::keyClick(atoms, Qt::Key_Return);
    QTest::keyClicks(atoms, "x");
    EXPECT_EQ(WDialogGetString(Atoms), "Si  0.125\r\nO   0.25\r\nTi\r\nx");

    // The font asked for: fixed pitch at 11 points; "iiii" and "WWWW" are
    // as wide in it, as the columns of an atoms list need.
    const QFontInfo info(atoms->font());
    EXPECT_TRUE(info.fixedPitch()) << info.family().toStdString();
    EXPECT_EQ(info.pointSize(), 11);
    const QFontMetrics metrics(atoms->font());
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("iiii")), metrics.horizontalAdvance(QStringLiteral("WWWW")));
    // The text box without the option keeps the dialog's font.
    EXPECT_EQ(clip->font(), dlg->font());
    WDialogPutString(Clip, "a\r\nb");
    EXPECT_EQ(clip->toPlainText(), QStringLiteral("a\nb"));

    // A picture of the dialog for the artifacts; dark text pixels sit in the text box.
    const QImage image = atoms->grab().toImage();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 96) ++dark;
    EXPECT_GT(dark, 20);
    std::filesystem::create_directories(KESTREL_GUI_ARTIFACTS);
    dlg->grab().save(QString::fromStdString(std::string(KESTREL_GUI_ARTIFACTS) + "/text_box_dialog.png"));
    WDialogUnload();
    Gui_End();
}

TEST(QtTextListCells, ListBoxMirrorsTheItemsAndTheUsersChoiceIsAFieldChange) {
    QDialog* dlg = shown_dialog();
    ASSERT_NE(dlg, nullptr);
    auto* list = child<QListWidget>(dlg, "field_1752");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentRow(), 0);
    WDialogPutMenu(Phases, {"Si", "LaB6", "CeO2"}, 3);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("CeO2"));
    EXPECT_EQ(list->currentRow(), 2);
    WDialogPutOption(Phases, 1);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_FALSE(Peek_Message());  // the program's puts queue nothing
    // The user's key moves the choice down one: the model first, then the message.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(WDialogGetOption(Phases), 2);
    const auto m = Peek_Message();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, Message_Kind::Field_Changed);
    EXPECT_EQ(m->window, Dialog);
    EXPECT_EQ(m->value1, Phases);
    EXPECT_FALSE(Peek_Message());
    WDialogUnload();
    Gui_End();
}

TEST(QtTextListCells, GridCellEditorTakesAnyTextAndTheReaderTellsANumberFromNone) {
    QDialog* dlg = shown_dialog();
    ASSERT_NE(dlg, nullptr);
    WGridRows(Peaks, 2);
    auto* table = child<QTableWidget>(dlg, "field_1753");
    ASSERT_NE(table, nullptr);
    // Typed into the cell's editor: a comma for a decimal point is no number.
    const auto type_into = [&](int row, int column, const char* text) {
        QTableWidgetItem* item = table->item(row, column);
        ASSERT_NE(item, nullptr);
        table->setCurrentItem(item);
        table->editItem(item);
        QApplication::processEvents();
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->validator(), nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();  // the closed editor goes
    };
    type_into(0, 0, "2,5");
    type_into(1, 0, "30.25");
    type_into(0, 1, "abc");
    type_into(1, 1, "12");
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("2,5"));  // kept as typed, not put back
    double v = -1;
    EXPECT_FALSE(WGridGetCellReal(Peaks, 1, 1, v));
    EXPECT_EQ(v, 0.0);
    EXPECT_TRUE(WGridGetCellReal(Peaks, 1, 2, v));
    EXPECT_DOUBLE_EQ(v, 30.25);
    long n = -1;
    EXPECT_FALSE(WGridGetCellInteger(Peaks, 2, 1, n));
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(WGridGetCellInteger(Peaks, 2, 2, n));
    EXPECT_EQ(n, 12);
    // The program's put shows its value and reads again.
    WGridPutCellReal(Peaks, 1, 1, 2.5);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("2.5"));
    EXPECT_TRUE(WGridGetCellReal(Peaks, 1, 1, v));
    EXPECT_DOUBLE_EQ(v, 2.5);
    WDialogUnload();
    Gui_End();
}
