// SPDX-License-Identifier: GPL-3.0-or-later
// The scene and frame writers of the global searches (see anneal_frames.hpp).
#include "kestrel/engine/anneal/anneal_frames.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/outputs/moment_routines.hpp"
#include "kestrel/engine/structure_factors/modes.hpp"
#include "kestrel/symmetry/orbits.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"
#include "../outputs/structure_files1.hpp"
#include "../setup/setup_output.hpp"

namespace kestrel::engine {

namespace {

using V3 = core::Vec3<float>;
using setup_out::put;
using setup_out::records;
using structure_files::Padded;
using structure_files::Trimmed;

// Writes phases of the current annealing model as text: a scene with one line per atom for a
// viewer, and the successive frames of a search, crystal or magnetic. The frame writers fold atoms
// into the unit cell with Reduce_Frame_Position before applying symmetry, and the magnetic one
// turns the cell shifts into phase corrections. What must last from one frame to the next lives in
// job.anneal_frames: a flag that limits atom labels to the first crystal frame, and one operator
// list per magnetic phase, built when its first frame is written.
std::size_t ix(int i) { return static_cast<std::size_t>(i); }

// The atoms of phase k after atom_offset, within the table: [first, last).
std::pair<int, int> atom_range(const Engine_State& st, int k, int atom_offset) {
    const int total = static_cast<int>(st.r.atoms.size());
    const int first = std::clamp(atom_offset, 0, total);
    // Both ends are clamped, so a phase that claims more atoms than the table holds is cut short:
    // with 10 atoms in the table, offset 8 and Nat 5, the range is [8, 10). Starting this clamp at
    // first keeps the range from turning negative.
    const int last = std::clamp(atom_offset + st.r.phase[ix(k - 1)].Nat, first, total);
    return {first, last};
}

float dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

V3 times(const core::Mat3<float>& M, const V3& v) {
    V3 r{};
    for (int i = 0; i < 3; ++i) r[i] = M(i, 0) * v[0] + M(i, 1) * v[1] + M(i, 2) * v[2];
    return r;
}

// The moment matrix of a code of the table of 36 rotations: 0 the zero
// matrix, otherwise sign(code) times rotation |code|.
core::Mat3<float> code_matrix(int code) {
    core::Mat3<float> M{};
    // A code beyond the 36 tabulated rotations gives the zero matrix, as 0 does, so the lookup
    // below stays within the table. Code -3 gives minus the matrix at index 2.
    if (code == 0 || std::abs(code) > 36) return M;
    const core::Mat3<int>& R = symmetry::Standard_Rotations[ix(std::abs(code) - 1)];
    const float s = code < 0 ? -1.0f : 1.0f;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) M(i, j) = s * static_cast<float>(R(i, j));
    return M;
}

std::string sk_line(const V3& R, const V3& I, float phase) {
    return records("(a,5x,6f12.5,f9.5)", "Sk_j ", R[0], R[1], R[2], I[0], I[1], I[2], phase).at(0);
}

std::string atom_line(const std::string& label, const V3& x, const std::string& typ) {
    return records("(a,a6,1x,3f12.5,5x,a4)", "ATOM ", Padded(label, 6), x[0], x[1], x[2], Padded(typ, 4)).at(0);
}

// The propagation vector of a phase (1-based), the zero vector when the
// phase has no such vector.
V3 phase_vector(const Engine_State& st, int k, int v) {
    const Phase_Vectors& vec = st.r.vectors[ix(k - 1)];
    if (v < 1 || v > static_cast<int>(vec.Value.size())) return V3{};
    const auto& q = vec.Value[ix(v - 1)];
    return {q[0], q[1], q[2]};
}

// The operator list of a magnetic phase's frames, and its MULT and SYMM lines.
void magnetic_setup(Engine_Job& job, int k, int unit) {
    const Engine_State& st = job.state;
    const Phase_Control& pc = st.r.phase[ix(k - 1)];
    const symmetry::Space_Group_Data& g = st.kept.structure[ix(k - 1)].Group;
    Magnetic_Frame_Setup& s = job.anneal_frames.Magnetic[ix(k - 1)];
    // Starts from an empty record, since the lists below are only appended to. Rotation,
    // Translation and Source run in parallel and must keep equal lengths.
    s = Magnetic_Frame_Setup{};
    s.Cell = structure_files::Phase_Cell(st, k);
    const int n = static_cast<int>(g.Operators.size());
    // With the identity as the single entry, the list is never empty, even for a group without
    // operators.
    if (pc.Jbt == 5 || n == 0) {
        s.Rotation.push_back(core::Mat3<int>::identity());
        s.Translation.push_back(V3{});
        s.Source.push_back(0);
    } else {
        for (int j = 0; j < n; ++j) {
            s.Rotation.push_back(g.Operators[ix(j)].Rotation_Part);
            s.Translation.push_back(g.Operators[ix(j)].Translation_Part);
            s.Source.push_back(j);
        }
        // For Cen 2 the list is doubled with the inverted operators (-R, -t). Source keeps the
        // index of the parent operator, because the moment codes and phases are looked up per
        // original operator: with 4 operators, entry 5 is the inverse of operator 1 and has Source
        // 1.
        if (pc.Cen == 2)
            for (int j = 0; j < n; ++j) {
                core::Mat3<int> R = g.Operators[ix(j)].Rotation_Part;
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b) R(a, b) = -R(a, b);
                const V3& t = g.Operators[ix(j)].Translation_Part;
                s.Rotation.push_back(R);
                s.Translation.push_back(V3{-t[0], -t[1], -t[2]});
                s.Source.push_back(j);
            }
    }
    // The first number is the length of the expanded list, the second the count of SYMM lines that
    // follow: 4 operators with Cen 2 give 8 and 4.
    put(unit, records("(a,2i3)", "MULT ", static_cast<int>(s.Rotation.size()), n));
    for (int j = 0; j < n; ++j) {
        const std::string text = ix(j) < g.Operator_Texts.size() ? g.Operator_Texts[ix(j)] : std::string();
        put(unit, records("(a,a50)", "SYMM ", Padded(text, 50)));
    }
    // Done stops later frames from writing the MULT and SYMM lines again and from rebuilding the
    // list.
    s.Done = true;
}

}  // namespace

// Brings x into the cell and returns in shift the whole cells that were added, so the new x is the
// old x plus shift: 3.25 becomes 0.25 with shift -3, and -0.2 becomes 0.8 with shift +1. Callers
// need the shift to correct the phase of a modulated moment.
void Reduce_Frame_Position(V3& x, V3& shift) {
    shift = V3{};
    for (int q = 0; q < 3; ++q) {
        // An infinite or NaN coordinate stays as it is, with shift 0.
        if (!std::isfinite(x[q])) continue;
        // Far outside the cell, whole cells first (the passes below add one
        // cell at a time and would take as many passes as cells).
        if (std::fabs(x[q]) > 2.0f) {
            const float w = std::floor(x[q]);
            x[q] -= w;
            shift[q] -= w;
        }
    }
    for (;;) {
        const V3 before = shift;
        for (int q = 0; q < 3; ++q) {
            if (!std::isfinite(x[q])) continue;
            if (x[q] < 0.0f) {
                x[q] += 1.0f;
                shift[q] += 1.0f;
            }
            if (x[q] >= 0.99999f) {
                x[q] -= 1.0f;
                shift[q] -= 1.0f;
            }
        }
        // The test is on the shift, not on x, because a value just under 1 never settles inside
        // the limits. 0.999995 becomes -0.000005; the next pass adds a cell and takes it off
        // again, which leaves the shift at -1 and ends the loop. A result may therefore lie
        // slightly below zero.
        if (shift == before) return;
    }
}

void Write_Anneal_Scene(Engine_Job& job, int k, int unit) {
    const Engine_State& st = job.state;
    if (k < 1 || k > NPHT) return;
    const Phase_Control& pc = st.r.phase[ix(k - 1)];
    if (pc.Nat <= 0) return;
    const int offset = structure_files::Atoms_Before(st, k);
    const auto [first, last] = atom_range(st, k, offset);

    // The cache holds the atom positions with the phase's modes applied. It is indexed by the
    // atom's place in the whole table, not within the phase, and an atom it doesn't cover falls
    // back on its stored coordinates.
    Mode_Position_Cache displaced;
    Prepare_Mode_Positions(job, displaced, k, last - first, first);

    const auto& cell = st.r.phase_pattern[0][ix(k - 1)].Cell_Parameters;
    put(unit, "!Title: Current Structure output by Simulated Annealing");
    put(unit, Padded("SPACEG " + Padded(pc.Space_Group_Symbol, 20), 80));
    put(unit, Padded(records("(a,3f12.5,3f12.3)", "CELL ", cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]).at(0),
                     80));
    put(unit, "box -0.29 1.29  -0.31 1.31 -0.25 1.25");
    for (int a = first; a < last; ++a) {
        const Atom_Entry& at = st.r.atoms[ix(a)];
        std::string line = "Atom " + Padded(at.Atom, 6) + " " + Padded(at.Typ, 4);
        for (int q = 0; q < 3; ++q) {
            const float p = ix(a) < displaced.Position.size() ? static_cast<float>(displaced.Position[ix(a)][ix(q)])
                                                                : at.Atom_Value[ix(q)];
            std::string text(40, ' ');
            core::Value_Sigma_Text(p, 0.0f, text);
            // Each coordinate owns 12 columns (x from 17, y from 29, z from
            // 41): a longer text is cut by the next one.
            line = Padded(line, static_cast<std::size_t>(16 + 12 * q)).substr(0, static_cast<std::size_t>(16 + 12 * q)) +
                   Trimmed(text);
        }
        const std::string extra =
            structure_files::Viewer_Attributes(Padded(at.Atom_Comment, 80), {"BOND", "CONN", "POLY"});
        put(unit, Trimmed(line) + "  " + Trimmed(extra));
    }
    // A second pass over the atoms puts the lines taken from their comments after the complete
    // list of atoms.
    for (int a = first; a < last; ++a) {
        const std::string text = Padded(st.r.atoms[ix(a)].Atom_Comment, 80);
        if (Trimmed(text).empty()) continue;
        const std::string up = core::Upper_Case(text);
        // The keyword is looked for in the upper-case copy, but the text is written in its own
        // case from the keyword to its end. A comment with two of the keywords gives two lines, in
        // the order of this list.
        for (const char* kw : {"BOND", "CONN", "POLY"})
            if (const std::size_t p = up.find(kw); p != std::string::npos) put(unit, text.substr(p));
    }
}

// Writes a separator line, then the symmetry-equivalent positions of each atom in the range.
void Write_Anneal_Frame_Crystal(Engine_Job& job, int k, int atom_offset, int unit) {
    const Engine_State& st = job.state;
    if (k < 1 || k > NPHT) return;
    const symmetry::Space_Group_Data& g = st.kept.structure[ix(k - 1)].Group;
    const auto [first, last] = atom_range(st, k, atom_offset);
    put(unit, "   ");
    std::vector<V3> orbit(std::max<std::size_t>(g.Operators.size(), 1) + 1);
    for (int a = first; a < last; ++a) {
        const Atom_Entry& at = st.r.atoms[ix(a)];
        // Labels appear in the first frame only; later frames put 16 blanks in their place, which
        // keeps the columns aligned.
        const std::string tag =
            job.anneal_frames.First_Crystal_Frame ? Padded(Padded(at.Typ, 4) + "  " + Padded(at.Atom, 6), 16)
                                                  : std::string(16, ' ');
        // The orbit starts at the point it is given: start it in the cell.
        V3 x{at.Atom_Value[0], at.Atom_Value[1], at.Atom_Value[2]}, T{};
        Reduce_Frame_Position(x, T);
        int n = 0;
        symmetry::Orbit_With_Ops(x, g, n, orbit);
        n = std::clamp(n, 0, static_cast<int>(orbit.size()));
        for (int i = 0; i < n; ++i)
            put(unit, records("(3f14.8,10x,a16)", orbit[ix(i)][0], orbit[ix(i)][1], orbit[ix(i)][2], tag));
    }
    // Cleared after the atom loop, so that all atoms of the first frame get their label. The flag
    // is one for the whole job, not one per phase.
    job.anneal_frames.First_Crystal_Frame = false;
}

void Write_Anneal_Frame_Magnetic(Engine_Job& job, int k, int atom_offset, int unit) {
    if (k < 1 || k > NPHT) return;
    // The setup writes to the same unit, so its lines come before the first frame of the phase. It
    // also stores the cell, which later frames reuse without reading it again.
    if (!job.anneal_frames.Magnetic[ix(k - 1)].Done) magnetic_setup(job, k, unit);
    const Engine_State& st = job.state;
    const Phase_Control& pc = st.r.phase[ix(k - 1)];
    const Phase_Symmetry& ps = st.r.symmetry[ix(k - 1)];
    const Magnetic_Frame_Setup& s = job.anneal_frames.Magnetic[ix(k - 1)];
    const int n_used = static_cast<int>(s.Rotation.size());
    const int irf = st.r.phase_pattern[0][ix(k - 1)].Irf;
    const auto [first, last] = atom_range(st, k, atom_offset);
    put(unit, records("(a,i3)", "   ", n_used));

    if (std::abs(pc.Jbt) == 5) {
        if (last <= first) return;
        // The first atom of the range supplies the axis for all atoms of the phase.
        const auto& axis = st.r.atoms[ix(first)].Atom_Value;  // phi0 and theta0 of the cone axis
        const float phi0 = axis[8], theta0 = axis[9], gamma = s.Cell.Angles[2];
        const V3 kv = pc.Nvk != 0 ? phase_vector(st, k, 1) : V3{};
        for (int a = first; a < last; ++a) {
            const Atom_Entry& at = st.r.atoms[ix(a)];
            if (at.N_t != 1) continue;
            const float m = at.Atom_Value[5];
            V3 R{}, I{}, u{};
            Spherical_Moment_Oblique(m, phi0 + 180.0f, 90.0f - theta0, gamma, R);
            Spherical_Moment_Oblique(m, phi0 - 90.0f, 90.0f, gamma, I);
            Spherical_Moment_Oblique(1.0f, phi0, theta0, gamma, u);
            V3 x{at.Atom_Value[0], at.Atom_Value[1], at.Atom_Value[2]}, T{};
            Reduce_Frame_Position(x, T);
            // As x is now the original position plus T, k.T - k.x equals minus k times the
            // original position, so folding doesn't change the phase. With k = (0, 0, 0.5) and z =
            // 1.25, T is -1 and x is 0.25: -0.5 - 0.125 = -0.625.
            const float psi = at.Atom_Value[7] + (pc.Nvk != 0 ? dot(kv, T) : 0.0f) + at.Atom_Value[11] - dot(kv, x);
            put(unit, atom_line(at.Atom, x, at.Typ));
            // For Irf 0 an extra line gives the constant part along the axis: a moment of 4 with a
            // cone angle of 60 degrees gives 2 along u, without phase.
            if (irf == 0) {
                const float c = m * std::cos(at.Atom_Value[6] * 3.14159265358979f / 180.0f);
                put(unit, sk_line(V3{c * u[0], c * u[1], c * u[2]}, V3{}, 0.0f));
            }
            put(unit, sk_line(R, I, psi));
        }
        return;
    }

    const bool spherical = pc.Jbt == -1 || pc.Jbt == -10 || pc.Jbt == -15;
    for (int a = first; a < last; ++a) {
        const Atom_Entry& at = st.r.atoms[ix(a)];
        if (at.N_t != 1) continue;
        V3 x{at.Atom_Value[0], at.Atom_Value[1], at.Atom_Value[2]}, T0{};
        Reduce_Frame_Position(x, T0);
        int v = at.Vek;
        if (v == 0) v = 1;
        // A negative Vek selects a partner vector: -1 gives vector 3 when the marker is Y and Nvk
        // is 4, and vector 2 without the marker. Zero has already become 1. A number beyond the
        // list gives the zero vector.
        if (v < 0) v = -v + (pc.Nvk_Sign_Marker == "Y" ? pc.Nvk / 2 : 1);
        const V3 kv = phase_vector(st, k, v);
        // The shift that folded the atom itself enters here, once for all its images; the shift of
        // each image is added in the loop.
        const float psi0 = at.Atom_Value[11] + dot(kv, T0);
        V3 R{at.Atom_Value[5], at.Atom_Value[6], at.Atom_Value[7]};
        V3 I{at.Atom_Value[8], at.Atom_Value[9], at.Atom_Value[10]};
        if (spherical) {
            R = structure_files::Spherical_Moment_Components(at.Atom_Value[5], at.Atom_Value[6], at.Atom_Value[7], s.Cell);
            I = structure_files::Spherical_Moment_Components(at.Atom_Value[8], at.Atom_Value[9], at.Atom_Value[10],
                                                              s.Cell);
        }
        std::vector<V3> kept;
        for (int j = 0; j < n_used; ++j) {
            const core::Mat3<int>& Rj = s.Rotation[ix(j)];
            const V3& tj = s.Translation[ix(j)];
            V3 y{};
            for (int i = 0; i < 3; ++i)
                y[i] = static_cast<float>(Rj(i, 0)) * x[0] + static_cast<float>(Rj(i, 1)) * x[1] +
                       static_cast<float>(Rj(i, 2)) * x[2] + tj[i];
            V3 Tj{};
            Reduce_Frame_Position(y, Tj);
            bool repeated = false;
            // An atom on a symmetry element is mapped onto itself by several operators. It is
            // written once, with the moment of the first operator that reaches the position.
            for (const V3& z : kept)
                if (std::fabs(y[0] - z[0]) + std::fabs(y[1] - z[1]) + std::fabs(y[2] - z[2]) <= 0.0003f) {
                    repeated = true;
                    break;
                }
            if (repeated) continue;
            kept.push_back(y);
            core::Mat3<float> M = core::Mat3<float>::identity();
            float ph = 0.0f;
            const int op = s.Source[ix(j)];
            // Mag 0 keeps the identity and phase 0, so each image carries the atom's own moment. A
            // nonzero Mag without a matrix for this operator gives a zero moment.
            if (at.Mag >= 1 && at.Mag <= NMAGM && ix(op) < ps.Mag_Matrix_Code.size()) {
                M = code_matrix(ps.Mag_Matrix_Code[ix(op)][ix(at.Mag - 1)]);
                ph = ps.Mag_Matrix_Phase[ix(op)][ix(at.Mag - 1)];
            } else if (at.Mag != 0) {
                M = core::Mat3<float>{};
            }
            const V3 Rm = times(M, R), Im = times(M, I);
            const float psi = (pc.Nvk != 0 ? dot(kv, Tj) : 0.0f) + psi0 + ph;
            // Beyond the first vector (Vek 2 or -2, say) only the Sk line is written. Its position
            // in the file then follows from the order of the atoms in the table.
            if (std::abs(at.Vek) > 1) {
                put(unit, sk_line(Rm, Im, psi));
            } else {
                put(unit, atom_line(at.Atom, y, at.Typ));
                put(unit, sk_line(Rm, Im, psi));
            }
        }
    }
}

}  // namespace kestrel::engine
