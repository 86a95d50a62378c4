// SPDX-License-Identifier: GPL-3.0-or-later
// The input file and the four files it names. Everything is read into
// scratch copies of the records and taken over only when the whole read has
// succeeded, so that a damaged file leaves the crystal shown before as it
// was: the shell then keeps its picture and the error box says why.
#include "input.hpp"

#include <algorithm>
#include <span>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/crystal/reflection_list.hpp"
#include "kestrel/crystal/reflection_ops.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/gni_keywords.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/formats/structure_file.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/optim/sf_scattering.hpp"
#include "kestrel/optim/sf_single.hpp"
#include "kestrel/optim/sf_state.hpp"
#include "kestrel/optim/sf_sums.hpp"
#include "state.hpp"

namespace kestrel::spotscope {

namespace {

namespace fs = std::filesystem;
using core::VecView;

// Only the first 80 characters of a line of the reflection and angle files
// count; the plane file is read in lines of 132.
constexpr std::size_t list_line_length = 80;
constexpr std::size_t plane_line_length = 132;
// The most numbers a line of the lists is read for (more end GETNUM with
// what it read, which then counts as a wrong number).
constexpr int max_numbers = 12;
// Generated lists beyond this estimate are refused: the structure-factor
// tables hold a row per reflection and operator.
constexpr double max_generated_reflections = 500000.0;
// Nor is an index box of more nodes scanned for them.
constexpr double max_scanned_nodes = 5.0e7;

// Everything a read fills, taken over as a whole at its end.
struct Scratch {
    Viewed_Crystal crystal;
    ED_Plane_Set planes;
    std::vector<Measured_Reflection> measured;
    std::vector<Angle_Row> angle_rows;
    Psd_Detector detector;
};

struct Numbers {
    float values[max_numbers] = {};
    int integers[max_numbers] = {};
    int count = 0;
    bool read = true;  // false when a word does not read (count: the numbers before it)
};

// Shows the message and marks the read as failed.
bool fail(Scratch& s, std::string_view text) {
    formats::Error_Message(text);
    s.crystal.read_failed = true;
    return false;
}

std::string trimmed(std::string_view text) { return std::string(core::trim(text)); }

// A file named inside the input file: relative names are taken from the
// input file's directory (the working directory that Open sets, and the
// right one whatever directory the program runs in).
std::string beside_input(const std::string& input, const std::string& name) {
    const fs::path p(name);
    if (p.is_absolute()) return name;
    const fs::path dir = fs::path(input).parent_path();
    return dir.empty() ? name : (dir / p).string();
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The lines of a text file, each cut or padded to width characters.
std::vector<std::string> read_lines(const std::string& path, std::size_t width) {
    int count = 0;
    core::Count_File_Lines(path, count);
    std::vector<std::string> lines(static_cast<std::size_t>(std::max(count, 0)), std::string(width, ' '));
    if (count > 0) core::Read_File_Lines(path, count, lines);
    return lines;
}

void numbers_of(std::string_view text, Numbers& n) {
    n.read = core::GETNUM(text, VecView<float>(n.values), VecView<int>(n.integers), n.count);
}

// An exponent beyond the single range reads as an infinity.
bool all_finite(const Numbers& n) {
    for (int i = 0; i < n.count; ++i)
        if (!std::isfinite(n.values[i])) return false;
    return true;
}

// A number as the messages show it: G14.6 without its blanks.
std::string number_text(float v) { return trimmed(core::fmt_general(v, 14, 6)); }

// A count that may lie far beyond any integer type: whole below 10^12,
// in floating form above.
std::string estimate_text(double n) {
    if (n < 1.0e12) return std::to_string(static_cast<long long>(n));
    return trimmed(core::fmt_general(std::min(n, 1.0e300), 14, 4));
}

// A d-spacing in a message: four decimals, or G14.6 where they would show
// nothing of it.
std::string d_text(float d) { return d >= 0.001f ? trimmed(core::fmt_fixed(d, 12, 4)) : number_text(d); }

std::string line_note(const std::string& file, int line) {
    return " => " + file + ", line " + std::to_string(line) + ": ";
}

// The numbers after a keyword: hit is the 0-based line of the first match
// (-1 when the keyword is absent).
struct Key_Numbers {
    Numbers n;
    int hit = -1;
};

Key_Numbers key_numbers(const core::File_Line_List& lines, std::string_view key, int from = 0) {
    Key_Numbers k;
    int first = from;
    std::string text(256, ' ');
    k.n.read = core::Find_Key_Value_List(lines.Lines, first, lines.Line_Count - 1, key, text,
                                         VecView<float>(k.n.values), VecView<int>(k.n.integers), &k.n.count);
    if (first != from) {
        k.hit = first;
    } else if (from >= 0 && from < lines.Line_Count) {
        // A hit on the start line leaves first where it was: look at it.
        const std::string l = core::Lower_Case(core::adjustl(lines.Lines[static_cast<std::size_t>(from)]));
        if (!core::is_blank(l) && l[0] != '!' && l.find(core::Lower_Case(key)) != std::string::npos) k.hit = from;
    }
    return k;
}

std::string key_text(const core::File_Line_List& lines, std::string_view key) {
    int first = 0;
    std::string text(256, ' ');
    core::Find_Key_Text(lines.Lines, first, lines.Line_Count - 1, key, text);
    return trimmed(text);
}

// The structure, the keywords and the psd_data block of the main file.
bool read_keywords(Scratch& s, const core::File_Line_List& lines, const std::string& file) {
    Viewed_Crystal& c = s.crystal;

    c.title = key_text(lines, "TITLE").substr(0, 80);

    // CELL: the first line is the structure's own cell; a second and a
    // third line give the further cells.
    c.cell_count = 0;
    for (int from = 0; c.cell_count < Max_Cells && from < lines.Line_Count;) {
        const Key_Numbers k = key_numbers(lines, "CELL", from);
        if (k.hit < 0) break;
        if (!k.n.read) {
            Console_Line(line_note(file, k.hit + 1) + "a value after CELL does not read");
            return fail(s, "The number of items for defining the Cell Parameters is wrong");
        }
        if (k.n.count != 6) {
            Console_Line(line_note(file, k.hit + 1) + std::to_string(k.n.count) +
                         " numbers after CELL where 6 are expected");
            return fail(s, "The number of items for defining the Cell Parameters is wrong");
        }
        ++c.cell_count;
        if (c.cell_count > 1) {
            crystal::Crystal_Cell cell;
            crystal::Build_Crystal_Cell({k.n.values[0], k.n.values[1], k.n.values[2]},
                                        {k.n.values[3], k.n.values[4], k.n.values[5]}, cell);
            if (crystal::Cell_Error() || !(cell.Cell_Volume > 0.0f) || !std::isfinite(cell.Cell_Volume))
                return fail(s, "Bad cell parameters for cell " + std::to_string(c.cell_count) + " in line " +
                                   std::to_string(k.hit + 1) + " of " + file);
            c.cells[static_cast<std::size_t>(c.cell_count - 1)] = cell;
        }
        from = k.hit + 1;
    }

    if (core::is_blank(c.space_group.Laue_Class)) c.laue = key_text(lines, "LAUE").substr(0, 5);
    c.radiation = core::Lower_Case(key_text(lines, "RADIATION").substr(0, 10));

    // Resolution: D_MIN, else DMIN, else 1.
    c.d_min = 1.0f;
    c.d_max = 50.0f;
    // A resolution line with a value that does not read (NaN, a word) is
    // refused as a zero one is: the default would draw a lattice the file
    // did not ask for. A keyword with nothing after it gives the fallback.
    const auto unreadable = [&](const Key_Numbers& key, std::string_view name) {
        if (key.hit < 0) return false;
        const std::string line = core::Upper_Case(lines.Lines[static_cast<std::size_t>(key.hit)]);
        const std::size_t at = line.find(name);
        if (at == std::string::npos) return false;
        std::string rest = line.substr(at + name.size());
        if (const std::size_t bang = rest.find('!'); bang != std::string::npos) rest.resize(bang);
        return !core::is_blank(rest) && (!key.n.read || key.n.count < 1 || !all_finite(key.n));
    };
    Key_Numbers k = key_numbers(lines, "D_MIN");
    std::string_view d_key = "D_MIN";
    if (k.n.count < 1 && !unreadable(k, d_key)) k = key_numbers(lines, "DMIN"), d_key = "DMIN";
    if (unreadable(k, d_key))
        return fail(s, "The minimum d-spacing must be a positive number of angstroms: line " +
                           std::to_string(k.hit + 1) + " of " + file + " gives none that reads");
    if (k.n.count >= 1) {
        c.d_min = k.n.values[0];
        // 1/d_min bounds every builder: a zero or negative value gives no
        // lattice at all.
        if (!(c.d_min > 0.0f) || !std::isfinite(1.0f / c.d_min))
            return fail(s, "The minimum d-spacing must be a positive number of angstroms: " +
                               number_text(c.d_min) + " in line " + std::to_string(k.hit + 1) +
                               " of " + file);
    }
    const float q = 1.0f / c.d_min;
    c.limits = {-q, -q, -q, q, q, q};

    // Wavelength: WAVE with one number, else LAMBDA's first.
    c.wavelength = 1.54056f;
    k = key_numbers(lines, "WAVE");
    const auto unread_value = [&](const Key_Numbers& key, const char* name) {
        if (key.hit < 0 || key.n.read) return false;
        Console_Line(line_note(file, key.hit + 1) + "the value after " + name + " does not read");
        return true;
    };
    if (unread_value(k, "WAVE")) return fail(s, "Error reading the Wavelength");
    if (k.n.count == 1) {
        c.wavelength = k.n.values[0];
    } else if (k.n.count > 1) {
        Console_Line(line_note(file, k.hit + 1) + std::to_string(k.n.count) +
                     " numbers after WAVE where 1 is expected");
        return fail(s, "Error reading the Wavelength");
    } else {
        k = key_numbers(lines, "LAMBDA");
        if (unread_value(k, "LAMBDA")) return fail(s, "Error reading the Wavelength");
        if (k.n.count >= 1) c.wavelength = k.n.values[0];
    }
    if (!(c.wavelength > 0.0f) || !std::isfinite(c.wavelength))
        return fail(s, "The wavelength must be a positive number of angstroms: " +
                           number_text(c.wavelength) + " in line " + std::to_string(k.hit + 1) +
                           " of " + file);

    // The psd_data block: its first start line sets the detector's start
    // values, the lines after it name its fields.
    int start = -1;
    for (int i = 0; i < lines.Line_Count && start < 0; ++i)
        if (core::Lower_Case(core::trim(lines.Lines[static_cast<std::size_t>(i)])) == "psd_data") start = i;
    if (start >= 0) {
        Psd_Detector& d = s.detector;
        d = Psd_Detector{"S8N", 0.0f, 0.0f, 764.0f, 0.0f, 2.5f, 1.5625f, 640, 256, 3};
        for (int i = start + 1; i < lines.Line_Count; ++i) {
            const std::string l = core::adjustl(lines.Lines[static_cast<std::size_t>(i)]);
            if (core::is_blank(l) || l[0] == '!' || l[0] == '#') continue;
            const std::string lower = core::Lower_Case(l);
            const std::string upto80 = l.substr(0, std::min<std::size_t>(l.size(), 80));
            if (lower.rfind("name_inst", 0) == 0) {
                d.name = trimmed(l.size() > 9 ? l.substr(9) : std::string()).substr(0, 12);
            } else if (lower.rfind("nh_nv_pixels", 0) == 0) {
                int h = 0, v = 0;
                const core::Fmt_Target t[] = {&h, &v};
                if (upto80.size() > 12 && core::list_read(std::string_view(upto80).substr(12), t) == 0) {
                    d.pixels_h = h;
                    d.pixels_v = v;
                } else {
                    d.pixels_h = 640;
                    d.pixels_v = 256;
                }
            } else if (lower.rfind("pixel_mm_hv", 0) == 0) {
                // The pixel sizes in millimetres, as the word says.
                float h = 0.0f, v = 0.0f;
                const core::Fmt_Target t[] = {&h, &v};
                if (upto80.size() > 11 && core::list_read(std::string_view(upto80).substr(11), t) == 0 &&
                    core::targets_finite(t)) {
                    d.pixel_h = h;
                    d.pixel_v = v;
                }
            }
        }
    }
    return true;
}

// HKLFIL: one reflection per line, 5 numbers (h k l I sigma) or 6 (h k l I
// I_calc sigma). Lines of any other count (blank ones silently) and the
// origin 0 0 0 are passed over with a console line; whether the file holds
// calculated values is decided on its last reflection line.
bool read_hkl_file(Scratch& s, const std::string& input, bool& five_columns) {
    Viewed_Crystal& c = s.crystal;
    const std::string path = beside_input(input, c.hkl_file);
    if (!file_exists(path)) return fail(s, "Reflection file not found. Please check it!");
    const std::vector<std::string> lines = read_lines(path, list_line_length);
    if (lines.empty()) return fail(s, "No lines could be read for " + c.hkl_file);
    crystal::Reflection_List list;
    list.Refs.reserve(lines.size());
    int last_count = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (core::is_blank(lines[i])) continue;
        Numbers n;
        numbers_of(lines[i], n);
        const bool hkl_zero = n.integers[0] == 0 && n.integers[1] == 0 && n.integers[2] == 0;
        const std::string note = line_note(c.hkl_file, static_cast<int>(i) + 1);
        if (!n.read) {
            Console_Line(note + "a word that does not read as a number; line skipped");
            continue;
        }
        if (n.count != 5 && n.count != 6) {
            Console_Line(note + std::to_string(n.count) + " numbers where 5 or 6 are expected; line skipped");
            continue;
        }
        if (!all_finite(n)) {
            Console_Line(note + "a number beyond the range of reals; line skipped");
            continue;
        }
        if (hkl_zero) {
            Console_Line(note + "the origin 0 0 0 is no reflection; line skipped");
            continue;
        }
        crystal::Reflection r;
        r.H = {n.integers[0], n.integers[1], n.integers[2]};
        r.Fobs = n.values[3];
        r.Fc = n.count == 6 ? n.values[4] : 0.0f;
        r.SFobs = n.values[n.count - 1];
        r.S = crystal::Reflection_Sintl(r.H, c.cells[0]);
        list.Refs.push_back(r);
        last_count = n.count;
    }
    if (list.Refs.empty()) return fail(s, "No valid reflections information could be read for " + c.hkl_file);
    list.Num_Refs = static_cast<int>(list.Refs.size());
    c.reflections = std::move(list);
    five_columns = last_count == 5;
    return true;
}

// The crystal's reflections and their calculated values from the atoms.
bool structure_factors(Scratch& s, bool have_hkl, bool five_columns) {
    Viewed_Crystal& c = s.crystal;
    if (c.radiation.find("neu") != std::string::npos)
        c.radiation_code = "NUC";
    else if (c.radiation.find("elec") != std::string::npos)
        c.radiation_code = "ELE";
    else
        c.radiation_code = "XRA";
    optim::sf_state().error.clear();

    if (!have_hkl || !five_columns) {
        // Every node down to d_min/2 (s up to 1/d_min). The estimate is
        // that of the library's Get_Max_Num_Reflections, times the
        // centrosymmetry code and the reduced operators, in double so that
        // a degenerate cell or resolution cannot overflow it.
        const symmetry::Space_Group_Data& g = c.space_group;
        const double s_max = 1.0 / double(c.d_min);
        const double volume = c.cells[0].Cell_Volume;
        double estimate = 4.0 * std::numbers::pi * volume * (8.0 * s_max * s_max * s_max * 1.05) / 3.0;
        estimate = 2.0 * estimate / std::max(g.General_Multiplicity, 1);
        estimate *= std::max(g.Centre_Kind, 1) * std::max(g.Reduced_Op_Count, 1);
        if (!std::isfinite(estimate) || estimate < 1.0) return fail(s, "Number of estimated reflections was zero!");
        if (estimate > max_generated_reflections)
            return fail(s, "About " + estimate_text(estimate) + " reflections would be generated down to d = " +
                               d_text(c.d_min / 2.0f) + " angstroms, more than " +
                               std::to_string(static_cast<long long>(max_generated_reflections)) +
                               ": please give a larger D_MIN");
        // The generation scans the index box of the cell edges, which a
        // flat cell makes far larger than the sphere the estimate counts.
        double box = 1.0;
        for (int i = 0; i < 3; ++i)
            box *= 2.0 * std::round(2.0 * double(c.cells[0].Lengths[i]) * s_max + 1.0) + 1.0;
        if (!(box <= max_scanned_nodes))
            return fail(s, "The index box down to d = " + d_text(c.d_min / 2.0f) + " angstroms holds " +
                               estimate_text(box) +
                               " nodes, more than " + std::to_string(static_cast<long long>(max_scanned_nodes)) +
                               ": please give a larger D_MIN");
        int n = 0;
        crystal::Generate_Reflections_Box(c.cells[0], g, 0.0001f, float(s_max), n, c.reflections);
        optim::Allocate_Form_Factor_Tables(c.reflections, c.atoms, g, c.radiation_code);
        if (!optim::sf_state().error.flag)
            optim::Setup_Structure_Factors(c.atoms, g, c.reflections, c.radiation_code);
    } else {
        // Observed reflections without calculated values: |F|^2 of each.
        std::optional<float> lambda;
        if (c.radiation_code == "XRA") lambda = c.wavelength;
        optim::Set_Scattering_Factor_Tables(c.atoms, c.radiation_code, lambda);
        for (crystal::Reflection& r : c.reflections.Refs) {
            if (optim::sf_state().error.flag) break;
            float sf2 = 0.0f;
            optim::Structure_Factors_Of_List("S", c.radiation_code, r.H, r.S * r.S, c.atoms, c.space_group, sf2);
            r.Fc = sf2;
        }
    }
    if (optim::sf_state().error.flag) return fail(s, trimmed(optim::sf_state().error.message));
    return true;
}

// REFFIL: the lines of exactly four numbers, h k l and the intensity.
bool read_ref_file(Scratch& s, const std::string& input) {
    const std::string& name = s.crystal.ref_file;
    const std::string path = beside_input(input, name);
    if (!file_exists(path)) return fail(s, "Reflection file not found. Please check it!");
    const std::vector<std::string> lines = read_lines(path, list_line_length);
    if (lines.empty()) return fail(s, "No lines could be read for " + name);
    gui::Busy_Cursor(true);
    std::vector<Measured_Reflection> rows;
    for (const std::string& l : lines) {
        Numbers n;
        numbers_of(l, n);
        if (!n.read) Console_Line(line_note(name, static_cast<int>(&l - lines.data()) + 1) +
                                  "a word that does not read as a number; line skipped");
        if (!n.read || n.count != 4 || !all_finite(n)) continue;
        Measured_Reflection m;
        m.h = {n.values[0], n.values[1], n.values[2]};
        m.intensity = n.values[3];
        rows.push_back(m);
    }
    gui::Busy_Cursor(false);
    if (rows.empty()) return fail(s, "No valid reflections information could be read for " + name);
    s.measured = std::move(rows);
    return true;
}

// ANGFIL: one measured reflection per line, its angles as the geometry
// reads them.
bool read_angle_file(Scratch& s, const std::string& input) {
    Viewed_Crystal& c = s.crystal;
    const std::string path = beside_input(input, c.hkl_file);
    if (!file_exists(path)) return fail(s, "Reflection file not found. Please check it!");
    const std::vector<std::string> lines = read_lines(path, list_line_length);
    if (lines.empty()) return fail(s, "No lines could be read for " + c.hkl_file);
    if (c.geometry_code < Geometry_Bisecting || c.geometry_code > Geometry_ED_Planes)
        return fail(s, "Diffractometer Geometry not known!");
    if (c.geometry_code == Geometry_ED_Planes) {
        // The planes' geometry reads no angles: one zeroed row per line.
        s.angle_rows.assign(lines.size(), Angle_Row{});
        c.angle_rows_present = true;
        return true;
    }
    static constexpr int needed[] = {3, 4, 6, 3, 5};
    static constexpr const char* names[] = {"bisecting geometry", "4C+0D", "4C+2D", "NB+0D", "NB+2D"};
    const int code = c.geometry_code;
    std::vector<Angle_Row> rows(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Numbers n;
        numbers_of(lines[i], n);
        if (!n.read || n.count != needed[code] || !all_finite(n)) {
            Console_Line(line_note(c.hkl_file, static_cast<int>(i) + 1) + std::to_string(n.count) + " numbers where " +
                         std::to_string(needed[code]) + " are expected");
            return fail(s, std::string("Error reading the angles for (") + names[code] + ")");
        }
        const float* v = n.values;
        Angle_Row& r = rows[i];
        switch (code) {
            case Geometry_Bisecting: r.omega = v[0], r.chi = v[1], r.phi = v[2]; break;
            case Geometry_4C_Point: r.gamma = v[0], r.omega = v[1], r.chi = v[2], r.phi = v[3]; break;
            case Geometry_4C_Area:
                r.gamma = v[0], r.omega = v[1], r.chi = v[2], r.phi = v[3], r.detector_x = v[4], r.detector_y = v[5];
                break;
            case Geometry_NB_Point: r.gamma = v[0], r.nu = v[1], r.omega = v[2]; break;
            default: r.gamma = v[0], r.nu = v[1], r.omega = v[2], r.detector_x = v[3], r.detector_y = v[4]; break;
        }
    }
    s.angle_rows = std::move(rows);
    c.angle_rows_present = true;
    return true;
}

// A plane line tried in the three forms of the file; false when none reads,
// or when its centring letter is none of P, C and L (why then says so).
bool read_plane(const std::string& line, float& previous_reference, ED_Plane& p, std::string& title, int number,
                std::string& why) {
    const std::size_t bang = line.find('!');
    const std::string numbers = bang == std::string::npos ? line : line.substr(0, bang);
    float r1 = 0.0f, r2 = 0.0f, angle = 0.0f, reference = 0.0f;
    std::string letter(1, ' ');
    bool ok = false;
    {
        const core::Fmt_Target t[] = {&r1, &r2, &angle, &reference, &letter};
        ok = core::list_read(numbers, t) == 0 && core::targets_finite(t) && !core::is_blank(letter);
    }
    if (!ok) {
        r1 = r2 = angle = reference = 0.0f;
        const core::Fmt_Target t[] = {&r1, &r2, &angle, &reference};
        ok = core::list_read(line, t) == 0 && core::targets_finite(t);
        letter = "P";
    }
    if (!ok) {
        r1 = r2 = angle = 0.0f;
        const core::Fmt_Target t[] = {&r1, &r2, &angle};
        ok = core::list_read(line, t) == 0 && core::targets_finite(t);
        letter = "P";
        reference = previous_reference + 10.0f;
        // Three numbers take the tilt from the plane before only when no
        // tilt is written: one written that does not read ("abc", "nan",
        // "1e39") refuses the line.
        float x = 0.0f;
        std::string fourth(plane_line_length, ' ');
        const core::Fmt_Target u[] = {&x, &x, &x, &fourth};
        if (ok && core::list_read(numbers, u) == 0 && !core::is_blank(fourth)) ok = false;
    }
    if (!ok) return false;
    if (bang != std::string::npos)
        title = trimmed(std::string_view(line).substr(bang + 1)).substr(0, 80);
    else
        title = " Input plane number: " + core::fmt_int(number, 3);
    const char l = letter[0];
    if (l == 'C' || l == 'c') {
        p.u1 = 2.0f * r1;
        p.u2 = std::sqrt(r1 * r1 + r2 * r2);
        p.angle = static_cast<float>(std::atan(double(r2) / double(r1)) * 180.0 / std::numbers::pi);
        p.centring = 'P';
    } else if (l == 'L' || l == 'l') {
        p.u1 = 2.0f * r1;
        p.u2 = r2;
        p.angle = angle;
        p.centring = 'P';
    } else if (l == 'P' || l == 'p') {
        p.u1 = r1;
        p.u2 = r2;
        p.angle = angle;
        p.centring = l;
    } else {
        // An unknown centring would keep a plane of moduli 0.
        why = "its centring \"" + trimmed(letter) + "\" is none of P, C and L";
        return false;
    }
    p.reference_angle = reference;
    previous_reference = reference;
    return true;
}

// Whether a line of the plane list begins as a number (a digit, a sign or a
// point first, or NaN and infinity): such a line is meant as a plane, and one
// that does not read ("0.50.15", "1.0x") is an error, not the end of the list.
bool begins_with_number(const std::string& line) {
    std::string rest = core::adjustl(line);
    const std::size_t end = rest.find_first_of(" \t,");
    rest = rest.substr(0, end);
    if (rest.empty()) return false;
    const char c = rest[0];
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.') return true;
    char* stop = nullptr;
    std::strtod(rest.c_str(), &stop);
    return stop != rest.c_str() && *stop == '\0';
}

// passed: the lines that say where a list ended and which plane lines after
// it were passed over, for the box the caller shows (the console has them).
bool read_reciprocal_bases(const std::string& path, ED_Plane_Set& set, std::string* why = nullptr,
                           std::vector<std::string>* passed = nullptr) {
    if (!file_exists(path)) return false;
    const std::vector<std::string> lines = read_lines(path, plane_line_length);
    float previous_reference = -10.0f;
    int count = 0;
    bool in_list = false;
    // Where the last list ended (1-based line, 0: no list ended yet) and
    // whether the console has named it: plane lines after it are passed
    // over, each named with its line.
    int list_end = 0;
    bool end_named = false;
    const auto say = [&](const std::string& text) {
        Console_Line(" => " + text);
        if (passed) passed->push_back(text);
    };
    const auto passed_over = [&](std::size_t n, const std::string& raw) {
        if (!end_named) {
            say(path + ", line " + std::to_string(list_end) + ": the list of planes ends here");
            end_named = true;
        }
        say(path + ", line " + std::to_string(n + 1) + ": the plane \"" + trimmed(raw) +
            "\" after the end of the list is passed over");
    };
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& raw = lines[n];
        if (in_list) {
            if (count < Max_ED_Planes) {
                ED_Plane& p = set.planes[static_cast<std::size_t>(count)];
                std::string title, fault;
                if (read_plane(raw, previous_reference, p, title, count + 1, fault)) {
                    set.titles[static_cast<std::size_t>(count)] = title;
                    ++count;
                    if (count == Max_ED_Planes) {
                        in_list = false;
                        list_end = static_cast<int>(n) + 1;
                        end_named = false;
                    }
                    continue;
                }
                // A plane whose numbers do not read (NaN, too few, a
                // mistyped first number) or whose centring is unknown: the
                // file is refused rather than read up to it.
                if (begins_with_number(raw) || !fault.empty()) {
                    if (why)
                        *why = path + ", line " + std::to_string(n + 1) + ": the plane \"" + trimmed(raw) +
                               "\" cannot be read" + (fault.empty() ? "" : " (" + fault + ")");
                    set.count = 0;
                    return false;
                }
            }
            in_list = false;
            list_end = static_cast<int>(n) + 1;
            end_named = false;
            continue;  // the line that ended the list is not read as a keyword
        }
        if (list_end > 0 && begins_with_number(raw)) {
            passed_over(n, raw);
            continue;
        }
        const std::string l = core::adjustl(core::Lower_Case(raw));
        if (core::is_blank(l) || l[0] == '!' || l[0] == '#') continue;
        std::string rest = l;
        std::string word(plane_line_length, ' ');
        core::Cut_First_Word(rest, nullptr, &word);
        const std::string key = trimmed(word);
        const std::string shown = trimmed(l);
        // A setting written that does not read would scale or match every
        // plane with a default the file did not ask for: the file is refused.
        auto bad = [&](const std::string& name) {
            Console_Line(" => Error reading " + name + ", line-> " + shown);
            if (why)
                *why = path + ", line " + std::to_string(n + 1) + ": the " + name + " value \"" +
                       trimmed(rest) + "\" cannot be read";
            set.count = 0;
            return false;
        };
        if (key == "max_unindexed") {
            int v = 0;
            const core::Fmt_Target t[] = {&v};
            if (core::list_read(rest, t) != 0) return bad(key);
            set.max_unindexed = v;
        } else if (key == "camera_constant" || key == "angular_tolerance" || key == "reciprocal_length_tolerance") {
            float v = 0.0f;
            const core::Fmt_Target t[] = {&v};
            if (core::list_read(rest, t) != 0 || !core::targets_finite(t)) return bad(key);
            float& field = key == "camera_constant"     ? set.camera_constant
                           : key == "angular_tolerance" ? set.angular_tolerance
                                                        : set.reciprocal_length_tolerance;
            field = v;
        } else if (key == "end_reciprocal_bases") {
            break;
        } else if (key == "reciprocal_bases") {
            // A further list adds its planes to those read before.
            in_list = count < Max_ED_Planes;
        }
    }
    set.count = count;
    // A file without planes (an empty one included) gives nothing to match.
    if (count == 0) {
        if (why)
            *why = path + (lines.empty() ? " is empty" : " holds no plane") +
                   ": a reciprocal_bases line followed by plane lines is needed";
        return false;
    }
    for (int i = 0; i < count; ++i) {
        ED_Plane& p = set.planes[static_cast<std::size_t>(i)];
        p.u1 *= set.camera_constant;
        p.u2 *= set.camera_constant;
    }
    // Increasing u1; the leading run of equal u1 by increasing u2.
    auto reorder = [&](int first, int n, auto modulus) {
        std::vector<float> values(static_cast<std::size_t>(n));
        std::vector<int> index(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) values[static_cast<std::size_t>(i)] = modulus(set.planes[static_cast<std::size_t>(first + i)]);
        core::SORT(VecView<const float>(values.data(), n), n, VecView<int>(index.data(), n));
        std::vector<ED_Plane> planes(static_cast<std::size_t>(n));
        std::vector<std::string> titles(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            planes[static_cast<std::size_t>(i)] = set.planes[static_cast<std::size_t>(first + index[static_cast<std::size_t>(i)])];
            titles[static_cast<std::size_t>(i)] = set.titles[static_cast<std::size_t>(first + index[static_cast<std::size_t>(i)])];
        }
        for (int i = 0; i < n; ++i) {
            set.planes[static_cast<std::size_t>(first + i)] = planes[static_cast<std::size_t>(i)];
            set.titles[static_cast<std::size_t>(first + i)] = titles[static_cast<std::size_t>(i)];
        }
    };
    if (count > 1) {
        reorder(0, count, [](const ED_Plane& p) { return p.u1; });
        int run = 1;
        while (run < count && std::fabs(set.planes[static_cast<std::size_t>(run)].u1 -
                                        set.planes[static_cast<std::size_t>(run - 1)].u1) <= 1.0e-5f)
            ++run;
        if (run > 1) reorder(0, run, [](const ED_Plane& p) { return p.u2; });
    }
    for (int i = 0; i < count; ++i) set.planes[static_cast<std::size_t>(i)].use = true;
    return true;
}

// ELDFIL: the planes, listed on the console.
bool read_eld_file(Scratch& s, const std::string& input) {
    Viewed_Crystal& c = s.crystal;
    std::string why;
    std::vector<std::string> passed;
    if (!read_reciprocal_bases(beside_input(input, c.eld_file), s.planes, &why, &passed)) {
        if (why.empty()) return fail(s, "Electron diffraction file not found. Please check it!");
        Console_Line(" => " + why);
        return fail(s, why + ": the file is not read");
    }
    // Plane lines after the end of a list (a blank or comment line ends it)
    // are not planes of the set: the reading goes on, and the box says so.
    if (!passed.empty()) {
        std::string text;
        for (const std::string& l : passed) text += (text.empty() ? "" : "\n") + l;
        formats::Warning_Message(text);
    }
    Console_Line(" => List of processed Electron Diffraction reciprocal experimental planes");
    Console_Line("   u1-Module    u2-Module (u1^u2)Angle    Ref.Angle    Cent.Type");
    for (int i = 0; i < s.planes.count; ++i) {
        const ED_Plane& p = s.planes.planes[static_cast<std::size_t>(i)];
        Console_Line(core::fmt_fixed(p.u1, 13, 4) + core::fmt_fixed(p.u2, 13, 4) + core::fmt_fixed(p.angle, 13, 4) +
                     core::fmt_fixed(p.reference_angle, 13, 4) + std::string(10, ' ') + p.centring);
    }
    c.planes_present = true;
    c.geometry_code = Geometry_ED_Planes;
    return true;
}

// The lines of the main file that begin with no keyword of a gni file (a
// mistyped HKLFIL or ELDFIL would leave its file unread without a word):
// named on the console and in one box; the reading goes on.
void name_lines_without_keyword(const core::File_Line_List& lines, const std::string& file) {
    std::string text;
    const std::span<const std::string> read(lines.Lines.data(), static_cast<std::size_t>(lines.Line_Count));
    for (const int line_1based : formats::Gni_Lines_Of_No_Keyword(read)) {
        const std::string l = trimmed(lines.Lines[static_cast<std::size_t>(line_1based - 1)]);
        const std::string note = file + ", line " + std::to_string(line_1based) +
                                 ": no keyword of the file begins the line \"" + l + "\": its first word is passed over";
        Console_Line(" => " + note);
        text += (text.empty() ? "" : "\n") + note;
    }
    if (!text.empty()) formats::Warning_Message(text);
}

// Reads the whole input into s; false (message shown) on the first failure.
bool read_input(Scratch& s) {
    Viewed_Crystal& c = s.crystal;
    const std::string file = trimmed(c.input_file);

    // The structure: cell 1, the space group and the atoms, and the lines.
    core::File_Line_List lines;
    crystal::Crystal_Cell cell;
    formats::Clear_Format_Error();
    formats::Read_Structure_File(file, cell, c.space_group, c.atoms, "GNI", std::nullopt, nullptr, &lines);
    if (formats::Format_Error_Flag()) {
        std::string message = trimmed(formats::Format_Error_Message());
        if (message.find(file) == std::string::npos) message = file + ": " + message;
        return fail(s, message);
    }
    // A file without a CELL line leaves no cell, and every reciprocal
    // length would be a division by zero.
    if (!(cell.Cell_Volume > 0.0f) || !std::isfinite(cell.Cell_Volume) || !(cell.Lengths[0] > 0.0f) ||
        !(cell.Lengths[1] > 0.0f) || !(cell.Lengths[2] > 0.0f))
        return fail(s, file + ": no unit cell was read (a CELL line with a, b, c, alpha, beta, gamma is needed)");
    c.cells[0] = cell;

    if (!read_keywords(s, lines, file)) return false;
    name_lines_without_keyword(lines, file);

    // Observed reflections.
    bool have_hkl = false, five_columns = false;
    c.hkl_file = key_text(lines, "HKLFIL");
    if (!c.hkl_file.empty()) {
        if (!read_hkl_file(s, file, five_columns)) return false;
        have_hkl = true;
    }
    if (c.atoms.Num_Atoms > 0 && !structure_factors(s, have_hkl, five_columns)) return false;

    c.ref_file = key_text(lines, "REFFIL");
    if (!c.ref_file.empty() && !read_ref_file(s, file)) return false;

    Key_Numbers k = key_numbers(lines, "DETSAMP");
    if (k.hit >= 0) {
        if (!k.n.read || k.n.count != 1) return fail(s, "Error reading the Distance between Detector and Sample");
        c.detector_distance = k.n.values[0];
    }
    k = key_numbers(lines, "DIFGEOM");
    if (k.hit >= 0) {
        if (!k.n.read || k.n.count != 1) return fail(s, "Error reading the Diffractometer Geometry");
        c.geometry_code = k.n.integers[0];
    }

    c.eld_file = key_text(lines, "ELDFIL");
    if (!c.eld_file.empty() && !read_eld_file(s, file)) return false;

    const std::string angles = key_text(lines, "ANGFIL");
    if (!angles.empty()) {
        c.hkl_file = angles;
        if (!read_angle_file(s, file)) return false;
    }
    c.enabling_count = c.reflections.Num_Refs;
    return true;
}

}  // namespace

Psd_Detector& The_Psd_Detector() {
    static Psd_Detector detector;
    return detector;
}

void Read_Reciprocal_Bases(const std::string& file_name) { read_reciprocal_bases(file_name, The_Planes()); }

void Read_Spotscope_Input() {
    Viewed_Crystal& current = The_Crystal();
    current.read_failed = false;
    Console_Line("");
    Console_Line(std::string(49, '-'));
    Console_Line("-----  Output screen of the program Spotscope  -----");
    Console_Line(std::string(49, '-'));
    Console_Line("");
    if (core::is_blank(current.input_file)) {
        current.read_failed = true;
        return;
    }

    // The scratch records start from what a read does not replace: the
    // further cells and the plane set with its cell-search settings.
    Scratch s;
    s.crystal.input_file = current.input_file;
    s.crystal.cells = current.cells;
    s.planes = The_Planes();
    s.detector = The_Psd_Detector();
    if (!read_input(s)) {
        current.read_failed = true;
        return;
    }
    current = std::move(s.crystal);
    The_Planes() = std::move(s.planes);
    The_Measured() = std::move(s.measured);
    The_Angle_Rows() = std::move(s.angle_rows);
    The_Psd_Detector() = s.detector;
}

}  // namespace kestrel::spotscope
