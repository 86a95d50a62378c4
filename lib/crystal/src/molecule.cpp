// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/molecule.hpp"

#include "kestrel/core/maths.hpp"

#include <string>

namespace kestrel::crystal {

namespace {

// Every scalar field to its reset value, the per-atom arrays released.
void blank_molecule(Molecule& mol) {
    Molecule blank;
    blank.Name.assign(80, ' ');
    blank.Angles_Type.assign(1, ' ');
    // A single blank keeps the length of one that conversion_entry asks for, but matches none of
    // the letters C, F, S and Z.
    blank.Coordinates_Type.assign(1, ' ');
    blank.TLS_Type.assign(3, ' ');
    mol = std::move(blank);
}

// The initial state of a new record: texts NUL-filled, no atoms.
void empty_molecule(Molecule& mol) {
    mol = Molecule{};
}

}  // namespace

// Leaves mol with either exactly n atoms or none. Running out of storage for the arrays is not
// reported: callers find out by checking N_Atoms afterwards, as conversion_hand_back does.
void Reset_Molecule(Molecule& mol, std::optional<int> n) {
    blank_molecule(mol);
    if (!n || *n <= 0) return;
    const auto count = static_cast<std::size_t>(*n);
    try {
        // All arrays are allocated in a separate record first. The moves that follow allocate
        // nothing, so mol never ends up with some arrays sized and others empty.
        Molecule sized;
        sized.Labels.assign(count, std::string(20, ' '));
        sized.Species.assign(count, std::string(4, ' '));
        sized.Atom_Z.assign(count, 0);
        sized.Coords.assign(count, Vec3<float>{});
        sized.Coords_Codes.assign(count, Vec3<float>{});
        sized.Coords_Pars.assign(count, std::array<int, 3>{});
        sized.Biso.assign(count, 0.0f);
        sized.Biso_Codes.assign(count, 0.0f);
        sized.Biso_Pars.assign(count, 0);
        sized.Occ.assign(count, 0.0f);
        sized.Occ_Codes.assign(count, 0.0f);
        sized.Occ_Pars.assign(count, 0);
        sized.Conn.assign(count, std::array<int, 3>{});
        mol.Labels = std::move(sized.Labels);
        mol.Species = std::move(sized.Species);
        mol.Atom_Z = std::move(sized.Atom_Z);
        mol.Coords = std::move(sized.Coords);
        mol.Coords_Codes = std::move(sized.Coords_Codes);
        mol.Coords_Pars = std::move(sized.Coords_Pars);
        mol.Biso = std::move(sized.Biso);
        mol.Biso_Codes = std::move(sized.Biso_Codes);
        mol.Biso_Pars = std::move(sized.Biso_Pars);
        mol.Occ = std::move(sized.Occ);
        mol.Occ_Codes = std::move(sized.Occ_Codes);
        mol.Occ_Pars = std::move(sized.Occ_Pars);
        mol.Conn = std::move(sized.Conn);
        // Set last, once each array holds this many entries, which is what
        // Molecule_Arrays_Consistent checks.
        mol.N_Atoms = *n;
    } catch (const std::bad_alloc&) {
        blank_molecule(mol);
    }
}

bool Copy_Molecule(const Molecule& source, Molecule& target) {
    if (&source == &target) return true;
    try {
        Molecule copy = source;  // built apart, so a failure leaves no half copy
        target = std::move(copy);
        return true;
    } catch (const std::bad_alloc&) {
        // After a failure the target's former contents are gone too: it is a blank record without
        // atoms.
        Reset_Molecule(target);
        return false;
    }
}

// If either list cannot be allocated the whole crystal goes back to empty, so a caller who asked
// for molecules or atoms sees both counts at 0.
void Init_Molecular_Crystal(Molecular_Crystal& crystal, std::optional<int> n_free,
                            std::optional<int> n_mol) {
    crystal = Molecular_Crystal{};
    try {
        if (n_mol && *n_mol > 0) {
            std::vector<Molecule> mols(static_cast<std::size_t>(*n_mol));
            // The vector creates records in their initial state; the reset gives their texts the
            // blank filling.
            for (Molecule& m : mols) Reset_Molecule(m);
            crystal.Mols = std::move(mols);
            crystal.N_Mol = *n_mol;
        }
        if (n_free && *n_free > 0) {
            std::vector<Atom_Record> atoms(static_cast<std::size_t>(*n_free));
            for (Atom_Record& a : atoms) Reset_Atom_Record(a);
            crystal.Atoms = std::move(atoms);
            crystal.N_Free = *n_free;
        }
    } catch (const std::bad_alloc&) {
        crystal = Molecular_Crystal{};
    }
}

// A negative N_Atoms counts as 0, and then every array must be empty. Arrays that are too long
// fail just like those too short.
bool Molecule_Arrays_Consistent(const Molecule& mol) noexcept {
    const std::size_t n = mol.N_Atoms > 0 ? static_cast<std::size_t>(mol.N_Atoms) : 0;
    return mol.Labels.size() == n && mol.Species.size() == n && mol.Atom_Z.size() == n &&
           mol.Coords.size() == n && mol.Coords_Codes.size() == n && mol.Coords_Pars.size() == n &&
           mol.Biso.size() == n && mol.Biso_Codes.size() == n && mol.Biso_Pars.size() == n &&
           mol.Occ.size() == n && mol.Occ_Codes.size() == n && mol.Occ_Pars.size() == n &&
           mol.Conn.size() == n;
}

// ---------------------------------------------------------------------------
// The conversion frame

namespace detail {

namespace {
// From "Error in X: no atoms" this keeps "Error in X", so that another reason can be appended. A
// message without a colon is kept whole.
std::string_view message_prefix(std::string_view message) {
    const std::size_t colon = message.find(':');
    return colon == std::string_view::npos ? message : message.substr(0, colon);
}
}  // namespace

// Empties out before any check, so a refused conversion leaves no earlier result in it. Because of
// that, out must not be the same record as mol.
bool conversion_entry(const Molecule& mol, Molecule* out, const Conversion_Frame& frame) {
    if (out) empty_molecule(*out);
    // The kind must be exactly one character and match in case.
    if (mol.Coordinates_Type.size() != 1 || mol.Coordinates_Type[0] != frame.input_letter) {
        Set_Molecule_Error(frame.kind_message);
        return false;
    }
    if (mol.N_Atoms <= 0) {
        Set_Molecule_Error(frame.count_message);
        return false;
    }
    if (!Molecule_Arrays_Consistent(mol)) {
        Set_Molecule_Error(std::string(message_prefix(frame.kind_message)) +
                           ": the per-atom arrays do not hold N_Atoms atoms");
        return false;
    }
    return true;
}

// The conversion works on this copy, so a step that fails halfway leaves the caller's molecule as
// it was.
bool conversion_working_copy(const Molecule& mol, Molecule& work, const Conversion_Frame& frame) {
    Reset_Molecule(work, mol.N_Atoms);
    if (!Copy_Molecule(mol, work)) {
        Set_Molecule_Error(frame.output_message);
        return false;
    }
    return true;
}

void conversion_hand_back(Molecule& mol, Molecule* out, Molecule& work,
                          const Conversion_Frame& frame, bool converted) {
    // The letter changes only after a real conversion. The chained conversions rely on this when
    // they look at the letter to see whether a step succeeded.
    if (converted) work.Coordinates_Type.assign(1, frame.result_letter);
    if (out) {
        // Sizing out first shows whether it can hold the atoms. If not, it stays blank, the error
        // is set, and mol is not touched.
        Reset_Molecule(*out, work.N_Atoms);
        if (out->N_Atoms <= 0) {
            Set_Molecule_Error(frame.output_message);
            return;
        }
        *out = std::move(work);  // W is discarded: moving is the copy without allocation
    } else {
        // Without a separate output the result replaces the input molecule.
        mol = std::move(work);
    }
}

void conversion_out_of_memory(Molecule* out, const Conversion_Frame& frame) {
    if (out) empty_molecule(*out);
    Set_Molecule_Error(frame.output_message);
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Orientation

void Set_Euler_Matrix(std::string_view kind, float angle1, float angle2, float angle3,
                      Mat3<float>& matrix) noexcept {
    float a = angle1, b = angle2, c = angle3;
    // For kind 'E' the outer angles are shifted by +90 and -90 degrees, which turns the middle
    // rotation from one about y into one about x. Angles (0,b,0) become (90,b,-90), and the first
    // matrix column comes out as (1,0,0).
    if (!kind.empty() && kind[0] == 'E') {
        a = angle1 + 90.0f;
        c = angle3 - 90.0f;
    }
    const float ca = core::Cosd_sp(a), sa = core::Sind_sp(a);
    const float cb = core::Cosd_sp(b), sb = core::Sind_sp(b);
    const float cc = core::Cosd_sp(c), sc = core::Sind_sp(c);
    // The entries are the product Rz(a) Ry(b) Rz(c) acting on column vectors. With b = 0 it
    // reduces to a single rotation by a + c about z.
    matrix(0, 0) = ca * cb * cc - sa * sc;
    matrix(1, 0) = sa * cb * cc + ca * sc;
    matrix(2, 0) = -sb * cc;
    matrix(0, 1) = -ca * cb * sc - sa * cc;
    matrix(1, 1) = ca * cc - sa * cb * sc;
    matrix(2, 1) = sb * sc;
    matrix(0, 2) = ca * sb;
    matrix(1, 2) = sa * sb;
    matrix(2, 2) = cb;
}

Mat3<float> Molecule_Rotation(const Molecule& mol) noexcept {
    // A stored matrix takes precedence, so changing the angles has no effect on the result while
    // Matrix_Set is true.
    if (mol.Matrix_Set) return mol.Rot_Matrix;
    Mat3<float> m;
    Set_Euler_Matrix(mol.Angles_Type, mol.Angles[0], mol.Angles[1], mol.Angles[2], m);
    return m;
}

}  // namespace kestrel::crystal
