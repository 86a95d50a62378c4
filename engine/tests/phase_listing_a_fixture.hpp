// SPDX-License-Identifier: GPL-3.0-or-later
// Shared pieces of the phase-listing tests: a job whose listing (unit 7) and
// summary (unit 8) go to files of a scratch directory, phases given a space
// group, a cell and atoms, and the lines written read back.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/setup/phase_listing.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace kestrel::engine::test {

struct Test_Atom {
    std::string label, species;
    float x, y, z, b, occ;
    int n_t = 0;
};

class Phase_Listing_Test : public ::testing::Test {
protected:
    Message_Capture capture;
    Scratch_Dir dir;
    std::unique_ptr<Engine_Job> job = small_job(1);

    void SetUp() override {
        ASSERT_EQ(core::unit_open(Listing_Unit, "job.out", core::Open_Status::Replace, core::Open_Action::Write), 0);
        ASSERT_EQ(core::unit_open(Summary_Unit, "job.sum", core::Open_Status::Replace, core::Open_Action::Write), 0);
    }
    Engine_State& st() { return job->state; }
    Phase_Control& phase(int p) { return st().r.phase[static_cast<std::size_t>(p - 1)]; }
    Phase_Pattern& pp(int p, int t) {
        return st().r.phase_pattern[static_cast<std::size_t>(t - 1)][static_cast<std::size_t>(p - 1)];
    }
    float& value(int p, int t, int slot) {
        return st().r.phase_params[static_cast<std::size_t>(t - 1)].ref().Par_Value[static_cast<std::size_t>(p - 1)]
            [static_cast<std::size_t>(slot - 1)];
    }
    float& code(int p, int t, int slot) {
        return st().r.phase_params[static_cast<std::size_t>(t - 1)].ref().Par_Code[static_cast<std::size_t>(p - 1)]
            [static_cast<std::size_t>(slot - 1)];
    }
    // Space group, cell and atoms of phase p (the atoms after those of the earlier phases).
    void set_phase(int p, const std::string& group, std::array<float, 6> cell, const std::vector<Test_Atom>& atoms) {
        auto& s = st().kept.structure[static_cast<std::size_t>(p - 1)];
        symmetry::Set_SpaceGroup(group, s.Group);
        ASSERT_GT(s.Group.General_Multiplicity, 0) << group;
        crystal::Build_Crystal_Cell({cell[0], cell[1], cell[2]}, {cell[3], cell[4], cell[5]}, s.Cell);
        int first = 0;
        for (int q = 1; q < p; ++q) first += phase(q).Nat;
        phase(p).Nat = static_cast<int>(atoms.size());
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            Atom_Entry& a = st().r.atoms[static_cast<std::size_t>(first) + i];
            a.Atom = atoms[i].label;
            a.Typ = atoms[i].species;
            a.Atom_Value[0] = atoms[i].x;
            a.Atom_Value[1] = atoms[i].y;
            a.Atom_Value[2] = atoms[i].z;
            a.Atom_Value[3] = atoms[i].b;
            a.Atom_Value[4] = atoms[i].occ;
            a.N_t = atoms[i].n_t;
        }
        for (int t = 1; t <= 6; ++t) pp(p, t).Cell_Parameters = cell;
    }
    // A fresh job whose control file "job.pcr" (data code "data") is the test
    // file tests/data/<relative>, opened on the control-file unit for the reader.
    bool open_control_file(const std::string& relative) {
        std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/" + relative);
        dir.write("job.pcr", std::string(std::istreambuf_iterator<char>(in), {}));
        job = std::make_unique<Engine_Job>();
        engine_session().files.Control_Code = "job";
        engine_session().files.Data_Codes[0] = "data";
        return core::unit_open(Pcr_Unit, "job.pcr", core::Open_Status::Old, core::Open_Action::Read) == 0;
    }
    static std::vector<std::string> read_lines(const std::string& name) {
        std::ifstream in(name);
        std::vector<std::string> out;
        std::string l;
        while (std::getline(in, l)) out.push_back(l);
        return out;
    }
    // The lines written so far (the units are closed and reopened empty).
    std::vector<std::string> listing() { return take(Listing_Unit, "job.out"); }
    std::vector<std::string> summary() { return take(Summary_Unit, "job.sum"); }
    std::vector<std::string> take(int unit, const std::string& name) {
        core::unit_close(unit);
        std::vector<std::string> l = read_lines(name);
        core::unit_open(unit, name, core::Open_Status::Replace, core::Open_Action::Write);
        return l;
    }
    static std::string rep(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }
};

}  // namespace kestrel::engine::test
