// SPDX-License-Identifier: GPL-3.0-or-later
// The rigid-body set-ups: the groups of a phase built from its atom list
// (labels and group codes), the placement of their atoms, the TLS tensors
// of TLS groups, the centres of mass, and the once-per-cycle switch that
// both kernels share.
#include <cmath>
#include <cstdlib>
#include <string>

#include "kestrel/core/math3d.hpp"
#include "kestrel/crystal/geometry.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/rigid/rigid_body.hpp"
#include "kestrel/engine/services/services.hpp"
#include "rigid_internal.hpp"
#include "../setup/setup_output.hpp"

namespace kestrel::engine {

namespace rigid_detail {

void stop_with(std::string_view text) { Stop_Warning_Box(text, 1); }

}  // namespace rigid_detail

namespace {

using namespace rigid_detail;
using setup_out::records;

std::string fmt1(std::string_view format, std::string_view text, int value) {
    return records(format, text, value).front();
}

// Spherical internal coordinates from columns 9-11 by KIND: 1 Cartesian, 2
// cylindrical, 0 spherical; false for another KIND.
bool spherical_of(const Atom_Entry& a, Rigid_Vec3& sph) {
    const auto& v = a.Atom_Value;
    // Kind 1 uses this vector as it stands and kind 2 replaces it; both then pass through the
    // conversion below. Kind 0 returns earlier, as its columns already hold the result.
    core::Vec3<float> c{v[8], v[9], v[10]};
    switch (a.Mag) {
        case 0: sph = {v[8], v[9], v[10]}; return true;
        case 1: break;
        case 2: core::Cartesian_From_Cylindrical_Vector(v[8], v[9], v[10], c); break;
        default: return false;
    }
    core::Spherical_From_Cartesian_Vector(c, sph[0], sph[1], sph[2]);
    return true;
}

Rigid_Vec3 cartesian_of(const Rigid_Vec3& sph) {
    core::Vec3<float> c{};
    core::Cartesian_From_Spherical_Vector(sph[0], sph[1], sph[2], c);
    return {c[0], c[1], c[2]};
}

Rigid_Vec3 position_of(const Atom_Entry& a) { return {a.Atom_Value[0], a.Atom_Value[1], a.Atom_Value[2]}; }

// The satellite's reference: the first atom j of the phase where the running
// group count equals the reference group and the atom is A.
bool reference_found(const Engine_State& st, int nat, int off, int before, int ref, int A) {
    // Group numbers run on through the phases: after 2 earlier groups, the first label numbered 1
    // here is group 3. The labels are split again because the label table is not yet filled for
    // atoms further down the list.
    int count = before;
    for (int j = 1; j <= nat; ++j) {
        std::string p;
        int n = 0;
        Split_Label_Number(st.r.atoms[static_cast<std::size_t>(off + j - 1)].Atom, 6, p, n);
        if (n == 1) ++count;
        if (count == ref && off + j == A) return true;
    }
    return false;
}

// Builds the groups of one phase in a single walk over its atoms. run() calls open() at a label
// numbered 1 and member() for each labelled atom, that one included; open() passes a type 2 group
// to satellite(), and member() ends in centre_of_mass() in the full set-up. The counters start
// afresh with each Builder, so an object serves one run.
struct Builder {
    Engine_Job& job;
    int pattern, phase, nat, off;
    bool full;  // the refinement set-up (all five types, TLS, centres of mass)

    Engine_State& st = job.state;
    Rigid_Group_Table& t = st.r.rigid;
    // C turns cell fractions into Cartesian axes and P turns them back; run() sets both from the
    // phase's cell.
    Rigid_Mat3 C{}, P{};
    // counter is the number of the group opened last, counted over all phases, and before is its
    // value at the start of this one. n_tls is the 0-based slot where the next TLS group's
    // parameters begin.
    int counter = 0, before = 0, type4 = 0, n_tls = Rigid_TLS_Base;
    bool opened = false;  // a group was opened in this phase

    void run();
    void open(int i);
    void member(int i);
    void satellite(Rigid_Group& g, Atom_Entry& a);
    void centre_of_mass(int i, Rigid_Group& g);
};

void Builder::run() {
    auto& pcnt = t.Phase[ix(phase)];
    pcnt.Setup_Done = true;
    if (full) t.TLS_Parameter_Base = Rigid_TLS_Base;
    if (nat < 0 || off < 0 || off + nat > NATS) stop_with(fmt1("(A,I3)", " Number of atoms greater than the maximum:", NATS));
    const auto& cm = st.r.cell_matrices[ix(phase)];
    C = cm.Cr_Orth;
    P = cm.Orth_Cr;
    // The count is taken over from the preceding phase, so phases have to be set up in rising
    // order.
    before = phase > 1 ? t.Phase[ix(phase - 1)].Groups_After : 0;
    pcnt.Groups_Before = before;
    pcnt.Report_Requested = false;
    // The phase's groups and those of later phases are built again.
    t.Groups.resize(static_cast<std::size_t>(before));
    int t4 = 0;
    // Type 4 entries of earlier phases are kept and the rest dropped, as for the groups: with
    // counts of 2 and 1 in phases 1 and 2, phase 3 keeps 3 entries.
    for (int p = 1; p < phase; ++p) t4 += t.Phase[ix(p)].Type4_Count;
    t.Type4.resize(static_cast<std::size_t>(t4));
    t.Type4_Before = t4;
    t.Type4_Index = t4;
    counter = before;
    for (int i = off + 1; i <= off + nat; ++i) {
        Atom_Entry& a = st.r.atoms[ix(i)];
        std::string prefix;
        int number = 0;
        Split_Label_Number(a.Atom, 6, prefix, number);
        t.Label_Prefix[ix(i)] = prefix;
        t.Label_Number[ix(i)] = number;
        if (number == 0) {
            // A free atom's Cartesian position counts from the cell origin, whereas member()
            // stores that of a labelled atom from its group or satellite origin.
            if (full) t.Atom_Cartesian[ix(i)] = mul(C, position_of(a));
            continue;
        }
        // open() has to come first, since member() works on the last group in the list and the
        // atom numbered 1 is itself a member.
        if (number == 1) open(i);
        member(i);
    }
    pcnt.Groups_After = counter;
    pcnt.Type4_Count = type4;
}

// Opens a group from the columns of its first atom: v[5] gives type and sub-code, v[6], v[7] and
// v[14] the angles theta, phi and chi, and v[11] to v[13] the origin. The group joins the list at
// the end, so while satellite() runs the last entry is still the group before it.
void Builder::open(int i) {
    Atom_Entry& a = st.r.atoms[ix(i)];
    auto& v = a.Atom_Value;
    if (counter + 1 > Rigid_Group_Limit)
        stop_with(fmt1("(A,I3)", "  Number of groups greater than maximum: ", Rigid_Group_Limit + 1));
    ++counter;
    opened = true;
    Rigid_Group g;
    g.Phase = phase;
    g.Prefix = t.Label_Prefix[ix(i)];
    g.First_Atom = i;
    // The sign of v[5] asks for the group reports; dropping it here keeps the group headers out of
    // such runs.
    if (std::abs(st.r.run.Cry) >= 2) v[5] = std::abs(v[5]);
    g.Type = nint(v[5]);
    // The decimals carry a second number: -2.03 gives type -2 and sub-code 3. For a satellite this
    // is its reference group; for types 1, 3 and 5 a sub-code of 1 asks for the centre of mass.
    g.Sub_Code = std::abs(nint(100.0f * (v[5] - static_cast<float>(g.Type))));
    if (g.Type == 0) {
        g.Type = 1;
        v[5] = 1.0f;
    }
    if (g.Type < 0) t.Phase[ix(phase)].Report_Requested = true;
    const int type = std::abs(g.Type);
    // The short set-up makes no such check: a type above 5 opens a group there, and its atoms are
    // not moved.
    if (full && type > 5) {
        Write_Message(records("(A,I2,A)", " => Group No", counter, " unknown option").front());
        stop_with(" abs(P6) must be equal to: 1, 2, 3, 4 OR 5");
    }
    float theta = v[6], phi = v[7], chi = 0.0f;
    Rigid_Vec3 origin{v[11], v[12], v[13]};
    switch (type) {
        case 1: chi = v[14]; break;
        case 2:
            satellite(g, a);
            // The angles are read again because satellite() has just written new ones into these
            // columns.
            theta = v[6];
            phi = v[7];
            chi = full ? v[14] : 0.0f;
            origin = g.Position_A;
            break;
        case 3:
            if (full) {
                core::Mat3<float> orth{}, F{};
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c) orth(r, c) = C[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
                float ph = 0.0f, th = 0.0f, ch = 0.0f;
                // The three points are v[8] to v[10], v[11] to v[13] and the position of the first
                // atom. They must be read here, before member() puts spherical coordinates into
                // v[8] to v[10].
                crystal::Frame_Angles_From_Points({v[8], v[9], v[10]}, {v[11], v[12], v[13]}, {v[0], v[1], v[2]}, orth,
                                                  ph, th, ch, &F);
                bool frame = false;
                for (float e : F.e) frame = frame || e != 0.0f;
                if (!frame) {
                    Write_Message(records("(A,I2,A)", " => Group No", counter,
                                          ": its three points are coincident or collinear")
                                      .front());
                    stop_with(" The three points of a type 3 group give no frame");
                }
                // Frame_Work holds one frame at a time. member() uses it for the atoms of this
                // group, and the next type 3 group replaces it.
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        t.Frame_Work[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = F(r, c);
                theta = th;
                phi = ph;
                chi = ch;
                v[6] = theta;
                v[7] = phi;
                v[14] = chi;
                // With its angles now stored, the group is read as type 1 in later cycles: -3.01
                // becomes -1. The sign is kept, so its reports are still asked for, and g.Type
                // stays 3 or -3 for the rest of this pass.
                v[5] = v[5] >= 0.0f ? 1.0f : -1.0f;
            }
            break;
        case 4:
            // The entry starts with no atoms; member() counts them, this first one included.
            t.Type4.push_back({i, 0});
            ++type4;
            if (full) chi = v[14];
            break;
        case 5:
            if (full) {
                chi = v[14];
                g.TLS_Flag = 1;
                // The last slot of the group is n_tls + Rigid_TLS_Values - 1, which this test
                // keeps at or below MPAR - 1.
                if (n_tls >= MPAR - Rigid_TLS_Values + 1) {
                    Write_Message(records("(A,I4,A,I4)", "==> Dimension of MPAR = ", MPAR,
                                          " too low ! Dimension required : ", n_tls + Rigid_TLS_Values)
                                      .front());
                    stop_with("Dimension out of range with TLS option");
                }
                auto& par = st.r.phase_params[ix(pattern)].ref().Par_Value[ix(phase)];
                auto at = [&](int k) -> float& { return par[static_cast<std::size_t>(n_tls + k)]; };
                for (int k = 0; k < 6; ++k) g.T[static_cast<std::size_t>(k)] = at(k);
                for (int k = 0; k < 6; ++k) g.L[static_cast<std::size_t>(k)] = at(6 + k);
                // The trace of S is fixed at 0 by its dependent element S22.
                at(13) = -(at(12) + at(14));
                // S is copied after its dependent element is set, so the group and the parameters
                // agree: with S11 = 0.2 and S33 = 0.1, both hold -0.3 for S22.
                for (int k = 0; k < 9; ++k) g.S[static_cast<std::size_t>(k)] = at(12 + k);
                // TLS_First_Slot counts from 1, while n_tls is a 0-based index.
                g.TLS_First_Slot = n_tls + 1;
                n_tls += Rigid_TLS_Values;
            }
            break;
        default: break;
    }
    Set_Group_Matrices(g, theta, phi, chi);
    g.Origin = origin;
    t.Groups.push_back(g);
}

// Ties a satellite to its reference atoms. Its origin is atom A, and its axis is the direction
// from B to A, or the theta and phi of the reference group when there is no B. The results go into
// the atom's columns, where open() picks up the angles.
void Builder::satellite(Rigid_Group& g, Atom_Entry& a) {
    auto& v = a.Atom_Value;
    g.Reference_Group = g.Sub_Code;
    // One value holds both atoms: 12.05 gives A = 12 and B = 5, and 12.00 means no B. Both are
    // indices into the whole atom table, not numbers within the phase.
    const int A = nint(v[15]);
    const int B = nint(100.0f * (v[15] - static_cast<float>(A)));
    g.Reference_Atom_A = A;
    g.Reference_Atom_B = B;
    const bool b_ok = B == 0 || (B > off && B <= off + nat);
    if (!reference_found(st, nat, off, before, g.Reference_Group, A) || !b_ok) {
        Write_Message(records("(A,I2,A)", " => The satellite group No", counter, " has not a reference group").front());
        Write_Message("   or the reference group is not correct");
        stop_with(" Satellite group without ref. group");
    }
    // counter is already this group's own number, so the reference must have a lower one. Its
    // entry then exists, and atom A has been dealt with before its position is read.
    if (g.Reference_Group >= counter) stop_with("Put Main Group before its satellites");
    const Rigid_Group& ref = t.Groups[ix(g.Reference_Group)];
    g.Position_A = position_of(st.r.atoms[ix(A)]);
    v[11] = g.Position_A[0];
    v[12] = g.Position_A[1];
    v[13] = g.Position_A[2];
    float theta = ref.Theta, phi = ref.Phi;
    if (B != 0) {
        g.Position_B = position_of(st.r.atoms[ix(B)]);
        const Rigid_Vec3 d = mul(C, sub(g.Position_A, g.Position_B));
        float r = 0.0f;
        core::Spherical_From_Cartesian_Vector({d[0], d[1], d[2]}, r, theta, phi);
    }
    v[6] = theta;
    v[7] = phi;
}

// Places one atom in the group opened last: its spherical coordinates become Cartesian, are
// rotated with the group, and are shifted to the origin in cell fractions. Type 3 first works
// backwards, deriving the spherical coordinates from the atom's present position.
void Builder::member(int i) {
    Atom_Entry& a = st.r.atoms[ix(i)];
    auto& v = a.Atom_Value;
    // Without an open group in this phase, back() below would return a group of an earlier phase
    // or read an empty list.
    if (!opened)
        stop_with(records("(A,A,A,I2,A)", " Rigid-body atom ", std::string(a.Atom), " of phase", phase,
                          " belongs to no group (no label numbered 1 before it)")
                      .front());
    Rigid_Group& g = t.Groups.back();
    if (t.Label_Prefix[ix(i)] != g.Prefix) {
        Write_Message(" =>PB : Atoms in a group must have the same label i.e \"" + g.Prefix + "\"");
        stop_with("  Atoms in a group must have the same label");
    }
    const int type = std::abs(g.Type);
    if (type == 4) {
        if (!t.Type4.empty()) ++t.Type4.back().Atom_Count;
        // The Z-matrix values are placed by the Z-matrix groups; their
        // derivatives through the Z-matrix are not formed.
        if (full)
            for (int s = 8; s <= 10; ++s)
                if (a.Atom_Number[static_cast<std::size_t>(s)] != 0)
                    stop_with(records("(A,A,A,I2,A)", " Z-matrix atom ", std::string(a.Atom), " of phase", phase,
                                      ": distance, bond angle and torsion cannot be refined (give them code 0)")
                                  .front());
        return;
    }
    Rigid_Vec3& sph = t.Atom_Spherical[ix(i)];
    // The short set-up leaves the atoms of types 3 and 5 where they are.
    const bool placed = type == 1 || type == 2 || (full && (type == 3 || type == 5));
    if (!placed) return;
    if (type == 3) {
        const Atom_Entry& first = st.r.atoms[ix(g.First_Atom)];
        const Rigid_Vec3 origin{first.Atom_Value[11], first.Atom_Value[12], first.Atom_Value[13]};
        // The offset from the origin is taken in Cartesian axes and then along the group's own
        // axes, the transpose serving as the inverse of the frame. The origin columns of the first
        // atom are not changed for type 3, so every atom of the group sees the same origin.
        const Rigid_Vec3 d = mul(C, sub(position_of(a), origin));
        const Rigid_Vec3 w = mul(transpose(t.Frame_Work), d);
        core::Spherical_From_Cartesian_Vector({w[0], w[1], w[2]}, sph[0], sph[1], sph[2]);
        v[8] = sph[0];
        v[9] = sph[1];
        v[10] = sph[2];
        // Columns 9-11 now hold spherical coordinates, whatever the atom's
        // system was: the next cycles read them as such.
        a.Mag = 0;
    } else {
        Rigid_Vec3 s{};
        // For another kind, the full set-up keeps the coordinates already in the table, and the
        // short one takes the columns as spherical.
        if (spherical_of(a, s)) sph = s;
        else if (!full) sph = {v[8], v[9], v[10]};
    }
    // cart is kept relative to the group origin, as centre_of_mass() and Rigid_TLS_Atom need it; x
    // is the same point in cell fractions.
    const Rigid_Vec3 cart = mul(g.Rotation, cartesian_of(sph));
    const Rigid_Vec3 x = add(mul(P, cart), g.Origin);
    t.Atom_Cartesian[ix(i)] = cart;
    v[0] = x[0];
    v[1] = x[1];
    v[2] = x[2];
    if (full) centre_of_mass(i, g);
}

// Adds one atom to the centre of mass of its group or, for a satellite, of its reference group.
// The receiving group decides: it needs sub-code 1 and a type other than 2 and 4.
void Builder::centre_of_mass(int i, Rigid_Group& g) {
    const bool sat = std::abs(g.Type) == 2;
    if (sat && (g.Reference_Group < 1 || g.Reference_Group > static_cast<int>(t.Groups.size()))) return;
    Rigid_Group& h = sat ? t.Groups[ix(g.Reference_Group)] : g;
    const int ht = std::abs(h.Type);
    if (h.Sub_Code != 1 || ht == 2 || ht == 4) return;
    const Atom_Entry& a = st.r.atoms[ix(i)];
    std::string symbol = a.Typ.substr(0, std::min<std::size_t>(2, a.Typ.size()));
    float m = 0.0f;
    int missing = 0;
    Mass_Table_Lookup(symbol, m, missing);
    if (missing) {
        std::string typ = a.Typ.substr(0, std::min<std::size_t>(4, a.Typ.size()));
        typ.resize(4, ' ');
        Write_Message(" => Undefined atom : " + typ + " in centre of mass calculations");
        stop_with(" Problem with IPG=1 option");
    }
    // A satellite's atom counts at its position from the reference group's
    // origin (the origin of the centre of mass).
    Rigid_Vec3 r = t.Atom_Cartesian[ix(i)];
    if (sat && g.Reference_Atom_A >= 1 && g.Reference_Atom_A <= NATS) r = add(r, t.Atom_Cartesian[ix(g.Reference_Atom_A)]);
    const float M = h.Total_Mass;
    // A running weighted mean: mass 12 at 0 followed by mass 16 at 1.2 gives 1.2 * 16 / 28 =
    // 0.686. M has to remain the mass before this atom for all three components, so the total is
    // raised after the loop.
    for (int k = 0; k < 3; ++k)
        h.Centre_Of_Mass[static_cast<std::size_t>(k)] =
            (h.Centre_Of_Mass[static_cast<std::size_t>(k)] * M + r[static_cast<std::size_t>(k)] * m) / (M + m);
    h.Total_Mass = M + m;
}

// The flag is kept in the group table, so the banner is not repeated for each phase and cycle.
void write_banner(Rigid_Group_Table& t) {
    if (t.Banner_Written) return;
    t.Banner_Written = true;
    const std::string banner = "RIGID-BODY AND TLS CONSTRAINTS OF THE ATOMS";
    const std::string credit = "Groups placed by their frames; TLS displacements from T, L and S";
    const std::string rule(72, '=');
    Write_Message(" ");
    Write_Message("        " + banner);
    Write_Message(" ");
    Write_Message("    " + credit);
    Write_Message("    " + rule);
    setup_out::listing("");
    setup_out::listing("        " + banner);
    setup_out::listing("");
    setup_out::listing("    " + credit);
    setup_out::listing("    " + rule);
    setup_out::listing("");
}

}  // namespace

// The short set-up places atoms of types 1 and 2 without TLS, masses or reports. The pattern is
// passed as 1 but not used, since it selects the TLS parameters read in the full set-up.
void Rigid_Body_Group_Setup(Engine_Job& job, int phase, int nat, int off) {
    if (phase < 1 || phase > NPHT) return;
    Builder b{job, 1, phase, nat, off, false};
    b.run();
}

// The three steps must keep this order: the reports need the finished centres of mass, and
// second_pass the placed atoms. Both get b.before, so that they number the groups as the Builder
// did.
void Rigid_Body_TLS(Engine_Job& job, int pattern, int phase, int nat, int off) {
    if (phase < 1 || phase > NPHT || pattern < 1 || pattern > NPATT) return;
    write_banner(job.state.r.rigid);
    Builder b{job, pattern, phase, nat, off, true};
    b.run();
    report_after_first_pass(job, phase, b.before);
    second_pass(job, phase, nat, off, b.before);
}

void Prepare_Rigid_Body_Phase(Engine_Job& job, int pattern, int phase, bool with_derivatives) {
    Engine_State& st = job.state;
    if (phase < 1 || phase > NPHT) return;
    Rigid_Group_Table& t = st.r.rigid;
    const int cycle = st.r.cycle.Current_Cycle;
    // A new cycle number makes all phases due again. Within a cycle a finished phase is not
    // rebuilt, whichever of the two set-ups was used for it.
    if (cycle != t.Stamp) {
        for (auto& p : t.Phase) p.Setup_Done = false;
        t.Stamp = cycle;
    }
    if (t.Phase[ix(phase)].Setup_Done) return;
    int off = 0;
    // The walk starts at phase 1 because group numbers build on the earlier phases and off sums
    // their atoms: with 4 and 6 atoms in phases 1 and 2, phase 3 has off = 10.
    for (int p = 1; p <= phase; ++p) {
        const int nat = st.r.phase[ix(p)].Nat;
        Rigid_Phase_Counters& c = t.Phase[ix(p)];
        if (!c.Setup_Done) {
            if (std::abs(st.r.phase[ix(p)].Jbt) == 4) {
                if (with_derivatives) Rigid_Body_TLS(job, pattern, p, nat, off);
                else Rigid_Body_Group_Setup(job, p, nat, off);
                // member() leaves type 4 atoms unplaced. This call comes after the set-up because
                // that is where the Type4 entries and their atom counts are made.
                if (c.Type4_Count > 0) Rigid_Body_Groups(job, p);
            } else {
                // A phase without rigid bodies passes the group count on unchanged, since the next
                // phase starts from its Groups_After.
                const int before = p > 1 ? t.Phase[ix(p - 1)].Groups_After : 0;
                c = Rigid_Phase_Counters{};
                c.Setup_Done = true;
                c.Groups_Before = c.Groups_After = before;
            }
        }
        off += nat;
    }
}

}  // namespace kestrel::engine
