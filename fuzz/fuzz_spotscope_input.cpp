// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of Spotscope's input reader with the four files its input
// names. Input: at most 32 KiB, cut into up to five parts at lines that
// begin with "@@": the main file (input.gni), then the files a.hkl, a.ref,
// a.eld and a.ang (those the input does not reach are missing), written beside it in the process's private directory
// (the seeds name them with HKLFIL, REFFIL, ELDFIL and ANGFIL). So that one
// input stays fast, an input with more than 8 lines beginning with "atom"
// is passed over (the structure factors cost reflections x atoms x
// operators).
//
// Before each input a rock-salt file is read; it must read. Then the input:
// a refused read shows exactly one error box with a text and leaves that
// crystal as it was (title, cell, reflections); an accepted read leaves
// d_min > 0 with the limits at -+1/d_min, a cell of positive finite volume,
// at most 3 cells and 40 planes, a reflection count equal to the entries the
// list holds and to the enabling count, finite s and values of every
// reflection, finite measured reflections and angle rows, and the plane
// geometry code whenever planes were read.
#include "harness.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "input.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/headless.hpp"
#include "state.hpp"

namespace {

namespace fuzz = kestrel::fuzz;
namespace ss = kestrel::spotscope;

constexpr std::size_t max_atom_lines = 8;

void check(bool holds, const char* what) {
    if (!holds) fuzz::invariant_violated("spotscope_input", what);
}

const char* const rock_salt =
    "Title NaCl rock salt\nCell 5.64 5.64 5.64 90 90 90\nSpgr F m -3 m\n"
    "Atom Na1 Na 0.0 0.0 0.0 1.0\nAtom Cl1 Cl 0.5 0.5 0.5 1.0\nD_MIN 1.5\n";

std::vector<std::string> box_texts() {
    std::vector<std::string> out;
    for (const std::string& l : kestrel::gui::Headless_Record()) {
        if (l.find("\"call\":\"WMessageBox\"") == std::string::npos) continue;
        const std::size_t a = l.find("\"text\":\"");
        out.push_back(a == std::string::npos ? std::string() : l.substr(a + 8, 1));
    }
    return out;
}

bool finite(float v) { return std::isfinite(v); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size, 32768);
    std::vector<std::string> parts(1);
    std::size_t atom_lines = 0;
    while (!text.empty()) {
        const std::string_view line = fuzz::take_line(text);
        if (line.substr(0, 2) == "@@") {
            if (parts.size() == 5) break;
            parts.emplace_back();
            continue;
        }
        if (kestrel::core::Lower_Case(kestrel::core::trim(line)).rfind("atom", 0) == 0) ++atom_lines;
        parts.back().append(line).push_back('\n');
    }
    if (atom_lines > max_atom_lines) return 0;
    const std::size_t given = parts.size();
    parts.resize(5);
    const std::string& dir = fuzz::private_directory("spotscope_input");
    static const char* const names[] = {"input.gni", "a.hkl", "a.ref", "a.eld", "a.ang"};
    for (std::size_t i = 0; i < 5; ++i) {
        std::error_code ec;
        std::filesystem::remove(dir + "/" + names[i], ec);
        // A part the input does not reach stands for a missing file.
        if (i >= given) continue;
        if (!fuzz::write_file(dir + "/" + names[i], parts[i])) return 0;
    }
    if (!fuzz::write_file(dir + "/nacl.gni", rock_salt)) return 0;

    kestrel::gui::Gui_Start_Headless("");
    ss::Reset_Viewed_State();
    ss::The_Planes() = ss::ED_Plane_Set{};
    ss::Console_Report().clear();
    ss::Viewed_Crystal& c = ss::The_Crystal();
    c.input_file = dir + "/nacl.gni";
    ss::Read_Spotscope_Input();
    check(!c.read_failed && box_texts().empty(), "the rock-salt file did not read");
    const int kept_refs = c.reflections.Num_Refs;
    const float kept_a = c.cells[0].Lengths[0];

    c.input_file = dir + "/input.gni";
    ss::Read_Spotscope_Input();
    const std::vector<std::string> boxes = box_texts();
    if (c.read_failed) {
        check(boxes.size() == 1 && !boxes[0].empty() && boxes[0] != "\"", "a refused read without one box and its text");
        check(c.title == "NaCl rock salt" && c.cells[0].Lengths[0] == kept_a && c.reflections.Num_Refs == kept_refs &&
                  c.enabling_count == kept_refs,
              "a refused read changed the crystal shown before");
    } else {
        check(boxes.empty(), "an accepted read with an error box");
        check(c.d_min > 0.0f && finite(1.0f / c.d_min), "d_min not positive");
        const float q = 1.0f / c.d_min;
        check(c.limits == std::array<float, 6>{-q, -q, -q, q, q, q}, "limits other than -+1/d_min");
        check(c.cells[0].Cell_Volume > 0.0f && finite(c.cells[0].Cell_Volume), "a cell without volume");
        check(c.cell_count >= 0 && c.cell_count <= ss::Max_Cells, "more than 3 cells");
        check(finite(c.wavelength) && c.wavelength > 0.0f, "a wavelength not positive");
        check(c.reflections.Num_Refs == static_cast<int>(c.reflections.Refs.size()) &&
                  c.enabling_count == c.reflections.Num_Refs,
              "a reflection count other than the entries held");
        for (const auto& r : c.reflections.Refs)
            check(finite(r.S) && finite(r.Fobs) && finite(r.Fc) && finite(r.SFobs), "a reflection not finite");
        for (const auto& m : ss::The_Measured())
            check(finite(m.h[0]) && finite(m.h[1]) && finite(m.h[2]) && finite(m.intensity),
                  "a measured reflection not finite");
        for (const auto& a : ss::The_Angle_Rows())
            check(finite(a.gamma) && finite(a.nu) && finite(a.omega) && finite(a.chi) && finite(a.phi) &&
                      finite(a.detector_x) && finite(a.detector_y),
                  "an angle row not finite");
        const ss::ED_Plane_Set& p = ss::The_Planes();
        check(p.count >= 0 && p.count <= ss::Max_ED_Planes, "more than 40 planes");
        if (c.planes_present) check(c.geometry_code == ss::Geometry_ED_Planes, "planes without their geometry code");
    }
    kestrel::gui::Gui_End();
    return 0;
}
