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
// reals; a value that does not read is named with its line. Its settings
// are then run on a powder or a single-crystal list, as a reflection list is.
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

// The lists a keyword file's settings are run on: the powder list of an
// F-centred cubic cell of 12 A and a monoclinic single-crystal list, whose
// columns also read in free format.
const char* const powder_list = R"(Pattern of F cubic  Lambda: 1.5406 CELL: 12 12 12 90 90 90
25 SPGr: F m -3 m <- test
   1   1   1   1     250.00     3.00    12.7671   0.1000
   2   0   0   1     333.33     3.00    14.7524   0.1000
   2   2   0   1     200.00     3.00    20.9214   0.1000
   3   1   1   1     166.67     3.00    24.5847   0.1000
   2   2   2   1     142.86     3.00    25.6961   0.1000
   4   0   0   1     200.00     3.00    29.7566   0.1000
   3   3   1   1     125.00     3.00    32.4971   0.1000
   4   2   0   1     142.86     3.00    33.3657   0.1000
   4   2   2   1     111.11     3.00    36.6581   0.1000
   3   3   3   1     100.00     3.00    38.9687   0.1000
   5   1   1   1     125.00     3.00    38.9687   0.1000
   4   4   0   1     111.11     3.00    42.5842   0.1000
   5   3   1   1     100.00     3.00    44.6380   0.1000
   4   4   2   1      90.91     3.00    45.3061   0.1000
   6   0   0   1     142.86     3.00    45.3061   0.1000
   6   2   0   1     111.11     3.00    47.9056   0.1000
   5   3   3   1      83.33     3.00    49.7870   0.1000
   6   2   2   1      90.91     3.00    50.4025   0.1000
   4   4   4   1      76.92     3.00    52.8125   0.1000
   5   5   1   1      83.33     3.00    54.5704   0.1000
   7   1   1   1     100.00     3.00    54.5704   0.1000
   6   4   0   1      90.91     3.00    55.1479   0.1000
   6   4   2   1      76.92     3.00    57.4187   0.1000
   5   5   3   1      71.43     3.00    59.0845   0.1000
   7   3   1   1      83.33     3.00    59.0845   0.1000
)";
const char* const single_crystal_list = R"(   1   1   0  500.00    5.00
   0   1   0    0.40    1.00
   0   2   0  800.00    8.00
   0   3   0    0.30    1.00
   1   0   1    0.20    1.00
   2   0   1    0.50    1.00
  -1   0   2  300.00    3.00
   1   0   2  950.00    9.00
   0   0   2  400.00    4.00
   1   1   1 1000.00   10.00
   2   1   1  250.00    2.50
   0   0   1    0.10    1.00
   2   1   0   40.00   10.00
)";

void check_run(sy::Symsift_Settings& s);

void check_keyword_file(const std::string& dir, const std::string& path) {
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
    // The settings read, run on a list of their kind.
    if (!fuzz::write_file(dir + "/list.hkl", s.powder ? powder_list : single_crystal_list)) return;
    s.reflection_file = dir + "/list.hkl";
    s.code = dir + "/run";
    check_run(s);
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

void check_run(sy::Symsift_Settings& s) {
    const char system = s.crystal_system;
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
    if (kind == 0) {
        check_keyword_file(dir, path);
        return 0;
    }
    sy::Symsift_Settings s;
    s.reflection_file = path;
    s.code = dir + "/run";
    s.crystal_system = system;
    s.powder = kind == 1;
    s.layout = kind == 2 ? 0 : kind == 3 ? 1 : 2;
    s.wavelength = 1.5406f;
    const float cell[6] = {5.1f, 6.2f, 7.3f, 90.0f, 95.0f, 90.0f};
    std::copy(cell, cell + 6, s.cell);
    check_run(s);
    return 0;
}
