// SPDX-License-Identifier: GPL-3.0-or-later
// The stacked crystal's files: the scene, CIF and VESTA files of two models
// read from their input files equal the golden files (checked line by line
// against the layout by hand; tools/apps/stackfit_scene_check.py parses the
// golden CIF files with gemmi and compares their atoms with a numpy
// re-stacking of the models), and the command lines' edge cases and faults
// on variations of the first model's QSC_CMD lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver.hpp"
#include "engine.hpp"
#include "kestrel/core/units.hpp"
#include "result_files.hpp"
#include "section_readers.hpp"
#include "stack_input.hpp"

namespace kestrel::stackfit {
namespace {

namespace fs = std::filesystem;

const fs::path Data = fs::path(STACKFIT_TEST_DATA);
constexpr int Scene_Unit = 28;

std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> file_lines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    for (const auto& l : lines)
        if (l == line) return true;
    return false;
}

class Scene_Files_Tests : public ::testing::Test {
protected:
    void SetUp() override {
        old_dir = fs::current_path();
        dir = fs::temp_directory_path() / ("stackfit_scene_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
    }
    void TearDown() override {
        stack_model().console_capture = nullptr;
        fs::current_path(old_dir);
        fs::remove_all(dir);
    }

    // Reads a model as the run does (record, engine, coordinates as phases)
    // and names the run's results after "name".
    void load(const std::string& model, const std::string& name = "scene") {
        Reset_Stack_Model();
        Reset_Input_State();
        bool ok = false;
        Read_Input_File((Data / model).string(), ok);
        ASSERT_TRUE(ok) << input_reader().read_error_message;
        Model_To_Engine(stack_input());
        Coordinates_To_Phases();
        Run_Settings& run = run_settings();
        run.replace_files = true;
        run.base_name = name;
        run.model_name = name + ".skf";
        run.listing_name = name + "7.out";
        run.listing_stem = name + "7";
    }
    // Replaces the model's QSC_CMD lines (as the reader stores them).
    void commands(const std::vector<std::string>& lines) {
        Input_Reader& r = input_reader();
        r.scene_cmd_count = static_cast<int>(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            r.scene_cmd[i] = lines[i];
            r.scene_cmd[i].resize(Scene_Command_Length, ' ');
        }
        r.scene_seq = true;
    }
    // The scene written on a unit opened as the main program opens it.
    std::vector<std::string> write(const std::string& qsc = "scene.qsc") {
        console.clear();
        stack_model().console_capture = &console;
        EXPECT_EQ(core::unit_open_staged(Scene_Unit, qsc), 0);
        Write_Stack_Scene(Scene_Unit);
        EXPECT_EQ(core::unit_close(Scene_Unit), 0);
        stack_model().console_capture = nullptr;
        return file_lines(qsc);
    }
    bool printed(const std::string& line) const { return has_line(console, line); }

    fs::path old_dir, dir;
    std::vector<std::string> console;
};

// ---- The two models against their golden files ---------------------------------

struct Golden_Case {
    const char* model;
    const char* stem;
};

class Scene_Golden_Tests : public Scene_Files_Tests, public ::testing::WithParamInterface<Golden_Case> {};

TEST_P(Scene_Golden_Tests, FilesEqualTheGoldenFiles) {
    const Golden_Case& c = GetParam();
    load(c.model, c.stem);
    write(std::string(c.stem) + ".qsc");
    for (const char* ending : {".qsc", "_skf.cif", "_skf.vesta"}) {
        const std::string name = std::string(c.stem) + ending;
        ASSERT_TRUE(fs::exists(name)) << name;
        // KESTREL_UPDATE_GOLDEN=1 rewrites the golden files (inspect them
        // by hand before keeping them).
        if (std::getenv("KESTREL_UPDATE_GOLDEN"))
            fs::copy_file(name, Data / name, fs::copy_options::overwrite_existing);
        EXPECT_EQ(file_text(name), file_text(Data / name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Models, Scene_Golden_Tests,
                         ::testing::Values(Golden_Case{"scene_default.skf", "scene_default"},
                                           Golden_Case{"scene_commands.skf", "scene_commands"}),
                         [](const auto& info) { return std::string(info.param.stem).substr(6); });

}  // namespace
}  // namespace kestrel::stackfit
