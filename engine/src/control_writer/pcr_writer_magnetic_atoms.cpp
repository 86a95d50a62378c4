// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer's block of the magnetic atom lines with form factors
// of a phase (Jbt 10): each atom with its codes, by its kind the magnetic
// parameters, the betas and the form-factor description (multipole and
// orbital models with their exponents and local frame, generic parameters,
// the harmonics of a "SASH" atom).
#include <cstdlib>

#include "pcr_writer_phase.hpp"

namespace kestrel::engine {

using namespace pcr_writer;

namespace {

// One line of values with its line of codes. The field first counts form-factor parameters from 1,
// not slots of the atom: parameter 1 is slot 19.
struct Model_Line {
    const char* header;  // nullptr: no header
    int first, count;
    const char* tail;    // nullptr: none
};

// The lines of each named form-factor model and the integers of its
// exponent line.
struct Model {
    // Compared with the atom's Typ for an exact match. The exponents field is both the number of
    // integers taken from the record and the repeat count of their format, so 6 gives "(6I3)".
    const char* type;
    std::vector<Model_Line> lines;
    const char* exponent_header;
    int exponents;
};

// Built on the first call and kept for the rest of the run, so the pointers the writer takes into
// it stay valid. Within a model the lines cover the parameters without gaps: those of "MULT" run 1
// to 7, 8 to 14, 15 to 21, 22 to 28 and 29 to 32.
const std::vector<Model>& models() {
    static const std::vector<Model> m = {
        {"MULT",
         {{"!   A(00+)   Zed(s1)    B(00+)   Zed(s2)    A(11-)    A(10+)    A(11+)   ", 1, 7, " <-Multipole"},
          {"!   Zed(1)    A(22-)    A(21-)    A(20+)    A(21+)    A(22+)    Zed(2)  ", 8, 7, nullptr},
          {"!   A(33-)    A(32-)    A(31-)    A(30+)    A(31+)    A(32+)    A(33+) ", 15, 7, nullptr},
          {"!   Zed(3)    A(44-)    A(43-)    A(42-)    A(41-)    A(40+)    A(41+) ", 22, 7, nullptr},
          {"!   A(42+)    A(43+)    A(44+)    Zed(4)", 29, 4, nullptr}},
         "! Exponents of Slater Functions (ns1,ns2,n1,n2,n3,n4):", 6},
        {"DIPO",
         {{"!     Occ     A(11+)    A(11-)  Phi(11-)    A(10+)  Phi(10+)      Zeff", 1, 7, " <- p-orbital"},
          {nullptr, 8, 7, nullptr}},
         "! Exponent(n) & Radial Model :", 2},
        {"QUAD",
         {{"!      Occ    A(22+)    A(22-)  Phi(22-)    A(21+)  Phi(21+)    A(21-)", 1, 7, " <- d-orbital"},
          {"! Phi(21-)    A(20+)  Phi(20+)      Zeff", 8, 4, nullptr}},
         "! Exponent(n) & Radial Model :", 2},
        {"HXAP",
         {{"!      Occ    A(33+)    A(33-)  Phi(33-)    A(32+)  Phi(32+)    A(32-)", 1, 7, " <- f-orbital"},
          {"! Phi(32-)    A(31+)  Phi(31+)    A(31-)  Phi(31-)    A(30+)  Phi(30+)", 8, 7, nullptr},
          {"!     Zeff", 15, 1, nullptr}},
         "! Exponent(n) & Radial Model :", 2},
        {"DISP",
         {{"!     Occ     A(11+)    A(11-)  Phi(11-)    A(10+)  Phi(10+)    A(00+) ", 1, 7, " <- sp-hybrid orbital"},
          {"! Phi(00+)   Zeff(p)   Zeff(s)", 8, 3, nullptr}},
         "! Exponents(np, ns) & Radial Model :", 3},
    };
    return m;
}

}  // namespace

// Writes the headings once, then each atom of the 1-based phase in stored order. The state is only
// read, but out.group_counter moves on with every atom of a named model and is not reset here, so
// the phases must be written in the order in which their form-factor records are stored.
void Write_Pcr_Magnetic_Atoms_Form_Factors(Engine_Job& job, Pcr_Writer_Context& out, int phase) {
    Engine_State& st = job.state;
    const Phase_Control& pc = st.r.phase[at(phase - 1)];
    const Phase_Atoms pa = atoms_of(st, phase);
    // The layer axis's coordinates, held as fractions after the set-up.
    const auto& m = out.coordinate_multiplier;
    out.write("(A,A)", {T("!Atom   Typ    Mag Vek      X         Y    "),
                        T("     Z       Biso      Occ    N_type  Spc/Fftype /Line below:Codes")});
    // These tests choose only the heading of the magnetic parameters, which come from slots 6 to
    // 12 in each case. The sign of Jbt is tested before Isy, so a negative Jbt keeps its own
    // heading even when Isy is -2.
    if (pc.Jbt < 0 && pc.Hel == 2)
        out.write("(A,A)", {T("!       Mr       Mi        Chi        Phi   "), T("   Theta   unused      MagPh  / Line below:Codes")});
    else if (pc.Jbt < 0)
        out.write("(A,A)", {T("!       Rm      Rphi   Rtheta        Im   "), T("    Rphi     Rtheta      MagPh  / Line below:Codes")});
    else if (pc.Isy == -2)
        out.write("(A,A)", {T("!       C1       C2        C3        C4   "), T("     C5        C6      MagPh  / Line below:Codes")});
    else
        out.write("(A,A)", {T("!       Rx       Ry        Rz        Ix   "), T("     Iy        Iz      MagPh  / Line below:Codes")});
    out.write("(A,A)", {T("!      beta11   beta22   beta33   beta12"), T("   beta13   beta23  / Line below:Codes")});
    for (int k = 0; k < pa.count; ++k) {
        const Atom_Entry& a = st.r.atoms[at(pa.first + k)];
        const auto& v = a.Atom_Value;
        const auto& c = a.Atom_Code;
        // Writes n values from the 1-based slot from, then their codes on a line of their own. The
        // tail goes after the values only, so a caller passing one needs a closing A in
        // values_format.
        auto group = [&](int from, int n, const char* values_format, const char* codes_format, const char* tail) {
            std::vector<core::Fmt_Value> x;
            for (int s = from; s < from + n; ++s) x.push_back(R(v[at(s - 1)]));
            if (tail) x.push_back(T(tail));
            out.write(values_format, x);
            x.clear();
            for (int s = from; s < from + n; ++s) x.push_back(R(c[at(s - 1)]));
            out.write(codes_format, x);
        };
        // The first five values are multiplied by the context's multipliers on the way out, which
        // leaves the stored atom untouched. The codes on the next line are not scaled.
        out.write("(A,1X,A,3X,I4,1X,I2,1X,5F10.5,2I5,2X,A)",
                  {T(padded(a.Atom, 6)), T(padded(a.Typ, 4)), I(a.Mag), I(a.Vek), R(v[0] * m[0]), R(v[1] * m[1]), R(v[2] * m[2]),
                   R(v[3] * m[3]), R(v[4] * m[4]), I(a.N_t), I(a.Spc), T(trimmed(a.Atom_Comment))});
        // The 22 blanks set the codes under the values: 6 + 1 + 4 + 3 + 4 + 1 + 2 + 1 characters
        // come before the first coordinate.
        out.write("(22X,5F10.2)", {R(c[0]), R(c[1]), R(c[2]), R(c[3]), R(c[4])});
        // N_t 3 passes both this test and the next one, so it gets the magnetic parameters from
        // slots 6 to 12 and then the betas from slots 13 to 18.
        if (a.N_t == 1 || a.N_t == 3) group(6, 7, "(2X,7F10.5,A)", "(2X,7F10.2)", " <-MagPar");
        if (a.N_t == 2 || a.N_t == 3) group(13, 6, "(2X,6F10.5,A)", "(2X,6F10.2)", " <-Betas");
        // The form factors of N_t 4, 5 and -5, as the reader takes them.
        if (a.N_t != 4 && a.N_t != 5 && a.N_t != -5) continue;
        // Form-factor parameter i is in slot 18 + i.
        auto ff = [&](int first, int n, const char* tail) {
            // Values, tail and codes go out in one write, so their order in this list must follow
            // the format. Seven values with a tail give "(7F10.5,A,/,7F10.2)"; without a tail both
            // the A and its text are left out.
            std::vector<core::Fmt_Value> x;
            for (int s = first; s < first + n; ++s) x.push_back(R(v[at(17 + s)]));
            if (tail) x.push_back(T(tail));
            for (int s = first; s < first + n; ++s) x.push_back(R(c[at(17 + s)]));
            const std::string nf = std::to_string(n);
            out.write("(" + nf + "F10.5," + (tail ? "A," : "") + "/," + nf + "F10.2)", x);
        };
        // Stays null when Typ matches no named model. The atom then gets the 14 generic parameters
        // in two rows, with no exponents and no local frame; "SASH" takes this way too.
        const Model* model = nullptr;
        for (const Model& md : models())
            if (a.Typ == md.type) model = &md;
        if (!model) {
            ff(1, 7, " <-FormFactor");
            ff(8, 7, nullptr);
        } else {
            for (const Model_Line& l : model->lines) {
                if (l.header) out.text(l.header);
                ff(l.first, l.count, l.tail);
            }
            const Magnetic_FF_Table& table = st.r.atom_tables.Magnetic_FF;
            // Records are matched to atoms by order alone, so the counter moves on for each
            // named-model atom, even when no record exists for it. Counting only the found ones
            // would shift the records of all later atoms.
            const int n = out.group_counter++;
            // A number beyond the stored count or the table size gives a default record instead of
            // a read outside the table, so the exponent and frame lines are still written and the
            // layout holds.
            const Magnetic_FF_Record r = n < table.Count && n < N_MAGNETIC_FF ? table.Records[at(n)] : Magnetic_FF_Record{};
            out.text(model->exponent_header);
            std::vector<core::Fmt_Value> e;
            for (int i = 0; i < model->exponents; ++i) e.push_back(I(r.Exponents[at(i)]));
            out.write("(" + std::to_string(model->exponents) + "I3)", e);
            // The local frame is given in one of two ways: as the kept text that names its atoms,
            // or as an angle with a rotation axis. Each has its own heading and a single line of
            // data.
            if (r.Frame_By_Atoms != 0) {
                out.text("! Ia  Ip   Atom1   Atom2   Atom3   Atom4  <-- Info to calculate local Cartesian frame");
                out.text(trimmed(r.Frame_Text));
            } else {
                out.text("! Angle and axis of rotation matrix to local orthogonal frame");
                out.write("(F8.4,2X,3F8.4)", {R(r.Angle), R(r.Axis[0]), R(r.Axis[1]), R(r.Axis[2])});
            }
        }
        // The harmonics record after the generic lines.
        if (a.Typ == "SASH") write_sash_record(st, out);
        // The betas of N_t 5 come last, after any harmonics record. They use slots 13 to 18, just
        // below the form-factor parameters that start at slot 19. N_t -5 has form factors but gets
        // no betas here.
        if (a.N_t == 5) {
            out.text("! Anisotropic displacement parameters (bet11, bet22, bet33, bet12, bet13, bet23)");
            group(13, 6, "(6F10.5,A)", "(6F10.2)", " <-Betas");
        }
    }
}

}  // namespace kestrel::engine
