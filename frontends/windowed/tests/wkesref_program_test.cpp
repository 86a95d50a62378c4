// SPDX-License-Identifier: GPL-3.0-or-later
// The windowed program on the bundled example (the simulated silicon job):
// the command line, the live plot after each cycle in plot units, the mouse
// zoom and restore, Load, Edit PCR, the directory file, and a fatal stop that
// ends the job but not the program.
#include <cmath>
#include <fstream>

#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/pg.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/testing/headless_run.hpp"
#include "wkesref_fixture.hpp"

namespace kestrel::windowed::test {
namespace {

using Program_Test = Windowed_Fixture;

// The observed intensities of silicon.dat, read from the file itself.
std::vector<double> observed(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    for (int i = 0; i < 6; ++i) std::getline(in, line);
    std::vector<double> y;
    double x, v, s;
    while (in >> x >> v >> s) y.push_back(v);
    return y;
}

std::vector<const gui::Gr_Primitive*> tagged(int pane, const std::string& tag) {
    std::vector<const gui::Gr_Primitive*> out;
    for (const auto& p : gui::Gr_Display_List(gui::Gr_Select_Pane, pane))
        if (p.tag == tag) out.push_back(&p);
    return out;
}

// A command-line job draws the plot after each cycle: the observed set is
// the data file's intensities, the difference is observed minus calculated
// on the baseline y0 = Y_Min - 2 m at every point, the title counts the
// cycles, and every reflection strictly inside the range has its tick.
TEST_F(Program_Test, command_line_job_draws_each_cycle) {
    copy_fixture("silicon.pcr");
    copy_fixture("silicon.dat");
    start("menu 40004\n");
    const std::vector<std::string> args = {"silicon.pcr"};
    Program_Start(args);
    Handle_Command_Line(args);
    const Front_End& fe = front_end();
    ASSERT_TRUE(fe.Pcr_Loaded);
    ASSERT_TRUE(fe.plot.has_data);
    // One drawing per cycle, titled by its cycle.
    std::vector<std::string> titles;
    for (const auto& l : calls("Gr"))
        if (l.find("\"tag\":\"pg_title\"") != std::string::npos) titles.push_back(l);
    ASSERT_GE(titles.size(), 2u);
    EXPECT_NE(titles[0].find("\"text\":\"Cycle:  1     Chi2:"), std::string::npos) << titles[0];
    EXPECT_NE(titles[1].find("\"text\":\"Cycle:  2     Chi2:"), std::string::npos) << titles[1];
    EXPECT_NE(titles[0].find("silicon.dat\""), std::string::npos);
    // After each cycle the observed set starts and ends with the file's values.
    const std::vector<double> y = observed(file("silicon.dat"));
    ASSERT_EQ(y.size(), 2361u);
    int observed_sets = 0;
    for (const auto& l : calls("Gr"))
        if (l.find("\"kind\":\"markers\",\"tag\":\"pg_data\",\"colour\":[255,0,0]") != std::string::npos) {
            ++observed_sets;
            EXPECT_NE(l.find("\"points\":2361,\"first\":[20,158],\"last\":[138,102]"), std::string::npos) << l;
        }
    EXPECT_EQ(observed_sets, static_cast<int>(titles.size()));
    // The pane shows the last drawing.
    const int pane = fe.plot.Plot_Pane;
    const auto data = tagged(pane, "pg_data");
    ASSERT_EQ(data.size(), 3u);
    const Plot_Range& r = fe.plot.range;
    const double y0 = r.Y_Min - 2.0 * r.Y_Margin;
    for (std::size_t i = 0; i < y.size(); ++i) {
        ASSERT_DOUBLE_EQ(data[0]->uy[i], y[i]);
        ASSERT_NEAR(data[2]->uy[i], y[i] - data[1]->uy[i] + y0, 1e-2) << i;
    }
    // The range: the whole pattern (no window given, no excluded region),
    // Y_Min the smallest observed value.
    EXPECT_FLOAT_EQ(r.X_Min, 20.0f);
    EXPECT_FLOAT_EQ(r.X_Max, 138.0f);
    EXPECT_FLOAT_EQ(r.Y_Min, static_cast<float>(*std::min_element(y.begin(), y.end())));
    int inside = 0;
    for (const auto& refl : fe.plot.data.reflections) inside += r.X_Min < refl.x0 && refl.x0 < r.X_Max;
    EXPECT_GT(inside, 10);
    EXPECT_EQ(static_cast<int>(tagged(pane, "pg_line").size()), inside);
    // The banner went to the message pane before the job's own lines.
    const std::string text = pane_text();
    EXPECT_NE(text.find("(Multi_Pattern:  Linux-version)"), std::string::npos);
    EXPECT_LT(text.find("M U L T I -- P A T T E R N"), text.find("=> PCR file code:"));
    Message_Loop();
    Program_End();
}

// Zoom by the mouse: a left drag draws the rubber band in exclusive-or red
// and sets the ranges from the corners in plot units; a click without
// movement changes nothing; the right button restores the full view.
TEST_F(Program_Test, mouse_zoom_and_restore) {
    copy_fixture("silicon.pcr");
    copy_fixture("silicon.dat");
    start("press 102 1 0.3 0.3\nmove 102 0.5 0.6\nrelease 102 1 0.6 0.7\nmenu 40004\n"
          "press 102 1 0.4 0.4\nrelease 102 1 0.4005 0.4\nmenu 40004\n"
          "press 102 3 0.5 0.5\nmenu 40004\n");
    const std::vector<std::string> args = {"silicon.pcr"};
    Program_Start(args);
    Handle_Command_Line(args);
    Front_End& fe = front_end();
    ASSERT_EQ(fe.plot.Plot_Pane, 102);
    const Plot_Range full = fe.plot.range;
    const double ylo = full.Y_Min - 3 * full.Y_Margin, yhi = full.Y_Max + full.Y_Margin;
    auto px = [&](double g) { return full.X_Min + (g - 0.15) / 0.7 * (full.X_Max - full.X_Min); };
    auto py = [&](double g) { return ylo + (g - 0.15) / 0.7 * (yhi - ylo); };
    const std::size_t before = gui::Headless_Record().size();
    Message_Loop();
    const Plot_Range z = fe.plot.range;
    EXPECT_NEAR(z.X_Min, px(0.3), 1e-3);
    EXPECT_NEAR(z.X_Max, px(0.6), 1e-3);
    EXPECT_NEAR(z.Y_Min, py(0.3), 1e-2 * std::abs(py(0.3)));
    EXPECT_NEAR(z.Y_Max, py(0.7), 1e-4 * std::abs(py(0.7)));
    EXPECT_FLOAT_EQ(z.Y_Margin, 0.08f * (z.Y_Max - z.Y_Min));
    // Press, move (erase and draw) and release (erase) in exclusive-or red;
    // then the release rectangle in normal drawing.
    int xor_red = 0, normal_after = 0;
    for (std::size_t i = before; i < gui::Headless_Record().size(); ++i) {
        const std::string& l = gui::Headless_Record()[i];
        if (l.find("\"kind\":\"rectangle\",\"colour\":[255,0,0],\"mode\":\"xor\"") != std::string::npos) ++xor_red;
        if (l == "{\"call\":\"Gr\",\"pane\":102,\"kind\":\"rectangle\",\"colour\":[255,0,0],\"points\":2,\"first\":[0.3,0.3],\"last\":[0.6,0.7]}") ++normal_after;
    }
    EXPECT_EQ(xor_red, 4);
    EXPECT_EQ(normal_after, 1);
    // The redraw shows only the zoomed points' ticks, and the difference
    // without the background (redraw form).
    for (const auto* t : tagged(102, "pg_line")) {
        EXPECT_GE(t->ux[0], z.X_Min - 0.5);
        EXPECT_LE(t->ux[0], z.X_Max + 0.5);
    }
    Message_Loop();  // a click: unchanged
    EXPECT_FLOAT_EQ(fe.plot.range.X_Min, z.X_Min);
    EXPECT_FLOAT_EQ(fe.plot.range.X_Max, z.X_Max);
    Message_Loop();  // the right button: the full view again
    EXPECT_FLOAT_EQ(fe.plot.range.X_Min, full.X_Min);
    EXPECT_FLOAT_EQ(fe.plot.range.X_Max, full.X_Max);
    EXPECT_FLOAT_EQ(fe.plot.range.Y_Max, full.Y_Max);
    Program_End();
}

// The calculated curve is the calculated profile with its background in
// the cycles' drawings and in a redraw after the job (the right button's
// restore): it runs through the observed points, whose mean it meets
// within a small part of the background (without the background it lies
// the background's height under them).
TEST_F(Program_Test, calculated_curve_keeps_its_background_in_a_redraw) {
    copy_fixture("silicon.pcr");
    copy_fixture("silicon.dat");
    start("press 102 3 0.5 0.5\nmenu 40004\n");
    const std::vector<std::string> args = {"silicon.pcr"};
    Program_Start(args);
    Handle_Command_Line(args);
    Front_End& fe = front_end();
    const std::vector<double> y = observed(file("silicon.dat"));
    ASSERT_EQ(y.size(), 2361u);
    double background = 0.0;
    for (float b : fe.plot.data.BK) background += b;
    background /= static_cast<double>(fe.plot.data.BK.size());
    ASSERT_GT(background, 10.0);
    auto mean_residual = [&]() {
        const auto data = tagged(fe.plot.Plot_Pane, "pg_data");
        EXPECT_EQ(data.size(), 3u);
        if (data.size() < 2 || data[1]->uy.size() != y.size()) return 1.0e30;
        double sum = 0.0;
        for (std::size_t i = 0; i < y.size(); ++i) sum += y[i] - data[1]->uy[i];
        return sum / static_cast<double>(y.size());
    };
    EXPECT_LT(std::abs(mean_residual()), 0.1 * background) << "after the last cycle";
    Message_Loop();  // the right button: the full view drawn again
    EXPECT_LT(std::abs(mean_residual()), 0.1 * background) << "after the restore";
    Program_End();
}

// Expose puts the plot's bitmap on the pane again without drawing; resize
// draws it anew at the pane's size.
TEST_F(Program_Test, expose_and_resize) {
    copy_fixture("silicon.pcr");
    copy_fixture("silicon.dat");
    start("expose 102\nmenu 40004\nresize 102\nmenu 40004\n");
    const std::vector<std::string> args = {"silicon.pcr"};
    Program_Start(args);
    Handle_Command_Line(args);
    const int bitmap = front_end().plot.Plot_Bitmap;
    const std::size_t before = gui::Headless_Record().size();
    Message_Loop();
    EXPECT_EQ(gui::Headless_Record().back(), "{\"call\":\"Get_Message\",\"kind\":\"menu\",\"window\":0,\"value1\":40004,\"value2\":0}");
    EXPECT_EQ(gui::Headless_Record()[gui::Headless_Record().size() - 2],
              "{\"call\":\"Gr\",\"pane\":102,\"kind\":\"bitmap\",\"bitmap\":" + std::to_string(bitmap) + "}");
    EXPECT_EQ(front_end().plot.Plot_Bitmap, bitmap);
    EXPECT_EQ(gui::Headless_Record().size(), before + 3);  // expose, the put, the exit
    Message_Loop();
    EXPECT_NE(front_end().plot.Plot_Bitmap, bitmap);
    Program_End();
}

// Run with no control file loaded: the job controller's stop box, then the
// job ends and the window stays: the loop goes on to the next command, and
// a later Load runs a job: the stop ends the job, never the program.
TEST_F(Program_Test, fatal_stop_ends_the_job_not_the_program) {
    copy_fixture("silicon.pcr", "si.new");
    copy_fixture("silicon.dat", "si.dat");
    start("menu 40003\nmenu 40001\nfile " + file("si.new") + "\nmenu 40004\n");
    Program_Start({});
    Message_Loop();
    bool stop_box = false;
    for (const auto& l : calls("WMessageBox"))
        stop_box = stop_box || (l.find("\"title\":\"Stop/Warning Box\"") != std::string::npos &&
                                l.find("Error opening file: .pcr") != std::string::npos);
    EXPECT_TRUE(stop_box) << ::testing::PrintToString(calls("WMessageBox"));
    EXPECT_NE(pane_text().find("=> The job was stopped by the error above"), std::string::npos);
    // The Load after it: si.new copied to si.pcr, its data file found, the job run.
    EXPECT_TRUE(std::filesystem::exists(file("si.pcr")));
    EXPECT_EQ(read_text(file("si.pcr")), read_text(file("si.new")));
    EXPECT_EQ(engine::engine_session().files.Control_Code, file("si"));
    EXPECT_EQ(engine::engine_session().files.Data_Extensions[0], ".dat");
    EXPECT_TRUE(std::filesystem::exists(file("si.prf")) || std::filesystem::exists(file("si.out")));
    EXPECT_TRUE(front_end().plot.has_data);
    Program_End();
}

// A control file whose count of scattering factors (Nsc, the sixth word of
// line 3) is -2147483648, the 32-bit value that is its own magnitude: the
// job is refused naming the line and the value, and the program goes on.
TEST_F(Program_Test, extreme_count_is_refused_with_its_line) {
    std::string pcr = read_text(std::string(KESTREL_REFINE_FIXTURES) + "/silicon.pcr");
    const std::string counts = "   1   5   1  -5   0   0   0";
    ASSERT_NE(pcr.find(counts), std::string::npos);
    pcr.replace(pcr.find(counts), counts.size(), "   1   5   1  -5   0 -2147483648   0");
    write("silicon.pcr", pcr);
    copy_fixture("silicon.dat");
    start("menu 40004\n");
    const std::vector<std::string> args = {"silicon.pcr"};
    Program_Start(args);
    Handle_Command_Line(args);
    const std::string pane = pane_text();
    EXPECT_NE(pane.find("-2147483648"), std::string::npos) << pane;
    EXPECT_NE(pane.find("Please check your input file at line:      3 !"), std::string::npos) << pane;
    EXPECT_FALSE(front_end().plot.has_data);
    Program_End();
}

// A job whose cycles diverge (relaxation factors of 20: every cycle moves
// its parameters 20 times the least-squares step) returns to the window as
// a failure: after the engine's divergence message the pane says that the
// job failed, and the program goes on to its next command.
TEST_F(Program_Test, diverged_job_is_reported_as_failed) {
    std::string pcr = read_text(std::string(KESTREL_REFINE_FIXTURES) + "/silicon.pcr");
    const std::string cycles = "\n 20  0.01  1.00  1.00  1.00  1.00";
    const std::size_t at = pcr.find(cycles);
    ASSERT_NE(at, std::string::npos);
    pcr.replace(at, cycles.size(), "\n 20  0.01 20.00 20.00 20.00 20.00");
    write("silicon.pcr", pcr);
    copy_fixture("silicon.dat");
    start("menu 40004\n");
    const std::vector<std::string> args = {"silicon.pcr"};
    Program_Start(args);
    Handle_Command_Line(args);
    const std::string pane = pane_text();
    const std::size_t divergence = pane.find("Strong DIVERGENCE!!");
    ASSERT_NE(divergence, std::string::npos) << pane;
    const std::size_t failed = pane.find(Job_Failed_Text);
    ASSERT_NE(failed, std::string::npos) << pane;
    EXPECT_GT(failed, divergence);
    EXPECT_EQ(pane.find("=> The job was stopped by the error above"), std::string::npos);
    Message_Loop();
    Program_End();
}

// The stop file after a cycle: with Ls2 = -4 on the first pattern a finish
// request in kestrel.tmp (the working directory's, KESTREL being unset) ends
// the cycles after the first one and the job goes on to its final outputs;
// with Ls2 = 0 the same file is never read and the cycles run on.
TEST_F(Program_Test, stop_file_finish_request_ends_the_cycles) {
    const char* kestrel = std::getenv("KESTREL");
    const std::string old_kestrel = kestrel ? kestrel : "";
    ::unsetenv("KESTREL");
    const std::string flags = "\n   0   0   0   0   0   0   0   0   0   0  10   0   0   0   0   0   0";
    for (const char* ls2 : {"-4", "0"}) {
        SCOPED_TRACE(ls2);
        std::string pcr = read_text(std::string(KESTREL_REFINE_FIXTURES) + "/silicon.pcr");
        const std::size_t at = pcr.find(flags);
        ASSERT_NE(at, std::string::npos);
        std::string line = flags;
        line.replace(1 + 4 * 6, 4, std::string(4 - std::string(ls2).size(), ' ') + ls2);
        pcr.replace(at, flags.size(), line);
        write("silicon.pcr", pcr);
        copy_fixture("silicon.dat");
        write("kestrel.tmp", "   KESTREL FINISH REQUIRED  \n");
        start("menu 40004\n");
        const std::vector<std::string> args = {"silicon.pcr"};
        Program_Start(args);
        Handle_Command_Line(args);
        const std::string pane = pane_text();
        const bool forced = pane.find(" => Termination forced by user at cycle       1") != std::string::npos;
        EXPECT_EQ(forced, std::string(ls2) == "-4") << pane;
        EXPECT_EQ(pane.find(" => Writing results for cycle       2") == std::string::npos, forced) << pane;
        if (forced) {
            EXPECT_NE(pane.find(" => The program proceeds with final calculations"), std::string::npos);
            EXPECT_NE(read_text(file("silicon.out")).find("CPU Time:"), std::string::npos);
        }
        Message_Loop();
        Program_End();
        gui::Gui_End();
    }
    if (kestrel) ::setenv("KESTREL", old_kestrel.c_str(), 1);
}

// A control file named by an absolute path is opened where it is, not
// under the working directory (the name is not prefixed with it).
TEST_F(Program_Test, absolute_command_line_path_kept) {
    std::filesystem::create_directory(file("jobs"));
    std::filesystem::create_directory(file("elsewhere"));
    copy_fixture("silicon.pcr", "jobs/silicon.PCR");
    copy_fixture("silicon.dat", "jobs/silicon.dat");
    std::filesystem::rename(file("jobs/silicon.PCR"), file("jobs/silicon.pcr"));
    std::filesystem::current_path(file("elsewhere"));
    start("menu 40004\n");
    const std::vector<std::string> args = {file("jobs/silicon.PCR")};
    Program_Start(args);
    Handle_Command_Line(args);
    EXPECT_EQ(engine::engine_session().files.Control_Code, file("jobs/silicon"));
    EXPECT_EQ(front_end().Work_Dir, file("jobs") + "/");
    EXPECT_TRUE(calls("WMessageBox").empty()) << calls("WMessageBox").front();
    EXPECT_TRUE(front_end().plot.has_data);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(file("jobs")));
    Message_Loop();
    Program_End();
    // The directory file keeps the working directory and the code for the next start.
    EXPECT_EQ(read_text(file(".kestrel_dir")), file("jobs") + "/\n" + file("jobs/silicon") + "\n");
}

// Edit PCR starts the editor with the control file as one argument (blanks
// and shell characters untouched); a missing editor gets a box naming it.
TEST_F(Program_Test, edit_starts_editor_by_argument_vector) {
    std::vector<std::vector<std::string>> launched;
    int result = 0;
    gui::Set_Command_Hook([&](const std::vector<std::string>& argv, int flags) {
        launched.push_back(argv);
        EXPECT_EQ(flags & gui::Os_Wait, 0);
        return result;
    });
    start("menu 40007\nmenu 40007\nmenu 40004\n");
    Program_Start({});
    front_end().Pcr_Loaded = true;
    engine::engine_session().files.Control_Code = dir() + "/my job;rm x";
    Message_Loop();
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[0], (std::vector<std::string>{"ctlcraft", dir() + "/my job;rm x.pcr"}));
    EXPECT_TRUE(calls("WMessageBox").empty());
    result = -1;
    start("menu 40007\nmenu 40004\n");
    Program_Start({});
    front_end().Pcr_Loaded = true;
    Message_Loop();
    const auto boxes = calls("WMessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("ctlcraft cannot be started"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("\"title\":\"Error Message\""), std::string::npos);
    Program_End();
}

// The status-bar line of each menu item, shown while it is highlighted: the
// Load_Root_Menu record lists the items that have one, in menu order (Edit
// PCR and Sequential have none).
TEST_F(Program_Test, menu_status_lines) {
    start("menu 40004\n");
    Program_Start({});
    Message_Loop();
    const std::vector<std::pair<int, std::string>> expected = {{Cmd_Load, "Load PCR File"},
                                                               {Cmd_Normal, "Normal Operation"},
                                                               {Cmd_Run, "Execute Kestrel Program"},
                                                               {Cmd_Exit, "Quit of the Program"}};
    EXPECT_EQ(testing::Menu_Status_Lines(gui::Headless_Record()), expected);
    EXPECT_EQ(gui::Menu_Item_Status(Cmd_Edit), "");
    EXPECT_EQ(gui::Menu_Item_Status(Cmd_Sequential), "");
    Program_End();
}

// The mode commands check one item each; Edit PCR before any job does nothing.
TEST_F(Program_Test, mode_items_and_edit_before_load) {
    int launched = 0;
    gui::Set_Command_Hook([&](const std::vector<std::string>&, int) { return ++launched, 0; });
    start("menu 40005\nmenu 40007\nmenu 40006\nmenu 40005\nmenu 40004\n");
    Program_Start({});
    Message_Loop();
    EXPECT_EQ(launched, 0);
    EXPECT_EQ(engine::engine_session().files.Sequential_Mode, 1);
    EXPECT_TRUE(gui::Menu_Item_Checked(Cmd_Sequential));
    EXPECT_FALSE(gui::Menu_Item_Checked(Cmd_Normal));
    Program_End();
}

// The dimension file's "shorten" factor sizes the window; a malformed one gives 0.7.
TEST_F(Program_Test, window_size_factor) {
    for (auto [text, width] : {std::pair{"MAXPOINT 1000\nshorten = 0.5\n", 640}, std::pair{"shorten 0.5\n", 896},
                               std::pair{"shorten = x\n", 896}}) {
        write("kestrel.dim", text);
        start("");
        Program_Start({});
        EXPECT_NE(calls("WindowOpen").at(0).find("\"width\":" + std::to_string(width) + ","), std::string::npos) << text;
        Program_End();
    }
}

}  // namespace
}  // namespace kestrel::windowed::test

namespace kestrel::windowed::test {
namespace {

// The command line's control-file and data-file names (the job itself is
// a stand-in): extensions cut only in the four spellings, NPATT or job kind
// 2 and 3 needing no data file, the search order of the usual extensions
// without a second word. A second word is the data file the job reads, as
// kesref takes it: a relative name from the folder the program started in
// (the rows started in "b" or in the scratch folder itself), held from the
// control file's folder, which the job makes current; a name that names no
// file is kept too, so that the job stops on it, never replaced by the
// control file's own data file.
TEST_F(Program_Test, command_line_names) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> files;  // made empty in the scratch directory
        std::string pcr_text;
        std::string code, data, ext;
        bool multi;
        std::string from = {};  // the folder the program starts in
    } cases[] = {
        {{"job.PCR"}, {"job.dat", "job.xys"}, "t\n", "job", "job", ".dat", false},
        {{"job.Pcr"}, {"job.xys"}, "t\n", "job", "job", ".xys", false},
        {{"job.pCr"}, {"job.pCr.dat"}, "t\n", "job.pCr", "job.pCr", ".dat", false},
        {{"\"my job.pcr\""}, {"my job1.int"}, "t\n", "my job", "my job", ".int", false},
        {{"job"}, {}, "t\nNPATT 2\n", "job", "", "", true},
        {{"job"}, {}, "t\n!Job Npr\n  -3 5\n", "job", "job", "", true},
        {{"job"}, {"job.dat"}, "t\n!Job Npr\n  -2 5\n", "job", "job", "", true},  // |-2| here; Load searches
        {{"job", "run.xy"}, {"run.int", "job.dat"}, "t\n", "job", "run", ".xy", false},
        {{"job", "\"run 2\""}, {"run 2.dat"}, "t\n", "job", "run 2", "", false},
        {{"job", "other.xy"}, {"job.uxd"}, "t\n", "job", "other", ".xy", false},
        {{"job", "nosuch"}, {"job.dat"}, "t\n", "job", "nosuch", "", false},
        {{"a/job", "a/new"}, {"a/job.dat", "a/new.dat"}, "t\n", "a/job", "new", "", false},
        {{"a/job", "d/new.dat"}, {"a/job.dat", "d/new.dat"}, "t\n", "a/job", "../d/new", ".dat", false},
        {{"../a/job", "../a/new"}, {"a/job.dat", "a/new.dat"}, "t\n", "a/job", "new", "", false, "b"},
        {{"../a/job", "new.dat"}, {"a/job.dat", "b/new.dat"}, "t\n", "a/job", "../b/new", ".dat", false, "b"},
        {{"job", "/abs/new.dat"}, {"job.dat"}, "t\n", "job", "", ".dat", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : std::string()));
        std::filesystem::current_path(dir());
        for (const auto& e : std::filesystem::directory_iterator(dir())) std::filesystem::remove_all(e.path());
        for (const char* d : {"a", "b", "d"}) std::filesystem::create_directory(file(d));
        for (const auto& f : c.files) write(f, "");
        const std::string code = c.code;
        write(code + ".pcr", c.pcr_text);
        if (!c.from.empty()) std::filesystem::current_path(file(c.from));
        Reset_Front_End();
        engine::engine_session().files = engine::Job_Files{};
        int jobs = 0;
        front_end().run_job = [&](engine::Engine_Job&, bool live) {
            EXPECT_TRUE(live);
            ++jobs;
        };
        start("");
        Program_Start(c.args);
        Handle_Command_Line(c.args);
        const auto& f = engine::engine_session().files;
        EXPECT_EQ(jobs, 1);
        EXPECT_EQ(std::filesystem::path(f.Control_Code).lexically_normal(), std::filesystem::path(file(c.code)));
        // The data code found beside the control file is kept without the
        // directory, as the rewritten control file names it; an absolute
        // one is kept as given.
        EXPECT_EQ(f.Data_Codes[0], c.data.empty() && c.args.size() > 1 ? "/abs/new" : c.data);
        EXPECT_EQ(f.Data_Extensions[0], c.ext);
        EXPECT_EQ(f.Data_File_Given, c.args.size() > 1 && !c.multi);
        EXPECT_EQ(f.Multi_Pattern_Sequence, c.multi);
        EXPECT_TRUE(calls("WMessageBox").empty());
        Program_End();
    }
}

// Load of a control file that cannot be opened: the three boxes, then the
// data-file search; a cancelled data-file selector, like a cancelled
// control-file selector, cancels the Load: no job runs.
TEST_F(Program_Test, load_failures) {
    int jobs = 0;
    start("menu 40001\nfile " + file("gone.pcr") + "\nfile cancel\nmenu 40001\nfile " + file("nodata.pcr") +
          "\nfile cancel\nmenu 40001\nfile cancel\nmenu 40004\n");
    write("nodata.pcr", "title\n! comment\nW_PAT 1\n   1   5\n");
    Program_Start({});
    front_end().run_job = [&](engine::Engine_Job&, bool) { ++jobs; };
    Message_Loop();
    const auto boxes = calls("WMessageBox");
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[0].find("\"text\":\"! error opening the " + file("gone.pcr") + " file !\""), std::string::npos);
    EXPECT_NE(boxes[1].find("\"text\":\"! Error reading the " + file("gone.pcr") + " file !\""), std::string::npos);
    EXPECT_EQ(jobs, 0);
    EXPECT_EQ(front_end().Job_Kind, 1);
    Program_End();
}

}  // namespace
}  // namespace kestrel::windowed::test
