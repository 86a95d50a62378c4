// SPDX-License-Identifier: GPL-3.0-or-later
// The frame's entries to the blocks that collect their lines as records:
// the atom table of a phase chosen by its kind, and the reflection step of a
// phase in a pattern. The records go to the listing (unit 7) as soon as a
// block returns, in the order the section writes them.
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/engine/setup/phase_listing.hpp"
#include "kestrel/engine/setup/phase_listing_b.hpp"
#include "phase_listing_write.hpp"

namespace kestrel::engine {

namespace {

using phase_listing::put;

// Runs a block that fills records and writes them to the listing.
template <class Block>
void to_listing(Block&& block) {
    std::vector<std::string> out;
    core::Listing_Records records(&out);
    block(records);
    put(Listing_Unit, out);
}

}  // namespace

void Write_Phase_Atom_Table(Engine_Job& job, int p) {
    if (p < 1 || p > NPHT) return;
    const Phase_Control& pc = job.state.r.phase[static_cast<std::size_t>(p - 1)];
    switch (Choose_Atom_Table(pc)) {
        case Atom_Table_Kind::None: break;
        case Atom_Table_Kind::Crystal:
            Write_Crystal_Atoms(job, p);
            if (std::abs(pc.Jbt) == 6)
                to_listing([&](core::Listing_Records& r) { Write_Symmetry_Modes(job, p, r); });
            break;
        case Atom_Table_Kind::Rigid_Body: Write_Rigid_Body_Atoms(job, p); break;
        case Atom_Table_Kind::Crystal_Magnetic:
            to_listing([](core::Listing_Records& r) { Write_Crystal_Magnetic_Heading(r); });
            Write_Crystal_Magnetic_Atoms(job, p);
            break;
        case Atom_Table_Kind::Modulated: Write_Modulated_Atoms(job, p); break;
        case Atom_Table_Kind::Magnetic:
            to_listing([&](core::Listing_Records& r) { Write_Magnetic_Atoms(job, p, r); });
            break;
    }
}

void Set_Phase_Reflections(Engine_Job& job, int p, int t, const Phase_Reflection_Context& context) {
    if (p < 1 || p > NPHT || t < 1 || t > NPATT) return;
    const int jbt = std::abs(job.state.r.phase[static_cast<std::size_t>(p - 1)].Jbt);
    if (jbt != 2 && jbt != 3) Set_Phase_Scattering_Coefficients(job, p, t);
    Prepare_Phase_Reflections(job, t, p, context.Marked[static_cast<std::size_t>(t - 1)], context.Readers);
}

}  // namespace kestrel::engine
