// SPDX-License-Identifier: GPL-3.0-or-later
// A 3-D view on Qt's offscreen platform, which gives QOpenGLWidget no
// OpenGL context: the view opens, takes its scene and draws without a
// crash, and saving its framebuffer fails with the reason, writing no file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <filesystem>

#include "kestrel/gui/gl.hpp"
#include "kestrel/gui/gl_lists.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/win.hpp"

using namespace kestrel::gui;

TEST(QtGlOffscreen, NoContextMeansASaveRefusedWithTheReason) {
    if (QGuiApplication::platformName() != QStringLiteral("offscreen") && qEnvironmentVariable("QT_QPA_PLATFORM") != "offscreen")
        GTEST_SKIP() << "not on the offscreen platform";
    Gui_Start();
    WindowOpen("gl offscreen", 400, 300);
    const int child = WindowOpenChild("Model 3D", 300, 200);
    const int view = Gl_Open(child);
    ASSERT_GT(view, 0);
    Gl_Add_Vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    Gl_Add_Facet({1, 2, 3});
    Gl_Draw();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 100) QApplication::processEvents(QEventLoop::AllEvents, 5);
    const std::filesystem::path out = std::filesystem::temp_directory_path() / "kestrel_gl_offscreen_never.png";
    std::filesystem::remove(out);
    EXPECT_FALSE(Gl_Save(view, out.string()));
    EXPECT_NE(Gl_Error().find("no OpenGL context"), std::string::npos) << Gl_Error();
    EXPECT_FALSE(std::filesystem::exists(out));
    Gl_Close(view);
    Gui_End();
}

// The question a program with a 3-D view asks before it opens its windows:
// the offscreen platform gives no context, and the answer names it; the
// headless backend always can.
TEST(QtGlOffscreen, NoContextIsToldBeforeAViewOpens) {
    if (QGuiApplication::platformName() != QStringLiteral("offscreen") && qEnvironmentVariable("QT_QPA_PLATFORM") != "offscreen")
        GTEST_SKIP() << "not on the offscreen platform";
    Gui_Start();
    std::string why = "stale";
    EXPECT_FALSE(Gl_Context_Available(why));
    EXPECT_EQ(why, "no OpenGL context can be made on this display (Qt platform \"offscreen\")");
    Gui_End();
    Gui_Start_Headless("", "", false);
    EXPECT_TRUE(Gl_Context_Available(why));
    EXPECT_EQ(why, "");
    Gui_End();
}
