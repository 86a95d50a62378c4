// SPDX-License-Identifier: GPL-3.0-or-later
// The set-up listing of a symmetry-mode phase's polarisation vectors and
// amplitudes, and the atom tables of the magnetic phases whose moments are
// given as components, spherical values or basis-function coefficients.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/setup/phase_listing_b.hpp"
#include "phase_listing_b_common.hpp"

namespace kestrel::engine {

using core::Format;
using setup_b::fixed_width;

// Prints the symmetry-mode tables and the magnetic atom tables of a phase, and decides from the
// phase controls which kind of atom table applies. Values are handed over with put in the order of
// the format's fields, and the next write lays them out as a record, so each put sequence must
// match its Format. Write_Symmetry_Modes only reads the state and returns before printing anything
// if a count exceeds its table. Write_Magnetic_Atoms also changes state: it flags the propagation
// vectors that the moments use. Phase numbers are 1-based throughout, table indices 0-based.
void Write_Symmetry_Modes(const Engine_Job& job, int phase, core::Listing_Records& listing) {
    const Engine_State& s = job.state;
    const std::size_t p = static_cast<std::size_t>(phase - 1);
    const Phase_Modes& pm = s.r.atom_tables.Modes[p];
    const int nv = pm.Vector_Mode_Count;
    const int nm = pm.Amplitude_Count;
    const std::vector<std::string>& names = s.r.Further_Label[p];
    // The counts come from the control file; the tables behind them may be
    // shorter (a later phase shares phase 1's column length, the amplitudes
    // sit in the further-parameter slots): refuse rather than read past them.
    if (nv < 0 || nv > static_cast<int>(pm.Vector_Modes.size())) {
        Stop_Warning_Box(" Number of vector modes of phase" + core::fmt_int(phase, 3) + " (" + std::to_string(nv) +
                             ") exceeds the stored polarisation vectors (" +
                             std::to_string(pm.Vector_Modes.size()) + ")",
                         1);
        return;
    }
    // Two limits apply, the fixed N_AMPLITUDES and the number of stored names, and the message
    // reports the smaller. With both count checks ahead of the first put, a refused phase leaves
    // no half-written table.
    if (nm < 0 || nm > N_AMPLITUDES || nm > static_cast<int>(names.size())) {
        Stop_Warning_Box(" Number of symmetry-mode amplitudes of phase" + core::fmt_int(phase, 3) + " (" +
                             std::to_string(nm) + ") exceeds the stored amplitudes (at most " +
                             std::to_string(std::min<std::size_t>(N_AMPLITUDES, names.size())) + ")",
                         1);
        return;
    }

    // The formats are static, so they are built on the first call and reused for later phases.
    static const Format heading("(/,A)"), count("(A,I4)");
    static const Format vector_line("(I8,2(8X,A),2X,3F10.6,F12.6)");
    // Same layout as vector_line without the last F12.6, because the warning record carries no
    // coefficient.
    static const Format warning_line("(I8,2(8X,A),2X,3F10.6)");
    static const Format text("(A)"), amplitude_line("(6X,A,3X,F14.6,10X,F10.4)");

    listing.put(std::string_view(" ==>  Polarisation Vectors of Symmetry Modes for each atom "));
    listing.write(heading);
    listing.put(std::string_view("      Number of vector modes: "));
    listing.put(static_cast<long long>(nv));
    listing.write(count);
    listing.put(std::string_view(
        " NumMode    Atom_Label    Mode_label              Vx        Vy        Vz       Coeff"));
    listing.write(heading);
    for (int k = 0; k < nv; ++k) {
        const Vector_Mode& m = pm.Vector_Modes[static_cast<std::size_t>(k)];
        // Named locals keep the padded texts alive while the listing works with views of them.
        const std::string atm = fixed_width(m.Atom, 6), irrep = fixed_width(m.Irrep, 12);
        listing.put(static_cast<long long>(m.Mode_Number));
        listing.put(std::string_view(atm));
        listing.put(std::string_view(irrep));
        // One put of the vector supplies the three F10.6 fields; Coeff then fills the F12.6.
        listing.put(m.Vector);
        listing.put(m.Coeff);
        listing.write(vector_line);
    }

    // The label check: exact 6-character comparison with the atoms of the phase.
    const auto [first, nat] = setup_b::phase_atoms(s, phase);
    for (int k = 0; k < nv; ++k) {
        const Vector_Mode& m = pm.Vector_Modes[static_cast<std::size_t>(k)];
        const std::string atm = fixed_width(m.Atom, 6);
        bool found = false;
        for (int a = first; a < first + nat && !found; ++a)
            found = fixed_width(s.r.atoms[static_cast<std::size_t>(a)].Atom, 6) == atm;
        if (found) continue;
        const std::string irrep = fixed_width(m.Irrep, 12);
        listing.put(std::string_view("  W A R N I N G! The following polarisation vector contribution not applied "));
        listing.write(heading);
        listing.put(static_cast<long long>(m.Mode_Number));
        listing.put(std::string_view(atm));
        listing.put(std::string_view(irrep));
        listing.put(m.Vector);
        listing.write(warning_line);
        listing.text("  The atom label " + atm + " is not in the asymmetric unit! ");
        // The warning goes to the message output as well as the listing. It only reports: the mode
        // stays in the table and the loop goes on with the next one.
        Write_Message("  W A R N I N G! The atom label " + atm + " is not in the asymmetric unit! ");
    }

    listing.put(std::string_view(" ==>   Amplitudes of Symmetry Modes  "));
    listing.write(heading);
    listing.put(std::string_view("       Number of independent modes: "));
    listing.put(static_cast<long long>(nm));
    listing.write(count);
    listing.put(std::string_view("   Amplitude_Name         Amplitude_value      Refinement_code     "));
    listing.write(heading);
    // The block is taken from entry 0 whatever the phase; the phase selects the row p inside it.
    const Phase_Params_Block& block = s.r.phase_params[0].get();
    for (int j = 0; j < nm; ++j) {
        // Amplitude j has its name at index j but its value and code at slot 97 + j, so the third
        // amplitude (j = 2) is read from slot 99.
        const std::size_t slot = static_cast<std::size_t>(97 + j);
        const std::string name = fixed_width(names[static_cast<std::size_t>(j)], 14);
        listing.put(std::string_view(name));
        listing.put(block.Par_Value[p][slot]);
        listing.put(block.Par_Code[p][slot]);
        listing.write(amplitude_line);
    }
}

// The order of the tests decides. None comes first, so |Jbt| = 3, or 2 without atoms, gets no
// table even when Isy is 2. Isy = 2 then overrides the kinds below it: Jbt = -4 gives Crystal with
// Isy = 2 but Rigid_Body with Isy = 0. Values of Jbt that no test names, such as 1, -1 or 5, end
// as Magnetic.
Atom_Table_Kind Choose_Atom_Table(const Phase_Control& pc) noexcept {
    const int j = std::abs(pc.Jbt);
    if (j == 3 || (j == 2 && pc.Nat == 0)) return Atom_Table_Kind::None;
    if (pc.Jbt == 0 || j == 2 || j == 6 || pc.Isy == 2) return Atom_Table_Kind::Crystal;
    if (j == 4) return Atom_Table_Kind::Rigid_Body;
    if (j == 10) return Atom_Table_Kind::Crystal_Magnetic;
    if (j == 15) return Atom_Table_Kind::Modulated;
    return Atom_Table_Kind::Magnetic;
}

// Both lines go out in a single write, the format placing an empty line before them. No atom rows
// are written here.
void Write_Crystal_Magnetic_Heading(core::Listing_Records& listing) {
    static const Format f("(/,A,/,A)");
    listing.put(std::string_view(" => Initial parameters ==>"));
    listing.put(std::string_view(
        " Atom    Ntyp  Imag  Ikv      x         y         z         B         occ.     Icod  Spc  Mult"));
    listing.write(f);
}

namespace {

// The views refer to string literals and the instances below are static, so a returned pointer
// stays valid after the call.
struct Magnetic_Heading {
    std::string_view first, second, third;
};

// The heading of a magnetic table, the first test that holds deciding; null
// for a kind without one.
const Magnetic_Heading* magnetic_heading(const Phase_Control& pc) {
    static const Magnetic_Heading m1{
        " => Initial parameters (Ci-> Coefficients of basis vectors) ==>",
        " Atom    Ntyp   R-Mag          x         y         z         B      occ.       C1        C2        C3 ",
        "                              C4        C5        C6        C7        C8       C9     MagPhase"};
    static const Magnetic_Heading m2{
        " => Initial parameters ==>",
        " Atom    Ntyp   R-Mag          x         y         z         B      occ.      Mxr       Myr       Mzr",
        "                             Mxi       Myi       Mzi       b11       b22      b33    Magnetic Phase"};
    static const Magnetic_Heading m3{
        " => Initial parameters ==>",
        " Atom    Ntyp   R-Mag          x         y         z         B      occ.       Mr        Mi        Chi",
        "                            Phi       Theta    unused       b11       b22      b33    Mag-Phase"};
    static const Magnetic_Heading m4{
        " => Initial parameters ==>",
        " Atom    Ntyp   R-Mag          x         y         z         B      occ.      Momr     Phir     Thetr",
        "                             Moi       Phi       Thi       b11       b22      b33    Magnetic Phase"};
    static const Magnetic_Heading m5{
        " => Initial parameters ==>",
        " Atom   Ntyp   R-Mag          x         y         z         B      occ.       Mom     Theta     Phase  ",
        "                            THETA       PHI       P11       P13       P14       P15       P12"};
    // The narrower case has to stand before the general one with the same Jbt: Jbt = 1 with Isy =
    // -2 gives m1 and any other Isy gives m2; likewise Hel = 2 separates m3 from m4 for Jbt = -1.
    // The sign of Jbt matters for 1 but not for 5.
    if (pc.Jbt == 1 && pc.Isy == -2) return &m1;
    if (pc.Jbt == 1) return &m2;
    if (pc.Jbt == -1 && pc.Hel == 2) return &m3;
    if (pc.Jbt == -1) return &m4;
    if (std::abs(pc.Jbt) == 5) return &m5;
    return nullptr;
}

}  // namespace

// Each atom takes four records: the first eight parameters, their codes, the next seven
// parameters, and their codes. A phase for which magnetic_heading returns null still gets its atom
// rows, without a heading.
void Write_Magnetic_Atoms(Engine_Job& job, int phase, core::Listing_Records& listing) {
    Engine_State& s = job.state;
    const std::size_t p = static_cast<std::size_t>(phase - 1);
    const Phase_Control& pc = s.r.phase[p];
    static const Format heading_format("(/,A,/,A,/,A)");
    if (const Magnetic_Heading* h = magnetic_heading(pc)) {
        listing.put(h->first);
        listing.put(h->second);
        listing.put(h->third);
        listing.write(heading_format);
    }
    // The fields before the numbers add up to 1 + 6 + 1 + 4 + 3 + 4 + 2 + 2 + 1 = 24 columns. The
    // other two formats reach the same column with 17 blanks and a seven-character text, so the
    // numbers line up in all four records.
    static const Format first_line("(1X,A,1X,A,3X,I4,2X,I2,1X,8F10.5)");
    static const Format first_codes("(17X,A,8F10.2)");
    static const Format second_line("(17X,A,7F10.5)");
    // Each marker is seven characters long, like "Codes: ", which keeps the columns aligned. |Jbt|
    // = 5 is tested first and so wins over Isy = -2 and Hel = 2.
    std::string_view marker = " Imm-> ";
    if (std::abs(pc.Jbt) == 5) marker = "P9-15->";
    else if (pc.Isy == -2 || pc.Hel == 2) marker = "       ";
    // A(9), A(10), A(11), A(13), A(14), A(15), A(12): 0-based slots.
    static constexpr int second_slots[7] = {8, 9, 10, 12, 13, 14, 11};
    auto& use = s.r.atom_tables.Magnetic_Vector_Flags[p];
    const auto [first, nat] = setup_b::phase_atoms(s, phase);
    for (int a = first; a < first + nat; ++a) {
        const Atom_Entry& e = s.r.atoms[static_cast<std::size_t>(a)];
        const std::string label = fixed_width(e.Atom, 6), species = fixed_width(e.Typ, 4);
        listing.put(std::string_view(label));
        listing.put(std::string_view(species));
        listing.put(static_cast<long long>(e.Mag));
        listing.put(static_cast<long long>(e.Vek));
        for (int i = 0; i < 8; ++i) listing.put(e.Atom_Value[static_cast<std::size_t>(i)]);
        listing.write(first_line);
        listing.put(std::string_view("Codes: "));
        for (int i = 0; i < 8; ++i) listing.put(e.Atom_Code[static_cast<std::size_t>(i)]);
        listing.write(first_codes);
        listing.put(marker);
        for (int i : second_slots) listing.put(e.Atom_Value[static_cast<std::size_t>(i)]);
        listing.write(second_line);
        listing.put(std::string_view("Codes: "));
        // The codes must run through the same slot order as the values above them, or a code would
        // stand under the wrong parameter.
        for (int i : second_slots) listing.put(e.Atom_Code[static_cast<std::size_t>(i)]);
        listing.write(second_line);
        // The vector the moment refers to is in use; Ikv 0 counts as vector 1.
        if (e.Mag != 0) {
            const int k = e.Vek == 0 ? 1 : e.Vek;
            // The flags are indexed by the vector number itself, not by number minus one, so Vek 0
            // and Vek 1 both set use[1]. Numbers outside 1 to N_EQ are passed over. Flags are only
            // set here, never cleared, so marks made earlier remain.
            if (k >= 1 && k <= N_EQ) use[static_cast<std::size_t>(k)] = 1;
        }
    }
}

}  // namespace kestrel::engine
