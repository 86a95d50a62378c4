// SPDX-License-Identifier: GPL-3.0-or-later
// One scene file per magnetic domain of a phase: the magnetic structure as
// the domain sees it, its moments (and, when the domains carry translations,
// its positions) transformed by the domain's operator.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "kestrel/engine/job/held_outputs.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "../setup/setup_output.hpp"
#include "structure_files1.hpp"

namespace kestrel::engine {

namespace {

using namespace structure_files;
using setup_out::put;
using setup_out::records;

// Each component is a row of R times v, summed onto the zeros that r{} gives. There is no
// translation here, so the same helper serves moments, which take none, and positions, to which
// the caller adds one afterwards.
V3 rotate(const core::Mat3<int>& R, const V3& v) {
    V3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[static_cast<std::size_t>(i)] += static_cast<float>(R(i, j)) * v[static_cast<std::size_t>(j)];
    return r;
}

// The label width is the caller's choice: 6 for an atom's own label, 10 for a label that also
// carries a copy number.
std::string matom(const std::string& label, std::size_t width, const std::string& symbol, const V3& x,
                  const std::string& envelope) {
    return records("(a,a,2x,a4,2x,3f9.5,a)", "MATOM ", Padded(label, width), symbol, x[0], x[1], x[2],
                   "  SCALE 1.0 GROUP " + Trimmed(envelope))
        .at(0);
}

std::string skp(int vector, int mag, const V3& R, const V3& I, float phase, const std::string& attr) {
    return records("(a,i3,i3,3f9.5,2x,3f9.5,2x,f9.5,a)", "SKP         ", vector, mag, R[0], R[1], R[2], I[0], I[1],
                   I[2], phase, "  " + Trimmed(attr))
        .at(0);
}

}  // namespace

// Checks the phase and its 1-based domain record, gathers what all domains share (cell text, atom
// range, vector count), then writes one complete file per domain. An index below 1 or past the
// table means there is nothing to write.
void Write_Domain_Scenes(Engine_Job& job, int k) {
    const Engine_State& st = job.state;
    if (k < 1 || k > NPHT) return;
    const int index = st.kept.phase[static_cast<std::size_t>(k - 1)].Domain_Record_Index;
    if (index < 1 || index > static_cast<int>(st.kept.domain_records.size())) return;
    const Magnetic_Domain_Record& set = st.kept.domain_records[static_cast<std::size_t>(index - 1)];
    // The smallest of the stated count and both table lengths, so that d - 1 is a valid index in
    // each: a count of 4 with 3 rotations gives 3 files.
    const int n_dom = std::min({set.Domain_Count, static_cast<int>(set.Domain_Rotation.size()),
                                static_cast<int>(set.Domain_Translation.size())});
    if (set.Twin_Domains || n_dom <= 0) return;

    const Phase_Control& pc = st.r.phase[static_cast<std::size_t>(k - 1)];
    const Phase_Vectors& vec = st.r.vectors[static_cast<std::size_t>(k - 1)];
    const symmetry::Space_Group_Data& g = st.kept.structure[static_cast<std::size_t>(k - 1)].Group;
    const crystal::Crystal_Cell& cell = Phase_Cell(st, k);
    const auto& cp = st.r.phase_pattern[0][static_cast<std::size_t>(k - 1)].Cell_Parameters;
    const std::string sg = Padded(pc.Space_Group_Symbol, 20);
    const std::string t = Padded(pc.Cell_Comment, 80);
    const std::string tu = core::Upper_Case(t);
    // Keywords are sought in the upper-case copy, so any case matches, while the text itself is
    // cut from t and keeps its own case.
    const std::size_t hash = tu.find('#'), box = tu.find("BOX");
    const Atom_Range range = Phase_Atoms(st, k, Atoms_Before(st, k));
    const int lines = std::clamp(pc.Sym_Line_Count, 0, static_cast<int>(pc.Sym_Lines.size()));
    // The number of K lines: a negative Nvk counts as 0, and the marker "Y" halves it, so Nvk 4
    // gives 2 lines. The table size is the last limit.
    int count = std::max(pc.Nvk, 0);
    if (pc.Nvk_Sign_Marker == "Y") count /= 2;
    count = std::min(count, static_cast<int>(vec.Value.size()));

    for (int d = 1; d <= n_dom; ++d) {
        const core::Mat3<int>& Rd = set.Domain_Rotation[static_cast<std::size_t>(d - 1)];
        const V3 td = set.Domain_Translation[static_cast<std::size_t>(d - 1)];
        // Phase and domain number are both in the name, so files of one job stay distinct: phase
        // 2, domain 3 ends in "_ph2_dom3.qsc".
        const std::string name = Trimmed(engine_session().files.Control_Code) + "_ph" + std::to_string(k) + "_dom" +
                                 std::to_string(d) + ".qsc";
        int unit = 0;
        core::Find_Free_Unit(unit);
        // A file that cannot be opened loses only its own domain; the loop goes on with the next.
        if (unit < 0 || core::unit_open_staged(unit, Held_Output_Name(name)) != 0) continue;
        put(unit, records("(a,i2)", "!   FILE for Latticeview: Magnetic Domain #", d));
        put(unit, "!Title: " + Padded(pc.Phase_Name, 164));
        put(unit, "SPACEG " + sg);
        auto cell_line = [&](const std::string& text) {
            put(unit, records("(a,3f12.6,3f9.4,2x,a)", "CELL ", cp[0], cp[1], cp[2], cp[3], cp[4], cp[5], text));
        };
        if (box != std::string::npos) {
            const std::size_t start = hash == std::string::npos ? 0 : hash + 1;
            // With "#" at 0 and BOX at 18, start is 1 and 17 characters are taken. The comparison
            // must stay: the positions are unsigned, and a BOX before the "#" would make the
            // difference wrap round.
            cell_line(box > start ? t.substr(start, box - start) : std::string());
            put(unit, t.substr(box));
        } else {
            cell_line(hash != std::string::npos ? t.substr(hash + 1) : std::string(" DISPLAY MULTIPLE"));
            put(unit, "BOX   -0.15  1.15   -0.15  1.15    -0.15  1.15 ");
        }
        put(unit, " ");
        put(unit, "{");
        put(unit, "LATTICE " + sg.substr(0, 1));
        // Nvk 1 with the marker "Y" halves to 0, so count is tested as well and the block still
        // gets a K line, the zero vector.
        if (pc.Nvk != 0 && count > 0) {
            for (int i = 0; i < count; ++i) {
                const V3& kv = vec.Value[static_cast<std::size_t>(i)];
                put(unit, records("(a,3f10.5)", "K  ", kv[0], kv[1], kv[2]));
            }
        } else {
            put(unit, "K     0.00000   0.00000   0.00000");
        }
        // With Isy -2 the atom loop writes every symmetry copy itself, so the identity alone is
        // given here; the phase's operators would generate the copies twice.
        if (pc.Isy == -2 || lines == 0) {
            put(unit, "SYMM  x,y,z");
            put(unit, "MSYM  u,v,w,0.0");
        } else {
            for (int i = 0; i < lines; ++i) put(unit, Trimmed(pc.Sym_Lines[static_cast<std::size_t>(i)]));
        }
        std::string envelope;
        for (int a = range.first; a < range.last; ++a) {
            const Atom_Entry& at = st.r.atoms[static_cast<std::size_t>(a)];
            // Masking out bit 2 makes N_t 0 and 2 give 0, which are skipped, while 1 and 3 give 1
            // and are kept. Other Isy values write all atoms of the range.
            if (pc.Isy == -2 && (at.N_t & ~2) == 0) continue;
            V3 x{at.Atom_Value[0], at.Atom_Value[1], at.Atom_Value[2]};
            // Without given translations the atom stays in place and only its moment is turned.
            // Otherwise the rotation comes first and td is added to its result, with no reduction
            // into the cell.
            if (set.Domain_Translations_Given) {
                x = rotate(Rd, x);
                for (std::size_t c = 0; c < 3; ++c) x[c] += td[c];
            }
            const std::string text = Padded(at.Atom_Comment, 80);
            std::string attr;
            if (!Envelope_Of(text, envelope)) attr = Viewer_Attributes(text, {"BOND", "CONN"});
            const std::string symbol = Magnetic_Symbol(at.Typ);
            // The vector number written is at least 1: Vek 0 gives 1 and Vek -2 gives 2.
            const int vector = std::max(1, std::abs(at.Vek));
            const float magph = at.Atom_Value[11];
            if (pc.Isy == -2) {
                const int nsym = std::min({pc.Nsym, static_cast<int>(g.Operators.size()), N_EQ});
                for (int i = 0; i < nsym; ++i) {
                    const auto xi = symmetry::Apply_Sym_Op(g.Operators[static_cast<std::size_t>(i)], {x[0], x[1], x[2]});
                    // The i3 field pads the number, and stripping the blanks closes the label up:
                    // copy 2 of Fe1 becomes Fe1_2.
                    const std::string label = core::Strip_Blanks(Trimmed(at.Atom) + "_" + records("(i3)", i + 1).at(0));
                    V3 R, I;
                    Basis_Moment(st, k, at, i, R, I);
                    put(unit, matom(Trimmed(label), 10, symbol, {xi[0], xi[1], xi[2]}, envelope));
                    // The moment matrix number is fixed at 1 because the Isy -2 block holds a
                    // single MSYM line.
                    put(unit, skp(vector, 1, rotate(Rd, R), rotate(Rd, I), magph, attr));
                }
                continue;
            }
            V3 R{at.Atom_Value[5], at.Atom_Value[6], at.Atom_Value[7]};
            V3 I{at.Atom_Value[8], at.Atom_Value[9], at.Atom_Value[10]};
            // The stored values serve as components unless one of these forms applies; the helix
            // is tested first and so wins over Jbt -1.
            if (pc.Hel == 2) {
                Helix_Moment(at, cell, R, I);
            } else if (pc.Jbt == -1) {
                R = Spherical_Moment_Components(at.Atom_Value[5], at.Atom_Value[6], at.Atom_Value[7], cell);
                I = Spherical_Moment_Components(at.Atom_Value[8], at.Atom_Value[9], at.Atom_Value[10], cell);
            }
            put(unit, matom(at.Atom, 6, symbol, x, envelope));
            // The rotation is linear, so turning the real and imaginary parts separately turns the
            // whole moment, and the phase is passed on unchanged.
            put(unit, skp(vector, at.Mag, rotate(Rd, R), rotate(Rd, I), magph, attr));
        }
        put(unit, "}");
        core::unit_close(unit);
    }
}

}  // namespace kestrel::engine
