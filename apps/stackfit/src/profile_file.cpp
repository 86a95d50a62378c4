// SPDX-License-Identifier: GPL-3.0-or-later
// The profile file (".prf") of a refinement, read by the pattern plotter:
// observed, calculated, difference and background curves with tick marks at
// the Bragg positions of the average cell and of the background patterns'
// reflections, tab-separated. The average cell approximates the faulted
// crystal by one periodic cell: a and b of the layer, c the sum of the
// stacking vectors along a closed layer sequence; its metric is B^T G B with
// B = [[1, 0, C1], [0, 1, C2], [0, 0, C3]] (Eigen, single precision).
#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/crystal/reflection_list.hpp"
#include "kestrel/crystal/reflection_ops.hpp"
#include "result_files.hpp"

namespace kestrel::stackfit {

namespace {

constexpr char Tab = '\t';

Profile_File_State& state_storage() noexcept {
    static Profile_File_State s;
    return s;
}

std::string trimmed_right(std::string_view s) {
    const auto end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

// The average c vector C of the closed sequence and the six parameters of
// the average cell (lengths, angles in degrees). False, with a message on the
// console, when the sequence is not one of the model's layer types.
bool average_cell_of(int n, std::span<const int> sequence, Eigen::Vector3f& C,
                     std::array<float, 6>& parameters) {
    const Stack_Model& m = stack_model();
    if (n < 1 || n >= Average_Cell_List || sequence.size() < static_cast<std::size_t>(n) + 1) {
        console_line(" => ERROR: the layer sequence of the average cell must hold 1 to " +
                     std::to_string(Average_Cell_List - 1) +
                     " layers and repeat its first layer at the end");
        return false;
    }
    for (int k = 0; k <= n; ++k) {
        const int type = sequence[static_cast<std::size_t>(k)];
        if (type < 1 || type > m.num_layer_types || type > Max_Layer_Types) {
            console_line(" => ERROR: layer " + std::to_string(type) +
                         " of the average-cell sequence is not one of the " +
                         std::to_string(m.num_layer_types) + " layer types");
            return false;
        }
    }
    const float a = static_cast<float>(m.cell_a), b = static_cast<float>(m.cell_b),
                c = static_cast<float>(m.cell_c);
    const float gamma = static_cast<float>(m.cell_gamma);
    Eigen::Matrix3f G = Eigen::Matrix3f::Zero();
    G(0, 0) = a * a;
    G(1, 1) = b * b;
    G(2, 2) = c * c;
    G(0, 1) = G(1, 0) = a * b * std::cos(gamma);

    // The transition from type i to type j is stored at [j - 1][i - 1].
    C.setZero();
    for (int k = 0; k < n; ++k) {
        const int from = sequence[static_cast<std::size_t>(k)] - 1;
        const int to = sequence[static_cast<std::size_t>(k) + 1] - 1;
        const Vector3& r = m.R_ij[static_cast<std::size_t>(to)][static_cast<std::size_t>(from)];
        for (int i = 0; i < 3; ++i) C(i) += static_cast<float>(r[static_cast<std::size_t>(i)]);
    }
    std::string line = " => The average c vector is ";
    for (int i = 0; i < 3; ++i) core::put_fixed(line, C(i), 12, 5);
    console_line(line);

    // The average cell's basis is a, b and C1 a + C2 b + C3 c.
    Eigen::Matrix3f B = Eigen::Matrix3f::Identity();
    B.col(2) = C;
    const Eigen::Matrix3f Gp = B.transpose() * G * B;
    const float cp = std::sqrt(Gp(2, 2));
    parameters = {a,
                  b,
                  cp,
                  core::Acosd_sp(Gp(1, 2) / (b * cp)),
                  core::Acosd_sp(Gp(0, 2) / (a * cp)),
                  static_cast<float>(static_cast<double>(gamma) * (180.0 / 3.141592653589793))};
    return true;
}

// The pattern's values the file shows must be finite: the largest of them
// sets the scale by repeated division, which never ends on an infinity.
bool pattern_is_writable(const instrument::Diffraction_Pattern& p) {
    const auto n = static_cast<std::size_t>(std::max(p.npts, 0));
    if (p.x.size() < n || p.y.size() < n || p.y_calc.size() < n || p.background.size() < n) {
        console_line(" => ERROR: the pattern holds " + std::to_string(p.npts) +
                     " points but fewer values: the profile file is not written");
        return false;
    }
    if (!std::isfinite(p.ymin)) {
        console_line(" => ERROR: the minimum intensity of the pattern is not finite: "
                     "the profile file is not written");
        return false;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(p.x[i]) || !std::isfinite(p.y[i]) || !std::isfinite(p.y_calc[i]) ||
            !std::isfinite(p.background[i])) {
            console_line(" => ERROR: point " + std::to_string(i + 1) +
                         " of the pattern holds a value that is not finite: "
                         "the profile file is not written");
            return false;
        }
    return true;
}

// The Bragg positions of the average cell in its space group: one reflection
// per set of equivalents (Friedel pairs merged) up to one degree of theta
// beyond the pattern's end, 2theta plus the zero shift.
void bragg_positions(Profile_File_State& st) {
    const Input_Reader& rd = input_reader();
    const Stack_Model& m = stack_model();
    console_line(" => Writting Bragg positions ... ");
    const float lambda1 = static_cast<float>(m.lambda);
    const float th2_max = run_settings().th2_range_deg[1];
    const float s_max = core::Sind_sp(0.5f * (th2_max + 2.0f)) / lambda1;
    const float volume = rd.aver_cell.Cell_Volume;
    // A cell that spans no volume (the average cell of a sequence whose
    // vectors cancel) has no lattice to index.
    if (!(std::isfinite(s_max) && s_max > 0) || !(std::isfinite(volume) && volume > 0)) {
        console_line(" => WARNING: the average cell or the wavelength gives no Bragg positions");
        return;
    }
    // The group's rotations must keep the metric of the cell (R^T G R = G):
    // a group of another lattice (the hexagonal group of an average cell
    // sheared by the stacking vectors) would index and place the ticks
    // wrongly without a word.
    const auto& G = rd.aver_cell.GD;
    float largest = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) largest = std::max(largest, std::abs(G(i, j)));
    for (const auto& op : rd.aver_spg.Operators) {
        const auto& R = op.Rotation_Part;
        float deviation = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                float v = 0;
                for (int k = 0; k < 3; ++k)
                    for (int l = 0; l < 3; ++l) v += static_cast<float>(R(k, i) * R(l, j)) * G(k, l);
                deviation = std::max(deviation, std::abs(v - G(i, j)));
            }
        if (deviation > 1e-3f * largest) {
            console_line(" => WARNING: the space group " + std::string(core::trim(rd.aver_spg_symbol)) +
                         " does not fit the metric of the average cell: the Bragg positions may be wrong");
            break;
        }
    }
    // The library's estimate with the group's multiplicity, bounded by the
    // number of lattice points in the sphere (which no unique list exceeds).
    const int all_points = crystal::Get_Max_Num_Reflections(s_max, volume);
    if (all_points > Max_Bragg_Positions) {
        console_line(" => WARNING: more than " + std::to_string(Max_Bragg_Positions) +
                     " Bragg positions in the average cell: none are written");
        return;
    }
    int capacity = crystal::Get_Max_Num_Reflections(s_max, volume, std::nullopt,
                                                    rd.aver_spg.General_Multiplicity);
    capacity = std::clamp(capacity, 1, std::max(all_points, 1));
    std::vector<crystal::Hkl_Record> refs;
    int count = 0;
    for (;;) {
        refs.assign(static_cast<std::size_t>(capacity), crystal::Hkl_Record{});
        crystal::Generate_Unique_Reflections(rd.aver_cell, rd.aver_spg, true, 0.0f, s_max, "s",
                                             count, refs);
        // A full list may have been cut: size it to every lattice point.
        if (count < capacity || capacity >= all_points) break;
        capacity = std::max(all_points, 1);
    }
    count = std::clamp(count, 0, capacity);
    st.bragg_hkl.resize(static_cast<std::size_t>(count));
    st.bragg_pos.resize(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r) {
        const auto& ref = refs[static_cast<std::size_t>(r)];
        st.bragg_hkl[static_cast<std::size_t>(r)] = ref.H;
        st.bragg_pos[static_cast<std::size_t>(r)] = static_cast<float>(
            2.0 * core::Asind_dp(m.lambda * static_cast<double>(ref.S)) +
            static_cast<double>(stack_input().zero_shift));
    }
    st.bragg_count = count;
}

// Writes records on the unit until one fails; the first failure is kept.
struct Record_Writer {
    int unit;
    int status = 0;
    void operator()(std::string_view record) {
        if (status == 0) status = core::unit_write_record(unit, record);
    }
};

// One tick line: position, four empty columns, the tick's height, (h k l)
// and the two flags of the plotter's last column.
void write_tick(Record_Writer& put, float position, long long tick, const crystal::Hkl& h) {
    std::string line;
    core::put_fixed(line, position, 12, 4);
    for (int k = 0; k < 4; ++k) {
        line += Tab;
        line += "        ";
    }
    line += Tab;
    core::put_int(line, tick, 8);
    line += Tab;
    line += '(';
    for (int i = 0; i < 3; ++i) core::put_int(line, h[static_cast<std::size_t>(i)], 3);
    line += ')';
    line += Tab;
    core::put_int(line, 0, 3);
    core::put_int(line, 1, 3);
    put(line);
}

}  // namespace

Profile_File_State& profile_file_state() noexcept { return state_storage(); }

void Average_Stack_Vector(int n, std::span<const int> sequence, bool& ok) {
    Eigen::Vector3f C;
    std::array<float, 6> parameters{};
    ok = average_cell_of(n, sequence, C, parameters);
    if (ok) input_reader().aver_cell_parameters = parameters;
}

bool Write_PRF(const instrument::Diffraction_Pattern& pattern, int unit) {
    Profile_File_State& st = state_storage();
    st = Profile_File_State{};
    Input_Reader& rd = input_reader();
    const Stack_Input& in = stack_input();
    const Experimental_Settings& ex = run_settings().experimental;
    const Stack_Model& m = stack_model();

    // Everything that would make the file unreadable or the writer loop is
    // refused before anything is written.
    if (!pattern_is_writable(pattern)) return false;
    std::vector<int> phase_pattern;  // 0-based background pattern of phases 2, 3, ...
    if (in.bgr_patterns && in.n_bgr_patterns > Input_Background_Patterns) {
        console_line(" => ERROR: the profile file holds at most " + std::to_string(Profile_Phases) +
                     " phases (the average cell and " + std::to_string(Input_Background_Patterns) +
                     " background patterns): it is not written");
        return false;
    }
    if (in.bgr_patterns)
        for (int p = 0; p < in.n_bgr_patterns; ++p) {
            const auto ps = static_cast<std::size_t>(p);
            if (trimmed_right(in.bgr_hkl_file[ps]).empty()) continue;
            const int count = ex.bgr_refl_count[ps];
            if (count < 0 || ex.bgr_refl_hkl.size() <= ps || ex.bgr_refl_pos.size() <= ps ||
                ex.bgr_refl_hkl[ps].size() < static_cast<std::size_t>(count) ||
                ex.bgr_refl_pos[ps].size() < static_cast<std::size_t>(count)) {
                console_line(" => ERROR: the reflections of background pattern " +
                             std::to_string(p + 1) + " were not read: the profile file is not written");
                return false;
            }
            phase_pattern.push_back(p);
        }

    // The average cell.
    if (rd.calc_avcell) {
        console_line(" => Calculating average cell ... ");
        Eigen::Vector3f C;
        std::array<float, 6> parameters{};
        if (average_cell_of(rd.avcell_count, rd.avcell_list, C, parameters)) {
            rd.aver_cell_parameters = parameters;
            crystal::Build_Crystal_Cell({parameters[0], parameters[1], parameters[2]},
                                        {parameters[3], parameters[4], parameters[5]},
                                        rd.aver_cell);
            st.average_cell_ok = !crystal::Cell_Error();
            console_line(" => The average cell is:");
            const auto& L = rd.aver_cell.Lengths;
            const auto& A = rd.aver_cell.Angles;
            std::string line = "    a=    ";
            core::put_fixed(line, L[0], 12, 5);
            line += "    b=   ";
            core::put_fixed(line, L[1], 12, 5);
            line += "   c=    ";
            core::put_fixed(line, L[2], 12, 5);
            console_line(line);
            line = "    alpha=";
            core::put_fixed(line, A[0], 12, 5);
            line += "    beta=";
            core::put_fixed(line, A[1], 12, 5);
            line += "   gamma=";
            core::put_fixed(line, A[2], 12, 5);
            console_line(line);
        }
    } else if (rd.aver_cell_given) {
        st.average_cell_ok = true;
    }
    if (rd.aver_spg_given && (rd.calc_avcell || rd.aver_cell_given)) {
        if (st.average_cell_ok)
            bragg_positions(st);
        else
            console_line(" => WARNING: the average cell spans no lattice: no Bragg positions");
    }

    // Scale: the largest value, scaled, below 10^6, so that an F8 field holds it.
    const auto npts = static_cast<std::size_t>(std::max(pattern.npts, 0));
    double g = npts > 0 ? -HUGE_VAL : 0.0;
    for (std::size_t i = 0; i < npts; ++i)
        g = std::max({g, static_cast<double>(pattern.y[i]), static_cast<double>(pattern.y_calc[i])});
    double f = 1;
    while (g >= 1.0e6) {
        f /= 10;
        g /= 10;
    }
    const int decimals = g < 1e2 ? 4 : g < 1e3 ? 3 : g < 1e4 ? 2 : g < 1e5 ? 1 : 0;
    const auto t = static_cast<long long>(g / 16);
    st.scale = f;
    st.decimals = decimals;
    st.tick_offset = t;

    // Phases: the average cell, then the background patterns with reflections.
    st.phase_count = 1 + static_cast<int>(phase_pattern.size());
    st.phase_reflections[0] = st.bragg_count;
    st.phase_pattern[0] = 0;
    for (std::size_t k = 0; k < phase_pattern.size(); ++k) {
        st.phase_reflections[k + 1] = ex.bgr_refl_count[static_cast<std::size_t>(phase_pattern[k])];
        st.phase_pattern[k + 1] = phase_pattern[k] + 1;
    }

    // The header.
    Record_Writer put{unit};
    put(trimmed_right(pattern.title));
    std::string line;
    core::put_int(line, st.phase_count, 3);
    core::put_int(line, pattern.npts, 7);
    core::put_fixed(line, m.lambda, 12, 5);
    core::put_fixed(line, m.lambda2, 12, 5);
    for (int k = 0; k < 3; ++k) core::put_fixed(line, 0.0, 12, 5);
    core::put_int(line, 0, 5);
    put(line);

    const int n_excluded = static_cast<int>(ex.excluded_regions.size());
    const auto counts_line = [&](int first, int last, bool with_excluded) {
        std::string l;
        for (int p = first; p < last; ++p) core::put_int(l, st.phase_reflections[static_cast<std::size_t>(p)], 6);
        for (int p = first; p < last; ++p) core::put_int(l, 0, 6);
        if (with_excluded) core::put_int(l, n_excluded, 6);
        put(l);
    };
    if (st.phase_count <= 8) {
        counts_line(0, st.phase_count, true);
    } else {
        counts_line(0, 8, false);
        counts_line(8, st.phase_count, true);
    }
    for (const auto& region : ex.excluded_regions) {
        line.clear();
        core::put_fixed(line, region[0], 14, 5);
        core::put_fixed(line, region[1], 14, 5);
        put(line);
    }
    put(std::string(" 2Theta") + Tab + "Yobs" + Tab + "Ycal" + Tab +
                                      "Yobs-Ycal" + Tab + "Backg" + Tab + "Posr" + Tab + "(hkl)" +
                                      Tab + "K");

    // The curves: the difference below the pattern by a quarter of its height,
    // the background shifted by a quarter of the lowest intensity.
    const double shift = g / 4;
    const double background_shift = f * static_cast<double>(pattern.ymin) / 4;
    for (std::size_t i = 0; i < npts; ++i) {
        const float x = pattern.x[i];
        const double yo = f * static_cast<double>(pattern.y[i]);
        const double yc = f * static_cast<double>(pattern.y_calc[i]);
        bool excluded = false;
        for (const auto& region : ex.excluded_regions)
            if (x >= region[0] && x <= region[1]) excluded = true;
        const double d = excluded ? 0.0 : yo - yc;
        line.clear();
        core::put_fixed(line, x, 12, 4);
        line += Tab;
        core::put_fixed(line, yo, 8, decimals);
        line += Tab;
        core::put_fixed(line, yc, 8, decimals);
        line += Tab;
        core::put_fixed(line, d - shift, 8, decimals);
        line += Tab;
        core::put_fixed(line, f * static_cast<double>(pattern.background[i]) - background_shift, 8,
                        decimals);
        put(line);
    }

    // The ticks: the average cell's on the axis, each background pattern's
    // one step of t further down.
    for (int r = 0; r < st.bragg_count; ++r)
        write_tick(put, st.bragg_pos[static_cast<std::size_t>(r)], 0,
                   st.bragg_hkl[static_cast<std::size_t>(r)]);
    for (int phase = 2; phase <= st.phase_count; ++phase) {
        const auto p = static_cast<std::size_t>(st.phase_pattern[static_cast<std::size_t>(phase - 1)] - 1);
        for (int r = 0; r < ex.bgr_refl_count[p]; ++r) {
            const auto& h = ex.bgr_refl_hkl[p][static_cast<std::size_t>(r)];
            write_tick(put, in.zero_shift + ex.bgr_refl_pos[p][static_cast<std::size_t>(r)],
                       -t * (phase - 1), {h[0], h[1], h[2]});
        }
    }
    if (put.status != 0) {
        console_line(" => ERROR writing the profile file: " + core::unit_last_error());
        return false;
    }
    return true;
}

}  // namespace kestrel::stackfit
