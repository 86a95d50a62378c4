// SPDX-License-Identifier: GPL-3.0-or-later
// Shared pieces of the engine tests: a scratch directory of the test's own
// (made current while the test runs), the message lines of the services
// captured, and a job with small limits.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine::test {

namespace fs = std::filesystem;

// The scratch folders of a test process lie in one folder of its own, which
// the process removes when it ends. A death test's child makes its folders
// there too, under its own number, and ends without running the destructors
// of its scratch folders: the parent's removal takes what it left.
inline const fs::path& scratch_root() {
    struct Root {
        pid_t owner = ::getpid();
        fs::path path = fs::temp_directory_path() / ("kestrel_engine_" + std::to_string(::getpid()));
        Root() {
            std::error_code ec;
            fs::remove_all(path, ec);
            fs::create_directories(path, ec);
        }
        ~Root() {
            std::error_code ec;
            if (::getpid() == owner) fs::remove_all(path, ec);
        }
    };
    static Root root;
    return root.path;
}

class Scratch_Dir {
public:
    Scratch_Dir() {
        static std::atomic<int> counter{0};
        path_ = scratch_root() / (std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::remove_all(path_);
        fs::create_directories(path_);
        old_ = fs::current_path();
        fs::current_path(path_);
    }
    ~Scratch_Dir() {
        core::close_all_units();
        std::error_code ec;
        fs::current_path(old_, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    fs::path path_, old_;
};

// Captures every message line; restores a fresh session afterwards.
class Message_Capture {
public:
    Message_Capture() {
        engine_session() = Engine_Session{};
        engine_session().System_Name = "LIN";
        engine_session().hooks.message_sink = [this](std::string_view l) { lines.emplace_back(l); };
    }
    ~Message_Capture() { engine_session() = Engine_Session{}; }
    std::vector<std::string> lines;
};

inline std::unique_ptr<Engine_Job> small_job(int patterns, int points = 10, int reflections = 5,
                                             int parameters = 3, int overlaps = 4) {
    auto job = std::make_unique<Engine_Job>();
    job->dims = {points, reflections, parameters, overlaps};
    job->state.kept.header.NPATT = patterns;
    return job;
}

}  // namespace kestrel::engine::test
