// SPDX-License-Identifier: GPL-3.0-or-later
// Spherical to Cartesian and spherical to Z-matrix conversions of a molecule.
#include "kestrel/crystal/molecule_spherical.hpp"

#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/molecule_atoms.hpp"

namespace kestrel::crystal {

void Spherical_to_Cartesian(Molecule& mol, Molecule* out) {
    static constexpr Conversion_Frame frame{
        'S', 'C',
        "Error in Spherical_to_Cartesian: the input molecule is not in Spherical coordinates",
        "Error in Spherical_to_Cartesian: No atoms are defined",
        "Error in Spherical to Cartesian: The optional variable was not dimensioned!"};
    run_conversion(mol, out, frame, [](Molecule& work, const Molecule&) {
        for (Vec3<float>& c : work.Coords) {
            const float d = c[0];
            const float t = c[1];
            const float p = c[2];
            // Products in single precision, in this order.
            const float x = (core::Sind_sp(t) * core::Cosd_sp(p)) * d;
            const float y = (core::Sind_sp(t) * core::Sind_sp(p)) * d;
            const float z = core::Cosd_sp(t) * d;
            c = {x, y, z};
        }
        return Conversion_Outcome::Converted;
    });
}

void Spherical_to_ZMatrix(Molecule& mol, Molecule* out, const Crystal_Cell* cell) {
    static constexpr Conversion_Frame frame{
        'S', 'Z',
        "Error in Spherical_to_ZMatrix: the input molecule is not in Spherical coordinates",
        "Error in Spherical_to_ZMatrix: No atoms are defined",
        "Error in Spherical to ZMatrix: The optional variable was not dimensioned!"};
    run_conversion(mol, out, frame, [cell](Molecule& work, const Molecule&) {
        Spherical_to_Cartesian(work, nullptr);
        if (Molecule_Error()) {
            Set_Molecule_Error("Error in Spherical_to_Zmatrix: Intermediate procedure fail (I)!");
            return Conversion_Outcome::Failed;
        }
        // Cartesian_to_Zmatrix with the caller's cell (or none) and without
        // distance bounds, through the module's table of conversions.
        const Conversion_Route* to_zmatrix = find_conversion_route('C', 'Z');
        if (to_zmatrix != nullptr && to_zmatrix->run != nullptr) to_zmatrix->run(work, cell);
        if (to_zmatrix == nullptr || to_zmatrix->run == nullptr || Molecule_Error()) {
            Set_Molecule_Error("Error in Spherical_to_Zmatrix: Intermediate procedure fail (II)!");
            return Conversion_Outcome::Failed;
        }
        // The Z-matrix conversion has set the result letter already; the
        // frame sets it again.
        return Conversion_Outcome::Converted;
    });
}

}  // namespace kestrel::crystal
