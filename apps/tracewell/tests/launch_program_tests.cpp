// SPDX-License-Identifier: GPL-3.0-or-later
// The launches of the real tracewell under a headless script, with the gui
// layer's launch record (KESTREL_OS_RECORD: every launch written as its
// argument vector, nothing started): a menu row hands a name with blanks
// and shell characters over as one argument, and "Run Kestrel" whose run
// writes no profile file says so and keeps the profile the window shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "program_run.hpp"

namespace kestrel::tracewell {
namespace {

using namespace testing;

class Launch_Program : public Program_Test {
  protected:
    fs::path launches = scratch.path() / "launches.txt";

    // As Program_Test::run, with the launch record on.
    Program_Run run_recorded(const std::vector<std::string>& args, const std::vector<std::string>& script) {
        fs::remove(launches);
        return run(args, script, std::nullopt, {"KESTREL_OS_RECORD=" + launches.string()});
    }
};

TEST_F(Launch_Program, RawpullGetsTheChosenNameWhole) {
    const fs::path chosen = work / "raw $(x) 'a' b.inp";
    std::ofstream(chosen) << "x\n";
    const Program_Run r = run_recorded({}, {"menu 40197", "file " + chosen.string(), "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(lines_of(launches),
              std::vector<std::string>{"{\"call\":\"IOsCommand\",\"argv\":[\"xterm\",\"-e\",\"Rawpull\",\"-fil\",\"" +
                                       chosen.string() + "\"],\"flags\":0}"});
}

TEST_F(Launch_Program, RunKestrelThatWritesNothingKeepsTheWindow) {
    const Job job{"pbso4", "examples/kesref", "pbso4", 3, false, 1};
    ASSERT_TRUE(Run_Kesref_Job(work, job));
    // The profile file of the earlier run stands beside the control file:
    // a run that writes nothing must not load it as its result.
    const Program_Run r = run_recorded({"job.prf"}, {"menu 40135", "file " + (work / "job.pcr").string(), "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<std::string> l = lines_of(launches);
    ASSERT_EQ(l.size(), 1u);
    // The windowed refinement program by kestool's rule: by its path when it
    // is built beside tracewell, else by its name for PATH.
    EXPECT_TRUE(std::regex_search(l[0], std::regex(R"re("argv":\["([^"]*/)?wkesref","job"\])re"))) << l[0];
    // The start-up box (no settings file yet), then the run's two.
    const std::vector<std::string> boxes = r.boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[0].find("No preferences file"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[1].find("wrote no profile file job.prf"), std::string::npos) << boxes[1];
    EXPECT_EQ(boxes[2], "Error loading PRF file ...");
    // The window still shows the profile it had: single mode to the end.
    EXPECT_EQ(r.modes().back(), "single");
}

}  // namespace
}  // namespace kestrel::tracewell

namespace kestrel::tracewell {
namespace {

TEST_F(Launch_Program, AboutShowsTheNameAndVersion) {
    const Program_Run r = run_recorded({}, {"menu 40018", "button 1", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.has("\"text\":\"Tracewell-2006\"")) << r.errors;
    // The version and date texts, each 30 characters, untrimmed.
    const std::string version = std::string("Version: 0.50") + std::string(17, ' ') + "June 2013" + std::string(21, ' ');
    EXPECT_TRUE(r.has("\"text\":\"" + version + "\""));
    // The program's icon: a 32-pixel picture with its drawing in 1288.
    const std::string icon = "{\"call\":\"WDialogPutImage\",\"dialog\":103,\"field\":1288,";
    const auto at = std::find_if(r.record.begin(), r.record.end(),
                                 [&](const std::string& l) { return l.rfind(icon, 0) == 0; });
    ASSERT_NE(at, r.record.end());
    EXPECT_NE(at->find("\"width\":32,\"height\":32,"), std::string::npos) << *at;
    EXPECT_EQ(at->find("\"primitives\":0}"), std::string::npos) << *at;
}

}  // namespace
}  // namespace kestrel::tracewell

namespace kestrel::tracewell {
namespace {

using namespace testing;

// "Edit PIK-file" opens the chosen .pik as "Edit a PCR file" does: in the
// plotter's own editor window with the internal-editor preference (the
// default), the name whole whatever it holds, and nothing launched.
TEST_F(Launch_Program, EditPikFileOpensTheTextEditor) {
    const fs::path src = fs::path(KESTREL_SOURCE_DIR) / "apps/tracewell/tests/data/series/series_010K.xy";
    fs::copy_file(src, work / "one.xy");
    std::ofstream(work / "one.buf") << "one.xy\n";
    const fs::path pik = work / "a run 'x'.pik";
    std::ofstream(pik) << "title\n";
    const Program_Run r = run_recorded({}, {"menu 40015", "file " + (work / "one.buf").string(), "radio 10409",
                                            "button 1", "menu 40095", "menu 40225", "file " + pik.string(),
                                            "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(lines_of(launches).empty());
    EXPECT_TRUE(r.has("\"title\":\"Tracewell text editor\",\"width\":600,\"height\":400"));
    EXPECT_TRUE(r.has("\"call\":\"WEditFile\""));
    EXPECT_TRUE(r.has("/a run 'x'.pik\",\"options\":1"));
}

}  // namespace
}  // namespace kestrel::tracewell
