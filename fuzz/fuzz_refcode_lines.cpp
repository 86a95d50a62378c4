// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of Coolsearch's refinement-code lines. Input: the lines of a
// job (at most 64 lines of 256 characters), read by every reader of the
// module as a program reads them, each into a fresh module: the atom lines
// (fix, vary, equal, dfix, afix, tfix) into rutile (Ti at 0,0,0 and O at
// x,x,0 in P 42/m n m, and a second O in a general position, so that
// special positions tie and fix codes) with the parameter list sized for 11
// parameters per atom, the restraint lists for the lines and every code
// cleared; the molecular-crystal lines into a crystal of two free atoms and
// two molecules; the molecule lines into one molecule in fractional
// coordinates; the magnetic lines into two magnetic atoms with domains
// (chirality on); the gfix and gvary lines into a list of non-atomic
// parameters with the cubic cell constraints. After any reading the codes of
// the structure must name parameters of the list (0 or 1..count), every
// parameter must be driven by some slot (the list stays dense), the counts
// must lie within the room of their lists with restraint atoms in the
// structure, and an error must carry its message; the atoms' values must
// write back.
#include "harness.hpp"

#include <string>
#include <vector>

#include "code_slots.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "magnetic_slots.hpp"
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

// The codes that visit(f) reaches must name parameters of the list, and
// every parameter must be driven by one of them.
template <class Visit>
void check_codes(const char* reader, Visit&& visit) {
    const cs::Refcode_Module& m = cs::refcode_module();
    const cs::RefParam_List& p = m.params;
    if (m.error.flag && m.error.message.empty())
        fuzz::invariant_violated("refcode_lines", std::string(reader) + ": an error without a message");
    if (p.RefParam_Count < 0 || p.RefParam_Count > p.RefParam_Max)
        fuzz::invariant_violated("refcode_lines", std::string(reader) + ": the parameter count is outside the room");
    std::vector<int> driven(static_cast<std::size_t>(std::max(p.RefParam_Count, 0)) + 1, 0);
    visit([&](int& code, float&) {
        if (code < 0 || code > p.RefParam_Count)
            fuzz::invariant_violated("refcode_lines", std::string(reader) + ": a code names no parameter");
        else
            ++driven[static_cast<std::size_t>(code)];
    });
    for (int k = 1; k <= p.RefParam_Count; ++k)
        if (driven[static_cast<std::size_t>(k)] == 0)
            fuzz::invariant_violated("refcode_lines", std::string(reader) + ": a parameter that no slot follows");
}

kc::Molecule molecule(const char* a, const char* b) {
    kc::Molecule mol;
    kc::Reset_Molecule(mol, 2);
    mol.Coordinates_Type = "F";
    mol.Labels[0] = kestrel::core::fixed(a, 20);
    mol.Labels[1] = kestrel::core::fixed(b, 20);
    mol.Coords[0] = {0.1f, 0.2f, 0.3f};
    mol.Coords[1] = {0.0f, 0.0f, 0.5f};
    mol.Centre = {0.25f, 0.25f, 0.25f};
    mol.Occ = {1.0f, 1.0f};
    mol.Biso = {0.5f, 0.5f};
    return mol;
}

kc::Molecular_Crystal molecular_crystal() {
    kc::Molecular_Crystal c;
    c.SpG = rutile_group();
    kc::Atom_List free_atoms = rutile_atoms();
    c.N_Free = 2;
    c.Atoms = {free_atoms.Atoms[0], free_atoms.Atoms[1]};
    c.N_Mol = 2;
    c.Mols = {molecule("C1", "N1"), molecule("C2", "O2")};
    return c;
}

void magnetic_structure(kc::Magnetic_Atom_List& atoms, kc::Magnetic_Domain& domains) {
    atoms = kc::Magnetic_Atom_List{};
    atoms.Num_Atoms = 2;
    atoms.Atoms.resize(2);
    atoms.Atoms[0].Label = kestrel::core::fixed("Fe1", 10);
    atoms.Atoms[0].Slot_Count = 1;
    atoms.Atoms[1].Label = kestrel::core::fixed("Fe2", 10);
    atoms.Atoms[1].Slot_Count = 2;
    domains = kc::Magnetic_Domain{};
    domains.Num_Domains = 2;
    domains.Chirality = true;
    const char* labels[2][2] = {{"magdom1", "magdom2"}, {"magdomc1", "magdomc2"}};
    for (int c = 0; c < 2; ++c)
        for (int d = 0; d < 2; ++d) {
            domains.Pop_Label[c][d] = kestrel::core::fixed(labels[c][d], 10);
            domains.Pop[c][d] = 0.5f;
        }
}

cs::NonAtomic_Param_List non_atomic() {
    cs::NonAtomic_Param_List list;
    const char* names[] = {"Scalef", "Cell-a", "Cell-b", "Cell-c", "C-alpha", "C-beta", "C-gamma", "Up", "Vp",
                           "Wp", "Size", "Strain", "Extinct", "bkg_1", "bkg_2", "Zero"};
    for (const char* n : names) {
        cs::NonAtomic_Param item;
        item.Name = kestrel::core::fixed(n, cs::Param_Name_Length);
        item.Value = 1.0f;
        list.Items.push_back(item);
    }
    list.Count = static_cast<int>(list.Items.size());
    return list;
}

// A fresh module with room for n parameters and the restraints of the lines.
void fresh_module(int n, const kestrel::core::File_Line_List& lines) {
    cs::refcode_module() = cs::Refcode_Module{};
    cs::Reset_Refcode_Arrays(n);
    cs::Size_Restraint_Lists(lines);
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
    fresh_module(11 * atoms.Num_Atoms, lines);
    cs::Clear_Atom_Codes(&atoms);
    cs::Read_Refcode_Lines(lines, 1, lines.Line_Count, atoms, rutile_group());
    check(atoms);

    kc::Molecular_Crystal crystal = molecular_crystal();
    fresh_module(60, lines);
    cs::Clear_Atom_Codes(nullptr, nullptr, nullptr, &crystal);
    cs::Read_Refcode_Lines_Molcrys(lines, 1, lines.Line_Count, crystal);
    check_codes("molecular crystal", [&](auto&& f) { cs::For_Each_Molcrys_Slot(crystal, f); });

    kc::Molecule mol = molecule("C1", "N1");
    fresh_module(40, lines);
    cs::Clear_Atom_Codes(nullptr, nullptr, nullptr, nullptr, &mol);
    cs::Read_Molecule_Code_Lines(lines, 1, lines.Line_Count, mol, rutile_group());
    check_codes("molecule", [&](auto&& f) { cs::For_Each_Molecule_Slot(mol, f); });

    kc::Magnetic_Atom_List magnetic;
    kc::Magnetic_Domain domains;
    magnetic_structure(magnetic, domains);
    fresh_module(60, lines);
    cs::Read_Mag_Refcode_Lines(lines, 1, lines.Line_Count, magnetic, domains);
    check_codes("magnetic", [&](auto&& f) {
        cs::For_Each_Magnetic_Slot(magnetic, f);
        cs::For_Each_Domain_Population(domains, [&](int& code, float& mult, int, int) { f(code, mult); });
    });

    cs::NonAtomic_Param_List list = non_atomic();
    fresh_module(20, lines);
    cs::Read_NonAtomic_Code_Lines(lines, 1, lines.Line_Count, list, "Cubic");
    check_codes("non-atomic", [&](auto&& f) {
        for (cs::NonAtomic_Param& item : list.Items) f(item.Code, item.Multiplier);
    });
    cs::refcode_module() = cs::Refcode_Module{};
    return 0;
}
