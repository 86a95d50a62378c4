// SPDX-License-Identifier: GPL-3.0-or-later
// Test support of the mergix peer tests: a small job of the refinement
// engine (one phase in one pattern) that reads an integrated-intensity file
// obs.int in a scratch directory of its own with the engine's reader,
// keeping the engine's messages; its stops throw. Depends on the engine.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/math3d.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/reflections/intensity_file.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/setup/run_setup.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace kestrel::mergix::test {

namespace fs = std::filesystem;
using core::Vec3;
using engine::Engine_Job;

// Thrown from the session's program_end hook, so a stop deep inside the engine unwinds to
// read_obs, which turns it into a false result.
struct Engine_Stopped : std::runtime_error {
    Engine_Stopped() : std::runtime_error("engine stopped") {}
};

// The engine session and the working directory belong to the whole process, so keep only one of
// these alive at a time. The message sink holds this object's address; the unique_ptr member and
// the declared destructor already rule out copies and moves.
struct Engine_Reader {
    std::unique_ptr<Engine_Job> job = std::make_unique<Engine_Job>();
    fs::path dir, old_dir;
    std::vector<std::string> messages;
    // Upper bound on the reflections a test can look at: slot(39) is 0, and slot(40) would be -1.
    static constexpr int Slots = 40;

    Engine_Reader(std::string_view group, const std::vector<Vec3<float>>& kvectors = {},
                  const Vec3<float>& cell = {4.0f, 4.0f, 4.0f}) {
        // The process id separates test programs running side by side, the counter separates
        // fixtures within one of them.
        static std::atomic<int> counter{0};
        dir = fs::temp_directory_path() /
              ("kestrel_mergix_peer_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::remove_all(dir);
        fs::create_directories(dir);
        old_dir = fs::current_path();
        // Must precede the opening of job.out, whose relative name then lands in the scratch
        // directory.
        fs::current_path(dir);
        auto& session = engine::engine_session();
        // Clears what an earlier test left; the hooks and file codes have to be set after this, or
        // the assignment would wipe them.
        session = engine::Engine_Session{};
        session.System_Name = "LIN";
        session.hooks.message_sink = [this](std::string_view l) { messages.emplace_back(l); };
        session.hooks.program_end = [](int) { throw Engine_Stopped{}; };
        // The sizes are set before Allocate_Dynamic_Arrays, which is handed nothing but the job.
        job->dims = {2 * Slots, Slots, 3, 4};
        job->state.kept.header.NPATT = 1;
        engine::Allocate_Dynamic_Arrays(*job);
        core::unit_open(engine::Listing_Unit, "job.out", core::Open_Status::Unknown, core::Open_Action::Write);
        session.files.Control_Code = "job";
        session.files.Data_Codes[0] = "obs";
        auto& st = job->state;
        st.r.run.Nph = 1;
        st.r.pattern[0].Iwg = 0;
        st.r.phase_pattern[0][0].Irf = 4;
        st.r.phase_pattern[0][0].Jtyp = 1;
        auto& s = st.kept.structure[0];
        symmetry::Set_SpaceGroup(group, s.Group);
        crystal::Build_Crystal_Cell(cell, {90.0f, 90.0f, 90.0f}, s.Cell);
        // Nvk has to agree with the number of vectors pushed below; without vectors it is 0.
        st.r.phase[0].Nvk = static_cast<int>(kvectors.size());
        for (const auto& k : kvectors) st.r.vectors[0].Value.push_back({k[0], k[1], k[2]});
    }
    // Units are closed before their directory goes, and the session reset drops the hook that
    // points at this object. The directory is left before it is removed, and the error_code
    // overloads keep a failure from throwing out of the destructor.
    ~Engine_Reader() {
        core::close_all_units();
        engine::engine_session() = engine::Engine_Session{};
        std::error_code ec;
        fs::current_path(old_dir, ec);
        fs::remove_all(dir, ec);
    }

    // Writes the records as obs.int and reads them; false when the engine
    // stopped.
    bool read(const std::vector<std::string>& records) {
        std::ofstream out(dir / "obs.int", std::ios::binary);
        for (const auto& r : records) out << r << '\n';
        // Flushes the text to disk before the engine opens the file; the stream itself lives until
        // the return.
        out.close();
        return read_obs();
    }
    // Copies a file in as obs.int and reads it.
    bool read(const fs::path& file) {
        // Without overwrite_existing, a second read on the same fixture would throw because
        // obs.int is already there.
        fs::copy_file(file, dir / "obs.int", fs::copy_options::overwrite_existing);
        return read_obs();
    }
    // Catches the engine's stop alone; other exceptions reach the test. Messages pile up over
    // repeated reads.
    bool read_obs() {
        try {
            engine::Read_Intensity_File(*job, 1, 1);
        } catch (const Engine_Stopped&) {
            return false;
        }
        return true;
    }
    // The brackets make empty messages and trailing blanks visible in a failure text.
    std::string said() const {
        std::string all;
        for (const auto& m : messages) all += "[" + m + "]\n";
        return all;
    }

    const engine::Intensity_File_Header& header() const { return job->state.r.intensity.Header; }
    int count() const { return job->state.r.intensity.Phase[0][0].Nref_Read; }
    // The i-th reflection read sits i slots below the top.
    int slot(int i) const { return Slots - 1 - i; }
    // The three indices share one packed integer in IREFS; i counts from 0, so the first record
    // comes from slot 39 and the second from slot 38.
    engine::Reflection_Code code(int i) const {
        return engine::Decode_Reflection_Code(engine::Reflection_At(job->arrays.IREFS, slot(i), 0));
    }
    float fobs(int i) const { return engine::Reflection_At(job->arrays.FOBS, slot(i), 0); }
    float sigm(int i) const { return engine::Reflection_At(job->arrays.SIGM, slot(i), 0); }
    int icod(int i) const { return engine::Reflection_At(job->arrays.ICOD, slot(i), 0); }
    // The propagation vector number of the record, 0 in a file without vectors.
    int ivk(int i) const { return engine::Reflection_At(job->arrays.IHKL, slot(i), 0); }
    float gam(int i) const { return engine::Reflection_At(job->arrays.GAM, slot(i), 0); }
};

}  // namespace kestrel::mergix::test
