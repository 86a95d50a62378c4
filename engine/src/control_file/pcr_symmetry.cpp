// SPDX-License-Identifier: GPL-3.0-or-later
// The symmetry of a phase after its space-group line: the operators of the
// phase's group, or the operator lines of the control file (matrices, text,
// Shubnikov operators, text with basis functions) with their magnetic and
// displacement matrices, reduced to rotation codes and translations; the
// centring factors and the time-reversal line.
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/point_groups.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "pcr_lines.hpp"

namespace kestrel::engine {
namespace {

using namespace pcr_lines;
using core::Fmt_Target;
using core::Mat3;

// Turns the symmetry part of one phase into a list of rotation codes with translations, plus codes
// and phases for the magnetic and displacement matrices tied to each operator. The operators come
// either from the group already stored for the phase or from control file lines in one of several
// layouts chosen by Isy. All routes meet in a working list, which drops lattice-translated repeats
// before it is copied to the phase's symmetry tables. The centring vectors sit in a shared lattice
// state that is set before the operator loop and read by its repeat test, so that order matters. A
// failure reports and returns at once, leaving whatever was already stored.
constexpr int Operator_Text_Length = 80;

std::string i2(int v) { return core::fmt_int(v, 2); }

// The sign of Jbt plays no part here: -10 counts as magnetic just as 10 does.
bool magnetic_jbt(int jbt) {
    const int a = std::abs(jbt);
    return a == 1 || a == 5 || a == 10 || a == 15;
}

// With f = -1 this turns a rotation into its negative, and with f = 0 it gives the zero matrix.
// Callers pass time inversion times determinant, or the sign of a rotation code.
Mat3<int> scaled(const Mat3<int>& r, int f) {
    Mat3<int> m = r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m(i, j) = f * r(i, j);
    return m;
}

// An operator in reduced form. The matrix itself is not kept: abs(code) - 1 is its place in
// Standard_Rotations and a negative code means that matrix negated.
struct Work_Entry {
    int code = 0;
    core::Vec3<float> t{};
};

}  // namespace

// Phase is counted from 1. Jbt, Isy and, for Isy 0, the phase's group must be filled in
// beforehand, and earlier phases must have been read because their MagMat values set the basis
// function offset. Limit caps the magnetic and displacement matrices per operator.
void Read_Pcr_Magnetic_Symmetry(Engine_Job& job, int phase, std::string_view symbol, int limit) {
    Engine_State& st = job.state;
    const Run_Header& h = st.kept.header;
    const std::size_t k = static_cast<std::size_t>(phase - 1);
    Phase_Control& pc = st.r.phase[k];
    Phase_Kept& pk = st.kept.phase[k];
    Phase_Symmetry& ps = st.r.symmetry[k];
    Phase_Globals& glob = st.r.phase_globals;
    symmetry::Space_Group_Data& group = st.kept.structure[k].Group;
    // This is a reference to shared state, so the count and vectors set below outlive the call and
    // replace those of the phase read before.
    symmetry::Lattice_State& lat = symmetry::lattice_state();
    core::Line_Reader_State& lr = core::line_reader_state();
    Pcr_Lines in(h.Echo_Unit);
    const bool magnetic = magnetic_jbt(pc.Jbt);
    const bool displacive = std::abs(pc.Jbt) == 15;
    // The matrix arrays below hold NMAGM entries, so a larger limit from the caller must not get
    // through to the count checks.
    limit = std::clamp(limit, 0, NMAGM);

    // 1. Entry.
    lat.Lattice_Translation_Count = 1;
    const bool symbol_mode = pc.Isy == 0;
    bool basis_mode = false, complex_basis = false;
    int s_offset = 0, n_ops = 0, nsym_read = 0;
    std::vector<std::string> texts;
    bool hexagonal = false;
    if (symbol_mode) {
        // 2. The operators of the phase's group.
        pc.Laue = symmetry::Laue_Index_From_Text(std::string_view(group.Laue_Class).substr(0, 5));
        // Cen is used as a factor in the multipliers, so a group without a centre must give 1, not
        // 0.
        pc.Cen = group.Centre_Kind <= 0 ? 1 : group.Centre_Kind;
        // Bounded by the stored operators as well, so that the loop cannot index past the end of
        // the group's list.
        n_ops = std::min(group.General_Multiplicity, static_cast<int>(group.Operators.size()));
        // The lattice is the group's own: a setting on rhombohedral axes has
        // the letter R in its symbol and a primitive lattice.
        lat.Lattice_Translation_Count = std::max(1, std::min(group.Centring_Count, symmetry::Max_Lattice_Translations));
        for (int c = 0; c < lat.Lattice_Translation_Count; ++c)
            lat.Lattice_Translations[static_cast<std::size_t>(c)] =
                static_cast<std::size_t>(c) < group.Centring_Vectors.size() ? group.Centring_Vectors[c]
                                                                            : core::Vec3<float>{};
        const int L = lat.Lattice_Translation_Count;
        // The multiplier counts both lattice translations and the centre: with 2 translations and
        // Cen 2 it is 4, and its square is 16.
        pk.Centring_Multiplier = L * pc.Cen;
        pc.Centring_Multiplier_Sq = (L * pc.Cen) * (L * pc.Cen);
        hexagonal = group.Hexagonal;
    } else {
        // 3. The head line and its checks.
        if (displacive && pc.Isy == -2) {
            // Its head line has no count of basis functions, and its
            // displacement matrices would never be read.
            Pcr_Lines::fail({" A displacive phase (Jbt" + i3(pc.Jbt) +
                                 ") cannot give its symmetry by basis functions (Isy -2). Phase: " + i3(phase),
                             at_line(lr.Line_Counter)});
            return;
        }
        // The order of the integers differs between layouts: a displacive head has DepMat before
        // MagMat, while a basis function head has MagMat before N_Bas.
        if (displacive) {
            if (!in.signature("iiiii", {&nsym_read, &pc.Cen, &pc.Laue, &pc.DepMat, &pc.MagMat})) return;
        } else if (pc.Isy == -2) {
            if (!in.signature("iiiii", {&nsym_read, &pc.Cen, &pc.Laue, &pc.MagMat, &pc.N_Bas})) return;
            if (pc.N_Bas > NBASIS) {
                Pcr_Lines::fail({" Number of basis functions:" + i4(pc.N_Bas) + ": it must be 0 to" + i4(NBASIS) +
                                     ". Phase: " + i3(phase),
                                 at_line(lr.Line_Counter)});
                return;
            }
            // The flags line is read with twelve places whatever N_Bas is, and just the first
            // N_Bas values are kept.
            std::array<int, NBASIS> flags{};
            if (!in.signature("iiiiiiiiiiii", {&flags[0], &flags[1], &flags[2], &flags[3], &flags[4], &flags[5],
                                                &flags[6], &flags[7], &flags[8], &flags[9], &flags[10], &flags[11]}))
                return;
            for (int i = 0; i < std::max(pc.N_Bas, 0); ++i) ps.Basis_Imag_Flags[i] = flags[i];
        } else {
            if (!in.signature("iiii", {&nsym_read, &pc.Cen, &pc.Laue, &pc.MagMat})) return;
        }
        const int head_line = lr.Line_Counter;
        // The text table has N_EQ entries and is indexed by operator number, so the count must be
        // checked before anything is read into it.
        if (nsym_read < 0 || nsym_read > N_EQ) {
            Pcr_Lines::fail({" Number of symmetry operators:" + i4(nsym_read) + ": it must be 0 to" + i4(N_EQ) +
                                 ". Phase: " + i3(phase),
                             at_line(head_line)});
            return;
        }
        // A Shubnikov operator carries exactly one magnetic matrix, so the value from the head
        // line is overridden. This has to come before the reset for phases that are not magnetic,
        // which sets it back to 0.
        if (pc.Isy == 2) pc.MagMat = 1;
        // Isy -2 in a phase that is not magnetic does not count as basis mode: its operator lines
        // are read with no basis function lines after them.
        basis_mode = pc.Isy == -2 && magnetic;
        if (basis_mode) {
            // In basis mode the sign of MagMat is a flag and its size is the number of
            // representations: -2 means two representations, each with a real and an imaginary
            // line.
            complex_basis = pc.MagMat < 0;
            // Representations of all phases share one numbering. If the earlier phases have MagMat
            // 2 and -1, the offset is 3; a phase with -2 then uses places 3 and 4 and brings the
            // total to 5.
            for (int q = 0; q < phase - 1; ++q) s_offset += std::abs(st.r.phase[static_cast<std::size_t>(q)].MagMat);
            glob.Irreps_Total = s_offset + std::abs(pc.MagMat);
            if (glob.Irreps_Total > NIREPS) {
                Pcr_Lines::fail({" Too many irreducible representations. Phase: " + i3(phase)});
                return;
            }
        }
        // Counts that do not apply to this Jbt are cleared, so a stray number in the head line
        // cannot make later loops expect matrices.
        if (!magnetic) pc.MagMat = 0;
        if (!displacive) pc.DepMat = 0;
        if (pc.MagMat > limit) {
            Pcr_Lines::fail({" Too many magnetic rotation matrices in phase " + i2(phase)});
            return;
        }
        if (pc.DepMat > limit) {
            Pcr_Lines::fail({" Too many atomic shifts rotation matrices in phase " + i2(phase)});
            return;
        }
        pc.Nsym = nsym_read;
        n_ops = nsym_read;
        int L = 1;
        // For Isy 2 a centring count above 1 that the phase already holds wins over the symbol.
        // Just the count is set here; the vectors are those already in the shared state.
        if (pc.Isy == 2 && pk.Centring_Count > 1) {
            L = std::min(pk.Centring_Count, symmetry::Max_Lattice_Translations);
            lat.Lattice_Translation_Count = L;
        } else {
            symmetry::Lattice_Centring_From_Symbol(symbol);
            L = lat.Lattice_Translation_Count;
        }
        // Without magnetic matrices the centre and the lattice both go into the multiplier, and
        // the translation count returns to 1, which switches off the repeat test below. With them
        // the centre is left out. For L = 4 and Cen = 2 the multiplier is 8 in the first case and
        // 4 in the second.
        if (pc.MagMat == 0) {
            pk.Centring_Multiplier = L * pc.Cen;
            pc.Centring_Multiplier_Sq = (L * pc.Cen) * (L * pc.Cen);
            lat.Lattice_Translation_Count = 1;
        } else {
            pk.Centring_Multiplier = L;
            pc.Centring_Multiplier_Sq = L * L;
        }
        hexagonal = pc.Laue >= 8 && pc.Laue <= 12;
        texts.assign(N_EQ, std::string(Operator_Text_Length, ' '));
        if (basis_mode) {
            // Cleared in full for this phase, so places no line fills stay at zero.
            ps.Basis_Real.assign(Phase_Symmetry::basis_size, 0.0f);
            ps.Basis_Imag.assign(Phase_Symmetry::basis_size, 0.0f);
        }
    }
    symmetry::Set_Current_Hexagonal(hexagonal);
    // The crystal operators are looked up within the codes of their own axes, 25 to 36 for
    // hexagonal and 1 to 24 otherwise. Magnetic and displacement matrices are searched over 1 to
    // 36 instead.
    const int lo = hexagonal ? 25 : 1, hi = hexagonal ? 36 : 24;
    bool generators = false;
    // A one-way switch shared by all operators of the phase: it starts true, and the first third
    // word without moment letters turns it off for the rest.
    bool third_is_matrix = true;
    int sym_lines = 0;
    std::vector<Work_Entry> list;
    list.reserve(N_EQ);
    std::array<Mat3<int>, NMAGM> mag{}, dep{};
    std::string line;

    // A symmetry line: "!" lines read past; the one found is stored.
    auto end_of_file = [&] {
        in.flush();
        lr.Status = -1;
        lr.Message_Count = 1;
        lr.Message_Lines[0] = " => End of the control file inside the symmetry of phase " + i2(phase) +
                              ", after line " + std::to_string(lr.Line_Counter);
    };
    // Lines are counted apart from the size of the vector, which may still be longer from earlier
    // use and is cut to the count at the end. Returns false, with the error already reported, once
    // MAX_SYM_LINES is reached.
    auto store = [&](const std::string& l) -> bool {
        if (sym_lines >= MAX_SYM_LINES) {
            in.flush();
            Pcr_Lines::fail({" Too many symmetry lines in phase " + i2(phase) + ": at most" + core::fmt_int(MAX_SYM_LINES, 5),
                             at_line(lr.Line_Counter)});
            return false;
        }
        ++sym_lines;
        if (pc.Sym_Lines.size() < static_cast<std::size_t>(sym_lines)) pc.Sym_Lines.resize(sym_lines);
        pc.Sym_Lines[static_cast<std::size_t>(sym_lines - 1)] = l.substr(0, Sym_Line_Length);
        return true;
    };
    // Records until one does not begin with "!"; shift: leading blanks removed.
    auto next_line = [&](bool shift, bool store_comments) -> int {
        for (;;) {
            if (!in.direct(line)) {
                end_of_file();
                return -1;
            }
            if (shift) line = left_adjusted(line);
            in.echo(line);
            const bool comment = !line.empty() && line[0] == '!';
            if (comment && store_comments && !store(line)) return 100;
            if (!comment) return 0;
        }
    };
    // Reads count matrices for operator w, one to a line, storing each line before it is decoded.
    // The matrices are overwritten by the next operator, so their codes must be taken in the same
    // turn of the loop; the phases go straight to the table.
    auto matrix_lines = [&](std::array<Mat3<int>, NMAGM>& m, std::vector<std::array<float, NMAGM>>& phases, int count,
                            int w, bool keep_comments) -> bool {
        for (int j = 0; j < count; ++j) {
            if (next_line(false, keep_comments) != 0) return false;
            if (!store(line)) return false;
            read_moment_op_and_value(line, m[j], phases[static_cast<std::size_t>(w)][j]);
        }
        return true;
    };

    // 4. The operators.
    for (int w = 0; w < n_ops; ++w) {
        Mat3<int> R{};
        core::Vec3<float> t{};
        if (symbol_mode) {
            R = group.Operators[static_cast<std::size_t>(w)].Rotation_Part;
            t = group.Operators[static_cast<std::size_t>(w)].Translation_Part;
        } else if (pc.Isy == 1) {
            if (!in.signature("iiifiiifiiif", {&R(0, 0), &R(0, 1), &R(0, 2), &t[0], &R(1, 0), &R(1, 1), &R(1, 2), &t[1],
                                               &R(2, 0), &R(2, 1), &R(2, 2), &t[2]}))
                return;
            // The matrix is written out as text because the group is later built from operator
            // texts, whichever layout the file used.
            std::string text(Operator_Text_Length, ' ');
            symmetry::Int_Sym_Op_To_Text(R, t, text);
            texts[static_cast<std::size_t>(w)] = text;
            auto matrix_rows = [&](std::array<Mat3<int>, NMAGM>& m, std::vector<std::array<float, NMAGM>>& ph,
                                   int count) -> bool {
                for (int j = 0; j < count; ++j) {
                    Mat3<int>& a = m[j];
                    if (!in.signature("IIIIIIIIIF", {&a(0, 0), &a(0, 1), &a(0, 2), &a(1, 0), &a(1, 1), &a(1, 2), &a(2, 0),
                                                     &a(2, 1), &a(2, 2), &ph[static_cast<std::size_t>(w)][j]}))
                        return false;
                }
                return true;
            };
            // Displacement matrices come before magnetic ones in the file, so these two reads
            // cannot be swapped.
            if (displacive && !matrix_rows(dep, ps.Dep_Matrix_Phase, pc.DepMat)) return;
            if (magnetic && !matrix_rows(mag, ps.Mag_Matrix_Phase, pc.MagMat)) return;
        } else {
            // 4.2 The symmetry line.
            if (next_line(true, false) != 0) return;
            if (!store(line)) return;
            // Just the first operator line is tested, and either all upper or all lower case is
            // accepted. The choice decides whether the group is built from generators or from the
            // operators as listed.
            if (w == 0 && (line.compare(0, 3, "GEN") == 0 || line.compare(0, 3, "gen") == 0)) generators = true;
            if (pc.Isy == 2) {
                // 4.3 A Shubnikov operator.
                std::string cut = line;
                // Text after a "!" is cut off so that a trailing remark does not add to the word
                // count tested below.
                if (std::size_t b = cut.find('!'); b != std::string::npos && b > 0) cut.resize(b);
                std::array<std::string, 10> words;
                for (auto& wd : words) wd.assign(40, ' ');
                int count = 0;
                core::Split_Words_Quoted(cut, words, count);
                // The first word is not used. The second holds the operator; the third, if
                // present, holds the time inversion or the moment matrix.
                if (count < 2 || count > 4) {
                    in.flush();
                    Pcr_Lines::fail({" Error in Shubnikov operator: " + trimmed(cut) + ", for phase: " + i2(phase)});
                    return;
                }
                auto tau_error = [&](const std::string& word) {
                    in.flush();
                    Pcr_Lines::fail({" Error Reading the time inversion part of the operator: " + trimmed(word) +
                                     "  for phase: " + i2(phase)});
                };
                const std::string w2 = trimmed(words[1]);
                if (count == 2) {
                    // With two words the time inversion follows the last comma: "x,-y,z,1" splits
                    // into the operator "x,-y,z" and tau = 1.
                    const std::size_t comma = w2.rfind(',');
                    const std::string op = comma == std::string::npos ? w2 : w2.substr(0, comma);
                    texts[static_cast<std::size_t>(w)] = op.substr(0, Operator_Text_Length);
                    symmetry::Read_Sym_Op_Text(op, 1, R, &t);
                    int tau = 0;
                    if (comma == std::string::npos || !list_read(std::string_view(w2).substr(comma + 1), {&tau})) {
                        tau_error(w2);
                        return;
                    }
                    // A moment is an axial vector, so its matrix is the rotation times its
                    // determinant times the time inversion. For "x,-y,z,1" the determinant is -1,
                    // which gives the diagonal -1, 1, -1.
                    mag[0] = scaled(R, tau * core::Determinant_Int_3x3(R));
                } else {
                    texts[static_cast<std::size_t>(w)] = w2.substr(0, Operator_Text_Length);
                    symmetry::Read_Sym_Op_Text(w2, 1, R, &t);
                    const std::string w3 = trimmed(words[2]);
                    if (third_is_matrix && w3.find_first_of("uU") == std::string::npos &&
                        w3.find("mx") == std::string::npos && w3.find("MX") == std::string::npos)
                        third_is_matrix = false;
                    if (third_is_matrix) {
                        std::string m = w3;
                        // Moment letters are rewritten as u, v, w: "-mx,my,-mz" loses its m's and
                        // becomes "-u,v,-w". A word that already has a u is passed on as it is.
                        if (w3.find_first_of("uU") == std::string::npos) {
                            for (char& c : m) {
                                if (c == 'm' || c == 'M') c = ' ';
                                else if (c == 'x' || c == 'X') c = 'u';
                                else if (c == 'y' || c == 'Y') c = 'v';
                                else if (c == 'z' || c == 'Z') c = 'w';
                            }
                            m.erase(std::remove(m.begin(), m.end(), ' '), m.end());
                        }
                        // The parser expects a phase value after the matrix, so a zero is added
                        // and the value it returns is dropped; the stored phase is set to zero
                        // below.
                        m += ",0.0";
                        float unused = 0.0f;
                        read_moment_op_and_value(m, mag[0], unused);
                    } else {
                        int tau = 0;
                        if (!list_read(w3, {&tau})) {
                            tau_error(w3);
                            return;
                        }
                        mag[0] = scaled(R, tau * core::Determinant_Int_3x3(R));
                    }
                }
                ps.Mag_Matrix_Phase[static_cast<std::size_t>(w)][0] = 0.0f;
            } else {
                // The first five characters are a label: the text starts at index 5, which is
                // column 6 for the parser, as it counts from 1. A shorter line gives an empty
                // text.
                texts[static_cast<std::size_t>(w)] = line.size() > 5 ? line.substr(5, Operator_Text_Length) : std::string();
                symmetry::Read_Sym_Op_Text(line, 6, R, &t);
                if (basis_mode) {
                    // 4.4 The basis functions of each representation.
                    const int nbas = std::max(pc.N_Bas, 0);
                    for (int j = 0; j < std::abs(pc.MagMat); ++j) {
                        // For each representation the real line is followed at once by its
                        // imaginary line, not by the real line of the next one.
                        for (int part = 0; part < (complex_basis ? 2 : 1); ++part) {
                            if (next_line(false, false) != 0) return;
                            if (!store(line)) return;
                            std::vector<float> v(static_cast<std::size_t>(3 * nbas));
                            const std::string rest = line.size() > 4 ? line.substr(4) : std::string();
                            if (nbas > 0 && !list_read_array(rest, v.data(), 3 * nbas)) {
                                in.flush();
                                Pcr_Lines::fail({std::string(part == 0 ? " Error Reading BASR!" : " Error Reading BASI!") +
                                                 " ...less Basis Functions than asked. Phase: " + i2(phase)});
                                return;
                            }
                            std::vector<float>& dst = part == 0 ? ps.Basis_Real : ps.Basis_Imag;
                            // Values come as three components per function, one function after
                            // another. With two functions, the values 1 to 6 put 4, 5, 6 into the
                            // second. The offset keeps the place separate from those of earlier
                            // phases.
                            for (int kk = 0; kk < nbas; ++kk)
                                for (int i = 0; i < 3; ++i)
                                    dst[Phase_Symmetry::basis_index(i, kk, s_offset + j, w)] =
                                        v[static_cast<std::size_t>(3 * kk + i)];
                        }
                    }
                } else {
                    // 4.5 Displacement lines (comments stored), magnetic lines.
                    if (displacive && !matrix_lines(dep, ps.Dep_Matrix_Phase, pc.DepMat, w, true)) return;
                    if (magnetic && !matrix_lines(mag, ps.Mag_Matrix_Phase, pc.MagMat, w, false)) return;
                }
            }
            in.flush();
        }

        // 4.6 The code and the working list.
        int code = 0;
        symmetry::Standard_Rotation_Index(R, lo, hi, code);
        bool duplicate = false;
        const int L = lat.Lattice_Translation_Count;
        // An operator repeats an earlier one if both have the same code and their translations
        // differ by a centring vector. The scan starts at vector 1, so a centring count of 1
        // leaves nothing to test.
        if (L != 1 && !list.empty()) {
            for (auto e = list.rbegin(); e != list.rend() && !duplicate; ++e) {
                if (e->code != code) continue;
                for (int c = 1; c < L && !duplicate; ++c) {
                    float sum = 0.0f;
                    for (int i = 0; i < 3; ++i) {
                        float uu = e->t[i] + lat.Lattice_Translations[static_cast<std::size_t>(c)][i];
                        // The sum is brought back into the cell by one subtraction, which is
                        // enough when both terms lie in 0 to 1. An entry at (0.5, 0, 0.5) plus
                        // (0.5, 0.5, 0.5) becomes (0, 0.5, 0), and a new operator there with the
                        // same code is a repeat.
                        if (uu >= 1.0f) uu -= 1.0f;
                        sum += std::fabs(uu - t[i]);
                    }
                    duplicate = sum < 0.0001f;
                }
            }
        }
        // Shubnikov operators are all kept, since two that differ by a centring vector may carry
        // different time inversions. Their places in the list then still match w, under which
        // their magnetic matrices are stored.
        if (!duplicate || pc.Isy == 2) {
            // Just the operators of the stored group can get here, because a count from the file
            // was already held to N_EQ. The extra ones are left out with a warning and reading
            // goes on.
            if (static_cast<int>(list.size()) >= N_EQ) {
                Write_Message(" Warning!!, symmetry op. are possibly wrong!");
                Write_Message(" Please, supply your own symmetry operators");
                continue;
            }
            list.push_back({code, t});
        }
        // 4.7 The codes of the matrices.
        if (!symbol_mode) {
            if (displacive)
                for (int j = 0; j < pc.DepMat; ++j) {
                    symmetry::Standard_Rotation_Index(dep[j], 1, 36, ps.Dep_Matrix_Code[static_cast<std::size_t>(w)][j]);
                    // A displacement matrix without a standard code is passed over without a
                    // message; clearing the error keeps it from being reported against a magnetic
                    // matrix below.
                    symmetry::Clear_Symmetry_Error();
                }
            // Basis functions take the place of matrices, so in basis mode there is nothing to
            // code and a MagMat of either sign is left alone.
            if (magnetic && !basis_mode)
                for (int j = 0; j < pc.MagMat; ++j) {
                    symmetry::Standard_Rotation_Index(mag[j], 1, 36, ps.Mag_Matrix_Code[static_cast<std::size_t>(w)][j]);
                    // A magnetic matrix that is not in the table gives a message but does not stop
                    // the reading.
                    if (symmetry::Symmetry_Error()) {
                        Write_Message(symmetry::Symmetry_Error_Message());
                        symmetry::Clear_Symmetry_Error();
                    }
                }
        }
    }

    // 5. The group from the operator texts.
    if (!symbol_mode) {
        // The group is built from the operators as read, nsym_read of them, not from the reduced
        // list. This replaces the contents of the phase's stored group.
        symmetry::Set_SpaceGroup(symbol, group, std::span<const std::string>(texts), nsym_read,
                                 generators ? "GEN" : "FIX");
        if (!generators) pk.User_Operators_Fixed = 1;
    }
    // 6, 7. The stored lines and the reduced list.
    pc.Sym_Line_Count = sym_lines;
    pc.Sym_Lines.resize(static_cast<std::size_t>(sym_lines));
    int n = 0;
    for (const Work_Entry& e : list) {
        // With Cen 2 the centre supplies the negated partners, so codes 1, 5, -1, -5 are stored as
        // 1, 5. Operators given in the file are not thinned out in this way.
        if (symbol_mode && pc.Cen == 2 && e.code < 0) continue;
        ps.Operator_Code[static_cast<std::size_t>(n)] = e.code;
        ps.Operator_Translation[static_cast<std::size_t>(n)] = {e.t[0], e.t[1], e.t[2]};
        ++n;
    }
    // From here Nsym is the length of the reduced list, which can be shorter than the count in the
    // head line.
    pc.Nsym = n;

    // 8. Time reversal with the crystal group.
    if ((std::abs(pc.Jbt) == 10 || std::abs(pc.Jbt) == 15) && symbol_mode && pc.Time_Reversal_Given == 1) {
        pc.MagMat = 1;
        std::array<int, 25> v{};
        if (!in.signature("iiiiiiiiiiiiiiiiiiiiiiiii",
                          {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12],
                           &v[13], &v[14], &v[15], &v[16], &v[17], &v[18], &v[19], &v[20], &v[21], &v[22], &v[23],
                           &v[24]}))
            return;
        // With a centre one more symbol is needed, placed just after those of the n operators: for
        // n = 4 the fifth value belongs to the centre.
        const int c = pc.Cen != 1 ? n + 1 : n;
        bool zero = false;
        for (int i = 0; i < c; ++i) {
            // The line supplies 25 values. Places beyond them are set to 0, which the test below
            // refuses just like a missing symbol.
            ps.Time_Reversal[static_cast<std::size_t>(i)] = i < 25 ? v[static_cast<std::size_t>(i)] : 0;
            zero = zero || ps.Time_Reversal[static_cast<std::size_t>(i)] == 0;
        }
        if (zero) {
            Pcr_Lines::fail({" Error Reading time reversal symbols! ...please provide +1 or -1 for the first " + i2(c) +
                             " symmetry operators"});
            return;
        }
        for (int i = 0; i < n; ++i) {
            const int code = ps.Operator_Code[static_cast<std::size_t>(i)];
            Mat3<int> R{};
            // The matrix is rebuilt from its code just to get the determinant. Code 0 leaves a
            // zero matrix, and the magnetic code then also comes out as 0.
            if (code != 0) R = scaled(symmetry::Standard_Rotations[static_cast<std::size_t>(std::abs(code) - 1)], code > 0 ? 1 : -1);
            int m = code * ps.Time_Reversal[static_cast<std::size_t>(i)];
            // The same axial rule as above, applied to codes: code -3 with time reversal -1 gives
            // 3, and a determinant of -1 turns it back to -3.
            if (core::Determinant_Int_3x3(R) < 0) m = -m;
            ps.Mag_Matrix_Code[static_cast<std::size_t>(i)][0] = m;
            ps.Mag_Matrix_Phase[static_cast<std::size_t>(i)][0] = 0.0f;
        }
        // When the centre reverses time, the operators combined with it get the opposite magnetic
        // codes in places n to 2n - 1: with n = 4, a code 5 at place 1 puts -5 at place 5. For a
        // centre with +1 these places are not written here.
        if (pc.Cen != 1 && ps.Time_Reversal[static_cast<std::size_t>(n)] == -1)
            for (int i = 0; i < n; ++i) {
                ps.Mag_Matrix_Code[static_cast<std::size_t>(n + i)][0] = -ps.Mag_Matrix_Code[static_cast<std::size_t>(i)][0];
                ps.Mag_Matrix_Phase[static_cast<std::size_t>(n + i)][0] = 0.0f;
            }
    }
    in.flush();
}

}  // namespace kestrel::engine
