// SPDX-License-Identifier: GPL-3.0-or-later
// The rigid-body reference fixture (tests/data/rigid/rigid_reference.txt,
// made by tools/engine/rigid_reference.py from scipy, numpy, cctbx and
// mmtbx) and jobs holding its rigid-body structures as phase 1 of pattern 1
// (cell matrices in the x // a, y in ab frame, as cctbx's).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/rigid/rigid_body.hpp"
#include "kestrel/engine/structure_factors/species.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"

namespace kestrel::engine::rigid_fixture {

// One reference rotation: three angles, the matrix R and three companion matrices. load() reads
// the angles first, then R, dT, dP and dC in that order, nine numbers each.
struct Rotation_Case {
    double theta = 0, phi = 0, chi = 0;
    std::array<double, 9> R{}, dT{}, dP{}, dC{};  // row by row
};
struct Ustar_Case {
    std::array<double, 6> u{}, beta{};
};
struct Tls_Case {
    std::array<double, 3> origin{}, site{};
    std::array<double, 6> u{};
};
// One atom line of a structure. The position in cols is the position in the engine's Atom_Value,
// so cols[5] in a test is the slot the kernel reads as index 5. Columns that are not given stay
// zero.
struct Row {
    std::string label, type;
    int kind = 0;
    std::array<double, 18> cols{};
    std::array<double, 3> placed{};
};
struct Refl {
    std::array<int, 3> h{};
    double s2 = 0, f2 = 0;
};
// A plain value type: tests copy a loaded structure and alter the copy before building a job. rot
// and trans run in parallel, entry n of both making up one operator.
struct Structure {
    std::string name, group;
    int icent = 1, amp = 1;
    std::array<double, 6> cell{};
    std::vector<std::array<int, 9>> rot;
    std::vector<std::array<double, 3>> trans;
    std::map<std::string, double> scattering;
    // fill() sets the phase's count to 21 as soon as this holds anything, so a partial list would
    // leave the remaining slots unset.
    std::vector<double> tls;  // 21 values or none
    std::vector<Row> rows;
    std::map<std::string, std::vector<double>> extra;  // betas, com, ucart (appended)
    std::vector<Refl> refl;
};
struct Reference {
    std::vector<Rotation_Case> rotations;
    std::array<double, 6> ustar_cell{};
    std::vector<Ustar_Case> ustar;
    std::array<double, 21> tls_values{};
    std::vector<Tls_Case> tls;
    std::array<double, 12> eigen_tl{};
    std::array<double, 12> eigen_t{}, eigen_l{};  // 3 values then 3 vectors (rows)
    std::vector<Structure> structures;
};

// Reads the file as whitespace-separated words: a section keyword selects a branch, and that
// branch must consume exactly its own numbers so that the next word is again a keyword.
inline Reference load() {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/rigid/rigid_reference.txt");
    Reference r;
    std::string w;
    // The array's own length decides how many numbers are taken, so one lambda serves the integer
    // and the floating-point arrays alike.
    auto read = [&](auto& arr) {
        for (auto& v : arr) in >> v;
    };
    while (in >> w) {
        if (w[0] == '#') {
            // Drops the rest of a comment line. w is only scratch here, as the loop condition
            // overwrites it.
            std::getline(in, w);
        } else if (w == "rotations") {
            int n;
            in >> n;
            for (int i = 0; i < n; ++i) {
                Rotation_Case c;
                in >> c.theta >> c.phi >> c.chi;
                read(c.R);
                read(c.dT);
                read(c.dP);
                read(c.dC);
                r.rotations.push_back(c);
            }
        } else if (w == "ustar") {
            int n;
            // The cell stands before the count here, whereas the tls section below gives its count
            // before its shared values.
            read(r.ustar_cell);
            in >> n;
            for (int i = 0; i < n; ++i) {
                Ustar_Case c;
                read(c.u);
                read(c.beta);
                r.ustar.push_back(c);
            }
        } else if (w == "tls") {
            int n;
            in >> n;
            read(r.tls_values);
            for (int i = 0; i < n; ++i) {
                Tls_Case c;
                read(c.origin);
                read(c.site);
                read(c.u);
                r.tls.push_back(c);
            }
        } else if (w == "eigen") {
            read(r.eigen_tl);
            read(r.eigen_t);
            read(r.eigen_l);
        } else if (w == "structure") {
            Structure s;
            // In the header line k only swallows the words standing between the values; afterwards
            // it holds the keyword of each subsection, until "end".
            std::string k;
            in >> s.name >> k >> s.icent >> k >> s.amp >> k >> s.group;
            while (in >> k && k != "end") {
                if (k == "cell") read(s.cell);
                else if (k == "ops") {
                    int n;
                    in >> n;
                    for (int i = 0; i < n; ++i) {
                        std::array<int, 9> rr;
                        std::array<double, 3> t;
                        read(rr);
                        read(t);
                        s.rot.push_back(rr);
                        s.trans.push_back(t);
                    }
                } else if (k == "scattering" || k == "tls") {
                    // These two lists carry no count, so the end of the line closes them. Reading
                    // straight from the file would run on into the next subsection.
                    std::string line;
                    std::getline(in, line);
                    std::istringstream ls(line);
                    if (k == "scattering") {
                        std::string name;
                        double b;
                        while (ls >> name >> b) s.scattering[name] = b;
                    } else {
                        double v;
                        while (ls >> v) s.tls.push_back(v);
                    }
                } else if (k == "atoms") {
                    int n;
                    in >> n;
                    for (int i = 0; i < n; ++i) {
                        Row row;
                        // Placeholders for the word that opens an atom line and the one between
                        // its 18 columns and its placed position.
                        std::string a, p;
                        in >> a >> row.label >> row.type >> row.kind;
                        read(row.cols);
                        in >> p;
                        read(row.placed);
                        s.rows.push_back(row);
                    }
                } else if (k == "refl") {
                    int n;
                    in >> n;
                    for (int i = 0; i < n; ++i) {
                        Refl f;
                        read(f.h);
                        in >> f.s2 >> f.f2;
                        s.refl.push_back(f);
                    }
                } else {
                    // Any other keyword stores its line of numbers under its own name. Repeated
                    // lines append: two betas lines of six values give twelve, the second atom's
                    // starting at index 6, with the atom names dropped.
                    std::string line;
                    std::getline(in, line);
                    std::istringstream ls(line);
                    std::string name;
                    if (k == "betas") ls >> name;
                    double v;
                    while (ls >> v) s.extra[k].push_back(v);
                }
            }
            r.structures.push_back(s);
        }
    }
    return r;
}

inline const Reference& reference() {
    // Parsed on the first call and shared by every later one, hence const.
    static const Reference r = load();
    return r;
}

inline const Structure& structure(const std::string& name) {
    for (const Structure& s : reference().structures)
        if (s.name == name) return s;
    // This failure is non-fatal, so the function goes on and must still return a reference; the
    // first structure stands in.
    ADD_FAILURE() << "no structure " << name;
    return reference().structures.front();
}

// The cell matrices of the phase from a lib/crystal cell in the x // a frame.
inline void set_cell(Engine_State& st, int phase, const std::array<double, 6>& p) {
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell({float(p[0]), float(p[1]), float(p[2])}, {float(p[3]), float(p[4]), float(p[5])}, cell,
                                "A");
    // The job keeps the cell record and its matrices together (the Z-matrix
    // groups place their atoms with the record).
    st.kept.structure[static_cast<std::size_t>(phase - 1)].Cell = cell;
    // phase counts from 1, the tables from 0.
    auto& m = st.r.cell_matrices[static_cast<std::size_t>(phase - 1)];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            m.Cr_Orth[i][j] = cell.Cr_Orth_cel(i, j);
            m.Orth_Cr[i][j] = cell.Orth_Cr_cel(i, j);
            // The same matrix with its indices swapped, stored so that both forms stay in step.
            m.Orth_Cr_T[i][j] = cell.Orth_Cr_cel(j, i);
        }
}

// A job holding the structure as phase 1 (Jbt 4) of pattern 1, one species
// per scattering type (constant scattering), the TLS values in slots 98 on.
inline void fill(Engine_Job& job, const Structure& s) {
    // Expects a fresh job, because species are appended to the table. They must be entered before
    // the atoms, which look up their numbers.
    Engine_State& st = job.state;
    st.r.run.Nph = 1;
    Phase_Control& pc = st.r.phase[0];
    pc.Jbt = 4;
    pc.Nat = static_cast<int>(s.rows.size());
    pc.Nsym = static_cast<int>(s.rot.size());
    pc.Cen = s.icent;
    pc.Furth = s.tls.empty() ? 0 : 21;
    // The multiplier is kept both plain and squared, so an amp of 2 gives 2 here and 4 below;
    // change them together.
    st.kept.phase[0].Centring_Multiplier = s.amp;
    pc.Centring_Multiplier_Sq = s.amp * s.amp;
    for (std::size_t n = 0; n < s.rot.size(); ++n) {
        core::Mat3<int> r;
        // Unpacks row by row: element (1, 2) comes from position 3 * 1 + 2 = 5.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r(i, j) = s.rot[n][3 * i + j];
        int code = 0;
        symmetry::Standard_Rotation_Index(r, 1, 36, code);
        // A zero code is reported without stopping, so the remaining operators are still loaded.
        EXPECT_NE(code, 0) << s.name << " operator " << n;
        st.r.symmetry[0].Operator_Code[n] = code;
        st.r.symmetry[0].Operator_Translation[n] = {float(s.trans[n][0]), float(s.trans[n][1]), float(s.trans[n][2])};
    }
    set_cell(st, 1, s.cell);
    Species_Table& t = st.r.species[0];
    std::map<std::string, int> species;
    for (const auto& [name, b] : s.scattering) {
        // k is the slot counted from 0, while atoms refer to species counted from 1. In an empty
        // table the first name in map order takes slot 0 and number 1.
        const int k = t.N_Species++;
        t.Slot[static_cast<std::size_t>(k)].Name = name;
        t.Slot[static_cast<std::size_t>(k)].Coeff[8] = float(b);
        species[name] = k + 1;
    }
    for (std::size_t j = 0; j < s.rows.size(); ++j) {
        const Row& row = s.rows[j];
        Atom_Entry& e = st.r.atoms[j];
        e.Atom = row.label;
        e.Typ = row.type;
        e.Mag = row.kind;
        for (int k = 0; k < 18; ++k) e.Atom_Value[static_cast<std::size_t>(k)] = float(row.cols[static_cast<std::size_t>(k)]);
        Set_Species_Index(e, 1, 0, species[row.type]);
    }
    auto& block = st.r.phase_params[0].ref();
    // Index 97 is slot 98, and the last of 21 values lands at index 117. The derivative test
    // addresses its TLS parameters by the same offset.
    for (std::size_t k = 0; k < s.tls.size(); ++k) block.Par_Value[0][97 + k] = float(s.tls[k]);
    for (Engine_Array<float>* a : {&job.arrays.ASFA, &job.arrays.BSFA, &job.arrays.FHASEN}) {
        // At least one element is allocated even without reflections. Extent, rank and the
        // allocated flag are set by hand and have to match the data.
        a->data.assign(std::max<std::size_t>(s.refl.size(), 1), 0.0f);
        a->extent = {static_cast<std::int64_t>(std::max<std::size_t>(s.refl.size(), 1)), 1, 1};
        a->rank = 2;
        a->allocated = true;
    }
    // The derivative test raises this number from 11 on at each restore, so no shifted evaluation
    // repeats the cycle of an earlier one.
    st.r.cycle.Current_Cycle = 1;
}

// The caller owns the job, which holds copies of the structure's values. Of the reflections only
// the number goes in; their indices and s2 are passed to the kernel from s, so s is still needed
// afterwards.
inline std::unique_ptr<Engine_Job> job_of(const Structure& s) {
    auto job = test::small_job(1, 10, static_cast<int>(s.refl.size()), 400);
    fill(*job, s);
    return job;
}

}  // namespace kestrel::engine::rigid_fixture
