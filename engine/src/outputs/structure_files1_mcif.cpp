// SPDX-License-Identifier: GPL-3.0-or-later
// The magnetic CIF file of a phase: the magnetic structure in P 1 in the
// magnetic cell (the cell multiplied so that every propagation vector is a
// lattice vector of it), every atom of that cell with its position and its
// moment along the crystal axes. Written for simple commensurate structures.
// The file is written beside its old version and renamed over it when
// complete.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <span>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/engine/job/held_outputs.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "../setup/setup_output.hpp"
#include "structure_files1.hpp"

namespace kestrel::engine {

namespace {

using namespace structure_files;
using setup_out::put;
using setup_out::records;

// Phases in this writer are fractions of a full turn; this turns them into radians just before the
// cosine and sine.
constexpr float Two_Pi = 6.28318530717958647692f;

// One atom of the magnetic cell. Its position starts in units of the parent cell and is rescaled
// in step 5. Duplicates are marked through kept and not erased, so an index into the entries also
// fits the parallel list of labels.
struct Entry {
    V3 x{}, m{};
    int atom = 0;  // table index of the atom it was made from
    bool kept = true;
};

// The buffer has a fixed width of 50 characters, so the blanks around the text have to be trimmed.
std::string value_sigma(float v, float s) {
    std::string t(50, ' ');
    core::Value_Sigma_Text(v, s, t);
    return std::string(core::trim(t));
}

// The centring vectors of the lattice letter.
std::vector<V3> centring_of(char letter) {
    // The zero translation isn't in these lists; the caller adds it itself. P, a blank or an
    // unknown letter gives an empty list. The R vectors are those of hexagonal axes in the obverse
    // setting.
    switch (letter) {
        case 'A': return {{0.0f, 0.5f, 0.5f}};
        case 'B': return {{0.5f, 0.0f, 0.5f}};
        case 'C': return {{0.5f, 0.5f, 0.0f}};
        case 'I': return {{0.5f, 0.5f, 0.5f}};
        case 'R': return {{2.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f}, {1.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f}};
        case 'F': return {{0.5f, 0.5f, 0.0f}, {0.5f, 0.0f, 0.5f}, {0.0f, 0.5f, 0.5f}};
        default: return {};
    }
}

// Computes sign * M * v with M(row, column), so a sign of -1 reverses the whole moment.
V3 matrix_times(const core::Mat3<int>& M, int sign, const V3& v) {
    V3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[static_cast<std::size_t>(i)] += static_cast<float>(sign * M(i, j)) * v[static_cast<std::size_t>(j)];
    return r;
}

}  // namespace

// Collects all entries in memory before it opens the file, so a return during the calculation
// leaves no file behind. The step numbers below aren't the running order: the file, step 2, comes
// last, because the label width and the kept entries must be known first.
void Write_Mcif_File(Engine_Job& job, int k, int first_atom) {
    const Engine_State& st = job.state;
    // This test comes before the references below, since each of them indexes a table with k - 1.
    if (k < 1 || k > NPHT) return;
    const Phase_Control& pc = st.r.phase[static_cast<std::size_t>(k - 1)];
    const Phase_Vectors& vec = st.r.vectors[static_cast<std::size_t>(k - 1)];
    const Phase_Symmetry& ps = st.r.symmetry[static_cast<std::size_t>(k - 1)];
    const symmetry::Space_Group_Data& g = st.kept.structure[static_cast<std::size_t>(k - 1)].Group;
    const crystal::Crystal_Cell& cell = Phase_Cell(st, k);

    // 1. The magnetic cell: the smallest multipliers up to 8 that make each
    // component of each vector integral.
    int n = std::max(pc.Nvk, 0);
    // With the marker, half of the vectors count: 4 becomes 2. The next line then limits the
    // number to the vectors that are stored.
    if (pc.Nvk_Sign_Marker == "Y") n /= 2;
    n = std::min(n, static_cast<int>(vec.Value.size()));
    std::array<int, 3> mult{1, 1, 1};
    for (int v = 0; v < n; ++v)
        for (int d = 0; d < 3; ++d) {
            // Tries 1, 2, 3 and so on up to 8 and stops at the first hit. For a single vector
            // (0.5, 0, 0.25) the multipliers become 2, 1 and 4; a zero component is already
            // integral with 1.
            int found = 0;
            for (int i = 1; i <= 8 && found == 0; ++i)
                if (core::Is_Integral_Value(static_cast<float>(i) * vec.Value[static_cast<std::size_t>(v)][static_cast<std::size_t>(d)]))
                    found = i;
            if (found == 0) {
                // Not commensurate within 8 cells: no file, and the screen
                // says so (the job's other files are written as asked).
                Write_Message(" => No magnetic CIF file for phase " + std::to_string(k) +
                              ": a propagation vector is not commensurate within 8 cells");
                return;
            }
            mult[static_cast<std::size_t>(d)] = std::max(mult[static_cast<std::size_t>(d)], found);
        }
    // Without a vector this is zero, so the translations add no phase and the moments repeat from
    // cell to cell.
    const V3 k1 = pc.Nvk > 0 && !vec.Value.empty() ? vec.Value[0] : V3{};

    // 3. The cell translations: the multiplied cell's lattice points, each
    // followed by its centring translations.
    const std::string sg = Padded(pc.Space_Group_Symbol, 20);
    // The symbol was padded to 20 characters, so its first one exists even for an empty symbol; a
    // blank means no centring.
    const std::vector<V3> centring = centring_of(sg[0]);
    std::vector<V3> T;
    for (int ia = 0; ia < mult[0]; ++ia)
        for (int ib = 0; ib < mult[1]; ++ib)
            for (int ic = 0; ic < mult[2]; ++ic) {
                const V3 base{static_cast<float>(ia), static_cast<float>(ib), static_cast<float>(ic)};
                T.push_back(base);
                for (const V3& c : centring) T.push_back({base[0] + c[0], base[1] + c[1], base[2] + c[2]});
            }

    // 4. The atoms of the cell and their moments.
    const Atom_Range range = Phase_Atoms(st, k, first_atom);
    const int nsym = std::min(pc.Nsym, static_cast<int>(g.Operators.size()));
    const bool basis = pc.Isy == -2;
    const bool spherical = pc.Jbt == -1 || pc.Jbt == -10;
    // The sign of the inversion centre stands directly after those of the nsym operators. The size
    // test must come first, since it makes both later indexes valid. The centre reverses moments
    // when its entry is -1 and the first operator has 1.
    const bool reverse_centre = ps.Time_Reversal.size() > static_cast<std::size_t>(std::max(nsym, 0)) &&
                                ps.Time_Reversal[0] == 1 && nsym > 0 &&
                                ps.Time_Reversal[static_cast<std::size_t>(nsym)] == -1;
    std::vector<Entry> e;
    for (int a = range.first; a < range.last; ++a) {
        const Atom_Entry& at = st.r.atoms[static_cast<std::size_t>(a)];
        // For basis functions an atom with N_t 0 or 2 is left out, as in the magnetic block of the
        // scene file.
        if (basis && (at.N_t & ~2) == 0) continue;
        const auto& p = at.Atom_Value;
        const V3 x0{p[0], p[1], p[2]};
        for (int s = 0; s < nsym; ++s) {
            const symmetry::Sym_Op& op = g.Operators[static_cast<std::size_t>(s)];
            // The position may fall outside the cell here; it is brought back in step 5, after the
            // translations have been added.
            const auto X = symmetry::Apply_Sym_Op(op, {x0[0], x0[1], x0[2]});
            V3 re, im;
            float phi = p[11];
            if (basis) {
                // This moment is already worked out for operator s, so the matrix and phase tables
                // used in the other branch aren't applied to it.
                Basis_Moment(st, k, at, s, re, im);
            } else {
                re = {p[5], p[6], p[7]};
                im = {p[8], p[9], p[10]};
                // The conversion must come before the matrix below, which acts on components along
                // the crystal axes and not on spherical values.
                if (spherical) {
                    re = Spherical_Moment_Components(p[5], p[6], p[7], cell);
                    im = Spherical_Moment_Components(p[8], p[9], p[10], cell);
                }
                // Matrix numbers count from 1. If the number or the operator lies outside the
                // tables, the moment is used as it stands, without rotation or extra phase.
                if (at.Mag >= 1 && at.Mag <= NMAGM && s < N_EQ) {
                    const int w = ps.Mag_Matrix_Code[static_cast<std::size_t>(s)][static_cast<std::size_t>(at.Mag - 1)];
                    // The size of the code picks one of the standard rotations, counted from 1,
                    // and its sign multiplies the result: -3 takes the third matrix and reverses
                    // the moment. A code of 0 applies no matrix, though the phase below is still
                    // added.
                    if (w != 0 && std::abs(w) <= 36) {
                        const core::Mat3<int>& M = symmetry::Standard_Rotations[static_cast<std::size_t>(std::abs(w) - 1)];
                        re = matrix_times(M, w > 0 ? 1 : -1, re);
                        im = matrix_times(M, w > 0 ? 1 : -1, im);
                    }
                    phi += ps.Mag_Matrix_Phase[static_cast<std::size_t>(s)][static_cast<std::size_t>(at.Mag - 1)];
                }
            }
            for (std::size_t j = 0; j < T.size(); ++j) {
                const V3& t = T[j];
                // The phase grows by k.t over the translation, centring included. With k1 = (0.5,
                // 0, 0), t = (1, 0, 0) and phi = 0, f is 0.5, the cosine -1 and the sine 0, so the
                // moment is -re: the next cell is antiparallel.
                const float f = phi + k1[0] * t[0] + k1[1] * t[1] + k1[2] * t[2];
                const float c = std::cos(Two_Pi * f), sn = std::sin(Two_Pi * f);
                const V3 m{re[0] * c + im[0] * sn, re[1] * c + im[1] * sn, re[2] * c + im[2] * sn};
                e.push_back({{X[0] + t[0], X[1] + t[1], X[2] + t[2]}, m, a});
                // The inverted atom takes the same translation. A moment is an axial vector, so
                // inversion alone leaves it unchanged; it is reversed only if the centre carries
                // time reversal.
                if (pc.Cen == 2) {
                    const float r = reverse_centre ? -1.0f : 1.0f;
                    e.push_back({{-X[0] + t[0], -X[1] + t[1], -X[2] + t[2]}, {r * m[0], r * m[1], r * m[2]}, a});
                }
            }
        }
    }

    // 5. Into the magnetic cell, [0, 1); an entry within 0.001 (summed
    // absolute differences) of an earlier kept one is dropped.
    for (Entry& x : e) {
        // Changes from parent cell units to fractions of the magnetic cell, then wraps. With a
        // multiplier of 2, x = 1.25 becomes 0.625, and x = -0.25 becomes -0.125 and then 0.875.
        for (std::size_t d = 0; d < 3; ++d) x.x[d] /= static_cast<float>(mult[d]);
        x.x = core::Reduce_To_Unit_Cell(x.x);
    }
    // Writing i + 1 < size avoids the wrap-around of size - 1 when there are no entries. The first
    // entry at a position stays, with its own atom and moment, so the order of the loops in step 4
    // decides which one is listed.
    for (std::size_t i = 0; i + 1 < e.size(); ++i) {
        if (!e[i].kept) continue;
        for (std::size_t j = i + 1; j < e.size(); ++j)
            if (e[j].kept && std::fabs(e[i].x[0] - e[j].x[0]) + std::fabs(e[i].x[1] - e[j].x[1]) +
                                     std::fabs(e[i].x[2] - e[j].x[2]) <= 0.001f)
                e[j].kept = false;
    }

    // 6. Labels: the atom's label and a counter of its kept entries. They are
    // written in full (a cut label would give two sites one name), in a field
    // of at least 8 characters as wide as the longest.
    std::vector<std::string> labels(e.size());
    std::size_t width = 8;
    {
        int counter = 0, previous = -1;
        for (std::size_t i = 0; i < e.size(); ++i) {
            if (!e[i].kept) continue;
            // The counter can restart at each change of atom because the entries were made atom by
            // atom and still stand in that order. The kept entries of Fe1 become Fe1_1, Fe1_2 and
            // so on. The starting value -1 matches no table index.
            counter = e[i].atom == previous ? counter + 1 : 1;
            previous = e[i].atom;
            labels[i] = core::Strip_Blanks(Trimmed(st.r.atoms[static_cast<std::size_t>(e[i].atom)].Atom) + "_" +
                                           std::to_string(counter));
            labels[i] = Trimmed(labels[i]);
            width = std::max(width, labels[i].size());
        }
    }

    // 2. The file.
    const std::string base =
        core::Strip_Blanks(std::string(core::trim_right(engine_session().files.Control_Code)) + records("(i2)", k).at(0));
    // The phase number is printed in two columns and its blank stripped: control code abc with
    // phase 2 gives abc2.mcif.
    const std::string name = Trimmed(base) + ".mcif";
    int unit = 0;
    core::Find_Free_Unit(unit);
    // If no unit is free or the file can't be opened, the phase goes without this file and no
    // message is written here.
    if (unit < 0 || core::unit_open_staged(unit, Held_Output_Name(name)) != 0) return;
    put(unit, "#  ---------------------------------------------");
    put(unit, "#  Magnetic CIF file generated by Kestrel in P1");
    put(unit, "#  ---------------------------------------------");
    put(unit, "# This is a simple mCIF in P1 in the magnetic unit cell");
    put(unit, "# This is valid only for simple commensurate structures");
    put(unit, "# (waiting for a more appropriate tool in the future...)");
    put(unit, "# MagCIF file for: " + Trimmed(pc.Phase_Name));
    std::string date(132, ' ');
    core::Write_Date_Time(std::nullopt, &date);
    put(unit, Trimmed(date));
    put(unit, " ");
    // A block needs a name: the file's own, so that several phases' files
    // can be read together.
    std::string block = Trimmed(base);
    // Characters other than letters, digits, underscore and hyphen are replaced, so run.a2 gives
    // data_run_a2. The cast is needed because isalnum is undefined for negative char values.
    for (char& c : block)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') c = '_';
    put(unit, "data_" + block);
    // In CIF a question mark stands for an unknown value, and two lines with a semicolon enclose a
    // text field, here an empty one for the user to fill in.
    for (const char* l : {"_citation_journal_abbrev ?", "_citation_journal_volume ?", "_citation_page_first     ?",
                          "_citation_page_last      ?", "_citation_article_id     ?", "_citation_year           ?",
                          "loop_", "_citation_author_name", "?", "", "_atomic_positions_source_database_code_ICSD  ?",
                          "_atomic_positions_source_other    .  ", "", "_Neel_temperature  ?",
                          "_magn_diffrn_temperature  ?", "_exptl_crystal_magnetic_properties_details", ";", ";",
                          "_active_magnetic_irreps_details", ";", ";", " ",
                          "_magnetic_space_group_standard_setting  'no'"})
        put(unit, l);
    put(unit, "_parent_space_group.name_H-M  \"" + std::string(core::trim(sg)) + "\"");
    put(unit, "");
    for (const char* l : {"_space_group.magn_number_BNS  ?", "_space_group.magn_name_BNS    ?",
                          "_space_group.magn_number_OG   ?", "_space_group.magn_name_OG     ?", "", "loop_", "_irrep_id",
                          "_irrep_dimension", "_small_irrep_dimension", "_irrep_direction_type", "_irrep_action",
                          "_irrep_modes_number", " ?  ?  ?  ?  ?  ?", ""})
        put(unit, l);
    const char* cell_tags[6] = {"_cell_length_a    ", "_cell_length_b    ", "_cell_length_c    ",
                                "_cell_angle_alpha ", "_cell_angle_beta  ", "_cell_angle_gamma "};
    for (int i = 0; i < 6; ++i) {
        const std::size_t d = static_cast<std::size_t>(i % 3);
        // A length and its standard deviation grow by the same multiplier, so 5.0 with 0.002
        // becomes 10.0 with 0.004 for a doubled axis. The angles don't change.
        const float v = i < 3 ? static_cast<float>(mult[d]) * cell.Lengths[d] : cell.Angles[d];
        const float s = i < 3 ? static_cast<float>(mult[d]) * cell.Lengths_Sigma[d] : cell.Angles_Sigma[d];
        put(unit, std::string(cell_tags[i]) + value_sigma(v, s));
    }
    put(unit, "");
    put(unit, "loop_");
    put(unit, "_magnetic_propagation_vector_seq_id");
    put(unit, "_magnetic_propagation_vector_kxkykz");
    // The loop runs at least once, so a phase without vectors still gets a row, labelled GM with
    // the zero vector.
    for (int v = 0; v < std::max(n, 1); ++v) {
        const V3 kv = n == 0 ? V3{} : vec.Value[static_cast<std::size_t>(v)];
        const std::string label = n == 0 ? "GM" : core::Strip_Blanks("Kv_" + records("(i2)", v + 1).at(0));
        std::string text(60, ' ');
        core::Vector_To_Fraction_Text_Wide(std::span<const float, 3>(kv.data(), 3), text);
        const std::string f = Trimmed(text);
        // The first and last characters of the fraction text are dropped before it is put in
        // quotes; a text shorter than two characters is kept whole.
        put(unit, Trimmed(label) + "  '" + (f.size() >= 2 ? f.substr(1, f.size() - 2) : f) + "'");
    }
    put(unit, "");
    // The identity is the single operator listed, because the symmetry has already been used up in
    // writing out the atoms. A further operator here would generate them again.
    for (const char* l : {"loop_", "_space_group_symop.magn_id", "_space_group_symop.magn_operation_xyz",
                          "_space_group_symop.magn_operation_mxmymz", "1   x,y,z,+1  mx,my,mz", "", "loop_",
                          "_atom_site_label", "_atom_site_type_symbol", "_atom_site_fract_x", "_atom_site_fract_y",
                          "_atom_site_fract_z", "_atom_site_occupancy"})
        put(unit, l);
    for (std::size_t i = 0; i < e.size(); ++i) {
        if (!e[i].kept) continue;
        const std::string typ = Trimmed(st.r.atoms[static_cast<std::size_t>(e[i].atom)].Typ);
        put(unit, records("(a,a6,3f14.5,f8.4)", Padded(labels[i], width), Padded(typ, 4), e[i].x[0], e[i].x[1],
                          e[i].x[2], 1.0f));
    }
    put(unit, "");
    for (const char* l : {"loop_", "_atom_site_moment_label", "_atom_site_moment_crystalaxis_x",
                          "_atom_site_moment_crystalaxis_y", "_atom_site_moment_crystalaxis_z"})
        put(unit, l);
    // Runs over the same entries with the same labels as the site loop above, which is what ties
    // each moment row to its atom.
    for (std::size_t i = 0; i < e.size(); ++i)
        if (e[i].kept) put(unit, records("(a,3f14.5)", Padded(labels[i], width), e[i].m[0], e[i].m[1], e[i].m[2]));
    put(unit, "");
    // No return lies between opening the file and this line, so a file that was opened is also
    // closed here.
    core::unit_close(unit);
}

}  // namespace kestrel::engine
