// SPDX-License-Identifier: GPL-3.0-or-later
// The SHELX instruction file of phase 1: cell with the wavelength of the
// pattern, lattice and symmetry, the species with their cell content, the
// map instructions and the refined atoms with fixed occupancies; HKLF comes
// last before END, as SHELX programs read the atoms before it.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/core/units.hpp"
#include "kestrel/crystal/adp.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/outputs/structure_files2.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/structure_factors/species.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "structure_files2_common.hpp"

namespace kestrel::engine {

namespace {

using namespace structure_files;

constexpr double Eight_Pi2 = 78.95683;

// The SHELX lattice number of a lattice letter (positive: centrosymmetric).
int latt_number(char letter) {
    switch (letter) {
        case 'A': return 5;
        case 'B': return 6;
        case 'C': return 7;
        case 'I': return 2;
        case 'R': return 3;
        case 'F': return 4;
        default: return 1;
    }
}

}  // namespace

// The number of lattice points and the letter of phase 1's symbol; a symbol
// whose letter the lattice table does not know takes the phase's group.
void Phase_Lattice(const Engine_Job& job, int p, int& points, char& letter) {
    const Phase_Control& ph = job.state.r.phase[ix(p - 1)];
    const symmetry::Space_Group_Data& g = job.state.kept.structure[ix(p - 1)].Group;
    symmetry::Lattice_Centring_From_Symbol(padded(ph.Space_Group_Symbol, 20));
    const symmetry::Lattice_State& ls = symmetry::lattice_state();
    if (symmetry::Symmetry_Error() || ls.Lattice_Type_Index < 1 || ls.Lattice_Type_Index > 7) {
        letter = g.Lattice_Letter.empty() ? 'P' : g.Lattice_Letter[0];
        points = std::max(g.Centring_Count, 1);
        return;
    }
    letter = symmetry::Lattice_Bravais_Letters[ix(ls.Lattice_Type_Index - 1)];
    points = std::max(ls.Lattice_Translation_Count, 1);
}

std::vector<std::string> Shelx_Ins_Lines(const Engine_Job& job, int n, std::vector<std::string>* warnings) {
    const Engine_State& st = job.state;
    const Phase_Control& ph = st.r.phase[0];
    const Pattern_Control& pc = st.r.pattern[ix(n - 1)];
    const crystal::Crystal_Cell& cell = st.kept.structure[0].Cell;
    const symmetry::Space_Group_Data& g = st.kept.structure[0].Group;
    const auto& cp = st.r.phase_pattern[ix(n - 1)][0].Cell_Parameters;
    std::vector<std::string> out;
    out.push_back("TITL " + title_text(job));
    // Integrated intensities of phase 1 (or a simulation) carry their own
    // wavelength, the one their reader stored; a pattern its first one, as
    // do data that store none (Laue spots, each with its own).
    float lambda = pc.Lambda1;
    if (std::abs(st.r.phase_pattern[ix(n - 1)][0].Irf) == 4 || st.r.run.Cry == 4) {
        const float stored = st.r.intensities.Data[ix(n - 1)][0].Lambda;
        if (stored > 0.0f) lambda = stored;
    }
    out.push_back(setup_out::records("(A,F8.4,6F10.4)", "CELL ", lambda, cp[0], cp[1], cp[2], cp[3], cp[4], cp[5]).at(0));
    out.push_back(setup_out::records("(A,I4,6F10.4)", "ZERR ", 1, 0.001f, 0.001f, 0.001f, 0.0f, 0.0f, 0.0f).at(0));
    int points = 1;
    char letter = 'P';
    Phase_Lattice(job, 1, points, letter);
    int latt = latt_number(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
    if (ph.Cen == 1) latt = -latt;
    out.push_back(setup_out::records("(A,I3)", "LATT ", latt).at(0));
    const int nsym = std::min(ph.Nsym, static_cast<int>(g.Operator_Texts.size()));
    for (int k = 2; k <= nsym; ++k) out.push_back("SYMM " + padded(g.Operator_Texts[ix(k - 1)], 50));

    const Atom_Range r = atom_range(st, 1);
    const Species_Table& table = st.r.species[ix(n - 1)];
    std::array<float, N_SPE> u{};
    std::vector<int> order;
    std::string sfac = "SFAC";
    for (int i = 0; i < r.count; ++i) {
        const Atom_Entry& a = st.r.atoms[ix(r.first + i)];
        const int k = std::abs(Species_Index(a, n, 0));
        if (k < 1 || k > N_SPE) continue;
        u[ix(k - 1)] += static_cast<float>(ph.Cen) * static_cast<float>(points) * static_cast<float>(ph.Nsym) *
                        a.Atom_Value[4];
        if (std::find(order.begin(), order.end(), k) != order.end()) continue;
        order.push_back(k);
        sfac = trimmed(sfac) + "  " + padded(table.Slot[ix(k - 1)].Name, 4);
        if (sfac.size() > 80) sfac.resize(80);
    }
    out.push_back(trimmed(sfac));
    // The counts of the cell, to the nearest whole number: the float sum of
    // a refined occupancy (3.9992 Pb) is 4 atoms, never 3 by truncation.
    std::string unit = "UNIT ";
    for (int k : order) unit += fixed("(I4)", static_cast<int>(std::lround(u[ix(k - 1)])));
    out.push_back(unit);
    for (const char* l : {"OMIT  ", "L.S.  3 ", "WGHT  0.000 ", "FMAP  2  -3  28  60  0 ",
                          "GRID -2  -2  -2   2   2   2", "FVAR  1.0"})
        out.emplace_back(l);

    // The occupancy scale makes atom 1 fully occupied; with no occupancy of
    // atom 1 to scale by, the control-file values (m/M for a full site) are
    // written as they stand.
    float s = 1.0f;
    if (r.count > 0) {
        const Atom_Entry& a1 = st.r.atoms[ix(r.first)];
        const float d = static_cast<float>(g.General_Multiplicity) * a1.Atom_Value[4];
        if (d != 0.0f && a1.Mult > 0) {
            s = static_cast<float>(a1.Mult) / d;
        } else if (warnings) {
            warnings->push_back(" => SHELX file: the first atom has no occupancy; occupancies written as given");
        }
    }
    for (int i = 0; i < r.count; ++i) {
        const Atom_Entry& a = st.r.atoms[ix(r.first + i)];
        // SHELX names hold four characters.
        std::string label = trimmed(a.Atom);
        if (label.size() > 4) {
            if (warnings)
                warnings->push_back(" => SHELX file: atom label " + label + " cut to " + label.substr(0, 4));
            label.resize(4);
        }
        const int species = std::abs(Species_Index(a, n, 0));
        const float occ = 10.0f + a.Atom_Value[4] * s;
        const std::string head = padded(label, 6) + " " + fixed("(I2)", species) + " ";
        const auto& v = a.Atom_Value;
        if (a.N_t == 2 && std::abs(ph.Jbt) != 4) {
            crystal::Tensor6 beta{};
            for (int k = 0; k < 6; ++k) beta[ix(k)] = v[ix(12 + k)];
            const crystal::Tensor6 U = crystal::Convert_Betas_U(beta, cell);
            out.push_back(head + setup_out::records("(6F12.5)", v[0], v[1], v[2], occ, U[0], U[1]).at(0) + " = ");
            out.push_back(std::string(10, ' ') + setup_out::records("(4F12.5)", U[2], U[5], U[4], U[3]).at(0));
        } else {
            const float uiso = static_cast<float>(v[3] / Eight_Pi2);
            out.push_back(head + setup_out::records("(5F12.5)", v[0], v[1], v[2], occ, uiso).at(0));
        }
    }
    out.emplace_back("HKLF 3");
    out.emplace_back("END  ");
    return out;
}

void Write_Shelx_Ins(Engine_Job& job, int n) {
    if (n < 1 || n > NPATT) return;
    std::vector<std::string> warnings;
    const std::vector<std::string> lines = Shelx_Ins_Lines(job, n, &warnings);
    Engine_Error& e = engine_session().error;
    e.clear();
    Open_Job_File(17, 0, 1);
    if (e.Engine_Error_Flag) {
        Stop_Warning_Box(e.Engine_Error_Message, 1);
        return;
    }
    for (const std::string& l : lines) core::unit_write_record(Ins_Unit, l);
    core::unit_close(Ins_Unit);
    for (const std::string& w : warnings) {
        Write_Message(w);
        if (core::unit_is_open(Listing_Unit)) core::unit_write_record(Listing_Unit, w);
    }
}

}  // namespace kestrel::engine
