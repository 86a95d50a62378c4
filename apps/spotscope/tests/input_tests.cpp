// SPDX-License-Identifier: GPL-3.0-or-later
// The input reader: the keywords of the main file, the four files it names,
// the console report, the error boxes, and the crystal kept when a read
// fails. The error boxes are those the headless layer records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "input.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "kestrel/testing/text_files.hpp"
#include "state.hpp"

namespace kestrel::spotscope {
namespace {

namespace fs = std::filesystem;
using kestrel::testing::Write_File;

const std::string data_dir = SPOTSCOPE_DATA;

std::string data(const std::string& name) { return data_dir + "/" + name; }

// The texts of the error boxes recorded since the layer was started.
std::vector<std::string> box_texts() {
    std::vector<std::string> out;
    for (const std::string& l : gui::Headless_Record()) {
        if (l.find("\"call\":\"WMessageBox\"") == std::string::npos) continue;
        const std::string key = "\"text\":\"";
        const std::size_t a = l.find(key);
        if (a == std::string::npos) continue;
        std::string t;
        for (std::size_t i = a + key.size(); i < l.size() && l[i] != '"'; ++i) {
            if (l[i] == '\\' && i + 1 < l.size()) ++i;
            t += l[i];
        }
        out.push_back(t);
    }
    return out;
}

class Input : public ::testing::Test {
  protected:
    void SetUp() override {
        gui::Gui_Start_Headless("");
        Console_Report().clear();
        Reset_Viewed_State();
        The_Planes() = ED_Plane_Set{};
    }
    // Reads the named file; the error boxes it showed.
    std::vector<std::string> read(const std::string& file) {
        const std::size_t before = box_texts().size();
        The_Crystal().input_file = file;
        Console_Report().clear();
        Read_Spotscope_Input();
        std::vector<std::string> all = box_texts();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }
    // Writes name with the text into the scratch directory; its path.
    std::string write(const std::string& name, const std::string& text) {
        Write_File(scratch.path() / name, text);
        return scratch.file(name);
    }
    bool console_has(const std::string& line) const {
        for (const std::string& l : Console_Report())
            if (l == line) return true;
        return false;
    }
    kestrel::testing::Scratch_Dir scratch{"spotscope_input"};
};

const char* const nacl_head = "Title NaCl rock salt\nCell 5.64 5.64 5.64 90 90 90\nSpgr F m -3 m\n";
const char* const nacl_atoms = "Atom Na1 Na 0.0 0.0 0.0 1.0\nAtom Cl1 Cl 0.5 0.5 0.5 1.0\n";

// The probe for tools/apps/spotscope_input.py: with SPOTSCOPE_INPUT_PROBE
// naming a gni file and SPOTSCOPE_INPUT_PROBE_OUT an output file, reads the
// file and writes one line "h k l s Fc" per crystal reflection.
TEST(InputProbe, WritesTheCrystalReflections) {
    const char* in = std::getenv("SPOTSCOPE_INPUT_PROBE");
    const char* out = std::getenv("SPOTSCOPE_INPUT_PROBE_OUT");
    if (!in || !out) GTEST_SKIP() << "run by tools/apps/spotscope_input.py";
    gui::Gui_Start_Headless("");
    Reset_Viewed_State();
    The_Crystal().input_file = in;
    Read_Spotscope_Input();
    std::ofstream o(out);
    o.precision(9);
    const Viewed_Crystal& c = The_Crystal();
    o << "read_failed " << c.read_failed << " code " << c.radiation_code << " n " << c.reflections.Num_Refs << "\n";
    for (const std::string& b : box_texts()) o << "box " << b << "\n";
    for (const auto& r : c.reflections.Refs)
        o << r.H[0] << " " << r.H[1] << " " << r.H[2] << " " << r.S << " " << r.Fc << "\n";
}

}  // namespace
}  // namespace kestrel::spotscope
