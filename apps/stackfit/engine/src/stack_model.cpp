// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's state, its console and its small operations on the model:
// reciprocal constants, the transition factor, coordinates to phases, the
// unit fold and random transition probabilities.
#include "stack_model.hpp"

#include <cmath>
#include <memory>

#include "engine.hpp"
#include "kestrel/core/random.hpp"
#include "kestrel/core/units.hpp"

namespace kestrel::stackfit {

namespace {
std::unique_ptr<Stack_Model>& model_slot() {
    static std::unique_ptr<Stack_Model> model = std::make_unique<Stack_Model>();
    return model;
}
}  // namespace

Stack_Model& stack_model() noexcept { return *model_slot(); }

// The old object is destroyed, so a reference taken earlier from stack_model() dangles after this
// call. The console_capture and console_log pointers start null again and must be set anew.
void Reset_Stack_Model() { model_slot() = std::make_unique<Stack_Model>(); }

std::string Point_Group_Symbol(int code) {
    static const char* const symbols[] = {"-1",  "2/M(1)", "2/M(2)", "MMM",   "-3",   "-3M",
                                          "4/M", "4/MMM",  "6/M",    "6/MMM", "AXIAL"};
    std::string s;
    if (code >= 1 && code <= 11)
        s = symbols[code - 1];
    else if (code == Symmetry_Unknown)
        s = "UNKNOWN";
    s.resize(12, ' ');
    return s;
}

void console_line(std::string_view line) {
    Stack_Model& m = stack_model();
    if (m.console_log) {
        m.console_log->emplace_back(line);
        if (m.console_log->size() > Stack_Model::Console_Log_Lines) m.console_log->pop_front();
    }
    if (m.console_capture)
        m.console_capture->emplace_back(line);
    else
        core::unit_write_record(core::Stdout_Unit, line);
}

// Gives the length of the text before its first blank: "MMM  " gives 3 and a leading blank gives
// 0. Without a blank it is the whole length.
int Last_Word_End(std::string_view text) {
    const auto blank = text.find(' ');
    if (blank != std::string_view::npos) return static_cast<int>(blank);
    const auto last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? 0 : static_cast<int>(last + 1);
}

void Set_Reciprocal_Constants() {
    Stack_Model& m = stack_model();
    const double s = std::sin(m.cell_gamma);
    const double c = std::cos(m.cell_gamma);
    m.a0 = 1.0 / ((m.cell_a * s) * (m.cell_a * s));
    m.b0 = 1.0 / ((m.cell_b * s) * (m.cell_b * s));
    m.c0 = 1.0 / (m.cell_c * m.cell_c);
    // The cross term vanishes for gamma at 90 degrees; for a = b = 2 and 120 degrees, a0, b0 and
    // d0 are each 1/3. A gamma of 0 would divide by zero.
    m.d0 = -(2.0 * c) / (m.cell_a * m.cell_b * s * s);
    m.root_ab = std::sqrt(m.a0 * m.b0);
    m.root_bc = std::sqrt(m.b0 * m.c0);
    m.root_ca = std::sqrt(m.a0 * m.c0);
}

void Reset_Stack_Work() {
    Stack_Model& m = stack_model();
    for (int j = 0; j < m.num_layer_types; ++j)
        for (int i = 0; i < m.num_layer_types; ++i) m.alpha_scale[j][i] = 0.999;
}

// Scales in place without testing the flag, so a second call on the same coordinates would
// multiply by 2 pi again.
void Coordinates_To_Phases() {
    Stack_Model& m = stack_model();
    for (int u = 0; u < m.n_unique; ++u)
        for (int a = 0; a < m.layer_atom_count[u]; ++a)
            for (double& x : m.atom_xyz[u][a]) x *= m.two_pi;
    m.coordinates_in_phases = true;
}

double Fold_Unit(double x) {
    double y = 1.0 + x - std::trunc(x);
    y -= std::trunc(y);
    return (1.0 - y < 1e-5) ? 0.0 : y;
}

// For each type i, s adds the raw draws and t the probabilities given out. With four types, draws
// 0.5, 0.7 and 0.2 give 0.5, 0.5, 0 and 0: the draw that passes 1 is cut to the remainder and
// later ones get nothing.
bool Random_Transitions() {
    Stack_Model& m = stack_model();
    const int n = m.num_layer_types;
    for (int i = 0; i < n; ++i) {
        double t = 0, s = 0;
        for (int j = 0; j < n - 1; ++j) {
            m.alpha_ij[j][i] = 0;
            const double r = core::random_uniform();
            s += r;
            double w = std::fabs(s - 1.0) < 1e-6 ? 0.0 : r;
            if (s > 1.0) {
                m.alpha_ij[j][i] = 1.0 - t;
                w = 1.0 - t;
            } else {
                m.alpha_ij[j][i] = std::fabs(s - 1.0) < 1e-6 ? 0.0 : r;
            }
            t += w;
        }
        // The remainder makes the probabilities out of type i sum to 1; a single type gets 1
        // itself.
        if (n > 0) m.alpha_ij[n - 1][i] = 1.0 - t;
    }
    return true;
}

}  // namespace kestrel::stackfit
