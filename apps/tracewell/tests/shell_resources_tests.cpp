// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's menu, tool bars and tool tips against menu_texts.txt, an
// extraction of the texts, ids, order, sub-menus and tool-bar layouts made
// by tools/apps/tracewell_menu_texts.py (command in the file's header).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/menu.hpp"
#include "shell/resources.hpp"

namespace kestrel::tracewell {
namespace {

// One "item" record of the extraction. EveryCommandInOrderWithItsTextAndSubMenu sets it against
// the Built_Item at the same index, so file order matters as much as content.
struct Quoted_Item {
    std::string top;
    std::vector<std::string> path;  // the sub-menus named for it, outermost first
    int id;
    std::string text;
};

// Filled by read_extraction(), with one member for each kind of record. The vectors keep file
// order, while the maps sort by id: a second tip for an id replaces the first, but a second bar
// record for an id appends to its buttons.
struct Extraction {
    std::vector<std::string> popups;
    std::vector<Quoted_Item> items;
    std::map<int, std::string> tips;
    std::vector<int> entries, none;
    std::map<int, std::vector<int>> bars;  // 0 a separator
};

// A malformed field is recorded as a failure but reading goes on: with two or more characters it
// still loses its first and last, and a shorter one comes back whole.
std::string unquote(const std::string& field) {
    EXPECT_TRUE(field.size() >= 2 && field.front() == '"' && field.back() == '"') << field;
    return field.size() >= 2 ? field.substr(1, field.size() - 2) : field;
}

// Adjacent separators give an empty field between them, but a separator at the very end adds none:
// "a,,b" split at commas gives three fields and "a," gives one. An empty line gives no field.
std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::string f;
    std::istringstream in(line);
    while (std::getline(in, f, sep)) out.push_back(f);
    return out;
}

Extraction read_extraction() {
    Extraction x;
    std::ifstream in(std::string(TRACEWELL_DATA) + "/menu_texts.txt");
    EXPECT_TRUE(in) << "menu_texts.txt missing";
    std::string line;
    while (std::getline(in, line)) {
        // Empty lines have to go before the split, since f[0] below needs at least one field.
        if (line.empty() || line[0] == '#') continue;
        const auto f = split(line, '\t');
        if (f[0] == "popup") {
            x.popups.push_back(unquote(f[1]));
        } else if (f[0] == "item") {
            Quoted_Item item{unquote(f[1]), {}, std::stoi(f[3]), unquote(f[4])};
            const std::string path = unquote(f[2]);
            // Without this test an empty path would yield one sub-menu with an empty name. For
            // "A>B" the loop takes a = 0, b = 1, then a = 2, b = 3 (the size), and ends at a = 4.
            if (!path.empty())
                for (std::size_t a = 0, b; a <= path.size(); a = b + 1) {
                    b = path.find('>', a);
                    if (b == std::string::npos) b = path.size();
                    item.path.push_back(path.substr(a, b - a));
                }
            x.items.push_back(item);
        } else if (f[0] == "tip") {
            x.tips[std::stoi(f[1])] = unquote(f[2]);
        } else if (f[0] == "entry") {
            x.entries.push_back(std::stoi(f[1]));
        } else if (f[0] == "none") {
            x.none.push_back(std::stoi(f[1]));
        } else if (f[0] == "bar") {
            auto& bar = x.bars[std::stoi(f[1])];
            // "40005 - 40104" becomes {40005, 0, 40104}.
            for (const auto& w : split(f[2], ' ')) bar.push_back(w == "-" ? 0 : std::stoi(w));
        } else {
            ADD_FAILURE() << "unknown record: " << line;
        }
    }
    return x;
}

// The file is parsed once, at the first call, so its format failures are reported in whichever
// test gets here first.
const Extraction& extraction() {
    static const Extraction x = read_extraction();
    return x;
}

// A command of the built menu with the texts of the popups above it.
struct Built_Item {
    std::vector<std::string> popups;  // outermost first, the top-level popup included
    int id;
    std::string text;
};

// Depth-first, so commands come out in menu order. "above" is the stack of popups currently open;
// each level pops what it pushed, leaving it as the caller passed it.
void walk(const std::vector<gui::Menu_Item>& items, std::vector<std::string>& above,
          std::vector<Built_Item>& out, std::vector<std::string>& sub_popups) {
    for (const auto& item : items) {
        if (item.separator) continue;
        if (!item.children.empty()) {
            // Has to precede the push: "above" is empty only for popups on the menu bar itself,
            // which are not sub-menus.
            if (!above.empty()) sub_popups.push_back(item.text);
            above.push_back(item.text);
            walk(item.children, above, out, sub_popups);
            above.pop_back();
        } else {
            // Stores a copy of the stack, so later pushes and pops don't alter it.
            out.push_back({above, item.id, item.text});
        }
    }
}

TEST(MainMenu, PopupsInOrderWithTheirTexts) {
    const auto menu = Main_Menu_Resource();
    EXPECT_EQ(menu.id, 30001);
    std::vector<std::string> tops;
    for (const auto& item : menu.items) {
        EXPECT_FALSE(item.children.empty())
            << item.text << " stands on the menu bar without being a popup";
        tops.push_back(item.text);
    }
    EXPECT_EQ(tops, extraction().popups);
}

TEST(MainMenu, EveryCommandInOrderWithItsTextAndSubMenu) {
    std::vector<std::string> above, sub_popups;
    std::vector<Built_Item> built;
    walk(Main_Menu_Resource().items, above, built, sub_popups);
    const auto& quoted = extraction().items;
    // Fatal, because the loop indexes both lists with the same i.
    ASSERT_EQ(built.size(), quoted.size());
    std::set<std::string> named;
    for (std::size_t i = 0; i < built.size(); ++i) {
        const auto& b = built[i];
        const auto& q = quoted[i];
        SCOPED_TRACE("command " + std::to_string(q.id) + " \"" + q.text + "\"");
        EXPECT_EQ(b.id, q.id);
        EXPECT_EQ(b.text, q.text);
        ASSERT_FALSE(b.popups.empty());
        EXPECT_EQ(b.popups.front(), q.top);
        // The sub-menus the extraction names for the command hold it, in
        // that nesting.
        std::size_t at = 1;
        // The search starts at 1, past the top-level popup, and only moves forward. Unnamed popups
        // in between are passed over: with popups {T, A, B} and path {B}, "at" goes from 1 to 2
        // and matches, while path {B, A} fails on A.
        for (const auto& p : q.path) {
            named.insert(p);
            while (at < b.popups.size() && b.popups[at] != p) ++at;
            EXPECT_LT(at, b.popups.size()) << "not inside the sub-menu \"" << p << "\"";
            ++at;
        }
    }
    // No sub-menu of the program's own.
    EXPECT_EQ(std::set<std::string>(sub_popups.begin(), sub_popups.end()), named);
}

TEST(MainMenu, RowsAreWellFormed) {
    std::set<int> ids;
    // Starting at 0 forces the first row to depth 1. A later row may go down one level at most but
    // may climb back several: 3 to 1 passes, 1 to 3 fails.
    int depth = 0;
    for (const auto& r : Main_Menu_Rows()) {
        EXPECT_GE(r.depth, 1);
        EXPECT_LE(r.depth, depth + 1) << r.text << " skips a level";
        if (r.kind != Menu_Row_Kind::Separator) {
            EXPECT_TRUE(ids.insert(r.id).second) << "id " << r.id << " twice";
        }
        if (r.kind == Menu_Row_Kind::Popup) {
            // A popup's handle never meets a command of the command table
            // (ids 40002 to 40225).
            EXPECT_TRUE(r.id < 40002 || r.id > 40225) << r.text;
        }
        depth = r.depth;
    }
}

TEST(ToolBars, ButtonsInOrderWithSeparators) {
    const auto& bars = extraction().bars;
    ASSERT_EQ(bars.size(), 5u);
    for (const auto& [id, buttons] : bars) {
        SCOPED_TRACE("tool bar " + std::to_string(id));
        const auto table = Tool_Bar_Buttons(id);
        // The flat id table, with 0 for a separator, and the resource built for the same bar are
        // both held to the extraction.
        EXPECT_EQ(std::vector<int>(table.begin(), table.end()), buttons);
        const auto resource = Tool_Bar_Resource(id);
        EXPECT_EQ(resource.id, id);
        ASSERT_EQ(resource.buttons.size(), buttons.size());
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(resource.buttons[i].separator, buttons[i] == 0);
            if (buttons[i] != 0) {
                EXPECT_EQ(resource.buttons[i].id, buttons[i]);
                EXPECT_FALSE(resource.buttons[i].label.empty())
                    << "button " << buttons[i] << " has no text";
            }
        }
    }
    EXPECT_TRUE(Tool_Bar_Buttons(30106).empty());
}

TEST(ToolBars, TipsOfTheStringTable) {
    const auto& tips = extraction().tips;
    for (const auto& [id, text] : tips) {
        SCOPED_TRACE("button " + std::to_string(id));
        const char* tip = Tool_Tip(id);
        if (text.empty()) {
            EXPECT_EQ(tip, nullptr) << tip;
        } else {
            // Fatal, since building a std::string from a null pointer is undefined.
            ASSERT_NE(tip, nullptr);
            EXPECT_EQ(std::string(tip), text);
        }
    }
    // The table holds no tip the extraction lacks.
    for (int bar = Tool_Bar_None_Mode; bar <= Tool_Bar_Quick_View; ++bar)
        for (int id : Tool_Bar_Buttons(bar))
            if (id != 0 && Tool_Tip(id)) {
                EXPECT_TRUE(tips.count(id)) << id;
            }
    // A button without a tip of its own shows its menu item's text.
    EXPECT_EQ(Button_Tip(40005), "Exit");
    EXPECT_EQ(Button_Tip(40104), "Edit a PCR file");
    EXPECT_EQ(Button_Tip(40113), "");
}

TEST(MainWindowResources, RegisteredWithTheLayer) {
    // Ends whatever session an earlier test may have left before starting a new one. The resources
    // are registered before the root menu is loaded by its id, and the texts are looked up only
    // after that.
    gui::Gui_End();
    gui::Gui_Start_Headless("");
    Register_Main_Window_Resources();
    gui::Load_Root_Menu(Main_Menu_Id);
    for (const auto& q : extraction().items) EXPECT_EQ(gui::Menu_Item_Text(q.id), q.text) << q.id;
    gui::Gui_End();
}

}  // namespace
}  // namespace kestrel::tracewell
