// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/atoms_in_cell.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/symmetry/lattice.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <stdexcept>
#include <string_view>

namespace kestrel::crystal {

namespace {

using symmetry::Space_Group_Data;

// Atoms of a list that its array really holds (a released list keeps its count).
std::size_t atoms_held(const Atom_List& list) noexcept {
    return std::min(static_cast<std::size_t>(std::max(list.Num_Atoms, 0)), list.Atoms.size());
}

// "<label>_<p>", the label without trailing blanks, cut or padded to 20.
std::string image_label(std::string_view label, int p) {
    std::string s(core::trim_right(label));
    s += '_';
    s += std::to_string(p);
    return core::fixed(s, 20);
}

const std::string_view heading_conventional[] = {
    "     LIST OF ATOMS INSIDE THE CONVENTIONAL UNIT CELL ",
    "     =============================================== "};
const std::string_view heading_primitive[] = {
    "     LIST OF ATOMS CONTAINED IN A PRIMITIVE CELL ",
    "     =========================================== "};

// The two heading lines go out between two empty records, so the caller adds no spacing of its own
// before the first atom.
void put_heading(std::vector<std::string>& out, const std::string_view (&lines)[2]) {
    out.emplace_back();
    out.emplace_back(lines[0]);
    out.emplace_back(lines[1]);
    out.emplace_back();
}

void put_xyz(std::string& line, const Vec3<float>& x) {
    for (float c : x) core::put_fixed(line, c, 10, 5);
}

// Writing stops at the first record the unit does not accept; the callers get no word of it.
void write_records(int unit, const std::vector<std::string>& records) {
    for (const std::string& r : records)
        if (core::unit_write_record(unit, r) != 0) return;
}

// An array of the table exists when it holds elements; only a missing one is
// created (into fresh), with the size asked for.
template <class T>
void create_missing(std::vector<T>& fresh, const std::vector<T>& held, std::size_t size) {
    if (held.empty()) fresh.resize(size);
}
template <class T>
void create_missing(core::Matrix<T>& fresh, const core::Matrix<T>& held, std::ptrdiff_t rows,
                    std::ptrdiff_t cols) {
    // A matrix with either dimension 0 holds no elements and counts as missing, even if the other
    // dimension is set.
    if (held.rows() == 0 || held.cols() == 0) fresh = core::Matrix<T>(rows, cols);
}
template <class T>
void take_and_clear(std::vector<T>& held, std::vector<T>& fresh, const T& value) {
    // An array the table already held keeps its own size, whatever size was asked for; only its
    // contents are reset. The fill covers both cases, so that old values never survive an
    // allocation.
    if (held.empty()) held = std::move(fresh);
    std::fill(held.begin(), held.end(), value);
}
template <class T>
void take_and_clear(core::Matrix<T>& held, core::Matrix<T>& fresh) {
    if (held.rows() == 0 || held.cols() == 0) held = std::move(fresh);
    std::fill(held.data(), held.data() + held.rows() * held.cols(), T{});
}

}  // namespace

// Gives the number of leading operators the loops below apply. The result is cut to the operators
// really held, so that indexing group.Operators up to it stays in range: a reduced count of 4 with
// centre kind 2 gives 8, but only 6 when the group holds 6 operators.
int Atoms_In_Cell_Op_Count(const Space_Group_Data& group, bool conventional) {
    int n = group.General_Multiplicity;
    if (!conventional) {
        n = group.Reduced_Op_Count;
        // Kind 0 holds the inversion partners at n+1..2n exactly as kind 2.
        if (group.Centre_Kind == 0 || group.Centre_Kind == 2) n *= 2;
    }
    const std::size_t held = std::min<std::size_t>(group.Operators.size(), INT_MAX);
    return std::clamp(n, 0, static_cast<int>(held));
}

// Expands each active atom into its distinct positions in the cell, with coordinates reduced
// first. The result is built aside in w and moved into b at the end, so a is no longer needed when
// b changes. Running out of memory gives an empty b with a count of 0.
void Atoms_In_Cell_List(const Space_Group_Data& group, const Atom_List& a, Atom_List& b,
                        bool conventional) {
    const int n_op = Atoms_In_Cell_Op_Count(group, conventional);
    const std::size_t n_atoms = atoms_held(a);
    std::vector<Atom_Record> w;
    try {
        std::vector<Vec3<float>> p;
        // At least one place is reserved because the atom's own position is stored even when no
        // operator is available.
        p.reserve(static_cast<std::size_t>(std::max(n_op, 1)));
        for (std::size_t i = 0; i < n_atoms; ++i) {
            const Atom_Record& atom = a.Atoms[i];
            if (!atom.Active) continue;
            // Position p[m] of this atom belongs to record w[first + m]. The two arrays must grow
            // together, since a repeated position is traced back to its record through this
            // offset.
            const std::size_t first = w.size();
            const Vec3<float> x = core::reduce_to_cell(atom.Coords);
            // The atom's own record keeps its label, multiplicity and other fields; only its
            // coordinates are reduced. Numbered labels start with the second position, as _2.
            w.push_back(atom);
            w.back().Coords = x;
            p.assign(1, x);
            // The loop starts at 1 because the atom's own position already stands for operator 0.
            for (int j = 1; j < n_op; ++j) {
                const Vec3<float> y =
                    core::reduce_to_cell(symmetry::Apply_Sym_Op(group.Operators[static_cast<std::size_t>(j)], x));
                std::size_t m = 0;
                while (m < p.size() && !core::Vectors_Match_Eps(p[m], y, 3)) ++m;
                if (m < p.size()) {
                    // An operator that leads back to a known position adds the atom's occupancy to
                    // that record instead of making a new one. With occupancy 0.25 and four
                    // operators that give two positions twice each, the list gets two records of
                    // 0.5.
                    w[first + m].Occ += atom.Occ;
                    continue;
                }
                p.push_back(y);
                Atom_Record image = atom;
                image.Label = image_label(atom.Label, static_cast<int>(p.size()));
                image.Coords = y;
                image.Active = true;
                // Each image is now an atom of its own, so it does not inherit the multiplicity
                // copied from the parent.
                image.Mult = 1;
                w.push_back(std::move(image));
            }
        }
    } catch (const std::bad_alloc&) {
        // A partly expanded list is dropped whole, so the caller never sees some atoms with all
        // their images and others without.
        w.clear();
    } catch (const std::length_error&) {
        w.clear();
    }
    b.Atoms = std::move(w);
    b.Num_Atoms = static_cast<int>(b.Atoms.size());
}

// ---------------------------------------------------------------------------
// Cell atom table

namespace {

// The listing goes to records when given.
void fill_cell_atom_table(bool conventional, const Space_Group_Data& group, Atom_List& a,
                          Cell_Atom_Table& table, std::vector<std::string>* records) {
    // The records are cleared before the capacity check, so a refused table comes with an empty
    // listing and not with an earlier one.
    if (records) records->clear();
    const int n_op = Atoms_In_Cell_Op_Count(group, conventional);
    const std::size_t n_atoms = atoms_held(a);
    const auto lattice = symmetry::lattice_test_vectors(group.Lattice_Letter);
    const float eps = core::Math_Epsilon();

    // Every image first, so that a table too small is refused before
    // anything changes.
    struct Image {
        // Index of the parent atom in the list; p is the position's number within that atom,
        // counted from 1, and x its coordinates.
        std::size_t atom;
        int p;
        Vec3<float> x;
    };
    std::vector<Image> images;
    std::vector<int> mult(n_atoms, 0);
    std::vector<Vec3<float>> p;
    // Atoms are taken whether or not they are marked active, unlike in Atoms_In_Cell_List.
    for (std::size_t i = 0; i < n_atoms; ++i) {
        const Vec3<float>& x = a.Atoms[i].Coords;
        p.assign(1, x);
        // The first position keeps the coordinates as given, without reduction to the cell; only
        // the images made by the operators are reduced.
        images.push_back({i, 1, x});
        for (int j = 1; j < n_op; ++j) {
            const Vec3<float> y =
                core::reduce_to_cell(symmetry::Apply_Sym_Op(group.Operators[static_cast<std::size_t>(j)], x));
            bool found = false;
            for (const Vec3<float>& q : p) {
                // Positions are compared through their difference, tested against the vectors for
                // the group's lattice letter. Comparing coordinates one by one would not do, since
                // the first position may lie outside the cell while y is reduced.
                const Vec3<float> d{q[0] - y[0], q[1] - y[1], q[2] - y[2]};
                if (symmetry::lattice_translation_within(d, lattice, eps)) {
                    found = true;
                    break;
                }
            }
            if (found) continue;
            p.push_back(y);
            images.push_back({i, static_cast<int>(p.size()), y});
        }
        // The multiplicity is the number of distinct positions found, the first included: eight
        // operators that give four different positions make it 4.
        mult[i] = static_cast<int>(p.size());
    }

    const int capacity = Cell_Atom_Table_Capacity(table);
    // The arrays are not enlarged here. A refusal sets the atom error and returns before the table
    // or the multiplicities in a are touched.
    if (images.size() > static_cast<std::size_t>(capacity)) {
        Set_Atom_Error("Write_Atoms_In_Cell: " + std::to_string(images.size()) +
                       " atom positions exceed the capacity of the cell atom table (" +
                       std::to_string(capacity) + " atoms)");
        return;
    }

    // All images of one atom are adjacent and in order of p, which the listing below relies on to
    // group them.
    for (std::size_t k = 0; k < images.size(); ++k) {
        const Image& im = images[k];
        const Atom_Record& atom = a.Atoms[im.atom];
        table.Labels[k] = image_label(atom.Label, im.p);
        table.Coords[k] = im.x;
        // Charge and moment are copied unchanged to every image; the operators act on the
        // coordinates alone.
        table.Charges[k] = atom.Charge;
        table.Moments[k] = atom.Mag_Moment;
    }
    // The list is changed only in its multiplicities, and only after the table has accepted all
    // positions.
    for (std::size_t i = 0; i < n_atoms; ++i) a.Atoms[i].Mult = mult[i];
    table.Num_Atoms = static_cast<int>(images.size());
    if (!records) return;

    put_heading(*records, conventional ? heading_conventional : heading_primitive);
    for (std::size_t k = 0; k < images.size(); ++k) {
        const Image& im = images[k];
        const Atom_Record& atom = a.Atoms[im.atom];
        // Position 1 marks the start of the next atom's block, so the caption appears once for
        // each atom.
        if (im.p == 1) {
            records->emplace_back();
            records->push_back(" => Equivalent positions of atom: " + core::fixed(atom.Label, 5));
        }
        std::string line = "       " + core::fixed(table.Labels[k], 5) + "  ";
        put_xyz(line, im.x);
        line += "   M = ";
        core::put_fixed(line, atom.Mag_Moment, 6, 3);
        line += " Q = ";
        core::put_fixed(line, atom.Charge, 6, 3);
        records->push_back(std::move(line));
    }
    records->emplace_back();
    records->emplace_back();
}

}  // namespace

// Fills the table just as Write_Atoms_In_Cell does, but hands the listing back as records instead
// of writing it to a unit.
void Write_Atoms_In_Cell_Records(bool conventional, const Space_Group_Data& group, Atom_List& a,
                                 Cell_Atom_Table& table, std::vector<std::string>& records) {
    fill_cell_atom_table(conventional, group, a, table, &records);
}

void Write_Atoms_In_Cell(int unit, bool print, bool conventional, const Space_Group_Data& group,
                         Atom_List& a, Cell_Atom_Table& table) {
    if (!print) {
        // Without printing the table and the multiplicities are still set; the null pointer only
        // leaves out the listing.
        fill_cell_atom_table(conventional, group, a, table, nullptr);
        return;
    }
    std::vector<std::string> records;
    fill_cell_atom_table(conventional, group, a, table, &records);
    // If the table was too small the records are empty, so nothing is written to the unit and the
    // atom error is the only sign.
    write_records(unit, records);
}

// ---------------------------------------------------------------------------
// Equivalent positions

void Set_Atom_Equiv_List_Records(const Space_Group_Data& group, const Crystal_Cell& cell,
                                 const Atom_List& a, Atom_Equiv_List& e,
                                 std::vector<std::string>& records) {
    records.clear();
    // The conventional cell is fixed here, in line with the heading used below.
    const int n_op = Atoms_In_Cell_Op_Count(group, true);
    const std::size_t n_atoms = atoms_held(a);
    // Built aside and moved into e at the end, so e keeps its former contents until all atoms are
    // done.
    Atom_Equiv_List result;
    result.Atoms.resize(n_atoms);
    result.Num_Atoms = static_cast<int>(n_atoms);

    // Gives one position twice on a line: the fractional coordinates, then the Cartesian ones from
    // the cell's Cr_Orth_cel matrix. The cell must therefore have been built beforehand.
    auto position_line = [&](const std::string& label, const Vec3<float>& x) {
        std::string line = "       " + label + "  ";
        put_xyz(line, x);
        line += "  ";
        put_xyz(line, core::matrix_vector(cell.Cr_Orth_cel, x));
        records.push_back(std::move(line));
    };

    put_heading(records, heading_conventional);
    for (std::size_t i = 0; i < n_atoms; ++i) {
        const Atom_Record& atom = a.Atoms[i];
        Atom_Equiv& eq = result.Atoms[i];
        eq.Chem_Symbol = atom.Chem_Symbol;
        const Vec3<float> x = core::reduce_to_cell(atom.Coords);
        eq.Positions.assign(1, x);
        // Here the first position is numbered as well: Fe1 becomes Fe1_1, and its images Fe1_2 and
        // so on. Labels and Positions stay parallel, entry by entry.
        eq.Labels.assign(1, image_label(atom.Label, 1));
        records.emplace_back();
        records.push_back(" => Equivalent positions of atom: " + core::fixed(atom.Label, 20));
        records.emplace_back(
            "                                    x         y         z          Xc        Yc        Zc");
        position_line(eq.Labels[0], x);
        for (int j = 1; j < n_op; ++j) {
            const Vec3<float> y =
                core::reduce_to_cell(symmetry::Apply_Sym_Op(group.Operators[static_cast<std::size_t>(j)], x));
            const bool found = std::any_of(eq.Positions.begin(), eq.Positions.end(), [&](const Vec3<float>& q) {
                // The three absolute differences are added before the comparison. Offsets of
                // 0.0005 on each axis sum to 0.0015 and count as the same position; 0.001 on each
                // axis sums to 0.003 and makes a new one.
                return std::fabs(y[0] - q[0]) + std::fabs(y[1] - q[1]) + std::fabs(y[2] - q[2]) < 0.002f;
            });
            if (found) continue;
            eq.Positions.push_back(y);
            eq.Labels.push_back(image_label(atom.Label, static_cast<int>(eq.Positions.size())));
            position_line(eq.Labels.back(), y);
        }
        eq.Mult = static_cast<int>(eq.Positions.size());
    }
    records.emplace_back();
    records.emplace_back();
    e = std::move(result);
}

// The list e is filled in any case; the listing is built too, but reaches a unit only when one is
// given.
void Set_Atom_Equiv_List(const Space_Group_Data& group, const Crystal_Cell& cell, const Atom_List& a,
                         Atom_Equiv_List& e, std::optional<int> unit) {
    std::vector<std::string> records;
    Set_Atom_Equiv_List_Records(group, cell, a, e, records);
    if (unit) write_records(*unit, records);
}

// ---------------------------------------------------------------------------
// Allocation and copies of the table

void Allocate_Cell_Atom_Table(int n, int m, float d, Cell_Atom_Table& table) {
    // The product is taken in 64 bits, since n times m can exceed the range of int before the
    // limit is checked.
    const long long n_at = static_cast<long long>(n) * m;
    // Single precision, as the slot count has always been computed.
    const float spheres = 0.74048f * std::pow(d / 1.1f, 3.0f);
    // The comparison is written as a negated <= so that a NaN distance is refused as well.
    // Bounding both values here also keeps the lround and the product of slots and atoms below
    // within range.
    if (std::llabs(n_at) > Max_Cell_Table_Entries ||
        !(spheres <= static_cast<float>(Max_Cell_Table_Entries))) {
        Set_Atom_Error("Allocate_Cell_Atom_Table: " + std::to_string(n_at) + " atoms within " +
                       std::string(core::trim(core::fmt_general(d, 14, 6))) +
                       " angstroms exceed the capacity of the cell atom table");
        return;
    }
    // Each atom gets as many neighbour slots as there are atoms, or more if the distance asks for
    // it. With n = 2, m = 4 and d = 11 there are 8 atoms, spheres is about 740.48, so slots is 740
    // and entries 5920.
    const long long slots = std::max(n_at, static_cast<long long>(std::lround(spheres)));
    const long long entries = std::max(slots * n_at, 0LL);
    // The slot matrices and distance lists hold slots times atoms elements, so two values that
    // pass the first check can still be too large together.
    if (entries > Max_Cell_Table_Entries) {
        Set_Atom_Error("Allocate_Cell_Atom_Table: " + std::to_string(n_at) + " atoms with " +
                       std::to_string(slots) + " neighbour slots exceed the capacity of " +
                       std::to_string(Max_Cell_Table_Entries) + " entries");
        return;
    }
    const std::size_t atoms = static_cast<std::size_t>(std::max(n_at, 0LL));
    // A neighbour matrix has one column for each atom and one row for each slot.
    const std::ptrdiff_t rows = static_cast<std::ptrdiff_t>(std::max(slots, 0LL));
    const std::ptrdiff_t cols = static_cast<std::ptrdiff_t>(atoms);
    try {
        // The arrays still missing are made aside first, so that a failed
        // allocation leaves the table as it was.
        Cell_Atom_Table fresh;
        create_missing(fresh.Labels, table.Labels, atoms);
        create_missing(fresh.Coords, table.Coords, atoms);
        create_missing(fresh.Charges, table.Charges, atoms);
        create_missing(fresh.Moments, table.Moments, atoms);
        create_missing(fresh.Free_Values, table.Free_Values, atoms);
        create_missing(fresh.Nb_Count, table.Nb_Count, atoms);
        create_missing(fresh.Nb_Index, table.Nb_Index, rows, cols);
        create_missing(fresh.Nb_Dist, table.Nb_Dist, rows, cols);
        create_missing(fresh.Nb_Shift, table.Nb_Shift, rows, cols);
        create_missing(fresh.Dist_List, table.Dist_List, static_cast<std::size_t>(entries));
        create_missing(fresh.Dist_Labels, table.Dist_Labels, static_cast<std::size_t>(entries));
        // From here on the table changes: missing arrays are taken over from fresh, and all of
        // them, old and new, are reset to blanks or zeros.
        take_and_clear(table.Labels, fresh.Labels, std::string(20, ' '));
        take_and_clear(table.Coords, fresh.Coords, Vec3<float>{});
        take_and_clear(table.Charges, fresh.Charges, 0.0f);
        take_and_clear(table.Moments, fresh.Moments, 0.0f);
        take_and_clear(table.Free_Values, fresh.Free_Values, std::array<float, 10>{});
        take_and_clear(table.Nb_Count, fresh.Nb_Count, 0);
        take_and_clear(table.Nb_Index, fresh.Nb_Index);
        take_and_clear(table.Nb_Dist, fresh.Nb_Dist);
        take_and_clear(table.Nb_Shift, fresh.Nb_Shift);
        take_and_clear(table.Dist_List, fresh.Dist_List, 0.0f);
        take_and_clear(table.Dist_Labels, fresh.Dist_Labels, std::string(20, ' '));
        table.Num_Atoms = static_cast<int>(n_at);
    } catch (const std::bad_alloc&) {
        Set_Atom_Error("Allocate_Cell_Atom_Table: not enough memory for " + std::to_string(n_at) +
                       " atoms with " + std::to_string(slots) + " neighbour slots");
    }
}

// Releases the arrays but puts both counts back. A positive Num_Atoms then exceeds the capacity of
// 0, and the conversions below refuse the table instead of reading past its arrays.
void Free_Cell_Atom_Table(Cell_Atom_Table& table) {
    const int n = table.Num_Atoms;
    const int d = table.Dist_Count;
    table = Cell_Atom_Table{};
    table.Num_Atoms = n;
    table.Dist_Count = d;
}

int Cell_Atom_Table_Capacity(const Cell_Atom_Table& t) noexcept {
    // The usable size is that of the shortest of the five arrays for single atoms, because an
    // index must be valid in all of them. The neighbour arrays play no part in it.
    const std::size_t n = std::min({t.Labels.size(), t.Coords.size(), t.Charges.size(), t.Moments.size(),
                                    t.Free_Values.size()});
    return static_cast<int>(std::min<std::size_t>(n, static_cast<std::size_t>(Max_Cell_Table_Entries)));
}

// The list must already have room for the table's atoms; it is not enlarged. The sizes are checked
// before anything is written, so a refused conversion leaves the list unchanged.
void Cell_Atom_Table_To_List(const Cell_Atom_Table& table, Atom_List& list) {
    const int n = std::max(table.Num_Atoms, 0);
    const int in_table = Cell_Atom_Table_Capacity(table);
    if (n > in_table || static_cast<std::size_t>(n) > list.Atoms.size()) {
        Set_Atom_Error("Cell_Atom_Table_To_List: " + std::to_string(n) +
                       " atoms exceed the capacity of the " +
                       (n > in_table ? "cell atom table (" + std::to_string(in_table)
                                     : "atom list (" + std::to_string(list.Atoms.size())) +
                       " atoms)");
        return;
    }
    list.Num_Atoms = table.Num_Atoms;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        Atom_Record& atom = list.Atoms[i];
        atom.Label = core::fixed(table.Labels[i], 20);
        atom.Chem_Symbol = core::fixed(table.Labels[i], 2);
        atom.Coords = table.Coords[i];
        // Occupancy, Biso, multiplicity and Z are set to fixed starting values here; what the list
        // held in them before is lost.
        atom.Occ = 1.0f;
        atom.Biso = 0.0f;
        atom.Mult = 1;
        atom.Z = 0;
        std::copy(table.Free_Values[i].begin(), table.Free_Values[i].end(), atom.Free_Values.begin());
        atom.Charge = table.Charges[i];
        atom.Mag_Moment = table.Moments[i];
    }
}

// The reverse of Cell_Atom_Table_To_List, with the same checks before any change. It carries over
// labels, coordinates and the ten free values; the table's Charges and Moments keep what they
// held.
void Atom_List_To_Cell_Table(const Atom_List& list, Cell_Atom_Table& table) {
    const int n = std::max(list.Num_Atoms, 0);
    const int in_table = Cell_Atom_Table_Capacity(table);
    if (n > in_table || static_cast<std::size_t>(n) > list.Atoms.size()) {
        Set_Atom_Error("Atom_List_To_Cell_Table: " + std::to_string(n) +
                       " atoms exceed the capacity of the " +
                       (n > in_table ? "cell atom table (" + std::to_string(in_table)
                                     : "atom list (" + std::to_string(list.Atoms.size())) +
                       " atoms)");
        return;
    }
    table.Num_Atoms = list.Num_Atoms;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        const Atom_Record& atom = list.Atoms[i];
        table.Labels[i] = core::fixed(atom.Label, 20);
        table.Coords[i] = atom.Coords;
        std::copy_n(atom.Free_Values.begin(), 10, table.Free_Values[i].begin());
    }
}

}  // namespace kestrel::crystal
