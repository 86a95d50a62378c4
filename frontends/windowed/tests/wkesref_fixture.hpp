// SPDX-License-Identifier: GPL-3.0-or-later
// A scratch directory holding copies of the refinement fixtures, with HOME
// pointing at it (the directory and dimension files stay inside), the
// front end and the engine session reset, and the headless backend started
// on a script; the record's lines by call.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/engine/services/session.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/win.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "windowed_program.hpp"

namespace kestrel::windowed::test {

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Windowed_Fixture : public ::testing::Test {
protected:
    Windowed_Fixture() : dir_("wkesref") {
        old_cwd_ = std::filesystem::current_path();
        const char* home = std::getenv("HOME");
        old_home_ = home ? home : "";
        setenv("HOME", dir_.path().c_str(), 1);
        std::filesystem::current_path(dir_.path());
        Reset_Front_End();
        auto& ses = engine::engine_session();
        ses.files = engine::Job_Files{};
        ses.Message_Unit = 6;
        ses.Main_Text_Area = -1;
    }
    ~Windowed_Fixture() override {
        gui::Gui_End();
        gui::Set_Command_Hook({});
        engine::engine_session().Main_Text_Area = -1;
        std::filesystem::current_path(old_cwd_);
        setenv("HOME", old_home_.c_str(), 1);
    }
    // Copies a fixture of the refinement tests into the scratch directory.
    void copy_fixture(const std::string& name, const std::string& as = {}) {
        std::filesystem::copy_file(std::filesystem::path(KESTREL_REFINE_FIXTURES) / name,
                                   dir_.path() / (as.empty() ? name : as),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir_.file(name)) << text; }
    std::string file(const std::string& name) const { return dir_.file(name); }
    std::string dir() const { return dir_.path().string(); }
    // Starts the headless backend on the script, keeping the record.
    void start(const std::string& script) { gui::Gui_Start_Headless(script); }
    // The record's lines of one call.
    static std::vector<std::string> calls(const std::string& call) {
        std::vector<std::string> out;
        const std::string key = "{\"call\":\"" + call + "\"";
        for (const auto& l : gui::Headless_Record())
            if (l.rfind(key, 0) == 0) out.push_back(l);
        return out;
    }
    static bool recorded(const std::string& line) {
        for (const auto& l : gui::Headless_Record())
            if (l == line) return true;
        return false;
    }
    // The message pane's text.
    static std::string pane_text() { return gui::Edit_Text(gui::Root_Window); }

private:
    testing::Scratch_Dir dir_;
    std::filesystem::path old_cwd_;
    std::string old_home_;
};

}  // namespace kestrel::windowed::test
