// SPDX-License-Identifier: GPL-3.0-or-later
// Symsift's run: reflections read by kind, good flags, the settings of the
// chosen crystal system tested against the extinctions, ranking and report.
#include "symsift.hpp"

#include <kestrel/core/fixed_text.hpp>
#include <kestrel/core/format.hpp>
#include <kestrel/core/maths.hpp>
#include <kestrel/core/text_utils.hpp>
#include <kestrel/core/units.hpp>
#include <kestrel/crystal/cell.hpp>
#include <kestrel/crystal/reflection_list.hpp>
#include <kestrel/crystal/reflection_ops.hpp>
#include <kestrel/symmetry/set_spacegroup.hpp>
#include <kestrel/symmetry/setting_table.hpp>
#include <kestrel/symmetry/space_group_data.hpp>
#include <kestrel/symmetry/symmetry_state.hpp>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace kestrel::symsift {

// The groups are built from the whole Hall symbol of a row: two of them
// ("P 32 2c (0 0 -1)", "P 64 2c (0 0 -1)") fill all 16 characters, and their
// first 15 lose the closing parenthesis of the origin shift. The listing
// keeps its 15-character column.
namespace {

using core::fmt_fixed;
using core::fmt_int;

std::string trimmed(std::string_view text) { return std::string(core::trim(text)); }

// A free-format read of one reflection from one line: each reflection is a
// line of its own, so a line short of its numbers is refused (taking them
// from the next line would lose that line's reflection). ok: every target
// read, finite; blank: the line holds nothing; short_of: the line ends
// before the last target (got: the numbers it holds); bad: a value that
// does not read or is not finite.
enum class Line_Read { ok, blank, short_of, bad };

Line_Read read_line(const std::string& line, std::span<const core::Fmt_Target> targets, std::size_t& got) {
    got = 0;
    if (core::is_blank(line)) return Line_Read::blank;
    const int status = core::list_read(line, targets, got);
    if (status > 0 || !core::targets_finite(targets.subspan(0, std::min(got, targets.size())))) return Line_Read::bad;
    return status == 0 ? Line_Read::ok : Line_Read::short_of;
}

// The reason of a line short of its numbers.
std::string short_line(std::size_t got, std::size_t needed) {
    return "the line holds " + std::to_string(got) + " of the " + std::to_string(needed) + " numbers of a reflection";
}

const std::string dash_line = "   -----------------------------------------------------------------------";
const std::string table_dash = "     " + std::string(69, '-');

}  // namespace

std::optional<std::vector<std::string>> read_text_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::optional<System_Rows> crystal_system_rows(char letter) {
    switch (letter) {
        case 'M': return System_Rows{15, 162, core::fixed("Monoclinic", 12)};
        case 'O': return System_Rows{163, 409, core::fixed("Orthorhombic", 12)};
        case 'T': return System_Rows{410, 494, core::fixed("Tetragonal", 12)};
        case 'R': return System_Rows{495, 526, core::fixed("Trigonal", 12)};
        case 'H': return System_Rows{527, 553, core::fixed("Hexagonal", 12)};
        case 'C': return System_Rows{554, 612, core::fixed("Cubic", 12)};
        default: return std::nullopt;
    }
}

std::size_t Read_Cif_Reflections(const std::vector<std::string>& lines, bool& has_cosines) {
    has_cosines = false;
    std::size_t i = 0;
    while (i < lines.size()) {
        const std::string_view line = std::string_view(lines[i]).substr(0, 128);
        ++i;
        if (line.substr(0, 22) == "_refln_F_squared_sigma") break;
        if (i == lines.size()) return lines.size();
    }
    while (i < lines.size() && !lines[i].empty() && lines[i][0] == '_') {
        const std::string item = trimmed(lines[i]);
        if (item == "_refln_nonius_diffracted_cos_cstar" || item == "_nonius_refln_diffracted_cos_cstar")
            has_cosines = true;
        ++i;
    }
    return i;
}

std::vector<Sift_Candidate> Test_Settings(const std::vector<Sift_Reflection>& refs, bool powder,
                                          float minimum, bool test_centred, int first, int last) {
    std::vector<Sift_Candidate> accepted;
    for (int r = first; r <= last; ++r) {
        const auto& row = symmetry::spgr_rows[r - 1];
        if (row.HM_Symbol[0] != 'P' && !test_centred) continue;
        symmetry::Space_Group_Data group;
        symmetry::Set_SpaceGroup(row.hall_symbol(), group, std::nullopt, std::nullopt, "HAL");
        if (symmetry::Symmetry_Error()) continue;
        const crystal::Reflection_Absence_Test test(group);
        int count = 0;
        bool rejected = false;
        for (const Sift_Reflection& f : refs) {
            if (powder && f.good == 0) continue;
            if (!test.absent(crystal::Hkl{f.h, f.k, f.l})) continue;
            if (!powder && f.good == 0) {
                ++count;
            } else if (f.intensity > minimum) {
                rejected = true;
                break;
            } else if (f.intensity < minimum) {
                ++count;
            }
        }
        if (rejected) continue;
        // One entry per space-group number, in the order its first setting
        // was accepted: the setting that explains the most absences (the
        // first of equals). The first accepted setting alone would stand a
        // primitive setting, with fewer absences, for a centred one, and
        // rank another group above the true one.
        const auto same = std::find_if(accepted.begin(), accepted.end(), [&](const Sift_Candidate& c) {
            return symmetry::spgr_rows[c.row - 1].Number == row.Number;
        });
        if (same == accepted.end())
            accepted.push_back({r, count, 0});
        else if (count > same->absences)
            *same = {r, count, 0};
    }
    return accepted;
}

int Powder_Positions(std::string_view hall, const float cell_values[6], float s_max) {
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell({cell_values[0], cell_values[1], cell_values[2]},
                                {cell_values[3], cell_values[4], cell_values[5]}, cell);
    if (crystal::Cell_Error()) return Positions_Bad_Cell;
    symmetry::Space_Group_Data group;
    symmetry::Set_SpaceGroup(hall, group, std::nullopt, std::nullopt, "HAL");
    if (symmetry::Symmetry_Error()) return Positions_Bad_Group;
    // The estimate of the number of unique reflections divides the lattice
    // points by the whole multiplicity, centrings included, and falls short
    // for small spheres (an F-centred cubic cell of 4 A to s = 0.56 has 8
    // unique reflections, the estimate 7); a list that fills its room is
    // generated again in twice the room, so that no reflection is lost.
    // A sphere of more than powder_positions_limit lattice points is refused
    // (the generation scans them all for every candidate; a wavelength of
    // 0.01 A over a 12 A cell asked for gigabytes), and so is a list still
    // full at the limit: its count of positions would be short.
    if (crystal::Get_Max_Num_Reflections(s_max + 0.1f, cell.Cell_Volume) > powder_positions_limit) return Positions_Too_Many;
    int capacity = std::max(0, crystal::Get_Max_Num_Reflections(s_max + 0.1f, cell.Cell_Volume,
                                                                std::nullopt, group.General_Multiplicity));
    capacity = std::max(capacity, 16);
    std::vector<crystal::Hkl_Record> list;
    int n = 0;
    for (;;) {
        list.assign(static_cast<std::size_t>(capacity), crystal::Hkl_Record{});
        n = capacity;
        crystal::Generate_Unique_Reflections(cell, group, true, 0.01f, s_max, "s", n, list);
        if (n < capacity) break;
        // A list that still fills its largest room would give the merit of a cut list.
        if (capacity >= powder_positions_limit) return Positions_Too_Many;
        capacity = std::min(2 * capacity, powder_positions_limit);
    }
    if (n < 2) return 1;
    int positions = 1;
    for (int i = 1; i < n; ++i)
        if (list[i].S - list[i - 1].S >= 0.0001f) ++positions;
    return positions;
}

namespace {

enum class Read_End { ok, no_count, too_few };

struct Read_State {
    std::vector<Sift_Reflection> refs;  // the kept reflections
    Sift_Reflection first{};            // slot 1 as read (listed even when not kept)
    float max_intensity = 0.0f;
    int announced = 0;
    // The first line of the list that could not be read (0-based), and why
    // ("" when the whole list was read). A list is never cut there silently.
    std::optional<std::size_t> bad_line;
    std::string bad_reason;
};

void mark_bad(Read_State& st, std::size_t line, std::string reason) {
    st.bad_line = line;
    st.bad_reason = std::move(reason);
}

// The report lists indices as I4, intensities, sigmas, angles and widths as
// F12.4: a value that field cannot hold (from 1e7 on) would be asterisks in
// the report and in the minimum for observed. The reason when one does not
// fit, else "".
std::string report_cannot_hold(const Sift_Reflection& f, bool powder) {
    // The indices are listed in I4; one beyond it (2147483647) would also
    // overflow the products of the extinction test.
    const std::pair<const char*, int> indices[] = {{"h", f.h}, {"k", f.k}, {"l", f.l}};
    for (const auto& [name, value] : indices)
        if (!core::fits_field(static_cast<long long>(value), core::Number_Field::I(4)))
            return std::string("the index ") + name + " is beyond what the report can show (I4)";
    const std::pair<const char*, float> values[] = {
        {"intensity", f.intensity}, {"sigma", f.sigma}, {"2theta", f.two_theta}, {"FWHM", f.fwhm}};
    for (std::size_t k = 0; k < (powder ? 4u : 2u); ++k)
        if (!core::fits_field(static_cast<double>(values[k].second), core::Number_Field::F(12, 4)))
            return std::string("the ") + values[k].first + " is beyond what the report can show (F12.4)";
    return {};
}

Read_End read_powder(const std::vector<std::string>& lines, Symsift_Settings& s, Read_State& st) {
    std::size_t pos = 0;
    if (pos < lines.size()) s.title = lines[pos++].substr(0, 80);
    int n = 0;
    {
        const core::Fmt_Target t[] = {&n};
        if (pos >= lines.size() || core::list_read(lines[pos], t) != 0) return Read_End::no_count;
        ++pos;
    }
    st.announced = n;
    if (n < 5) return Read_End::too_few;
    for (int i = 1; i <= n; ++i) {
        Sift_Reflection f;
        int unused = 0;
        const core::Fmt_Target t[] = {&f.h, &f.k, &f.l, &unused, &f.intensity, &f.sigma, &f.two_theta, &f.fwhm};
        const std::string which = "reflection " + std::to_string(i) + " of " + std::to_string(n);
        // Blank lines between the reflections hold none.
        Line_Read r = Line_Read::blank;
        std::size_t got = 0;
        while (pos < lines.size() && (r = read_line(lines[pos], t, got)) == Line_Read::blank) ++pos;
        if (pos >= lines.size()) {
            mark_bad(st, lines.size() == 0 ? 0 : lines.size() - 1,
                     "the file ends after " + std::to_string(i - 1) + " of the " + std::to_string(n) +
                         " reflections announced");
            break;
        }
        if (r == Line_Read::bad) {
            mark_bad(st, pos, which + " cannot be read");
            break;
        }
        if (r == Line_Read::short_of) {
            mark_bad(st, pos, which + ": " + short_line(got, std::size(t)));
            break;
        }
        ++pos;
        if (const std::string why = report_cannot_hold(f, true); !why.empty()) {
            mark_bad(st, pos - 1, "reflection " + std::to_string(i) + ": " + why);
            break;
        }
        st.max_intensity = std::max(st.max_intensity, f.intensity);
        if (i == 1) st.first = f;
        if (f.two_theta > s.maximum_angle + s.number_of_fwhms * f.fwhm) break;
        st.refs.push_back(f);
    }
    return Read_End::ok;
}

bool blank_line(std::string_view line) { return core::is_blank(line); }

// The SHELX layout's fields (3I4, 2F8.2) and what each holds.
constexpr int shelx_widths[] = {4, 4, 4, 8, 8};
constexpr const char* shelx_names[] = {"h", "k", "l", "intensity", "sigma"};

// The first of the fields that is blank (or past the line's end); -1 when
// every field holds something.
int first_blank_field(std::string_view line, std::span<const int> widths) {
    std::size_t at = 0;
    for (std::size_t k = 0; k < widths.size(); ++k) {
        const std::size_t w = static_cast<std::size_t>(widths[k]);
        if (at >= line.size() || core::is_blank(line.substr(at, w))) return static_cast<int>(k);
        at += w;
    }
    return -1;
}

// The end of a CIF reflection loop: a blank line, a comment, another item, a
// new loop or a new data block.
bool cif_loop_ends(std::string_view line) {
    const std::string_view t = core::trim(line);
    return t.empty() || t[0] == '#' || t[0] == '_' || t.substr(0, 5) == "loop_" || t.substr(0, 5) == "data_";
}

void read_single(const std::vector<std::string>& lines, const Symsift_Settings& s, Read_State& st) {
    static constexpr std::string_view unreadable = "the reflection cannot be read";
    // Only blank lines may follow the last reflection of a list.
    const auto rest_blank = [&](std::size_t from) {
        return std::all_of(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end(),
                           [](const std::string& l) { return blank_line(l); });
    };
    if (s.layout == 0) {
        static const core::Format shelx("(3i4,2f8.2)");
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (blank_line(lines[i])) {
                if (rest_blank(i)) break;
                // Fixed columns would read it as 0 0 0, the end of the list.
                mark_bad(st, i, "a blank line stands inside the list");
                break;
            }
            // Fixed columns read a blank field as 0: a line cut short
            // (h k l without the intensity and its sigma) would become a
            // reflection of intensity 0.
            if (const int field = first_blank_field(lines[i], shelx_widths); field >= 0) {
                // A closing line of three zeros alone still closes the list.
                int h = 1, k = 1, l = 1;
                const core::Fmt_Target z[] = {&h, &k, &l};
                static const core::Format hkl_only("(3i4)");
                if (field >= 3 && core::format_read(lines[i], hkl_only, z) == 0 && h == 0 && k == 0 && l == 0) {
                    st.refs.push_back(Sift_Reflection{});
                    break;
                }
                mark_bad(st, i, std::string("the line holds no ") + shelx_names[field]);
                break;
            }
            Sift_Reflection f;
            const core::Fmt_Target t[] = {&f.h, &f.k, &f.l, &f.intensity, &f.sigma};
            if (core::format_read(lines[i], shelx, t) != 0 || !core::targets_finite(t)) {
                mark_bad(st, i, std::string(unreadable));
                break;
            }
            if (const std::string why = report_cannot_hold(f, false); !why.empty()) {
                mark_bad(st, i, why);
                break;
            }
            st.refs.push_back(f);
            // The 0 0 0 line closes a SHELX list (it is kept, as every line
            // read is): what follows it is no reflection, often text.
            if (f.h == 0 && f.k == 0 && f.l == 0) break;
        }
    } else if (s.layout == 1) {
        for (std::size_t pos = 0; pos < lines.size(); ++pos) {
            Sift_Reflection f;
            const core::Fmt_Target t[] = {&f.h, &f.k, &f.l, &f.intensity, &f.sigma};
            std::size_t got = 0;
            const Line_Read r = read_line(lines[pos], t, got);
            if (r == Line_Read::blank) continue;
            if (r == Line_Read::bad) {
                mark_bad(st, pos, std::string(unreadable));
                break;
            }
            if (r == Line_Read::short_of) {
                mark_bad(st, pos, short_line(got, std::size(t)));
                break;
            }
            if (const std::string why = report_cannot_hold(f, false); !why.empty()) {
                mark_bad(st, pos, why);
                break;
            }
            st.refs.push_back(f);
        }
    } else {
        bool cosines = false;
        std::size_t pos = Read_Cif_Reflections(lines, cosines);
        static const core::Format plain("(i4,2i5,2f9.2)");
        static const core::Format with_cosines("(i4,2i5,2f9.5)");
        while (pos < lines.size()) {
            if (cif_loop_ends(lines[pos])) break;
            Sift_Reflection f;
            const core::Fmt_Target t[] = {&f.h, &f.k, &f.l, &f.intensity, &f.sigma};
            if (core::format_read(lines[pos], cosines ? with_cosines : plain, t) != 0 ||
                !core::targets_finite(t)) {
                mark_bad(st, pos, std::string(unreadable));
                break;
            }
            // The columns of h, k, l, F squared and its sigma end at 32: a
            // line cut before would read its sigma (or more) as 0.
            if (constexpr std::size_t record = 32; lines[pos].size() < record) {
                mark_bad(st, pos, "the line ends at column " + std::to_string(lines[pos].size()) +
                                      ", before the end of its record at column " + std::to_string(record));
                break;
            }
            if (const std::string why = report_cannot_hold(f, false); !why.empty()) {
                mark_bad(st, pos, why);
                break;
            }
            ++pos;
            if (f.h == 0 && f.k == 0 && f.l == 0) break;
            st.refs.push_back(f);
            if (cosines) {
                if (pos >= lines.size()) break;  // the second line is missing: the list ends here
                ++pos;
            }
        }
    }
    for (const Sift_Reflection& f : st.refs) st.max_intensity = std::max(st.max_intensity, f.intensity);
}

std::string hkl_columns(const Sift_Reflection& f) {
    return "    " + fmt_int(f.h, 4) + fmt_int(f.k, 4) + fmt_int(f.l, 4);
}

// The Hermann-Mauguin symbol as listed: the first character kept, the rest in
// lower case.
std::string listed_symbol(std::string_view hm) {
    std::string s = core::fixed(hm, 12);
    return s.substr(0, 1) + core::Lower_Case(std::string_view(s).substr(1));
}

}  // namespace

Sift_Outcome Check_Space_Groups(Symsift_Settings& s) {
    Sift_Outcome out;
    auto both = [&](const std::string& line) {
        out.info.push_back(line);
        out.report.push_back(line);
    };
    auto finish = [&]() {
        // A run that ends with a box is refused: the report of an earlier
        // run stays as it was, and the information window holds the reason.
        if (out.box != Sift_Box::none) {
            out.info.push_back(" => No report written: " + trimmed(s.code) + ".spg is left as it was");
            return out;
        }
        std::string message;
        out.report_written = core::Write_Records_Staged(trimmed(s.code) + ".spg", out.report, message);
        if (!out.report_written) {
            // Told even when the run ends with a box of its own.
            out.report_error = message;
            if (out.box == Sift_Box::none) {
                out.box = Sift_Box::error;
                out.box_text = message;
            }
        }
        return out;
    };

    // Step 1: the file name.
    if (!s.cif && s.reflection_file.find('.') == std::string::npos)
        s.reflection_file = trimmed(s.reflection_file) + ".hkl";
    const std::string name = trimmed(s.reflection_file);
    std::error_code ec;
    const auto lines = std::filesystem::is_regular_file(name, ec) ? read_text_lines(name) : std::nullopt;
    if (!lines) {
        out.box = Sift_Box::error;
        out.box_text = "Sorry, not found the reflection file " + name;
        return out;
    }

    // Step 3: the reflections by kind; a failure here leaves an empty report.
    Read_State st;
    if (s.powder) {
        const Read_End end = read_powder(*lines, s, st);
        if (end != Read_End::ok) {
            out.box = Sift_Box::error;
            out.box_text = end == Read_End::no_count
                               ? "Error reading the number of reflections in file " + name
                               : "The number of reflections read " + fmt_int(st.announced, 2) + " is too low!";
            return finish();
        }
    } else {
        read_single(*lines, s, st);
    }

    // A list with a line that cannot be read is refused after the head, so
    // that the report names the file and the line as the box does.
    std::string unread;
    if (st.bad_line) {
        const std::size_t i = *st.bad_line;
        const std::string text = i < lines->size() ? trimmed(std::string_view((*lines)[i]).substr(0, 80)) : "";
        unread = "File " + name + ", line " + std::to_string(i + 1) + ": " + st.bad_reason + " (\"" + text +
                 "\"); " + std::to_string(st.refs.size()) + " reflections were read before it. " +
                 "The list is refused: correct the file and run again.";
    }

    const auto system = crystal_system_rows(s.crystal_system);
    const System_Rows rows = system.value_or(System_Rows{0, -1, core::fixed("None", 12)});

    // Step 5: the head.
    out.info.push_back("    ");
    static const std::array<std::string, 7> banner = {
        dash_line,
        core::fixed("     PROGRAM SYMSIFT: attempt to select the possible space groups from", 75),
        core::fixed("                          an experimental Powder Diffraction Pattern", 75),
        core::fixed("                          or a single crystal list of structure factors", 75),
        dash_line,
        core::fixed("                   Kestrel suite (version 0.01, based on Lattica)", 75),
        dash_line};
    for (const std::string& line : banner) both(core::fixed(line, 75));
    both("    ");
    both("   Conditions: ");
    both("                Input hkl-file      : " + name);
    both("                Crystal System      : " + rows.name);
    both(std::string("                Check centred cells?: ") + s.centred_answer);
    if (s.powder) {
        both("                Maximum angle       : " + fmt_fixed(s.maximum_angle, 8, 4));
        both("                Number of FWHMs     : " + fmt_fixed(s.number_of_fwhms, 8, 4));
    }
    both("                Threshold in %      : " + fmt_fixed(s.threshold, 8, 2));
    both("    ");
    both(" => Title of the hkl file: " + trimmed(s.title));
    out.report.push_back("");
    if (!unread.empty()) {
        both(" => " + unread);
        out.box = Sift_Box::error;
        out.box_text = unread;
        return finish();
    }

    // Step 6: the list of reflections, report only, with the good flags.
    out.report.push_back(" => List of read reflections:");
    out.report.push_back("");
    std::vector<Sift_Reflection>& refs = st.refs;
    std::string too_few;
    int good = 0;
    if (!s.powder) {
        out.report.push_back("       h   k   l   Intensity       Sigma    Goodness(1: good) ");
        for (Sift_Reflection& f : refs) {
            f.good = f.intensity > s.number_of_sigmas * f.sigma ? 1 : 0;
            good += f.good;
            out.report.push_back(hkl_columns(f) + fmt_fixed(f.intensity, 12, 4) + fmt_fixed(f.sigma, 12, 4) +
                                 fmt_int(f.good, 4));
        }
        too_few = "Humm..., re-measure your crystal! ";
    } else {
        out.report.push_back("       h   k   l   Intensity       Sigma      2theta       FWHM  Good?");
        const int n = static_cast<int>(refs.size());
        const Sift_Reflection first = n > 0 ? refs[0] : st.first;
        if (n > 0) refs[0].good = 1;
        good = 1;
        out.report.push_back(hkl_columns(first) + fmt_fixed(first.intensity, 12, 4) + fmt_fixed(first.sigma, 12, 4) +
                             fmt_fixed(first.two_theta, 12, 4) + fmt_fixed(first.fwhm, 12, 4) + fmt_int(1, 4));
        too_few = "... diminish de value of DFW, now DFW= " + fmt_fixed(s.number_of_fwhms, 8, 4);
        if (n >= 3) {
            for (int i = 1; i < n - 1; ++i) {
                Sift_Reflection& f = refs[i];
                const float w = s.number_of_fwhms * (refs[i - 1].fwhm + f.fwhm + refs[i + 1].fwhm) / 3.0f;
                f.good = (refs[i - 1].two_theta < f.two_theta - w && f.two_theta < refs[i + 1].two_theta - w) ? 1 : 0;
                good += f.good;
                out.report.push_back(hkl_columns(f) + fmt_fixed(f.intensity, 12, 4) + fmt_fixed(f.sigma, 12, 4) +
                                     fmt_fixed(f.two_theta, 12, 4) + fmt_fixed(f.fwhm, 12, 4) + fmt_int(f.good, 4));
            }
            refs[n - 1].good = 0;
        } else {
            good = -1;  // a list under 3 is too short whatever its flags
        }
    }
    out.good = std::max(good, 0);
    // Step 7: too few good reflections end this run (the report keeps what
    // was written); the dialog stays.
    if ((!s.powder && refs.empty()) || good < 5) {
        out.box = Sift_Box::stop;
        out.box_text = "Too few GOOD reflections! \r\n" + trimmed(too_few);
        return finish();
    }

    // Step 8: the minimum for observed. It is kept beside the percentage,
    // not in its place: the dialog refills its threshold field from the
    // settings (Browse), and a minimum read back as a percentage would make
    // the next run test against a wrong limit.
    out.max_intensity = st.max_intensity;
    const float minimum = st.max_intensity * 0.01f * s.threshold;
    out.minimum = minimum;

    // Step 9: the test.
    std::vector<Sift_Candidate> candidates =
        Test_Settings(refs, s.powder, minimum, s.test_centred, rows.first, rows.last);

    // Step 10: the summary.
    auto gap = [&]() {
        out.info.push_back("   ");
        out.report.push_back("");
    };
    gap();
    both(" => Number of good reflections  : " + fmt_int(out.good, 5));
    both("    Maximum intensity           : " + fmt_fixed(st.max_intensity, 12, 4));
    both("    Minimum (for observed)      : " + fmt_fixed(minimum, 12, 4));
    both("    Number of Space Group tested: " + fmt_int(rows.last - rows.first + 1, 3));
    gap();
    both(" => LIST OF POSSIBLE SPACE GROUPS, a total of " + fmt_int(static_cast<long long>(candidates.size()), 3) +
         " groups are possible");

    // Step 11: ranking and list.
    std::vector<int> order(candidates.size());
    std::vector<int> keys(candidates.size());
    auto line_of = [&](const Sift_Candidate& c, const std::string& value) {
        const auto& row = symmetry::spgr_rows[c.row - 1];
        return fmt_int(row.Number, 10) + std::string(19, ' ') + listed_symbol(row.hm_symbol()) +
               std::string(10, ' ') + std::string(row.hall_symbol().substr(0, 15)) + value;
    };
    if (s.powder) {
        // The merit needs sin(theta)/lambda limits: no positive wavelength,
        // no ranking.
        if (!(s.wavelength > 0.0f)) {
            out.box = Sift_Box::error;
            out.box_text = "The wavelength must be positive to rank the groups: Lambda= " +
                           trimmed(fmt_fixed(s.wavelength, 12, 4));
            return finish();
        }
        const float s_max = core::Sind_sp(s.maximum_angle / 2.0f) / s.wavelength;
        // A wavelength far below any real one (or a huge cell) puts millions
        // of reflections below s_max, and generating them for every
        // candidate would not end in useful time: the reciprocal lattice
        // points in the sphere of radius 2 s_max, (4/3) pi (2 s_max)^3 V,
        // are bounded (a cell of 10000 A^3 at a wavelength of 0.4 A and 60
        // degrees has 650000).
        {
            crystal::Crystal_Cell cell;
            crystal::Build_Crystal_Cell({s.cell[0], s.cell[1], s.cell[2]}, {s.cell[3], s.cell[4], s.cell[5]}, cell);
            if (crystal::Cell_Error()) {
                out.box = Sift_Box::error;
                out.box_text = "Bad Cell Parameters!";
                return finish();
            }
            const double radius = 2.0 * static_cast<double>(s_max);
            const double points = 4.0 / 3.0 * 3.14159265358979 * radius * radius * radius * cell.Cell_Volume;
            if (!(points <= Max_Powder_Lattice_Points)) {
                out.box = Sift_Box::error;
                out.box_text = "Too many reflections to rank the groups up to sin(theta)/lambda= " +
                               trimmed(fmt_fixed(s_max, 12, 4)) + ": check Lambda and the maximum angle";
                return finish();
            }
        }
        int best = 0;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const auto& row = symmetry::spgr_rows[candidates[i].row - 1];
            candidates[i].positions = Powder_Positions(row.hall_symbol(), s.cell, s_max);
            if (candidates[i].positions < 1) {
                out.box = Sift_Box::error;
                switch (candidates[i].positions) {
                    case Positions_Bad_Group:
                        out.box_text = "The space group " + trimmed(std::string(row.hall_symbol())) + " (Hall) cannot be built: " +
                                       trimmed(std::string(symmetry::Symmetry_Error_Message()));
                        break;
                    case Positions_Too_Many:
                        out.box_text = "Too many reflections to rank the groups up to sin(theta)/lambda= " +
                                       trimmed(fmt_fixed(s_max, 12, 4)) + ": check Lambda and the maximum angle";
                        break;
                    default: out.box_text = "Bad Cell Parameters!"; break;
                }
                return finish();
            }
            best = std::max(best, candidates[i].positions);
            keys[i] = candidates[i].positions;
        }
        both(table_dash);
        both("     Number(IT)      Hermann-Mauguin Symbol     Hall Symbol         Merit ");
        both(table_dash);
        core::SORT_Int(keys, static_cast<int>(keys.size()), order);
        for (int i : order) {
            const Sift_Candidate& c = candidates[i];
            out.ranked.push_back(c);
            both(line_of(c, fmt_fixed(static_cast<float>(best) / static_cast<float>(c.positions), 8, 2)));
        }
    } else {
        for (std::size_t i = 0; i < candidates.size(); ++i) keys[i] = candidates[i].absences;
        both(table_dash);
        both("     Number(IT)      Hermann-Mauguin Symbol     Hall Symbol       Absences");
        both(table_dash);
        core::SORT_Int(keys, static_cast<int>(keys.size()), order);
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            const Sift_Candidate& c = candidates[*it];
            out.ranked.push_back(c);
            both(line_of(c, fmt_int(c.absences, 8)));
        }
    }
    return finish();
}

}  // namespace kestrel::symsift
