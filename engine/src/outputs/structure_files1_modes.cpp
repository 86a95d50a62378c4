// SPDX-License-Identifier: GPL-3.0-or-later
// The structures of a phase refined through symmetry-mode amplitudes: the
// structure each single mode (or each irreducible representation) makes on
// its own, listed and written as a scene file with its displacement arrows,
// and the complete distorted structure with its standard deviations, listed,
// written as a gni file for the distance program and stored back into the
// phase's atoms so that the later structure files show it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "kestrel/engine/job/held_outputs.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/services/session.hpp"
#include "../setup/setup_output.hpp"
#include "structure_files1.hpp"

namespace kestrel::engine {

namespace {

using namespace structure_files;
using setup_out::put;
using setup_out::records;

const char* const Rule = "   =======================================================================";
// Headings for the rows that partial sends to the listing, which begin after five blanks. Moving a
// column there means changing the spacing here.
const char* const Mode_Header =
    "                         X           Y           Z           dx         dy        dz       Dist(A)";

std::string value_text(float v, float s) {
    std::string t(80, ' ');
    core::Value_Sigma_Text(v, s, t);
    return Trimmed(t);
}

// The row keeps its characters before column c (1-based), the text follows
// from c, the rest of the 256 columns is blank.
void place(std::string& row, std::size_t c, const std::string& text) {
    // Shortening the row first erases everything from column c onwards. Fields must therefore be
    // placed from left to right, and a text that runs into the next field loses its tail when that
    // field is placed.
    row.resize(c - 1, ' ');
    row += text;
    row.resize(256, ' ');
}

// With a label of up to 6 and a species of up to 4 characters this fills columns 1 to 16, which
// leaves 17 free for the first coordinate of a partial structure.
std::string row_start(const Atom_Entry& at, const std::string& species) {
    std::string row = "Atom " + Padded(at.Atom, 6) + " " + Padded(species, 4);
    row.resize(256, ' ');
    return row;
}

// One amplitude: its name, value and refinement-parameter number.
struct Amplitude {
    std::string Name;
    float Value = 0.0f;
    // 0 means that the amplitude isn't tied to a refined parameter; its standard deviation is then
    // taken as 0.
    int Number = 0;
};

// The scene file of one mode or one representation (its header prepared
// once per phase).
struct Scene_Header {
    std::string Spaceg, Cell, Lattice;
    // The two lists run in parallel: entry i of one belongs to entry i of the other, and
    // write_scene prints them as pairs.
    std::vector<std::string> Symm, Msym;
};

Scene_Header scene_header(const symmetry::Space_Group_Data& g, const crystal::Crystal_Cell& cell) {
    Scene_Header h;
    h.Spaceg = Padded("SPACEG " + Padded(g.HM_Symbol, 20), 80);
    h.Cell = Padded(records("(a5,3f11.5,3f11.4)", "CELL ", cell.Lengths[0], cell.Lengths[1], cell.Lengths[2],
                            cell.Angles[0], cell.Angles[1], cell.Angles[2])
                        .at(0),
                    80);
    h.Lattice = Padded(g.Lattice_Letter, 1);
    // Kinds 1 and 2 multiply the reduced count directly. Kind 0 would give no operators that way,
    // so it has its own case and counts double: 4 reduced operators give 8, 4 and 8 for kinds 0, 1
    // and 2. The loop also stops at the end of the stored texts.
    const int n_op = g.Centre_Kind == 0 ? 2 * g.Reduced_Op_Count : g.Reduced_Op_Count * g.Centre_Kind;
    for (int i = 0; i < n_op && i < static_cast<int>(g.Operator_Texts.size()); ++i) {
        const std::string symbol = Padded(g.Operator_Texts[static_cast<std::size_t>(i)], 50);
        h.Symm.push_back(Padded("SYMM " + symbol, 80));
        // The rotation part acting on a displacement: translations and
        // their signs dropped, x y z read as u v w.
        std::string m = symbol.substr(0, 40);
        for (char& c : m) {
            if (c == '+' || c == '/' || (c >= '1' && c <= '9')) c = ' ';
            else if (c == 'x') c = 'u';
            else if (c == 'y') c = 'v';
            else if (c == 'z') c = 'w';
        }
        m = core::without_blanks(m);
        // A negative translation leaves its minus sign behind once the digits are gone: y-1/2 has
        // become v- before the comma. Such a sign is blanked here and the blank removed on the
        // next line.
        for (std::size_t p; (p = m.find("-,")) != std::string::npos;) m.replace(p, 1, " ");
        m = core::without_blanks(m);
        h.Msym.push_back(Padded("MSYM " + m + ", 0.0", 80));
    }
    return h;
}

// What partial hands to write_scene for one atom. Row already holds the coordinates to show, which
// may be displaced, while Parent keeps the undisplaced position at which the arrow starts. Text is
// the atom's comment, from which the drawing attributes are cut.
struct Scene_Atom {
    std::string Row, Label, Typ, Text;
    V3 Parent{}, Arrow{};
};

// Writes the cell, the atoms, the drawing keywords and, if arrows is set, a block that shows
// displacements in the form of magnetic moments. If the file can't be opened, the listing gets a
// message and the caller carries on with its next structure.
void write_scene(const std::string& name, const std::string& title, const Scene_Header& h,
                 const std::vector<Scene_Atom>& atoms, bool arrows) {
    int unit = 0;
    core::Find_Free_Unit(unit);
    if (unit < 0 || core::unit_open_staged(unit, Held_Output_Name(name)) != 0) {
        put(Listing_Unit, " => Error opening the file: " + name);
        return;
    }
    put(unit, title);
    put(unit, h.Spaceg);
    put(unit, h.Cell);
    put(unit, "box -0.29 1.29  -0.31 1.31 -0.25 1.25");
    for (const Scene_Atom& a : atoms)
        put(unit, Trimmed(a.Row) + "  " + Trimmed(Viewer_Attributes(a.Text, {"BOND", "CONN", "POLY"})));
    for (const Scene_Atom& a : atoms) {
        const std::string t = Padded(a.Text, 80);
        if (core::trim_right(t).empty()) continue;
        // The upper-case copy serves for the search alone. The line written is cut from the
        // original text, so the user's own spelling is kept.
        const std::string u = core::Upper_Case(t);
        for (const char* kw : {"BOND", "CONN", "POLY"})
            if (const std::size_t p = u.find(kw); p != std::string::npos) put(unit, t.substr(p));
    }
    if (arrows) {
        put(unit, "arrow_disp");
        put(unit, "{");
        put(unit, "LATTICE " + h.Lattice);
        // A zero vector repeats the arrows unchanged in neighbouring cells.
        put(unit, "K   0.0   0.0   0.0");
        for (std::size_t i = 0; i < h.Symm.size(); ++i) {
            put(unit, h.Symm[i]);
            put(unit, h.Msym[i]);
        }
        // The largest component over all the atoms sets one common scale, so the arrows stay
        // comparable with one another. A largest component of 0.6 gives a scale of 1.2 / 0.6 = 2,
        // which draws that component as 1.2.
        float largest = 0.0f;
        for (const Scene_Atom& a : atoms)
            for (float c : a.Arrow) largest = std::max(largest, std::fabs(c));
        for (const Scene_Atom& a : atoms) {
            // An atom that doesn't move gets no arrow. This test also protects the division below,
            // since it lets no atom through when all the arrows are zero.
            if (std::fabs(a.Arrow[0]) + std::fabs(a.Arrow[1]) + std::fabs(a.Arrow[2]) < 1.0e-5f) continue;
            // Only displaced atoms get here, so the largest component is not 0.
            const float scale = 1.2f / largest;
            put(unit, Trimmed(records("(a6,a6,1x,a4,3f10.5)", "MATOM ", Padded(a.Label, 6), Padded(a.Typ, 4),
                                      a.Parent[0], a.Parent[1], a.Parent[2])
                                  .at(0)) +
                          records("(a,f8.4)", "   Scale ", scale).at(0));
            // The displacement goes in as the real part; the imaginary part and the phase are
            // zero.
            put(unit, records("(a,3f10.5,a)", "SKP    1   1  ", a.Arrow[0], a.Arrow[1], a.Arrow[2],
                              "  0.00000  0.00000  0.00000    0.00000"));
        }
        put(unit, "}");
    }
    core::unit_close(unit);
}

}  // namespace

// Lists the partial structures first and the complete one last. That order matters, since the
// partial ones start from the stored positions and the last loop overwrites these. For the same
// reason a second call without restoring the atoms would add the displacements twice. The
// amplitudes, the vectors and the lambdas set up at the top serve both parts.
void Write_Mode_Structures(Engine_Job& job, int k) {
    Engine_State& st = job.state;
    if (k < 1 || k > NPHT) return;
    const Phase_Control& pc = st.r.phase[static_cast<std::size_t>(k - 1)];
    const Phase_Modes& pm = st.r.atom_tables.Modes[static_cast<std::size_t>(k - 1)];
    const crystal::Crystal_Cell& cell = Phase_Cell(st, k);
    const symmetry::Space_Group_Data& g = st.kept.structure[static_cast<std::size_t>(k - 1)].Group;
    const Atom_Range range = Phase_Atoms(st, k, Atoms_Before(st, k));
    const auto& svalx = job.arrays.SVALX.data;
    // The parameter number is itself the index, so element 0 isn't used. A fixed parameter, with
    // number 0, or one beyond the array gets a standard deviation of 0.
    auto sigma_of = [&](int p) {
        return p > 0 && static_cast<std::size_t>(p) < svalx.size() ? svalx[static_cast<std::size_t>(p)] : 0.0f;
    };

    // The amplitudes of the phase (further parameters 98 on) and its
    // polarisation vectors.
    const int n_amp = std::clamp(pm.Amplitude_Count, 0, MPAR - 97);
    std::vector<Amplitude> amp(static_cast<std::size_t>(n_amp));
    const Phase_Params_Block& pb = st.r.phase_params[0].get();
    for (int m = 1; m <= n_amp; ++m) {
        Amplitude& a = amp[static_cast<std::size_t>(m - 1)];
        const auto& labels = st.r.Further_Label[static_cast<std::size_t>(k - 1)];
        a.Name = m - 1 < static_cast<int>(labels.size()) ? labels[static_cast<std::size_t>(m - 1)] : std::string();
        // The tables count from 0, so index 96 + m is parameter 97 + m: the first amplitude is at
        // index 97, parameter 98. The limit of MPAR - 97 amplitudes puts the last one at index
        // MPAR - 1.
        a.Value = pb.Par_Value[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(96 + m)];
        a.Number = pb.Par_Number[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(96 + m)];
    }
    // A mode number without an amplitude gives a null pointer, which the callers test before using
    // it.
    auto amplitude = [&](int m) -> const Amplitude* {
        return m >= 1 && m <= n_amp ? &amp[static_cast<std::size_t>(m - 1)] : nullptr;
    };
    const int n_vec = std::clamp(pm.Vector_Mode_Count, 0, static_cast<int>(pm.Vector_Modes.size()));
    const std::vector<Vector_Mode> vectors(pm.Vector_Modes.begin(), pm.Vector_Modes.begin() + n_vec);
    // The selection steers the output. A value of 1 shows the parent positions with arrows, 0 the
    // displaced positions without arrows, and a negative value for a single mode suppresses its
    // scene file. A first value of 2 or -2 switches from modes to representations. Numbers outside
    // the table count as 0.
    auto flag = [&](int m) { return m >= 1 && m <= N_AMPLITUDE_SELECTION ? pm.Amplitude_Selection[static_cast<std::size_t>(m - 1)] : 0; };

    // Displacement length sqrt(d' G d) and the arrow 10 (a dx, b dy, c dz).
    auto length_of = [&](const V3& d) {
        double s = 0.0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) s += static_cast<double>(d[static_cast<std::size_t>(i)]) * cell.GD(i, j) * d[static_cast<std::size_t>(j)];
        // Rounding could make the sum of a tiny displacement slightly negative, and the square
        // root would then not be a number.
        return static_cast<float>(std::sqrt(std::max(s, 0.0)));
    };
    // Each component is multiplied by its own axis length and by 10: dx = 0.01 on an axis of 8
    // gives 0.8.
    auto arrow_of = [&](const V3& d) {
        return V3{10.0f * d[0] * cell.Lengths[0], 10.0f * d[1] * cell.Lengths[1], 10.0f * d[2] * cell.Lengths[2]};
    };

    // 2. The listing and summary headers.
    for (int u : {Listing_Unit, Summary_Unit}) {
        put(u, "");
        put(u, Rule);
        put(u, records("(a,i3)", "   === FINAL ATOMS POSITIONS CALCULATED FROM SYMMETRY MODES FOR PHASE: ", k));
        // The partial structures go to the listing and not to the summary, so the line that
        // announces them is left out there.
        if (u == Listing_Unit) put(u, "   ===    Preceded by the structures corresponding to single modes     ===");
        put(u, Rule);
        put(u, "");
    }
    // 3, 4. The gni file, open to the end.
    const std::string base = Trimmed(engine_session().files.Control_Code) + "_" + std::to_string(k);
    int gni = 0;
    core::Find_Free_Unit(gni);
    // A unit of -1 marks the file as not available. to_gni then drops its lines, while the
    // listing, the summary and the stored positions are still produced.
    if (gni >= 0 && core::unit_open_staged(gni, Held_Output_Name(base + ".gni")) != 0) gni = -1;
    auto to_gni = [&](const std::string& line) {
        if (gni >= 0) put(gni, line);
    };
    to_gni("!");
    to_gni(Trimmed("Title  GNI-file generated from Kestrel for phase: " + pc.Phase_Name));
    {
        std::string line = "CELL";
        for (int i = 0; i < 3; ++i) line += " " + value_text(cell.Lengths[i], cell.Lengths_Sigma[i]);
        for (int i = 0; i < 3; ++i) line += " " + value_text(cell.Angles[i], cell.Angles_Sigma[i]);
        to_gni(Trimmed(line.substr(0, std::min<std::size_t>(line.size(), 80))));
    }
    to_gni("!");
    to_gni("SpGR  " + Trimmed(g.HM_Symbol));
    to_gni("!");
    // 5. The scene files' header lines.
    const Scene_Header header = scene_header(g, cell);

    // The row of a partial structure (one mode, or one irreducible
    // representation): the shown coordinates at 17, 29, 41; the scene row
    // is that, the listing row has the displacement from column 52.
    auto partial = [&](auto contributes, bool show_parent, std::vector<Scene_Atom>& scene) {
        // For each atom this adds up the mode vectors that carry its label, each weighted by what
        // contributes returns for it. A weight of 0 leaves a vector out, and an atom without
        // vectors keeps its position and is still listed.
        for (int a = range.first; a < range.last; ++a) {
            const Atom_Entry& at = st.r.atoms[static_cast<std::size_t>(a)];
            const V3 x0{at.Atom_Value[0], at.Atom_Value[1], at.Atom_Value[2]};
            V3 pos = x0;
            for (const Vector_Mode& v : vectors) {
                // Both labels are padded to the same width, so a difference in trailing blanks
                // doesn't matter.
                if (Padded(v.Atom, 6) != Padded(at.Atom, 6)) continue;
                const float f = contributes(v);
                // A vector component of 0.05 with amplitude 0.4 and coefficient 0.5 moves the
                // coordinate by 0.01.
                for (std::size_t q = 0; q < 3; ++q) pos[q] += v.Vector[q] * f * v.Coeff;
            }
            const V3 d{pos[0] - x0[0], pos[1] - x0[1], pos[2] - x0[2]};
            // Only the printed coordinates depend on this choice; the displacement d and the arrow
            // are the same either way.
            const V3 shown = show_parent ? x0 : pos;
            std::string row = row_start(at, at.Typ);
            place(row, 17, value_text(shown[0], 0.0f));
            place(row, 29, value_text(shown[1], 0.0f));
            place(row, 41, value_text(shown[2], 0.0f));
            // The row is copied into the scene before the displacement columns are added. Swapping
            // the two steps would put those columns into the atom lines of the scene file.
            scene.push_back({row, at.Atom, at.Typ, at.Atom_Comment, x0, arrow_of(d)});
            place(row, 52, records("(3f10.5,f12.5)", d[0], d[1], d[2], length_of(d)).at(0));
            put(Listing_Unit, "     " + Trimmed(row));
        }
    };

    // The first selection value decides for the whole phase: below 2 in size means single modes,
    // exactly 2 means representations. With a larger value both are skipped and the complete
    // structure follows directly.
    const int f1 = flag(1);
    if (range.last > range.first && std::abs(f1) < 2) {
        // 7. Single modes.
        for (int m = 1; m <= n_amp; ++m) {
            const Amplitude& am = amp[static_cast<std::size_t>(m - 1)];
            const std::string title = records("(a,i3,a,f10.5)", " => Structure corresponding to the single mode #", m,
                                              " with amplitude " + Trimmed(am.Name) + " :", am.Value)
                                          .at(0);
            put(Listing_Unit, "");
            put(Listing_Unit, title);
            put(Listing_Unit, Mode_Header);
            std::vector<Scene_Atom> scene;
            partial([&](const Vector_Mode& v) { return v.Mode_Number == m ? am.Value : 0.0f; }, flag(m) == 1, scene);
            // A negative selection keeps the mode in the listing but writes no file. The title for
            // the file drops its first four characters, the arrow that is meant for the listing.
            if (flag(m) >= 0)
                write_scene(base + "_mode_" + std::to_string(m) + ".qsc", "!Title: " + title.substr(4), header, scene,
                            flag(m) == 1);
            put(Listing_Unit, "");
        }
    } else if (range.last > range.first && std::abs(f1) == 2) {
        // 8. Irreducible representations, in the order they first occur.
        std::vector<std::string> irreps;
        // A linear search keeps the order of first occurrence, which a sorted set would lose. The
        // padded label is the key here and in the comparisons below.
        for (const Vector_Mode& v : vectors)
            if (std::find(irreps.begin(), irreps.end(), Padded(v.Irrep, 12)) == irreps.end())
                irreps.push_back(Padded(v.Irrep, 12));
        std::set<int> counted;  // an amplitude counts for the first label it occurs under
        for (const std::string& R : irreps) {
            double S = 0.0, T = 0.0;
            for (const Vector_Mode& v : vectors) {
                // The label is tested first, so a mode number enters the set only under a
                // representation it belongs to. An amplitude usually has vectors on several atoms,
                // and without the set its square would be added once for each of them.
                if (Padded(v.Irrep, 12) != R || !counted.insert(v.Mode_Number).second) continue;
                // A fixed amplitude counts with its value and no uncertainty.
                const Amplitude* a = amplitude(v.Mode_Number);
                const double value = a ? a->Value : 0.0, sigma = a ? sigma_of(a->Number) : 0.0;
                S += value * value;
                T += (value * sigma) * (value * sigma);
            }
            const double global = std::sqrt(S);
            // The global amplitude is the root of the sum of squares, and its deviation follows by
            // error propagation with independent amplitudes. Amplitudes 3 and 4, each with
            // deviation 0.1, give S = 25 and T = 0.09 + 0.16 = 0.25, so 5 with 0.5 / 5 = 0.1.
            // Close to zero the division is avoided and T itself is used.
            const double sigma = global > 1.0e-6 ? std::sqrt(T) / global : T;
            const std::string title =
                " => Structure corresponding to the single Irreducible representation:" + Trimmed(R);
            put(Listing_Unit, "");
            put(Listing_Unit, title);
            put(Listing_Unit, Mode_Header);
            std::vector<Scene_Atom> scene;
            partial(
                [&](const Vector_Mode& v) {
                    // Vectors of other representations and those without an amplitude get weight
                    // 0. The set of counted modes plays no part here, because each vector has to
                    // move its own atom.
                    const Amplitude* a = amplitude(v.Mode_Number);
                    return Padded(v.Irrep, 12) == R && a ? a->Value : 0.0f;
                },
                f1 == 2, scene);
            const std::string amp_line = "   => Global Amplitude of Representation " + R + " : " +
                                         value_text(static_cast<float>(global), static_cast<float>(sigma));
            put(Listing_Unit, "");
            put(Listing_Unit, amp_line);
            put(Summary_Unit, amp_line);
            // Unlike the single modes, a negative selection still writes the file: -2 shows the
            // displaced positions without arrows, 2 the parent positions with them.
            write_scene(base + "_Irrep_" + Trimmed(R) + ".qsc", "!Title: " + title.substr(4), header, scene, f1 == 2);
            put(Listing_Unit, "");
        }
        put(Summary_Unit, " ");
    }

    // 9. The complete structure.
    put(Listing_Unit, "");
    put(Listing_Unit, " => Final Complete Structure with contribution of all modes ");
    put(Listing_Unit, "                           X             Y             Z           Biso           Occ     "
                      "        dx        dy        dz       Dist(A)");
    put(Summary_Unit, "");
    put(Summary_Unit, "                           X             Y             Z           Biso           Occ     ");
    to_gni("!  Atom-strings in the order: Label, Species, x, y, z, Biso, Occ [,2*Spin, charge]");
    const bool bvs = Padded(pc.BVS_Keyword, 3) == "BVS";
    for (int a = range.first; a < range.last; ++a) {
        // The reference isn't const because the end of the loop stores the new position in the
        // atom.
        Atom_Entry& at = st.r.atoms[static_cast<std::size_t>(a)];
        const V3 x0{at.Atom_Value[0], at.Atom_Value[1], at.Atom_Value[2]};
        V3 pos = x0;
        std::array<double, 3> var{};
        for (const Vector_Mode& v : vectors) {
            if (Padded(v.Atom, 6) != Padded(at.Atom, 6)) continue;
            const Amplitude* am = amplitude(v.Mode_Number);
            // A vector without an amplitude adds neither a shift nor an uncertainty.
            if (!am) continue;
            for (std::size_t q = 0; q < 3; ++q) {
                pos[q] += am->Value * v.Vector[q] * v.Coeff;
                // The contributions are added as squares, so the amplitudes are treated as
                // uncorrelated. A vector component of 0.5 with coefficient 0.1 and deviation 0.02
                // contributes 0.001.
                const double s = static_cast<double>(v.Vector[q]) * v.Coeff * sigma_of(am->Number);
                var[q] += s * s;
            }
        }
        std::string species = at.Typ;
        if (bvs) {
            // Spc counts the cations first and the anions after them: with 3 cations, Spc 5 is the
            // second anion. If the number fits neither list, the atom's own type is kept.
            if (at.Spc >= 1 && at.Spc <= pc.N_cations && at.Spc <= 16)
                species = pc.Cation_Names[static_cast<std::size_t>(at.Spc - 1)];
            else if (at.Spc > pc.N_cations && at.Spc - pc.N_cations <= 16)
                species = pc.Anion_Names[static_cast<std::size_t>(at.Spc - pc.N_cations - 1)];
        }
        std::string row = row_start(at, species);
        const std::size_t cols[3] = {19, 33, 47};
        // The standard deviation is the root of the summed squares, so a coordinate that no
        // refined amplitude moves gets 0.
        for (std::size_t q = 0; q < 3; ++q) place(row, cols[q], value_text(pos[q], static_cast<float>(std::sqrt(var[q]))));
        // The displacement factor and the occupancy aren't changed by the modes. Their deviations
        // are looked up through the atom's own parameter numbers.
        place(row, 61, value_text(at.Atom_Value[3], sigma_of(at.Atom_Number[3])));
        place(row, 75, value_text(at.Atom_Value[4], sigma_of(at.Atom_Number[4])));
        // The gni file and the summary take the row at this point, before the displacement is
        // added from column 88 for the listing.
        to_gni(Trimmed(row));
        put(Summary_Unit, "     " + Trimmed(row));
        const V3 d{pos[0] - x0[0], pos[1] - x0[1], pos[2] - x0[2]};
        place(row, 88, records("(3f10.5,f12.5)", d[0], d[1], d[2], length_of(d)).at(0));
        put(Listing_Unit, "     " + Trimmed(row));
        // Done last for the atom, since the displacement above needs the old position in x0.
        for (std::size_t q = 0; q < 3; ++q) at.Atom_Value[q] = pos[q];
    }
    put(Listing_Unit, "");
    put(Summary_Unit, "");
    // 10. The gni tail.
    to_gni("!");
    to_gni("!   Linkmeter instructions ");
    if (pc.Jdi != 4) {
        to_gni("DISTANCE ");
        to_gni("RESTRAINTS ");
    }
    to_gni(records("(a,2f8.4)", "DMAX ", pc.Max_dst, pc.Max_Dst_Angles).at(0));
    to_gni(records("(a,f8.4)", "TOL  ", pc.Tolerance).at(0));
    if (gni >= 0) core::unit_close(gni);
}

}  // namespace kestrel::engine
