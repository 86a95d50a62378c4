// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the scene's tests: a fixture that starts each test from a
// fresh scene, readers of the object lists' recorded commands, and the
// oracle tables the tools/apps scripts derive from gemmi, cctbx and scipy.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "kestrel/gui/gl_lists.hpp"
#include "scene.hpp"

namespace latticeview_test {

namespace lv = kestrel::latticeview;
namespace gui = kestrel::gui;

class Scene_Test : public ::testing::Test {
  protected:
    void SetUp() override { lv::Reset_Scene(); }
    void TearDown() override { lv::Reset_Scene(); }
};

template <class T>
std::vector<T> commands_of(int list) {
    std::vector<T> out;
    for (const gui::Gl_Command& c : gui::Gl_List_Commands(list))
        if (const T* t = std::get_if<T>(&c)) out.push_back(*t);
    return out;
}

// The commands a drawing routine emits, caught in a list of the test's.
template <class F>
int capture(F&& draw) {
    const int name = gui::Gl_Gen_List();
    gui::Gl_New_List(name);
    draw();
    gui::Gl_End_List();
    return name;
}

inline std::vector<std::string> oracle_lines(const std::string& file) {
    std::ifstream in(std::string(LATTICEVIEW_DATA) + "/" + file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

inline std::vector<double> numbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> out;
    for (double v; in >> v;) out.push_back(v);
    return out;
}

}  // namespace latticeview_test
