// SPDX-License-Identifier: GPL-3.0-or-later
// Scattering factors: the atom types of the model's layers and their
// coefficients from the data file (data.sfc), the listing of the file's legal
// types, the atomic scattering factors at 1/d^2 and the complex form factor of
// every layer type. Layer_Form_Factors lies on the innermost path of every
// calculation: atoms are summed per type, so the Gaussians of an atomic factor
// are taken once per type and call, and nothing is allocated.
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "engine.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"

namespace kestrel::stackfit {

namespace {

constexpr int Record_Length = 120;  // a line counts as its first 120 characters
constexpr int Name_Length = 4;
constexpr double Mott_Bethe = 0.023934;  // h^2 / (8 pi^2 m0 e^2), Angstrom

// The name as messages show it: up to the character before its first blank.
std::string shown_name(std::string_view name) {
    const int n = Last_Word_End(name);
    return n < 1 ? std::string() : std::string(name.substr(0, static_cast<std::size_t>(n)));
}

// The file name given to the system: the model's name without trailing blanks.
std::string file_path(std::string_view name) {
    const auto last = name.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string() : std::string(name.substr(0, last + 1));
}

// A 4-character atom name, cut or blank-padded, upper case.
std::string type_name_of(std::string_view label) {
    std::string name(label.substr(0, Name_Length));
    name.resize(Name_Length, ' ');
    core::Upper_Case_In_Place(name);
    return name;
}

bool is_blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// A free unit opened read-only on the data file; -1 when that fails (message,
// when given, names the file and the cause).
int open_data_file(const std::string& path, std::string* message) {
    int unit = -1;
    core::Find_Free_Unit(unit);
    if (unit < 1) {
        if (message) *message = "No free unit to open file '" + path + "'";
        return -1;
    }
    if (core::unit_open(unit, path, core::Open_Status::Old, core::Open_Action::Read, message) != 0) return -1;
    return unit;
}

void report_too_many_types(int layer) {
    Stack_Model& m = stack_model();
    console_line("  => There are too many types of atoms in layer " + core::fmt_int(layer, 2));
    console_line(" => Atoms recorded so far are:");
    for (int t = 0; t < Max_Atom_Types; ++t)
        console_line("        Atom type " + core::fmt_int(t + 1, 2) + "   " + m.atom_type_names[static_cast<std::size_t>(t)]);
    console_line("  => Maximum number of types allowed is " + core::fmt_int(Max_Atom_Types, 2));
}

// Reads the fields of a matched line for the radiation; false when a field is
// not a finite number.
bool read_type_fields(const std::string& record, int type) {
    static const core::Format coefficient_layout("(t5,10f11.6,i3)");
    static const core::Format neutron_layout("(t104,f11.6)");
    Stack_Model& m = stack_model();
    const auto t = static_cast<std::size_t>(type);
    if (m.radiation_kind == Radiation_Xray) {
        auto& c = m.xray_sf_coeffs[t];
        std::array<double, 9> v{};
        const core::Fmt_Target targets[] = {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]};
        if (core::format_read(record, coefficient_layout, targets) != 0 || !core::targets_finite(targets))
            return false;
        c = v;
    } else if (m.radiation_kind == Radiation_Neutron) {
        double b = 0;
        const core::Fmt_Target targets[] = {&b};
        if (core::format_read(record, neutron_layout, targets) != 0 || !core::targets_finite(targets))
            return false;
        m.neutron_sf[t] = b;
    } else {
        // Electrons: the nine coefficients, the neutron field (read, checked
        // and discarded) and Z.
        std::array<double, 9> v{};
        double neutron = 0;
        int z = 0;
        const core::Fmt_Target targets[] = {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                                            &v[6], &v[7], &v[8], &neutron, &z};
        if (core::format_read(record, coefficient_layout, targets) != 0 || !core::targets_finite(targets))
            return false;
        m.xray_sf_coeffs[t] = v;
        m.electron_Z[t] = z;
    }
    return true;
}

}  // namespace

bool Read_Scattering_Factors() {
    Stack_Model& m = stack_model();
    const std::string shown = shown_name(m.scattering_file_name);
    console_line(" => Reading scattering factor datafile'" + shown + "'. . .");

    // The atom types in order of first appearance over the fundamental layers.
    m.type_found.fill(false);
    m.atom_type_names.fill(std::string(Name_Length, ' '));
    int n_types = 0;
    for (int u = 0; u < m.n_unique; ++u) {
        for (int a = 0; a < m.layer_atom_count[static_cast<std::size_t>(u)]; ++a) {
            const std::string name = type_name_of(m.atom_label[static_cast<std::size_t>(u)][static_cast<std::size_t>(a)]);
            int type = 0;
            while (type < n_types && m.atom_type_names[static_cast<std::size_t>(type)] != name) ++type;
            if (type == n_types) {
                if (n_types == Max_Atom_Types) {
                    report_too_many_types(u + 1);
                    return false;
                }
                m.atom_type_names[static_cast<std::size_t>(n_types++)] = name;
            }
            m.atom_type_of[static_cast<std::size_t>(u)][static_cast<std::size_t>(a)] = type + 1;
        }
    }
    m.n_atom_types = n_types;

    const std::string path = file_path(m.scattering_file_name);
    std::string open_message;
    const int unit = open_data_file(path, &open_message);
    if (unit < 0) {
        console_line(" => ERROR: Unable to open scattering factor file '" + path + "'.");
        console_line(" => " + open_message);
        return false;
    }

    auto all_found = [&] {
        for (int t = 0; t < n_types; ++t)
            if (!m.type_found[static_cast<std::size_t>(t)]) return false;
        return true;
    };
    auto close_file = [&] {
        if (core::unit_close(unit) == 0) return true;
        console_line(" => Unable to close scattering factor file '" + shown + "'.");
        return false;
    };

    std::string record(Record_Length, ' ');
    for (;;) {
        const int status = core::unit_read_record(unit, record);
        if (status == core::Iostat_End) break;
        if (status != 0) {
            console_line(" => Scattering factor file '" + shown + "' DEFECTIVE.");
            close_file();
            return false;
        }
        if (all_found()) break;
        const std::string name = type_name_of(record);
        // A blank name is no atom type: blank lines never match.
        if (is_blank(name)) continue;
        int type = 0;
        while (type < n_types && m.atom_type_names[static_cast<std::size_t>(type)] != name) ++type;
        if (type == n_types || m.type_found[static_cast<std::size_t>(type)]) continue;
        m.type_found[static_cast<std::size_t>(type)] = true;
        if (!read_type_fields(record, type)) {
            console_line(" => ERROR reading scattering factor data.");
            close_file();
            return false;
        }
    }
    if (!close_file()) return false;

    bool ok = true;
    for (int t = 0; t < n_types; ++t) {
        if (m.type_found[static_cast<std::size_t>(t)]) continue;
        ok = false;
        console_line("  => ERROR: Data for atom '" + m.atom_type_names[static_cast<std::size_t>(t)] +
                     "' NOT FOUND IN FILE '" + shown + "'");
        ATOMS();
    }
    if (ok) console_line(" => Scattering factor data read in.");
    return ok;
}

void ATOMS() {
    Stack_Model& m = stack_model();
    const std::string shown = shown_name(m.scattering_file_name);
    const int unit = open_data_file(file_path(m.scattering_file_name), nullptr);
    if (unit < 0) return;

    console_line(" Legal atom types are: ");
    // The table starts at the line of hydrogen; a file without one lists
    // nothing (the lines before a table are its comments, not atom types).
    std::string record(Record_Length, ' ');
    bool table = false;
    while (core::unit_read_record(unit, record) == 0) {
        if (record.compare(0, Name_Length, "H   ") == 0) {
            table = true;
            break;
        }
    }
    if (table && core::unit_backspace(unit) != 0) {
        console_line(" ERROR in ATOMS: Unable to backspace scattering factor file '" + shown + "'.");
        table = false;
    }
    if (table) {
        std::string line = "  ";
        int in_line = 0;
        while (core::unit_read_record(unit, record) == 0) {
            line += '\'';
            line.append(record, 0, Name_Length);
            line += "' ";
            if (++in_line == 10) {
                console_line(line);
                line = "  ";
                in_line = 0;
            }
        }
        if (in_line > 0) console_line(line);
    }
    if (core::unit_close(unit) != 0)
        console_line(" ERROR in ATOMS: Unable to close scattering factor file '" + shown + "'.");
}

void Atom_Form_Factors(double Q2) {
    Stack_Model& m = stack_model();
    const double s2 = Q2 / 4.0;
    const int n = m.n_atom_types;
    auto xray = [&](int t) {
        const auto& c = m.xray_sf_coeffs[static_cast<std::size_t>(t)];
        return c[0] * std::exp(-c[1] * s2) + c[2] * std::exp(-c[3] * s2) + c[4] * std::exp(-c[5] * s2) +
               c[6] * std::exp(-c[7] * s2) + c[8];
    };
    switch (m.radiation_kind) {
    case Radiation_Xray:
        for (int t = 0; t < n; ++t) m.type_ff[static_cast<std::size_t>(t)] = xray(t);
        break;
    case Radiation_Electron:
        for (int t = 0; t < n; ++t) {
            const auto i = static_cast<std::size_t>(t);
            if (s2 > 0.0) {
                m.type_ff[i] = Mott_Bethe * (m.electron_Z[i] - xray(t)) / s2;
            } else {
                // At the origin the quotient has no value: it grows as 1/s^2
                // with the charge Z - fX(0) (an ion's, or the few 1e-4 a fit
                // of a neutral atom leaves). The value used there is the
                // quotient's limit for an atom whose fit meets Z at 0,
                // 0.023934 * sum a_k b_k: finite, so that no caller meets a
                // division by zero or an infinity.
                const auto& c = m.xray_sf_coeffs[i];
                m.type_ff[i] = Mott_Bethe * (c[0] * c[1] + c[2] * c[3] + c[4] * c[5] + c[6] * c[7]);
            }
        }
        break;
    case Radiation_Neutron:
        for (int t = 0; t < n; ++t) m.type_ff[static_cast<std::size_t>(t)] = m.neutron_sf[static_cast<std::size_t>(t)];
        break;
    default:
        break;
    }
}

void Layer_Form_Factors(Layer_Vector& f, double Q2, double l) {
    Atom_Form_Factors(Q2);
    Stack_Model& m = stack_model();
    const double s2 = Q2 / 4.0;
    const auto n_types = static_cast<std::size_t>(m.n_atom_types);
    for (std::size_t u = 0; u < static_cast<std::size_t>(m.n_unique); ++u) {
        const bool same_B = m.same_B_in_layer[u];
        const double D = same_B ? std::exp(-m.atom_B[u][0] * s2) : 1.0;
        const auto n_atoms = static_cast<std::size_t>(m.layer_atom_count[u]);
        const auto& xyz = m.atom_xyz[u];
        const auto& hk = m.atom_hk_phase[u];
        const auto& type_of = m.atom_type_of[u];
        const auto& occupancy = m.atom_occupancy[u];
        const auto& B = m.atom_B[u];
        if (m.layer_symmetry[u] == 1) {
            for (std::size_t t = 0; t < n_types; ++t) m.type_sum_re[t] = 0.0;
            for (std::size_t a = 0; a < n_atoms; ++a) {
                const double phase = xyz[a][2] * l + hk[a];
                const double w = same_B ? occupancy[a] : occupancy[a] * std::exp(-B[a] * s2);
                m.type_sum_re[static_cast<std::size_t>(type_of[a] - 1)] += w * std::cos(phase);
            }
            double sum = 0.0;
            for (std::size_t t = 0; t < n_types; ++t) sum += m.type_ff[t] * m.type_sum_re[t];
            m.unique_ff[u] = Complex(2.0 * D * sum, 0.0);
        } else {
            for (std::size_t t = 0; t < n_types; ++t) m.type_sum[t] = Complex(0.0, 0.0);
            for (std::size_t a = 0; a < n_atoms; ++a) {
                const double phase = xyz[a][2] * l + hk[a];
                const double w = same_B ? occupancy[a] : occupancy[a] * std::exp(-B[a] * s2);
                Complex& s = m.type_sum[static_cast<std::size_t>(type_of[a] - 1)];
                s = Complex(s.real() + w * std::cos(phase), s.imag() + w * std::sin(phase));
            }
            double re = 0.0, im = 0.0;
            for (std::size_t t = 0; t < n_types; ++t) {
                re += m.type_ff[t] * m.type_sum[t].real();
                im += m.type_ff[t] * m.type_sum[t].imag();
            }
            m.unique_ff[u] = Complex(D * re, D * im);
        }
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(m.num_layer_types); ++i)
        f[i] = m.unique_ff[static_cast<std::size_t>(m.unique_of_layer[i] - 1)];
}

}  // namespace kestrel::stackfit
