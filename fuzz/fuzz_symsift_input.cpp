// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of Symsift's input files. Input: at most 64 KiB; its first line
// chooses the file kind by its first character ('0' the keyword input file,
// '1' a powder integrated-intensity list, '2' a SHELX list, '3' a free-format
// list, '4' a CIF list; another character by its code modulo 5) and the
// crystal system tested by its second (none when it is no system letter);
// the rest is the file.
// The keyword file: a refusal carries a box and its text; a file read through
// leaves a crystal system of "MOTRHC", a centred answer Y or N (N exactly
// when the centred settings are off), a layout of 0..2, a title of at most
// 80 characters, a reflection file name without a directory and finite
// reals; a value that does not read is named with its line.
// A reflection list is run whole: every box carries its text; the listed
// reflections are numbers only (no Infinity or NaN); their good flags are
// 0 or 1 and count the good reflections; a run that ends without a box has
// at least 5 good reflections, a finite maximum and minimum, and candidates
// of the tested rows ranked in order (powder: positions up, at least 1;
// single crystal: absences down).
#include "harness.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "symsift.hpp"

namespace {

namespace fuzz = kestrel::fuzz;
namespace sy = kestrel::symsift;

void check(bool holds, const char* what) {
    if (!holds) fuzz::invariant_violated("symsift_input", what);
}

void check_keyword_file(const std::string& path) {
    sy::Symsift_Settings s;
    const sy::Input_Result r = sy::Read_Symsift_Input(path, s);
    check(r.box == sy::Sift_Box::none || !r.box_text.empty(), "a box without its text");
    if (!r.ok) {
        check(r.box == sy::Sift_Box::stop, "a refused input file without its stop box");
        return;
    }
    check(r.box == sy::Sift_Box::none || (r.box == sy::Sift_Box::warning && r.box_text.find(": line ") != std::string::npos),
          "a warning that names no line");
    check(std::string_view("MOTRHC").find(s.crystal_system) != std::string_view::npos, "a crystal system not of MOTRHC");
    check(s.centred_answer == 'Y' || s.centred_answer == 'N', "a centred answer not Y or N");
    check(s.test_centred == (s.centred_answer != 'N'), "the centred test other than the answer");
    check(s.title.size() <= 80, "a title beyond 80 characters");
    check(s.layout >= 0 && s.layout <= 2, "a single-crystal layout outside 0..2");
    check(s.reflection_file.find_first_of("/\\") == std::string::npos, "a reflection file name with a directory");
    bool finite = std::isfinite(s.threshold) && std::isfinite(s.number_of_sigmas) && std::isfinite(s.wavelength) &&
                  std::isfinite(s.maximum_angle) && std::isfinite(s.number_of_fwhms);
    for (float c : s.cell) finite = finite && std::isfinite(c);
    check(finite, "a setting read as no finite number");
}

// The listed reflections: the lines after the column header up to the first
// line that is not one of them.
void check_report(const sy::Sift_Outcome& out, bool powder) {
    std::size_t i = 0;
    while (i < out.report.size() && out.report[i].rfind("       h   k   l   Intensity", 0) != 0) ++i;
    if (i == out.report.size()) return;
    int flagged = 0, lines = 0;
    for (++i; i < out.report.size() && !out.report[i].empty() && out.report[i].rfind("    ", 0) == 0 &&
              out.report[i].find_first_not_of(' ') != std::string::npos;
         ++i) {
        const std::string& line = out.report[i];
        check(line.find_first_not_of(" 0123456789.-*") == std::string::npos, "a listed reflection that is no number");
        const std::string flag = line.substr(line.size() >= 4 ? line.size() - 4 : 0);
        check(flag == "   0" || flag == "   1", "a good flag not 0 or 1");
        flagged += flag == "   1";
        ++lines;
    }
    if (out.box == sy::Sift_Box::none)
        check(flagged == out.good, "good flags that do not count the good reflections");
    if (!powder) check(lines > 0 || out.box != sy::Sift_Box::none, "no reflection listed and no box");
}

void check_run(const std::string& dir, int kind, char system) {
    sy::Symsift_Settings s;
    s.reflection_file = dir + "/refl.hkl";
    s.code = dir + "/run";
    s.crystal_system = system;
    s.powder = kind == 1;
    s.layout = kind == 2 ? 0 : kind == 3 ? 1 : 2;
    s.wavelength = 1.5406f;
    const float cell[6] = {5.1f, 6.2f, 7.3f, 90.0f, 95.0f, 90.0f};
    std::copy(cell, cell + 6, s.cell);
    const sy::Sift_Outcome out = sy::Check_Space_Groups(s);
    check(out.box == sy::Sift_Box::none || !out.box_text.empty(), "a box without its text");
    check(out.good >= 0, "a negative good count");
    check_report(out, s.powder);
    if (out.box != sy::Sift_Box::none) return;
    check(out.report_written, "a report not written without a box");
    check(out.good >= 5, "a run with fewer than 5 good reflections");
    check(std::isfinite(out.max_intensity) && std::isfinite(out.minimum), "a maximum or minimum not finite");
    const auto rows = sy::crystal_system_rows(system);
    for (std::size_t i = 0; i < out.ranked.size(); ++i) {
        const sy::Sift_Candidate& c = out.ranked[i];
        check(rows && c.row >= rows->first && c.row <= rows->last, "a candidate outside the tested rows");
        check(c.absences >= 0, "a negative absence count");
        if (s.powder) check(c.positions >= 1, "a powder candidate without positions");
        if (i == 0) continue;
        const sy::Sift_Candidate& p = out.ranked[i - 1];
        check(s.powder ? p.positions <= c.positions : p.absences >= c.absences, "candidates out of rank");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size, 65536);
    const std::string_view selector = fuzz::take_line(text);
    const unsigned char c = selector.empty() ? '0' : static_cast<unsigned char>(selector[0]);
    const int kind = (c >= '0' && c <= '4') ? c - '0' : c % 5;
    const char system = selector.size() > 1 ? selector[1] : ' ';
    const std::string& dir = fuzz::private_directory("symsift_input");
    const std::string path = dir + (kind == 0 ? "/input.gni" : "/refl.hkl");
    if (!fuzz::write_file(path, text)) return 0;
    if (kind == 0)
        check_keyword_file(path);
    else
        check_run(dir, kind, system);
    return 0;
}
