// SPDX-License-Identifier: GPL-3.0-or-later
// The programs' main scaffold: an exception that no routine caught, thrown
// by the main routine itself, from a noexcept routine or from a thread,
// ends the program with status 1 and a message naming the program and the
// cause, and the files it was replacing (through the unit table and through
// Replacement_File) stay as they were, no temporary left behind; the normal
// end commits them and returns the routine's status.
#include "kestrel/core/program_main.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/units.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

namespace kc = kestrel::core;
namespace fs = std::filesystem;

std::string text_of(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void put(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A directory of the test's own, removed with its files.
struct Scratch {
    fs::path dir;
    Scratch() {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("kestrel_program_main_" + std::to_string(rd()));
        fs::create_directories(dir);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string file(const std::string& name) const { return (dir / name).string(); }
};

[[noreturn]] void throw_bad_alloc() { throw std::bad_alloc(); }
void throw_from_noexcept() noexcept { throw_bad_alloc(); }

TEST(Program_Main, UncaughtExceptionEndsWithMessageAndKeepsTheFiles) {
    const struct {
        const char* what;
        std::function<void()> thrower;
        const char* said;
    } cases[] = {
        {"bad_alloc in the main routine", [] { throw_bad_alloc(); }, "prog: out of memory"},
        {"runtime_error", [] { throw std::runtime_error("table broken"); }, "prog: internal error \\(table broken\\)"},
        {"bad_alloc in a noexcept routine", [] { throw_from_noexcept(); }, "prog: out of memory"},
        {"bad_alloc in a thread", [] { std::thread([] { throw_bad_alloc(); }).join(); }, "prog: out of memory"},
        // A limit of the system (a thread that cannot start) is named as
        // such, not as an internal error.
        {"a thread that cannot start",
         [] { throw kc::Resource_Limit_Error("could not start a thread: a memory or process limit"); },
         "prog: could not start a thread: a memory or process limit: the run is stopped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch dir;
        const std::string unit_file = dir.file("listing.out"), other = dir.file("profile.prf");
        put(unit_file, "the earlier listing\n");
        put(other, "the earlier profile\n");
        EXPECT_EXIT(
            {
                kc::Program_Main("prog", [&] {
                    kc::unit_open(18, unit_file, kc::Open_Status::Replace, kc::Open_Action::Write);
                    kc::unit_write_record(18, "half of a new listing");
                    kc::Replacement_File f;
                    f.open(other);
                    std::string bytes = "half of a new profile\n";
                    f.write(bytes);
                    c.thrower();
                    return 0;
                });
            },
            ::testing::ExitedWithCode(kc::Uncaught_Exception_Status),
            std::string(c.said) + ".*the files of earlier runs are left as they were");
        EXPECT_EQ(text_of(unit_file), "the earlier listing\n");
        EXPECT_EQ(text_of(other), "the earlier profile\n");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.dir), fs::directory_iterator{}), 2);
    }
}

TEST(Program_Main, NormalEndReturnsTheStatusAndCommits) {
    Scratch dir;
    const std::string p = dir.file("listing.out");
    put(p, "old\n");
    EXPECT_EXIT(
        {
            std::exit(kc::Program_Main("prog", [&] {
                kc::unit_open(18, p, kc::Open_Status::Replace, kc::Open_Action::Write);
                kc::unit_write_record(18, "new");
                return 3;
            }));
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(text_of(p), "new\n");
}

}  // namespace
