// SPDX-License-Identifier: GPL-3.0-or-later
// The atom coordinate file of a phase: every position the space group
// generates from each refined atom, reduced into the cell, duplicates
// dropped, named by the atom's label and its position number. Positions are
// reduced with floor into [0, 1) and compared modulo whole cells, so a
// coordinate just below a whole number neither loops nor doubles; the list
// of positions of an atom grows as needed. A magnetic phase's file carries
// beside every position the moment of that image: the atom's moment turned
// by the magnetic rotation of the operator and the phase of its wave (the
// cell translation that brought the image into the cell times the atom's
// propagation vector, the atom's own phase and the operator's).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/outputs/structure_files2.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "structure_files2_common.hpp"

namespace kestrel::engine {

// The moment routines of the other structure writers (structure_files1.hpp,
// whose atom-range record differs from this family's).
namespace structure_files {
std::array<float, 3> Spherical_Moment_Components(float m, float phi, float theta, const crystal::Crystal_Cell& cell);
const crystal::Crystal_Cell& Phase_Cell(const Engine_State& st, int k);
}  // namespace structure_files

namespace {

using namespace structure_files;
using Position = std::array<float, 3>;

// The position reduced into [0, 1) coordinate by coordinate.
Position reduced(Position v) {
    for (float& x : v) {
        x -= std::floor(x);
        if (x >= 1.0f) x = 0.0f;  // a tiny negative value rounds up to 1
    }
    return v;
}

// Equal within 0.0002 per coordinate, whole cells apart counting as equal.
bool same_site(const Position& a, const Position& b) {
    for (std::size_t k = 0; k < 3; ++k) {
        const float d = a[k] - b[k];
        if (std::fabs(d - std::round(d)) > 0.0002f) return false;
    }
    return true;
}

bool listed(const std::vector<Position>& kept, const Position& v) {
    return std::any_of(kept.begin(), kept.end(), [&](const Position& p) { return same_site(p, v); });
}


// One operator of the list a magnetic phase is expanded with, and the
// operator whose magnetic rotation and phase shift it carries (0-based).
struct Expansion_Op {
    core::Mat3<float> R{};
    Position t{};
    int rotation_of = 0, phase_of = 0;
};

// The operators of a magnetic phase: the reduced list, and for a
// centrosymmetric phase the group rebuilt with the inversion: the inversion
// images of the reduced operators after them (carrying their magnetic
// rotations, the phase shifts of their own numbers), then the copies by the
// lattice centrings (carrying the rotation and phase of the operator they
// copy).
std::vector<Expansion_Op> magnetic_operators(const symmetry::Space_Group_Data& g, int nsym, bool centric,
                                             const std::vector<core::Vec3<float>>& lattice) {
    std::vector<Expansion_Op> ops;
    nsym = std::min(nsym, static_cast<int>(g.Operators.size()));
    if (nsym <= 0) {
        Expansion_Op e;
        e.R = core::Mat3<float>::identity();
        ops.push_back(e);
        return ops;
    }
    const std::size_t copies = centric ? lattice.size() : 1;
    for (std::size_t l = 0; l < copies; ++l)
        for (int sign : {1, -1}) {
            if (sign < 0 && !centric) continue;
            for (int i = 0; i < nsym; ++i) {
                const symmetry::Sym_Op& op = g.Operators[ix(i)];
                Expansion_Op e;
                for (int r = 0; r < 3; ++r) {
                    e.t[ix(r)] = static_cast<float>(sign) * op.Translation_Part[ix(r)] + lattice[l][ix(r)];
                    for (int c = 0; c < 3; ++c) e.R(r, c) = static_cast<float>(sign * op.Rotation_Part(r, c));
                }
                e.rotation_of = i;
                e.phase_of = l == 0 ? static_cast<int>(ops.size()) : i;
                ops.push_back(e);
            }
        }
    return ops;
}

// The reduction into [0, 1) with the whole-cell translation it took.
Position reduced_with(Position v, Position& n) {
    for (std::size_t k = 0; k < 3; ++k) {
        const float f = std::floor(v[k]);
        v[k] -= f;
        n[k] = -f;
        if (v[k] >= 1.0f) {
            v[k] = 0.0f;
            n[k] -= 1.0f;
        }
    }
    return v;
}

Position mat_vec(const core::Mat3<float>& A, const Position& v) {
    Position r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[ix(i)] += A(i, j) * v[ix(j)];
    return r;
}

float dot(const Position& a, const Position& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The propagation-vector lines of the header.
void vector_lines(const Engine_State& st, int k, std::vector<std::string>& out) {
    const Phase_Control& ph = st.r.phase[ix(k - 1)];
    const Phase_Vectors& vec = st.r.vectors[ix(k - 1)];
    auto value = [&](int v) -> Position {
        return v >= 1 && v <= static_cast<int>(vec.Value.size()) ? vec.Value[ix(v - 1)] : Position{};
    };
    out.push_back(setup_out::records("(A,I3)", "JBTV ", 1).at(0));
    int h = std::max(ph.Nvk, 0);
    if (ph.Nvk_Sign_Marker == "Y") h /= 2;
    if (std::abs(ph.Jbt) == 5 && st.r.phase_pattern[0][ix(k - 1)].Irf == 0) {
        out.push_back(setup_out::records("(A,I3)", "VECK ", h + 1).at(0));
        out.push_back(setup_out::records("(A,I1,A,3F9.5)", "Vk_", 1, " ", 0.0f, 0.0f, 0.0f).at(0));
        const Position k1 = value(1);
        out.push_back(setup_out::records("(A,I1,A,3F9.5)", "Vk_", 2, " ", k1[0], k1[1], k1[2]).at(0));
        return;
    }
    out.push_back(setup_out::records("(A,I3)", "VECK ", h).at(0));
    const auto& mag = st.r.atom_tables.Magnetic_Vector_Flags[ix(k - 1)];
    const auto& dep = st.r.atom_tables.Displacive_Vector_Flags[ix(k - 1)];
    for (int v = 1; v <= h; ++v) {
        const bool m = v < static_cast<int>(mag.size()) && mag[ix(v)] != 0;
        const bool d = v < static_cast<int>(dep.size()) && dep[ix(v)] != 0;
        const char* label = m && d ? "DEP MAG" : m ? "  MAG" : d ? "  DEP" : " MAG";
        const Position kv = value(v);
        out.push_back(
            setup_out::records("(A,I1,A,3F9.5,3X,A)", "Vk_", v, " ", kv[0], kv[1], kv[2], padded(label, 16)).at(0));
    }
}

// The records of the retained images of a magnetic atom.
struct Magnetic_Atom {
    const Engine_State& st;
    int k;
    const Atom_Entry& a;
    Position Mr{}, Mi{}, Mu{};
    bool moments = true;  // false: a phase that is not magnetic (Jdi -1): zeros

    // The moments of the atom before any operator.
    void form(const crystal::Crystal_Cell& cell, const std::array<Position, 3>& U) {
        const Phase_Control& ph = st.r.phase[ix(k - 1)];
        const auto& p = a.Atom_Value;
        if (!moments) return;
        if (std::abs(ph.Jbt) == 5) {
            const float m = p[5], psi = p[6] / 57.29578f;
            auto crystal = [&](const Position& u, float f) {
                return mat_vec(cell.Orth_Cr_cel, {f * u[0], f * u[1], f * u[2]});
            };
            Mr = crystal(U[0], m * std::sin(psi));
            Mi = crystal(U[1], m * std::sin(psi));
            if (st.r.phase_pattern[0][ix(k - 1)].Irf == 0) Mu = crystal(U[2], m * std::cos(psi));
            return;
        }
        if (ph.Jbt == -1 || ph.Jbt == -10 || ph.Jbt == -15) {
            Mr = structure_files::Spherical_Moment_Components(p[5], p[6], p[7], cell);
            Mi = structure_files::Spherical_Moment_Components(p[8], p[9], p[10], cell);
        } else {
            Mr = {p[5], p[6], p[7]};
            Mi = {p[8], p[9], p[10]};
        }
    }

    // The records of image v of operator op (translation n into the cell).
    void write(const Expansion_Op& op, const Position& v, const Position& n, std::vector<std::string>& out) const {
        const Phase_Control& ph = st.r.phase[ix(k - 1)];
        const Phase_Symmetry& ps = st.r.symmetry[ix(k - 1)];
        const Phase_Vectors& vec = st.r.vectors[ix(k - 1)];
        const auto& p = a.Atom_Value;
        const auto& c = a.Atom_Code;
        const int jbt = std::abs(ph.Jbt);
        int kk = a.Vek == 0 ? 1 : a.Vek;
        if (a.Vek < 0) kk = std::abs(a.Vek) + (ph.Nvk_Sign_Marker == "Y" ? ph.Nvk / 2 : 1);
        if (kk > N_EQ) kk = 1;
        const Position kv = kk <= static_cast<int>(vec.Value.size()) ? vec.Value[ix(kk - 1)] : Position{};
        float phi = ph.Nvk != 0 ? dot(n, kv) : 0.0f;
        phi += p[11];
        Position Wr = Mr, Wi = Mi;
        if (!moments) {
            phi = 0.0f;
        } else if (jbt == 5) {
            phi = p[7] + phi - dot(v, kv);
        } else if (a.Mag != 0) {
            const int set = a.Mag - 1;
            const int code = set >= 0 && set < NMAGM && op.rotation_of < static_cast<int>(ps.Mag_Matrix_Code.size())
                                 ? ps.Mag_Matrix_Code[ix(op.rotation_of)][ix(set)]
                                 : 0;
            if (code == 0 || std::abs(code) > 36) {
                Wr = Wi = Position{};
            } else {
                const core::Mat3<int>& M = symmetry::Standard_Rotations[ix(std::abs(code) - 1)];
                const float sg = code > 0 ? 1.0f : -1.0f;
                Wr = Wi = Position{};
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) {
                        Wr[ix(i)] += sg * static_cast<float>(M(i, j)) * Mr[ix(j)];
                        Wi[ix(i)] += sg * static_cast<float>(M(i, j)) * Mi[ix(j)];
                    }
            }
            if (set >= 0 && set < NMAGM && op.phase_of < static_cast<int>(ps.Mag_Matrix_Phase.size()))
                phi += ps.Mag_Matrix_Phase[ix(op.phase_of)][ix(set)];
        }
        const std::string atom = padded(a.Atom, 6), typ = padded(a.Typ, 4);
        auto add = [&](const std::vector<std::string>& r) { out.insert(out.end(), r.begin(), r.end()); };
        const int vk = a.Vek == 0 ? 1 : std::abs(a.Vek);
        if (ph.Jdi == -1 && jbt != 5) {
            if (a.Vek <= 1)
                add(setup_out::records("(a,a,1x,5f9.5,5x,a,/a,i3,1x,6f9.3,f9.5)", "ATOM ", atom, v[0], v[1], v[2], p[3],
                                       1.0f, typ, "MK_P ", vk, Wr[0], Wr[1], Wr[2], Wi[0], Wi[1], Wi[2], phi));
            else
                add(setup_out::records("(a,i3,1x,6f9.3,f9.5)", "MK_P ", vk, Wr[0], Wr[1], Wr[2], Wi[0], Wi[1], Wi[2],
                                       phi));
        } else if (ph.Jdi == -1) {
            add(setup_out::records("(a,a,1x,5f9.5,5x,a)", "ATOM ", atom, v[0], v[1], v[2], p[3], 1.0f, typ));
            if (st.r.phase_pattern[0][ix(k - 1)].Irf == 0) {
                add(setup_out::records("(a,i3,1x,6f9.3,f9.5)", "MK_P ", 1, Mu[0], Mu[1], Mu[2], 0.0f, 0.0f, 0.0f, 0.0f));
                add(setup_out::records("(a,i3,1x,6f9.3,f9.5)", "MK_P ", 2, Wr[0], Wr[1], Wr[2], Wi[0], Wi[1], Wi[2],
                                       phi));
            } else {
                add(setup_out::records("(a,i3,1x,6f9.3,f9.5)", "MK_P ", vk, Wr[0], Wr[1], Wr[2], Wi[0], Wi[1], Wi[2],
                                       phi));
            }
        } else {
            add(setup_out::records("(a,1x,a,i3,1x,i2,1x,5f8.5,3f8.3,/16x,8f8.2,/,6f8.3,f8.5,/,7f8.2)", atom, typ,
                                   a.Mag, a.Vek, v[0], v[1], v[2], p[3], 1.0f, Wr[0], Wr[1], Wr[2], c[0], c[1], c[2],
                                   c[3], c[4], c[5], c[6], c[7], Wi[0], Wi[1], Wi[2], p[12], p[13], p[14], phi, c[8],
                                   c[9], c[10], c[12], c[13], c[14], c[11]));
        }
    }
};

}  // namespace

bool Atm_File_Magnetic(const Phase_Control& ph) {
    const int jbt = std::abs(ph.Jbt);
    return jbt == 1 || jbt == 5 || jbt == 10 || (jbt == 15 && ph.Jdi != 2);
}

std::vector<std::string> Atm_File_Lines(const Engine_Job& job, int k, int first_atom) {
    const Engine_State& st = job.state;
    const Phase_Control& ph = st.r.phase[ix(k - 1)];
    const symmetry::Space_Group_Data& g = st.kept.structure[ix(k - 1)].Group;
    const auto& cp = st.r.phase_pattern[0][ix(k - 1)].Cell_Parameters;
    const bool magnetic = Atm_File_Magnetic(ph);
    const int jbt = std::abs(ph.Jbt);
    std::vector<std::string> out;
    out.push_back(setup_out::records("(A,I3)", "TITLE  Atom coordinates of phase no:", k).at(0));
    out.push_back(setup_out::records("(A,6F11.6)", "CELL ", cp[0], cp[1], cp[2], cp[3], cp[4], cp[5]).at(0));
    out.push_back("SPGR " + padded(ph.Space_Group_Symbol, 20));
    if (magnetic || jbt == 15) vector_lines(st, k, out);

    symmetry::Lattice_Centring_From_Symbol(padded(ph.Space_Group_Symbol, 20));
    const symmetry::Lattice_State& ls = symmetry::lattice_state();
    const int points = std::clamp(ls.Lattice_Translation_Count, 1, symmetry::Max_Lattice_Translations);
    const std::vector<core::Vec3<float>> lattice(ls.Lattice_Translations.begin(),
                                                 ls.Lattice_Translations.begin() + points);
    // The operators: the reduced list (the identity alone for Jbt 5), for a
    // centrosymmetric magnetic phase the whole rebuilt group.
    std::vector<Expansion_Op> ops;
    if (magnetic && ph.Jbt != 5) {
        ops = magnetic_operators(g, ph.Nsym, ph.Cen == 2, lattice);
    } else {
        int nops = std::min(ph.Nsym, static_cast<int>(g.Operators.size()));
        if (ph.Jbt == 5 || nops <= 0) nops = 1;
        ops = magnetic_operators(g, nops, false, lattice);
    }
    const bool complete = !magnetic && std::abs(ph.Jdi) == 2;
    const bool records = magnetic || ph.Jdi == -1;
    const crystal::Crystal_Cell& cell = structure_files::Phase_Cell(st, k);

    const int total = static_cast<int>(st.r.atoms.size());
    const int first = std::clamp(first_atom, 0, total);
    const int last = std::clamp(first_atom + std::max(ph.Nat, 0), first, total);
    // Jbt 5: the axes of the moments, from the phase's first atom.
    std::array<Position, 3> U{};
    if (jbt == 5 && first < last) {
        const auto& p0 = st.r.atoms[ix(first)].Atom_Value;
        const float phi = p0[8] / 57.29578f, theta = p0[9] / 57.29578f;
        U[0] = {cp[0] * std::cos(phi) * std::cos(theta), cp[1] * std::sin(phi) * std::cos(theta),
                -cp[2] * std::sin(theta)};
        U[1] = {-cp[0] * std::sin(phi), cp[1] * std::cos(phi), 0.0f};
        U[2] = {cp[0] * std::cos(phi) * std::sin(theta), cp[1] * std::sin(phi) * std::sin(theta),
                cp[2] * std::cos(theta)};
    }
    for (int j = first; j < last; ++j) {
        const Atom_Entry& a = st.r.atoms[ix(j)];
        if ((jbt == 10 || jbt == 15) && std::abs(ph.Jdi) == 1 && a.N_t != 1 && a.N_t != 3) continue;
        Magnetic_Atom mag{st, k, a};
        mag.moments = magnetic;
        mag.form(cell, U);
        const Position r0{a.Atom_Value[0], a.Atom_Value[1], a.Atom_Value[2]};
        std::vector<Position> kept;
        auto keep = [&](const Position& v, const Expansion_Op& op, const Position& n) {
            kept.push_back(v);
            if (records) {
                mag.write(op, v, n, out);
                return;
            }
            const std::size_t t = kept.size();
            // The name field holds ten characters; the line shows eight.
            std::string name = trimmed(a.Atom) + "_" + std::to_string(t);
            name = padded(name, 10).substr(0, 8);
            out.push_back(name + " " + setup_out::records("(3F8.5)", v[0], v[1], v[2]).at(0));
        };
        for (std::size_t i = 0; i < ops.size(); ++i) {
            const Expansion_Op& op = ops[i];
            Position v = r0;
            if (jbt != 5) {
                v = mat_vec(op.R, r0);
                for (std::size_t c = 0; c < 3; ++c) v[c] += op.t[c];
            }
            Position n{};
            v = reduced_with(v, n);
            if (i >= 1 && (points == 1 || magnetic) && listed(kept, v)) continue;
            keep(v, op, n);
        }
        if (!complete) continue;
        if (ph.Cen == 2) {
            const std::size_t before = kept.size();
            for (std::size_t q = 0; q < before; ++q) {
                const Position v = reduced({-kept[q][0], -kept[q][1], -kept[q][2]});
                if (!listed(kept, v)) keep(v, ops[0], {});
            }
        }
        if (points >= 2) {
            const std::size_t before = kept.size();
            for (int l = 1; l < points; ++l)
                for (std::size_t q = 0; q < before; ++q) {
                    const Position v = reduced({kept[q][0] + lattice[ix(l)][0], kept[q][1] + lattice[ix(l)][1],
                                                kept[q][2] + lattice[ix(l)][2]});
                    if (!listed(kept, v)) keep(v, ops[0], {});
                }
        }
    }
    return out;
}

void Write_Atm_File(Engine_Job& job, int k, int first_atom) {
    if (k < 1 || k > NPHT) return;
    const std::vector<std::string> lines = Atm_File_Lines(job, k, first_atom);
    Engine_Error& e = engine_session().error;
    e.clear();
    Open_Job_File(18, 1, k);
    if (e.Engine_Error_Flag) {
        Stop_Warning_Box(e.Engine_Error_Message, 1);
        return;
    }
    for (const std::string& l : lines) core::unit_write_record(Atm_Unit, l);
    core::unit_close(Atm_Unit);
}

}  // namespace kestrel::engine
