// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer's block of the crystal atom lines of a phase (Jbt 0,
// 2 and 6): each atom with its codes, its anisotropic displacement and
// form-factor parameters and the harmonics of a "SASH" atom; then the
// polarisation vectors and amplitudes of a symmetry-mode phase.
#include <cmath>
#include <cstdlib>

#include "pcr_writer_phase.hpp"

namespace kestrel::engine {

using namespace pcr_writer;

namespace pcr_writer {

// The form-factor lines of an atom whose |N_t| is 4 or 5 (slots 19-32) and,
// for a "SASH" atom, the next record of the job's harmonics table; then for
// N_t 5 the betas. Shared by the crystal and the free rigid-body atoms.
void write_form_factor_lines(Engine_State& st, Pcr_Writer_Context& out, const Atom_Entry& a) {
    const auto& v = a.Atom_Value;
    const auto& c = a.Atom_Code;
    auto seven = [&](int from) {
        std::vector<core::Fmt_Value> x;
        for (int s = from; s < from + 7; ++s) x.push_back(R(v[at(s - 1)]));
        for (int s = from; s < from + 7; ++s) x.push_back(R(c[at(s - 1)]));
        out.write("(7F10.4,/,7F10.2)", x);
    };
    out.text("! Form-factor refinable parameters");
    seven(19);
    seven(26);
    if (a.Typ == "SASH") write_sash_record(st, out);
    // The betas follow for N_t 5 (the reader takes none for -5).
    if (a.N_t == 5)
        out.write("(4X,5F9.5,F10.5,A,/,4X,5F9.2,F10.2)",
                  {R(v[12]), R(v[13]), R(v[14]), R(v[15]), R(v[16]), R(v[17]), T(" <- Betas 11,22,33,12,13,21"),
                   R(c[12]), R(c[13]), R(c[14]), R(c[15]), R(c[16]), R(c[17])});
}

void write_sash_record(Engine_State& st, Pcr_Writer_Context& out) {
    const Sash_Table& table = st.r.atom_tables.Sash;
    const int n = out.atom_counter++;
    if (n >= table.Count || n >= N_SASH) return;
    const Sash_Record& r = table.Records[at(n)];
    std::vector<core::Fmt_Value> x{T(r.Kind), I(r.Coefficients)};
    for (const auto& row : r.Local_Frame)
        for (float e : row) x.push_back(R(e));
    out.write("(A,I3,9F8.4)", x);
    // The terms line is there even without terms (a blank line would not be
    // read as one): one set of zeros then. All twelve terms go on the one
    // line the reader takes.
    const int terms = std::clamp(r.Coefficients, 1, N_SASH_TERMS);
    const bool ylmp = trimmed(r.Kind) == "ylmp";
    if (!ylmp && trimmed(r.Kind) != "klj") return;
    std::vector<core::Fmt_Value> t;
    for (int i = 0; i < terms; ++i)
        for (int j = 0; j < (ylmp ? 3 : 2); ++j) t.push_back(I(r.Terms[at(i)][at(j)]));
    out.write(ylmp ? "(12(1X,3I3))" : "(12(2X,2I3))", t);
}

}  // namespace pcr_writer

namespace {

// The A_MODES line of a phase's mode flags F(1..N).
void write_mode_selection(Pcr_Writer_Context& out, const Phase_Modes& pm) {
    const int n = std::clamp(pm.Amplitude_Count, 0, N_AMPLITUDE_SELECTION);
    const auto& f = pm.Amplitude_Selection;
    auto all = [&](auto test) {
        for (int i = 0; i < n; ++i)
            if (!test(f[at(i)])) return false;
        return true;
    };
    const core::Fmt_Value word = T("A_MODES ");
    if (n >= 1 && std::abs(f[0]) == 2) {
        out.write("(A,I4,4X,I2)", {word, I(n), I(f[0])});
    } else if (all([](int x) { return x == 1; })) {
        out.write("(A,I4,4X,I5)", {word, I(n), I(n)});
    } else if (all([](int x) { return x == 0; })) {
        out.write("(A,I4,4X,I5)", {word, I(n), I(-n)});
    } else if (all([](int x) { return x == 0 || x == 1; })) {
        // The line holds 100 entries of the selection: beyond that the
        // signed list below keeps what the reader can take back.
        if (n <= 100) {
            std::vector<core::Fmt_Value> x{word, I(n)};
            for (int i = 0; i < n; ++i) x.push_back(I(f[at(i)]));
            out.write("(A,I4,4X,400I2)", x);
            return;
        }
        std::vector<core::Fmt_Value> x{word, I(n)};
        int ones = 0;
        for (int i = 0; i < n; ++i) ones += f[at(i)] == 1;
        x.push_back(I(ones));
        for (int i = 0; i < n; ++i)
            if (f[at(i)] == 1) x.push_back(I(i + 1));
        out.write("(A,I4,4X,100I5)", x);
    } else if (all([](int x) { return x != 0 && x != 1; })) {
        out.write("(A,I4,4X,I2)", {word, I(n), I(-3)});
    } else {
        std::vector<core::Fmt_Value> x{word, I(n)};
        int ones = 0;
        for (int i = 0; i < n; ++i) ones += f[at(i)] == 1;
        x.push_back(I(ones));
        for (int i = 0; i < n; ++i) {
            if (f[at(i)] < 0) continue;
            x.push_back(I(f[at(i)] == 0 ? -(i + 1) : f[at(i)] == 1 ? i + 1 : 0));
        }
        out.write("(A,I4,4X,100I5)", x);
    }
}

}  // namespace

void Write_Pcr_Crystal_Atoms(Engine_Job& job, Pcr_Writer_Context& out, int phase) {
    Engine_State& st = job.state;
    const Phase_Control& pc = st.r.phase[at(phase - 1)];
    const Phase_Atoms pa = atoms_of(st, phase);
    const auto& m = out.coordinate_multiplier;
    bool betas = false;
    for (int k = 0; k < pa.count; ++k) {
        const int nt = std::abs(st.r.atoms[at(pa.first + k)].N_t);
        betas = betas || nt == 2 || nt == 3 || nt == 4 || nt == 5;
    }
    out.write("(A,A)", {T("!Atom   Typ       X        Y        Z     Biso"), T("       Occ     In Fin N_t Spc /Codes")});
    if (betas)
        out.write("(A,A)", {T("!    beta11   beta22   beta33   beta12"), T("   beta13   beta23  /Codes")});
    for (int k = 0; k < pa.count; ++k) {
        const Atom_Entry& a = st.r.atoms[at(pa.first + k)];
        const auto& v = a.Atom_Value;
        const auto& c = a.Atom_Code;
        out.write("(a,1x,a,2x,4f9.5,f10.5,3i4,i5,2x,a/13x,4f9.2,f10.2)",
                  {T(padded(a.Atom, 6)), T(padded(a.Typ, 4)), R(v[0] * m[0]), R(v[1] * m[1]), R(v[2] * m[2]),
                   R(v[3] * m[3]), R(v[4] * m[4]), I(a.In), I(a.Fin), I(a.N_t), I(a.Spc), T(trimmed(a.Atom_Comment)),
                   R(c[0]), R(c[1]), R(c[2]), R(c[3]), R(c[4])});
        if (std::abs(a.N_t) == 2)
            out.write("(4X,5F9.5,F10.5,/,4X,5F9.2,F10.2)", {R(v[12]), R(v[13]), R(v[14]), R(v[15]), R(v[16]), R(v[17]),
                                                          R(c[12]), R(c[13]), R(c[14]), R(c[15]), R(c[16]), R(c[17])});
        else if (std::abs(a.N_t) == 4 || std::abs(a.N_t) == 5)
            write_form_factor_lines(st, out, a);
    }
    if (std::abs(pc.Jbt) != 6) return;
    const Phase_Modes& pm = st.r.atom_tables.Modes[at(phase - 1)];
    out.text("! Polarisation Vectors of Symmetry Modes for each atom ");
    out.write("(A,I4)", {T("V_MODES "), I(pm.Vector_Mode_Count)});
    out.text("! Nm  Atm     Irrep               Vx        Vy        Vz         Coeff");
    for (int i = 0; i < std::min<int>(pm.Vector_Mode_Count, static_cast<int>(pm.Vector_Modes.size())); ++i) {
        const Vector_Mode& vm = pm.Vector_Modes[at(i)];
        out.write("(I4,2(2X,A),2X,3F10.6,F12.6)", {I(vm.Mode_Number), T(padded(vm.Atom, 6)), T(padded(vm.Irrep, 12)),
                                                   R(vm.Vector[0]), R(vm.Vector[1]), R(vm.Vector[2]), R(vm.Coeff)});
    }
    out.text("! Amplitudes of Symmetry Modes  ");
    write_mode_selection(out, pm);
    if (pm.Max_Amplitude_Given) out.write("(A,F9.4)", {T("Max_Amplitude "), R(pc.Max_Amplitude)});
    const Slots s = slots_of(st, phase, 1);
    const auto& labels = st.r.Further_Label[at(phase - 1)];
    for (int j = 1; j <= std::clamp(pm.Amplitude_Count, 0, MPAR - 97); ++j) {
        const std::string name = padded(j - 1 < static_cast<int>(labels.size()) ? labels[at(j - 1)] : std::string(), 14);
        out.write("(A,2F14.6)", {T("      " + name), s.v(97 + j), s.c(97 + j)});
    }
}

}  // namespace kestrel::engine
