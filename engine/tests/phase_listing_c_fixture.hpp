// SPDX-License-Identifier: GPL-3.0-or-later
// A job read from a control-file text in a scratch directory, with the
// listing (unit 7), summary (unit 8) and symmetry file (unit 3) open, and
// the lines of those files read back; the phase-listing tests of the
// symmetry, model and atom blocks use it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"

namespace kestrel::engine::test {

inline std::string test_data(const std::string& relative) {
    std::ifstream in(std::filesystem::path(KESTREL_ENGINE_TEST_DATA) / relative);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text with its first occurrence of from replaced by to.
inline std::string with(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class Control_File_Job : public ::testing::Test {
protected:
    Scratch_Dir dir;
    Message_Capture capture;
    std::unique_ptr<Engine_Job> job;

    // Reads the control file text as job.pcr (data code "data"); false when
    // the reader refuses it.
    bool read(const std::string& pcr) {
        core::close_all_units();
        engine_session().files.Control_Code = "job";
        engine_session().files.Data_Codes[0] = "data";
        dir.write("job.pcr", pcr);
        dir.write("kestrel.dim", "MaxPOINT = 2000 !\nMaxREFLX = 500 !\nMaxPARAM = 40 !\nMaxOVERL = 10 !\n");
        if (core::unit_open(Pcr_Unit, "job.pcr", core::Open_Status::Old, core::Open_Action::Read) != 0) return false;
        core::Init_Line_Reader();
        job = std::make_unique<Engine_Job>();
        Read_Pcr_File(*job);
        core::unit_close(Pcr_Unit);
        if (core::line_reader_state().Status != 0) {
            ADD_FAILURE() << "reader: " << core::line_reader_state().Message_Lines[0];
            return false;
        }
        for (auto [unit, name] : {std::pair{Listing_Unit, "job.out"}, std::pair{Summary_Unit, "job.sum"},
                                  std::pair{Symmetry_Unit, "job.sym"}})
            core::unit_open(unit, name, core::Open_Status::Replace, core::Open_Action::Write);
        return true;
    }
    Engine_State& st() { return job->state; }
    Lines take(int unit, const char* name) {
        core::unit_close(unit);
        Lines out;
        std::ifstream in(dir.path() / name);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        core::unit_open(unit, name, core::Open_Status::Replace, core::Open_Action::Write);
        return out;
    }
    Lines listing() { return take(Listing_Unit, "job.out"); }
    Lines summary() { return take(Summary_Unit, "job.sum"); }
    Lines symmetry_file() { return take(Symmetry_Unit, "job.sym"); }
};

}  // namespace kestrel::engine::test
