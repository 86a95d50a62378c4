// SPDX-License-Identifier: GPL-3.0-or-later
// What the pattern plotter asks of the Qt backend (offscreen): tool bars
// swapped by slot with check marks and greying that follow the command's
// state, the five status-bar parts in their proportions, the cursor shape,
// pointer messages switched off, and pixel probes of error bars, a key, a
// font style and Latin-1 texts painted into bitmaps.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <filesystem>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/pg.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "qt_test_support.hpp"
#include "gui_test_support.hpp"

using namespace kestrel::gui;

namespace {

using kestrel::gui::test::artifact;
using kestrel::gui::test::at;

constexpr auto Enabled = Menu_State_Kind::Item_Enabled;
constexpr auto Checked = Menu_State_Kind::Item_Checked;

QMainWindow* main_window() { return qobject_cast<QMainWindow*>(Qt_Window_Widget(Root_Window)); }

QAction* bar_action(QToolBar* bar, int id) {
    return bar ? bar->findChild<QAction*>(QStringLiteral("command_%1").arg(id)) : nullptr;
}

QToolButton* bar_button(QToolBar* bar, int id) {
    QAction* a = bar_action(bar, id);
    return a ? qobject_cast<QToolButton*>(bar->widgetForAction(a)) : nullptr;
}

// A bitmap drawn by draw, read back through a saved image.
QImage drawn(int width, int height, const std::string& name, const std::function<void()>& draw) {
    const int b = WBitmapCreate(width, height);
    IGrSelect(Gr_Select_Bitmap, b);
    IGrUnits(0, 0, width, height);  // one unit a pixel, y up
    draw();
    EXPECT_TRUE(WBitmapSave(b, artifact(name))) << Gr_Error();
    WBitmapDestroy(b);
    return QImage(QString::fromStdString(artifact(name)));
}

bool dark(QRgb c) { return qGray(c) < 128; }

// A one-pixel line whose position falls on a pixel boundary (0.81 of 200
// rows is row 38 less a rounding error) lands on the row above it or on it.
bool on_row(const QImage& img, int x, int y, QRgb colour) {
    return at(img, x, y) == colour || at(img, x, y - 1) == colour;
}

// The dark pixels of an image, and the longest run of them in one row.
int dark_pixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += dark(img.pixel(x, y));
    return n;
}
int longest_dark_run(const QImage& img) {
    int best = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0, run = 0; x < img.width(); ++x) {
            run = dark(img.pixel(x, y)) ? run + 1 : 0;
            best = std::max(best, run);
        }
    return best;
}

}  // namespace

TEST(Plotter_Qt, ToolBarsSwapBySlotWithCheckMarksAndGreyingOfTheirCommands) {
    test::register_plotter_bars();
    WindowOpen(test::plotter_options());
    QMainWindow* main = main_window();
    ASSERT_NE(main, nullptr);
    auto* top = main->findChild<QToolBar*>("tool_bar");
    ASSERT_NE(top, nullptr);
    EXPECT_NE(bar_action(top, 40019), nullptr);
    EXPECT_EQ(bar_action(top, 40095), nullptr);

    // The single-profile mode: 30102 on top, 30104 as the second bar below it.
    Load_Tool_Bar(30102, Tool_Bar_Top);
    Load_Tool_Bar(30104, Tool_Bar_Second);
    QApplication::processEvents();
    top = main->findChild<QToolBar*>("tool_bar");
    auto* second = main->findChild<QToolBar*>("tool_bar_4");
    ASSERT_TRUE(top && second);
    EXPECT_EQ(main->findChildren<QToolBar*>().size(), 2);
    EXPECT_GE(second->geometry().top(), top->geometry().bottom());
    QToolButton* enable_fit = bar_button(top, 40095);
    QToolButton* shift = bar_button(second, 40105);
    ASSERT_TRUE(enable_fit && shift);
    // 16 x 16 buttons with their tool tips; without a bitmap file a
    // generated icon.
    EXPECT_EQ(top->iconSize(), QSize(16, 16));
    EXPECT_FALSE(bar_action(top, 40095)->icon().isNull());
    EXPECT_EQ(bar_action(second, 40105)->toolTip().toStdString(), "Shift all profiles graphically");

    // Checked through the command: the toggle button and the menu item.
    QAction* menu_enable = main->menuBar()->findChild<QMenu*>("popup_40090")->findChild<QAction*>("command_40095");
    ASSERT_NE(menu_enable, nullptr);
    EXPECT_FALSE(enable_fit->isChecked());
    WMenuSetState(40095, Checked, Item_State::Checked);
    EXPECT_TRUE(enable_fit->isChecked());
    EXPECT_TRUE(menu_enable->isChecked());
    // A click on a toggle button asks for its command; the mark stays as the
    // model holds it until the program sets it.
    QToolButton* enable_background = bar_button(top, 40138);
    ASSERT_NE(enable_background, nullptr);
    QTest::mouseClick(enable_background, Qt::LeftButton);
    auto m = Peek_Message();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->value1, 40138);
    EXPECT_FALSE(enable_background->isChecked());
    WMenuSetState(40138, Checked, Item_State::Checked);
    EXPECT_TRUE(enable_background->isChecked());

    // Greying a command greys its menu item and each of its buttons.
    WMenuSetState(40014, Enabled, Item_State::Disabled);
    EXPECT_FALSE(bar_button(top, 40014)->isEnabled());
    EXPECT_FALSE(main->menuBar()->findChild<QMenu*>("popup_40001")->findChild<QAction*>("command_40014")->isEnabled());
    QTest::mouseClick(bar_button(top, 40014), Qt::LeftButton);
    EXPECT_FALSE(Peek_Message());

    // Slot 4 emptied, then back: the greyed state of its button is kept.
    WMenuSetState(40105, Enabled, Item_State::Disabled);
    Load_Tool_Bar(0, Tool_Bar_Second);
    EXPECT_EQ(main->findChild<QToolBar*>("tool_bar_4"), nullptr);
    Load_Tool_Bar(30104, Tool_Bar_Second);
    second = main->findChild<QToolBar*>("tool_bar_4");
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(bar_button(second, 40105)->isEnabled());
    EXPECT_TRUE(bar_button(second, 40133)->isEnabled());
    QApplication::processEvents();
    EXPECT_TRUE(main->grab().save(QString::fromStdString(artifact("plotter_tool_bars.png"))));
    Gui_End();
}

TEST(Plotter_Qt, StatusPartsTakeTheirShareAndShowLatin1Characters) {
    test::register_plotter_bars();
    WindowOpen(test::plotter_options());
    QMainWindow* main = main_window();
    ASSERT_NE(main, nullptr);
    main->resize(1000, 500);
    WindowStatusBarParts(5, {4500, 1500, 1500, 1500});
    // A long prompt in part 1 and a micro and Angstrom in part 3: the shares
    // stay, and the Latin-1 bytes show as their characters.
    WindowOutStatusBar(1, "Select the range for fitting procedure on two Background points");
    WindowOutStatusBar(3, " d (\xc5) 2\xb5m");
    WindowOutStatusBar(5, "single");
    QApplication::processEvents();
    std::vector<int> widths;
    for (int part = 1; part <= 5; ++part) {
        auto* label = main->statusBar()->findChild<QLabel*>(QStringLiteral("status_%1").arg(part));
        ASSERT_NE(label, nullptr);
        widths.push_back(label->width());
    }
    // 4500 : 1500 : 1500 : 1500 : the rest 1000, within 10 % (spacing).
    const double unit = widths[1] / 1500.0;
    EXPECT_NEAR(widths[0] / unit, 4500, 450);
    EXPECT_NEAR(widths[2] / unit, 1500, 150);
    EXPECT_NEAR(widths[4] / unit, 1000, 100);
    auto* part3 = main->statusBar()->findChild<QLabel*>("status_3");
    EXPECT_EQ(part3->text(), QString::fromUtf8(" d (\u00c5) 2\u00b5m"));
    // Valid UTF-8 stays UTF-8.
    WindowOutStatusBar(3, "2\xc2\xb5m");
    EXPECT_EQ(part3->text(), QString::fromUtf8("2\u00b5m"));
    Gui_End();
}

TEST(Plotter_Qt, CursorShapeAndPointerMessagesSwitchedOff) {
    WindowOpen("plot", 400, 400);
    const int pane = WindowSplit().lower;
    QApplication::processEvents();
    QMainWindow* main = main_window();
    ASSERT_NE(main, nullptr);
    WCursorShape(Cursor_Shape::Cross_Hair);
    EXPECT_EQ(main->cursor().shape(), Qt::CrossCursor);
    WCursorShape(Cursor_Shape::Size_Horizontal);
    EXPECT_EQ(main->cursor().shape(), Qt::SizeHorCursor);
    WCursorShape(Cursor_Shape::Arrow);
    EXPECT_EQ(main->cursor().shape(), Qt::ArrowCursor);

    QWidget* canvas = main->findChild<QWidget*>(QStringLiteral("pane_%1").arg(pane));
    ASSERT_NE(canvas, nullptr);
    // Movement is followed without a button pressed while its messages are on.
    EXPECT_TRUE(canvas->hasMouseTracking());
    Clear_Messages();
    WMessageEnable(Message_Kind::Mouse_Down, false);
    WMessageEnable(Message_Kind::Mouse_Up, false);
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(100, 50));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_FALSE(Peek_Message());
    WMessageEnable(Message_Kind::Mouse_Down, true);
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(100, 50));
    auto m = Peek_Message();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, Message_Kind::Mouse_Down);
    EXPECT_EQ(m->window, pane);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_FALSE(Peek_Message());
    WMessageEnable(Message_Kind::Mouse_Move, false);
    EXPECT_FALSE(canvas->hasMouseTracking());
    Gui_End();
}

TEST(Plotter_Qt, ErrorBarsAndAKeyArePainted) {
    Gui_Start();
    ASSERT_EQ(Backend_Name(), "qt");
    const QImage bars = drawn(200, 200, "plotter_error_bars.png", [] {
        Pg_Frame(0, 0, 1, 1);
        Pg_Data_Range(0, 200, 0, 200);  // one plot unit a pixel
        IGrColourN(0, 0, 255);
        Pg_Error_Bars({100}, {50}, {150}, 10);
    });
    // The bar from y 50 to 150 at x 100: pixel rows 150 .. 50 of column 100;
    // caps of 10 pixels across its ends (rows 150 and 50, columns 95 .. 105).
    EXPECT_EQ(at(bars, 100, 100), 0x0000FFu);
    EXPECT_EQ(at(bars, 100, 30), 0xFFFFFFu);
    EXPECT_EQ(at(bars, 97, 50), 0x0000FFu);
    EXPECT_EQ(at(bars, 103, 150), 0x0000FFu);
    EXPECT_EQ(at(bars, 97, 100), 0xFFFFFFu);
    EXPECT_EQ(at(bars, 110, 50), 0xFFFFFFu);

    const QImage key = drawn(400, 200, "plotter_key.png", [] {
        WGrTextFont(Gr_Font_Helvetica, 0, 0.02, 0.1);
        IGrColour("Black");
        Pg_Key_Entry a{"a.dat", {255, 0, 0}, Gr_Solid_Line, 3, {}, 0, 5};
        Pg_Key_Entry b{"b.dat", {0, 160, 0}, -1, 1, {0, 160, 0}, 14, 9};
        // The first row's sample from x 0.25 (100 px) at y 0.75 (row 50),
        // rows 0.2 (40 px) apart.
        Pg_Key(100, 150, 40, {a, b});
    });
    // The red sample 0.04 of 400 = 16 px long, 3 px thick at row 50.
    EXPECT_EQ(at(key, 108, 50), 0xFF0000u);
    EXPECT_EQ(at(key, 118, 50), 0xFFFFFFu);  // past the sample (to 116), before the name (from 120)
    // The green marker sample (a plus of 9 px) centred at x 108, row 90.
    EXPECT_TRUE(on_row(key, 108, 90, 0x00A000u));
    EXPECT_TRUE(on_row(key, 111, 90, 0x00A000u));
    // The box, 0.01 (4 px) left of the samples: its left side at column 96;
    // its top half a character (0.05) and 0.01 above the first row's middle,
    // at 0.81 (row 38).
    EXPECT_EQ(at(key, 96, 70), 0x000000u);
    EXPECT_TRUE(on_row(key, 150, 38, 0x000000u));
    EXPECT_EQ(at(key, 150, 30), 0xFFFFFFu);
    // The names: dark pixels after the sample and the gap (from x 120),
    // inside the box (its right side at 0.41, column 164).
    int name_pixels = 0;
    for (int y = 40; y < 60; ++y)
        for (int x = 121; x < 160; ++x) name_pixels += dark(key.pixel(x, y));
    EXPECT_GT(name_pixels, 20);
    Gui_End();
}

TEST(Plotter_Qt, FontStyleBitsAndLatin1TextsArePainted) {
    Gui_Start();
    const auto text = [](int font, int style, const char* t) {
        return [=] {
            WGrTextFont(font, style, 0.03, 0.4);
            IGrColour("Black");
            Gr_Text(20, 30, t);
        };
    };
    // Underline: a dark run across the whole word, where the plain word's
    // longest run is one letter's stroke.
    const QImage plain = drawn(300, 100, "plotter_font_plain.png", text(Gr_Font_Helvetica, 0, "iiiiiiii"));
    const QImage under = drawn(300, 100, "plotter_font_underline.png", text(Gr_Font_Helvetica, Gr_Underline, "iiiiiiii"));
    int extent = 0;
    for (int x = 0; x < plain.width(); ++x)
        for (int y = 0; y < plain.height(); ++y)
            if (dark(plain.pixel(x, y))) extent = x;
    EXPECT_LT(longest_dark_run(plain), 20);
    EXPECT_GT(longest_dark_run(under), extent - 20 - 10);
    // Bold: thicker strokes, more dark pixels.
    const QImage regular = drawn(300, 100, "plotter_font_regular.png", text(Gr_Font_Times, 0, "HHHH"));
    const QImage bold = drawn(300, 100, "plotter_font_bold.png", text(Gr_Font_Times, Gr_Bold, "HHHH"));
    EXPECT_GT(dark_pixels(bold), dark_pixels(regular) * 5 / 4);
    // Opaque: the text's box white over a dark ground.
    const QImage opaque = drawn(300, 100, "plotter_font_opaque.png", [] {
        Gr_Fill_Style(Gr_Solid);
        IGrColour("Black");
        IGrRectangle(0, 0, 300, 100);
        Gr_Fill_Style(Gr_Outline);
        WGrTextFont(Gr_Font_Courier, Gr_Opaque, 0.03, 0.4);
        IGrColour("Red");
        Gr_Text(20, 30, "....");
    });
    EXPECT_EQ(at(opaque, 22, 50), 0xFFFFFFu);  // inside the text's box, above the dots
    EXPECT_EQ(at(opaque, 5, 50), 0x000000u);   // outside it

    // The Latin-1 bytes 181 and 197 paint as the micro sign and the A with
    // ring, exactly as their UTF-8 forms do, and not as replacement marks.
    const QImage latin1 = drawn(300, 100, "plotter_latin1.png", text(Gr_Font_Helvetica, 0, "2\xb5m \xc5"));
    const QImage utf8 = drawn(300, 100, "plotter_utf8.png", text(Gr_Font_Helvetica, 0, "2\xc2\xb5m \xc3\x85"));
    const QImage replaced =
        drawn(300, 100, "plotter_replaced.png", text(Gr_Font_Helvetica, 0, "2\xef\xbf\xbdm \xef\xbf\xbd"));
    EXPECT_GT(dark_pixels(latin1), 0);
    EXPECT_EQ(latin1, utf8);
    EXPECT_NE(latin1, replaced);
    Gui_End();
}

TEST(Plotter_Qt, MainWindowCanvasTakesTheClientAreaAndItsPointer) {
    test::register_plotter_bars();
    WindowOpen(test::plotter_options());
    WindowStatusBarParts(5, {4500, 1500, 1500, 1500});
    const int pane = Window_Canvas();
    QApplication::processEvents();
    QMainWindow* main = main_window();
    ASSERT_NE(main, nullptr);
    QWidget* canvas = main->centralWidget();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->objectName(), QStringLiteral("pane_%1").arg(pane));
    EXPECT_EQ(Pane_Width(pane), canvas->width());
    EXPECT_EQ(Pane_Height(pane), canvas->height());
    EXPECT_LT(canvas->height(), main->height());  // the menu, tool bar and status bar keep theirs
    const int b = WBitmapCreate(Pane_Width(pane), Pane_Height(pane));
    IGrSelect(Gr_Select_Bitmap, b);
    IGrColourN(255, 0, 0);
    Gr_Fill_Style(Gr_Solid);
    IGrRectangle(0.25, 0.25, 0.75, 0.75);
    IGrSelect(Gr_Select_Pane, pane);
    WBitmapPut(b);
    QApplication::processEvents();
    const QImage shot = canvas->grab().toImage();
    EXPECT_EQ(at(shot, shot.width() / 2, shot.height() / 2), 0xFF0000u);
    Clear_Messages();
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(canvas->width() / 4, canvas->height() / 2));
    auto m = Peek_Message();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->window, pane);
    EXPECT_NEAR(m->x, 0.25, 0.01);
    EXPECT_NEAR(m->y, 0.5, 0.01);
    Gui_End();
}
