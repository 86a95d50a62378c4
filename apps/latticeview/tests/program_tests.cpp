// SPDX-License-Identifier: GPL-3.0-or-later
// latticeview as a user runs it: the real executable under the headless
// backend, a script of user actions and the record of its calls, in scratch
// directories under the build tree. Every script begins with "timer", which
// ends the splash's two seconds, and ends with the main window's close.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/gui/os.hpp"
#include "kestrel/testing/headless_run.hpp"
#include "bcc_af_listing.hpp"
#include "record_lines.hpp"

#ifdef LATTICEVIEW_EXE

namespace fs = std::filesystem;
using kestrel::gui::Json_String;

namespace {

using namespace kestrel::latticeview::test;

// Rock salt, a = 5.64 A: Na on the origin, Cl at the body centre, every
// Na-Cl contact (a/2 = 2.82 A) a bond.
constexpr const char* Nacl_Scene =
    "TITLE NaCl\n"
    "SPACEG F m -3 m\n"
    "CELL 5.64 5.64 5.64 90 90 90\n"
    "BOX -0.15 1.15 -0.15 1.15 -0.15 1.15\n"
    "ATOM Na1 Na 0.0 0.0 0.0\n"
    "ATOM Cl1 Cl 0.5 0.5 0.5\n"
    "BOND Na1 Cl1 2.5 3.0\n";



class LatticeviewProgram : public ::testing::Test {
protected:
    fs::path root, work;
    kestrel::testing::Headless_Run result;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::path(LATTICEVIEW_SCRATCH) / (std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(root);
        work = root / "work";
        fs::create_directories(work);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(root);
    }
    void write(const std::string& name, const std::string& text) const { std::ofstream(work / name) << text; }
    int run(const std::vector<std::string>& args, std::vector<std::string> script) {
        script.insert(script.begin(), "timer");
        script.push_back("close 0");
        result = kestrel::testing::Run_Headless(LATTICEVIEW_EXE, root, work, {}, args, script, true);
        return result.status;
    }
    // The record's lines from the first that contains marker on.
    std::vector<std::string> after(const std::string& marker) const {
        auto it = std::find_if(result.record.begin(), result.record.end(),
                               [&](const std::string& l) { return l.find(marker) != std::string::npos; });
        return {it, result.record.end()};
    }
    // The texts written into the status line, in order.
    static std::vector<std::string> statuses(const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        const std::string head = "{\"call\":\"WDialogPutString\",\"dialog\":101,\"field\":1006,";
        for (const auto& l : lines)
            if (l.rfind(head, 0) == 0) out.push_back(json_text(l, "text"));
        return out;
    }
    // The frames drawn (the GUI layer's record of each frame ended, with its
    // viewport, orthographic volume and the scene's matrix).
    std::vector<std::string> frames(const std::vector<std::string>& lines) const {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.find("\"call\":\"Gl_End_Frame\"") != std::string::npos) out.push_back(l);
        return out;
    }
    bool has(const std::string& line) const {
        return std::find(result.record.begin(), result.record.end(), line) != result.record.end();
    }
};

// The command line: ".qsc" appended unless ".qsc" or ".gni" occurs anywhere
// in the name in any case; a double quote at either end removed.
TEST_F(LatticeviewProgram, CommandLineNamesTheSceneFile) {
    struct Case {
        std::string argument, file;
    };
    const std::vector<Case> cases = {
        {"nacl", "nacl.qsc"},         {"NaCl.QSC", "NaCl.QSC"},       {"phase.gni", "phase.gni"},
        {"x.Gni", "x.Gni"},           {"old.qsc.bak", "old.qsc.bak"}, {"\"my scene\"", "my scene.qsc"},
        {"\"quoted.qsc\"", "quoted.qsc"},
    };
    for (const Case& c : cases) {
        write(c.file, Nacl_Scene);
        ASSERT_EQ(run({c.argument}, {}), 0) << c.argument << ": " << result.errors;
        EXPECT_EQ(statuses(result.record), std::vector<std::string>{c.file}) << c.argument;
    }
    // Without an argument the window opens empty, the status line blank.
    ASSERT_EQ(run({}, {}), 0) << result.errors;
    EXPECT_TRUE(statuses(result.record).empty());
}

// The window as the user sees it: title, menu, both tool bars, the client
// dialog, the splash centred on the 1280 x 1024 display for two seconds.
TEST_F(LatticeviewProgram, MainWindowAndSplash) {
    ASSERT_EQ(run({}, {}), 0) << result.errors;
    EXPECT_TRUE(has("{\"call\":\"WindowOpen\",\"window\":0,\"title\":\"Latticeview Ver-2.0\",\"width\":0,"
                    "\"height\":0,\"flags\":0,\"x\":-1,\"y\":-1,\"menu\":30001,\"tool_bar\":30102}"));
    EXPECT_TRUE(has("{\"call\":\"Load_Tool_Bar\",\"slot\":4,\"tool_bar\":30101}"));
    EXPECT_TRUE(has("{\"call\":\"Window_Dialog_Client\",\"window\":0,\"dialog\":101}"));
    EXPECT_TRUE(has("{\"call\":\"WMenuSetState\",\"item\":40018,\"kind\":\"enabled\",\"value\":\"disabled\"}"));
    // (1280 - 483) / 2 = 398, (1024 - 427) / 2 + 42 = 340.
    EXPECT_TRUE(has("{\"call\":\"WDialogShow\",\"dialog\":119,\"x\":398,\"y\":340,\"focus\":0,\"mode\":\"modeless\"}"));
    EXPECT_TRUE(has("{\"call\":\"Start_Timer\",\"timer\":1,\"interval\":2000}"));
    const auto later = after("\"call\":\"timer\",\"timer\":1");
    ASSERT_FALSE(later.empty());
    EXPECT_NE(std::find(later.begin(), later.end(), "{\"call\":\"WDialogUnload\",\"dialog\":119}"), later.end());
}

// A file that cannot be read: the status line names it, the program goes
// on; opened over a scene, it leaves the scene's lists as they were.
TEST_F(LatticeviewProgram, UnreadableFileIsNamedInTheStatusLine) {
    ASSERT_EQ(run({"missing.qsc"}, {"tool 40118"}), 0) << result.errors;
    auto s = statuses(result.record);
    ASSERT_FALSE(s.empty());
    EXPECT_NE(s.front(), "missing.qsc");
    EXPECT_NE(s.front().find("missing.qsc"), std::string::npos) << s.front();
    write("nacl.qsc", Nacl_Scene);
    ASSERT_EQ(run({"nacl"}, {"menu 40003", "file " + (work / "gone.qsc").string()}), 0) << result.errors;
    s = statuses(result.record);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NE(s[1].find("gone.qsc"), std::string::npos) << s[1];
    const auto later = after("\"call\":\"WSelectFile\"");
    EXPECT_TRUE(std::none_of(later.begin(), later.end(),
                             [](const std::string& l) { return l.find("\"call\":\"Gl_End_List\"") != std::string::npos; }));
    const auto f = frames(later);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(json_numbers(f[0], "calls"), json_numbers(frames(result.record).front(), "calls"));
}

// A scene with an ATOM line that cannot be read: the status line says so
// and keeps saying it (the file name does not replace it in the same step,
// nor does the frame drawn after the read); the next command (here the
// box of continuous reading) writes the status line anew.
TEST_F(LatticeviewProgram, ReadWarningStaysInTheStatusLineUntilTheNextCommand) {
    write("nacl.qsc", std::string(Nacl_Scene) + "ATOM Bad Na 0.25 x 0.25\n");
    const std::string warning = "nacl.qsc, line 8: an ATOM line whose coordinates cannot be read; line skipped";
    ASSERT_EQ(run({"nacl"}, {"expose 0"}), 0) << result.errors;
    EXPECT_EQ(statuses(result.record), std::vector<std::string>{warning});
    ASSERT_EQ(run({"nacl"}, {"check 1208 1", "field 1208 101"}), 0) << result.errors;
    EXPECT_EQ(statuses(result.record), (std::vector<std::string>{warning, "READ CONTINUOUS"}));
    // Reload of the file mended: its name again.
    write("nacl.qsc", Nacl_Scene);
    ASSERT_EQ(run({"nacl"}, {"menu 40003", "file " + (work / "nacl.qsc").string()}), 0) << result.errors;
    const auto s = statuses(result.record);
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.back(), (work / "nacl.qsc").string());
}

// Scene values that do not read, or that their field of the scene file
// cannot hold, are passed over and each is named with its line in the
// status text; Save then writes what is shown, which reads back without a
// note (read again by the program).
TEST_F(LatticeviewProgram, ValuesPassedOverAreNamedWithTheirLine) {
    const std::string block = "{\nLATTICE P\nK 0 0 0\nSYMM x,y,z\nMSYM u,v,w,0.0\nMATOM Fe1 Fe 0 0 0\n";
    struct Case {
        std::string lines, note, absent;
        bool kept = false;  // the value stays in the saved file, named again when it is read back
    };
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string b = block;
        b.replace(b.find(from), from.size(), to);
        return b;
    };
    const std::vector<Case> cases = {
        {"VIEW abc 0 0\n", "line 8: a VIEW whose values cannot be read; the view is kept", "abc"},
        {"ATOM K1 K 0.25 0.25 0.25 COLOR nan 0 0 1\n",
         "line 8: a COLOR whose four values cannot be read or do not fit their fields F6.3; the colour before is used",
         "nan"},
        {"ATOM K1 K 0.25 0.25 0.25 RADIUS 1234567\n",
         "line 8: a RADIUS that cannot be read or does not fit its field F6.3; the radius before is used", "*"},
        {"BOND Na1 K1 0.0 99999999\n", "line 8: a BOND distance that does not fit its field F7.3; line skipped", "*"},
        {"ATOM K1 K 0.25 123456 0.25\n",
         "line 8: the atom K1 has a coordinate that does not fit its field F9.5; line skipped", "K1"},
        {block + "SKP 1 1 1.2.3 0 0 0 0 0 0\n}\n", "line 14: an SKP row whose numbers cannot be read; row skipped",
         "1.2.3"},
        {with("K 0 0 0\n", "K 0 0 0.2x\n") + "SKP 1 1 1 0 0 0 0 0 0\n}\n",
         "line 10: a k vector whose three values cannot be read; the vector and its moments are left out; "
         "nacl.qsc, line 14: an SKP row naming k vector 1 and operator set 1 (its block has 0 and 1); row skipped",
         "0.2x"},
        {with("MATOM Fe1 Fe 0 0 0\n", "MATOM Fe1 Fe 0 0 0 ENVELOP ENVELOPCOL +\n") + "SKP 1 1 1 0 0 0 0 0 0\n}\n",
         "line 13: an ENVELOPCOL whose four values cannot be read; the default colour is used", "ENVELOPCOL +"},
        {with("MSYM u,v,w,0.0\n", "MSYM u,v,w,0.0.0\n") + "SKP 1 1 1 0 0 0 0 0 0\n}\n",
         "line 12: an MSYM whose magnetic part or phase cannot be read; its moments are left out", "", true},
        {block + "}\n", "line 13: a MATOM line without SKP rows; the magnetic atom Fe1 has no moment and is left out",
         "MATOM"},
        {block, "line 13: a MATOM line without SKP rows; the magnetic atom Fe1 has no moment and is left out", "MATOM"},
        {block + "MATOM Fe2 Fe 0 x 0\nSKP 1 1 5 0 0 0 0 0 0\n}\n",
         "line 14: an ATOM line whose coordinates cannot be read; line skipped; nacl.qsc, line 13: a MATOM line "
         "without SKP rows; the magnetic atom Fe1 has no moment and is left out",
         "MATOM"},
        {"POLY\n", "line 8: a POLY line without a label that can be read; line skipped", "POLY"},
        {"POLY Na1 EDGE EDGECOL 1 x\n", "line 8: an EDGECOL whose three values cannot be read; the edges are black",
         "EDGECOL 1 x"},
        {"SPACEG Xyz 12\n", "line 8: the space group \"Xyz 12\" is not known; the group P 1 is used", "Xyz"},
        {"GENR x,y,q\n", "line 8: a GENR operator that cannot be read; the operator is left out", "x,y,q"},
        {with("LATTICE P\n", "LATTICE Q\n") + "SKP 1 1 1 0 0 0 0 0 0\n}\n",
         "line 9: the magnetic lattice Q is not known; no centring is used", "", true},
        {with("SYMM x,y,z\n", "SYMM x,y,q\n") + "SKP 1 1 1 0 0 0 0 0 0\n}\n",
         "line 11: a SYMM operator that cannot be read; the positions it makes are wrong", "", true},
        {block + "SKP 2 1 1 0 0 0 0 0 0\n}\n",
         "line 14: an SKP row naming k vector 2 and operator set 1 (its block has 1 and 1); row skipped", "SKP   2"},
        {"{\nLATTICE P\nK 0 0 0\n1 x,y,z,+1 mx,my,mz\n2 -x,-y\nMATOM Fe1 Fe 0 0 0\nSKP 1 1 1 0 0 0 0 0 0\n}\n",
         "line 12: an operator line without its number, operator and magnetic part; line skipped", "-x,-y"},
        {"{\nLATTICE P\nK 0 0 0\n1 x,y,z,+1 mx,my,mz\n2 -x,-y,q,+1 mx,my,mz\nMATOM Fe1 Fe 0 0 0\n"
         "SKP 1 1 1 0 0 0 0 0 0\n}\n",
         "line 12: an operator that cannot be read; the positions it makes are wrong", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        write("nacl.qsc", std::string(Nacl_Scene) + c.lines);
        ASSERT_EQ(run({"nacl"}, {"expose 0", "menu 40004"}), 0) << result.errors;
        EXPECT_EQ(statuses(result.record), std::vector<std::string>{"nacl.qsc, " + c.note});
        std::ifstream in(work / "nacl.qsc");
        const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!c.kept) EXPECT_EQ(saved.find(c.absent), std::string::npos) << saved;
        EXPECT_NE(saved.find("ATOM Cl1"), std::string::npos) << saved;
        ASSERT_EQ(run({"nacl"}, {"expose 0"}), 0) << result.errors;
        if (!c.kept) EXPECT_EQ(statuses(result.record), std::vector<std::string>{"nacl.qsc"});
    }
}

// The round trip a user makes: open a scene, change it with the menu, Save;
// open the saved file, Save as another name. The second file has the same
// bytes as the first, and the scene read back draws the same: the last
// frame (background, volume) and every list it reaches hold what they held
// for the scene that was saved. The scenes: every keyword of a crystal
// with the cell coloured and hidden from the menu; a molecule (atoms kept as
// given, no cell or axes) with its bonds hidden; a magnetic block in the
// listing form without ATOM lines (the group from its operators, the spheres
// from its MATOM lines); the body-centred antiferromagnet with its moment
// arrows starting at their atom and hidden from the menu; the magnetic
// fixtures (a helix with envelope and edges, LATTICE -P, two blocks, SPHERICAL
// components).
TEST_F(LatticeviewProgram, SavedSceneOpensAsTheSceneThatWasSaved) {
    struct Case {
        std::string name, text;
        std::vector<std::string> actions;
        std::string expected;  // the saved text, when given
    };
    const auto padded = [](std::string t, std::size_t width) { return t.append(width - t.size(), ' '); };
    // The antiferromagnet saved, line by line from the writer's formats: the
    // default background; the cell (a,6F10.4,a,4F7.3,2a) in its grey; the
    // box (a,6F8.3); the identity view; the group the block's lines leave
    // (P 1); ARROW_DISP; the sphere of Cr1 (3a,3F9.5,a,F6.3,a) with Cr's
    // table radius; the magnetic block with the 80-character operator
    // texts, the MATOM line (3a,3F9.5,a,F5.2,2a) hidden, and its SKP row
    // (a,2I3,7F9.3,a,4F6.3) in Cr's table colour.
    const std::string moments_saved =
        "BKG  0.900  0.900  0.900  1.000\n"
        "CELL     3.0000    3.0000    3.0000   90.0000   90.0000   90.0000 COLOR  0.500  0.500  0.500  1.000" +
        std::string(19, ' ') +
        "\n"
        "BOX  -0.100   1.100  -0.100   1.100  -0.100   0.600\n"
        "ROTAX     0.000  0.00000  0.00000  0.00000\n"
        "SPACEG " + padded("P 1", 20) + "\n"
        "ARROW_DISP\n"
        "ATOM Cr1       Cr  0.00000  0.00000  0.00000 RADIUS 0.750" + std::string(10, ' ') + "\n"
        "{\n"
        "LATTICE I\n"
        "K   1.0000  0.0000  0.0000\n"
        "SYMM " + padded("x,y,z", 80) + "\n"
        "MSYM " + padded("u,v,w,0.0", 80) + "\n"
        "MATOM Cr1       Cr  0.00000  0.00000  0.00000 SCALE  0.50" + std::string(6, ' ') + " NODISPLAY\n"
        "SKP   1  1    0.000    0.000    2.000    0.000    0.000    0.000    0.000 COLOR  0.180 0.450 0.870 1.000\n"
        "}\n";
    const auto fixture = [](const std::string& name) {
        std::ifstream in(std::string(LATTICEVIEW_DATA) + "/" + name);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::vector<Case> cases = {
        {"crystal",
         "BKG 1 1 0.8 1\nCELL 5.0(1) 6 7 90 95 90 MULTIPLE\nBOX -0.1 1.1 -0.2 1.2 -0.1 0.9\nROTXYZ 30 20 10\n"
         "SPACEG P 21/c\nATOM Fe1 Fe 0.1234(5) 0.25 0.5 COLOR 1 0 0 1 RADIUS 1.2 NODISPLAY\n"
         "ATOM O1 O 0.3 0.1 0.2\nBOND Fe1 O1 1.8 2.2\nCONN Fe O 0 2.4 RADIUS 0.2 COLOR 0 1 0 1\n"
         "POLY Fe1 EDGE EDGECOL 0 0 1 RADIUS 2 COLOR 0 0 1 0.5\n",
         {"tool 40101", "colour 255 0 0", "tool 40103"}},
        {"molecule",
         "MOLECULE\nCELL 5 6 7 90 95 90\nSPACEG P 21/c\nATOM C1 C 1.2 -0.3 0.5\nATOM C2 C 1.4 -0.1 0.6\n"
         "CONN C C 1.0 1.6\n",
         {"tool 40109"}},
        {"operator listing",
         "CELL 4 4 6 90 90 90\n{\nK 0 0 0.5\n1 x,y,z,+1 mx,my,mz\n"
         "2 -x,-y,z,+1 -mx,-my,mz\n3 -x,-y,-z,+1 1\nMATOM Fe1 Fe 0.1 0.2 0.3\nSKP 1 1 1 0 0.5 0 0 0 0\n}\n",
         {}},
        {"moments", "ARROW_DISP\n" + fixture("magnetic/bcc_af.qsc"), {"tool 40114"}, moments_saved},
        {"helix", fixture("magnetic/helix.qsc"), {}},
        {"centrosymmetric", fixture("magnetic/centro.qsc"), {}},
        {"two phases", fixture("magnetic/engine_two_phases.qsc"), {}},
        {"monoclinic", fixture("magnetic/monoclinic.qsc"), {}},
    };
    // What the last frame draws: its own values and, for each list it calls
    // in order, the list's last content (its name and generation aside) with
    // the lists that one calls expanded in turn, so that scenes whose lists
    // were made in another order compare by what they draw.
    const auto drawn = [this]() {
        std::map<int, std::string> lists;
        std::string frame;
        for (const auto& l : result.record) {
            if (l.rfind("{\"call\":\"Gl_End_List\",\"list\":", 0) == 0)
                lists[std::stoi(l.substr(29))] = l.substr(l.find(",\"commands\""));
            else if (l.find("\"call\":\"Gl_End_Frame\"") != std::string::npos)
                frame = l;
        }
        std::function<std::string(int, int)> expand = [&](int list, int depth) -> std::string {
            const auto it = lists.find(list);
            if (it == lists.end() || depth > 20) return "?";
            std::string out = "(" + it->second.substr(0, it->second.find(",\"calls\""));
            for (const double called : json_numbers(it->second, "calls")) out += expand(static_cast<int>(called), depth + 1);
            return out + ")";
        };
        if (frame.empty()) return frame;
        std::string out = frame.substr(frame.find("\"viewport\""), frame.find(",\"calls\"") - frame.find("\"viewport\""));
        for (const double called : json_numbers(frame, "calls")) out += "\n" + expand(static_cast<int>(called), 0);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("scene.qsc", c.text);
        std::vector<std::string> script = c.actions;
        script.insert(script.end(), {"expose 0", "menu 40004"});
        ASSERT_EQ(run({"scene.qsc"}, script), 0) << result.errors;
        const std::string saved_scene = drawn();
        ASSERT_FALSE(saved_scene.empty());
        std::ifstream first(work / "scene.qsc");
        const std::string saved((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
        if (!c.expected.empty()) EXPECT_EQ(saved, c.expected);
        ASSERT_EQ(run({"scene.qsc"}, {"expose 0", "menu 40005", "file " + (work / "again.qsc").string()}), 0)
            << result.errors;
        EXPECT_EQ(statuses(result.record).front(), "scene.qsc");
        std::ifstream second(work / "again.qsc");
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(second)), std::istreambuf_iterator<char>()), saved);
        EXPECT_EQ(drawn(), saved_scene);
    }
}

// List magnetic moments on the body-centred antiferromagnet: the listing
// opens read-only in its child window with as many characters as the text
// built by hand from the five copies in the box (the text itself is
// compared in the magnetic tests); the moments' list calls the arrow five
// times. Saved as another file and opened again, the scene lists the same.
TEST_F(LatticeviewProgram, MomentsListingOfABodyCentredAntiferromagnet) {
    std::ifstream in(std::string(LATTICEVIEW_DATA) + "/magnetic/bcc_af.qsc");
    write("bcc.qsc", std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    const std::string want = latticeview_test::Bcc_Af_Listing();
    for (const std::string file : {"bcc.qsc", "saved.qsc"}) {
        SCOPED_TRACE(file);
        ASSERT_EQ(run({file}, {"menu 40017", "menu 40005", "file " + (work / "saved.qsc").string()}), 0)
            << result.errors;
        std::vector<std::string> child, editor;
        for (const auto& l : result.record) {
            if (l.rfind("{\"call\":\"WindowOpenChild\"", 0) == 0) child.push_back(l);
            if (l.rfind("{\"call\":\"WEditFile\"", 0) == 0) editor.push_back(l);
        }
        ASSERT_EQ(child.size(), 1u);
        EXPECT_EQ(json_text(child[0], "title"), "Latticeview Magnetic list");
        ASSERT_EQ(editor.size(), 1u);
        EXPECT_NE(editor[0].find("\"options\":2,\"length\":" + std::to_string(want.size()) + "}"), std::string::npos)
            << editor[0] << " against " << want.size();
        // The list that calls one list five times: the arrows of the copies.
        std::map<int, std::string> lists;
        for (const auto& l : result.record)
            if (l.rfind("{\"call\":\"Gl_End_List\",\"list\":", 0) == 0) lists[std::stoi(l.substr(29))] = l;
        const auto five = std::count_if(lists.begin(), lists.end(), [](const auto& e) {
            const auto calls = json_numbers(e.second, "calls");
            return calls.size() == 5 && std::count(calls.begin(), calls.end(), calls[0]) == 5;
        });
        EXPECT_EQ(five, 1);
    }
}

// Open: the selector's title and filter, then the chosen scene read.
TEST_F(LatticeviewProgram, OpenReadsTheChosenFile) {
    write("nacl.qsc", Nacl_Scene);
    ASSERT_EQ(run({}, {"menu 40003", "file " + (work / "nacl.qsc").string(), "tool 40117", "file cancel"}), 0)
        << result.errors;
    std::vector<std::string> selectors;
    for (const auto& l : result.record)
        if (l.rfind("{\"call\":\"WSelectFile\"", 0) == 0) selectors.push_back(l);
    ASSERT_EQ(selectors.size(), 2u);
    for (const auto& l : selectors) {
        EXPECT_EQ(json_text(l, "title"), "Open Latticeview files");
        EXPECT_EQ(json_text(l, "filter"), "Latticeview Input File (*.qsc or *.gni))|*.qsc;*.gni|");
    }
    // The cancelled selector leaves the scene and the status line as they were.
    EXPECT_EQ(statuses(result.record), std::vector<std::string>{(work / "nacl.qsc").string()});
}

// Reload reads the file as it stands, changed or not (each read writes the
// name into the status line once); continuous reading reads it again only
// when it changed: here it never does. The timer of continuous reading runs
// only while the box is on.
TEST_F(LatticeviewProgram, ReloadReadsTheFileAndContinuousReadingOnlyAChangedOne) {
    write("nacl.qsc", Nacl_Scene);
    ASSERT_EQ(run({"nacl"}, {"tool 40118", "check 1208 1", "field 1208 101", "timer", "timer",
                             "timer", "check 1208 0", "field 1208 101", "tool 40118"}),
              0)
        << result.errors;
    // Start-up, Reload, continuous on (no read), off, Reload.
    EXPECT_EQ(statuses(result.record),
              (std::vector<std::string>{"nacl.qsc", "nacl.qsc", "READ CONTINUOUS", "nacl.qsc", "nacl.qsc"}));
    EXPECT_TRUE(has("{\"call\":\"Start_Timer\",\"timer\":2,\"interval\":200}"));
    EXPECT_TRUE(has("{\"call\":\"Stop_Timer\",\"timer\":2}"));
    // Three periods of 200 ms after the splash's 2000.
    EXPECT_TRUE(has("{\"call\":\"timer\",\"timer\":2,\"time\":2600}"));
}

// The mouse on the drawing area, in pixels. Zoom: one pixel down enlarges
// the orthographic extent by 5 percent, a move sideways shrinks it by 5
// percent. Pan: the viewport follows the pointer (its y upwards); the
// re-centre button puts it back.
TEST_F(LatticeviewProgram, ZoomAndPanChangeTheFrame) {
    write("nacl.qsc", Nacl_Scene);
    ASSERT_EQ(run({"nacl"}, {"expose 0", "radio 1003", "glpress 101 1001 1 50 50", "glmove 101 1001 50 51", "glrelease 101 1001 1 50 51",
                             "expose 0", "glpress 101 1001 1 50 51", "glmove 101 1001 60 51", "glrelease 101 1001 1 60 51", "expose 0",
                             "radio 1004", "glpress 101 1001 1 50 50", "glmove 101 1001 60 70", "glrelease 101 1001 1 60 70",
                             "expose 0", "button 1005", "expose 0"}),
              0)
        << result.errors;
    // The frames after each "expose" line: before, zoomed in, zoomed out,
    // panned, re-centred.
    std::vector<std::string> marks;
    const auto& r = result.record;
    for (std::size_t i = 0; i < r.size(); ++i)
        if (r[i].find("\"kind\":\"expose\"") != std::string::npos)
            for (std::size_t j = i + 1; j < r.size(); ++j)
                if (r[j].find("\"call\":\"Gl_End_Frame\"") != std::string::npos) {
                    marks.push_back(r[j]);
                    break;
                }
    ASSERT_EQ(marks.size(), 5u) << "no frame record (see the GUI layer's headless record of frames)";
    const auto o0 = json_numbers(marks[0], "ortho"), o1 = json_numbers(marks[1], "ortho"),
               o2 = json_numbers(marks[2], "ortho");
    ASSERT_EQ(o0.size(), 6u);
    ASSERT_GT(o0[1], 0);
    // s = zoom x scene size; left -s, right s, near -10 s, far 10 s.
    EXPECT_NEAR(o1[1] / o0[1], 1.05, 1e-12);
    EXPECT_NEAR(o1[0], -o1[1], 1e-12);
    EXPECT_NEAR(o1[5], 10 * o1[1], 1e-9);
    EXPECT_NEAR(o2[1] / o0[1], 1.05 * 0.95, 1e-12);
    const auto v0 = json_numbers(marks[0], "viewport"), v3 = json_numbers(marks[3], "viewport"),
               v4 = json_numbers(marks[4], "viewport");
    ASSERT_EQ(v0.size(), 4u);
    EXPECT_EQ(v0[2], v0[3]);  // a square
    EXPECT_EQ(v3[0] - v0[0], 10);
    EXPECT_EQ(v3[1] - v0[1], -20);
    EXPECT_EQ(v4, v0);
}

// The rock-salt scene as the frame reaches it through the lists (the
// record's last content of each list, calls expanded): the frame calls, in
// order, the cell, the axes, the atoms' and the bonds' master lists. Na on
// the 8 corners and 6 face centres, Cl on the 12 edge centres and the body
// centre: the 27 points of the half-cell grid in the box -0.15 .. 1.15; its
// 54 neighbour pairs (3 axes x 2 steps x 9 rows) are the Na-Cl bonds at
// a/2 = 2.82 A, each drawn as two half cylinders; the cell has 12 edges and
// each of the three axes an arrow (shaft and head) with its label. The
// colours of the halves are checked in the Qt test program.
TEST_F(LatticeviewProgram, RockSaltFrameReachesEveryPositionBondAndEdge) {
    write("nacl.qsc", Nacl_Scene);
    ASSERT_EQ(run({"nacl"}, {}), 0) << result.errors;
    struct Counts {
        double spheres = 0, cylinders = 0, segments = 0, texts = 0;
    };
    std::map<int, std::string> lists;  // the last content of each list
    for (const auto& l : result.record) {
        if (l.rfind("{\"call\":\"Gl_End_List\",\"list\":", 0) != 0) continue;
        lists[std::stoi(l.substr(std::string("{\"call\":\"Gl_End_List\",\"list\":").size()))] = l;
    }
    std::function<Counts(int, int)> reach = [&](int list, int depth) {
        Counts c;
        const auto it = lists.find(list);
        if (it == lists.end() || depth > 20) return c;
        auto number = [&](const char* key) {
            const std::string tag = std::string("\"") + key + "\":";
            const std::size_t p = it->second.find(tag);
            return p == std::string::npos ? 0.0 : std::stod(it->second.substr(p + tag.size()));
        };
        c = {number("spheres"), number("cylinders"), number("segments"), number("texts")};
        for (const double called : json_numbers(it->second, "calls")) {
            const Counts d = reach(static_cast<int>(called), depth + 1);
            c.spheres += d.spheres;
            c.cylinders += d.cylinders;
            c.segments += d.segments;
            c.texts += d.texts;
        }
        return c;
    };
    const auto f = frames(result.record);
    ASSERT_FALSE(f.empty());
    const auto calls = json_numbers(f.back(), "calls");
    ASSERT_EQ(calls.size(), 4u) << f.back();
    const Counts cell = reach(static_cast<int>(calls[0]), 0), axes = reach(static_cast<int>(calls[1]), 0),
                 atoms = reach(static_cast<int>(calls[2]), 0), bonds = reach(static_cast<int>(calls[3]), 0);
    EXPECT_EQ(cell.segments, 12);
    EXPECT_EQ(cell.spheres + cell.cylinders + cell.texts, 0);
    // The letters are drawn by the frame itself, turned to face the viewer.
    EXPECT_EQ(axes.texts, 0);
    EXPECT_EQ(axes.cylinders, 6);
    EXPECT_EQ(atoms.spheres, 27);
    EXPECT_EQ(atoms.cylinders + atoms.segments, 0);
    EXPECT_EQ(bonds.cylinders, 2 * 54);
    EXPECT_EQ(bonds.spheres, 0);
    // The box -0.15 .. 1.15 of a = 5.64: the orthographic half-extent is its
    // edge, 1.3 x 5.64 = 7.332.
    const auto o = json_numbers(f.back(), "ortho");
    ASSERT_EQ(o.size(), 6u);
    EXPECT_NEAR(o[1], 7.332, 1e-9);
}

// On a display that gives no OpenGL context (Qt's offscreen platform) the
// viewer says that it needs OpenGL and how to get it, and ends with status 1
// before any window opens, with a file or without.
TEST_F(LatticeviewProgram, WithoutOpenGLItSaysSoAndEndsWithStatusOne) {
    std::ofstream(work / "nacl.qsc") << Nacl_Scene;
    for (const std::string arg : {"", " nacl.qsc"}) {
        const fs::path err = root / "stderr.txt";
        const std::string cmd = "cd '" + work.string() + "' && env -i PATH=/usr/bin:/bin HOME='" + root.string() +
                                "' XDG_RUNTIME_DIR='" + root.string() +
                                "' QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 '" LATTICEVIEW_EXE "'" +
                                arg + " >/dev/null 2>'" + err.string() + "' </dev/null";
        const int raw = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << arg;
        EXPECT_EQ(WEXITSTATUS(raw), 1) << arg;
        std::ifstream in(err);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(text.find("latticeview: the structure viewer needs OpenGL, and no OpenGL context can be made on "
                            "this display (Qt platform \"offscreen\")."),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("xvfb-run -a latticeview"), std::string::npos) << text;
    }
}

// Every event ends with one frame: a command (here Symmetry, and Background
// color with its chooser cancelled) ends with one, and so do a resize, an expose
// and a pointer move outside a drag. (The view a drag leaves is checked
// against scipy in the Qt test program, whose process can read it.)
TEST_F(LatticeviewProgram, EveryEventEndsWithOneFrame) {
    write("nacl.qsc", Nacl_Scene);
    ASSERT_EQ(run({"nacl"}, {"expose 0", "menu 40013", "tool 40108", "colour cancel", "glmove 101 1001 30 30", "glresize 101 1001 300 200",
                             "glpress 101 1001 1 30 30", "glmove 101 1001 40 30", "glrelease 101 1001 1 40 30",
                             "button 1005"}),
              0)
        << result.errors;
    const auto& r = result.record;
    const auto first = std::find_if(r.begin(), r.end(),
                                    [](const std::string& l) { return l.find("\"call\":\"Gl_End_Frame\"") != std::string::npos; });
    ASSERT_NE(first, r.end()) << "no frame record";
    std::vector<int> per_event;
    for (auto it = first; it != r.end(); ++it) {
        if (it->rfind("{\"call\":\"Get_Message\"", 0) == 0) per_event.push_back(0);
        if (!per_event.empty() && it->find("\"call\":\"Gl_End_Frame\"") != std::string::npos) ++per_event.back();
    }
    // Nine events and the close, which draws nothing.
    ASSERT_EQ(per_event.size(), 10u);
    per_event.pop_back();
    EXPECT_EQ(per_event, std::vector<int>(9, 1));
    // The resized area, 300 x 200: a square of 200 moved right by
    // (300 - 200) / 2 = 50 in the last frame.
    const auto f = frames(r);
    EXPECT_EQ(json_numbers(f.back(), "viewport"), (std::vector<double>{50, 0, 200, 200}));
}

// A box far larger than the scene can draw: the drawing stops at its bound
// and the status line says so, after the file's name.
TEST_F(LatticeviewProgram, DrawingBoundIsToldInTheStatusLine) {
    write("big.qsc",
          "SPACEG P 1\nCELL 10 10 10 90 90 90\nBOX 0 100 0 100 0 30\n"
          "ATOM C1 C 0.1 0.1 0.1\nATOM C2 C 0.2 0.2 0.2\nATOM C3 C 0.3 0.3 0.3\nATOM C4 C 0.4 0.4 0.4\n");
    ASSERT_EQ(run({"big.qsc"}, {}), 0) << result.errors;
    const auto s = statuses(result.record);
    ASSERT_FALSE(s.empty());
    EXPECT_NE(s.back().find("Too many atoms to draw in the box"), std::string::npos) << s.back();
}

}  // namespace

#endif  // LATTICEVIEW_EXE
