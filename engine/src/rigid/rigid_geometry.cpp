// SPDX-License-Identifier: GPL-3.0-or-later
// The geometry of rigid-body groups: label split, mass table, the group
// matrices and their derivatives, the position derivatives of group atoms,
// the TLS displacement tensor and its derivatives, the ORT file name.
#include <cctype>
#include <cmath>

#include "kestrel/core/math3d.hpp"
#include "kestrel/crystal/geometry.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/rigid/rigid_body.hpp"

namespace kestrel::engine {

// Supplies the arithmetic of rigid-body groups: rotation matrices and position derivatives, the
// displacement tensor from T, L and S with its derivatives, single-atom Z-matrix conversions, and
// helpers for labels, masses and file names. The functions keep no state between calls; results go
// into arguments or return values. Set_Group_Matrices has to run for a group before
// Group_Atom_Derivatives, which reads the matrices stored there. Group and spherical angles are in
// radians, whereas the Z-matrix functions take and give degrees.
void Split_Label_Number(std::string_view label, int length, std::string& prefix, int& number) {
    // A negative length counts as zero; converted directly to an unsigned size it would become
    // huge and take in the whole label.
    const std::string_view l = label.substr(0, std::min<std::size_t>(label.size(), static_cast<std::size_t>(std::max(length, 0))));
    std::size_t n = l.size();
    while (n > 0 && l[n - 1] == ' ') --n;
    std::size_t j = 0;
    while (j < n && !std::isdigit(static_cast<unsigned char>(l[j]))) ++j;
    // Prefixes are two characters wide, cut or blank-padded, so "C1" yields "C " and "Ca12" yields
    // "Ca". Letter case is kept.
    auto two = [](std::string_view s) {
        std::string p(s.substr(0, std::min<std::size_t>(s.size(), 2)));
        p.resize(2, ' ');
        return p;
    };
    // A label without a digit gets number 0.
    if (j == n) {
        prefix = two(l);
        number = 0;
        return;
    }
    prefix = two(l.substr(0, j));
    // The digits from the first one on; a label such as "C1a" reads as 1.
    long v = 0;
    for (std::size_t k = j; k < n && std::isdigit(static_cast<unsigned char>(l[k])); ++k) {
        v = v * 10 + (l[k] - '0');
        // Stops a long run of digits before it can overflow: "C12345678" gives 1234567.
        if (v > 1000000) break;
    }
    number = static_cast<int>(v);
}

namespace {

// The symbol is two characters wide, as the lookup compares whole texts after padding its own
// symbol to the same width.
struct Mass_Entry {
    const char* symbol;
    float mass;
};

// Searched in this order; symbols of one letter end in a blank. No noble gases.
constexpr Mass_Entry Rigid_Mass_Table[] = {
    {"H ", 1.0f},     {"D ", 2.0f},     {"LI", 6.94f},    {"BE", 9.01f},    {"B ", 10.81f},   {"C ", 12.01f},
    {"N ", 14.01f},   {"O ", 16.0f},    {"F ", 19.0f},    {"NA", 22.99f},   {"MG", 24.31f},   {"AL", 26.98f},
    {"SI", 28.09f},   {"P ", 30.97f},   {"S ", 32.06f},   {"CL", 35.45f},   {"K ", 39.1f},    {"CA", 40.08f},
    {"SC", 44.96f},   {"TI", 47.9f},    {"V ", 50.94f},   {"CR", 52.0f},    {"MN", 54.94f},   {"FE", 55.85f},
    {"CO", 58.93f},   {"NI", 58.71f},   {"CU", 63.55f},   {"ZN", 65.38f},   {"GA", 69.74f},   {"GE", 72.59f},
    {"AS", 74.92f},   {"SE", 78.96f},   {"BR", 79.9f},    {"RB", 85.47f},   {"SR", 87.62f},   {"Y ", 88.91f},
    {"ZR", 91.22f},   {"NB", 92.91f},   {"MO", 95.94f},   {"TC", 98.91f},   {"RU", 101.07f},  {"RH", 102.91f},
    {"PD", 106.4f},   {"AG", 107.87f},  {"CD", 112.41f},  {"IN", 114.82f},  {"SN", 118.69f},  {"SB", 121.75f},
    {"TE", 127.6f},   {"I ", 126.9f},   {"CS", 132.91f},  {"BA", 137.33f},  {"LA", 138.91f},  {"HF", 178.49f},
    {"TA", 180.95f},  {"W ", 183.85f},  {"RE", 186.21f},  {"OS", 190.2f},   {"IR", 192.22f},  {"PT", 195.09f},
    {"AU", 196.97f},  {"HG", 200.59f},  {"TL", 204.37f},  {"PB", 207.2f},   {"BI", 208.98f},  {"PO", 209.0f},
    {"AT", 210.0f},   {"FR", 223.0f},   {"RA", 226.03f},  {"AC", 227.0f},   {"CE", 140.12f},  {"PR", 140.91f},
    {"ND", 144.24f},  {"PM", 145.0f},   {"SM", 150.4f},   {"EU", 151.96f},  {"GD", 157.25f},  {"TB", 158.93f},
    {"DY", 162.5f},   {"HO", 164.93f},  {"ER", 167.26f},  {"TM", 168.93f},  {"YB", 173.04f},  {"LU", 174.97f},
    {"TH", 232.04f},  {"PA", 231.04f},  {"U ", 238.03f},  {"NP", 237.05f},  {"PU", 244.0f},   {"AM", 243.0f},
    {"CM", 247.0f},   {"BK", 247.0f},   {"CF", 251.0f},   {"ES", 254.0f},   {"FM", 257.0f},   {"MD", 258.0f},
    {"NO", 259.0f},   {"LR", 260.0f}};
// Catches a row lost or doubled when the table is edited.
static_assert(std::size(Rigid_Mass_Table) == 98);

}  // namespace

// Rewrites the caller's symbol as two upper-case characters, so "fe" comes back as "FE" and "c" as
// "C ". When nothing matches, missing is 1 and mass keeps the value it had.
void Mass_Table_Lookup(std::string& symbol, float& mass, int& missing) {
    symbol.resize(2, ' ');
    for (char& c : symbol)
        if (static_cast<unsigned char>(c) > 96) c = static_cast<char>(c - 32);
    for (const Mass_Entry& e : Rigid_Mass_Table)
        if (symbol == e.symbol) {
            mass = e.mass;
            missing = 0;
            return;
        }
    missing = 1;
}

// Stores the angles, in radians, with the matrices built from them, so the group stays consistent
// only if its angles are changed through this function. Three zero angles give an identity
// Rotation.
void Set_Group_Matrices(Rigid_Group& g, float theta, float phi, float chi) {
    g.Theta = theta;
    g.Phi = phi;
    g.Chi = chi;
    const float ct = std::cos(theta), st = std::sin(theta), cp = std::cos(phi), sp = std::sin(phi),
                cx = std::cos(chi), sx = std::sin(chi);
    // A turn by theta about y followed by one by phi about z.
    g.Frame = {{{ct * cp, -sp, st * cp}, {ct * sp, cp, st * sp}, {-st, 0.0f, ct}}};
    g.Chi_Matrix = {{{cx, -sx, 0.0f}, {sx, cx, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    // The product Frame times Chi_Matrix, written out. The three derivative matrices are expanded
    // from these elements by hand, so a change of convention has to be carried through all of
    // them.
    g.Rotation = {{{ct * cp * cx - sp * sx, -ct * cp * sx - sp * cx, st * cp},
                   {ct * sp * cx + cp * sx, -ct * sp * sx + cp * cx, st * sp},
                   {-st * cx, st * sx, ct}}};
    g.dR_dTheta = {{{-st * cp * cx, st * cp * sx, ct * cp}, {-st * sp * cx, st * sp * sx, ct * sp}, {-ct * cx, ct * sx, -st}}};
    // The last row of Rotation does not contain phi, hence the row of zeros.
    g.dR_dPhi = {{{-ct * sp * cx - cp * sx, ct * sp * sx - cp * cx, -st * sp},
                  {ct * cp * cx - sp * sx, -ct * cp * sx - sp * cx, st * cp},
                  {0.0f, 0.0f, 0.0f}}};
    // Chi turns about the group's own z axis and leaves the third column of Rotation unchanged,
    // hence the column of zeros.
    g.dR_dChi = {{{-ct * cp * sx - sp * cx, -ct * cp * cx + sp * sx, 0.0f},
                  {-ct * sp * sx + cp * cx, -ct * sp * cx - cp * sx, 0.0f},
                  {st * sx, st * cx, 0.0f}}};
}

namespace {

Rigid_Vec3 mul(const Rigid_Mat3& m, const Rigid_Vec3& v) {
    Rigid_Vec3 o{};
    for (int i = 0; i < 3; ++i) o[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return o;
}

}  // namespace

// Rows 0 to 2 of D are the derivatives by theta, phi and chi, rows 3 to 5 those by r, ta and pa.
// With r = 2 and all angles zero the atom sits at (0, 0, 2), and both the theta and the ta row are
// (2, 0, 0).
void Group_Position_Derivatives(float theta, float phi, float chi, float r, float ta, float pa,
                                std::array<std::array<float, 3>, 6>& D) {
    // A scratch group, so that no stored group is altered.
    Rigid_Group g;
    Set_Group_Matrices(g, theta, phi, chi);
    // X = R(theta, phi, chi) c(r, ta, pa) with c the plain spherical vector.
    const float s = std::sin(ta), c = std::cos(ta), sp = std::sin(pa), cp = std::cos(pa);
    const Rigid_Vec3 cv{r * s * cp, r * s * sp, r * c};
    const Rigid_Vec3 dr{s * cp, s * sp, c}, dt{r * c * cp, r * c * sp, -r * s}, dp{-r * s * sp, r * s * cp, 0.0f};
    // The group angles act through the rotation alone, the atom's own coordinates through the
    // vector alone. Each derivative therefore has a single term.
    D[0] = mul(g.dR_dTheta, cv);
    D[1] = mul(g.dR_dPhi, cv);
    D[2] = mul(g.dR_dChi, cv);
    D[3] = mul(g.Rotation, dr);
    D[4] = mul(g.Rotation, dt);
    D[5] = mul(g.Rotation, dp);
}

void Group_Atom_Derivatives(const Engine_Job& job, int group, int atom, std::array<std::array<float, 3>, 6>& D) {
    // Cleared first, so a group or atom number out of range leaves six rows of zeros. Both numbers
    // are 1-based.
    D = {};
    const Rigid_Group_Table& t = job.state.r.rigid;
    if (group < 1 || group > static_cast<int>(t.Groups.size()) || atom < 1 || atom > NATS) return;
    // The matrices are taken as stored; they must belong to the group's current angles.
    const Rigid_Group& g = t.Groups[static_cast<std::size_t>(group - 1)];
    const Rigid_Vec3& sph = t.Atom_Spherical[static_cast<std::size_t>(atom - 1)];
    core::Vec3<float> c{};
    core::Cartesian_From_Spherical_Vector(sph[0], sph[1], sph[2], c);
    D[0] = mul(g.dR_dTheta, c);
    D[1] = mul(g.dR_dPhi, c);
    D[2] = mul(g.dR_dChi, c);
    // Gm[m] = d c / d q_m in the atom's own system.
    const Atom_Entry& a = job.state.r.atoms[static_cast<std::size_t>(atom - 1)];
    std::array<Rigid_Vec3, 3> Gm{};
    // Mag selects the system in which the atom's own coordinates are given: 0 spherical, 1
    // Cartesian, 2 cylindrical. With another value the three angle rows are already filled and the
    // last three stay zero.
    switch (a.Mag) {
        case 0: {
            const float r = sph[0], st = std::sin(sph[1]), ct = std::cos(sph[1]), sp = std::sin(sph[2]),
                        cp = std::cos(sph[2]);
            Gm = {Rigid_Vec3{st * cp, st * sp, ct}, Rigid_Vec3{r * ct * cp, r * ct * sp, -r * st},
                  Rigid_Vec3{-r * st * sp, r * st * cp, 0.0f}};
            break;
        }
        // The coordinates are Cartesian themselves, so the rows of D become the columns of
        // Rotation.
        case 1: Gm = {Rigid_Vec3{1, 0, 0}, Rigid_Vec3{0, 1, 0}, Rigid_Vec3{0, 0, 1}}; break;
        case 2: {
            // The cylindrical radius and angle come from the atom's value list, not from the
            // spherical triple.
            const float rho = a.Atom_Value[8], ph = a.Atom_Value[9];
            Gm = {Rigid_Vec3{std::cos(ph), std::sin(ph), 0.0f}, Rigid_Vec3{-rho * std::sin(ph), rho * std::cos(ph), 0.0f},
                  Rigid_Vec3{0, 0, 1}};
            break;
        }
        default: return;
    }
    // d X / d q_m = R . d c / d q_m.
    for (int m = 0; m < 3; ++m) D[static_cast<std::size_t>(3 + m)] = mul(g.Rotation, Gm[static_cast<std::size_t>(m)]);
}

namespace {

using M3d = std::array<std::array<double, 3>, 3>;

// K(r): rows (0, z, -y), (-z, 0, x), (y, -x, 0).
M3d k_of(const Rigid_Vec3& r) {
    // Multiplying K by a small rotation vector gives that vector crossed with r, the shift of a
    // point at r. A rotation along z with r = (1, 0, 0) gives (0, 1, 0).
    const double x = r[0], y = r[1], z = r[2];
    return {{{0, z, -y}, {-z, 0, x}, {y, -x, 0}}};
}

// T, L symmetric from 11 22 33 12 13 23; S from S11 S22 S33 S12 S13 S23 S21 S31 S32.
M3d sym_of(const std::array<float, 6>& v) {
    return {{{v[0], v[3], v[4]}, {v[3], v[1], v[5]}, {v[4], v[5], v[2]}}};
}
M3d s_of(const std::array<float, 9>& v) {
    return {{{v[0], v[3], v[4]}, {v[6], v[1], v[5]}, {v[7], v[8], v[2]}}};
}

}  // namespace

// Evaluates U = T + K S + (K S)^T + K L K^T for a point at r, summed in double and rounded once at
// the end. At r = 0 only T remains. If L33 = 0.01 is the sole nonzero value and r = (2, 0, 0),
// then U22 = 2 * 0.01 * 2 = 0.04.
Rigid_Mat3 Tls_U_Tensor(const Rigid_Group& g, const Rigid_Vec3& r) {
    const M3d K = k_of(r), T = sym_of(g.T), L = sym_of(g.L), S = s_of(g.S);
    Rigid_Mat3 U{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double v = T[i][j];
            for (int m = 0; m < 3; ++m) {
                v += K[i][m] * S[m][j] + K[j][m] * S[m][i];
                for (int n = 0; n < 3; ++n) v += K[i][m] * L[m][n] * K[j][n];
            }
            U[i][j] = static_cast<float>(v);
        }
    return U;
}

// Derivatives of the exponent -2 pi^2 w^T U w by the group values, in storage order: six of T, six
// of L, nine of S. Being linear, they do not depend on the current values. With P the identity, h
// = (1, 0, 0) and r = 0, the T11 entry is -19.74 and the others vanish.
std::array<float, Rigid_TLS_Values> Tls_Exponent_Derivatives(const std::array<float, 3>& h, const Rigid_Mat3& P,
                                                             const Rigid_Vec3& r) {
    // w = P^T h: q = 2 pi^2 w^T U w, and U is linear in the 21 values.
    double w[3];
    for (int i = 0; i < 3; ++i) w[i] = double(P[0][i]) * h[0] + double(P[1][i]) * h[1] + double(P[2][i]) * h[2];
    const M3d K = k_of(r);
    // a = K^T w: w^T K L K^T w = a^T L a, w^T K S w = a^T S w (twice, with its transpose).
    double a[3];
    for (int m = 0; m < 3; ++m) a[m] = K[0][m] * w[0] + K[1][m] * w[1] + K[2][m] * w[2];
    constexpr double c = -19.739208802178716;  // -2 pi^2
    std::array<double, 21> d{};
    d[0] = w[0] * w[0];
    d[1] = w[1] * w[1];
    d[2] = w[2] * w[2];
    // An off-diagonal element stands at two places of the symmetric tensor, hence the factor 2.
    d[3] = 2 * w[0] * w[1];
    d[4] = 2 * w[0] * w[2];
    d[5] = 2 * w[1] * w[2];
    d[6] = a[0] * a[0];
    d[7] = a[1] * a[1];
    d[8] = a[2] * a[2];
    d[9] = 2 * a[0] * a[1];
    d[10] = 2 * a[0] * a[2];
    d[11] = 2 * a[1] * a[2];
    // S(m, n) enters as 2 a_m w_n.
    auto s = [&](int m, int n) { return 2 * a[m] * w[n]; };
    const double s11 = s(0, 0), s22 = s(1, 1), s33 = s(2, 2);
    // S22 = -(S11 + S33) is the dependent element.
    d[12] = s11 - s22;
    d[13] = 0.0;
    d[14] = s33 - s22;
    d[15] = s(0, 1);
    d[16] = s(0, 2);
    d[17] = s(1, 2);
    d[18] = s(1, 0);
    d[19] = s(2, 0);
    d[20] = s(2, 1);
    std::array<float, Rigid_TLS_Values> out{};
    for (int k = 0; k < 21; ++k) out[static_cast<std::size_t>(k)] = static_cast<float>(c * d[static_cast<std::size_t>(k)]);
    return out;
}

namespace {

core::Vec3<float> unit_of(const core::Vec3<float>& v) {
    const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A vector of zero length gives a zero vector in place of a division by zero.
    return n > 0.0f ? core::Vec3<float>{v[0] / n, v[1] / n, v[2] / n} : core::Vec3<float>{};
}
core::Vec3<float> cross(const core::Vec3<float>& u, const core::Vec3<float>& v) {
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}
core::Vec3<float> minus(const core::Vec3<float>& u, const core::Vec3<float>& v) {
    return {u[0] - v[0], u[1] - v[1], u[2] - v[2]};
}

}  // namespace

// Places an atom from its distance to a, its angle at a towards b and its torsion about a-b
// towards c. With a at the origin, b = (1, 0, 0) and c = (1, 1, 0), the triple (2, 90, 90) lands
// at (0, 0, 2). If a, b and c are collinear, e3 and e2 vanish and just the part along a-b is
// added.
void Zmatrix_Atom_to_Cartesian(const std::array<float, 3>& zmat, std::array<float, 3>& pos,
                               const std::array<float, 3>& a, const std::array<float, 3>& b,
                               const std::array<float, 3>& c) {
    constexpr double rad = 0.017453292519943295;
    const float d = zmat[0];
    const float cb = static_cast<float>(std::cos(zmat[1] * rad)), ct = static_cast<float>(std::cos(zmat[2] * rad));
    const float sb = std::sqrt(std::abs(1.0f - cb * cb));
    const float u1 = d * cb, u2 = d * sb * ct;
    // This is the size of the component off the plane; the sign comes from the torsion, which
    // should lie between -180 and 180.
    float u3 = d * std::sqrt(std::abs(1.0f - cb * cb - ct * ct * sb * sb));
    if (zmat[2] < 0.0f) u3 = -u3;
    const core::Vec3<float> ba = minus(b, a), cbv = minus(c, b);
    const core::Vec3<float> e1 = unit_of(ba), e3 = unit_of(cross(ba, cbv)), e2 = cross(e3, e1);
    for (int k = 0; k < 3; ++k) pos[k] = a[k] + u1 * e1[k] + u2 * e2[k] + u3 * e3[k];
}

// The inverse of Zmatrix_Atom_to_Cartesian for the same three references, with angles in degrees.
void Cartesian_Atom_to_Zmatrix(std::array<float, 3>& zmat, const std::array<float, 3>& p,
                               const std::array<float, 3>& a, const std::array<float, 3>& b,
                               const std::array<float, 3>& c) {
    const core::Vec3<float> pa = minus(p, a), ba = minus(b, a);
    const float dp = std::sqrt(pa[0] * pa[0] + pa[1] * pa[1] + pa[2] * pa[2]);
    const float db = std::sqrt(ba[0] * ba[0] + ba[1] * ba[1] + ba[2] * ba[2]);
    zmat[0] = dp;
    // If the atom or b coincides with a, the angle is undefined and a cosine of 1 makes it 0.
    float q = dp > 0.0f && db > 0.0f ? (pa[0] * ba[0] + pa[1] * ba[1] + pa[2] * ba[2]) / dp / db : 1.0f;
    // Rounding can carry the cosine slightly past 1 in size, where acos would return no number;
    // such values become exactly 0 or 180.
    zmat[1] = q > 1.0f ? 0.0f : q < -1.0f ? 180.0f : static_cast<float>(std::acos(double(q)) * 57.29577951308232);
    float t = crystal::Torsion_Angle(p, a, b, c);
    // -180 is folded into 180 so that a planar trans atom does not flip between two equal values.
    if (std::abs(t + 180.0f) < 0.001f) t = 180.0f;
    zmat[2] = t;
}

// Trailing blanks of a fixed-width code are dropped and the phase number follows without a
// separator: "run  " and phase 2 give "run2.ort".
std::string Ort_File_Name(std::string_view code, int phase) {
    std::string c(code);
    while (!c.empty() && c.back() == ' ') c.pop_back();
    return c + std::to_string(phase) + ".ort";
}

}  // namespace kestrel::engine
