// SPDX-License-Identifier: GPL-3.0-or-later
// The atom-list listing and the binary atom-list item.
#include "kestrel/crystal/atom_io.hpp"

#include "kestrel/core/binary_io.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/core/units.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <istream>
#include <new>
#include <ostream>
#include <span>
#include <stdexcept>

namespace kestrel::crystal {

namespace {

using core::equal_padded;
using core::fixed;
using Fmt = core::Format;

// Atom i (from 0) of the list; an atom counted but not held reads as a reset
// record, as Copy_Atom_List fills it.
const Atom_Record& atom_at(const Atom_List& list, std::size_t i) {
    // The static record gives the returned reference something lasting to point at when i is
    // beyond Atoms. Otherwise the reference points into the list and is lost when Atoms
    // reallocates.
    static const Atom_Record reset{};
    return i < list.Atoms.size() ? list.Atoms[i] : reset;
}

// A negative count becomes 0 here; cast directly to size_t it would turn into a huge loop bound.
std::size_t counted(const Atom_List& list) {
    return list.Num_Atoms > 0 ? static_cast<std::size_t>(list.Num_Atoms) : 0;
}

// ---------------------------------------------------------------------------
// Listing

void add(std::vector<std::string>& out, const Fmt& f, std::initializer_list<core::Fmt_Value> values) {
    // One format may yield more than one record, so they are collected first and then appended
    // after what out already holds.
    std::vector<std::string> lines;
    core::format_write(f, std::span<const core::Fmt_Value>(values.begin(), values.size()), lines);
    for (std::string& l : lines) out.push_back(std::move(l));
}

double d(float x) { return static_cast<double>(x); }

// Label at column 5 and chemical symbol at column 16 over it, the values from
// column 21, Mult, then two blanks and the information text when it is not
// blank.
void atom_line(std::vector<std::string>& out, const Atom_Record& a, int level) {
    // In both levels the numbers start at column 21 and overwrite the end of a long label. Level 0
    // ends at column 79 (five fields of 10, then 9). In level 1 the seven fields end at column 90
    // and t96 places the activity mark clear of them.
    static const Fmt level0("(t5,a,t16,a,t21,5f10.4,i9)");
    static const Fmt level0_info("(t5,a,t16,a,t21,5f10.4,i9,2x,a)");
    static const Fmt level1("(t5,a,t16,a,t21,7f10.4,t96,a1,i9)");
    static const Fmt level1_info("(t5,a,t16,a,t21,7f10.4,t96,a1,i9,2x,a)");
    const std::string label = fixed(a.Label, 20);
    const std::string chem = fixed(a.Chem_Symbol, 2);
    // info is a view into info40, so the padded text needs a name and must live until the line has
    // been added.
    const std::string info40 = fixed(a.Info, 40);
    const std::string_view info = core::trim_right(info40);
    const long long mult = a.Mult;
    if (level == 0) {
        if (info.empty())
            add(out, level0, {label, chem, d(a.Coords[0]), d(a.Coords[1]), d(a.Coords[2]), d(a.Biso),
                              d(a.Occ), mult});
        else
            add(out, level0_info, {label, chem, d(a.Coords[0]), d(a.Coords[1]), d(a.Coords[2]),
                                   d(a.Biso), d(a.Occ), mult, info});
        return;
    }
    // Only an inactive atom gets a visible mark, a minus sign; level 0 returns earlier and does
    // not show activity.
    const std::string_view mark = a.Active ? " " : "-";
    if (info.empty())
        add(out, level1, {label, chem, d(a.Coords[0]), d(a.Coords[1]), d(a.Coords[2]), d(a.Biso),
                          d(a.Occ), d(a.Mag_Moment), d(a.Charge), mark, mult});
    else
        add(out, level1_info, {label, chem, d(a.Coords[0]), d(a.Coords[1]), d(a.Coords[2]),
                               d(a.Biso), d(a.Occ), d(a.Mag_Moment), d(a.Charge), mark, mult, info});
}

// The first tensor line: label at column 5, kind at column 16, values from 20.
void first_tensor_line(std::vector<std::string>& out, const Atom_Record& a) {
    // The four characters of the kind end at column 19, so the values line up with those of
    // tensor_line, which starts its name at the same column.
    static const Fmt f("(t5,a,t16,a,6f12.6)");
    const Tensor6& t = a.Aniso;
    add(out, f, {fixed(a.Label, 20), fixed(a.Aniso_Kind, 4), d(t[0]), d(t[1]), d(t[2]), d(t[3]),
                 d(t[4]), d(t[5])});
}

// A converted tensor: its four-letter name at column 16, values from 20.
void tensor_line(std::vector<std::string>& out, std::string_view name, const Tensor6& t) {
    static const Fmt f("(t16,a,6f12.6)");
    add(out, f, {name, d(t[0]), d(t[1]), d(t[2]), d(t[3]), d(t[4]), d(t[5])});
}

// Principal axes of the displacement tensor of the betas, in the cell's
// Cartesian frame, in the order the Jacobi diagonalisation gives them.
void principal_axes(std::vector<std::string>& out, const Tensor6& b, const Crystal_Cell& cell) {
    static const Fmt positive("(t16,f10.5,a,3(1x,f10.5),a,f14.5)");
    static const Fmt negative("(t16,f10.5,a,3(1x,f10.5),a)");
    static const Fmt equiv("(a,f8.4)");
    constexpr float pi = 3.14159265f;
    Mat3<float> m;
    m(0, 0) = b[0];
    m(1, 1) = b[1];
    m(2, 2) = b[2];
    m(0, 1) = m(1, 0) = b[3];
    m(0, 2) = m(2, 0) = b[4];
    m(1, 2) = m(2, 1) = b[5];
    // Dividing by 2 pi^2 turns beta_ij into U_ij a*_i a*_j, the displacement tensor in fractional
    // coordinates. The off-diagonal elements were set on both sides above, so the matrix stays
    // symmetric as the diagonalisation needs.
    for (float& x : m.e) x = x * 0.5f / pi / pi;
    // C m C^T, with the cell axes as the columns of C, takes the tensor to Cartesian axes in
    // square angstroms. For an orthogonal cell with a = 10, beta_11 = 0.005 gives 0.000253 * 100 =
    // 0.0253, a root mean square displacement of about 0.159.
    const Mat3<float> uc = core::matrix_product(core::matrix_product(cell.Cr_Orth_cel, m),
                                                core::transposed(cell.Cr_Orth_cel));
    Vec3<float> lambda;
    Mat3<float> v;
    core::Matrix_Diag_Eigen(uc, lambda, v);
    out.emplace_back(
        "               U-Eigen Value(A**2) ----       Eigen vector(Orth. syst.)     R.M.S (Angstroms)");
    // Eigenvector i is column i of v, so the printed components are v(0,i), v(1,i), v(2,i).
    for (int i = 0; i < 3; ++i) {
        // Only a value known to be 0 or more has a root; a negative one (or a
        // NaN from a corrupt tensor) gets the note.
        if (lambda[i] >= 0.0f)
            add(out, positive, {d(lambda[i]), "          ---(", d(v(0, i)), d(v(1, i)), d(v(2, i)), ")",
                                d(std::sqrt(lambda[i]))});
        else
            add(out, negative, {d(lambda[i]), "          --- ", d(v(0, i)), d(v(1, i)), d(v(2, i)),
                                "   -> Matrix U non-positive definite!"});
    }
    // A third of the trace, which does not depend on the choice of Cartesian axes; negative
    // eigenvalues enter the mean as they are.
    const float u_equiv = (lambda[0] + lambda[1] + lambda[2]) / 3.0f;
    add(out, equiv, {"               Isotropic temperature factor Uequiv(A**2): ", d(u_equiv)});
    // 9.869604 is pi squared, so this is B = 8 pi^2 U: a Uequiv of 0.02 prints a Bequiv of about
    // 1.5791.
    add(out, equiv,
        {"               Isotropic temperature factor Bequiv(A**2): ", d(8.0f * 9.869604f * u_equiv)});
    out.emplace_back();
}

// The tensor lines of one anisotropic atom by its convention; a kind that is
// none of the three gets no lines and no principal axes.
void anisotropic_atom(std::vector<std::string>& out, const Atom_Record& a, const Crystal_Cell* cell) {
    const std::string_view kind = a.Aniso_Kind;
    if (equal_padded(kind, "beta")) {
        first_tensor_line(out, a);
        // Betas are scaled by the reciprocal lengths, so without a cell neither U nor B can be
        // derived and only the stored tensor is listed.
        if (!cell) return;
        tensor_line(out, "U_ij", Convert_Betas_U(a.Aniso, *cell));
        tensor_line(out, "B_ij", Convert_Betas_B(a.Aniso, *cell));
        principal_axes(out, a.Aniso, *cell);
    } else if (equal_padded(kind, "u_ij")) {
        first_tensor_line(out, a);
        // U and B differ by a constant factor alone, so this line needs no cell and comes before
        // the cell test; the betas and the axes come after it.
        tensor_line(out, "B_ij", Convert_U_B(a.Aniso));
        if (!cell) return;
        // principal_axes expects betas, so a U tensor is converted first and the same betas serve
        // for both outputs.
        const Tensor6 betas = Convert_U_Betas(a.Aniso, *cell);
        tensor_line(out, "Beta", betas);
        principal_axes(out, betas, *cell);
    } else if (equal_padded(kind, "b_ij")) {
        first_tensor_line(out, a);
        tensor_line(out, "U_ij", Convert_B_U(a.Aniso));
        if (!cell) return;
        const Tensor6 betas = Convert_B_Betas(a.Aniso, *cell);
        tensor_line(out, "Beta", betas);
        principal_axes(out, betas, *cell);
    }
}

// ---------------------------------------------------------------------------
// Binary item

using core::put_fixed_text;

// These helpers fix the byte order to little-endian, so the item does not depend on the host; the
// array overloads write their elements with no count in front.
void put_i32(std::string& buf, int v) { core::put_le_i32(buf, v); }
void put_f32(std::string& buf, float v) { core::put_le_f32(buf, v); }
template <std::size_t N>
void put_f32(std::string& buf, const std::array<float, N>& v) {
    core::put_le_f32(buf, v);
}
template <std::size_t N>
void put_i32(std::string& buf, const std::array<int, N>& v) {
    core::put_le_i32(buf, v);
}
void put_text(std::string& buf, std::string_view s, std::size_t n) { put_fixed_text(buf, s, n); }

// The block carries no tags or separators, so position alone identifies a field. A change of
// order, width or type here must be made in get_block too, and the total must stay equal to
// Atom_Block_Binary_Size. Text fields have fixed widths.
void put_block(std::string& buf, const Atom_Record& a) {
    put_text(buf, a.Label, 20);
    put_text(buf, a.Chem_Symbol, 2);
    put_text(buf, a.Scatt_Symbol, 4);
    // True is stored as -1, all bits set, which passes the reader's test of the lowest bit.
    put_i32(buf, a.Active ? -1 : 0);
    put_i32(buf, a.Z);
    put_i32(buf, a.Mult);
    put_f32(buf, a.Coords);
    put_f32(buf, a.Coords_Sigma);
    put_f32(buf, a.Coords_Multiplier);
    put_i32(buf, a.Coords_Code);
    put_f32(buf, a.Occ);
    put_f32(buf, a.Occ_Sigma);
    put_f32(buf, a.Occ_Multiplier);
    put_i32(buf, a.Occ_Code);
    put_f32(buf, a.Biso);
    put_f32(buf, a.Biso_Sigma);
    put_f32(buf, a.Biso_Multiplier);
    put_i32(buf, a.Biso_Code);
    put_text(buf, a.Aniso_Kind, 4);
    put_text(buf, a.Thermal_Kind, 5);
    put_f32(buf, a.Aniso);
    put_f32(buf, a.Aniso_Sigma);
    put_f32(buf, a.Uequiv);
    put_f32(buf, a.Aniso_Multiplier);
    put_i32(buf, a.Aniso_Code);
    put_f32(buf, a.Charge);
    put_f32(buf, a.Mag_Moment);
    put_i32(buf, a.Indices);
    put_i32(buf, a.Extra_Index);
    put_f32(buf, a.Free_Values);
    put_f32(buf, a.Free_Multiplier);
    put_i32(buf, a.Free_Code);
    put_text(buf, a.Info, 40);
}

// Unpacks one whole block, in the order put_block writes it.
class Block_Reader {
public:
    // The reader keeps only a moving pointer and knows no end, so the caller must hand it as many
    // bytes as it will take.
    explicit Block_Reader(const unsigned char* p) : p_(p) {}
    // Numbers are assembled through get_le_u32 because fields are not aligned: the first three
    // texts take 26 bytes, so the activity flag starts at offset 26.
    std::uint32_t u32() {
        const std::uint32_t v = core::get_le_u32(p_);
        p_ += 4;
        return v;
    }
    void get(int& v) { v = static_cast<int>(u32()); }
    // Copies the bit pattern rather than converting the number, so NaNs and negative zero are not
    // altered by a numeric conversion.
    void get(float& v) { v = std::bit_cast<float>(u32()); }
    template <class T, std::size_t N>
    void get(std::array<T, N>& v) {
        for (T& x : v) get(x);
    }
    // The full width is kept, trailing blanks included, so strings read back may be longer than
    // those written; compare them with equal_padded or trim them first.
    void text(std::string& s, std::size_t n) {
        s.assign(reinterpret_cast<const char*>(p_), n);
        p_ += n;
    }
    // A stored logical is true when its lowest bit is set.
    void logical(bool& b) { b = (u32() & 1u) != 0; }

private:
    const unsigned char* p_;
};

void get_block(const unsigned char* bytes, Atom_Record& a) {
    Block_Reader r(bytes);
    r.text(a.Label, 20);
    r.text(a.Chem_Symbol, 2);
    r.text(a.Scatt_Symbol, 4);
    r.logical(a.Active);
    r.get(a.Z);
    r.get(a.Mult);
    r.get(a.Coords);
    r.get(a.Coords_Sigma);
    r.get(a.Coords_Multiplier);
    r.get(a.Coords_Code);
    r.get(a.Occ);
    r.get(a.Occ_Sigma);
    r.get(a.Occ_Multiplier);
    r.get(a.Occ_Code);
    r.get(a.Biso);
    r.get(a.Biso_Sigma);
    r.get(a.Biso_Multiplier);
    r.get(a.Biso_Code);
    r.text(a.Aniso_Kind, 4);
    r.text(a.Thermal_Kind, 5);
    r.get(a.Aniso);
    r.get(a.Aniso_Sigma);
    r.get(a.Uequiv);
    r.get(a.Aniso_Multiplier);
    r.get(a.Aniso_Code);
    r.get(a.Charge);
    r.get(a.Mag_Moment);
    r.get(a.Indices);
    r.get(a.Extra_Index);
    r.get(a.Free_Values);
    r.get(a.Free_Multiplier);
    r.get(a.Free_Code);
    r.text(a.Info, 40);
}

const char* const item_name = " Binary atom list: ";

}  // namespace

// Replaces out. Levels other than 0 and 1 print the heading without the atom table, but the tensor
// part still follows when an atom is anisotropic. A null cell limits that part to what can be had
// without one.
void Atom_List_Records(const Atom_List& list, std::vector<std::string>& out, int level,
                       const Crystal_Cell* cell) {
    out.clear();
    if (list.Num_Atoms == 0) {
        out.emplace_back();
        out.emplace_back("  => No atoms provided!");
        out.emplace_back();
        return;
    }
    static const Fmt at5("(t5,a)");
    out.emplace_back();
    out.emplace_back("        Atoms information:");
    out.emplace_back("        ------------------");
    out.emplace_back();
    if (level == 0) {
        add(out, at5, {"Atom      Chem        x/a       y/b       z/c       Biso     Occ       Mult"});
        // The rule runs from column 5 to column 79, where the multiplicity of a level 0 line ends.
        add(out, at5, {std::string(75, '=')});
    } else if (level == 1) {
        add(out, at5, {"Atom      Chem        x/a       y/b       z/c       Biso      Occ     Moment    "
                       "Charge   Active   Mult"});
        add(out, at5, {std::string(102, '=')});
    }
    const std::size_t n = counted(list);
    bool any_aniso = false;
    // The same pass prints the atoms and looks for anisotropic ones, so the tensor heading appears
    // only when at least one atom will be considered under it.
    for (std::size_t i = 0; i < n; ++i) {
        const Atom_Record& a = atom_at(list, i);
        if (equal_padded(a.Thermal_Kind, "aniso")) any_aniso = true;
        if (level == 0 || level == 1) atom_line(out, a, level);
    }
    if (!any_aniso) return;
    out.emplace_back();
    out.emplace_back();
    add(out, at5, {"Atom       Type      T_11        T_22        T_33        T_12        T_13        T_23"});
    add(out, at5, {std::string(85, '=')});
    for (std::size_t i = 0; i < n; ++i) {
        const Atom_Record& a = atom_at(list, i);
        if (equal_padded(a.Thermal_Kind, "aniso")) anisotropic_atom(out, a, cell);
    }
}

void Print_Atom_List(const Atom_List& list, std::optional<int> level, std::optional<int> unit,
                     const Crystal_Cell* cell) {
    std::vector<std::string> records;
    Atom_List_Records(list, records, level.value_or(0), cell);
    const int u = unit.value_or(core::Stdout_Unit);
    for (const std::string& r : records)
        if (core::unit_write_record(u, r) != 0) return;
}

// Writes the count, then one block per counted atom. Atoms counted but not held go out as reset
// records, so count and blocks agree: 12 atoms take 4 + 12 * 599 = 7192 bytes.
bool Write_Bin_Atom_List(const Atom_List& list, std::ostream& out) {
    std::string buf;
    put_i32(buf, list.Num_Atoms);
    out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
    const std::size_t n = counted(list);
    for (std::size_t i = 0; i < n && out; ++i) {
        buf.clear();
        put_block(buf, atom_at(list, i));
        out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
    }
    // Reports the stream state without flushing, so bytes still buffered can fail later.
    return static_cast<bool>(out);
}

// ok turns true only on a complete read. A cut-off count leaves the list untouched, a refused
// count or lack of memory empties it, and a cut-off block leaves the atoms read before it with ok
// false.
void Read_Bin_Atom_List(Atom_List& list, std::istream& in, bool& ok) {
    ok = false;
    unsigned char count_bytes[4];
    in.read(reinterpret_cast<char*>(count_bytes), 4);
    if (in.gcount() != 4) {
        Set_Atom_Error(std::string(item_name) + "end of data in the number of atoms (" +
                       std::to_string(in.gcount()) + " of 4 bytes)");
        return;
    }
    const int n = static_cast<int>(Block_Reader(count_bytes).u32());
    if (n == 0) {
        // Only the count is reset; Atoms keeps its former elements, so users of the list must go
        // by Num_Atoms.
        list.Num_Atoms = 0;
        ok = true;
        return;
    }
    auto refuse_count = [&](const std::string& why) {
        // Assigning a new vector gives up the old storage as well, which clear() would not do.
        list.Atoms = std::vector<Atom_Record>();
        list.Num_Atoms = 0;
        Set_Atom_Error(item_name + why);
    };
    if (n < 0) {
        refuse_count("negative number of atoms (" + std::to_string(n) + ")");
        return;
    }
    // The product is formed in 64 bits: the largest count times 599 is about 1.29e12, far beyond
    // an int.
    const long long need = static_cast<long long>(n) * static_cast<long long>(Atom_Block_Binary_Size);
    const long long left = core::stream_bytes_left(in);
    // A negative left means the size is unknown and the test is skipped. Otherwise a corrupt count
    // is refused before memory is reserved: 1000 atoms need 599000 bytes.
    if (left >= 0 && need > left) {
        refuse_count(std::to_string(n) + " atoms need " + std::to_string(need) + " bytes, " +
                     std::to_string(left) + " are left");
        return;
    }
    // A stream that cannot tell its size is read block by block, the array
    // growing only with the blocks actually read.
    std::vector<Atom_Record> atoms;
    try {
        // With a known size the count has already been checked and is reserved in full; otherwise
        // at most 1024 records are reserved and the vector grows as blocks arrive.
        atoms.reserve(left >= 0 ? static_cast<std::size_t>(n)
                                : std::min<std::size_t>(static_cast<std::size_t>(n), 1024));
        unsigned char block[Atom_Block_Binary_Size];
        for (int k = 0; k < n; ++k) {
            in.read(reinterpret_cast<char*>(block), static_cast<std::streamsize>(Atom_Block_Binary_Size));
            if (static_cast<std::size_t>(in.gcount()) != Atom_Block_Binary_Size) {
                Set_Atom_Error(std::string(item_name) + "end of data in atom " + std::to_string(k + 1) +
                               " of " + std::to_string(n) + " (" + std::to_string(in.gcount()) +
                               " of 599 bytes)");
                // k blocks were complete, so count and array agree. If the third block is cut off,
                // k is 2, two atoms are kept and the message names atom 3.
                list.Num_Atoms = k;
                list.Atoms = std::move(atoms);
                return;
            }
            // The record is created first and filled in place; growing the vector or its strings
            // here can also run out of memory, which is why the loop lies inside the try.
            atoms.emplace_back();
            get_block(block, atoms.back());
        }
    } catch (const std::bad_alloc&) {
        // Unlike a cut-off block, lack of memory discards the atoms already read, since they are
        // still in the local vector.
        refuse_count("no memory for " + std::to_string(n) + " atoms");
        return;
    } catch (const std::length_error&) {
        refuse_count("no memory for " + std::to_string(n) + " atoms");
        return;
    }
    // The list is touched only now, after every block has been unpacked, and the move avoids
    // copying the records.
    list.Num_Atoms = n;
    list.Atoms = std::move(atoms);
    ok = true;
}

}  // namespace kestrel::crystal
