// SPDX-License-Identifier: GPL-3.0-or-later
#include "pattern_stages.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "kestrel/core/binary_io.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/numor_sum.hpp"
#include "kestrel/instrument/pattern_write.hpp"
#include "stages.hpp"

namespace kestrel::rawpull {

namespace {

namespace in = kestrel::instrument;
namespace fs = std::filesystem;

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

std::string trimmed(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return std::string(s.substr(0, n));
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return trimmed(s);
}

std::string code_of(const Rawpull_Options& o) {
    const std::string c = trimmed(o.code);
    return c.empty() ? trimmed(o.instrument_name) : c;
}

// 0-based list position of the first numor of group k; -1 when none.
int first_of_group(const Output_Groups& g, int k) {
    for (std::size_t i = 0; i < g.group.size(); ++i)
        if (g.group[i] == k) return static_cast<int>(i);
    return -1;
}

// 0-based list position of the last numor of group k; -1 when none.
int last_of_group(const Output_Groups& g, int k) {
    for (std::size_t i = g.group.size(); i-- > 0;)
        if (g.group[i] == k) return static_cast<int>(i);
    return -1;
}

// The files a numor's own pattern file (one file per numor) of an earlier
// run may have: its name, or with labels each name of its numor and a
// temperature ("code_NNNNNN_<T>K..."), found beside the code.
std::vector<std::string> earlier_numor_files(const Rawpull_Options& o, int numor) {
    const std::string base = code_of(o) + "_" + core::fmt_int(numor, 6, 6);
    std::string ending;
    if (o.detector_number > 0) ending += "_Det_" + core::fmt_int(o.detector_number, 3, 3);
    if (!o.format_given || o.output_format == 1) ending += ".xys";
    else if (o.output_format == 0 || o.output_format == 2) ending += ".dat";
    std::vector<std::string> found;
    std::error_code ec;
    if (!o.label) {
        if (fs::is_regular_file(base + ending, ec)) found.push_back(base + ending);
        return found;
    }
    const fs::path b(base);
    const fs::path folder = b.has_parent_path() ? b.parent_path() : fs::path(".");
    const std::string prefix = b.filename().string() + "_";
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (n.size() > prefix.size() + ending.size() && n.rfind(prefix, 0) == 0 &&
            n.compare(n.size() - ending.size(), ending.size(), ending) == 0 && it->is_regular_file(ec))
            found.push_back(b.has_parent_path() ? (folder / n).string() : n);
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

int List_Numor(const Numor_List& list, int i) {
    const auto u = static_cast<std::size_t>(i);
    return list.powder ? list.powder_items[u].Numor : list.sxtal_items[u].Numor;
}

float List_Temperature(const Numor_List& list, int i) {
    const auto u = static_cast<std::size_t>(i);
    return list.powder ? list.powder_items[u].Conditions[2] : list.sxtal_items[u].Conditions[2];
}

Output_Groups Make_Output_Groups(const Rawpull_Options& o, const Numor_List& list, int N, const Run_IO& io) {
    Output_Groups g;
    const auto n_u = static_cast<std::size_t>(std::max(N, 0));
    g.group.assign(n_u, 0);
    g.temperature.assign(n_u, 0.0f);
    io.log_line(" => Allocated arrays for: " + core::fmt_int(N, 6) + " numors");
    if (!o.add_mode) {
        for (int i = 0; i < N; ++i) g.group[static_cast<std::size_t>(i)] = i + 1;
        g.F = N;
    } else if (o.add_count > 0) {
        // Blocks of n over the places of the numors found, so that a numor
        // that could not be read leaves a gap in its block only.
        const int n = o.add_count;
        const bool placed = list.place.size() >= n_u;
        auto place = [&](int i) { return placed ? list.place[static_cast<std::size_t>(i)] : i; };
        for (int i = 0; i < N; ++i) g.group[static_cast<std::size_t>(i)] = 1 + place(i) / n;
        g.F = (placed ? list.found : N) / n;
        io.log_line(" => Number of files to be created by adding: " + core::fmt_int(n, 6) +
                    " numors at a time:" + core::fmt_int(g.F, 6));
    } else if (o.temperature_window > 0.0f) {
        const float dT = o.temperature_window;
        float tmin = 0.0f, tmax = 0.0f;
        for (int i = 0; i < N; ++i) {
            const float t = List_Temperature(list, i);
            tmin = i == 0 ? t : std::min(tmin, t);
            tmax = i == 0 ? t : std::max(tmax, t);
        }
        io.log_line("");
        io.log_line(" => Adding numors by dT range: " + core::fmt_fixed(dT, 8, 4) + " K");
        io.log_line("");
        // Windows centred at Tmin + 2 w dT (w = 0, 1, ...) while the centre
        // plus dT is below Tmax + 2 dT; a numor belongs to the window with
        // |T - centre| < dT. The windows do not overlap, so each numor is
        // placed by its nearest centres rather than by walking every window
        // (a tiny dT against a wide range would make that walk endless).
        auto centre = [&](long long w) { return w == 0 ? tmin : tmin + static_cast<float>(2 * w) * dT; };
        auto exists = [&](long long w) { return centre(w) + dT < tmax + 2.0f * dT; };
        std::vector<long long> window(n_u, -1);
        for (int i = 0; i < N; ++i) {
            const float t = List_Temperature(list, i);
            const double q = std::floor(static_cast<double>(t - tmin) / (2.0 * dT) + 0.5);
            if (!(q >= 0.0 && q < 9.0e15)) continue;
            const auto w0 = static_cast<long long>(q);
            for (long long w = w0 + 1; w >= std::max(0LL, w0 - 1); --w)
                if (exists(w) && std::fabs(t - centre(w)) < dT) {
                    window[static_cast<std::size_t>(i)] = w;
                    break;
                }
        }
        // Group numbers count the windows that received numors, in order.
        std::vector<long long> used;
        for (const long long w : window)
            if (w >= 0) used.push_back(w);
        std::sort(used.begin(), used.end());
        used.erase(std::unique(used.begin(), used.end()), used.end());
        for (std::size_t i = 0; i < n_u; ++i)
            if (window[i] >= 0) {
                g.group[i] = 1 + static_cast<int>(std::lower_bound(used.begin(), used.end(), window[i]) - used.begin());
                g.temperature[i] = List_Temperature(list, static_cast<int>(i));
            }
        const int gnum = static_cast<int>(used.size()) + 1;
        g.F = gnum - 1;
        for (int i = 0; i < N; ++i)
            io.log_line("      Numor: " + core::fmt_int(List_Numor(list, i), 6, 6) + "  Interval: " +
                        core::fmt_int(g.group[static_cast<std::size_t>(i)], 5) + " Temperature(K): " +
                        core::fmt_fixed(g.temperature[static_cast<std::size_t>(i)], 8, 3));
        g.unassigned = std::any_of(g.group.begin(), g.group.end(), [](int v) { return v == 0; });
        if (g.unassigned) {
            io.console.error("Some Numors weren't selected to be added in a particular range");
            io.log_line("");
            io.log_line(" => WARNING! Some Numors weren't selected to be added in a particular range (check the "
                        "following list!)");
            for (int i = 0; i < N; ++i) {
                const std::string l = "    Numor: " + core::fmt_int(List_Numor(list, i), 6, 6) + "  Interval: " +
                                      core::fmt_int(g.group[static_cast<std::size_t>(i)], 5);
                io.console.write(l);
                io.log_line(l);
            }
        }
    } else {
        for (int i = 0; i < N; ++i) g.group[static_cast<std::size_t>(i)] = 1;
        g.F = 1;
        io.log_line(" => All Numors have been added in a single file");
    }
    if (o.add_mode && !list.unread_numors.empty() && g.F > 0) {
        g.unread_in_group.assign(static_cast<std::size_t>(g.F), 0);
        for (std::size_t u = 0; u < list.unread_numors.size(); ++u) {
            const int numor = list.unread_numors[u];
            // The numor range of each temperature window; an unread numor
            // beyond all of them (its temperature unknown) may belong to any.
            std::vector<std::pair<int, int>> ranges(static_cast<std::size_t>(g.F), {0, -1});
            for (int i = 0; i < N; ++i) {
                const int k = g.group[static_cast<std::size_t>(i)];
                if (k < 1 || k > g.F) continue;
                auto& [lo, hi] = ranges[static_cast<std::size_t>(k - 1)];
                const int v = List_Numor(list, i);
                lo = hi < lo ? v : std::min(lo, v);
                hi = std::max(hi, v);
            }
            const bool in_a_range = std::any_of(ranges.begin(), ranges.end(), [&](const auto& r) {
                return numor >= r.first && numor <= r.second;
            });
            for (int k = 1; k <= g.F; ++k) {
                bool holds = false;
                if (o.add_count > 0) {
                    holds = 1 + list.unread_places[u] / o.add_count == k;
                } else if (!(o.temperature_window > 0.0f)) {
                    // Everything in one sum: every numor asked for is in it.
                    holds = true;
                } else {
                    const auto& [lo, hi] = ranges[static_cast<std::size_t>(k - 1)];
                    holds = !in_a_range || (numor >= lo && numor <= hi);
                }
                auto& slot = g.unread_in_group[static_cast<std::size_t>(k - 1)];
                if (holds && slot == 0) slot = numor;
            }
        }
    }
    return g;
}

std::string Output_File_Name(const Rawpull_Options& o, const Numor_List& list, const Output_Groups& g, int k,
                             std::string& previous_base, std::set<std::string>* used) {
    const std::string code = code_of(o);
    const int first = first_of_group(g, k);
    const int numor = first >= 0 ? List_Numor(list, first) : 0;
    std::string base;
    if (o.label) {
        const float t = first >= 0 ? List_Temperature(list, first) : 0.0f;
        // A sum names its first and last numor, so that it never takes the
        // name of the first numor's own file.
        std::string numors = core::fmt_int(numor, 6, 6);
        if (o.add_mode) {
            const int last = last_of_group(g, k);
            numors += "_" + core::fmt_int(last >= 0 ? List_Numor(list, last) : 0, 6, 6);
        }
        base = code + "_" + numors + "_" + core::fmt_fixed(t, 6, 1) + "K";
        const auto dot = base.rfind('.');
        if (dot != std::string::npos) base[dot] = 'p';
        base.erase(std::remove(base.begin(), base.end(), ' '), base.end());
        if (base == previous_base) base += "p";
        if (used)
            while (used->count(base) != 0) base += "p";
    } else if (o.add_mode) {
        base = code + "_" + core::fmt_int(k, 4, 4);
    } else {
        base = code + "_" + core::fmt_int(numor, 6, 6);
    }
    previous_base = base;
    if (used) used->insert(base);
    std::string name = base;
    if (o.detector_number > 0) name += "_Det_" + core::fmt_int(o.detector_number, 3, 3);
    if (o.format_given) {
        if (o.output_format == 0 || o.output_format == 2) name += ".dat";
        else if (o.output_format == 1) name += ".xys";
    } else {
        name += ".xys";
    }
    return name;
}

std::string Non_Finite_Cell_Position(const std::string& path, const in::Calibration_Record& cal) {
    if (!cal.Positions) return {};
    const std::vector<float>& p = *cal.Positions;
    const auto bad = std::find_if(p.begin(), p.end(), [](float v) { return !std::isfinite(v); });
    if (bad == p.end()) return {};
    const std::size_t cell = static_cast<std::size_t>(bad - p.begin());
    std::string where = "calibration file " + path;
    // (A file of free numbers gives the line of each position.)
    if (cell < cal.Position_Lines.size())
        where += ", line " + std::to_string(cal.Position_Lines[cell]);
    return "The position of cell " + std::to_string(cell + 1) + " is not a number in the " + where;
}

bool Write_Calibration_Matrix(const std::string& path, const in::Calibration_Record& cal, std::string& message) {
    constexpr int n = 128;
    std::string bytes;
    bytes.reserve(4 * (2 + n * n));
    core::put_le_i32(bytes, n);
    core::put_le_i32(bytes, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            int v = 0;
            if (cal.Efficiencies && cal.Active && j < cal.N_Cells && i < cal.N_Detectors &&
                ((*cal.Active)(j, i) % 2) == 1)
                v = static_cast<int>(std::lround(1000.0f * (*cal.Efficiencies)(j, i)));
            core::put_le_i32(bytes, v);
        }
    core::Replacement_File file;
    if (!file.open(path)) {
        message = " => Cannot create the file: " + path;
        return false;
    }
    file.write(bytes);
    if (!file.commit()) {
        message = " => Error writing the file: " + path;
        return false;
    }
    return true;
}

int Run_Pattern_Stages(const Rawpull_Options& o, Numor_List& list, int N, double group_cpu_start,
                       const Run_IO& io) {
    const Output_Groups g = Make_Output_Groups(o, list, N, io);
    if (g.unassigned) return Stage_Ends_Run;
    // Without numors there is nothing to write: the group fails rather than
    // ending as if its files were made.
    if (N < 1) {
        io.console.error("No numors have been read: no output file has been written");
        return Stage_Failed;
    }
    const std::string cpu =
        " => CPU-time for copying-reading data: " + core::fmt_fixed(cpu_seconds() - group_cpu_start, 8, 2) +
        " seconds";
    io.console.write(cpu);
    io.log_line("");
    io.log_line(cpu);
    io.log_line("");
    // Fewer numors than one block: no file, which is no failure, but the
    // screen says so rather than ending in silence.
    if (g.F == 0 && o.add_mode && o.add_count > 0) {
        const std::string none = " => No file written: " + std::to_string(N) +
                                 " numors read, fewer than one block of " + std::to_string(o.add_count);
        io.console.write(none);
        io.log_line(none);
    } else if (o.add_mode && o.add_count > 0) {
        // The numors of a last block left incomplete get no file: said, so
        // that they are not taken for summed.
        int left = 0, first_left = 0;
        for (int i = 0; i < N; ++i)
            if (g.group[static_cast<std::size_t>(i)] > g.F && left++ == 0) first_left = List_Numor(list, i);
        if (left > 0) {
            const std::string rest = " => Not written: the " + std::to_string(left) + " numor" + (left == 1 ? "" : "s") +
                                     " of the last, incomplete block of " + std::to_string(o.add_count) +
                                     " (from numor " + core::fmt_int(first_left, 6, 6) + ")";
            io.console.write(rest);
            io.log_line(rest);
        }
    }

    const std::string code = code_of(o);
    const std::string instr = upper(o.instrument_name);
    const bool sxtal = instr == "S5" || instr == "S8N" || instr == "S7W";
    const bool buffer = g.F > 5;
    std::vector<std::string> buffer_names;
    const std::string buffer_file = code + ".buf";
    if (buffer) {
        io.log_line("");
        io.log_line(" => The buffer file: " + code + ".buf  has been created");
        io.log_line("");
    }

    if (sxtal) {
        // The grid makes no pattern file, so a list-of-files file of such a
        // group stays empty.
        if (buffer) {
            std::string message;
            if (!core::Write_Records_Staged(buffer_file, {}, message)) {
                io.console.error(message);
                return Stage_Failed;
            }
        }
        if (g.F < 1) return Stage_Done;
        io.console.write(" => Now we have to construct I(qh,qk,ql)");
        return Hkl_Grid_Stage(o, list, N, io) == 0 ? Stage_Done : Stage_Failed;
    }

    const std::size_t n_u = static_cast<std::size_t>(std::max(N, 0));
    std::unique_ptr<bool[]> active(new bool[std::max<std::size_t>(n_u, 1)]());
    const std::size_t mask_n = o.excluded_cells.size();
    std::unique_ptr<bool[]> mask(new bool[mask_n]());
    for (std::size_t c = 0; c < mask_n; ++c) mask[c] = o.excluded_cells[c];

    in::Diffraction_Pattern pattern;
    in::Calibration_Record calibration;
    std::string previous_base;
    std::set<std::string> used_bases;
    int status = Stage_Done;
    bool dead_cells_said = false;
    // L6 has nine detectors: another number would select none, and every
    // file would hold empty points only.
    if (instr == "L6" && o.detector_number > 9) {
        io.console.error("Detector " + std::to_string(o.detector_number) +
                         " does not exist: L6 has 9 detectors; no file has been written");
        return Stage_Failed;
    }
    for (int k = 1; k <= g.F; ++k) {
        const std::string name = Output_File_Name(o, list, g, k, previous_base, &used_bases);
        if (!g.unread_in_group.empty() && g.unread_in_group[static_cast<std::size_t>(k - 1)] != 0) {
            const std::string gap = "No file " + name + ": its numor " +
                                    core::fmt_int(g.unread_in_group[static_cast<std::size_t>(k - 1)], 6, 6) +
                                    " could not be read";
            io.console.error(gap);
            io.log_line(gap);
            status = Stage_Failed;
            continue;
        }
        for (std::size_t i = 0; i < n_u; ++i) active[i] = g.group[i] == k;
        const std::span<const bool> flags(active.get(), n_u);
        const bool known = instr == "K5M" || instr == "K4T" || instr == "K7R" || instr == "L6" || instr == "K8H";
        if (!known) {
            // No stage for this instrument: nothing is written, which is no
            // success.
            io.console.write(" => Not yet implemented");
            return Stage_Failed;
        }
        bool calibration_read = false;
        if (!trimmed(o.calibration_file).empty()) {
            in::Read_Calibration_File(trimmed(o.calibration_file), instr, calibration);
            if (in::Numor_Error()) {
                io.console.error(in::Numor_Error_Message());
                // K5M has no calibration layout: its sum is made without one.
                // A calibration of the other instruments that cannot be read
                // is no calibration: nothing is written without it.
                if (instr != "K5M") {
                    const std::string line = calibration.Unreadable_Line > 0
                                                 ? "line " +
                                                       std::to_string(calibration.Unreadable_Line) +
                                                       ": \"" + calibration.Unreadable_Word + "\""
                                                 : "";
                    const std::string said = "The calibration file " + trimmed(o.calibration_file) +
                                             " cannot be read" + (line.empty() ? "" : " (" + line + ")") +
                                             ": no file has been written";
                    io.console.error(said);
                    io.log_line(" => " + said);
                    return Stage_Failed;
                }
            } else {
                // A cell position that is not a number would place its counts
                // at no angle and put the points after it out of order: such
                // a calibration is refused, and nothing is written.
                const std::string not_a_position = Non_Finite_Cell_Position(trimmed(o.calibration_file), calibration);
                if (!not_a_position.empty()) {
                    io.console.error(not_a_position + ": no file has been written");
                    io.log_line(" => " + not_a_position + ": no file has been written");
                    return Stage_Failed;
                }
                calibration_read = true;
                io.console.write(" => Calibration file: " + trimmed(o.calibration_file));
                io.log_line("");
                io.log_line(" => Calibration file: " + trimmed(o.calibration_file));
                // The K5M/K4T sum divides by the efficiencies: a cell of zero
                // (or non-finite) efficiency is dead and left out, said once.
                if ((instr == "K5M" || instr == "K4T") && !dead_cells_said && calibration.Efficiencies &&
                    calibration.Efficiencies->rows() >= 1) {
                    int dead = 0;
                    for (int j = 0; j < calibration.Efficiencies->cols(); ++j)
                        dead += in::Dead_Calibration_Cell(&calibration, j) ? 1 : 0;
                    if (dead > 0) {
                        const std::string said = " => Dead cells (efficiency zero or not a number), left out of the sums: " +
                                                 std::to_string(dead);
                        io.console.write(said);
                        io.log_line(said);
                    }
                    dead_cells_said = true;
                }
                if (instr == "K8H") {
                    std::string message;
                    if (!Write_Calibration_Matrix("calib_k8h.bin", calibration, message)) {
                        io.console.error(message);
                        status = Stage_Failed;
                    }
                }
            }
        }
        const in::Calibration_Record* cal = calibration_read ? &calibration : nullptr;
        in::Clear_Pattern_Error();
        in::Clear_Numor_Error();
        std::optional<float> norm;
        if (o.normalisation_value > 0.01f)
            norm = (instr == "K5M" || instr == "K4T") ? o.signed_normalisation : std::fabs(o.normalisation_value);
        if (instr == "K8H") {
            const int s = K8H_Integration_Stage(o, list, N, flags, pattern, norm, cal, io);
            if (s != 0) return Stage_Failed;
        } else {
            std::optional<int> det;
            if (instr == "L6" && o.detector_number > 0) det = o.detector_number;
            const bool use_angles = cal && o.calibration_angles;
            const bool use_order = cal && !o.calibration_angles && o.permutation;
            in::Sum_Powder_Numors(std::span<const in::Numor_Powder_Record>(list.powder_items), N, flags, pattern,
                                  norm, det, cal, use_angles, use_order);
        }
        if (in::Numor_Error()) {
            io.console.error(in::Numor_Error_Message());
            status = Stage_Failed;
            continue;
        }
        io.console.write(" => Writing file: " + name);
        io.log_line(" => Writing file: " + name);
        // The list names each file as seen from its own folder: the pattern
        // files lie beside it (both start with the code), so by their bare
        // names, which a reader finds from wherever the list is opened.
        if (buffer) buffer_names.push_back(name.substr(name.find_last_of('/') + 1));
        const float xmin = o.minimum_given ? o.minimum_abscissa : pattern.xmin;
        const float xmax = o.maximum_given ? o.maximum_abscissa : pattern.xmax;
        for (float& x : pattern.x) x += o.zero_shift;
        const std::span<const bool> excluded(mask.get(), mask_n);
        switch (o.format_given ? o.output_format : 1) {
            case 0: in::Write_Pattern_Instr0(name, pattern, excluded, xmin, xmax); break;
            case 1: in::Write_Pattern_Xydata(name, pattern, excluded, xmin, xmax); break;
            case 2: in::Write_Pattern_Dat(name, pattern, excluded, xmin, xmax); break;
            default: continue;
        }
        if (in::Pattern_Error()) {
            io.console.error(in::Pattern_Error_Message() + " (" + name + ")");
            status = Stage_Failed;
        }
    }
    if (buffer) {
        std::string message;
        if (!core::Write_Records_Staged(buffer_file, buffer_names, message)) {
            io.console.error(message);
            status = Stage_Failed;
        }
    }
    // Numors found but not read, one file per numor: the others are written,
    // and the run fails naming each, with a file of its name that an
    // earlier run left (it is not this run's).
    if (!o.add_mode && !list.unread_numors.empty()) {
        for (const int numor : list.unread_numors) {
            std::string note = "The numor " + core::fmt_int(numor, 6, 6) + " could not be read: no file is written for it";
            const std::vector<std::string> earlier = earlier_numor_files(o, numor);
            for (std::size_t e = 0; e < earlier.size(); ++e)
                note += (e == 0 ? "; " : ", ") + earlier[e];
            if (!earlier.empty()) note += earlier.size() == 1 ? " is the file of an earlier run" : " are files of an earlier run";
            io.console.error(note);
            io.log_line(" => " + note);
        }
        status = Stage_Failed;
    }
    // Sums asked for numors that could not be read: even where no written
    // file's range names one, the sums are not those asked for.
    if (o.add_mode && !list.unread_numors.empty()) {
        const std::string note = std::to_string(list.unread_numors.size()) +
                                 " numor(s) of the sums could not be read: the sums written do not hold them";
        io.console.error(note);
        io.log_line(" => " + note);
        status = Stage_Failed;
    }
    return status;
}

}  // namespace kestrel::rawpull
