// SPDX-License-Identifier: GPL-3.0-or-later
// The cctbx direct-sum fixture of the crystal structure factors
// (tests/data/structure_factors/cctbx_direct.txt, made by
// tools/engine/structure_factor_reference.py): its structures, atoms and
// reflections, and a job holding one structure as phase 1 of pattern 1.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "kestrel/engine/structure_factors/species.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"

namespace kestrel::engine::sf_fixture {

// Parses a text file of reference structures into plain records and turns one of them into an
// engine job. load_reference reads the whole file in its fixed token order, reference keeps that
// result for the life of the program, and job_of copies one structure's operators, atoms and
// scattering data into the job's state. The records hold doubles as read, and job_of narrows them
// to float. Atom order matters: an atom's index is also its species slot.
struct Ref_Atom {
    std::string label, type;
    std::array<double, 3> x{};
    double occ = 0, biso = 0;
    std::array<double, 6> beta{};
    double fp = 0, fdp = 0;
    std::array<double, 9> coeff{};
};
struct Ref_Refl {
    std::array<int, 3> h{};
    double s2 = 0, f2_mean = 0, f2_plus = 0, re = 0, im = 0;
};
// One structure block of the file. job_of passes icent on as the phase's Cen and amp as its
// centring multiplier; rot and trans run in parallel, one entry per operator.
struct Ref_Structure {
    std::string name, radiation, group;
    int icent = 1, amp = 1;
    std::vector<std::array<int, 9>> rot;
    std::vector<std::array<double, 3>> trans;
    std::vector<Ref_Atom> atoms;
    std::vector<Ref_Refl> refl;
};

// Reads by whitespace-separated tokens, so line breaks matter only for comments. Each list is
// preceded by a keyword and its count, and the fields must be extracted in exactly the order the
// file writes them.
inline std::vector<Ref_Structure> load_reference() {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/structure_factors/cctbx_direct.txt");
    std::vector<Ref_Structure> out;
    std::string word;
    while (in >> word) {
        // Comments are recognised only between structure blocks; inside a block a # would be read
        // as data.
        if (word[0] == '#') {
            std::getline(in, word);
            continue;
        }
        if (word != "structure") continue;
        Ref_Structure s;
        // Takes the keywords in front of the values; they are skipped without being compared.
        std::string k;
        in >> s.name >> s.radiation >> k >> s.icent >> k >> s.amp >> k >> s.group;
        double cell;
        in >> k;
        // The six cell numbers are read only to move past them; no record keeps them.
        for (int i = 0; i < 6; ++i) in >> cell;
        int n;
        in >> k >> n;
        for (int i = 0; i < n; ++i) {
            std::array<int, 9> r;
            std::array<double, 3> t;
            for (int& v : r) in >> v;
            for (double& v : t) in >> v;
            s.rot.push_back(r);
            s.trans.push_back(t);
        }
        in >> k >> n;
        for (int i = 0; i < n; ++i) {
            Ref_Atom a;
            in >> k >> a.label >> a.type;
            for (double& v : a.x) in >> v;
            in >> a.occ >> a.biso;
            for (double& v : a.beta) in >> v;
            in >> a.fp >> a.fdp;
            for (double& v : a.coeff) in >> v;
            s.atoms.push_back(a);
        }
        in >> k >> n;
        for (int i = 0; i < n; ++i) {
            Ref_Refl r;
            for (int& v : r.h) in >> v;
            in >> r.s2 >> r.f2_mean >> r.f2_plus >> r.re >> r.im;
            s.refl.push_back(r);
        }
        in >> k;
        out.push_back(s);
    }
    return out;
}

inline const std::vector<Ref_Structure>& reference() {
    // Parsed at the first call only, so references into the list stay valid across tests.
    static const std::vector<Ref_Structure> r = load_reference();
    return r;
}

// A job holding one structure as phase 1 of pattern 1: its operators as the
// engine's codes, one species per atom (its own f', f'').
inline std::unique_ptr<Engine_Job> job_of(const Ref_Structure& s) {
    auto job = test::small_job(1, 10, static_cast<int>(s.refl.size()), 400);
    Engine_State& st = job->state;
    st.r.phase[0].Nat = static_cast<int>(s.atoms.size());
    st.r.phase[0].Nsym = static_cast<int>(s.rot.size());
    st.r.phase[0].Cen = s.icent;
    st.kept.phase[0].Centring_Multiplier = s.amp;
    // The square is stored beside the multiplier and must agree with it: amp 2 gives 4.
    st.r.phase[0].Centring_Multiplier_Sq = s.amp * s.amp;
    for (std::size_t n = 0; n < s.rot.size(); ++n) {
        core::Mat3<int> r;
        // The nine file values are row by row: element (1, 2) comes from index 5.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r(i, j) = s.rot[n][3 * i + j];
        int code = 0;
        symmetry::Standard_Rotation_Index(r, 1, 36, code);
        EXPECT_NE(code, 0) << s.name << " operator " << n;
        // Turns the code back into a matrix to check the lookup. The size of the code is a 1-based
        // table position and a minus sign negates every element, so code -5 means entry 4 negated.
        core::Mat3<int> back = symmetry::Standard_Rotations[std::abs(code) - 1];
        if (code < 0)
            for (auto& e : back.e) e = -e;
        EXPECT_EQ(back.e, r.e) << s.name << " operator " << n << " code " << code;
        st.r.symmetry[0].Operator_Code[n] = code;
        st.r.symmetry[0].Operator_Translation[n] = {float(s.trans[n][0]), float(s.trans[n][1]), float(s.trans[n][2])};
    }
    st.r.phase_pattern[0][0].Jtyp = s.radiation == "neutron" ? 1 : 0;
    Species_Table& t = st.r.species[0];
    t.N_Species = static_cast<int>(s.atoms.size());
    for (std::size_t j = 0; j < s.atoms.size(); ++j) {
        const Ref_Atom& a = s.atoms[j];
        // A slot per atom, even for equal types, lets two atoms of one element carry different fp
        // and fdp.
        Species_Slot& sp = t.Slot[j];
        sp.Name = a.type;
        for (int k = 0; k < 9; ++k) sp.Coeff[k] = float(a.coeff[k]);
        sp.Dfp = float(a.fp);
        sp.Dfpp = float(a.fdp);
        Atom_Entry& e = st.r.atoms[j];
        e.Atom = a.label;
        e.Typ = a.type;
        for (int k = 0; k < 3; ++k) e.Atom_Value[k] = float(a.x[k]);
        e.Atom_Value[3] = float(a.biso);
        e.Atom_Value[4] = float(a.occ);
        for (int k = 0; k < 6; ++k) e.Atom_Value[12 + k] = float(a.beta[k]);
        // Only the first beta term decides: nonzero marks the atom with N_t 2, zero leaves 0
        // whatever the other five hold.
        e.N_t = a.beta[0] != 0.0 ? 2 : 0;
        // Species numbers count from 1, so atom j points to slot j as number j + 1.
        Set_Species_Index(e, 1, 0, static_cast<int>(j) + 1);
    }
    // These arrays are sized by hand to one zeroed element per reflection; extent, rank and the
    // allocated flag have to be set to match the data.
    for (Engine_Array<float>* a : {&job->arrays.ASFA, &job->arrays.BSFA, &job->arrays.FHASEN}) {
        a->data.assign(s.refl.size(), 0.0f);
        a->extent = {static_cast<std::int64_t>(s.refl.size()), 1, 1};
        a->rank = 2;
        a->allocated = true;
    }
    return job;
}

inline std::array<float, 3> hvec(const Ref_Refl& r) { return {float(r.h[0]), float(r.h[1]), float(r.h[2])}; }

}  // namespace kestrel::engine::sf_fixture
