// SPDX-License-Identifier: GPL-3.0-or-later
// The job of the pattern and phase parameter dialogs' tests: kcl.pcr loaded
// in-process (one constant-wavelength pattern, one phase), made into two
// patterns and two phases by the engine's copies when a test asks, with
// the headless backend and the job saved through the editor's write and
// read again through the engine's reader.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "job_fixture.hpp"
#include "kestrel/engine/job/stores.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "shell/editor.hpp"

namespace kestrel::ctlcraft::test {

class Parameter_Dialog_Test : public ::testing::Test {
protected:
    // Loads kcl.pcr (and with two, copies its pattern and its phase).
    void load(bool two = false) {
        Editor& ed = editor();
        ASSERT_TRUE(Load_Fixture_Job("kcl"));
        ed.job_open = true;
        if (two) {
            ASSERT_TRUE(Make_Two_By_Two());
            s().kept.header.W_PAT[1] = 1.0f;
            // Simulated patterns: a job of several patterns is read without its data files.
            for (int p = 1; p <= 2; ++p) pat(p).Job = 3;
        }
        ed.Job_Edited = false;
        ed.Job_Saved = true;
    }
    void start(const std::string& script) {
        if (started) gui::Gui_End();
        gui::Gui_Start_Headless(script);
        started = true;
    }
    void TearDown() override {
        if (started) gui::Gui_End();
    }
    // Saves the job through the editor's write and loads the file again.
    void save_and_reload() {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("ctlcraft_patpar_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const std::string code = (dir / "saved").string();
        // The reader of a job of several patterns asks for their data files.
        std::ofstream((dir / "data.dat").string()).put('\n');
        for (int p = 0; p < s().kept.header.NPATT && p < engine::NPATT; ++p)
            engine::engine_session().files.Data_Codes[static_cast<std::size_t>(p)] = (dir / "data").string();
        ASSERT_TRUE(Write_Job_File(code));
        editor().job = std::make_unique<engine::Engine_Job>();
        Set_Job_Code(code);
        const bool loaded = Load_Pcr_Job();
        std::filesystem::remove_all(dir);
        ASSERT_TRUE(loaded);
    }
    engine::Engine_State& s() { return editor().job->state; }
    engine::Pattern_Control& pat(int n = 1) { return s().r.pattern[static_cast<std::size_t>(n - 1)]; }
    float& gv(int slot, int n = 1) { return s().r.pattern_params[static_cast<std::size_t>(n - 1)].Glb_Value[static_cast<std::size_t>(slot - 1)]; }
    float& gc(int slot, int n = 1) { return s().r.pattern_params[static_cast<std::size_t>(n - 1)].Glb_Code[static_cast<std::size_t>(slot - 1)]; }
    float& pv(int slot, int a = 1, int n = 1) {
        return s().r.phase_params[static_cast<std::size_t>(n - 1)].ref().Par_Value[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(slot - 1)];
    }
    float& pc(int slot, int a = 1, int n = 1) {
        return s().r.phase_params[static_cast<std::size_t>(n - 1)].ref().Par_Code[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(slot - 1)];
    }
    engine::Phase_Control& phase(int a = 1) { return s().r.phase[static_cast<std::size_t>(a - 1)]; }
    engine::Phase_Pattern& pp(int a = 1, int n = 1) {
        return s().r.phase_pattern[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(a - 1)];
    }
    // The texts of the boxes shown since the backend started.
    static std::vector<std::string> boxes() {
        std::vector<std::string> out;
        for (const std::string& l : gui::Headless_Record())
            if (l.find("\"call\":\"WMessageBox\"") != std::string::npos) {
                const std::size_t at = l.find("\"text\":\"");
                const std::size_t end = l.find("\",\"", at + 8);
                out.push_back(l.substr(at + 8, end - at - 8));
            }
        return out;
    }
    static bool recorded(const std::string& fragment) {
        for (const std::string& l : gui::Headless_Record())
            if (l.find(fragment) != std::string::npos) return true;
        return false;
    }
    // The captions of a grid's value columns (1, 3, 5, ...) of the current dialog.
    static std::vector<std::string> captions(int grid, int step = 2) {
        std::vector<std::string> out;
        const int n = static_cast<int>(gui::Grid_Columns(grid).size());
        for (int col = 1; col <= n; col += step) out.push_back(gui::Grid_Column_Label(grid, col));
        return out;
    }
    static bool readable(int grid, int column, int row) {
        double x = 0.0;
        return gui::WGridGetCellReal(grid, column, row, x);
    }
    bool started = false;
};

}  // namespace kestrel::ctlcraft::test
