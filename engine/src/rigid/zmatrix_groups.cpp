// SPDX-License-Identifier: GPL-3.0-or-later
// Placement of the atoms of Z-matrix (type 4) rigid-body groups: each group
// of a phase becomes an engine molecule record read from the atom table,
// converted to Cartesian coordinates in the group's own frame, stored
// rotated and as spherical internal coordinates for the structure-factor
// kernels, and written back as fractional coordinates into the atom table.
// In the first cycle every group is listed three times (Z-matrix, Cartesian,
// fractional). Refinement codes on the Z-matrix columns are refused by the
// refinement set-up before the groups are placed.
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/crystal/geometry.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/rigid/molecule.hpp"
#include "kestrel/engine/rigid/rigid_body.hpp"
#include "kestrel/engine/rigid/rigid_groups.hpp"
#include "kestrel/engine/services/services.hpp"

namespace kestrel::engine {

namespace {

constexpr double to_degrees = 57.29577951308232;

// Columns of the atom table (1-based, as the control file numbers them).
constexpr int col_b = 4, col_occ = 5, col_theta = 7, col_phi = 8, col_dist = 9, col_angle = 10,
              col_torsion = 11, col_x0 = 12, col_chi = 15;

float column(const Atom_Entry& a, int c) {
    return a.Atom_Value[static_cast<std::size_t>(c - 1)];
}

// The nearest integer of a reference column (halves away from zero); a
// value no atom number can have reads as -1, which the conversion refuses.
int reference_of(float v) {
    if (!(std::fabs(v) < 1.0e6f)) return -1;
    return static_cast<int>(std::lround(v));
}

}  // namespace

void Rigid_Body_Groups(Engine_Job& job, int phase) {
    Engine_State& st = job.state;
    Rigid_Group_Table& t = st.r.rigid;
    if (phase < 1 || phase > NPHT) return;

    int before = 0;
    for (int p = 1; p < phase; ++p) before += t.Phase[static_cast<std::size_t>(p - 1)].Type4_Count;
    t.Type4_Before = before;
    t.Type4_Index = before;
    const int count = t.Phase[static_cast<std::size_t>(phase - 1)].Type4_Count;
    if (count <= 0) return;

    const crystal::Crystal_Cell& cell = st.kept.structure[static_cast<std::size_t>(phase - 1)].Cell;
    const bool listing = t.Stamp == 1;
    auto& atoms = st.r.atoms;

    for (int g = 0; g < count; ++g) {
        const int k = ++t.Type4_Index;  // 1-based entry of the type 4 list
        if (k > static_cast<int>(t.Type4.size())) break;
        const Rigid_Type4_Entry entry = t.Type4[static_cast<std::size_t>(k - 1)];
        const int b = entry.First_Atom, n = entry.Atom_Count;
        if (b < 1 || n < 1 || b - 1 + n > static_cast<int>(atoms.size())) continue;
        if (static_cast<int>(t.Group_Molecules.size()) < k) t.Group_Molecules.resize(static_cast<std::size_t>(k));
        Molecule_Record& m = t.Group_Molecules[static_cast<std::size_t>(k - 1)];
        // A record keeps its size only while its group keeps its atom count.
        if (m.Atom_Count() != n) Allocate_Molecule_Atoms(m, n);

        const Atom_Entry& first = atoms[static_cast<std::size_t>(b - 1)];
        std::string prefix;
        int number = 0;
        Split_Label_Number(first.Atom, 6, prefix, number);
        t.Label_Prefix[static_cast<std::size_t>(b - 1)] = prefix;
        t.Label_Number[static_cast<std::size_t>(b - 1)] = number;

        m.Molecule_Name = "RGB_" + prefix;
        m.Molecule_Name.resize(80, ' ');
        m.Coordinates_Type = 'Z';
        m.Thermal_Kind = "ISO";
        m.Connectivity_Set = true;
        m.Centre = {column(first, col_x0), column(first, col_x0 + 1), column(first, col_x0 + 2)};
        const float phi = column(first, col_phi), theta = column(first, col_theta), chi = column(first, col_chi);
        m.Orientation = {static_cast<float>(phi * to_degrees), static_cast<float>(theta * to_degrees),
                         static_cast<float>(chi * to_degrees)};
        m.Euler_Matrix = crystal::Euler_Angles_Matrix(phi, theta, chi);
        m.Euler_Set = true;
        for (int j = 0; j < n; ++j) {
            const Atom_Entry& a = atoms[static_cast<std::size_t>(b - 1 + j)];
            const auto jj = static_cast<std::size_t>(j);
            m.Atom_Label[jj] = a.Atom;
            m.Atom_Type[jj] = a.Typ;
            m.Coordinates[jj] = {column(a, col_dist), static_cast<float>(column(a, col_angle) * to_degrees),
                                 static_cast<float>(column(a, col_torsion) * to_degrees)};
            m.Biso[jj] = column(a, col_b);
            m.Occ[jj] = column(a, col_occ);
            for (int i = 0; i < 3; ++i)
                m.Neighbour_Index[jj][static_cast<std::size_t>(i)] = reference_of(column(a, 6 + i));
        }
        // The first atom's columns 6-8 hold its group code and orientation.
        m.Neighbour_Index[0] = {0, 0, 0};

        Molecule_Record w;
        Free_Molecule(w, n);
        w = m;
        if (listing) Print_Molecule_Record(w, Listing_Unit);
        Molecule_Zmatrix_to_Cartesian(w);
        if (Molecule_Error_Flag()) {
            Write_Message(" => Z-matrix group " + std::string(core::trim_right(m.Molecule_Name)) + ": " +
                          Molecule_Error_Message());
            Stop_Warning_Box("  A Z-matrix reference atom lies outside its group", 1);
            return;
        }
        if (listing) Print_Molecule_Record(w, Listing_Unit);
        for (int j = 0; j < n; ++j) {
            const auto a = static_cast<std::size_t>(b - 1 + j);
            const core::Vec3<float>& v = w.Coordinates[static_cast<std::size_t>(j)];
            t.Atom_Cartesian[a] = core::matrix_vector(w.Euler_Matrix, v);
            float r = 0.0f, th = 0.0f, ph = 0.0f;
            core::Spherical_From_Cartesian_Vector(v, r, th, ph);
            t.Atom_Spherical[a] = {r, th, ph};
        }
        Molecule_Cartesian_to_Fractional(w, cell);
        for (int j = 0; j < n; ++j) {
            Atom_Entry& a = atoms[static_cast<std::size_t>(b - 1 + j)];
            for (int i = 0; i < 3; ++i)
                a.Atom_Value[static_cast<std::size_t>(i)] = w.Coordinates[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)];
        }
        if (listing) Print_Molecule_Record(w, Listing_Unit);
    }
}

}  // namespace kestrel::engine
