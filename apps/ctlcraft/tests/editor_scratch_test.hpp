// SPDX-License-Identifier: GPL-3.0-or-later
// The frame of the dialogs' tests that run in a scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kestrel/engine/services/session.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/os.hpp"
#include "shell/editor.hpp"
#include "shell_test_support.hpp"

namespace kestrel::ctlcraft::test {

// A test run in a scratch directory of its own (the current directory
// while it runs), the editor's state reset first (no job, the default
// settings, the engine's file names cleared) and the layer ended after.
class Editor_Scratch_Test : public ::testing::Test {
protected:
    Scratch dir{"editor"};
    std::string home_dir;

    void SetUp() override {
        home_dir = gui::IOsDirName();
        ASSERT_TRUE(gui::IOsDirChange(dir.path().string()));
        Editor& ed = editor();
        ed.job = std::make_unique<engine::Engine_Job>();
        ed.job_open = ed.Job_Saved = ed.New_Job_Flag = ed.Job_Edited = ed.Pcr_Read_Failed = false;
        ed.Lines_Not_Read.clear();
        ed.loaded_code.clear();
        ed.settings = Editor_Settings{};
        engine::engine_session().files = engine::Job_Files{};
    }
    void TearDown() override {
        gui::Gui_End();
        gui::IOsDirChange(home_dir);
    }
};

}  // namespace kestrel::ctlcraft::test
