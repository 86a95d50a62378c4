// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of Coolsearch's refinement-code lines (fix, vary, equal, dfix,
// afix, tfix). Input: the lines of a job (at most 64 lines of 256
// characters), read as the program reads them: the parameter list sized for
// 11 parameters per atom, the restraint lists for the lines, every code
// cleared, then all the lines at once, into a rutile structure (Ti at
// 0,0,0 and O at x,x,0 in P 42/m n m, and a second O in a general position,
// so that special positions tie and fix codes). After any reading the codes
// must name parameters of the list (0 or 1..count), every parameter must be
// driven by some slot (the list stays dense), the counts must lie within
// the room of their lists with restraint atoms in the structure, an error
// must carry its message, and the values must write back into the atoms.
#include "harness.hpp"

#include <string>
#include <vector>

#include "code_slots.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "refcodes.hpp"

namespace {

namespace fuzz = kestrel::fuzz;
namespace cs = kestrel::coolsearch;
namespace kc = kestrel::crystal;

const kestrel::symmetry::Space_Group_Data& rutile_group() {
    static const kestrel::symmetry::Space_Group_Data g = [] {
        kestrel::symmetry::Space_Group_Data s;
        kestrel::symmetry::Set_SpaceGroup("P 42/m n m", s);
        return s;
    }();
    return g;
}

kc::Atom_List rutile_atoms() {
    kc::Atom_List atoms;
    kc::Allocate_Atom_List(3, atoms);
    const char* labels[] = {"Ti1", "O1", "O2"};
    const kestrel::core::Vec3<float> x[] = {{0, 0, 0}, {0.3048f, 0.3048f, 0}, {0.11f, 0.23f, 0.37f}};
    for (int i = 0; i < 3; ++i) {
        kc::Atom_Record& a = atoms.Atoms[static_cast<std::size_t>(i)];
        a.Label.replace(0, std::string(labels[i]).size(), labels[i]);
        a.Coords = x[i];
        a.Occ = 1.0f;
        a.Biso = 0.5f;
        a.Aniso = {0.01f, 0.01f, 0.02f, 0.0f, 0.0f, 0.0f};
    }
    return atoms;
}

void check(const kc::Atom_List& atoms) {
    const cs::Refcode_Module& m = cs::refcode_module();
    const cs::RefParam_List& p = m.params;
    if (m.error.flag && m.error.message.empty())
        fuzz::invariant_violated("refcode_lines", "an error without a message");
    if (p.RefParam_Count < 0 || p.RefParam_Count > p.RefParam_Max)
        fuzz::invariant_violated("refcode_lines", "the parameter count is outside the list's room");
    std::vector<int> driven(static_cast<std::size_t>(std::max(p.RefParam_Count, 0)) + 1, 0);
    kc::Atom_List copy = atoms;
    for (auto& a : copy.Atoms)
        cs::For_Each_Atom_Slot(a, [&](int& code, float&) {
            if (code < 0 || code > p.RefParam_Count)
                fuzz::invariant_violated("refcode_lines", "a code names no parameter of the list");
            else
                ++driven[static_cast<std::size_t>(code)];
        });
    for (int k = 1; k <= p.RefParam_Count; ++k)
        if (driven[static_cast<std::size_t>(k)] == 0)
            fuzz::invariant_violated("refcode_lines", "a parameter that no slot follows (the list is not dense)");
    const auto restraints = [&](int count, std::size_t room, auto const& list, const char* what) {
        if (count < 0 || static_cast<std::size_t>(count) > room)
            fuzz::invariant_violated("refcode_lines", std::string(what) + " count outside its list's room");
        for (int k = 0; k < count && static_cast<std::size_t>(k) < room; ++k)
            for (int atom : list[static_cast<std::size_t>(k)].Atoms)
                if (atom < 1 || atom > atoms.Num_Atoms)
                    fuzz::invariant_violated("refcode_lines", std::string(what) + " atom outside the structure");
    };
    restraints(m.Distance_Restraint_Count, m.Distance_Restraints.size(), m.Distance_Restraints, "distance");
    restraints(m.Angle_Restraint_Count, m.Angle_Restraints.size(), m.Angle_Restraints, "angle");
    restraints(m.Torsion_Restraint_Count, m.Torsion_Restraints.size(), m.Torsion_Restraints, "torsion");
    cs::State_To_Atom_List(copy, "V");
    if (cs::Refcode_Error())
        fuzz::invariant_violated("refcode_lines", "the values of the list do not write back into the atoms");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> text = fuzz::split_lines(fuzz::as_text(data, size, 65536), 64, 256);
    kestrel::core::File_Line_List lines;
    lines.Line_Count = static_cast<int>(text.size());
    for (const std::string& l : text) lines.Lines.push_back(l + std::string(256 - l.size(), ' '));

    kc::Atom_List atoms = rutile_atoms();
    cs::refcode_module() = cs::Refcode_Module{};
    cs::Reset_Refcode_Arrays(11 * atoms.Num_Atoms);
    cs::Size_Restraint_Lists(lines);
    cs::Clear_Atom_Codes(&atoms);
    cs::Read_Refcode_Lines(lines, 1, lines.Line_Count, atoms, rutile_group());
    check(atoms);
    cs::refcode_module() = cs::Refcode_Module{};
    return 0;
}
