// SPDX-License-Identifier: GPL-3.0-or-later
// The set-up of a calculation (OPTIMZ): everything the intensity,
// integration and pattern routines treat as fixed for one calculation -
// existing transitions, the binary digits of a finite layer count, the flags
// of the short paths, the checks of the stacking-uncertainty tensors and of
// an explicit sequence, the lateral-size profile, the sampling limits and
// intensity threshold of the symmetry tests, and the integration sector of
// the point group.
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "engine.hpp"
#include "kestrel/core/format.hpp"

namespace kestrel::stackfit {

namespace {

// Runs its action when the scope ends, on every return path.
template <class Action>
class Scope_Exit {
public:
    explicit Scope_Exit(Action action) : action_(std::move(action)) {}
    Scope_Exit(const Scope_Exit&) = delete;
    Scope_Exit& operator=(const Scope_Exit&) = delete;
    ~Scope_Exit() { action_(); }

private:
    Action action_;
};

// Halvings of the wavelength the limit search may make. A sound cell and
// wavelength need a few; more means an unusable cell or wavelength.
constexpr int Max_Lambda_Halvings = 64;

std::string right_trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::string trimmed(std::string s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

// nint of a single-precision count as a wide integer; values beyond the
// range of the count are clamped (they are refused or print asterisks).
long long nint_count(float x) {
    const double r = std::round(static_cast<double>(x));
    if (!(r > -1e15)) return -1000000000000000LL;
    if (!(r < 1e15)) return 1000000000000000LL;
    return static_cast<long long>(r);
}

// The cell and wavelength must give finite, positive reciprocal constants
// before limits, sector angles or the threshold can be derived from them.
bool check_cell_and_wavelength() {
    const Stack_Model& m = stack_model();
    const bool edges = std::isfinite(m.cell_a) && std::isfinite(m.cell_b) && std::isfinite(m.cell_c) &&
                       m.cell_a > 0 && m.cell_b > 0 && m.cell_c > 0;
    const bool angle = std::isfinite(m.cell_gamma) && m.cell_gamma > 0 && m.cell_gamma < m.pi;
    const bool metric = std::isfinite(m.a0) && std::isfinite(m.b0) && std::isfinite(m.c0) &&
                        std::isfinite(m.d0) && m.a0 > 0 && m.b0 > 0 && m.c0 > 0 &&
                        std::isfinite(m.a0 * m.b0) && std::isfinite(m.b0 * m.c0) &&
                        std::isfinite(m.a0 * m.c0) && std::isfinite(m.d0 * m.d0) &&
                        m.a0 * m.b0 - m.d0 * m.d0 / 4 > 0;
    if (!edges || !angle || !metric) {
        console_line(" => ERROR: The cell must have finite edges above 0 and gamma strictly between 0 and 180 degrees");
        console_line(right_trimmed("    a, b, c =" + core::fmt_general(m.cell_a, 12, 5) +
                                   core::fmt_general(m.cell_b, 12, 5) + core::fmt_general(m.cell_c, 12, 5) +
                                   " gamma =" + core::fmt_general(m.cell_gamma * m.rad_to_deg, 12, 5)));
        return false;
    }
    if (!(std::isfinite(m.lambda) && m.lambda > 0)) {
        console_line(right_trimmed(" => ERROR: The wavelength must be finite and above 0: lambda =" +
                                   core::fmt_general(m.lambda, 12, 5)));
        return false;
    }
    return true;
}

// The intensity threshold of the symmetry tests: 1e-5 of the mean
// intensity at symmetry_trials points drawn from Layer_Random restarted
// with seed -1, inside the sphere of 2-theta up to two_theta_symmetry.
// The intensities need coordinates in phase units: when the model still
// holds fractions, a copy is converted for the search and the fractions
// are put back exactly afterwards.
bool threshold_search() {
    Stack_Model& m = stack_model();
    std::unique_ptr<Atom_Table<Vector3>> saved_xyz;
    if (!m.coordinates_in_phases) {
        saved_xyz = std::make_unique<Atom_Table<Vector3>>(m.atom_xyz);
        Coordinates_To_Phases();
    }
    Scope_Exit restore_fractions([&m, &saved_xyz] {
        if (saved_xyz) {
            m.atom_xyz = *saved_xyz;
            m.coordinates_in_phases = false;
        }
    });

    int seed = -1;
    double sum = 0;
    int accepted = 0;
    while (accepted < m.symmetry_trials) {
        const double u1 = Layer_Random(seed);
        const double u2 = Layer_Random(seed);
        const double u3 = Layer_Random(seed);
        const int h = static_cast<int>((m.h_limit + 1) * u1);
        const int k = static_cast<int>((m.k_limit + 1) * u2);
        const double l = m.l_limit * u3;
        const double q2 = h * h * m.a0 + k * k * m.b0 + h * k * m.d0 + l * l * m.c0;
        // A point outside the limiting sphere (no angle at all) is rejected
        // as well as one beyond the test angle.
        if (!(2 * std::asin(0.5 * m.lambda * std::sqrt(q2)) <= m.two_theta_symmetry)) continue;
        bool ok = true;
        const double x = PNTINT(h, k, l, ok);
        if (!ok) {
            console_line(" ERROR in intensity calculation in THRESH");
            console_line("    at h,k,l = " + core::fmt_int(h, 3) + "," + core::fmt_int(k, 3) + "," +
                         core::fmt_fixed(l, 7, 2));
            return false;
        }
        sum += x;
        ++accepted;
    }
    m.threshold_intensity = 1e-5 * sum / m.symmetry_trials;
    return true;
}

}  // namespace

bool BINPOW(float x) {
    Stack_Model& m = stack_model();
    const float t = std::trunc(x);
    m.power_count = 0;
    bool valid = t > -2048.0f && t < 2048.0f;  // beyond these the digits below fail anyway
    int c = valid ? static_cast<int>(t) : 0;
    for (int a = Layer_Count_Digits; a >= 1 && valid; --a) {
        const int e = 1 << (a - 1);
        const int q = c / e;
        if (q == 1) {
            m.layer_count_powers[static_cast<std::size_t>(a - 1)] = 1;
            c -= e;
            if (m.power_count == 0) m.power_count = a;
        } else if (q == 0) {
            m.layer_count_powers[static_cast<std::size_t>(a - 1)] = 0;
        } else {
            valid = false;
        }
    }
    if (!valid) {
        console_line("  ERROR in BINPOW: Invalid exponent " + trimmed(core::fmt_general(x, 15, 8)));
        console_line("  Maximum No. of layers allowed = " + core::fmt_int(Max_Recursive_Layers, 8));
        console_line("  Maximum supported by Layerwave is" + core::fmt_int(2047, 8));
        return false;
    }
    return true;
}

bool FW_Component_Uniform(const Transition_Table<double>& component, double& mean) {
    const Stack_Model& m = stack_model();
    const int n = m.num_layer_types;
    int count = 0;
    double sum = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (m.transition_on[j][i]) {
                ++count;
                sum += std::fabs(component[j][i]);
            }
    mean = count > 0 ? sum / count : 0.0;
    double dev = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (m.transition_on[j][i]) dev += std::fabs(component[j][i] - mean);
    return std::fabs(dev) <= std::fabs(mean * 0.001);
}

bool Symmetry_Test_Limits() {
    Stack_Model& m = stack_model();
    const double q = 2 * std::sin(m.two_theta_symmetry / 2);
    // In doubles: a short wavelength gives counts far beyond an int.
    double h = std::trunc(q / (m.lambda * std::sqrt(m.a0)));
    double k = std::trunc(q / (m.lambda * std::sqrt(m.b0)));
    int halvings = 0;
    while (!(h >= 2 && k >= 2)) {
        if (halvings == Max_Lambda_Halvings) {
            console_line(" => ERROR: No symmetry-test limits: h or k stays below 2 after " +
                         core::fmt_int(Max_Lambda_Halvings, 2) + " halvings of the wavelength");
            return false;
        }
        m.lambda /= 2;
        ++halvings;
        h = std::trunc(q / (m.lambda * std::sqrt(m.a0)));
        k = std::trunc(q / (m.lambda * std::sqrt(m.b0)));
    }
    m.h_limit = static_cast<int>(std::fmin(h, 10.0));
    m.k_limit = static_cast<int>(std::fmin(k, 10.0));
    m.l_limit = std::fmin(10.0, std::trunc(q / (m.lambda * std::sqrt(m.c0))));
    return true;
}

void Symmetry_Sector() {
    Stack_Model& m = stack_model();
    struct Row { double h1, k1, h2, k2, count, edge; bool rotations; };
    auto set = [&m](const Row& r) {
        m.wedge_h1 = r.h1;
        m.wedge_k1 = r.k1;
        m.wedge_h2 = r.h2;
        m.wedge_k2 = r.k2;
        m.wedge_count = r.count;
        m.edge_weight = r.edge;
        m.rotations_only = r.rotations;
    };
    static const Row rows[] = {
        {1, 0, 1, 0, 1, 1, true},     // 1 -1
        {1, 0, -1, 0, 2, 1, true},    // 2 2/M(1)
        {1, 0, -1, 0, 2, 0.5, false}, // 3 2/M(2), mirror on h (the k-mirror row below)
        {1, 0, 0, 1, 4, 0.5, false},  // 4 MMM
        {1, 0, -1, 1, 3, 1, true},    // 5 -3
        {1, 0, 0, 1, 6, 0.5, false},  // 6 -3M
        {1, 0, 0, 1, 4, 1, true},     // 7 4/M
        {1, 0, 1, 1, 8, 0.5, false},  // 8 4/MMM
        {1, 0, 0, 1, 6, 1, true},     // 9 6/M
        {1, 0, 1, 1, 12, 0.5, false}, // 10 6/MMM
        {1, 0, 1, 0, 1, 1, true},     // 11 AXIAL
    };
    const int code = m.symmetry_code;
    if (code == 3) {
        if (m.mirror_on_h && !m.mirror_on_k) {
            set(rows[2]);
        } else if (!m.mirror_on_h && m.mirror_on_k) {
            set({0, 1, 0, -1, 2, 0.5, false});
        } else {
            console_line(" => Layerwave is confused about vertical mirrors.");
            console_line(" => To be safe, symmetry is being set to -1");
            m.symmetry_code = 1;
            m.point_group_name = Point_Group_Symbol(1);
            set(rows[0]);
        }
    } else if (code >= 1 && code <= 11) {
        set(rows[code - 1]);
    }
}

void OPTIMZ(bool& ok) {
    Stack_Model& m = stack_model();
    const int n = m.num_layer_types;

    // Transitions that exist.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) m.transition_on[j][i] = m.alpha_ij[j][i] >= 1e-7;

    // Binary digits of the layer count of a finite crystal stacked
    //    recursively. The finite-crystal sums divide by the count, so it
    //    must be at least one layer.
    if (m.recursive_stacking && !m.infinite_stacking) {
        if (!(m.l_cnt >= 1.0f)) {
            console_line(" => ERROR: A finite crystal needs at least 1 layer: l_cnt = " +
                         trimmed(core::fmt_general(m.l_cnt, 15, 8)));
            ok = false;
            return;
        }
        ok = BINPOW(m.l_cnt + 1.0f);
        if (!ok) {
            console_line(" => ERROR returned by BINPOW to OPTIMZ");
            console_line(" The argument passed was l_cnt+1 = " + core::fmt_int(nint_count(m.l_cnt) + 1, 6));
            return;
        }
    }

    // Uniform Debye-Waller factors within each layer in use.
    for (int i = 0; i < n; ++i) {
        const int u = m.unique_of_layer[static_cast<std::size_t>(i)] - 1;
        if (u < 0 || u >= Max_Unique_Layers) continue;
        const int count = m.layer_atom_count[static_cast<std::size_t>(u)];
        if (count < 1) {
            m.same_B_in_layer[static_cast<std::size_t>(u)] = false;  // no atoms: 0/0 compares false
            continue;
        }
        double sum = 0;
        for (int a = 0; a < count; ++a) sum += m.atom_B[u][a];
        const double mean = sum / count;
        double dev = 0;
        for (int a = 0; a < count; ++a) dev += std::fabs(m.atom_B[u][a] - mean);
        if (mean != 0) dev /= count * mean;
        m.same_B_in_layer[static_cast<std::size_t>(u)] = std::fabs(dev) <= 0.001;
    }

    // The stacking-uncertainty tensors must be positive semi-definite in
    //    each pair of axes.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (!m.transition_on[j][i]) continue;
            const double f11 = m.FW_11[j][i], f22 = m.FW_22[j][i], f33 = m.FW_33[j][i];
            const double f12 = m.FW_12[j][i], f23 = m.FW_23[j][i], f31 = m.FW_31[j][i];
            const char* component = nullptr;
            const char* relative = nullptr;
            if (m.a0 * m.b0 * f11 * f22 - m.root_ab * m.root_ab * f12 * f12 < 0) {
                component = "C12";
                relative = "C11 and C22";
            } else if (m.b0 * m.c0 * f22 * f33 - m.root_bc * m.root_bc * f23 * f23 < 0) {
                component = "C23";
                relative = "C22 and C33";
            } else if (m.a0 * m.c0 * f11 * f33 - m.root_ca * m.root_ca * f31 * f31 < 0) {
                component = "C13";
                relative = "C11 and C33";
            }
            if (component) {
                console_line(std::string(" ERROR: Non-physical interlayer uncertainty factor ") + component);
                console_line("        for stacking from layer " + core::fmt_int(i + 1, 2) + " to " +
                             core::fmt_int(j + 1, 2));
                console_line(std::string("        It is too large relative to ") + relative);
                ok = false;
                return;
            }
        }

    // Zero tensors.
    m.no_fw = true;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            m.fw_zero[j][i] = m.FW_11[j][i] == 0 && m.FW_22[j][i] == 0 && m.FW_33[j][i] == 0 &&
                              m.FW_12[j][i] == 0 && m.FW_23[j][i] == 0 && m.FW_31[j][i] == 0;
            m.no_fw = m.no_fw && m.fw_zero[j][i];
        }

    // One tensor shared by every existing transition; the chain stops at
    //    the first component that is not uniform.
    const Transition_Table<double>* components[] = {&m.FW_11, &m.FW_22, &m.FW_33,
                                                    &m.FW_12, &m.FW_23, &m.FW_31};
    m.same_fw = true;
    for (std::size_t c = 0; c < 6 && m.same_fw; ++c) m.same_fw = FW_Component_Uniform(*components[c], m.fw_shared[c]);

    // Centrosymmetric layers.
    m.all_centro = true;
    for (int u = 0; u < m.n_unique; ++u) m.all_centro = m.all_centro && m.layer_symmetry[static_cast<std::size_t>(u)] == 1;

    // Explicit sequence: its count must fit the sequence, every position
    //    must name a layer type and every consecutive pair must be an
    //    existing transition. Each forbidden pair is reported once and the
    //    set-up fails (the caller decides; nothing ends the program here).
    m.one_type_seq = false;
    if (m.explicit_stacking) {
        if (!(m.l_cnt >= 1.0f)) {
            console_line(" => ERROR: An explicit layer sequence needs at least 1 layer: l_cnt = " +
                         trimmed(core::fmt_general(m.l_cnt, 15, 8)));
            ok = false;
            return;
        }
        const long long count = nint_count(m.l_cnt);
        if (count > Max_Sequence_Layers) {
            console_line(" => ERROR: An explicit layer sequence holds at most " +
                         core::fmt_int(Max_Sequence_Layers, 4) + " layers: l_cnt = " +
                         trimmed(core::fmt_general(m.l_cnt, 15, 8)));
            ok = false;
            return;
        }
        const int L = static_cast<int>(count);
        auto seq = [&m](int p) { return m.layer_sequence[static_cast<std::size_t>(p - 1)]; };
        for (int p = 1; p <= L; ++p)
            if (seq(p) < 1 || seq(p) > n) {
                console_line(" => ERROR: Layer " + core::fmt_int(p, 4) + " of the explicit sequence has no layer type " +
                             "(type " + trimmed(core::fmt_int(seq(p), 11)) + ")");
                ok = false;
                return;
            }
        if (L > 1) {
            m.one_type_seq = true;
            for (int p = 2; p <= L; ++p) m.one_type_seq = m.one_type_seq && seq(p) == seq(1);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) m.conflict_reported[j][i] = false;
            console_line(" Checking for conflicts in layer stackings . . .");
            for (int p = 1; p <= L - 1; ++p) {
                const int from = seq(p), to = seq(p + 1);
                if (m.transition_on[to - 1][from - 1]) continue;
                ok = false;
                if (!m.conflict_reported[to - 1][from - 1]) {
                    m.conflict_reported[to - 1][from - 1] = true;
                    console_line(" ERROR: Layer " + core::fmt_int(to, 2) + " cannot stack after layer " +
                                 core::fmt_int(from, 2));
                }
            }
        }
    }
    if (!ok) return;

    // Lateral-size profile: a Lorentzian out to x = 7 joined to a linear
    //    tail that reaches 0 at the last entry.
    if (m.finite_lateral) {
        m.lateral_step = 0.10571428571428572;
        m.lateral_profile[Lateral_Half_Width] = 1;
        for (int k = 1; k <= Lateral_Half_Width; ++k) {
            const double x = k * m.lateral_step;
            const double value = x <= 7 ? 1 / (1 + x * x) : (148 - 14 * x) * 0.0004;
            m.lateral_profile[static_cast<std::size_t>(Lateral_Half_Width + k)] = value;
            m.lateral_profile[static_cast<std::size_t>(Lateral_Half_Width - k)] = value;
        }
        const double da = 1 / (m.diameter_a * std::sin(m.pi - m.cell_gamma));
        m.lateral_scale = std::sqrt(da * da + 1 / (m.diameter_b * m.diameter_b));
    }

    // Limits of the symmetry tests. The wavelength the search halves is
    //     put back on every path from here on.
    m.two_theta_symmetry = m.pi / 4;
    m.symmetry_trials = 25;
    m.symmetry_deviation = 0;
    const double saved_lambda = m.lambda;
    Scope_Exit restore_lambda([&m, saved_lambda] { m.lambda = saved_lambda; });
    if (!check_cell_and_wavelength() || !Symmetry_Test_Limits()) {
        ok = false;
        return;
    }

    // Intensity threshold.
    if (!threshold_search()) {
        ok = false;
        return;
    }

    // Axial integration.
    if (m.symmetry_code == Symmetry_Axial) console_line(" => Axial integration only selected.");

    // The wavelength as it was.
    m.lambda = saved_lambda;
    // The sector of the diffraction symmetry.
    Sector_Of_Symmetry_Code();
}

void Sector_Of_Symmetry_Code() {
    Stack_Model& m = stack_model();
    const int code = m.symmetry_code;
    m.mirror_l = !(code == 1 || code == 3 || code == 5 || code == 6 || code == Symmetry_Axial);

    // The integration sector.
    Symmetry_Sector();

    // Its angles, measured from a*.
    if (m.symmetry_code == 1 || m.symmetry_code == Symmetry_Axial) {
        m.wedge_angle1 = -m.pi;
        m.wedge_angle2 = m.pi;
    } else {
        const double s = std::sqrt(m.a0 * m.b0 - m.d0 * m.d0 / 4);
        m.wedge_angle1 = std::atan2(m.wedge_k1 * s, m.wedge_h1 * m.a0 + 0.5 * m.d0 * m.wedge_k1);
        m.wedge_angle2 = std::atan2(m.wedge_k2 * s, m.wedge_h2 * m.a0 + 0.5 * m.d0 * m.wedge_k2);
    }
}

}  // namespace kestrel::stackfit
