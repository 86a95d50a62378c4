// SPDX-License-Identifier: GPL-3.0-or-later
// Magnetic descriptions and magnetic atoms, their moment arrows and
// envelopes, and the moments listing.
//
// A moment is the real part of a Revavuz sum: component j, tied to a k
// vector and a set of magnetic operators, has at generated position q the
// coefficient C_q = Rm S exp(-2 pi i (k . d + theta)) (Rm and theta the
// magnetic rotation and phase of the operator that made the position, d the
// lattice shift that brought it into the cell), and at lattice translation T
// the moment Re[C_q exp(-2 pi i (k . T + phi))]. The coefficients are
// computed once when the atom is added; the drawing and the listing read the
// k vectors current when they run.
#include "magnetic.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <system_error>
#include <unistd.h>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/gui/gl_lists.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

namespace kestrel::latticeview {

namespace {

constexpr double two_pi = 6.28318530717958647692;
// Points of an envelope round one modulation period, the last repeating the
// first.
constexpr int envelope_steps = 200;

gui::Gl_Rgba gl_colour(const Rgba& c) { return {c[0], c[1], c[2], c[3]}; }

// Maps a fractional coordinate into [0, 1): 1.25 gives 0.25 and -0.25 gives 0.75.
// Add_Magnetic_Atom takes the difference between the reduced and the unreduced value as the
// lattice shift that enters the phases.
double reduce(double v) {
    double r = v - std::floor(v);
    if (r >= 1.0) r = 0.0;  // -1e-17 rounds to 1.0
    return r;
}

// exp(-2 pi i x)
std::complex<double> cis_minus(double x) { return std::polar(1.0, -two_pi * x); }

}  // namespace

// The one state behind every function here: descriptions, atoms and the master list name. It is
// constructed on the first call and lives to the end of the program, so references taken from it
// stay good, though those into its vectors do not survive their growth.
Magnetic_State& The_Magnetic() {
    static Magnetic_State state;
    return state;
}

// Cuts at the third comma, so "u,-v,w,0.25" gives "u,-v,w". A text with fewer than three commas
// comes back whole.
std::string Operator_Part(std::string_view text) {
    std::size_t commas = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == ',' && ++commas == 3) return std::string(text.substr(0, i));
    return std::string(text);
}

// Tries the operator reader and keeps only its verdict. The symmetry layer reports failure through
// a shared flag, so the flag is read first and then cleared; otherwise a bad text tested here
// would still count as an error for the next caller that looks at it.
bool Operator_Text_Reads(std::string_view text) {
    core::Mat3<int> r{};
    core::Vec3<float> t{};
    symmetry::Read_Sym_Op_Text(Operator_Part(text), 1, r, &t);
    const bool ok = !symmetry::Symmetry_Error();
    symmetry::Clear_Symmetry_Error();
    return ok;
}

// The magnetic part of an operator, "u,-v,w,0.25": the rotation from the
// letters u, v, w (or x, y, z) and the phase in cycles after the third comma
// (0 when absent). False when the rotation, or a phase written, does not read.
bool Read_Magnetic_Operator(std::string_view text, core::Mat3<int>& rotation, double& phase) {
    // Lower-casing comes before the letter swap, so "U,-V,W" is recognised too. After the swap the
    // text uses x, y, z and the ordinary symmetry operator reader can take it.
    std::string t = core::Lower_Case(text);
    for (char& c : t) {
        if (c == 'u') c = 'x';
        else if (c == 'v') c = 'y';
        else if (c == 'w') c = 'z';
    }
    // The phase is set before anything can fail, so it is 0 on return unless a written phase was
    // read in full.
    phase = 0.0;
    std::size_t commas = 0, third = std::string::npos;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i] == ',' && ++commas == 3) {
            third = i;
            break;
        }
    if (third != std::string::npos) {
        const std::string rest = t.substr(third + 1);
        // The number is read into a local first, so a text that fails or gives an infinity or NaN
        // never reaches the caller's phase. That failure returns before the rotation is touched.
        double p = 0.0;
        const std::array<core::Fmt_Target, 1> target{&p};
        // A phase written that does not read is no phase 0.
        const bool blank = rest.find_first_not_of(' ') == std::string::npos;
        if (!blank && (core::list_read(rest, target) != 0 || !std::isfinite(p))) return false;
        if (!blank) phase = p;
        // The phase is cut off with its comma, leaving three fields for the operator reader.
        t.resize(third);
    }
    // The reader wants somewhere to put a translation, but a magnetic operator contributes only
    // its rotation and phase, so this value is dropped.
    core::Vec3<float> translation{};
    symmetry::Read_Sym_Op_Text(t, 1, rotation, &translation);
    const bool ok = !symmetry::Symmetry_Error();
    symmetry::Clear_Symmetry_Error();
    return ok;
}

// Appends a normalised copy and returns its index, which is what atoms keep to refer to their
// description. Indices stay valid as more descriptions are stored, until Free_Magnetic_Description
// empties the list.
std::size_t Store_Magnetic_Description(const Magnetic_Description& description) {
    Magnetic_State& m = The_Magnetic();
    Magnetic_Description d = description;
    if (d.lattice.size() > 1) d.lattice.resize(1);
    // Every operator gets the same number of sets (missing ones blank).
    std::size_t sets = 0;
    for (const auto& row : d.msym_texts) sets = std::max(sets, row.size());
    // One row per symmetry operator, all rows equally long: with two operators holding 1 and 2
    // sets, both rows end with 2 entries. Add_Magnetic_Atom and the listing index this table by
    // operator without checking the row, so they rely on this shape.
    d.msym_texts.resize(d.symm_texts.size());
    for (auto& row : d.msym_texts) row.resize(sets);
    m.descriptions.push_back(std::move(d));
    return m.descriptions.size() - 1;
}

void Free_Magnetic_Description() { The_Magnetic().descriptions.clear(); }

// A k vector may arrive before any description exists; for index 0 an empty description is then
// created to hold it. With any other index beyond the end the vector is dropped silently.
void Append_Kvector(const Vec3& k, std::size_t d) {
    auto& ds = The_Magnetic().descriptions;
    if (ds.empty() && d == 0) ds.emplace_back();
    if (d < ds.size()) ds[d].kvectors.push_back(k);
}

// n counts from 1, and a number out of range does nothing. Components store the number of their k
// vector and not the vector itself, so the vectors after n take numbers one lower: after deleting
// 1, number 2 names what used to be 3.
void Delete_Kvector(int n, std::size_t d) {
    auto& ds = The_Magnetic().descriptions;
    if (d >= ds.size()) return;
    auto& k = ds[d].kvectors;
    if (n >= 1 && static_cast<std::size_t>(n) <= k.size()) k.erase(k.begin() + (n - 1));
}

// Replaces the vector in place, so the numbering of the others is kept. No display list is
// recompiled here; arrows follow the new vector when Draw_Magnetic_Atom_Object next runs.
void Set_Kvector(int n, const Vec3& k, std::size_t d) {
    auto& ds = The_Magnetic().descriptions;
    if (d >= ds.size()) return;
    auto& kv = ds[d].kvectors;
    if (n >= 1 && static_cast<std::size_t>(n) <= kv.size()) kv[static_cast<std::size_t>(n - 1)] = k;
}

// Returns whether the lattice letter is known and, when centrings is not null, fills in its
// translations. The list is started with the null vector, so a blank letter, P or an unreadable
// letter still leaves one entry, and an atom always has at least one copy per operator.
bool Lattice_Centrings(std::string_view letter, std::vector<Vec3>* centrings) {
    if (centrings) *centrings = {{0, 0, 0}};
    const std::string l(core::trim(letter));
    if (l.empty() || l == "P") return true;
    symmetry::Space_Group_Data group;
    // The centrings are obtained by setting up the group with no symmetry beyond the lattice, for
    // example "I 1" for the letter I.
    symmetry::Set_SpaceGroup(l + " 1", group);
    const bool ok = !symmetry::Symmetry_Error();
    symmetry::Clear_Symmetry_Error();
    if (!ok || !centrings) return ok;
    centrings->clear();
    for (const auto& v : group.Centring_Vectors) centrings->push_back({v[0], v[1], v[2]});
    if (centrings->empty()) centrings->push_back({0, 0, 0});
    return true;
}

namespace {

// The centring translations of a lattice letter, the null one first.
std::vector<Vec3> centring_translations(const std::string& letter) {
    std::vector<Vec3> out;
    Lattice_Centrings(letter, &out);
    return out;
}

// Looks the description up afresh on each use, because a kept pointer would dangle once the vector
// of descriptions grows. Null when the index no longer names one.
const Magnetic_Description* description_of(const Magnetic_Atom_Object& atom) {
    const auto& ds = The_Magnetic().descriptions;
    return atom.description < ds.size() ? &ds[atom.description] : nullptr;
}

// The number is 1-based. A missing description or a number out of range gives the null vector, for
// which the moment is the same in all cells.
Vec3 kvector_of(const Magnetic_Description* d, int k_number) {
    if (!d || k_number < 1 || static_cast<std::size_t>(k_number) > d->kvectors.size()) return {0, 0, 0};
    return d->kvectors[static_cast<std::size_t>(k_number - 1)];
}

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

// Generates the positions of one atom and the coefficient of each component at each position, then
// allocates and compiles its display lists and adds it to the master list. False, with nothing
// changed, when the description does not exist; unusable components are skipped without failing
// the call.
bool Add_Magnetic_Atom(const Magnetic_Atom_Input& in) {
    Magnetic_State& m = The_Magnetic();
    if (in.description >= m.descriptions.size()) return false;
    const Magnetic_Description& d = m.descriptions[in.description];
    Scene& scene = The_Scene();
    if (m.atoms.empty() && scene.primitives.moment_arrow_list == 0) Build_Moment_Arrow_List();
    Magnetic_Atom_Object& atom = m.atoms.emplace_back();
    atom.description = in.description;
    atom.label = std::string(core::trim_right(core::fixed(in.label, 10)));
    atom.symbol = core::fixed(in.symbol, 2);
    Vec3 s{};
    for (std::size_t c = 0; c < 3; ++c) {
        atom.xyz[c] = reduce(in.xyz[c]);
        // The whole-cell shift made by reducing the input position. It goes into each component's
        // phase below: x = 1.25 becomes 0.25 with s = -1, and for k = (0.5, 0, 0) the phase
        // changes by -0.5 cycle, so the moment at the original site stays as it was given.
        s[c] = atom.xyz[c] - in.xyz[c];
    }
    atom.scale = in.scale;
    atom.hidden = in.hidden;
    atom.group = in.group;

    const std::vector<Vec3> centrings = centring_translations(d.lattice);
    const std::size_t nsym = d.symm_texts.size();
    // One position per pair of centring and operator. Positions that coincide, as for an atom on a
    // symmetry element, are kept as separate entries.
    const std::size_t n = centrings.size() * nsym;
    const int sets = d.set_count();
    for (const Moment_Input& c : in.components) {
        // A component naming no k vector or no operator set of the
        // description has no moment to show.
        if (c.k_number < 1 || static_cast<std::size_t>(c.k_number) > d.kvectors.size()) continue;
        if (c.msym_set < 1 || c.msym_set > sets) continue;
        Moment_Component& mc = atom.components.emplace_back();
        mc.k_number = c.k_number;
        mc.msym_set = c.msym_set;
        mc.coefficient = c.coefficient;
        mc.colour = c.colour;
        mc.phase = c.phase + dot(d.kvectors[static_cast<std::size_t>(c.k_number - 1)], s);
        // Every coefficient starts at zero, so a position whose magnetic operator does not read
        // below has no moment from this component.
        mc.position_coefficients.assign(n, Complex3{});
    }
    atom.positions.assign(n, Vec3{});
    for (std::size_t i = 0; i < centrings.size(); ++i)
        for (std::size_t o = 0; o < nsym; ++o) {
            // Operators run fastest: with 4 operators, centring 1 and operator 2 give q = 6. The
            // positions, the coefficients and the display lists all use this number.
            const std::size_t q = i * nsym + o;
            core::Mat3<int> r{};
            core::Vec3<float> t{};
            symmetry::Read_Sym_Op_Text(Operator_Part(d.symm_texts[o]), 1, r, &t);
            symmetry::Clear_Symmetry_Error();
            Vec3 u{}, p{}, dd{};
            for (int a = 0; a < 3; ++a) {
                u[a] = t[a];
                for (int b = 0; b < 3; ++b) u[a] += r(a, b) * atom.xyz[b];
                p[a] = reduce(u[a] + centrings[i][a]);
                // The shift holds the centring as well as the whole cells. For x = 0.25, operator
                // -x and centring 0.5, u is -0.25, p is 0.25 and the shift is 0.5; with k = (1, 0,
                // 0) and no operator phase the factor is exp(-pi i) = -1, so the moment is
                // reversed.
                dd[a] = p[a] - u[a];
            }
            atom.positions[q] = p;
            for (Moment_Component& mc : atom.components) {
                core::Mat3<int> rm{};
                double theta = 0.0;
                const std::string& text = d.msym_texts[o][static_cast<std::size_t>(mc.msym_set - 1)];
                if (!Read_Magnetic_Operator(text, rm, theta)) continue;  // a zero coefficient
                const Vec3 k = d.kvectors[static_cast<std::size_t>(mc.k_number - 1)];
                const std::complex<double> f = cis_minus(dot(k, dd) + theta);
                Complex3 cq{};
                for (int a = 0; a < 3; ++a) {
                    std::complex<double> v = 0.0;
                    for (int b = 0; b < 3; ++b) v += static_cast<double>(rm(a, b)) * mc.coefficient[b];
                    cq[a] = v * f;
                }
                mc.position_coefficients[q] = cq;
            }
        }

    if (in.envelope.value_or(false)) {
        atom.envelope = true;
        if (in.envelope_colour) {
            atom.envelope_colour = *in.envelope_colour;
        } else {
            const Rgba c = atom.components.empty() ? Rgba{0.5, 0.5, 0.5, 1.0} : atom.components.front().colour;
            // Without a colour of its own the envelope takes that of the first component, at half
            // opacity.
            atom.envelope_colour = {c[0], c[1], c[2], 0.5};
        }
        atom.edge = in.edge.value_or(false);
        atom.edge_colour = in.edge_colour.value_or(Rgba{0, 0, 0, 1});
        atom.edge_width = in.edge_width.value_or(2.0);
    }
    // List 0 holds the arrows. With an outline, position q has its fan in 2q + 1 and its outline
    // in 2q + 2; without one, the fan is in q + 1. For 4 outlined positions that makes 9 lists,
    // the last position using 7 and 8. The drawing functions repeat this arithmetic, so a change
    // here must be made there too.
    const std::size_t lists = atom.envelope ? (atom.edge ? 2 * n + 1 : n + 1) : 1;
    for (std::size_t l = 0; l < lists; ++l) atom.display_lists.push_back(gui::Gl_Gen_List());
    Draw_Magnetic_Atom_Object(atom);
    Build_Magnetic_Master_List();
    return true;
}

// Evaluates the sum for component j at position q (both from 0) in the cell translated by t, along
// the cell axes. With k = (0.5, 0, 0), phase 0 and t = (1, 0, 0) the factor is -1, so the moment
// is opposite to that in cell 0. Indices out of range give a zero moment.
Vec3 Component_Moment(const Magnetic_Atom_Object& atom, std::size_t j, std::size_t q, const Vec3& t) {
    if (j >= atom.components.size()) return {0, 0, 0};
    const Moment_Component& c = atom.components[j];
    if (q >= c.position_coefficients.size()) return {0, 0, 0};
    const Vec3 k = kvector_of(description_of(atom), c.k_number);
    const std::complex<double> f = cis_minus(dot(k, t) + c.phase);
    const Complex3& cq = c.position_coefficients[q];
    return {(cq[0] * f).real(), (cq[1] * f).real(), (cq[2] * f).real()};
}

// Multiplies by the view cell's matrix n, stored column after column: n[0] to n[2] is the image of
// the first component. With no view cell the components pass through unchanged.
Vec3 Moment_To_Cartesian(const Vec3& m) {
    const Scene& scene = The_Scene();
    if (!scene.view_cell) return m;
    const auto& n = scene.view_cell->n;
    return {n[0] * m[0] + n[3] * m[1] + n[6] * m[2], n[1] * m[0] + n[4] * m[1] + n[7] * m[2],
            n[2] * m[0] + n[5] * m[1] + n[8] * m[2]};
}

namespace {

// The tip points of the envelope of position q, Cartesian, scaled.
std::vector<gui::Gl_Point> envelope_points(const Magnetic_Atom_Object& atom, std::size_t q) {
    std::vector<gui::Gl_Point> pts;
    pts.reserve(envelope_steps + 1);
    for (int s = 0; s <= envelope_steps; ++s) {
        Vec3 sum{};
        for (const Moment_Component& c : atom.components) {
            if (q >= c.position_coefficients.size()) continue;
            // The running phase s / 200 stands in for k . T, and every component gets the same
            // one, whatever its k vector. For one component with phase 0 and coefficient (1, i,
            // 0), s = 0 gives (1, 0, 0) and s = 50, a quarter period, gives (0, 1, 0): the tip
            // goes round a circle.
            const std::complex<double> f = cis_minus(static_cast<double>(s) / envelope_steps + c.phase);
            for (int a = 0; a < 3; ++a) sum[a] += (c.position_coefficients[q][a] * f).real();
        }
        const Vec3 v = Moment_To_Cartesian(sum);
        const double h = atom.scale / 2;
        pts.push_back({h * v[0], h * v[1], h * v[2]});
    }
    return pts;
}

// The points are relative to the atom's centre, so one fan and one outline per position serve all
// its translated copies; the caller moves the matrix before calling them.
void draw_envelope_lists(const Magnetic_Atom_Object& atom) {
    const std::size_t n = atom.positions.size();
    for (std::size_t q = 0; q < n; ++q) {
        const std::vector<gui::Gl_Point> pts = envelope_points(atom, q);
        const int fan = atom.display_lists[atom.edge ? 2 * q + 1 : q + 1];
        gui::Gl_New_List(fan);
        gui::Gl_Material(gui::Gl_Face::Front_And_Back, gui::Gl_Term::Ambient_And_Diffuse,
                         gl_colour(atom.envelope_colour));
        // The fan about the centre, as triangles.
        std::vector<gui::Gl_Point> corners, normals;
        // Each neighbouring pair makes one triangle with the centre, 200 in all. Since the last
        // point repeats the first, the fan closes without a special case.
        for (std::size_t s = 0; s + 1 < pts.size(); ++s) {
            const gui::Gl_Point a = pts[s], b = pts[s + 1];
            gui::Gl_Point nv{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
            const double l = std::sqrt(nv.x * nv.x + nv.y * nv.y + nv.z * nv.z);
            // When the two tips lie on one line through the centre, as for a moment that only
            // changes in length, the cross product vanishes. The fixed normal avoids dividing by
            // zero there.
            nv = l > 1e-12 ? gui::Gl_Point{nv.x / l, nv.y / l, nv.z / l} : gui::Gl_Point{0, 0, 1};
            for (const gui::Gl_Point& p : {gui::Gl_Point{0, 0, 0}, a, b}) {
                corners.push_back(p);
                normals.push_back(nv);
            }
        }
        gui::Gl_Triangles(corners, normals);
        gui::Gl_End_List();
        if (atom.edge) {
            gui::Gl_New_List(atom.display_lists[2 * q + 2]);
            gui::Gl_Line_Width(atom.edge_width);
            gui::Gl_Colour(gl_colour(atom.edge_colour));
            std::vector<gui::Gl_Point> ends;
            for (std::size_t s = 0; s + 1 < pts.size(); ++s) {
                ends.push_back(pts[s]);
                ends.push_back(pts[s + 1]);
            }
            gui::Gl_Lines(ends);
            gui::Gl_End_List();
        }
    }
}

// The transformations act on the arrow in the reverse of the order written: it is stretched along
// x by moment length times scale, then turned about y, then about z. Only x is scaled, so long and
// short arrows are equally thick.
void draw_arrow(const Vec3& m, double scale, const Rgba& colour, int arrow_list) {
    const Vec3 angles = Direction_Angles(m);
    gui::Gl_Push_Matrix();
    gui::Gl_Rotate_About(angles[1], 0, 0, 1);
    gui::Gl_Rotate_About(-angles[2], 0, 1, 0);
    // A moment of almost no length draws nothing. The test is on the moment itself, before the
    // scale, and the matrix is popped either way.
    if (angles[0] > 0.0001) {
        gui::Gl_Scale(angles[0] * scale, 1, 1);
        gui::Gl_Material(gui::Gl_Face::Front_And_Back, gui::Gl_Term::Ambient_And_Diffuse, gl_colour(colour));
        gui::Gl_Call_List(arrow_list);
    }
    gui::Gl_Pop_Matrix();
}

// Calls f(q, i, j, k) for every position and lattice translation whose copy
// lies inside the display box: the translations span one cell beyond the
// box's whole cells, as the atoms' do.
template <class F>
void for_each_copy(const Magnetic_Atom_Object& atom, F&& f) {
    // Besides the copies, each position gets one leading call with zero translations and false as
    // fifth argument, which the listing uses as a heading and the drawing ignores. Without display
    // limits f is not called at all.
    const Scene& scene = The_Scene();
    if (!scene.limits) return;
    const Display_Limits b = *scene.limits;
    // Truncation goes towards zero, so the extra cell on each side is needed: for a box from -0.5
    // to 1.2, i runs from -1 to 2, and a position at 0.75 is found at -0.25 with i = -1. The test
    // on each copy then discards those outside the box.
    const auto lo = [](double v) { return static_cast<int>(std::trunc(v)); };
    for (std::size_t q = 0; q < atom.positions.size(); ++q) {
        const Vec3& p = atom.positions[q];
        f(q, 0, 0, 0, false);
        for (int i = lo(b.xmin) - 1; i <= lo(b.xmax) + 1; ++i)
            for (int j = lo(b.ymin) - 1; j <= lo(b.ymax) + 1; ++j)
                for (int k = lo(b.zmin) - 1; k <= lo(b.zmax) + 1; ++k)
                    if (Inside_Display_Limits({p[0] + i, p[1] + j, p[2] + k})) f(q, i, j, k, true);
    }
}

}  // namespace

void Ensure_Display_Limits() {
    if (!The_Scene().limits) Init_Display_Limits();
}

// Recompiles all lists of one atom under the names it already has. The master list calls them by
// name, so it need not be rebuilt after a change of box or cell.
void Draw_Magnetic_Atom_Object(Magnetic_Atom_Object& atom) {
    Scene& scene = The_Scene();
    Ensure_Display_Limits();
    if (scene.primitives.moment_arrow_list == 0) Build_Moment_Arrow_List();
    if (atom.display_lists.empty()) return;
    // The envelopes are compiled before list 0 is opened, so that no list is begun inside another.
    if (atom.envelope) draw_envelope_lists(atom);
    const int arrow = scene.primitives.moment_arrow_list;
    gui::Gl_New_List(atom.display_lists[0]);
    for_each_copy(atom, [&](std::size_t q, int i, int j, int k, bool inside) {
        if (!inside) return;
        const Vec3 t{static_cast<double>(i), static_cast<double>(j), static_cast<double>(k)};
        const Vec3& p = atom.positions[q];
        const Vec3 c = Frac_To_Cart_View({p[0] + i, p[1] + j, p[2] + k});
        gui::Gl_Push_Matrix();
        gui::Gl_Translate(c[0], c[1], c[2]);
        // A grouped atom shows one arrow, the sum of its components in the colour of the first.
        // The envelope traces the tip of that sum and is therefore called only in this branch;
        // otherwise each component gets its own arrow and colour.
        if (atom.group) {
            Vec3 sum{};
            for (std::size_t jc = 0; jc < atom.components.size(); ++jc) {
                const Vec3 m = Component_Moment(atom, jc, q, t);
                for (int a = 0; a < 3; ++a) sum[a] += m[a];
            }
            const Rgba colour = atom.components.empty() ? Rgba{0.5, 0.5, 0.5, 1} : atom.components.front().colour;
            draw_arrow(Moment_To_Cartesian(sum), atom.scale, colour, arrow);
            if (atom.envelope) {
                gui::Gl_Material(gui::Gl_Face::Front_And_Back, gui::Gl_Term::Ambient_And_Diffuse,
                                 gl_colour(atom.envelope_colour));
                if (atom.edge) {
                    gui::Gl_Call_List(atom.display_lists[2 * q + 1]);
                    // The outline is drawn unlit in its own colour.
                    gui::Gl_Lighting(false);
                    gui::Gl_Colour(gl_colour(atom.edge_colour));
                    gui::Gl_Call_List(atom.display_lists[2 * q + 2]);
                    // Lighting goes back on because the arrows of the following copies are drawn
                    // from this same list.
                    gui::Gl_Lighting(true);
                } else {
                    gui::Gl_Call_List(atom.display_lists[q + 1]);
                }
            }
        } else {
            for (std::size_t jc = 0; jc < atom.components.size(); ++jc)
                draw_arrow(Moment_To_Cartesian(Component_Moment(atom, jc, q, t)), atom.scale,
                           atom.components[jc].colour, arrow);
        }
        gui::Gl_Pop_Matrix();
    });
    gui::Gl_End_List();
}

// Compiles one list that calls the arrow list of every atom not hidden. The name is created once
// and reused. With no atoms it returns early and leaves any existing list as it is.
void Build_Magnetic_Master_List() {
    Magnetic_State& m = The_Magnetic();
    if (m.atoms.empty()) return;
    if (m.master_list == 0) m.master_list = gui::Gl_Gen_List();
    gui::Gl_New_List(m.master_list);
    for (const Magnetic_Atom_Object& atom : m.atoms)
        if (!atom.hidden && !atom.display_lists.empty()) gui::Gl_Call_List(atom.display_lists[0]);
    gui::Gl_End_List();
}

void Draw_Magnetic_Atoms() {
    Magnetic_State& m = The_Magnetic();
    if (m.master_list == 0) return;
    const Scene& scene = The_Scene();
    // Display lists hold positions already converted for the old box and cell, so they are
    // recompiled before the call. The two flags are only read here, not reset.
    if (scene.box_changed || scene.cell_changed)
        Rebuild_All_Magnetic_Atoms();
    gui::Gl_Call_List(m.master_list);
}

void Rebuild_All_Magnetic_Atoms() {
    for (Magnetic_Atom_Object& atom : The_Magnetic().atoms) Draw_Magnetic_Atom_Object(atom);
}

// Hiding leaves the atoms' own lists compiled and only changes which of them the master list
// calls, so showing them again costs little.
void Set_All_Moments_Hidden(bool flag) {
    Magnetic_State& m = The_Magnetic();
    if (m.atoms.empty()) return;
    for (Magnetic_Atom_Object& atom : m.atoms) atom.hidden = flag;
    Build_Magnetic_Master_List();
}

void Delete_Magnetic_Atom(int n) {
    auto& list = The_Magnetic().atoms;
    if (n < 1 || static_cast<std::size_t>(n) > list.size()) return;
    const auto it = std::next(list.begin(), n - 1);
    // The atom holds the names of its lists, so they are released before its record goes. Later
    // atoms then move down by one number.
    for (int name : it->display_lists) gui::Gl_Delete_List(name);
    list.erase(it);
}

void Delete_All_Magnetic_Atoms() {
    Magnetic_State& m = The_Magnetic();
    while (!m.atoms.empty()) Delete_Magnetic_Atom(1);
    if (m.master_list != 0) gui::Gl_Delete_List(m.master_list);
    // Zero means no master list: Draw_Magnetic_Atoms then does nothing, and the next atom added
    // gets a new one. The shared arrow list of the scene is kept.
    m.master_list = 0;
}

// ---------------------------------------------------------------- listing

void Write_Magnetic_List(std::ostream& out) {
    const Magnetic_State& m = The_Magnetic();
    if (m.atoms.empty()) {
        out << "No moments found\n";
        return;
    }
    // The widths fit together: a component line has 46 blanks and two 5-wide integers, so its
    // moments start after column 56, where the totals line starts too, and four 9-wide numbers
    // fill the 36 dashes above them.
    static const core::Format f3("(3f8.3)"), f_pos("(3f9.3)"), f_tr("(a,i4,a,i4,a,i4,a)"),
        f_comp("(a,2i5,3f9.3)"), f_tot("(a,4f9.3)");
    std::vector<std::string> records;
    auto emit = [&](const core::Format& f, std::span<const core::Fmt_Value> values) {
        core::format_write(f, values, records);
        for (const std::string& r : records) out << r << '\n';
    };
    // Each description in order, followed by the atoms read with it.
    for (std::size_t d = 0; d < m.descriptions.size(); ++d) {
        const Magnetic_Description& desc = m.descriptions[d];
        // A description that no atom uses is left out of the listing altogether.
        if (std::none_of(m.atoms.begin(), m.atoms.end(),
                         [d](const Magnetic_Atom_Object& a) { return a.description == d; }))
            continue;
        if (!core::trim(desc.lattice).empty()) out << " Magnetic lattice type : " << desc.lattice << '\n';
        out << " \n";
        if (!desc.kvectors.empty()) {
            out << " Magnetic k-vectors :\n";
            for (const Vec3& k : desc.kvectors) {
                const core::Fmt_Value v[] = {k[0], k[1], k[2]};
                emit(f3, v);
            }
        }
        out << " \n";
        if (!desc.symm_texts.empty() && desc.set_count() > 0) {
            out << " Symmetry operations :\n";
            for (std::size_t i = 0; i < desc.symm_texts.size(); ++i) {
                out << "SYMM " << core::fixed(desc.symm_texts[i], 80) << '\n';
                for (const std::string& s : desc.msym_texts[i]) out << core::fixed(s, 80) << '\n';
            }
        }
        out << " \n";
        for (const Magnetic_Atom_Object& atom : m.atoms) {
            if (atom.description != d) continue;
            out << "Atom : " << core::fixed(atom.label, 10) << core::fixed(atom.symbol, 2) << '\n';
            out << std::string(84, '-') << '\n';
            out << "        x        y        z        Translation    k MSYM     m(a)     m(b)     m(c)     Mtot\n";
            for_each_copy(atom, [&](std::size_t q, int i, int j, int k, bool inside) {
                // The leading call for a position prints its coordinates once, above the lines of
                // its translated copies.
                if (!inside) {
                    const Vec3& p = atom.positions[q];
                    const core::Fmt_Value v[] = {p[0], p[1], p[2]};
                    emit(f_pos, v);
                    return;
                }
                const core::Fmt_Value tv[] = {std::string_view("("), static_cast<long long>(i), std::string_view(","),
                                              static_cast<long long>(j), std::string_view(","),
                                              static_cast<long long>(k), std::string_view(")")};
                core::format_write(f_tr, tv, records);
                out << std::string(30, ' ') << core::fixed(records.empty() ? "" : records[0], 80) << '\n';
                const Vec3 t{static_cast<double>(i), static_cast<double>(j), static_cast<double>(k)};
                Vec3 sum{};
                const std::string pad46(46, ' ');
                for (std::size_t c = 0; c < atom.components.size(); ++c) {
                    const Vec3 mm = Component_Moment(atom, c, q, t);
                    for (int a = 0; a < 3; ++a) sum[a] += mm[a];
                    const core::Fmt_Value v[] = {std::string_view(pad46),
                                                 static_cast<long long>(atom.components[c].k_number),
                                                 static_cast<long long>(atom.components[c].msym_set),
                                                 mm[0], mm[1], mm[2]};
                    emit(f_comp, v);
                }
                out << std::string(56, ' ') << std::string(36, '-') << '\n';
                const std::string pad56(56, ' ');
                // The total is the length of the Cartesian vector, since components along oblique
                // axes cannot be squared and added. For unit axes 120 degrees apart, (1, 1, 0) has
                // length 1.000 and not 1.414.
                const double total = Vector_Length(Moment_To_Cartesian(sum));
                const core::Fmt_Value v[] = {std::string_view(pad56), sum[0], sum[1], sum[2], total};
                emit(f_tot, v);
            });
        }
    }
}

std::string Magnetic_List_Text() {
    std::ostringstream out;
    Write_Magnetic_List(out);
    return out.str();
}

// Returns the path of the written listing, or an empty string with the reason in why, which may be
// null. On success why is emptied, so a message from an earlier call does not remain.
std::string Write_Magnetic_List_File(std::string* why) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) {
        if (why) *why = "No temporary directory for the moments listing: " + ec.message();
        return {};
    }
    // A directory of this process's own, readable by the user alone, made
    // once (again when it was removed); the listing in it is replaced each
    // time.
    static std::string dir;
    if (dir.empty() || !fs::is_directory(dir, ec)) {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string. The
        // static name is set only after success, which makes a failed attempt start again at the
        // next call.
        std::string pattern = (base / "latticeview-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            if (why) *why = "Cannot create a temporary directory under " + base.string();
            return {};
        }
        dir = pattern;
    }
    const fs::path file = fs::path(dir) / "temp.dat";
    {
        std::ofstream out(file, std::ios::trunc);
        if (out) {
            Write_Magnetic_List(out);
            // Flushing brings out errors of buffered writes before the stream is tested. The one
            // test below then covers both a file that did not open and a write that failed.
            out.flush();
        }
        if (!out) {
            if (why) *why = "Cannot write the moments listing " + file.string();
            return {};
        }
    }
    if (why) why->clear();
    return file.string();
}

}  // namespace kestrel::latticeview
