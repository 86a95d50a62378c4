// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the formats tests: files read back whole or by lines,
// atom lists, space groups, fixed-width line lists and the expected values
// of the random gni structures.
#pragma once

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/crystal/atoms.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace kestrel::formats::test {

// The bytes of a file, unchanged.
inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines of a text file, without their newlines.
inline std::vector<std::string> read_lines(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

inline crystal::Atom_List list_of(std::vector<crystal::Atom_Record> atoms) {
    crystal::Atom_List l;
    l.Num_Atoms = static_cast<int>(atoms.size());
    l.Atoms = std::move(atoms);
    return l;
}

// The group of a symbol the tests know to be valid, with all its operators.
inline symmetry::Space_Group_Data group_of(std::string_view symbol) {
    symmetry::Space_Group_Data g;
    symmetry::Set_SpaceGroup(symbol, g);
    EXPECT_FALSE(symmetry::Symmetry_Error()) << symbol << ": " << symmetry::Symmetry_Error_Message();
    EXPECT_EQ(static_cast<int>(g.Operators.size()), g.General_Multiplicity) << symbol;
    return g;
}

// Lines as a file list holds them: blank-padded to 256 characters.
inline std::vector<std::string> lines_of(std::initializer_list<std::string> texts) {
    std::vector<std::string> lines;
    for (const std::string& t : texts) lines.push_back(core::fixed(t, 256));
    return lines;
}

// A fresh scratch directory per test, named by the suite, the process and
// the test, removed with the test.
class Scratch_Dir_Test : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("kestrel_" + std::string(info->test_suite_name()) + "_" + std::to_string(::getpid()) + "_" +
                info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // The path of the directory's file name, written to hold text as it stands.
    std::string write(const std::string& name, const std::string& text) const {
        const std::filesystem::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // The same with lines, each ended by a newline.
    std::string write_lines(const std::string& name, const std::vector<std::string>& lines) const {
        std::string text;
        for (const std::string& l : lines) text += l + '\n';
        return write(name, text);
    }
    std::filesystem::path dir_;
};

// Runs write with the process's file-size limit at bytes and SIGXFSZ
// ignored, so that a write past the limit fails as on a full disc; both are
// restored afterwards. Call under ASSERT_NO_FATAL_FAILURE.
template <class F>
void under_file_size_limit(rlim_t bytes, F&& write) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = bytes;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    write();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
}

// ---- tests/data/gni/expected.txt (tools/formats/gni_random_fixtures.py) ----

struct Gni_Expected_Atom {
    std::string label, chem, kind;
    double x[3], occ, biso, beta[6];
    int mult;
};
struct Gni_Expected {
    std::string file;
    int phase = 1;
    double cell[6], volume, sigmas[6];
    int order = 0;
    std::vector<std::string> ops;
    std::vector<Gni_Expected_Atom> atoms;
    bool alias = false;  // a phase of a several-phase file, copied from its own file's entry
};

inline std::vector<Gni_Expected> load_gni_expected() {
    std::ifstream in(std::string(KESTREL_FORMATS_TEST_DATA) + "/gni/expected.txt");
    std::vector<Gni_Expected> all;
    std::map<std::string, std::size_t> by_file;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string tag;
        w >> tag;
        if (tag == "structure") {
            all.emplace_back();
            w >> all.back().file >> all.back().phase;
            by_file[all.back().file] = all.size() - 1;
        } else if (tag == "cell") {
            for (double& v : all.back().cell) w >> v;
            w >> all.back().volume;
        } else if (tag == "sigmas") {
            for (double& v : all.back().sigmas) w >> v;
        } else if (tag == "order") {
            w >> all.back().order;
        } else if (tag == "op") {
            std::string rest;
            std::getline(w, rest);
            all.back().ops.push_back(std::string(core::trim(rest)));
        } else if (tag == "atom") {
            Gni_Expected_Atom a;
            w >> a.label >> a.chem >> a.x[0] >> a.x[1] >> a.x[2] >> a.occ >> a.biso >> a.mult >> a.kind;
            for (double& b : a.beta) w >> b;
            all.back().atoms.push_back(a);
        } else if (tag == "alias") {
            std::string file, same;
            int phase = 1;
            w >> file >> phase >> same;
            Gni_Expected e = all.at(by_file.at(same));
            e.file = file;
            e.phase = phase;
            e.alias = true;
            all.push_back(e);
        }
    }
    return all;
}

}  // namespace kestrel::formats::test
