// SPDX-License-Identifier: GPL-3.0-or-later
// Write-back of the refinable-parameter vectors (values or shifts, with
// their sigmas) into the atoms, molecules and molecular crystals whose
// fields carry the parameters' codes. The atom list's pass runs once per
// cost evaluation of the annealing: one linear walk, no allocation.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "refcodes.hpp"

namespace kestrel::coolsearch {
namespace {

enum class Mode { value, shift, other };

Mode mode_of(std::optional<std::string_view> mode) {
    if (!mode) return Mode::shift;
    if (mode->empty()) return Mode::other;
    switch ((*mode)[0]) {
        case 'V':
        case 'v': return Mode::value;
        case 'S':
        case 's': return Mode::shift;
        default: return Mode::other;
    }
}

// The pass over one structure: the parameter vectors, the mode, and whether
// a bad code has stopped it.
class Write_Back {
public:
    Write_Back(const RefParam_List& p, Mode mode) : p_(p), mode_(mode) {
        // A count above the arrays' room would read past them; the codes
        // are checked against the smaller of the two.
        std::size_t n = std::min({p.Param_Value.size(), p.Param_Shift.size(), p.Param_Sigma.size()});
        np_ = std::max(0, std::min<int>(p.RefParam_Count, static_cast<int>(n)));
    }
    bool stopped() const noexcept { return stopped_; }

    // One coded field; false when the code is out of range (the pass stops).
    bool apply(float& f, float m, int c, float* sigma = nullptr) {
        if (stopped_) return false;
        if (c <= 0) return true;
        if (c > np_) {
            stopped_ = true;
            refcode_module().error.set("Number of Refinable parameters is wrong");
            return false;
        }
        const std::size_t k = static_cast<std::size_t>(c - 1);
        if (mode_ == Mode::value)
            f = p_.Param_Value[k] * m;
        else if (mode_ == Mode::shift)
            f += p_.Param_Shift[k] * m;
        // The standard deviation of m p is |m| sigma(p): a negative
        // multiplier (y = -x) must not give a negative sigma.
        if (sigma) *sigma = p_.Param_Sigma[k] * std::fabs(m);
        return true;
    }

    // The fields of an atom record: coordinates, B, occupancy, the six
    // anisotropic parameters; the sigmas when asked.
    bool atom(crystal::Atom_Fields& a, bool sigmas) {
        for (int i = 0; i < 3; ++i)
            if (!apply(a.Coords[i], a.Coords_Multiplier[i], a.Coords_Code[i], sigmas ? &a.Coords_Sigma[i] : nullptr))
                return false;
        if (!apply(a.Biso, a.Biso_Multiplier, a.Biso_Code, sigmas ? &a.Biso_Sigma : nullptr)) return false;
        if (!apply(a.Occ, a.Occ_Multiplier, a.Occ_Code, sigmas ? &a.Occ_Sigma : nullptr)) return false;
        for (int i = 0; i < 6; ++i)
            if (!apply(a.Aniso[i], a.Aniso_Multiplier[i], a.Aniso_Code[i], sigmas ? &a.Aniso_Sigma[i] : nullptr))
                return false;
        return true;
    }

    bool molecule(crystal::Molecule& mol) {
        // The per-atom arrays are walked as far as all of them reach.
        std::size_t n = static_cast<std::size_t>(std::max(mol.N_Atoms, 0));
        n = std::min({n, mol.Coords.size(), mol.Coords_Codes.size(), mol.Coords_Pars.size(), mol.Biso.size(),
                      mol.Biso_Codes.size(), mol.Biso_Pars.size(), mol.Occ.size(), mol.Occ_Codes.size(),
                      mol.Occ_Pars.size()});
        for (std::size_t j = 0; j < n; ++j) {
            for (int i = 0; i < 3; ++i)
                if (!apply(mol.Coords[j][i], mol.Coords_Codes[j][i], mol.Coords_Pars[j][i])) return false;
            if (!apply(mol.Biso[j], mol.Biso_Codes[j], mol.Biso_Pars[j])) return false;
            if (!apply(mol.Occ[j], mol.Occ_Codes[j], mol.Occ_Pars[j])) return false;
        }
        for (int i = 0; i < 3; ++i)
            if (!apply(mol.Centre[i], mol.Centre_Codes[i], mol.Centre_Pars[i])) return false;
        for (int i = 0; i < 3; ++i)
            if (!apply(mol.Angles[i], mol.Angles_Codes[i], mol.Angles_Pars[i])) return false;
        for (int i = 0; i < 6; ++i)
            if (!apply(mol.T_Tensor[i], mol.T_Codes[i], mol.T_Pars[i])) return false;
        for (int i = 0; i < 6; ++i)
            if (!apply(mol.L_Tensor[i], mol.L_Codes[i], mol.L_Pars[i])) return false;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (!apply(mol.S_Tensor(i, j), mol.S_Codes(i, j), mol.S_Pars(i, j))) return false;
        return true;
    }

private:
    const RefParam_List& p_;
    Mode mode_;
    int np_ = 0;
    bool stopped_ = false;
};

}  // namespace

void State_To_Atom_List(crystal::Atom_List& atoms, std::optional<std::string_view> mode) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    Write_Back pass(m.params, mode_of(mode));
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(atoms.Num_Atoms, 0)), atoms.Atoms.size());
    for (std::size_t i = 0; i < n; ++i)
        if (!pass.atom(atoms.Atoms[i], true)) return;
}

void State_To_Molecule(crystal::Molecule& molecule, std::optional<std::string_view> mode) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    Write_Back pass(m.params, mode_of(mode));
    pass.molecule(molecule);
}

void State_To_Molecular_Crystal(crystal::Molecular_Crystal& crystal, std::optional<std::string_view> mode) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    Write_Back pass(m.params, mode_of(mode));
    const std::size_t nf = std::min(static_cast<std::size_t>(std::max(crystal.N_Free, 0)), crystal.Atoms.size());
    for (std::size_t i = 0; i < nf; ++i)
        if (!pass.atom(crystal.Atoms[i], false)) return;
    const std::size_t nm = std::min(static_cast<std::size_t>(std::max(crystal.N_Mol, 0)), crystal.Mols.size());
    for (std::size_t i = 0; i < nm; ++i)
        if (!pass.molecule(crystal.Mols[i])) return;
}

void State_To_NonAtomic_List(NonAtomic_Param_List& list, std::optional<std::string_view> mode) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    Write_Back pass(m.params, mode_of(mode));
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(list.Count, 0)), list.Items.size());
    for (std::size_t i = 0; i < n; ++i) {
        NonAtomic_Param& item = list.Items[i];
        if (!pass.apply(item.Value, item.Multiplier, item.Code, &item.Sigma)) return;
    }
}

}  // namespace kestrel::coolsearch
