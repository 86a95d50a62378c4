// SPDX-License-Identifier: GPL-3.0-or-later
// The atom block of a phase in the control file: the layout chosen by the
// phase's Jbt (crystal atoms with their beta, form-factor and spherical-
// harmonics lines, magnetic atoms), the range warnings shared by the
// layouts, and the lines that close every block (the multiple-cell
// transformation and the species named after "CONN" in the remarks). Also
// the two tests on the digits of an atom label.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "kestrel/core/math3d.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/services/services.hpp"
#include "pcr_lines.hpp"

namespace kestrel::engine {
namespace {

using namespace pcr_lines;

std::string label6(const std::string& label) {
    std::string l = label.substr(0, 6);
    l.resize(6, ' ');
    return l;
}

// One range warning: prefix, the 6-character label, suffix, in an
// 80-character line.
void warn(std::string_view prefix, const Atom_Entry& a, std::string_view suffix) {
    std::string m = std::string(prefix) + label6(a.Atom) + std::string(suffix);
    if (m.size() > 80) m.resize(80);
    Write_Message(m);
}

constexpr std::string_view Coordinate_Prefix = " Warning!!, Fractional coordidate of atom ";

void position_warnings(const Atom_Entry& a, bool layered, std::string_view coordinate_prefix = Coordinate_Prefix) {
    const auto& v = a.Atom_Value;
    if (!layered)
        for (int i = 0; i < 3; ++i)
            if (std::fabs(v[i]) > 1.2f) warn(coordinate_prefix, a, " exceeds 1.2!");
    if (v[3] < -1.0f) warn(" Warning!!, Isotropic temperature factor of atom ", a, " is strongly negative !");
    if (v[4] < 0.0f) warn(" Warning!!, Occupation factor of atom ", a, " is negative !");
}

void beta_warnings(const Atom_Entry& a) {
    for (int s = 13; s <= 18; ++s)
        if (std::fabs(a.Atom_Value[s - 1]) > 0.5f) warn(" Warning!!, Some anisotropic Beta of atom ", a, " exceeds 0.5!");
}

void moment_warnings(const Atom_Entry& a) {
    for (int s = 6; s <= 11; ++s)
        if (std::fabs(a.Atom_Value[s - 1]) > 14.0f)
            warn(" Warning!!, Some magnetic moment component of atom ", a, " exceeds 14 muB!");
}

// The remark of an atom: the main line from its first "#" on, 80 characters.
std::string remark_of(const std::string& line) {
    const std::size_t at = line.find('#');
    if (at == std::string::npos) return {};
    return trimmed(std::string_view(line).substr(at, 80));
}

// A values line or a codes line of consecutive slots first..last (1-based).
bool slot_line(Pcr_Lines& in, std::array<float, NAT_P>& a, int first, int last) {
    std::vector<Fmt_Target> t;
    for (int s = first; s <= last; ++s) t.push_back(&a[static_cast<std::size_t>(s - 1)]);
    return in.signature(std::string(static_cast<std::size_t>(last - first + 1), 'f'), t);
}

bool slot_pair(Pcr_Lines& in, Atom_Entry& a, int first, int last) {
    return slot_line(in, a.Atom_Value, first, last) && slot_line(in, a.Atom_Code, first, last);
}

// The next record of a table shared by the atoms of all phases, its number
// given to the atom's Spc; status 100 when the table is full.
template <class Table>
auto* take_record(Table& table, const char* what, Atom_Entry& a, int phase) {
    const int capacity = static_cast<int>(table.Records.size());
    if (table.Count >= capacity) {
        Pcr_Lines::fail({std::string(" Too many ") + what + ": atom " + trimmed(a.Atom) + " of phase" + i3(phase) +
                             " needs more than " + std::to_string(capacity) + " records",
                         at_line()});
        return static_cast<typename decltype(table.Records)::value_type*>(nullptr);
    }
    auto* r = &table.Records[static_cast<std::size_t>(table.Count++)];
    a.Spc = table.Count;
    return r;
}

// The two lines of a "SASH" atom: kind, number of terms and local frame;
// then the term indices.
bool read_sash(Engine_State& st, Pcr_Lines& in, int phase, Atom_Entry& a) {
    Sash_Record* record = take_record(st.r.atom_tables.Sash, "SASH atoms", a, phase);
    if (!record) return false;
    Sash_Record& r = *record;
    auto& f = r.Local_Frame;
    if (!in.signature("4ifffffffff", {&r.Kind, &r.Coefficients, &f[0][0], &f[0][1], &f[0][2], &f[1][0], &f[1][1],
                                      &f[1][2], &f[2][0], &f[2][1], &f[2][2]}))
        return false;
    float sum = 0.0f;
    for (const auto& row : f)
        for (float x : row) sum += std::fabs(x);
    if (static_cast<int>(sum) == 0) f[0][0] = f[1][1] = f[2][2] = 1.0f;
    for (auto& term : r.Terms) term = {0, 0, 0};
    r.Kind = lower(r.Kind);
    const int per_term = r.Kind == "ylmp" ? 3 : r.Kind == "klj" ? 2 : 0;
    if (per_term == 0) {
        Pcr_Lines::fail({" Error in the type of SASH! allowed types: ylmp or klj ! "});
        return false;
    }
    if (r.Coefficients > N_SASH_TERMS) {
        Pcr_Lines::fail({" Too many SASH terms: atom " + trimmed(a.Atom) + " of phase" + i3(phase) + " has " +
                             std::to_string(r.Coefficients) + ", at most " + std::to_string(N_SASH_TERMS),
                         at_line()});
        return false;
    }
    std::array<int, 36> ind{};
    std::vector<Fmt_Target> t;
    for (int& i : ind) t.push_back(&i);
    if (!in.signature(std::string(36, 'i'), t)) return false;
    for (int l = 0; l < r.Coefficients; ++l)
        for (int q = 0; q < per_term; ++q) r.Terms[static_cast<std::size_t>(l)][static_cast<std::size_t>(q)] = ind[static_cast<std::size_t>(per_term * l + q)];
    // The shell's Bessel functions go to order 19.
    for (int l = 0; l < r.Coefficients; ++l) {
        const int order = r.Terms[static_cast<std::size_t>(l)][0];
        if (order < 0 || order > 19) {
            Pcr_Lines::fail({" SASH term of order " + std::to_string(order) + " of atom " + trimmed(a.Atom) +
                                 " of phase" + i3(phase) + " is outside 0 to 19",
                             at_line()});
            return false;
        }
    }
    return true;
}

// One atom of the crystal layouts (Jbt 0, +-2, +-6).
bool read_crystal_atom(Engine_State& st, Pcr_Lines& in, int phase, Atom_Entry& a) {
    const Phase_Control& pc = st.r.phase[static_cast<std::size_t>(phase - 1)];
    const bool layered = pc.Layer_Axis != 0;
    auto& v = a.Atom_Value;
    if (!in.signature("64fffffiiii", {&a.Atom, &a.Typ, &v[0], &v[1], &v[2], &v[3], &v[4], &a.In, &a.Fin, &a.N_t,
                                      &a.Spc}))
        return false;
    a.Atom_Comment = remark_of(in.last());
    position_warnings(a, layered);
    if (!slot_line(in, a.Atom_Code, 1, 5)) return false;
    if (a.N_t == 2) {
        if (!slot_line(in, a.Atom_Value, 13, 18)) return false;
        beta_warnings(a);
        if (!slot_line(in, a.Atom_Code, 13, 18)) return false;
    } else if (std::abs(a.N_t) == 4 || std::abs(a.N_t) == 5) {
        if (!slot_pair(in, a, 19, 25) || !slot_pair(in, a, 26, 32)) return false;
        if (a.Typ == "SASH" && !read_sash(st, in, phase, a)) return false;
        if (a.N_t == 5) {
            if (!slot_line(in, a.Atom_Value, 13, 18)) return false;
            beta_warnings(a);
            if (!slot_line(in, a.Atom_Code, 13, 18)) return false;
        }
    }
    // Atoms of a phase whose intensities are not calculated from them are never refined.
    if (std::abs(pc.Jbt) == 2) a.Atom_Code.fill(0.0f);
    return true;
}

// One atom of the magnetic layouts (Jbt 1, -1, 5 ...).
bool read_magnetic_atom(Engine_State& st, Pcr_Lines& in, int phase, Atom_Entry& a) {
    const Phase_Control& pc = st.r.phase[static_cast<std::size_t>(phase - 1)];
    auto& v = a.Atom_Value;
    auto& c = a.Atom_Code;
    a.N_t = 1;
    if (!in.signature("44iiffffffff",
                      {&a.Atom, &a.Typ, &a.Mag, &a.Vek, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]}))
        return false;
    a.Atom_Comment = remark_of(in.last());
    if (pc.Nvk == 0) a.Vek = 0;
    // The flag table has one entry per vector number 0..384.
    if (a.Mag != 0 && (a.Vek < 0 || a.Vek > N_EQ)) {
        Pcr_Lines::fail({" Propagation vector " + std::to_string(a.Vek) + " of atom " + trimmed(a.Atom) + " of phase" +
                             i3(phase) + " is outside 0 to " + std::to_string(N_EQ),
                         at_line()});
        return false;
    }
    if (!slot_line(in, c, 1, 8)) return false;
    if (!in.signature("fffffff", {&v[8], &v[9], &v[10], &v[12], &v[13], &v[14], &v[11]})) return false;
    if (!in.signature("fffffff", {&c[8], &c[9], &c[10], &c[12], &c[13], &c[14], &c[11]})) return false;
    if (a.Mag != 0)
        st.r.atom_tables.Magnetic_Vector_Flags[static_cast<std::size_t>(phase - 1)]
                                              [static_cast<std::size_t>(a.Vek == 0 ? 1 : a.Vek)] = 1;
    position_warnings(a, pc.Layer_Axis != 0);
    if (pc.Jbt == 1) moment_warnings(a);
    beta_warnings(a);
    return true;
}

// The form-factor lines of a nuclear-and-magnetic atom whose N_t is 4, 5
// or -5: the coefficient lines of its model, then a SASH atom's harmonics
// lines, or a magnetic model's exponents and local frame.
bool read_form_factor_lines(Engine_State& st, Pcr_Lines& in, int phase, Atom_Entry& a) {
    const std::string& t = a.Typ;
    const int lines = t == "MULT" ? 5 : t == "HXAP" ? 3 : 2;
    for (int k = 1; k <= lines; ++k)
        if (!slot_pair(in, a, 7 * k + 12, 7 * k + 18)) return false;
    if (t == "SASH") return read_sash(st, in, phase, a);
    if (t != "MULT" && t != "DIPO" && t != "QUAD" && t != "HXAP" && t != "DISP") return true;
    Magnetic_FF_Record* record = take_record(st.r.atom_tables.Magnetic_FF, "magnetic form factors", a, phase);
    if (!record) return false;
    Magnetic_FF_Record& r = *record;
    auto& e = r.Exponents;
    if (!in.signature("iiiiii", {&e[0], &e[1], &e[2], &e[3], &e[4], &e[5]})) return false;
    if (!in.signature("ffff", {&r.Angle, &r.Axis[0], &r.Axis[1], &r.Axis[2]})) {
        if (core::line_reader_state().Status == -1) return false;  // the end of the file
        int ia = 0, ip = 0;
        std::string l1, l2, l3, l4;
        if (!in.again("ii6666", {&ia, &ip, &l1, &l2, &l3, &l4})) return false;
        r.Frame_By_Atoms = -1;
        r.Frame_Text = trimmed(std::string_view(in.last()).substr(0, 80));
    }
    if (std::fabs(r.Axis[0]) + std::fabs(r.Axis[1]) + std::fabs(r.Axis[2]) <= 1.0e-7f) r.Axis = {0.0f, 0.0f, 1.0f};
    return true;
}

void set_vector_flag(Vector_Flags& flags, int phase, int vector) {
    flags[static_cast<std::size_t>(phase - 1)][static_cast<std::size_t>(vector)] = 1;
}

// A moment or wave along a vector that the flag table cannot hold.
bool vector_in_range(int vector, const Atom_Entry& a, int phase) {
    if (vector >= 0 && vector <= N_EQ) return true;
    Pcr_Lines::fail({" Propagation vector " + std::to_string(vector) + " of atom " + trimmed(a.Atom) + " of phase" +
                         i3(phase) + " is outside 0 to " + std::to_string(N_EQ),
                     at_line()});
    return false;
}

// One atom of a nuclear-and-magnetic phase (Jbt 10, -10).
bool read_nuclear_magnetic_atom(Engine_State& st, Pcr_Lines& in, int phase, Atom_Entry& a) {
    const Phase_Control& pc = st.r.phase[static_cast<std::size_t>(phase - 1)];
    auto& v = a.Atom_Value;
    if (!in.signature("44iifffffii", {&a.Atom, &a.Typ, &a.Mag, &a.Vek, &v[0], &v[1], &v[2], &v[3], &v[4], &a.N_t,
                                      &a.Spc}))
        return false;
    if (pc.Nvk == 0) a.Vek = 0;
    a.Atom_Comment = remark_of(in.last());
    if (a.Mag != 0 && !vector_in_range(a.Vek, a, phase)) return false;
    // This layout warns on coordinates in layered phases too.
    position_warnings(a, false, " Warning!!, Fractional coordinate of atom ");
    if (!slot_line(in, a.Atom_Code, 1, 5)) return false;
    auto betas = [&](bool seven_codes) {
        if (!slot_line(in, a.Atom_Value, 13, 18)) return false;
        if (seven_codes) {
            // The codes line is decoded against seven fields; six are taken.
            float seventh = 0.0f;
            auto& c = a.Atom_Code;
            if (!in.signature("fffffff", {&c[12], &c[13], &c[14], &c[15], &c[16], &c[17], &seventh})) return false;
            beta_warnings(a);
            return true;
        }
        beta_warnings(a);
        return slot_line(in, a.Atom_Code, 13, 18);
    };
    switch (a.N_t) {
        case 1:
            if (!slot_pair(in, a, 6, 12)) return false;
            break;
        case 2:
            if (!betas(true)) return false;
            break;
        case 3:
            if (!slot_pair(in, a, 6, 12) || !betas(true)) return false;
            break;
        case 4:
        case 5:
        case -5:
            if (!read_form_factor_lines(st, in, phase, a)) return false;
            if (a.N_t == 5 && !betas(false)) return false;
            break;
        default:
            break;
    }
    if (a.Mag != 0) set_vector_flag(st.r.atom_tables.Magnetic_Vector_Flags, phase, a.Vek == 0 ? 1 : a.Vek);
    return true;
}

// The waves of an atom fit in slots 19..60.
inline constexpr int Max_Waves = 6;

// A wave's displacement-matrix set lies in 0..DepMat (0: the wave displaces
// nothing), or in 0..NMAGM when the phase gives its group by symbol and no
// matrices. (Its propagation vector is only held to the table's 0..N_EQ:
// the kernel takes a vector beyond the phase's list as k = 0.)
bool wave_set_valid(const Phase_Control& pc, const Atom_Entry& a, int wave, int dep, int phase) {
    const int sets = pc.DepMat > 0 ? pc.DepMat : NMAGM;
    if (dep >= 0 && dep <= sets) return true;
    Pcr_Lines::fail({" Displacement-matrix set " + std::to_string(dep) + " of wave" + i3(wave) + " of atom " +
                         trimmed(a.Atom) + " of phase" + i3(phase) + " is outside 0 to " + std::to_string(sets),
                     at_line()});
    return false;
}

// One atom of a modulated phase (Jbt 15, -15).
bool read_modulated_atom(Engine_State& st, Pcr_Lines& in, int phase, Atom_Entry& a) {
    const Phase_Control& pc = st.r.phase[static_cast<std::size_t>(phase - 1)];
    auto& v = a.Atom_Value;
    if (!in.signature("44iifffffii", {&a.Atom, &a.Typ, &a.Mag, &a.Vek, &v[0], &v[1], &v[2], &v[3], &v[4], &a.N_t,
                                      &a.Nki}))
        return false;
    a.Atom_Comment = remark_of(in.last());
    if (a.Mag != 0 && !vector_in_range(a.Vek, a, phase)) return false;
    if (a.Nki > Max_Waves) {
        Pcr_Lines::fail({" Too many modulation waves: atom " + trimmed(a.Atom) + " of phase" + i3(phase) + " has " +
                             std::to_string(a.Nki) + ", at most " + std::to_string(Max_Waves),
                         at_line()});
        return false;
    }
    position_warnings(a, pc.Layer_Axis != 0);
    if (!slot_line(in, a.Atom_Code, 1, 5)) return false;
    if (a.Mag != 0) set_vector_flag(st.r.atom_tables.Magnetic_Vector_Flags, phase, a.Vek == 0 ? 1 : a.Vek);
    auto betas = [&] {
        if (!slot_line(in, a.Atom_Value, 13, 18)) return false;
        beta_warnings(a);
        return slot_line(in, a.Atom_Code, 13, 18);
    };
    if (a.N_t == 4 || a.N_t == 5) {
        if (!slot_pair(in, a, 19, 25) || !slot_pair(in, a, 26, 32)) return false;
        if (a.N_t == 5 && !betas()) return false;
    } else if (a.N_t == 2) {
        if (!betas()) return false;
    } else if (a.N_t != 0) {
        if (!slot_line(in, a.Atom_Value, 6, 12)) return false;
        moment_warnings(a);
        if (!slot_line(in, a.Atom_Code, 6, 12)) return false;
    }
    for (int k = 1; k <= a.Nki; ++k) {
        const std::size_t f = static_cast<std::size_t>(7 * k + 11);
        int& dep = a.Dep.ref()[static_cast<std::size_t>(k - 1)];
        int& dvek = a.Dvek.ref()[static_cast<std::size_t>(k - 1)];
        if (!in.signature("fffffffii", {&v[f], &v[f + 1], &v[f + 2], &v[f + 3], &v[f + 4], &v[f + 5], &v[f + 6], &dep,
                                        &dvek}))
            return false;
        // A displacive wave runs along one of the phase's own vectors (their
        // negatives appended when the phase asks for them).
        const int vectors = std::min(std::abs(pc.Nvk) * (pc.Nvk_Sign_Marker == "Y" ? 2 : 1), N_EQ);
        if (dep != 0 && !(dvek >= 1 && dvek <= vectors)) {
            Pcr_Lines::fail({" Propagation vector " + std::to_string(dvek) + " of wave" + i3(k) + " of atom " +
                                 trimmed(a.Atom) + " of phase" + i3(phase) + " is outside 1 to " +
                                 std::to_string(vectors),
                             at_line()});
            return false;
        }
        if (!wave_set_valid(pc, a, k, dep, phase)) return false;
        if (!slot_line(in, a.Atom_Code, 7 * k + 12, 7 * k + 18)) return false;
        if (dep != 0) set_vector_flag(st.r.atom_tables.Displacive_Vector_Flags, phase, dvek);
    }
    return true;
}

constexpr float Degrees_Per_Radian = 57.29577951308232f;

// Internal coordinates of a rigid-body atom (slots 9-11) given in another
// system, converted in place by its KIND.
void convert_internal_coordinates(Atom_Entry& a, int kind, int deg) {
    auto& v = a.Atom_Value;
    const std::optional<std::string_view> mode =
        deg > 0 ? std::optional<std::string_view>("D") : std::nullopt;
    core::Vec3<float> xyz{v[8], v[9], v[10]};
    auto put = [&](float p, float q, float r) {
        v[8] = p;
        v[9] = q;
        v[10] = r;
    };
    float p = 0, q = 0, r = 0;
    switch (kind) {
        case -1:
            core::Cartesian_From_Spherical_Vector(v[8], v[9], v[10], xyz, mode);
            put(xyz[0], xyz[1], xyz[2]);
            break;
        case -2:
            core::Cartesian_From_Spherical_Vector(v[8], v[9], v[10], xyz, mode);
            core::Cylindrical_From_Cartesian_Vector(xyz, p, q, r, mode);
            put(p, q, r);
            break;
        case -10:
            core::Spherical_From_Cartesian_Vector(xyz, p, q, r, mode);
            put(p, q, r);
            break;
        case -12:
            core::Cylindrical_From_Cartesian_Vector(xyz, p, q, r, mode);
            put(p, q, r);
            break;
        case -20:
            core::Cartesian_From_Cylindrical_Vector(v[8], v[9], v[10], xyz, mode);
            core::Spherical_From_Cartesian_Vector(xyz, p, q, r, mode);
            put(p, q, r);
            break;
        case -21:
            core::Cartesian_From_Cylindrical_Vector(v[8], v[9], v[10], xyz, mode);
            put(xyz[0], xyz[1], xyz[2]);
            break;
        default:
            break;
    }
}

// The atoms of a rigid-body phase (Jbt 4, -4): free atoms, first atoms of
// a body (label numbered 1) and further atoms of the body, told apart by the
// digits of their labels. DEG is kept in Vek and KIND in Mag.
bool read_rigid_body_atoms(Engine_State& st, Pcr_Lines& in, int phase, int offset, int count) {
    const Phase_Control& pc = st.r.phase[static_cast<std::size_t>(phase - 1)];
    const Atom_Entry* first = nullptr;  // the most recent first atom of a body
    for (int k = 1; k <= count; ++k) {
        Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(offset + k - 1)];
        auto& v = a.Atom_Value;
        auto& c = a.Atom_Code;
        a.N_t = 0;
        if (!in.signature("64ffffffffi",
                          {&a.Atom, &a.Typ, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &a.Spc}))
            return false;
        a.Atom_Comment = remark_of(in.last());
        std::string field = label6(a.Atom) + " ";
        float unused[5]{};
        if (No_Nonzero_Digit(field)) {
            a.N_t = static_cast<int>(std::lround(v[5]));
            if (!in.signature("ffffff", {&c[0], &c[1], &c[2], &c[3], &c[4], &unused[0]})) return false;
            auto betas = [&] {
                if (!slot_line(in, v, 13, 18)) return false;
                beta_warnings(a);
                return slot_line(in, c, 13, 18);
            };
            if (a.N_t == 2) {
                if (!betas()) return false;
            } else if (std::abs(a.N_t) == 4 || std::abs(a.N_t) == 5) {
                if (!slot_pair(in, a, 19, 25) || !slot_pair(in, a, 26, 32)) return false;
                if (a.Typ == "SASH" && !read_sash(st, in, phase, a)) return false;
                if (a.N_t == 5 && !betas()) return false;
            }
            a.Vek = a.Mag = 0;
        } else if (Prefix_Number_Is_One(field)) {
            if (!slot_line(in, c, 1, 8)) return false;
            if (!in.signature("ffffffffii", {&v[8], &v[9], &v[10], &v[11], &v[12], &v[13], &v[14], &v[15], &a.Vek,
                                             &a.Mag}))
                return false;
            if (!slot_line(in, c, 9, 15)) return false;
            first = &a;
        } else {
            // A further atom takes its units and system from its body's first atom.
            if (first == nullptr) {
                Pcr_Lines::fail({" Rigid-body atom " + trimmed(a.Atom) + " of phase" + i3(phase) +
                                     " comes before the first atom of its body (a label numbered 1)",
                                 at_line()});
                return false;
            }
            a.Vek = first->Vek;
            a.Mag = first->Mag;
            if (!in.signature("ffffffff", {&c[0], &c[1], &c[2], &c[3], &c[4], &unused[0], &unused[1], &unused[2]}))
                return false;
            if (!in.signature("ffffffff", {&v[8], &v[9], &v[10], &unused[0], &unused[1], &unused[2], &unused[3],
                                           &unused[4]}))
                return false;
            if (!in.signature("fffffff", {&c[8], &c[9], &c[10], &unused[0], &unused[1], &unused[2], &unused[3]}))
                return false;
        }
        position_warnings(a, pc.Layer_Axis != 0);
        const int deg = a.Vek, kind = a.Mag;
        if (kind < 0) convert_internal_coordinates(a, kind, deg);
        if (deg < 0) {
            if (first == &a)
                for (int s : {7, 8, 15}) v[static_cast<std::size_t>(s - 1)] *= Degrees_Per_Radian;
            if (kind == -20 || kind == -10 || kind == 0 || kind == 3) {
                v[9] *= Degrees_Per_Radian;
                v[10] *= Degrees_Per_Radian;
            } else if (kind == -12 || kind == -2 || kind == 2) {
                v[9] *= Degrees_Per_Radian;
            }
        }
    }
    for (int k = 1; k <= count; ++k) {
        Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(offset + k - 1)];
        a.Vek = std::abs(a.Vek);
        if (a.Mag == -1 || a.Mag == -21) a.Mag = 1;
        else if (a.Mag == -2 || a.Mag == -12) a.Mag = 2;
        else if (a.Mag == -10 || a.Mag == -20) a.Mag = 0;
    }
    return true;
}

// One more message line after those a failed line left.
void add_message(const std::string& text) {
    core::Line_Reader_State& lr = core::line_reader_state();
    if (lr.Message_Count >= core::Line_Reader_State::max_messages) return;
    lr.Message_Lines[static_cast<std::size_t>(lr.Message_Count++)] =
        text.substr(0, core::Line_Reader_State::message_length);
}

// The symmetry-mode block after the atoms of a Jbt +-6 phase: the
// polarisation vectors, the selection of the amplitudes, the optional
// maximum amplitude and the amplitudes as further parameters of the phase.
bool read_symmetry_modes(Engine_State& st, Pcr_Lines& in, int phase) {
    core::Line_Reader_State& lr = core::line_reader_state();
    const std::size_t p = static_cast<std::size_t>(phase - 1);
    Atom_Block_Tables& tables = st.r.atom_tables;
    Phase_Modes& pm = tables.Modes[p];
    Phase_Control& pc = st.r.phase[p];
    tables.Symmetry_Modes_In_Use = true;
    std::string keyword;
    if (!in.signature("7i", {&keyword, &pm.Vector_Mode_Count})) return false;
    const int modes = pm.Vector_Mode_Count;
    if (modes < 1) {
        Pcr_Lines::fail({" Number of vector modes equal to ZERO ! "});
        return false;
    }
    if (phase == 1) {
        for (Phase_Modes& q : tables.Modes) q.Vector_Modes.assign(static_cast<std::size_t>(modes), Vector_Mode{});
    } else if (modes > tables.Modes[p - 1].Vector_Mode_Count ||
               modes > static_cast<int>(pm.Vector_Modes.size())) {
        Pcr_Lines::fail({" Allocation problem: The first phase must have the highest number of modes! ",
                         " Change the order of phases in order to have N_vector_modes(Phase-1) > N_vector_modes(Phase-n) "});
        return false;
    }
    // The line of every vector read whole, for the check of its mode number.
    std::vector<int> vector_line(static_cast<std::size_t>(modes), 0);
    for (int c = 1; c <= modes; ++c) {
        Vector_Mode& m = pm.Vector_Modes[static_cast<std::size_t>(c - 1)];
        if (!in.signature("i6cffff", {&m.Mode_Number, &m.Atom, &m.Irrep, &m.Vector[0], &m.Vector[1], &m.Vector[2],
                                      &m.Coeff})) {
            // A value that the line reader lets through but that does not
            // convert (an exponent letter without its digits, "0.2e"), or one
            // beyond a 32-bit real, is refused with its line: passing over the
            // rest of the line would leave the vector's later values 0.
            if (lr.Status == 100 && in.last_read_status() > 0) {
                Pcr_Lines::fail({" A value of polarisation vector #" + std::to_string(c) + " of phase " +
                                     std::to_string(phase) +
                                     (in.last_read_status() == core::fmt_status_overflow
                                          ? " is beyond the range of a 32-bit real"
                                          : " does not read as a number"),
                                 at_line()});
                return false;
            }
            if (lr.Status == 100) return false;  // the reader's own refusal, with its line
            add_message(" Is the number of given polarisation vectors correct? Reading pol.vec. # " + core::fmt_int(c, 6));
            return false;
        }
        vector_line[static_cast<std::size_t>(c - 1)] = lr.Line_Counter;
    }
    // The selection line: the number of amplitudes and up to 100 entries.
    pm.Amplitude_Selection.fill(0);
    std::array<int, 100> entries{};
    std::vector<Fmt_Target> t{&keyword, &pm.Amplitude_Count};
    for (int& e : entries) t.push_back(&e);
    if (!in.signature("7" + std::string(101, 'i'), t)) return false;
    const int n = pm.Amplitude_Count;
    if (n > N_AMPLITUDE_SELECTION) {
        Pcr_Lines::fail({" Too many amplitudes of symmetry modes in phase" + i3(phase) + ": " + std::to_string(n) +
                             ", at most " + std::to_string(N_AMPLITUDE_SELECTION),
                         at_line()});
        return false;
    }
    // Every polarisation vector names an amplitude the further parameters of
    // the phase can hold (a mode beyond the phase's own amplitudes moves
    // nothing).
    for (int c = 1; c <= modes; ++c) {
        const int line = vector_line[static_cast<std::size_t>(c - 1)];
        const int number = pm.Vector_Modes[static_cast<std::size_t>(c - 1)].Mode_Number;
        if (line == 0 || (number >= 1 && number <= N_AMPLITUDES)) continue;
        Pcr_Lines::fail({" Mode number " + std::to_string(number) + " of polarisation vector" + i4(c) + " of phase" +
                             i3(phase) + " is outside 1 to " + std::to_string(N_AMPLITUDES),
                         at_line(line)});
        return false;
    }
    const int given = std::clamp(n, 0, 100);
    auto& sel = pm.Amplitude_Selection;
    for (int i = 0; i < given; ++i) sel[static_cast<std::size_t>(i)] = entries[static_cast<std::size_t>(i)];
    if (std::all_of(sel.begin(), sel.end(), [](int e) { return e == 0; })) sel[0] = -3;
    const int c = sel[0];
    const std::array<int, N_AMPLITUDE_SELECTION> as_read = sel;
    auto set_all = [&](int v) {
        for (int i = 0; i < n; ++i) sel[static_cast<std::size_t>(i)] = v;
    };
    if (std::abs(c) <= 2) {
    } else if (c == n) {
        set_all(1);
    } else if (c == -n) {
        set_all(0);
    } else if (c == -3) {
        set_all(-1);
    } else {
        set_all(-1);
        // The c values after c on the line, each naming an amplitude 1..n.
        for (int i = 1; c >= 1 && i <= c && i < given; ++i) {
            const int m = as_read[static_cast<std::size_t>(i)];
            if (m != 0 && std::abs(m) <= n) sel[static_cast<std::size_t>(std::abs(m) - 1)] = m > 0 ? 1 : 0;
        }
    }
    pc.Furth = n;
    // The optional maximum amplitude, read directly; the end of the file
    // counts as its absence.
    std::string line;
    pm.Max_Amplitude_Given = false;
    if (in.direct(line)) {
        if (line.size() > 80) line.resize(80);
        const std::string low = lower(line);
        const std::size_t at = low.find("max_amplitude");
        if (at != std::string::npos) {
            in.echo(line);
            // 2.0 for a value left out; one written that does not read is refused.
            const std::string_view after = std::string_view(line).substr(at + 13);
            if (!list_read(after, {&pc.Max_Amplitude})) {
                if (!core::is_blank(after)) {
                    in.flush();
                    Pcr_Lines::fail({" The maximum amplitude \"" + std::string(core::trim(after)) + "\" of phase " +
                                         std::to_string(phase) + " does not read",
                                     at_line()});
                    return false;
                }
                pc.Max_Amplitude = 2.0f;
            }
            pm.Max_Amplitude_Given = true;
        } else {
            in.give_back();
        }
    }
    in.flush();
    auto& labels = st.r.Further_Label[p];
    if (static_cast<int>(labels.size()) < n) labels.resize(static_cast<std::size_t>(n));
    Phase_Params_Block& block = st.r.phase_params[0].ref();
    for (int j = 1; j <= n; ++j) {
        const std::size_t slot = static_cast<std::size_t>(97 + j - 1);
        if (!in.signature("eff", {&labels[static_cast<std::size_t>(j - 1)], &block.Par_Value[p][slot],
                                  &block.Par_Code[p][slot]})) {
            add_message(" Is the number of given amplitudes correct? Reading amplitude # " + core::fmt_int(j, 6));
            return false;
        }
        if (j > N_AMPLITUDES) {
            Pcr_Lines::fail({" Too many amplitudes ! Maximum number: " + core::fmt_int(N_AMPLITUDES, 6)});
            return false;
        }
    }
    pc.Last_Further_Slot = 97 + pc.Furth;
    return true;
}

// Upper-cases the two species symbols after "CONN" in a remark, removing a
// charge written after them (Mn+2 becomes Mn and two blanks). Positions past
// the remark count as blanks and are never changed.
void normalise_conn(std::string& r) {
    std::string up = r;
    for (char& ch : up) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::size_t k = up.find("CONN");
    if (k == std::string::npos) return;
    const std::size_t last = r.find_last_not_of(' ');
    const std::size_t start = k + 4;
    if (last == std::string::npos || last < start) return;
    auto at = [&](std::size_t j) { return j < r.size() ? r[j] : ' '; };
    auto put = [&](std::size_t j, char ch) {
        if (j < r.size()) r[j] = ch;
    };
    auto upper1 = [&](std::size_t j) {
        if (at(j) >= 'a' && at(j) <= 'z') put(j, static_cast<char>(at(j) - 'a' + 'A'));
    };
    auto lower1 = [&](std::size_t j) {
        if (at(j) >= 'A' && at(j) <= 'Z') put(j, static_cast<char>(at(j) - 'A' + 'a'));
    };
    auto sign = [&](std::size_t j) { return at(j) == '+' || at(j) == '-'; };
    std::size_t j = start;
    int symbols = 0;
    for (std::size_t step = 0; step < last - start + 1; ++step, ++j) {
        if (at(j) == ' ') continue;
        if (at(j + 1) == ' ') {
            upper1(j);
        } else if (sign(j + 1)) {
            put(j + 1, ' ');
            put(j + 2, ' ');
            upper1(j);
            j += 2;
        } else {
            upper1(j);
            lower1(j + 1);
            if (sign(j + 2)) {
                put(j + 2, ' ');
                put(j + 3, ' ');
                j += 4;
            } else {
                j += 1;
            }
        }
        if (++symbols == 2) break;
    }
}

}  // namespace

namespace {

// The magnetic kernels index the phase's matrix sets, or its irreducible
// representations, by an atom's Mag, and every operator's matrix of that set
// by its standard-rotation code: an atom that carries a moment must name a
// set the phase has, whose matrices are all standard rotations. Mag 0 names
// no set: an atom without moment in a nuclear-and-magnetic phase.
bool magnetic_set_usable(const Engine_State& st, int phase, const Atom_Entry& a) {
    const Phase_Control& pc = st.r.phase[static_cast<std::size_t>(phase - 1)];
    const int kind = std::abs(pc.Jbt);
    if (kind != 1 && kind != 10 && kind != 15) return true;
    if (a.N_t == 0 || a.N_t == 2) return true;
    const bool basis = pc.Isy == -2;
    const int sets = basis ? std::abs(pc.MagMat) : pc.MagMat;
    if (sets <= 0) return true;
    const int lowest = 0;
    if (a.Mag < lowest || a.Mag > sets) {
        Pcr_Lines::fail({" Atom " + trimmed(a.Atom) + " of phase" + i3(phase) + ": Mag" + i3(a.Mag) + " names no " +
                             (basis ? "irreducible representation" : "magnetic matrix set") + " of the phase (" +
                             std::to_string(lowest) + " to " + std::to_string(sets) + ")",
                         at_line()});
        return false;
    }
    if (basis || a.Mag == 0) return true;
    const Phase_Symmetry& ps = st.r.symmetry[static_cast<std::size_t>(phase - 1)];
    int n_op = std::clamp(pc.Nsym, 0, N_EQ);
    if ((kind == 10 || kind == 15) && ps.Time_Reversal[static_cast<std::size_t>(n_op)] == -1)
        n_op = std::min(2 * n_op, N_EQ);
    for (int m = 0; m < n_op; ++m)
        if (ps.Mag_Matrix_Code[static_cast<std::size_t>(m)][static_cast<std::size_t>(a.Mag - 1)] == 0) {
            Pcr_Lines::fail({" Atom " + trimmed(a.Atom) + " of phase" + i3(phase) + ": magnetic matrix" + i3(a.Mag) +
                                 " of operator" + i4(m + 1) + " is not one of the standard rotations",
                             at_line()});
            return false;
        }
    return true;
}

}  // namespace

void Read_Pcr_Atoms(Engine_Job& job, int phase, int nat) {
    core::Line_Reader_State& lr = core::line_reader_state();
    lr.Status = 0;
    Engine_State& st = job.state;
    Pcr_Lines in(st.kept.header.Echo_Unit);
    const std::size_t p = static_cast<std::size_t>(phase - 1);
    const Phase_Control& pc = st.r.phase[p];
    long long offset = 0;  // 64 bits: a count may be any 32-bit value
    for (std::size_t q = 0; q < p; ++q) offset += std::max(0, st.r.phase[q].Nat);
    const int count = std::max(0, nat);
    if (offset + count > NATS) {
        const int counts_line = st.r.control_lines.Phase_Counts[p];
        Pcr_Lines::fail({" Too many atoms: phase" + i3(phase) + " ends at atom " + std::to_string(offset + count) +
                             ", beyond the " + std::to_string(NATS) + " atoms of all phases together",
                         counts_line > 0 ? at_line(counts_line) : at_line()});
        return;
    }
    const int kind = std::abs(pc.Jbt);
    const bool crystal = pc.Jbt == 0 || kind == 2 || kind == 6;
    if (kind == 15) set_vector_flag(st.r.atom_tables.Displacive_Vector_Flags, phase, 0);
    if (kind == 4 && !read_rigid_body_atoms(st, in, phase, offset, count)) return;
    for (int k = 1; kind != 4 && k <= count; ++k) {
        Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(offset + k - 1)];
        const bool ok = crystal        ? read_crystal_atom(st, in, phase, a)
                        : kind == 10   ? read_nuclear_magnetic_atom(st, in, phase, a)
                        : kind == 15   ? read_modulated_atom(st, in, phase, a)
                                       : read_magnetic_atom(st, in, phase, a);
        if (!ok) return;
        if (!magnetic_set_usable(st, phase, a)) return;
    }
    if (kind == 6 && !read_symmetry_modes(st, in, phase)) return;
    // The end of the block.
    Phase_Kept& kept = st.kept.phase[p];
    for (int i = 0; i < 3; ++i) {
        kept.Cell_Transform_Matrix[i] = {0.0f, 0.0f, 0.0f};
        kept.Cell_Transform_Matrix[i][i] = 1.0f;
        kept.Cell_Transform_Origin[i] = 0.0f;
    }
    if (std::abs(pc.Jdi) == 2)
        for (int i = 0; i < 3; ++i) {
            auto& row = kept.Cell_Transform_Matrix[i];
            if (!in.signature("ffff", {&row[0], &row[1], &row[2], &kept.Cell_Transform_Origin[i]})) return;
        }
    for (int k = 1; k <= count; ++k) normalise_conn(st.r.atoms[static_cast<std::size_t>(offset + k - 1)].Atom_Comment);
    in.flush();
}

void Read_Pcr_Soft_Constraints(Engine_Job& job, int phase) {
    core::Line_Reader_State& lr = core::line_reader_state();
    lr.Status = 0;
    Engine_State& st = job.state;
    Pcr_Lines in(st.kept.header.Echo_Unit);
    const std::size_t p = static_cast<std::size_t>(phase - 1);
    const Phase_Control& pc = st.r.phase[p];
    Soft_Constraints& soft = st.r.atom_tables.Soft[p];
    int offset = 0;
    for (std::size_t q = 0; q < p; ++q) offset += std::max(0, st.r.phase[q].Nat);
    const int nat = std::clamp(pc.Nat, 0, NATS - std::min(offset, NATS));
    const int dis = pc.Dis, ang = st.kept.phase[p].Ang, mom = pc.Mom_Restraints;
    for (auto [count, what] : {std::pair{dis, "distance"}, std::pair{ang, "angle"}, std::pair{mom, "moment"}})
        if (count > N_SOFT) {
            const int counts_line = st.r.control_lines.Phase_Counts[p];
            Pcr_Lines::fail({" Too many soft " + std::string(what) + " constraints in phase" + i3(phase) + ": " +
                                 std::to_string(count) + ", at most " + std::to_string(N_SOFT),
                             counts_line > 0 ? at_line(counts_line) : at_line()});
            return;
        }
    // A label of the atom table matches a constraint's label when both agree
    // blank-padded (exactly, case included).
    auto same_label = [](const std::string& atom, const std::string& label) {
        return trimmed(atom) == trimmed(label);
    };
    if (dis > 0) {
        soft.Distances.assign(static_cast<std::size_t>(dis), Distance_Constraint{});
        for (Distance_Constraint& d : soft.Distances) {
            if (!in.signature("44ifffff", {&d.Label1, &d.Label2, &d.Symmetry_Operator, &d.Translation[0],
                                           &d.Translation[1], &d.Translation[2], &d.Distance, &d.Sigma}))
                return;
            if (d.Sigma < 1.0e-8f) d.Sigma = 1.0e-5f;
        }
        std::vector<std::array<bool, 2>> found(soft.Distances.size());
        for (int k = 1; k <= nat; ++k) {
            const std::string& label = st.r.atoms[static_cast<std::size_t>(offset + k - 1)].Atom;
            for (std::size_t j = 0; j < soft.Distances.size(); ++j) {
                if (found[j][0] && found[j][1]) continue;
                Distance_Constraint& d = soft.Distances[j];
                if (same_label(label, d.Label1)) {
                    d.Atom1 = offset + k;
                    found[j][0] = true;
                }
                if (same_label(label, d.Label2)) {
                    d.Atom2 = offset + k;
                    found[j][1] = true;
                }
            }
        }
    }
    if (ang > 0) {
        soft.Angles.assign(static_cast<std::size_t>(ang), Angle_Constraint{});
        for (Angle_Constraint& a : soft.Angles) {
            auto& t = a.Translations;
            if (!in.signature("444iiffffffff", {&a.Labels[0], &a.Labels[1], &a.Labels[2], &a.Symmetry_Operators[0],
                                                &a.Symmetry_Operators[1], &t[0], &t[1], &t[2], &t[3], &t[4], &t[5],
                                                &a.Angle, &a.Sigma}))
                return;
            if (a.Sigma < 1.0e-7f) a.Sigma = 1.0e-4f;
        }
        std::vector<std::array<bool, 3>> found(soft.Angles.size());
        for (int k = 1; k <= nat; ++k) {
            const std::string& label = st.r.atoms[static_cast<std::size_t>(offset + k - 1)].Atom;
            for (std::size_t j = 0; j < soft.Angles.size(); ++j) {
                if (found[j][0] && found[j][1] && found[j][2]) continue;
                for (std::size_t i = 0; i < 3; ++i)
                    if (same_label(label, soft.Angles[j].Labels[i])) {
                        soft.Angles[j].Atoms[i] = offset + k;
                        found[j][i] = true;
                    }
            }
        }
    }
    if (mom > 0) {
        soft.Moments.assign(static_cast<std::size_t>(mom), Moment_Constraint{});
        for (Moment_Constraint& m : soft.Moments)
            if (!in.signature("2ff", {&m.Identifier, &m.Moment, &m.Sigma})) return;
    }
}

bool No_Nonzero_Digit(std::string_view text) {
    const std::size_t n = text.find_last_not_of(' ');
    if (n == std::string_view::npos) return true;
    for (std::size_t i = 0; i <= n; ++i)
        if (text[i] >= '1' && text[i] <= '9') return false;
    return true;
}

bool Prefix_Number_Is_One(std::string_view text) {
    const std::size_t n = text.find_last_not_of(' ');
    if (n == std::string_view::npos) return false;
    auto digit = [&](std::size_t i) { return i <= n && text[i] >= '1' && text[i] <= '9'; };
    std::size_t from;
    if (digit(1)) from = 1;
    else if (digit(2)) from = 2;
    else return false;
    int value = 0;
    return list_read(text.substr(from, n + 1 - from), {&value}) && value == 1;
}

}  // namespace kestrel::engine
