// SPDX-License-Identifier: GPL-3.0-or-later
// The console program run inside a test: a scratch directory as the working
// directory, keyboard answers from a list, the console captured as text, the
// log written to its real file, a job runner that records each call (the
// names it was given, the series count, where messages went) and leaves the
// outputs a job leaves, and a fatal stop turned into an exception.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/console/console_main.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/testing/scratch_dir.hpp"

namespace kestrel::console::test {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

struct Program_Ended {
    int status;
};

// What the job runner saw at one call.
struct Job_Call {
    std::string pcr, data, ext;
    int mode = -1, count = -1, message_unit = -1;
};

inline Lines read_lines(const std::string& file) {
    std::ifstream in(file);
    Lines out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

inline std::string read_all(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

class Console_Run : public ::testing::Test {
protected:
    kestrel::testing::Scratch_Dir scratch{"console"};
    fs::path old_cwd;
    std::string console;  // everything written to the console
    Lines input;          // the keyboard answers, in order; then the end of input
    std::size_t next_input = 0;
    std::vector<Job_Call> calls;
    Console_Context ctx;
    // What each fake job reports and leaves behind.
    int job_patterns = 1, job_phases = 1;
    float job_chi2 = 1.5f;
    std::function<void(engine::Engine_Job&)> job_body;

    void SetUp() override {
        old_cwd = fs::current_path();
        fs::current_path(scratch.path());
        engine::engine_session() = engine::Engine_Session{};
        auto& hooks = engine::engine_session().hooks;
        // The message services write the console into the capture and any
        // other unit to its file, as the program does.
        hooks.message_sink = [this](std::string_view line) {
            const int unit = engine::engine_session().Message_Unit;
            if (unit == core::Stdout_Unit)
                (console += line) += '\n';
            else
                core::unit_write_record(unit, line);
        };
        hooks.read_line = [this](std::string& line) {
            if (next_input >= input.size()) return false;
            line = input[next_input++];
            return true;
        };
        hooks.program_end = [](int status) { throw Program_Ended{status}; };
        ctx.console_write = [this](std::string_view text) { console += text; };
        ctx.run_job = [this](engine::Engine_Job& job, int mode) {
            const auto& s = engine::engine_session();
            calls.push_back({s.files.Control_Code, s.files.Data_Codes[0], s.files.Data_Extensions[0], mode,
                             s.files.Sequential_Count, s.Message_Unit});
            job.state.kept.header.NPATT = job_patterns;
            job.state.r.run.Nph = job_phases;
            job.state.r.setup.pattern[0].Agreement.A.Chi2 = job_chi2;
            engine::Write_Message(" job of " + s.files.Data_Codes[0]);
            if (job_body) job_body(job);
        };
    }
    void TearDown() override {
        core::unit_close(Log_Unit);
        engine::engine_session() = engine::Engine_Session{};
        fs::current_path(old_cwd);
    }

    // Console_Main on the arguments; a fatal stop gives its status.
    int run_main(const Lines& args) {
        try {
            return Console_Main(args, ctx);
        } catch (const Program_Ended& e) {
            return e.status;
        }
    }
    int run_sequential(const std::string& line) {
        try {
            return Sequential_Run(line, ctx);
        } catch (const Program_Ended& e) {
            return e.status;
        }
    }
    // The log's lines (the unit closed first, which commits it).
    Lines log_lines(const std::string& name) {
        core::unit_close(Log_Unit);
        return read_lines(name);
    }
    Lines console_lines() const {
        Lines out;
        std::istringstream in(console);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    std::vector<std::string> data_codes() const {
        std::vector<std::string> out;
        for (const auto& c : calls) out.push_back(c.data);
        return out;
    }
};

}  // namespace kestrel::console::test
