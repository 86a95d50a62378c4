// SPDX-License-Identifier: GPL-3.0-or-later
// Console dialogues for inspecting a set-up model by hand: the intensity at
// one reciprocal point with its layer form factors and scattered waves
// (POINT), and the intensity integrated along l over an interval
// (Integrate_Interval, wrapped with the choice of integrator by
// Interval_Dialogue). Answers come from the driver's input unit in free
// format; the end of that input ends the dialogue instead of asking again.
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "engine.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"

namespace kestrel::stackfit {

namespace {

using core::Fmt_Target;
using core::Fmt_Value;

// One console line (or several, should the format ask for them) written by
// a format under the shared layout rules.
void put_line(const char* format, std::initializer_list<Fmt_Value> values) {
    const core::Format f(format);
    std::vector<std::string> records;
    core::format_write(f, std::span<const Fmt_Value>(values.begin(), values.size()), records);
    for (const std::string& r : records) console_line(r);
}

enum class Answer { Read, Unreadable, End };

// Reads the targets in free format from the input unit; the values may run
// over several records. End of input (or a failing unit) ends the dialogue.
Answer read_free(std::span<const Fmt_Target> targets) {
    const int unit = stack_model().input_unit;
    std::size_t done = 0;
    std::string line;
    for (;;) {
        const int rc = core::unit_read_line(unit, line);
        if (rc != 0) return Answer::End;
        std::size_t filled = 0;
        const int st = core::list_read(line, targets.subspan(done), filled);
        if (st == 0) return core::targets_finite(targets) ? Answer::Read : Answer::Unreadable;
        if (st > 0) return Answer::Unreadable;
        // The record ended before every value was given: go on with the next.
        done += filled;
    }
}

// One whole answer line read with the layout "(a)": its first character,
// blank for an empty line.
Answer read_character(char& c) {
    std::string line;
    if (core::unit_read_line(stack_model().input_unit, line) != 0) return Answer::End;
    c = line.empty() ? ' ' : line[0];
    return Answer::Read;
}

void end_of_input() { console_line(" End of input: the dialogue ends."); }

double q2_of(const Stack_Model& m, int h, int k, double l) {
    return h * h * m.a0 + k * k * m.b0 + l * l * m.c0 + h * k * m.d0;
}

double theta_of(const Stack_Model& m, int h, int k, double l) {
    return std::asin(std::min(1.0, 0.5 * m.lambda * std::sqrt(std::max(0.0, q2_of(m, h, k, l)))));
}

void angle_limit_line(int h, int k, double l) {
    put_line("(1x,2i3,g12.5,a)", {static_cast<long long>(h), static_cast<long long>(k), l,
                                  std::string_view(" exceeds 180 degree scattering angle!")});
}

// One part [la, lb] (la <= lb) of an interval at (h, k), in angular steps;
// the values are added to sum. False when the integrator fails.
bool integrate_part(Integrator integrate, int h, int k, double la, double lb, double& sum) {
    Stack_Model& m = stack_model();
    const double theta_a = theta_of(m, h, k, la);
    const double theta_b = theta_of(m, h, k, lb);
    const double step = 0.001 * m.deg_to_rad;
    const double qmax = 4.0 / (m.lambda * m.lambda);
    const double in_plane = h * h * m.a0 + k * k * m.b0 + h * k * m.d0;
    Set_Atom_HK_Phase(h, k);
    Prepare_Stacking_Matrix(h, k);
    // The steps that start below theta_b; the last one ends there. The small
    // allowance keeps a width that is a whole number of steps from gaining
    // an empty extra step through rounding.
    const double span = theta_b - theta_a;
    const long steps = span > 0.0 ? static_cast<long>(std::ceil(span / step - 1e-9)) : 0;
    double l_from = la;
    bool ok = true;
    for (long i = 0; i < steps; ++i) {
        const double start = theta_a + static_cast<double>(i) * step;
        const double w = std::min(step, theta_b - start);
        const double s = std::sin(start + w);
        double l_to = i + 1 == steps ? lb : std::sqrt(std::max(0.0, (qmax * s * s - in_plane) / m.c0));
        double value = integrate(h, k, l_from, l_to, ok);
        if (!ok) return false;
        if (m.radiation_kind == Radiation_Xray) {
            const double c = std::cos(2.0 * start + w);
            value *= 0.5 * (1.0 + c * c);
        }
        sum += value;
        l_from = l_to;
    }
    return true;
}

// The interval dialogue's body: Answer::End when the input ended.
Answer interval_once(Integrator integrate, bool& ok) {
    Stack_Model& m = stack_model();
    const double qmax = 4.0 / (m.lambda * m.lambda);
    int h = 0, k = 0;
    double l0 = 0, l1 = 0;
    for (;;) {
        put_line("(1x,a)", {std::string_view("Enter h, k, l0, l1: ")});
        const Fmt_Target targets[] = {&h, &k, &l0, &l1};
        const Answer a = read_free(targets);
        if (a == Answer::End) return Answer::End;
        if (a == Answer::Unreadable) continue;
        if (l1 == l0) {
            put_line("(1x,a)", {std::string_view("Illegal input: l1 equals l0")});
            continue;
        }
        if (h == 0 && k == 0 && m.radiation_kind == Radiation_Electron && l0 * l1 <= 0.0) {
            put_line("(1x,a)", {std::string_view("Cannot integrate across the origin for electron radiation")});
            put_line("(1x,a)", {std::string_view("Re-enter. . . ")});
            continue;
        }
        bool beyond = false;
        if (q2_of(m, h, k, l0) > qmax) angle_limit_line(h, k, l0), beyond = true;
        if (q2_of(m, h, k, l1) > qmax) angle_limit_line(h, k, l1), beyond = true;
        if (beyond) continue;
        break;
    }
    // I(h, k, -l) = I(-h, -k, l): every part is taken on the positive side.
    const double lo = std::min(l0, l1), hi = std::max(l0, l1);
    double sum = 0.0;
    bool fine = true;
    if (hi <= 0.0) {
        fine = integrate_part(integrate, -h, -k, -hi, -lo, sum);
    } else if (lo < 0.0) {
        fine = integrate_part(integrate, -h, -k, 0.0, -lo, sum) && integrate_part(integrate, h, k, 0.0, hi, sum);
    } else {
        fine = integrate_part(integrate, h, k, lo, hi, sum);
    }
    ok = fine;
    if (!ok) return Answer::Read;
    put_line("(1x,a,g15.8)", {std::string_view("Integrated intensity = "), sum});
    return Answer::Read;
}

}  // namespace

void POINT(bool& ok) {
    Stack_Model& m = stack_model();
    const double qmax = 4.0 / (m.lambda * m.lambda);
    Layer_Vector ff{};
    for (;;) {
        put_line("(1x,a)", {std::string_view(" ")});
        int h = 0, k = 0;
        double l = 0, Q = 0;
        for (;;) {
            put_line("(1x,a)", {std::string_view("Enter h, k, l : ")});
            const Fmt_Target targets[] = {&h, &k, &l};
            const Answer a = read_free(targets);
            if (a == Answer::End) {
                end_of_input();
                return;
            }
            if (a == Answer::Unreadable) continue;
            Q = q2_of(m, h, k, l);
            if (Q < 0.0) {
                put_line("(1x,a,g12.5)", {std::string_view("ERROR: In POINT(), 1/d**2 = "), Q});
                ok = false;
                return;
            }
            if (Q > qmax) {
                angle_limit_line(h, k, l);
                put_line("(a)", {std::string_view(" Re-enter. . . ")});
                continue;
            }
            if (h == 0 && k == 0 && m.radiation_kind == Radiation_Electron && Q <= 0.0001) {
                put_line("(a)", {std::string_view(" Cannot integrate across the origin for electron radiation")});
                put_line("(a)", {std::string_view(" Re-enter. . .")});
                continue;
            }
            break;
        }
        Set_Atom_HK_Phase(h, k);
        Prepare_Stacking_Matrix(h, k);
        Layer_Form_Factors(ff, Q, l);
        ok = true;
        double I = m.recursive_stacking ? INTENS(ff, h, k, l, ok) : INTEN2(ff, h, k, l, ok);
        if (!ok) return;
        const double theta = std::asin(0.5 * m.lambda * std::sqrt(Q));
        if (m.radiation_kind == Radiation_Xray) {
            const double c = std::cos(2.0 * theta);
            I *= 0.5 * (1.0 + c * c);
        }
        put_line("(1x,a,g12.5,a)", {std::string_view("2theta = "), 2.0 * theta * m.rad_to_deg,
                                    std::string_view(" degrees")});
        if (Q > 0.0) put_line("(1x,a,g12.5)", {std::string_view("d = "), 1.0 / std::sqrt(Q)});
        put_line("(1x,a,g12.5)", {std::string_view("1/d = "), std::sqrt(Q)});
        put_line("(a)", {std::string_view(" ")});
        put_line("(a)", {std::string_view(" Layer scattering factors")});
        for (int i = 0; i < m.num_layer_types; ++i)
            put_line("(1x,'f(',i2,') = (',g14.7,',',g14.7,')')",
                     {static_cast<long long>(i + 1), ff[i].real(), ff[i].imag()});
        put_line("(a)", {std::string_view(" ")});
        if (m.recursive_stacking) {
            put_line("(a)", {std::string_view(" Average scattered wavefunctions")});
            for (int i = 0; i < m.num_layer_types; ++i)
                put_line("(1x,'psi(',i2,') = (',g14.7,',',g14.7,')')",
                         {static_cast<long long>(i + 1), m.layer_wave[i].real(), m.layer_wave[i].imag()});
        } else {
            put_line("(1x,a,' psi = (',g14.7,',',g14.7,')')",
                     {std::string_view("Crystal wavefunction"), m.seq_wave.real(), m.seq_wave.imag()});
        }
        put_line("(a)", {std::string_view(" ")});
        put_line("(1x,a,2i3,g12.5,a,g14.7)", {std::string_view("Intensity at "), static_cast<long long>(h),
                                              static_cast<long long>(k), l, std::string_view(" = "), I});
        put_line("(a)", {std::string_view("Another point? (y/n)")});
        char c = ' ';
        if (read_character(c) == Answer::End) {
            end_of_input();
            return;
        }
        if (c != 'y' && c != 'Y') return;
    }
}

void Integrate_Interval(Integrator integrate, bool& ok) {
    if (interval_once(integrate, ok) == Answer::End) end_of_input();
}

void Interval_Dialogue(bool& ok) {
    for (;;) {
        int choice = 0;
        for (;;) {
            put_line("(1x,a)", {std::string_view(" ")});
            put_line("(1x,a)", {std::string_view("INTEGRATING INTENSITY IN AN INTERVAL ALONG l. . .")});
            put_line("(1x,a)", {std::string_view("Enter 1 for adaptive quadrature.")});
            const Fmt_Target targets[] = {&choice};
            const Answer a = read_free(targets);
            if (a == Answer::End) return end_of_input();
            if (a == Answer::Read) break;
        }
        if (interval_once(choice == 1 ? AGLQ16 : GLQ16, ok) == Answer::End) return end_of_input();
        if (!ok) return;
        int again = 0;
        for (;;) {
            put_line("(1x,a)", {std::string_view("Enter 1 to integrate another interval.")});
            const Fmt_Target targets[] = {&again};
            const Answer a = read_free(targets);
            if (a == Answer::End) return end_of_input();
            if (a == Answer::Read) break;
        }
        if (again != 1) return;
    }
}

}  // namespace kestrel::stackfit
