// SPDX-License-Identifier: GPL-3.0-or-later
// The atom coordinate file of a phase: every position the space group
// generates from each refined atom, reduced into the cell, duplicates
// dropped, named by the atom's label and its position number. Positions are
// reduced with floor into [0, 1) and compared modulo whole cells, so a
// coordinate just below a whole number neither loops nor doubles; the list
// of positions of an atom grows as needed.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/core/units.hpp"
#include "kestrel/engine/job_files.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/outputs/structure_files2.hpp"
#include "kestrel/engine/services.hpp"
#include "kestrel/engine/session.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "structure_files2_common.hpp"

namespace kestrel::engine {

namespace {

using namespace structure_files;
using Position = std::array<float, 3>;

// The position reduced into [0, 1) coordinate by coordinate.
Position reduced(Position v) {
    for (float& x : v) {
        x -= std::floor(x);
        if (x >= 1.0f) x = 0.0f;  // a tiny negative value rounds up to 1
    }
    return v;
}

// Equal within 0.0002 per coordinate, whole cells apart counting as equal.
bool same_site(const Position& a, const Position& b) {
    for (std::size_t k = 0; k < 3; ++k) {
        const float d = a[k] - b[k];
        if (std::fabs(d - std::round(d)) > 0.0002f) return false;
    }
    return true;
}

bool listed(const std::vector<Position>& kept, const Position& v) {
    return std::any_of(kept.begin(), kept.end(), [&](const Position& p) { return same_site(p, v); });
}

}  // namespace

bool Atm_File_Magnetic(const Phase_Control& ph) {
    const int jbt = std::abs(ph.Jbt);
    return jbt == 1 || jbt == 5 || jbt == 10 || (jbt == 15 && ph.Jdi != 2);
}

std::vector<std::string> Atm_File_Lines(const Engine_Job& job, int k, int first_atom) {
    const Engine_State& st = job.state;
    const Phase_Control& ph = st.r.phase[ix(k - 1)];
    const symmetry::Space_Group_Data& g = st.kept.structure[ix(k - 1)].Group;
    const auto& cp = st.r.phase_pattern[0][ix(k - 1)].Cell_Parameters;
    std::vector<std::string> out;
    out.push_back(setup_out::records("(A,I3)", "TITLE  Atom coordinates of phase no:", k).at(0));
    out.push_back(setup_out::records("(A,6F11.6)", "CELL ", cp[0], cp[1], cp[2], cp[3], cp[4], cp[5]).at(0));
    out.push_back("SPGR " + padded(ph.Space_Group_Symbol, 20));

    symmetry::Lattice_Centring_From_Symbol(padded(ph.Space_Group_Symbol, 20));
    const symmetry::Lattice_State& ls = symmetry::lattice_state();
    const int points = std::clamp(ls.Lattice_Translation_Count, 1, symmetry::Max_Lattice_Translations);
    const std::vector<core::Vec3<float>> lattice(ls.Lattice_Translations.begin(),
                                                 ls.Lattice_Translations.begin() + points);
    int nops = std::min(ph.Nsym, static_cast<int>(g.Operators.size()));
    if (ph.Jbt == 5 || nops <= 0) nops = 1;
    const bool complete = std::abs(ph.Jdi) == 2;

    const int total = static_cast<int>(st.r.atoms.size());
    const int first = std::clamp(first_atom, 0, total);
    const int last = std::clamp(first_atom + std::max(ph.Nat, 0), first, total);
    for (int j = first; j < last; ++j) {
        const Atom_Entry& a = st.r.atoms[ix(j)];
        const Position r0{a.Atom_Value[0], a.Atom_Value[1], a.Atom_Value[2]};
        std::vector<Position> kept;
        auto keep = [&](const Position& v) {
            kept.push_back(v);
            const std::size_t t = kept.size();
            // The name field holds ten characters; the line shows eight.
            std::string name = trimmed(a.Atom) + "_" + std::to_string(t);
            name = padded(name, 10).substr(0, 8);
            out.push_back(name + " " + setup_out::records("(3F8.5)", v[0], v[1], v[2]).at(0));
        };
        for (int i = 1; i <= nops; ++i) {
            Position v = r0;
            if (!g.Operators.empty() && std::abs(ph.Jbt) != 5) {
                const symmetry::Sym_Op& op = g.Operators[ix(i - 1)];
                for (int row = 0; row < 3; ++row) {
                    float s = op.Translation_Part[ix(row)];
                    for (int col = 0; col < 3; ++col)
                        s += static_cast<float>(op.Rotation_Part(row, col)) * r0[ix(col)];
                    v[ix(row)] = s;
                }
            }
            v = reduced(v);
            if (i >= 2 && points == 1 && listed(kept, v)) continue;
            keep(v);
        }
        if (!complete) continue;
        if (ph.Cen == 2) {
            const std::size_t before = kept.size();
            for (std::size_t q = 0; q < before; ++q) {
                const Position v = reduced({-kept[q][0], -kept[q][1], -kept[q][2]});
                if (!listed(kept, v)) keep(v);
            }
        }
        if (points >= 2) {
            const std::size_t before = kept.size();
            for (int l = 1; l < points; ++l)
                for (std::size_t q = 0; q < before; ++q) {
                    const Position v = reduced({kept[q][0] + lattice[ix(l)][0], kept[q][1] + lattice[ix(l)][1],
                                                kept[q][2] + lattice[ix(l)][2]});
                    if (!listed(kept, v)) keep(v);
                }
        }
    }
    return out;
}

void Write_Atm_File(Engine_Job& job, int k, int first_atom) {
    if (k < 1 || k > NPHT) return;
    const Phase_Control& ph = job.state.r.phase[ix(k - 1)];
    // The magnetic records of the file are not written by this program: a
    // magnetic phase gets no file rather than one without its moments.
    if (Atm_File_Magnetic(ph) || std::abs(ph.Jbt) == 15) return;
    const std::vector<std::string> lines = Atm_File_Lines(job, k, first_atom);
    Engine_Error& e = engine_session().error;
    e.clear();
    Open_Job_File(18, 1, k);
    if (e.Engine_Error_Flag) {
        Stop_Warning_Box(e.Engine_Error_Message, 1);
        return;
    }
    for (const std::string& l : lines) core::unit_write_record(Atm_Unit, l);
    core::unit_close(Atm_Unit);
}

}  // namespace kestrel::engine
