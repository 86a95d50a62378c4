// SPDX-License-Identifier: GPL-3.0-or-later
// The input file of the outside crystal-drawing programs (".sch"): the
// phase's title, cell, symmetry and atom positions with fixed drawing
// settings, in the dialect of STRUPLO (Jvi 1) or Schakal (Jvi 2).
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "../setup/setup_output.hpp"
#include "structure_files1.hpp"

namespace kestrel::engine {

namespace {

using namespace structure_files;
using setup_out::put;
using setup_out::records;

// Schakal's name of an atom: its element part and its number part, from the
// first four characters of the label.
std::pair<std::string, std::string> schakal_name(const std::string& label) {
    // Padding to four characters makes c[1] to c[3] exist for short labels. "O12" splits into "O"
    // and "12", "Fe1" into "Fe" and "1"; "Na", with no digit in the second or third place, gets
    // the number 1.
    const std::string c = Padded(label, 4);
    auto digit = [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)) != 0; };
    if (digit(c[1])) return {c.substr(0, 1), c.substr(1, 3)};
    if (digit(c[2])) return {c.substr(0, 2), c.substr(2, 2)};
    return {c.substr(0, 2), " 1"};
}

}  // namespace

void Write_Sch_File(Engine_Job& job, int k) {
    const Engine_State& st = job.state;
    if (k < 1 || k > NPHT) return;
    const Phase_Control& pc = st.r.phase[static_cast<std::size_t>(k - 1)];
    // Cleared first, so that the flag tested after the opening tells of this opening and not of an
    // earlier step.
    engine_session().error.clear();
    Open_Job_File(15, 0, k);
    if (engine_session().error.Engine_Error_Flag) {
        Stop_Warning_Box(engine_session().error.Engine_Error_Message, 1);
        return;
    }
    // Padding before the cut gives a title of exactly 70 columns, however short the name is.
    const std::string name = Padded(pc.Phase_Name, 164).substr(0, 70);
    const std::string sg = Padded(pc.Space_Group_Symbol, 20);
    // The cell is taken from the first pattern, whatever other patterns the phase contributes to.
    const auto& cell = st.r.phase_pattern[0][static_cast<std::size_t>(k - 1)].Cell_Parameters;
    const std::string cell_line =
        records("(a,6f10.4)", "CELL ", cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]).at(0);
    const Atom_Range range = Phase_Atoms(st, k, Atoms_Before(st, k));

    // The lattice letter: the first character that is neither a blank nor
    // "-", in upper case; only P A B C I R F are known (others count as P).
    char letter = ' ';
    // "F m -3 m" gives F, and a symbol with a leading minus such as "-P 1" gives P. A blank symbol
    // leaves the letter blank.
    for (char ch : sg)
        if (ch != ' ' && ch != '-') {
            letter = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            break;
        }
    // find returns npos for an unknown letter, which becomes -1 as an int and 0 after the
    // addition. P gives 1 and F gives 7, the numbers the switch below uses.
    const int code = static_cast<int>(std::string_view("PABCIRF").find(letter)) + 1;  // 0: unknown

    const int unit = Sch_Unit;
    // A Jvi other than 1 or 2 matches neither branch, so the file is opened and closed without a
    // record.
    if (pc.Jvi == 1) {
        put(unit, "TITL " + name);
        put(unit, "Remark: " + sg);
        put(unit, cell_line);
        for (int a = range.first; a < range.last; ++a) {
            const Atom_Entry& at = st.r.atoms[static_cast<std::size_t>(a)];
            put(unit, records("(a,1x,a6,1x,3f10.5)", "ATOM", Padded(at.Atom, 6), at.Atom_Value[0], at.Atom_Value[1],
                              at.Atom_Value[2]));
        }
        const symmetry::Space_Group_Data& g = st.kept.structure[static_cast<std::size_t>(k - 1)].Group;
        // Nsym is limited by the operators really stored, so the loop cannot run past the list.
        const int nsym = std::min(pc.Nsym, static_cast<int>(g.Operators.size()));
        for (int i = 0; i < nsym; ++i) {
            const symmetry::Sym_Op& op = g.Operators[static_cast<std::size_t>(i)];
            const auto& R = op.Rotation_Part;
            const auto& t = op.Translation_Part;
            // Each row is written as its translation followed by its three rotation elements: a
            // first row 1/2 - x comes out as 0.500000 -1 0 0.
            put(unit, records("(a,3(f12.6,3i4))", "SYMM ", t[0], R(0, 0), R(0, 1), R(0, 2), t[1], R(1, 0), R(1, 1),
                              R(1, 2), t[2], R(2, 0), R(2, 1), R(2, 2)));
        }
        // Cen = 2 marks a centre at the origin, which the operators above leave out. 1-X is -X
        // moved by one cell, so x = 0.3 gives 0.7, inside the cell again.
        if (pc.Cen == 2) put(unit, "DUPL  1-X,1-Y,1-Z");
        // A primitive or unknown lattice (codes 1 and 0) needs no copies. The other letters get
        // one line for each lattice point besides the origin: one for A, B, C and I, two for R and
        // three for F.
        switch (code) {
            case 2: put(unit, "DUPL X, 1/2+Y, 1/2+Z    "); break;
            case 3: put(unit, "DUPL 1/2+X, Y, 1/2+Z    "); break;
            case 4: put(unit, "DUPL 1/2+X, 1/2+Y, Z    "); break;
            case 5: put(unit, "DUPL 1/2+X, 1/2+Y, 1/2+Z"); break;
            case 6:
                // These are the centring points of a rhombohedral lattice on hexagonal axes,
                // obverse setting.
                put(unit, "DUPL 1/3+X, 2/3+Y, 2/3+Z");
                put(unit, "DUPL 2/3+X, 1/3+Y, 1/3+Z");
                break;
            case 7:
                put(unit, "DUPL X, 1/2+Y, 1/2+Z    ");
                put(unit, "DUPL 1/2+X, Y, 1/2+Z    ");
                put(unit, "DUPL 1/2+X, 1/2+Y, Z    ");
                break;
            default: break;
        }
        put(unit, "BOX    0.05  0.05  0.05");
        put(unit, "ADD");
        put(unit, "END");
    } else if (pc.Jvi == 2) {
        // The letter is written as found in the symbol, even when it is not one of the known ones.
        put(unit, "TITL " + name + "   " + std::string(1, letter));
        put(unit, cell_line);
        put(unit, "SPGR " + sg);
        // These settings are constants and do not depend on the phase; the BZRR line carries a
        // note asking the user to put in the right value. The atoms follow after END in this
        // dialect, whereas in the other they come before it.
        for (const char* l : {"FORM 4", "VIEW 1 0 0", "XYZR  -0.2 1.2 -0.2 1.2 -0.20 1.20", "OCTA 90 10 2.1 0.1",
                              "TETR 109 10 1.7 0.36", "SHAD -1 ", "BZRR 3.25 !Put here the correct information",
                              "PARA 1 1 1 1 1 1 1 3.3", "END"})
            put(unit, l);
        for (int a = range.first; a < range.last; ++a) {
            const Atom_Entry& at = st.r.atoms[static_cast<std::size_t>(a)];
            const auto [element, number] = schakal_name(at.Atom);
            put(unit, records("(a,1x,a,3f10.5)", element, number, at.Atom_Value[0], at.Atom_Value[1],
                              at.Atom_Value[2]));
        }
    }
    // Both dialects and the empty case end here, so the unit is closed on each path on which the
    // opening succeeded.
    core::unit_close(unit);
}

}  // namespace kestrel::engine
