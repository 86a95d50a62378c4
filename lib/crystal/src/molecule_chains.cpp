// SPDX-License-Identifier: GPL-3.0-or-later
// Conversions of a molecule through Cartesian coordinates, and Cartesian to
// spherical coordinates.
#include "kestrel/crystal/molecule_chains.hpp"

#include "kestrel/core/math3d.hpp"
#include "kestrel/crystal/molecule_fractional.hpp"
#include "kestrel/crystal/molecule_spherical.hpp"
#include "kestrel/crystal/molecule_zmatrix.hpp"

namespace kestrel::crystal {

namespace {

// Whether a step run in place on the working molecule converted it: a failed
// step leaves the molecule, and so its letter, as it was. Unlike the error
// flag this does not depend on the state the caller left.
bool now_in(const Molecule& work, char letter) noexcept {
    return work.Coordinates_Type.size() == 1 && work.Coordinates_Type[0] == letter;
}

// The flag set after a step: the step's message is replaced by the chain's.
bool step_failed(std::string_view message) {
    if (!Molecule_Error()) return false;
    Set_Molecule_Error(message);
    return true;
}

}  // namespace

void Cartesian_to_Spherical(Molecule& mol, Molecule* out) {
    static constexpr Conversion_Frame frame{
        'C', 'S',
        "Error in Cartesian_to_Spherical: the input molecule is not in Cartesian coordinates",
        "Error in Cartesian_to_Spherical: No atoms are defined",
        "Error in Cartesian to Spherical: The optional variable was not dimensioned!"};
    run_conversion(mol, out, frame, [](Molecule& work, const Molecule&) {
        for (Vec3<float>& c : work.Coords) {
            float r = 0.0f, theta = 0.0f, phi = 0.0f;
            core::Spherical_From_Cartesian_Vector(c, r, theta, phi, "D");
            c = {r, theta, phi};
        }
        return Conversion_Outcome::Converted;
    });
}

void Zmatrix_to_Fractional(Molecule& mol, const Crystal_Cell& cell, Molecule* out) {
    static constexpr Conversion_Frame frame{
        'Z', 'F',
        "Error in Zmatrix_to_Fractional: the input molecule is not in Zmatrix coordinates",
        "Error in Zmatrix_to_Fractional: No atoms found",
        "Error in Zmatrix to Fractional: The optional variable was not dimensioned!"};
    run_conversion(mol, out, frame, [&cell](Molecule& work, const Molecule&) {
        // The flag is not read: one left set by the caller does not stop the
        // conversion. A failed step keeps its own message and nothing is
        // handed back (the Cartesian work copy would replace the Z-matrix).
        Zmatrix_to_Cartesian(work, nullptr);
        if (!now_in(work, 'C')) return Conversion_Outcome::Failed;
        Cartesian_to_Fractional(work, cell, nullptr);
        if (!now_in(work, 'F')) return Conversion_Outcome::Failed;
        return Conversion_Outcome::Converted;
    });
}

void Spherical_to_Fractional(Molecule& mol, const Crystal_Cell& cell, Molecule* out) {
    static constexpr Conversion_Frame frame{
        'S', 'F',
        "Error in Spherical_to_Fractional: the input molecule is not in Spherical coordinates",
        "Error in Spherical_to_Fractional: No atoms are defined",
        "Error in Spherical to Fractional: The optional variable was not dimensioned!"};
    run_conversion(mol, out, frame, [&cell](Molecule& work, const Molecule&) {
        Spherical_to_Cartesian(work, nullptr);
        if (step_failed("Error in Spherical_to_Fractional: Intermediate procedure fail (I)!"))
            return Conversion_Outcome::Failed;
        Cartesian_to_Fractional(work, cell, nullptr);
        if (step_failed("Error in Spherical_to_Fractional: Intermediate procedure fail (II)!"))
            return Conversion_Outcome::Failed;
        return Conversion_Outcome::Converted;
    });
}

void Zmatrix_to_Spherical(Molecule& mol, Molecule* out) {
    static constexpr Conversion_Frame frame{
        'Z', 'S', "Error in Zmatrix_to_Spherical: the input molecule is not in Zmatrix coordinates",
        "Error in Zmatrix_to_Spherical: No atoms found",
        "Error in Zmatrix to Spherical: The optional variable was not dimensioned!"};
    run_conversion(mol, out, frame, [](Molecule& work, const Molecule&) {
        Zmatrix_to_Cartesian(work, nullptr);
        if (step_failed("Error in Zmatrix_to_Spherical: Intermediate procedure fail (I)!"))
            return Conversion_Outcome::Failed;
        // Refuses nothing with atoms in Cartesian coordinates; only running
        // out of storage could stop it, with its own message.
        Cartesian_to_Spherical(work, nullptr);
        if (!now_in(work, 'S')) return Conversion_Outcome::Failed;
        return Conversion_Outcome::Converted;
    });
}

void Fractional_to_Spherical(Molecule& mol, const Crystal_Cell& cell, Molecule* out) {
    static constexpr Conversion_Frame frame{
        'F', 'S',
        "Error in Fractional_to_Spherical: the input molecule is not in Fractional coordinates",
        "Error in Fractional_to_Spherical: No atoms are defined",
        "Error in Fractional to Spherical: The optional variable was not dimensioned!"};
    run_conversion(mol, out, frame, [&cell](Molecule& work, const Molecule&) {
        // Without crystal information the first step orients the atoms on
        // atoms 1, 2, 3, clearing the error state; when they give no frame
        // (or are fewer than three) it leaves the flag set.
        Fractional_to_Cartesian(work, cell, nullptr);
        if (step_failed("Error in Fractional_to_Spherical: Intermediate procedure fail (I)!"))
            return Conversion_Outcome::Failed;
        Cartesian_to_Spherical(work, nullptr);
        if (!now_in(work, 'S')) return Conversion_Outcome::Failed;
        return Conversion_Outcome::Converted;
    });
}

void Fractional_to_Zmatrix(Molecule& mol, const Crystal_Cell& cell, Molecule* out) {
    static constexpr Conversion_Frame frame{
        'F', 'Z',
        "Error in Fractional_to_Zmatrix: the input molecule is not in Fractional coordinates",
        "Error in Fractional_to_Zmatrix: No atoms are defined",
        "Error in Fractional to Zmatrix: The optional variable was not dimensioned!"};
    run_conversion(mol, out, frame, [&cell](Molecule& work, const Molecule&) {
        Fractional_to_Cartesian(work, cell, nullptr);
        if (step_failed("Error in Fractional_to_Zmatrix: Intermediate procedure fail (I)!"))
            return Conversion_Outcome::Failed;
        Cartesian_to_Zmatrix(work, nullptr, &cell);
        if (step_failed("Error in Fractional_to_Zmatrix: Intermediate procedure fail (II)!"))
            return Conversion_Outcome::Failed;
        return Conversion_Outcome::Converted;
    });
}

}  // namespace kestrel::crystal
