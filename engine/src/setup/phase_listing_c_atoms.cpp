// SPDX-License-Identifier: GPL-3.0-or-later
// The initial parameters of the atoms of crystal-and-magnetic, rigid-body
// and modulated phases in the run listing, with the site multiplicity and
// occupancy ratio of every atom; the special form-factor models of an atom
// (multipoles, orbitals, symmetry-adapted spherical harmonics) with their
// local axes. A rigid-body phase's angles given in degrees are held in
// radians from here on, and so are the limits of the annealing parameters
// that are such angles; the control-file writer turns both back.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/engine/control_file/parameter_names.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/setup/phase_listing.hpp"
#include "kestrel/symmetry/orbits.hpp"
#include "phase_listing_write.hpp"

namespace kestrel::engine {

namespace {

using namespace phase_listing;

constexpr int L = Listing_Unit;
constexpr double Radians_Per_Degree = 0.017453292519943295;

std::size_t ix(int k) { return static_cast<std::size_t>(k - 1); }

std::string trimmed(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

struct Atom_Range {
    int first = 0, count = 0;
};
Atom_Range atom_range(const Engine_State& st, int p) {
    int first = 0;
    for (int q = 1; q < p; ++q) first += std::max(st.r.phase[ix(q)].Nat, 0);
    first = std::min(first, NATS);
    return {first, std::clamp(st.r.phase[ix(p)].Nat, 0, NATS - first)};
}

// The site multiplicity of atom i (0-based in the whole table), stored with
// the occupancy ratio occ / (m / M) of its place k within the phase.
int site_multiplicity(Engine_State& st, int p, int i, int k) {
    Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(i)];
    const symmetry::Space_Group_Data& g = st.kept.structure[ix(p)].Group;
    const int m = symmetry::Position_Orbit({a.Atom_Value[0], a.Atom_Value[1], a.Atom_Value[2]}, g);
    a.Mult = m;
    const float G = static_cast<float>(g.General_Multiplicity);
    st.r.Occupancy_Ratio[static_cast<std::size_t>(k)] = m > 0 && G > 0 ? a.Atom_Value[4] / (static_cast<float>(m) / G) : 0.0f;
    return m;
}

// A text and the values (or codes) of slots from..to (1-based) of an atom.
void slots(std::string_view format, std::string_view text, const std::array<float, NAT_P>& v, int from, int to) {
    std::vector<core::Fmt_Value> x{T(text)};
    for (int s = from; s <= to && s <= NAT_P; ++s) x.push_back(R(v[ix(s)]));
    put(L, format, x);
}

void magnetic_pair(const Atom_Entry& a) {
    slots("(16X,A,7F10.5)", "Mag Par ", a.Atom_Value, 6, 12);
    slots("(17X,A,7F10.2)", "Codes: ", a.Atom_Code, 6, 12);
}
void beta_pair(const Atom_Entry& a) {
    slots("(17X,A,6F10.5)", "Betas: ", a.Atom_Value, 13, 18);
    slots("(17X,A,6F10.2)", "Codes: ", a.Atom_Code, 13, 18);
}
void form_factor_pairs(const Atom_Entry& a, int pairs) {
    for (int q = 0; q < pairs; ++q) {
        slots("(17X,A,7F10.5)", "Formf: ", a.Atom_Value, 19 + 7 * q, 25 + 7 * q);
        slots("(17X,A,7F10.5)", "Codes: ", a.Atom_Code, 19 + 7 * q, 25 + 7 * q);
    }
}

struct Model_Text {
    const char* species;
    std::vector<const char*> lines;
};
const std::vector<Model_Text>& model_texts() {
    static const std::vector<Model_Text> t = {
        {"MULT",
         {" Scattering density approximated by multipolar development ", " List of 32 coefficients read:",
          "     A(00+), Zed(s1), B(00+), Zed(s2), A(11+), A(11-), A(10+)",
          "     Zed(1),  A(22+), A(22-),  A(21+), A(21-), A(20+), Zed(2)",
          "     A(33+),  A(33-), A(32+),  A(32-), A(31+), A(31-), A(30-)",
          "     Zed(3),  A(44+), A(44-),  A(43+), A(43-), A(42+), A(42-)", "     A(41+),  A(41-), A(40+),  Zed(4)"}},
        {"DIPO",
         {" Scattering density from a p-orbital (l=1) ", " List of 6+1 coefficients read:",
          "     Occ, A(11+), A(11-), Phi(11-), A(10+), Phi(10+), Zeff"}},
        {"QUAD",
         {" Scattering density from a d-orbital (l=2) ", " List of 10+1 coefficients read:",
          "          Occ, A(22+),   A(22-), Phi(22-), A(21+), Phi(21+), A(21-)", "     Phi(21-), A(20+), Phi(20+), Zeff"}},
        {"HXAP",
         {" Scattering density from a f-orbital (l=3) ", " List of 14+1 coefficients read:",
          "     Occ,      A(33+),   A(33-), Phi(33-),   A(32+), Phi(32+),   A(32-)",
          "     Phi(32-), A(31+), Phi(31+),   A(31-), Phi(31-),   A(30+), Phi(30+)", "     Zeff"}},
        {"DISP",
         {" Scattering density from a hybrid sp-orbital ", " List of 8+1 coefficients read:",
          "          Occ,  A(11+),   A(11-), Phi(11-),   A(10+), Phi(10+),   A(00+)",
          "     Phi(00+), Zeff(p),  Zeff(s)"}},
    };
    return t;
}

// The texts of an atom's multipole or orbital model, its exponents or
// radial models and its local axes.
void special_species(const Engine_State& st, const Atom_Entry& a) {
    const std::string typ = field(a.Typ, 4);
    const Model_Text* model = nullptr;
    for (const Model_Text& m : model_texts())
        if (typ == m.species) model = &m;
    if (model == nullptr) return;
    for (const char* l : model->lines) put(L, "(2X,A)", {T(l)});
    const Magnetic_FF_Table& table = st.r.atom_tables.Magnetic_FF;
    const bool known = a.Spc >= 1 && a.Spc <= std::min(table.Count, N_MAGNETIC_FF);
    static const Magnetic_FF_Record none{};
    const Magnetic_FF_Record& r = known ? table.Records[ix(a.Spc)] : none;
    const auto& e = r.Exponents;
    if (typ == "MULT")
        put(L, "(2X,A,6I3)",
            {T(" Exponents of Slater Functions (ns1,ns2,n1,n2,n3,n4):"), I(e[0]), I(e[1]), I(e[2]), I(e[3]), I(e[4]),
             I(e[5])});
    else if (typ == "DISP")
        put(L, "(2X,A,2I3)", {T(" Radial Model (np, ns):"), I(e[0]), I(e[1])});
    else
        put(L, "(2X,A,I3)", {T(" Radial Model (n):"), I(e[0])});
    if (r.Frame_By_Atoms != 0) {
        put(L, "(2X,A)", {T(" Local cartesian axes obtained from the following info: ")});
        put(L, "(2X,A)", {T(" -> V1 V2  Atoms 1->4 : " + trimmed(field(r.Frame_Text, 80)))});
    } else {
        put(L, "(2X,A)", {T(" Rotation to local cartesian axes: ")});
        put(L, "(15X,A,F8.4,A,3F8.4)",
            {T(" -> Angle: "), R(r.Angle), T("    -> Axis: "), R(r.Axis[0]), R(r.Axis[1]), R(r.Axis[2])});
    }
}

// The slots of a rigid-body atom that the set-up turns from degrees into
// radians: the body's orientation angles (P7, P8, P15) on its first atom,
// and the angles among the internal coordinates by the system word (IW1,
// held in Mag): P10 and P11 for spherical systems (0, 3), P10 for
// cylindrical ones (2).
bool rigid_angle_slot(const Atom_Entry& a, int slot) {
    if (a.Vek < 1) return false;
    if ((slot == 7 || slot == 8 || slot == 15) && Prefix_Number_Is_One(field(a.Atom, 6))) return true;
    if (slot == 10) return a.Mag == 0 || a.Mag == 3 || a.Mag == 2;
    if (slot == 11) return a.Mag == 0 || a.Mag == 3;
    return false;
}

// An annealing parameter that is an orientation angle of a rigid body.
bool angular_search_name(std::string_view name) {
    return (name.size() >= 5 && name.substr(1, 4) == "hRGB") || name.substr(0, std::min<std::size_t>(5, name.size())) == "PhiIn";
}

// Whether parameter n stands, at its first place among the atoms of phase
// p, in a slot the set-up holds in radians (an orientation angle of a body
// or an angle among its internal coordinates).
bool held_in_radians(const Engine_State& st, int p, int n) {
    const Atom_Range r = atom_range(st, p);
    for (int k = 0; k < r.count; ++k) {
        const Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(r.first + k)];
        for (int s = 1; s <= NAT_P; ++s)
            if (a.Atom_Number[ix(s)] == n) return rigid_angle_slot(a, s);
    }
    return false;
}

void convert_search_limits(Engine_Job& job, int p) {
    Dynamic_Arrays& a = job.arrays;
    Limit_Lines& lim = job.state.r.limits;
    const int nre = std::clamp(job.state.r.run.Nre, 0, static_cast<int>(a.ILI.size()));
    for (int k = 0; k < nre; ++k) {
        const int n = a.ILI.data[static_cast<std::size_t>(k)];
        if (n < 1 || n > a.NAMPAR.size() || n > a.VLIM1.size() || n > a.VLIM2.size() || n > a.VL_Ch.size()) continue;
        const std::size_t q = static_cast<std::size_t>(n - 1);
        const std::string name = field(a.NAMPAR.data[q], 20);
        // The name of the limit line is the user's own ("THETA" as well as
        // "ThRGB_C1"): an angle the set-up holds in radians is known by its
        // place, else the search would move it in degrees as if they were
        // radians.
        if (a.VL_Ch.data[q] != 0) continue;
        if (!angular_search_name(name) && !held_in_radians(job.state, p, n)) continue;
        a.VL_Ch.data[q] = 1;
        const float f = static_cast<float>(Radians_Per_Degree);
        a.VLIM1.data[q] *= f;
        a.VLIM2.data[q] *= f;
        float step = 0.0f;
        if (static_cast<std::size_t>(k) < lim.Step.size()) step = lim.Step[static_cast<std::size_t>(k)] *= f;
        put(L, "(15X,A)", {T("WARNING! (Angular parameters changed internally to radians: ")});
        put(L, "(15X,A,3F10.4)",
            {T("Limits and step for Simulated Annealing: " + trimmed(name)), R(a.VLIM1.data[q]), R(a.VLIM2.data[q]),
             R(step)});
    }
}

}  // namespace

void Write_Sash_Record(Engine_Job& job, int spc) {
    const Sash_Table& t = job.state.r.atom_tables.Sash;
    if (spc < 1 || spc > std::min(t.Count, N_SASH)) return;
    const Sash_Record& r = t.Records[ix(spc)];
    const int n = std::clamp(r.Coefficients, 0, N_SASH_TERMS);
    put(L, "(2X,A,A,A,I3)",
        {T("Symmetry Adapted Spherical Harmonics: "), T(field(r.Kind, 4)), T("   Number of coefficients: "),
         I(r.Coefficients)});
    put(L, "(2X,A)", {T("Transformation matrix to local cartesian axes: ")});
    for (const auto& row : r.Local_Frame) put(L, "(15X,3F10.4)", {R(row[0]), R(row[1]), R(row[2])});
    const std::string kind = trimmed(field(r.Kind, 4));
    if (kind == "ylmp" || kind == "klj") {
        const bool ylmp = kind == "ylmp";
        std::vector<core::Fmt_Value> v{T(ylmp ? "Indices of ylmp (l,m,p): " : "Indices of Klj (l,j): ")};
        for (int k = 0; k < n; ++k)
            for (int q = 0; q < (ylmp ? 3 : 2); ++q) v.push_back(I(r.Terms[static_cast<std::size_t>(k)][static_cast<std::size_t>(q)]));
        put(L, ylmp ? "(2X,A,12(3I3,2X))" : "(2X,A,12(2I3,2X))", v);
    }
}

void Write_Crystal_Magnetic_Atoms(Engine_Job& job, int p) {
    if (p < 1 || p > NPHT) return;
    Engine_State& st = job.state;
    const Atom_Range r = atom_range(st, p);
    for (int k = 0; k < r.count; ++k) {
        const int i = r.first + k;
        const int m = site_multiplicity(st, p, i, k);
        if (st.r.run.Sym == 1) Write_Atom_Site_Symmetry(job, p, i + 1);
        const Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(i)];
        const auto& v = a.Atom_Value;
        put(L, "(1X,A,1X,A,3X,I4,2X,I2,1X,5F10.5,I8,2I5)",
            {T(field(a.Atom, 6)), T(field(a.Typ, 4)), I(a.Mag), I(a.Vek), R(v[0]), R(v[1]), R(v[2]), R(v[3]), R(v[4]),
             I(a.N_t), I(a.Spc), I(m)});
        slots("(17X,A,5F10.2)", "Codes: ", a.Atom_Code, 1, 5);
        const int icod = a.N_t;
        if (icod == 1 || icod == 3) magnetic_pair(a);
        if (icod == 2 || icod == 3 || icod == 5) beta_pair(a);
        if (icod == 4 || icod == 5) {
            const std::string typ = field(a.Typ, 4);
            form_factor_pairs(a, typ == "MULT" ? 5 : 2);
            if (typ == "SASH") Write_Sash_Record(job, a.Spc);
            else special_species(st, a);
        }
    }
}

void Write_Rigid_Body_Atoms(Engine_Job& job, int p) {
    if (p < 1 || p > NPHT) return;
    Engine_State& st = job.state;
    const Atom_Range r = atom_range(st, p);
    put(L, "(/,A,/,/,A,/,A,/,A,/,A,/,/,A,/,A,/)",
        {T(" => Initial parameters ==>"),
         T(" => The meaning of the following list of 15 (Pi,i=1,15) atomic parameters"),
         T("    is:=> x,y,z,Biso,occ, P6:indicator for RGB, Theta_RGB, Phi_RGB"),
         T("    (r/xc/rho),(theta/yc/phi),(phi/zc/zeta), Xo_RGB,Yo_RGB,Zo_RGB, Chi_RGB, P16:indicator   OR"),
         T("     dist,       Bond-Angle,  Torsion-angle, Xo_RGB,Yo_RGB,Zo_RGB, Chi_RGB, CONNECTIVITY"),
         T(" Atom    Ntyp                  P1        P2        P3        P4        P5        P6        P7        P8     Spc   Mult "),
         T("                               P9       P10       P11       P12       P13       P14       P15       P16")});
    bool converted = st.r.setup.rigid_angles_in_radians[ix(p)];
    for (int k = 0; k < r.count; ++k) {
        const int i = r.first + k;
        const int m = site_multiplicity(st, p, i, k);
        Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(i)];
        auto& v = a.Atom_Value;
        const std::string label = field(a.Atom, 6), species = field(a.Typ, 4);  // the values view them
        std::vector<core::Fmt_Value> x{T(label), T(species)};
        for (int s = 1; s <= 8; ++s) x.push_back(R(v[ix(s)]));
        x.push_back(I(a.Spc));
        x.push_back(I(m));
        std::vector<core::Fmt_Value> y{T(" P9--> ")};
        for (int s = 9; s <= 16; ++s) y.push_back(R(v[ix(s)]));
        if (a.Vek != 0) {
            put(L, "(1X,A,1X,A,12X,6F10.5,2F10.3,2I5)", x);
            slots("(17X,A,8F10.2)", "Codes: ", a.Atom_Code, 1, 8);
            put(L, "(17X,A,F10.5,2F10.3,3F10.5,2F10.3)", y);
        } else {
            put(L, "(1X,A,1X,A,12X,8F10.5,2I5)", x);
            slots("(17X,A,8F10.2)", "Codes: ", a.Atom_Code, 1, 8);
            put(L, "(17X,A,8F10.5)", y);
        }
        slots("(17X,A,7F10.2)", "Codes: ", a.Atom_Code, 9, 15);
        if (a.Vek >= 1) {
            // The angles given in degrees are held in radians for the
            // calculation (once per job: a phase listed again is left alone).
            if (!converted)
                for (int s : {7, 8, 10, 11, 15})
                    if (rigid_angle_slot(a, s)) v[ix(s)] = static_cast<float>(v[ix(s)] * Radians_Per_Degree);
            if (st.r.run.Cry == 3) convert_search_limits(job, p);
        }
    }
    st.r.setup.rigid_angles_in_radians[ix(p)] = true;
}

float Rigid_Body_Held_Angle_Factor(const Engine_Job& job, int p, const Atom_Entry& a, int slot) {
    if (p < 1 || p > NPHT || !job.state.r.setup.rigid_angles_in_radians[ix(p)]) return 1.0f;
    return rigid_angle_slot(a, slot) ? static_cast<float>(1.0 / Radians_Per_Degree) : 1.0f;
}

void Write_Modulated_Atoms(Engine_Job& job, int p) {
    if (p < 1 || p > NPHT) return;
    Engine_State& st = job.state;
    const Atom_Range r = atom_range(st, p);
    put(L, "(/,A,/,A)",
        {T(" => Initial parameters ==>"),
         T(" Atom    Ntyp  Imag  Ikv      x         y         z         B         occ.     Icod   Mult ")});
    for (int k = 0; k < r.count; ++k) {
        const int i = r.first + k;
        const int m = site_multiplicity(st, p, i, k);
        const Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(i)];
        const auto& v = a.Atom_Value;
        put(L, "(1X,A,1X,A,3X,I4,2X,I2,1X,5F10.5,2I4,I5)",
            {T(field(a.Atom, 6)), T(field(a.Typ, 4)), I(a.Mag), I(a.Vek), R(v[0]), R(v[1]), R(v[2]), R(v[3]), R(v[4]),
             I(a.N_t), I(a.Nki), I(m)});
        slots("(17X,A,5F10.2)", "Codes: ", a.Atom_Code, 1, 5);
        switch (a.N_t) {
        case 0: break;
        case 2: beta_pair(a); break;
        case 4: form_factor_pairs(a, 2); break;
        case 3:
            magnetic_pair(a);
            beta_pair(a);
            break;
        default: magnetic_pair(a); break;
        }
        // The waves: set w occupies slots 7w + 12 .. 7w + 18 (at most the
        // atom's slots and the stored wave words hold).
        const int waves = std::clamp(a.Nki, 0, std::min((NAT_P - 18) / 7, N_EQ));
        for (int w = 1; w <= waves; ++w) {
            std::vector<core::Fmt_Value> x{T("depla: ")};
            for (int s = 7 * w + 12; s <= 7 * w + 18; ++s) x.push_back(R(v[ix(s)]));
            x.push_back(I(a.Dep.get()[ix(w)]));
            x.push_back(I(a.Dvek.get()[ix(w)]));
            put(L, "(17X,A,7F10.5,2I4)", x);
            slots("(17X,A,7F10.2)", "Codes: ", a.Atom_Code, 7 * w + 12, 7 * w + 18);
        }
    }
}

}  // namespace kestrel::engine
