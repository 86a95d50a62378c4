// SPDX-License-Identifier: GPL-3.0-or-later
// The reports of the rigid-body refinement set-up (phase header, masses,
// free atoms and their Uij conversion, group lines, satellites, TLS blocks),
// the T and L diagonalisation, and the ORT file of the phase.
#include <cmath>
#include <string>
#include <vector>

#include "kestrel/engine/job/held_outputs.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/rigid/rigid_body.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "rigid_internal.hpp"
#include "../setup/setup_output.hpp"

namespace kestrel::engine {

namespace {

using namespace rigid_detail;
using setup_out::padded;
using setup_out::records;

void screen(const std::vector<std::string>& lines) {
    for (const auto& l : lines) Write_Message(l);
}
void listing(const std::vector<std::string>& lines) { setup_out::put(Listing_Unit, lines); }
void both(const std::vector<std::string>& lines) {
    screen(lines);
    listing(lines);
}

// The vector is a difference of cell fractions. C turns it into Cartesian axes first, because in
// an oblique cell the root of the summed squares of fractions is not a distance.
float length_of(const Rigid_Mat3& C, const Rigid_Vec3& v) {
    const Rigid_Vec3 c = mul(C, v);
    return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

// Degrees of the arc cosine, 0 above 1 and 180 below -1.
float acosd(float x) {
    // std::acos gives NaN outside -1 to 1, and rounding can push a cosine just past either end.
    if (x > 1.0f) return 0.0f;
    if (x < -1.0f) return 180.0f;
    return static_cast<float>(std::acos(static_cast<double>(x)) * 57.29577951308232);
}

// Converts the Uij of a free atom into betas; true when converted.
bool convert_free_atom(Engine_State& st, int phase, Atom_Entry& a) {
    auto& v = a.Atom_Value;
    float sum = 0.0f;
    // Slots 12 to 17 hold the six tensor values. When all are practically zero there is nothing to
    // convert, and the code in v[6] is left as it stands.
    for (int k = 12; k < 18; ++k) sum += std::abs(v[static_cast<std::size_t>(k)]);
    if (sum < 1.0e-7f) return false;
    // For a free atom v[6] is a code: 0 leaves the tensor values as they are, 1 asks for the
    // conversion, and other values stop the set-up.
    const int k = nint(v[6]);
    if (k == 0) return false;
    if (k != 1) {
        Write_Message("Error in converting atomic temperature factors");
        stop_with("Parameter xl(iat,15) is 1 (Uij)");
        return false;
    }
    const Rigid_Mat3& P = st.r.cell_matrices[ix(phase)].Orth_Cr;
    // The storage order is 11, 22, 33, 12, 13, 23, so slot 15 fills both U[0][1] and U[1][0]. The
    // betas go back into the same slots in the same order.
    const double U[3][3] = {{v[12], v[15], v[16]}, {v[15], v[13], v[17]}, {v[16], v[17], v[14]}};
    // beta = 2 pi^2 P U P^T: the fractional tensor of the Cartesian U.
    double B[3][3] = {};
    // For a right-angled cell with a 10 Angstrom edge, P[0][0] is 0.1; U11 = 0.05 then gives
    // B[0][0] = 0.0005 and a beta of about 0.00987.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int m = 0; m < 3; ++m)
                for (int n = 0; n < 3; ++n) B[i][j] += double(P[i][m]) * U[m][n] * double(P[j][n]);
    constexpr double c = 19.739208802178716;
    v[12] = static_cast<float>(c * B[0][0]);
    v[13] = static_cast<float>(c * B[1][1]);
    v[14] = static_cast<float>(c * B[2][2]);
    v[15] = static_cast<float>(c * B[0][1]);
    v[16] = static_cast<float>(c * B[0][2]);
    v[17] = static_cast<float>(c * B[1][2]);
    // Clearing the code marks the values as betas. The set-up runs again in later cycles, and
    // without this step they would be converted a second time.
    v[6] = 0.0f;
    return true;
}

// Prints T, L and S side by side as three rows, in the listing and on the screen. T and L are
// symmetric and show their upper triangle, while S shows all nine elements.
void tls_block(const Rigid_Group& g, const Rigid_Mat3& P) {
    // The centre of mass is kept in Cartesian axes from the group origin, so P turns it into cell
    // fractions before the fractional origin is added.
    const Rigid_Vec3 f = add(mul(P, g.Centre_Of_Mass), g.Origin);
    // k is (180/pi) squared and d is 180/pi, which bring L to square degrees and S to degrees; an
    // L element of 0.001 prints as 3.28. T is printed unscaled.
    constexpr float k = 3282.8064f, d = 57.29578f;
    const auto& T = g.T;
    const auto& L = g.L;
    const auto& S = g.S;
    // S11 S22 S33 S12 S13 S23 S21 S31 S32.
    const float v[21] = {T[0],     T[3],     T[4],     k * L[0], k * L[3], k * L[4], d * S[0],
                         d * S[3], d * S[4], T[1],     T[5],     k * L[1], k * L[5], d * S[6],
                         d * S[1], d * S[5], T[2],     k * L[2], d * S[7], d * S[8], d * S[2]};
    listing(records("(2A,3F6.3)", " ==> TLS option: coord. ", "of centre of mass:", f[0], f[1], f[2]));
    // The values run row by row: v[0] to v[8] give three each of T, L and S, v[9] to v[15] give
    // two, two and three, and v[16] to v[20] give one, one and three. A new order in the array
    // must be matched here and in the three screen calls below.
    const std::string fmt = std::string("('    |',3(f6.4,' '),'|    |', 3(f6.2,' '),'|    |',3(f6.4,' '),'|',/, ' T= |       ',"
                                        "2(f6.4,' '),'| L= |       ',2(f6.2,' '),'| S= |', 3(f6.4,' '),'|'/") +
                            " '    |              ',(f6.4,' '),'|    |              ',(f6.2,' '),'|    |', 3(f6.4,' '),'|')";
    listing(records(fmt, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14],
                    v[15], v[16], v[17], v[18], v[19], v[20]));
    screen(records("(2A,3F7.3)", " ==> TLS option: coord.", " of centre of mass:", f[0], f[1], f[2]));
    screen(records("(1X,2X,'|',3(f6.4,1X),'|',1X,2X,'|', 3(f6.2,1X),'|',1X,2X,'|',3(f6.4,1X),'|')", v[0], v[1], v[2],
                   v[3], v[4], v[5], v[6], v[7], v[8]));
    screen(records("(1X,'T=|',7X,2(f6.4,1X),'|',1X,'L=|',7X,2(f6.2,1X),'|',1X,'S=|',3(f6.4,1X),'|')", v[9], v[10], v[11],
                   v[12], v[13], v[14], v[15]));
    screen(records("(1X,2X,'|',14X,(f6.4,1X),'|',1X,2X,'|',14X,(f6.2,1X),'|',1X,2X,'|', 3(f6.4,1X),'|')", v[16], v[17],
                   v[18], v[19], v[20]));
}

// An index outside 1 to NATS, such as the 0 of an absent reference atom, gives an empty name of
// the same width, so the report text stays aligned.
std::string label_of(const Engine_State& st, int atom) {
    if (atom < 1 || atom > NATS) return padded("", 6);
    return padded(st.r.atoms[ix(atom)].Atom, 6);
}

// Distances and angle of a satellite atom (lines only for type -2).
void satellite_lines(const Engine_State& st, const Rigid_Group& g, int i, int phase) {
    const Rigid_Mat3& C = st.r.cell_matrices[ix(phase)].Cr_Orth;
    const auto& t = st.r.rigid;
    const Atom_Entry& a = st.r.atoms[ix(i)];
    const auto& v = a.Atom_Value;
    const bool report = g.Type == -2;
    const Rigid_Vec3 x{v[0], v[1], v[2]};
    const int num = t.Label_Number[ix(i)];
    const int numA = g.Reference_Atom_A >= 1 && g.Reference_Atom_A <= NATS ? t.Label_Number[ix(g.Reference_Atom_A)] : 0;
    const float rz = t.Atom_Spherical[ix(i)][2];
    auto zero_line = [&](const std::string& l1, const std::string& l2) {
        if (report) both({" **** The distance (" + l1 + ")-(" + l2 + ") is zero ****"});
    };
    // Position_A and Position_B are the fractional positions that Builder::satellite copied when
    // the group was opened. d1 runs from this atom to A, d12 from A to B, and d2 from this atom to
    // B.
    const float d1 = length_of(C, sub(g.Position_A, x));
    if (d1 < 1.0e-6f) zero_line(label_of(st, i), label_of(st, g.Reference_Atom_A));
    auto short_line = [&] {
        if (report)
            both(records("(1X,I2,3F6.3,F8.3,2(A,I2),2(A,F6.3))", num, v[0], v[1], v[2], v[3], " D(", num, "-", numA,
                         ") :", d1, "                      RZ:", rz));
    };
    // With B = 0 the satellite has one reference atom: Position_B was not filled and there is no
    // angle to give.
    if (g.Reference_Atom_B == 0) {
        short_line();
        return;
    }
    const float d12 = length_of(C, sub(g.Position_B, g.Position_A));
    if (d12 < 1.0e-6f && report) {
        Write_Message(" *** PB of distance in the main chain ***");
        zero_line(label_of(st, g.Reference_Atom_B), label_of(st, g.Reference_Atom_A));
    }
    const float d2 = length_of(C, sub(g.Position_B, x));
    if (d2 < 1.0e-6f) zero_line(label_of(st, i), label_of(st, g.Reference_Atom_B));
    float angle = 0.0f;
    // The angle at A between this atom and B, by the law of cosines. For d1 = 1, d12 = 1.5 and d2
    // squared = 4.75, q is (1 + 2.25 - 4.75) / 3 = -0.5 and the angle is 120 degrees. A zero d1 or
    // d12 would divide by zero, so the angle then stays 0.
    if (d12 >= 1.0e-6f && d1 >= 1.0e-6f) {
        float q = (d1 * d1 + d12 * d12 - d2 * d2) / (2.0f * d12 * d1);
        q = std::clamp(q, -1.0f, 1.0f);
        angle = acosd(q);
    }
    if (!report) return;
    const int numB = t.Label_Number[ix(g.Reference_Atom_B)];
    // An angle of 0, from a zero distance or from an atom lying in the direction of B, falls back
    // to the line without an angle.
    if (std::abs(angle) > 1.0e-7f)
        both(records("(' ',i2,3f6.3,f8.3,' D(',i2,'-',i2,') :',f6.3,' (',i2,'-',i2,'-',i2,') :',f8.3,' RZ:',f6.3)", num,
                     v[0], v[1], v[2], v[3], num, numA, d1, num, numA, numB, angle, rz));
    else
        short_line();
}

// The ORT file of the phase: per free atom and TLS atom its position and
// its betas (of the TLS tensor for a TLS atom).
void write_ort_file(Engine_Job& job, int phase, int nat, int off, int before) {
    Engine_State& st = job.state;
    Rigid_Group_Table& t = st.r.rigid;
    if (t.Ort_File_Done) return;
    t.Ort_File_Done = true;
    // A job without a control code (a calculation set up in memory) has no files.
    if (engine_session().files.Control_Code.empty()) return;
    const std::string name = Ort_File_Name(engine_session().files.Control_Code, phase);
    const Rigid_Mat3& P = st.r.cell_matrices[ix(phase)].Orth_Cr;
    std::string text;
    // gi finds the group number by counting labels numbered 1 from the groups of the earlier
    // phases, the same way Builder numbers them. Both walks must take the atoms in the same order.
    int gi = before;
    for (int j = 1; j <= nat; ++j) {
        const int i = off + j;
        const Atom_Entry& a = st.r.atoms[ix(i)];
        const auto& v = a.Atom_Value;
        const int num = t.Label_Number[ix(i)];
        if (num == 1) ++gi;
        std::array<float, 6> b{};
        if (num == 0) {
            // Values that were to be converted are betas by now, because second_pass goes through
            // all atoms before it calls this function.
            for (int k = 0; k < 6; ++k) b[static_cast<std::size_t>(k)] = v[static_cast<std::size_t>(12 + k)];
        } else {
            Rigid_Vec3 r{};
            int tg = 0;
            // Labelled atoms that belong to no TLS group, directly or through a satellite's
            // reference group, get no lines in the file.
            if (!Rigid_TLS_Atom(job, gi, i, tg, r)) continue;
            const Rigid_Mat3 U = Tls_U_Tensor(t.Groups[ix(tg)], r);
            // The same change of axes and factor 2 pi^2 as in convert_free_atom, so free atoms and
            // TLS atoms are written on one scale.
            const Rigid_Mat3 V = mul(mul(P, U), transpose(P));
            constexpr float c = 19.739208802178716f;
            b = {c * V[0][0], c * V[1][1], c * V[2][2], c * V[0][1], c * V[0][2], c * V[1][2]};
        }
        const std::string typ = padded(a.Typ, 2);
        // j is the atom's number within the phase, not its index i in the whole atom table.
        for (const auto& l : records("(A,A2,I2,3F8.5)", "ATOM      ", typ, j, v[0], v[1], v[2])) text += l + "\n";
        for (const auto& l : records("(A,A2,I2,1X,6F8.5)", "BETA      ", typ, j, b[0], b[1], b[2], b[3], b[4], b[5]))
            text += l + "\n";
    }
    // Written at the set-up: the earlier file is kept aside, and comes back
    // if the job stops.
    Keep_Aside_For_The_Run(name, false);
    core::Replacement_File f;
    // A failure to open or to commit gives a message and the set-up goes on without the file.
    if (!f.open(Held_Output_Name(name))) {
        Write_Message(" => The ORT file " + name + " cannot be written");
        return;
    }
    f.write(text);
    if (!f.commit()) Write_Message(" => The ORT file " + name + " cannot be written");
}

}  // namespace

// Finds the group whose T, L and S apply to an atom, and the atom's Cartesian position from that
// group's TLS origin. A type 5 group is its own TLS group; a satellite uses its reference group if
// that has type 5. On false the outputs may already be partly set, so callers must not use them.
// Atom_Cartesian must have been filled by the full set-up.
bool Rigid_TLS_Atom(const Engine_Job& job, int group, int atom, int& tls_group, Rigid_Vec3& r) {
    const Rigid_Group_Table& t = job.state.r.rigid;
    if (group < 1 || group > static_cast<int>(t.Groups.size()) || atom < 1 || atom > NATS) return false;
    if (t.Label_Number[ix(atom)] == 0) return false;
    const Rigid_Group& g = t.Groups[ix(group)];
    r = t.Atom_Cartesian[ix(atom)];
    tls_group = group;
    if (std::abs(g.Type) == 2) {
        if (g.Reference_Group < 1 || g.Reference_Group > static_cast<int>(t.Groups.size())) return false;
        if (std::abs(t.Groups[ix(g.Reference_Group)].Type) != 5) return false;
        tls_group = g.Reference_Group;
        // A satellite atom's position starts at its reference atom A, so A's own position is added
        // to count from the main group's origin: A at 1.5 and the atom at 1.0 on the same axis
        // give 2.5.
        if (g.Reference_Atom_A >= 1 && g.Reference_Atom_A <= NATS) r = add(r, t.Atom_Cartesian[ix(g.Reference_Atom_A)]);
    } else if (std::abs(g.Type) != 5) {
        return false;
    }
    // Positions from the TLS origin: the centre of mass (0 when not asked).
    r = sub(r, t.Groups[ix(tls_group)].Centre_Of_Mass);
    return true;
}

// Prints the principal values and axes of T and then L. The lines go to u7 at each call, and to u8
// as well when cycle equals last, so u8 receives the tensors of the last cycle.
void TL_Tensor_Report(std::string_view prefix, const std::array<float, 6>& T, const std::array<float, 6>& L,
                      int group, int u7, int u8, int cycle, int last) {
    const bool sum = cycle == last;
    // Both halves of the symmetric matrix are filled from the order 11, 22, 33, 12, 13, 23.
    // Scaling by f before the diagonalisation multiplies the eigenvalues by f and leaves the
    // directions unchanged.
    auto one = [&](const std::array<float, 6>& v, float f, const std::string& heading, bool first) {
        core::Mat3<float> m{};
        m(0, 0) = f * v[0];
        m(1, 1) = f * v[1];
        m(2, 2) = f * v[2];
        m(0, 1) = m(1, 0) = f * v[3];
        m(0, 2) = m(2, 0) = f * v[4];
        m(1, 2) = m(2, 1) = f * v[5];
        core::Vec3<float> values{};
        core::Mat3<float> vectors{};
        core::Matrix_Diag_Eigen(m, values, vectors);
        std::vector<std::string> head = records("(A,I2,3A)", heading, group, "(", std::string(prefix), ")");
        head.push_back("    Eigen Value ---->    Eigen vector(Orth. syst.)");
        setup_out::put(u7, head);
        if (sum) {
            if (first) setup_out::put(u8, records("(/,A,/)", " => TL-tensors of RBG defined for the refined phase(s) below:"));
            setup_out::put(u8, head);
        }
        // Eigenvector i is column i of the matrix, so the row index runs along the printed line.
        for (int i = 0; i < 3; ++i) {
            const auto l = records("(3X,F10.4,A,3(1X,F10.5))", values[static_cast<std::size_t>(i)], "   ----", vectors(0, i),
                                   vectors(1, i), vectors(2, i));
            setup_out::put(u7, l);
            if (sum) setup_out::put(u8, l);
        }
    };
    // A T eigenvalue of 0.02 prints as 2.0. The last argument puts the general heading into u8
    // once, ahead of T.
    one(T, 100.0f, " => Diagonalization of T-tensor(100xAngstroms**2) of RBG no.", true);
    one(L, 3282.8064f, " => Diagonalization of L-tensor(degrees**2) of RBG no.", false);
    if (sum) setup_out::put(u8, " ");
}

namespace rigid_detail {

// Must run after Builder::run has gone through the whole phase: satellites further down the atom
// list still add to the mass and centre of their main group, and Groups_After is set at the end of
// that walk.
void report_after_first_pass(Engine_Job& job, int phase, int groups_before) {
    Engine_State& st = job.state;
    const Rigid_Group_Table& t = st.r.rigid;
    const auto& pc = t.Phase[ix(phase)];
    if (pc.Report_Requested) {
        Write_Message(" ");
        Write_Message(records("(A,I2)", "==========> Phase ", phase).front());
        listing(records("(/,A,I2)", " ==========> Phase ", phase));
    }
    const Rigid_Mat3& P = st.r.cell_matrices[ix(phase)].Orth_Cr;
    for (int g = groups_before + 1; g <= pc.Groups_After; ++g) {
        const Rigid_Group& G = t.Groups[ix(g)];
        // The entry keeps type 3 during the pass that converts the group, although the code in its
        // first atom has already become 1 or -1.
        if (std::abs(G.Type) != 3 || G.Sub_Code != 1) continue;
        const Rigid_Vec3 f = add(mul(P, G.Centre_Of_Mass), G.Origin);
        setup_out::listing("");
        listing(records("(A,I2,A,F8.1,A)", " => Mass of RBG no.: ", g, " is ", G.Total_Mass, " atomic units"));
        listing(records("(A,3F9.4)", " => Fractional coordinates of the Center of Mass:", f[0], f[1], f[2]));
        setup_out::listing("");
    }
}

// Walks the atoms again once positions, centres of mass and tensors are final. It converts the
// free atoms, prints the header and atom lines of groups with a negative type, and ends with the
// ORT file, which needs the converted values.
void second_pass(Engine_Job& job, int phase, int nat, int off, int groups_before) {
    Engine_State& st = job.state;
    Rigid_Group_Table& t = st.r.rigid;
    const Rigid_Mat3& P = st.r.cell_matrices[ix(phase)].Orth_Cr;
    int gi = groups_before;
    for (int i = off + 1; i <= off + nat; ++i) {
        Atom_Entry& a = st.r.atoms[ix(i)];
        auto& v = a.Atom_Value;
        const int num = t.Label_Number[ix(i)];
        if (num == 0) {
            if (v[5] < 0.0f)
                both(records("(1X,A,3F6.3,A,F6.3)", padded(a.Atom, 6), v[0], v[1], v[2], "  Biso:", v[3]));
            // Printing and converting are asked for separately, by v[7] and v[6]. An atom
            // converted in an earlier cycle still prints its betas, without the line about the
            // conversion.
            const bool ask = v[7] < 0.0f;
            const bool converted = convert_free_atom(st, phase, a);
            if (ask) {
                std::vector<std::string> l;
                if (converted) l = records("(3A)", "==> Converting ", "Uij", " factors into Betaij factors");
                for (const auto& r : records("(A,6F10.5)", " Betaij: ", v[12], v[13], v[14], v[15], v[16], v[17]))
                    l.push_back(r);
                listing(l);
                screen(l);
            }
            continue;
        }
        if (num == 1) ++gi;
        if (gi < 1 || gi > static_cast<int>(t.Groups.size())) continue;
        const Rigid_Group& g = t.Groups[ix(gi)];
        const int type = g.Type;
        const std::string prefix = padded(g.Prefix, 2);
        // The header is printed at the atom numbered 1, which opens the group; groups with a
        // positive type get none.
        if (num == 1 && type < 0) {
            if (type == -1 || type == -3 || type == -5) {
                const auto l = records("(A,A2,A,I2)", " ==> Standard option : rigid-body group ", prefix, " Nr ", gi);
                Write_Message(" ");
                screen(l);
                setup_out::listing("");
                listing(l);
                if (type == -3) both({" ==> Generating spherical coordinates"});
            }
            if (type == -2) {
                // A satellite with one reference atom shows that atom twice in the header.
                const int B = g.Reference_Atom_B != 0 ? g.Reference_Atom_B : g.Reference_Atom_A;
                both(records("(A,A2,A,I2,5A,I2)", " ==> Satellite group ", prefix, " Nr ", gi, "  -> reference atoms : (",
                             label_of(st, g.Reference_Atom_A), ",", label_of(st, B), ") of group Nr ",
                             g.Reference_Group));
            }
            if (type != -4)
                both(records("(A,A2,A,3F6.3,3(A,F6.3))", " ", prefix, " :", g.Origin[0], g.Origin[1], g.Origin[2],
                             "    Theta :", g.Theta, "  Phi :", g.Phi, "  Chi :", g.Chi));
            if (type == -5) {
                tls_block(g, P);
                // The summary also receives these tensors when the current cycle equals NCY.
                TL_Tensor_Report(prefix, g.T, g.L, gi, Listing_Unit, Summary_Unit, st.r.cycle.Current_Cycle,
                                 st.r.run.NCY);
            }
            if (type == -1 || type == -3 || type == -5) {
                const std::string h = " Nr   X     Y     Z     Biso      D     Alpha     Rz";
                setup_out::listing(h);
                Write_Message(h);
            }
        }
        if (type == -1 || type == -3 || type == -5) {
            const auto& s = t.Atom_Spherical[ix(i)];
            both(records("(1X,I2,3F6.3,4F8.3)", num, v[0], v[1], v[2], v[3], s[0], s[1], s[2]));
        }
        if (std::abs(type) == 2) satellite_lines(st, g, i, phase);
    }
    write_ort_file(job, phase, nat, off, groups_before);
}

}  // namespace rigid_detail

}  // namespace kestrel::engine
