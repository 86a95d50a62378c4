// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's commands as a user gives them: the real executable under the
// headless backend with a script of menu and tool-bar commands, the record
// of its calls and the files it leaves, in scratch directories under the
// build tree. Every script begins with "timer" (the splash) and ends with the
// main window's close.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/testing/headless_run.hpp"
#include "record_lines.hpp"

#ifdef LATTICEVIEW_EXE

namespace fs = std::filesystem;

namespace {

using namespace kestrel::latticeview::test;

// Rock salt with one hydrogen (so that the H switch has an atom to act on).
constexpr const char* Scene_Text =
    "SPACEG F m -3 m\n"
    "CELL 5.64 5.64 5.64 90 90 90\n"
    "ATOM Na1 Na 0.0 0.0 0.0\n"
    "ATOM Cl1 Cl 0.5 0.5 0.5\n"
    "ATOM H1 H 0.25 0.25 0.25\n"
    "BOND Na1 Cl1 2.5 3.0\n";

constexpr const char* Editing_Message =
    " The file is being edited! Please close the file before saving!";




class LatticeviewCommands : public Viewer_Program_Test {
  protected:
    LatticeviewCommands() : Viewer_Program_Test("cmd_", Scene_Text) {}
};

std::string command(int id) {
    return "\"value1\":" + std::to_string(id) + ",";
}

// A scene whose file holds a line that begins with no keyword (a mistyped
// CELL) is saved without it, and the box after the write says so, naming
// the line; a second Save over the same file names nothing more.
TEST_F(LatticeviewCommands, SaveNamesTheLinesItLeavesOut) {
    std::ofstream(work / "scene.qsc", std::ios::binary) << std::string(Scene_Text) + "CELX 6 6 6 90 90 90\n";
    ASSERT_EQ(run({"scene.qsc"}, {"menu 40004", "menu 40004"}), 0) << result.errors;
    const auto boxes = calls("WMessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(json_text(boxes[0], "text").find("line 7: CELX 6 6 6 90 90 90"), std::string::npos)
        << json_text(boxes[0], "text");
    EXPECT_EQ(slurp(work / "scene.qsc").find("CELX"), std::string::npos);
}

// Save without a file asks for one (and a cancelled selector writes
// nothing); Save writes the current file, which reads back (Reload after
// the change) to the same scene: saved again it gives the same bytes, and
// Save as writes those bytes under the chosen name, which becomes current.
TEST_F(LatticeviewCommands, SaveSaveAsCloseAndReload) {
    ASSERT_EQ(run({}, {"tool 40119", "file cancel"}), 0) << result.errors;
    const auto selector = calls("WSelectFile");
    ASSERT_EQ(selector.size(), 1u);
    EXPECT_EQ(json_text(selector[0], "title"), "Save Latticeview files");
    EXPECT_EQ(json_text(selector[0], "filter"), "Latticeview Input File|*.qsc;*.gni|");

    ASSERT_EQ(run({"scene.qsc"}, {"menu 40004"}), 0) << result.errors;
    const std::string saved = slurp(work / "scene.qsc");
    ASSERT_EQ(saved.rfind("BKG  0.900  0.900  0.900  1.000\n", 0), 0u) << saved;
    EXPECT_NE(saved.find("ATOM H1"), std::string::npos);

    // Read the saved file, save it again, save it as a copy, close with
    // Yes (which saves the copy, now current), then reload the copy.
    const fs::path copy = work / "copy.qsc";
    ASSERT_EQ(run({"scene.qsc"}, {"tool 40119", "tool 40120", "file " + copy.string(), "menu 40006",
                                  "box 1", "tool 40118"}),
              0)
        << result.errors;
    EXPECT_EQ(slurp(work / "scene.qsc"), saved);
    EXPECT_EQ(slurp(copy), saved);
    const auto renamed = calls(event(command(40120)), "WDialogPutString");
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(json_text(renamed[0], "text"), copy.string());
    EXPECT_TRUE(calls("WMessageBox").size() == 1 &&
                json_text(calls("WMessageBox")[0], "text") == "Do you want to save the changes ?");
    // Close empties the scene: its frame calls no list, not even the cell
    // edges and the axes; Reload of the (current) copy brings the cell, the
    // axes, the atoms and the bonds back.
    const auto closed = calls(event(command(40006)), "Gl_End_Frame");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(json_ints(closed[0], "calls").size(), 0u) << closed[0];
    const auto reloaded = calls(event(command(40118)), "Gl_End_Frame");
    ASSERT_EQ(reloaded.size(), 1u);
    EXPECT_EQ(json_ints(reloaded[0], "calls").size(), 4u) << reloaded[0];
    // The status line (the dialogs are filled in the same event).
    std::vector<std::string> status;
    for (const auto& l : calls(event(command(40118)), "WDialogPutString"))
        if (l.find("\"dialog\":101,\"field\":1006,") != std::string::npos) status.push_back(l);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(json_text(status.back(), "text"), copy.string());

    // Close answered No writes nothing; the file, unchanged, is still the
    // current one, and Reload brings its scene back. Without a file Close
    // does nothing.
    std::ofstream(work / "scene.qsc", std::ios::binary) << Scene_Text;
    ASSERT_EQ(run({"scene.qsc"}, {"menu 40006", "box 2", "tool 40118"}), 0) << result.errors;
    EXPECT_EQ(slurp(work / "scene.qsc"), Scene_Text);
    const auto closed_unsaved = calls(event(command(40006)), "Gl_End_Frame");
    ASSERT_EQ(closed_unsaved.size(), 1u);
    EXPECT_EQ(json_ints(closed_unsaved[0], "calls").size(), 0u) << closed_unsaved[0];
    const auto reloaded_unchanged = calls(event(command(40118)), "Gl_End_Frame");
    ASSERT_EQ(reloaded_unchanged.size(), 1u);
    EXPECT_EQ(json_ints(reloaded_unchanged[0], "calls").size(), 4u) << reloaded_unchanged[0];
    ASSERT_EQ(run({}, {"menu 40006"}), 0) << result.errors;
    EXPECT_TRUE(calls("WMessageBox").empty());
}

// A scene read from a structure file (gni) is never written over it: Save
// asks for a name, proposing the gni's name with ".qsc"; a cancelled
// selector writes nothing, a confirmed one writes the scene there, and the
// gni keeps its bytes either way. Close answered Yes asks the same.
TEST_F(LatticeviewCommands, SaveOfAStructureFileAsksForASceneName) {
    const std::string gni = "TITLE NaCl\nRADIATION X-rays\nWAVE 1.5406\nCELL 5.64 5.64 5.64 90 90 90\n"
                            "SPGR F m -3 m\nATOM Na1 Na 0 0 0 0.5 1.0\nATOM Cl1 Cl 0.5 0.5 0.5 0.5 1.0\n";
    std::ofstream(work / "nacl.gni", std::ios::binary) << gni;
    const fs::path qsc = work / "nacl.qsc";
    ASSERT_EQ(run({"nacl.gni"}, {"menu 40004", "file cancel", "tool 40119", "file " + qsc.string()}), 0)
        << result.errors;
    EXPECT_EQ(slurp(work / "nacl.gni"), gni);
    const auto selector = calls("WSelectFile");
    ASSERT_EQ(selector.size(), 2u);
    for (const std::string& line : selector) {
        EXPECT_EQ(json_text(line, "title"), "Save Latticeview files");
        EXPECT_EQ(fs::path(json_text(line, "start")).filename(), "nacl.qsc") << line;
    }
    const std::string written = slurp(qsc);
    EXPECT_NE(written.find("ATOM Na1"), std::string::npos) << written;
    EXPECT_NE(written.find("BKG"), std::string::npos) << written;

    fs::remove(qsc);
    ASSERT_EQ(run({"nacl.gni"}, {"menu 40006", "box 1", "file cancel"}), 0) << result.errors;
    EXPECT_EQ(slurp(work / "nacl.gni"), gni);
    EXPECT_EQ(calls("WSelectFile").size(), 1u);
    EXPECT_FALSE(fs::exists(qsc));
}

// Edit opens the scene file in an editor child; Save is refused with the
// writer's message while it is open (the file unchanged), a second Edit
// opens nothing; closing the child lets Save write.
TEST_F(LatticeviewCommands, EditorChildHoldsTheSceneAndBlocksSave) {
    ASSERT_EQ(
        run({"scene.qsc"}, {"tool 40121", "tool 40119", "tool 40121", "menu 40005",
                            "file " + (work / "other.qsc").string(), "close 1", "tool 40119"}),
        0)
        << result.errors;
    const auto children = calls("WindowOpenChild");
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(json_text(children[0], "title"), "Edition of file: scene.qsc");
    const auto editor = calls("WEditFile");
    ASSERT_EQ(editor.size(), 1u);
    EXPECT_EQ(json_text(editor[0], "file"), "scene.qsc");
    EXPECT_NE(editor[0].find("\"length\":" + std::to_string(std::string(Scene_Text).size())),
              std::string::npos)
        << editor[0];
    const auto boxes = calls("WMessageBox");
    ASSERT_EQ(boxes.size(), 2u);
    // Save and Save as (to another name) both refused while the editor is open.
    for (const auto& b : boxes) EXPECT_EQ(json_text(b, "text"), Editing_Message);
    EXPECT_EQ(calls("WindowCloseChild").size(), 1u);
    // The last Save writes the current file, which Save as made other.qsc.
    EXPECT_EQ(slurp(work / "other.qsc").rfind("BKG", 0), 0u);
    EXPECT_EQ(slurp(work / "scene.qsc"), Scene_Text);
}

// Export under the headless backend, which draws no pixels: the selector's
// title and filter, then no file and a status text saying why; the current
// file stays, so Save still writes the scene file.
TEST_F(LatticeviewCommands, HeadlessExportIsRefusedWithAStatusText) {
    const fs::path picture = work / "picture.bmp";
    ASSERT_EQ(run({"scene.qsc"}, {"menu 40028", "file " + picture.string(), "menu 40004"}), 0)
        << result.errors;
    const auto selector = calls("WSelectFile");
    ASSERT_EQ(selector.size(), 1u);
    EXPECT_EQ(json_text(selector[0], "title"), "Save as Bitmap");
    EXPECT_EQ(json_text(selector[0], "filter"), "Bitmap file|*.bmp|");
    EXPECT_FALSE(fs::exists(picture));
    const auto status = calls(event(command(40028)), "WDialogPutString");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(json_text(status[0], "text").rfind(" Export Graphics failed: ", 0), 0u) << status[0];
    EXPECT_EQ(slurp(work / "scene.qsc").rfind("BKG", 0), 0u);
}

// Each show and hide switch: the cell's and the axes' lists leave and
// re-enter the frame's calls; the atom and bond master lists are compiled
// without or with their objects' lists (the H switch drops one of three);
// multiple cells call the edges once per cell of the box (-0.15 .. 1.15:
// trunc gives 0 .. 1, one cell) and single cell once.
TEST_F(LatticeviewCommands, ShowAndHideSwitchesChangeTheRecordedLists) {
    ASSERT_EQ(
        run({"scene.qsc"}, {"tool 40103", "tool 40104", "tool 40107", "tool 40105", "tool 40106",
                            "tool 40110", "tool 40111", "tool 40116", "tool 40109", "tool 40112",
                            "tool 40102", "tool 40114", "tool 40113"}),
        0)
        << result.errors;
    const auto frame_calls = [&](int id) {
        const auto f = calls(event(command(id)), "Gl_End_Frame");
        return f.size() == 1 ? json_ints(f[0], "calls") : std::vector<int>{};
    };
    const auto master = [&](int id) {
        const auto l = calls(event(command(id)), "Gl_End_List");
        return l.empty() ? std::vector<int>{-1} : json_ints(l.back(), "calls");
    };
    const std::vector<int> full = frame_calls(40104);
    ASSERT_EQ(full.size(), 4u);
    EXPECT_EQ(frame_calls(40103), (std::vector<int>{full[1], full[2], full[3]}));
    EXPECT_EQ(frame_calls(40107), (std::vector<int>{full[0], full[2], full[3]}));
    EXPECT_EQ(frame_calls(40105), full);
    EXPECT_TRUE(master(40106).empty());
    EXPECT_EQ(master(40110).size(), 3u);
    EXPECT_EQ(master(40111).size(), 2u);
    EXPECT_EQ(master(40116).size(), 3u);
    EXPECT_TRUE(master(40109).empty());
    EXPECT_EQ(master(40112).size(), 1u);
    EXPECT_EQ(frame_calls(40102), full);
    // The moment switches change nothing in a scene without magnetic atoms.
    EXPECT_EQ(frame_calls(40114), full);
    EXPECT_EQ(frame_calls(40113), full);
}

// The colours: the chooser's 0..255 over 256 (255 -> 0.99609375, 128 ->
// 0.5), the background's alpha 1; the cell colour is saved on the CELL line.
TEST_F(LatticeviewCommands, ColourChoosersSetBackgroundAndCell) {
    ASSERT_EQ(run({"scene.qsc"}, {"tool 40108", "colour 255 128 0", "tool 40101", "colour 0 64 192",
                                  "tool 40108", "colour cancel", "menu 40004"}),
              0)
        << result.errors;
    const auto f = calls(event(command(40108), 1), "Gl_End_Frame");
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NE(f[0].find("\"background\":[0.996094,0.5,0,1]"), std::string::npos) << f[0];
    const std::string saved = slurp(work / "scene.qsc");
    EXPECT_EQ(saved.rfind("BKG  0.996  0.500  0.000  1.000\n", 0), 0u) << saved;
    EXPECT_NE(saved.find(" COLOR  0.000  0.250  0.750  1.000"), std::string::npos) << saved;
}

// Manual opens the suite's Html/latticeview.html through xdg-open by
// argument vector (the launch recorded, not made); without KESTREL nothing.
// About shows its box; the magnetic list is written in a private temporary
// directory, never in the working folder, and shown in a read-only child
// titled as the list; New only redraws.
TEST_F(LatticeviewCommands, ManualAboutListAndNew) {
    fs::create_directories(work / "suite" / "Html");
    std::ofstream(work / "suite" / "Html" / "latticeview.html") << "<html></html>\n";
    const fs::path os_record = root / "os.txt";
    ASSERT_EQ(
        run({"scene.qsc"}, {"menu 40024", "menu 40009", "menu 40017", "close 1", "menu 40002"},
            {"KESTREL=" + (work / "suite").string(), "KESTREL_OS_RECORD=" + os_record.string()}),
        0)
        << result.errors;
    const std::string help = (work / "suite" / "Html" / "latticeview.html").string();
    ASSERT_EQ(calls("WHelpFile").size(), 1u);
    EXPECT_EQ(json_text(calls("WHelpFile")[0], "file"), help);
    EXPECT_NE(slurp(os_record).find("\"argv\":[\"xdg-open\",\"" + help + "\"]"), std::string::npos)
        << slurp(os_record);
    // About shows dialog 108; no message box.
    EXPECT_TRUE(calls("WMessageBox").empty());
    const auto shown = calls("WDialogShow");
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                            [](const std::string& l) { return l.find("\"dialog\":108") != std::string::npos; }));
    const auto child = calls("WindowOpenChild");
    ASSERT_EQ(child.size(), 1u);
    EXPECT_EQ(json_text(child[0], "title"), "Latticeview Magnetic list");
    const auto editor = calls("WEditFile");
    ASSERT_EQ(editor.size(), 1u);
    const fs::path list = json_text(editor[0], "file");
    EXPECT_EQ(list.filename(), "temp.dat");
    EXPECT_NE(list.parent_path(), work);
    EXPECT_NE(editor[0].find("\"options\":2"), std::string::npos);
    EXPECT_FALSE(fs::exists(work / "temp.dat"));
    // The private directory goes with the program.
    EXPECT_FALSE(fs::exists(list.parent_path()));
    EXPECT_EQ(calls(event(command(40002)), "Gl_End_Frame").size(), 1u);

    ASSERT_EQ(run({"scene.qsc"}, {"menu 40024"}), 0) << result.errors;
    EXPECT_TRUE(calls("WHelpFile").empty());
}

}  // namespace

#endif  // LATTICEVIEW_EXE
