// SPDX-License-Identifier: GPL-3.0-or-later
// The windowed form of the engine's services through the GUI layer's
// headless backend: lines into the main window's text area, value lines with
// G12.4, the boxes, and the stop file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"

using namespace kestrel::engine;
namespace gui = kestrel::gui;
namespace fs = std::filesystem;

namespace {

// Every test here works on process-wide state: the engine session and the GUI layer. SetUp
// replaces the session, starts the headless layer and records an edit window as the session's text
// area; the services under test write there and window_text() reads it back. TearDown resets the
// session again, so a changed Message_Unit or text area does not reach the next test.
class Windowed_Services : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        engine_session() = Engine_Session{};
        gui::Gui_Start_Headless("");
        gui::WindowOpen("wkesref");
        gui::WEditFile("");
        // Read after WEditFile, so that the current window is the one whose text window_text()
        // returns.
        engine_session().Main_Text_Area = gui::Current_Window();
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        dir = fs::temp_directory_path() / ("kestrel_windowed_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        gui::Gui_End();
        engine_session() = Engine_Session{};
        ::unsetenv("KESTREL");
        fs::remove_all(dir);
    }
    std::string window_text() { return gui::Edit_Text(engine_session().Main_Text_Area); }
};

}  // namespace

// A leading blank in the text becomes the " => " prefix; without it the text stays as given. The
// last argument of Write_Message_Value picks the values: 1 the integer, 2 the real, 3 both joined
// by "and". With four significant digits 1.5 prints as 1.500, but 12346 needs the exponent form
// 0.1235E+05.
TEST_F(Windowed_Services, LinesGoToTheMainWindow) {
    Write_Message("");
    Write_Message(" Cycle");
    Write_Message("=> plain");
    Write_Message_Value(" Count", 12, 0.0f, 1);
    Write_Message_Value(" Both", 7, 1.5f, 3);
    Write_Message_Value("= value", 0, 12346.0f, 2);
    Append_Window_Text("raw   ");
    EXPECT_EQ(window_text(),
              "\r\n => Cycle\r\n=> plain\r\n => Count      12\r\n => Both       7and    1.500\r\n"
              "   = value  0.1235E+05\r\nraw\r\n");
}

TEST_F(Windowed_Services, LogUnitTakesTheLinesDuringASequentialRun) {
    const fs::path log = dir / "run.log";
    ASSERT_EQ(kestrel::core::unit_open(34, log.string(), kestrel::core::Open_Status::Replace,
                                       kestrel::core::Open_Action::Write), 0);
    engine_session().Message_Unit = 34;
    Write_Message(" to the log");
    Write_Message("");
    // The label loses its trailing blanks and the integer fills eight columns, so the 3 follows
    // seven blanks.
    Write_Message_Value(" Count   ", 3, 0.0f, 1);
    Write_Message("   ");
    // Set back before the unit closes, so that no later message is sent to a closed unit.
    engine_session().Message_Unit = 6;
    kestrel::core::unit_close(34);
    EXPECT_EQ(window_text(), "");
    std::ifstream in(log);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // A blank text is a record of two blanks on a unit (an empty line in the window).
    EXPECT_EQ(all, " => to the log\n  \n => Count       3\n  \n");
}

TEST_F(Windowed_Services, StopFileRequests) {
    ::setenv("KESTREL", dir.string().c_str(), 1);
    struct Case { const char* first_line; int expected_cycle; bool box; };
    // Only the first line counts, trimmed but otherwise matched whole and in upper case: the
    // second line written below always holds the finish text, yet four cases keep cycle 4. A
    // finish request moves the cycle one past the limit passed in, 10 + 1 = 11.
    const std::vector<Case> cases = {
        {"   KESTREL FINISH REQUIRED   ", 11, false},
        {"kestrel finish required", 4, false},
        {"KESTREL FINISH REQUIRED now", 4, false},
        {"", 4, false},
        {"KESTREL STOP REQUIRED", 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first_line);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // Check_Stop_Request looks for it.
        std::ofstream(dir / "kestrel.tmp") << c.first_line << "\nKESTREL FINISH REQUIRED\n";
        // The record grows across the cases; counting from its present size leaves out boxes of
        // earlier ones.
        const std::size_t records = gui::Headless_Record().size();
        int cycle = 4;
        Check_Stop_Request(cycle, 10);
        EXPECT_EQ(cycle, c.expected_cycle);
        // The stop request shows the notice and the run goes on.
        int boxes = 0;
        for (std::size_t k = records; k < gui::Headless_Record().size(); ++k) {
            const std::string& r = gui::Headless_Record()[k];
            if (r.find("\"call\":\"WMessageBox\"") == std::string::npos) continue;
            ++boxes;
            EXPECT_NE(r.find("\"title\":\"Stop/Warning Box\",\"text\":\"KESTREL INTERRUPTED\""), std::string::npos) << r;
        }
        EXPECT_EQ(boxes, c.box ? 1 : 0);
    }
    // No file: nothing.
    fs::remove(dir / "kestrel.tmp");
    int cycle = 4;
    Check_Stop_Request(cycle, 10);
    EXPECT_EQ(cycle, 4);
}

TEST_F(Windowed_Services, ErrorBoxTitleAndAnswerlessConsole) {
    Error_Message_Box("bad file");
    Error_Message_Box("bad file", std::string(100, 't'));
    // Starts non-empty, so the check below proves that the call cleared it.
    std::string answer = "x";
    Read_Console_Line(answer);
    EXPECT_TRUE(answer.empty());
    EXPECT_EQ(gui::Last_Box_Button(), 1);
}

TEST(Windowed_ServicesDeathTest, StopBoxThenFailureStatus) {
    // This style runs the test program anew for the child process, which is why the statement
    // builds its own session and window instead of relying on the fixture.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            engine_session() = Engine_Session{};
            gui::Gui_Start_Headless("");
            gui::WindowOpen("wkesref");
            Stop_Warning_Box(" => Error opening file: x.pcr Unit: 1", 1);
        },
        ::testing::ExitedWithCode(Fatal_Stop_Status), "");
}
