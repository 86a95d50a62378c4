// SPDX-License-Identifier: GPL-3.0-or-later
// opcalc as a user runs it: the real executable under the headless backend,
// a script of user actions and the record of its calls, in scratch
// directories under the build tree. Expected values come from cctbx.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/gui/os.hpp"
#include "kestrel/testing/headless_run.hpp"

namespace fs = std::filesystem;
using kestrel::gui::Json_String;

namespace {

std::string box(const std::string& title, const std::string& text, const std::string& icon) {
    return "{\"call\":\"WMessageBox\",\"title\":" + Json_String(title) + ",\"text\":" + Json_String(text) +
           ",\"buttons\":\"ok\",\"icon\":" + Json_String(icon) + ",\"default\":1,\"pressed\":1}";
}
std::string error_box(const std::string& text) { return box("Error Message", text, "exclamation"); }

// The value of "key":"..." in a record line, unescaped.
std::string json_text(const std::string& line, const std::string& key) {
    const std::string tag = "\"" + key + "\":\"";
    std::size_t p = line.find(tag);
    if (p == std::string::npos) return {};
    std::string out;
    for (p += tag.size(); p < line.size() && line[p] != '"'; ++p) {
        if (line[p] != '\\' || p + 1 >= line.size()) {
            out += line[p];
            continue;
        }
        const char c = line[++p];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& text, std::string_view line_break = "\r\n") {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t p = text.find(line_break, start);
        lines.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) return lines;
        start = p + line_break.size();
    }
}

class OpcalcProgram : public ::testing::Test {
protected:
    fs::path root;
    kestrel::testing::Headless_Run result;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::path(OPCALC_SCRATCH) / (std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "work");
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(root);
    }
    int run(std::vector<std::string> script) {
        script.push_back("close 0");
        result = kestrel::testing::Run_Headless(OPCALC_EXE, root, root / "work", {}, {}, script, true);
        return result.status;
    }
    // The record's lines from the first whose text contains marker on.
    std::vector<std::string> after(const std::string& marker) const {
        auto it = std::find_if(result.record.begin(), result.record.end(),
                               [&](const std::string& l) { return l.find(marker) != std::string::npos; });
        return {it, result.record.end()};
    }
    static std::vector<std::string> calls(const std::vector<std::string>& lines, const std::string& call, int field) {
        std::vector<std::string> out;
        const std::string head = "{\"call\":\"" + call + "\",\"dialog\":102,\"field\":" + std::to_string(field) + ",";
        for (const auto& l : lines)
            if (l.rfind(head, 0) == 0) out.push_back(l);
        return out;
    }
    std::string last_text(int field) const {
        const auto c = calls(result.record, "WDialogPutString", field);
        return c.empty() ? std::string("<none>") : json_text(c.back(), "text");
    }
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const auto& l : result.record)
            if (l.rfind("{\"call\":\"WMessageBox\"", 0) == 0) out.push_back(l);
        return out;
    }
};

TEST_F(OpcalcProgram, PnmaFillsTheDisplay) {
    // cctbx space_group_info('P n m a'): order_z 8, is_centric, laue 'mmm'.
    ASSERT_EQ(run({"set 1008 P n m a", "button 1009"}), 0) << result.errors;
    EXPECT_TRUE(boxes().empty());
    const auto& r = result.record;
    auto has = [&](const std::string& l) { return std::find(r.begin(), r.end(), l) != r.end(); };
    EXPECT_TRUE(has("{\"call\":\"WDialogPutInteger\",\"dialog\":102,\"field\":1023,\"value\":62}"));
    EXPECT_TRUE(has("{\"call\":\"WDialogPutInteger\",\"dialog\":102,\"field\":1025,\"value\":8}"));
    EXPECT_TRUE(has("{\"call\":\"WGridRows\",\"dialog\":102,\"field\":1034,\"rows\":8}"));
    EXPECT_EQ(last_text(1029), "mmm");
    EXPECT_EQ(last_text(1026), "P n m a");
    EXPECT_EQ(last_text(1028).rfind("Centric", 0), 0u) << last_text(1028);
    EXPECT_EQ(last_text(1036).rfind("Setting: ", 0), 0u);
    EXPECT_EQ(calls(r, "WGridPutCellString", 1034).size(), 8u);
    // The root window: its title, place and option value 3.
    EXPECT_TRUE(has("{\"call\":\"WindowOpen\",\"window\":0,\"title\":\"Symmetry Calculator\",\"width\":0,"
                    "\"height\":0,\"flags\":3,\"x\":20,\"y\":125,\"menu\":0,\"tool_bar\":0}"));
}

TEST_F(OpcalcProgram, GeneratorsInANewSettingFillTheGrid) {
    // cctbx: space_group_info('P n m a').group().change_basis(
    // change_of_basis_op('b,c,a')), each operator mod_positive().
    const std::set<std::string> want = {"-x+1/2,-y+1/2,z+1/2", "-x+1/2,y,z", "-x,-y,-z", "-x,y+1/2,-z+1/2",
                                        "x+1/2,-y,-z",         "x+1/2,y+1/2,-z+1/2", "x,-y+1/2,z+1/2", "x,y,z"};
    ASSERT_EQ(run({"set 1037 \"-x+1/2,-y,z+1/2; -x,y+1/2,-z; -x,-y,-z\"", "set 1043 \"b,c,a; 0,0,0\"",
                   "button 1004"}),
              0)
        << result.errors;
    EXPECT_TRUE(boxes().empty());
    std::set<std::string> got;
    for (const auto& l : calls(result.record, "WGridPutCellString", 1034)) got.insert(json_text(l, "text"));
    EXPECT_EQ(got, want);
}

TEST_F(OpcalcProgram, RadioButtonsChooseTheListedOperators) {
    // Pnma's reduced set has 4 operators: 6 rows, the last two blank and read-only.
    ASSERT_EQ(run({"set 1008 P n m a", "button 1009", "radio 1046", "change 1046 1046"}), 0) << result.errors;
    const auto later = after("\"call\":\"radio\"");
    const std::vector<std::string> want_rows = {"{\"call\":\"WGridRows\",\"dialog\":102,\"field\":1034,\"rows\":6}"};
    EXPECT_EQ(calls(later, "WGridRows", 1034), want_rows);
    const auto states = calls(later, "WGridStateCell", 1034);
    ASSERT_EQ(states.size(), 6u);
    EXPECT_NE(states[3].find("\"state\":\"enabled\""), std::string::npos);
    EXPECT_NE(states[4].find("\"state\":\"read_only\""), std::string::npos) << states[4];
    EXPECT_NE(states[5].find("\"state\":\"read_only\""), std::string::npos);
}

TEST_F(OpcalcProgram, ErrorBoxesKeepTheDisplay) {
    ASSERT_EQ(run({"set 1008 P n m a", "button 1009", "set 1008 Q 9", "button 1009", "set 1043 a,b",
                   "set 1008 P 21 21 21", "button 1009", "button 1040", "set 1045 10 10", "set 1048 90 90 90",
                   "button 1051", "set 1045 10 10 10", "set 1048 90 x 90", "button 1051", "set 1037 \" \"",
                   "button 1004", "set 1045 10 10 -10", "set 1048 90 90 90", "button 1051",
                   "set 1043 a,a,c;0,0,0", "set 1008 P n m a", "button 1009"}),
              0)
        << result.errors;
    const auto b = boxes();
    ASSERT_EQ(b.size(), 9u);
    // The rejected symbol: its box, and nothing shown after it until the next press.
    const auto after_bad = after("\"text\":\"Q 9\"");
    ASSERT_GT(after_bad.size(), 3u);
    EXPECT_TRUE(calls({after_bad.begin(), after_bad.begin() + 4}, "WDialogPutInteger", 1025).empty());
    // The rejected setting: its box, then P 21 21 21 in its own setting.
    EXPECT_NE(b[1].find("\"title\":\"Error Message\""), std::string::npos);
    const auto after_setting = after("\"text\":\"P 21 21 21\"");
    const auto m = calls(after_setting, "WDialogPutInteger", 1025);
    ASSERT_FALSE(m.empty());
    EXPECT_NE(m.front().find("\"value\":4}"), std::string::npos);
    EXPECT_EQ(b[2], error_box("The coordinates in (x,y,z)-field are not correct!"));
    EXPECT_EQ(b[3], error_box("Bad unit cell parameters!"));
    EXPECT_EQ(b[4], error_box("Bad unit cell angles!"));
    EXPECT_EQ(json_text(b[5], "text"), "You need introduce generators separed by \";\" !");
    // The press goes on with the setting of the field, a,b, which does not
    // read: its box follows the information.
    EXPECT_NE(b[6].find("\"title\":\"Error Message\""), std::string::npos);
    EXPECT_NE(json_text(b[6], "text").find("cannot be read"), std::string::npos) << b[6];
    // The cell service's refusal, then a singular setting: P n m a shown in
    // its own setting after the box.
    EXPECT_NE(b[7].find("\"title\":\"Error Message\""), std::string::npos);
    EXPECT_NE(b[8].find("\"title\":\"Error Message\""), std::string::npos);
    const auto last = after("\"text\":\"a,a,c;0,0,0\"");
    const auto shown = calls(last, "WDialogPutInteger", 1023);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("\"value\":62}"), std::string::npos);
    // No report text replaced the display's after the failed reports.
    EXPECT_EQ(last_text(1036).rfind("Setting: ", 0), 0u) << last_text(1036);
}

// Before any group is built the reports work on the empty group: no
// operator, no special position, the point alone as its orbit.
TEST_F(OpcalcProgram, ReportsBeforeAnyGroup) {
    ASSERT_EQ(run({"button 1002", "button 1006", "set 1042 0.5 0 0", "button 1040", "button 1039"}), 0)
        << result.errors;
    EXPECT_TRUE(boxes().empty());
    const auto texts = calls(result.record, "WDialogPutString", 1036);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(json_text(texts[0], "text"), "");
    EXPECT_EQ(json_text(texts[1], "text"), "");
    const auto orbit = lines_of(json_text(texts[2], "text"));
    ASSERT_EQ(orbit.size(), 4u);
    EXPECT_EQ(orbit[3], "  1:   0.500000  0.000000  0.000000");
}

TEST_F(OpcalcProgram, ReportsOfTheCurrentGroup) {
    ASSERT_EQ(run({"set 1008 P n m a", "button 1009", "button 1039", "set 1042 0.1 0.2 0.3", "button 1040",
                   "button 1002", "set 1045 10 10 10", "set 1048 90 90 90", "button 1051"}),
              0)
        << result.errors;
    EXPECT_TRUE(boxes().empty());
    const auto texts = calls(result.record, "WDialogPutString", 1036);
    ASSERT_EQ(texts.size(), 5u);
    // The extinctions as the window shows them: the golden lines (each
    // condition checked against cctbx is_sys_absent over |h|,|k|,|l| <= 4).
    std::ifstream in(OPCALC_TEST_DATA "/pnma_extinctions.txt");
    std::stringstream golden;
    golden << in.rdbuf();
    auto want = lines_of(golden.str(), "\n");
    if (!want.empty() && want.back().empty()) want.pop_back();
    EXPECT_EQ(lines_of(json_text(texts[1], "text")), want);
    // The orbit of a general position: 8 images (gemmi).
    EXPECT_EQ(lines_of(json_text(texts[2], "text")).size(), 3u + 8u);
    EXPECT_EQ(lines_of(json_text(texts[3], "text"))[0], "Special Wyckoff Positions for P n m a");
    const auto metrics = lines_of(json_text(texts[4], "text"));
    ASSERT_EQ(metrics.size(), 28u);
    EXPECT_EQ(metrics[3], "                        Direct Cell Volume =    1000.0000");
    EXPECT_EQ(metrics[8], "                    Reciprocal Cell Volume =   0.00100000");
}

}  // namespace
