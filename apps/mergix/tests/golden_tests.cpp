// SPDX-License-Identifier: GPL-3.0-or-later
// Golden runs of the mergix program, one per layout of the merged file:
// plain, powder type, propagation vector with the star written, with domain
// averaging, flipping ratios, SXD without and with propagation vectors, and
// a twinned crystal. Each case directory under data/golden holds the control
// file (the case name followed by ".red"), its reflection file and the three
// result files the run must write (.out, .int, .rej). The executable runs in
// a scratch directory with the end of input at once (so its final wait for
// Enter ends at once), must exit 0 and write the three files, which are
// compared line by line with the goldens. Nothing is masked: no result file
// holds a time or a date.
//
// The goldens are the program's own output; every number of every merged
// record and the statistics block of each listing were checked once
// against an independent derivation (numpy and cctbx, from the input files
// only): /usr/bin/python3 tools/apps/mergix_golden.py --check (also run by
// ctest as mergix.golden_check).
//
// To rewrite the goldens after a deliberate change of the output, from the
// top of the tree (then check them again with the script above and review
// the diff):
//   MERGIX_WRITE_GOLDEN=1 build/asan/apps/mergix/mergix_tests --gtest_filter='Layouts/Golden.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "kestrel/testing/console_run.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "kestrel/testing/text_files.hpp"

namespace kestrel::mergix {
namespace {

namespace fs = std::filesystem;
using testing::Console_Run;
using testing::Run_Console;
using testing::Scratch_Dir;

struct Golden_Case {
    const char* name;         // the code: name.red, name.out, name.int, name.rej
    const char* reflections;  // the reflection file the control file names
};

// plain: kind 1, P 1 21/c 1, equivalents, two absences (0 1 0 and 1 0 1),
//   one dubious group (40 and 70);
// powder: POWDER, P 4/m m m, SCALE 2 and STATI, F and sigma(F) with
//   multiplicities;
// kvec: KVEC 0 0 1/4 in P m m m (two arms), satellites of both arms and
//   nuclear reflections;
// domains: KVEC 1/2 0 0 in P m -3 m (three arms, k equivalent to -k) with
//   DOMAIN: satellites of the three arms on the same integer indices;
// flipping: kind 8 in P 1, a Friedel pair, a sigma of 0, a removed
//   non-integral reflection;
// sxd: kind 7, equivalents measured 0.05 and 0.15 apart in wavelength;
// sxd_kvec: kind 7 with a vector table in its header;
// twinned: kind 4, type 1 law with domain 2 on a doubled cell and the
//   domain group I m m m, one rejected group.
const Golden_Case cases[] = {
    {"plain", "plain.hkl"},           {"powder", "powder.hkl"},     {"kvec", "kvec.hkl"},
    {"domains", "domains.hkl"},       {"flipping", "flipping.bpbres"}, {"sxd", "sxd.sxd"},
    {"sxd_kvec", "sxd_kvec.sxd"},     {"twinned", "twinned.col"},
};

// Test listings show the case by its name.
void PrintTo(const Golden_Case& c, std::ostream* os) { *os << c.name; }

const std::string exe = MERGIX_EXE;
const fs::path golden_root = fs::path(MERGIX_TEST_DATA) / "golden";

std::vector<std::string> lines_of_file(const fs::path& p) { return testing::Lines_Of(testing::Read_File(p)); }
std::string text_of_file(const fs::path& p) { return testing::Read_File(p); }

class Golden : public ::testing::TestWithParam<Golden_Case> {};

TEST_P(Golden, ResultFilesMatch) {
    const Golden_Case& c = GetParam();
    const std::string name = c.name;
    const fs::path source = golden_root / name;
    Scratch_Dir dir("mergix_golden_" + name);
    for (const std::string& file : {name + ".red", std::string(c.reflections)}) {
        ASSERT_TRUE(fs::exists(source / file)) << source / file;
        fs::copy_file(source / file, dir.path() / file);
    }
    const Console_Run r = Run_Console(exe, dir.path(), {name});
    ASSERT_TRUE(r.started) << exe;
    ASSERT_EQ(r.status, 0) << r.screen;

    const bool write = std::getenv("MERGIX_WRITE_GOLDEN") != nullptr;
    for (const char* ext : {".out", ".int", ".rej"}) {
        SCOPED_TRACE(name + ext);
        const fs::path made = dir.path() / (name + ext);
        ASSERT_TRUE(fs::exists(made));
        if (write) {
            testing::Write_File(source / (name + ext), text_of_file(made));
            continue;
        }
        ASSERT_TRUE(fs::exists(source / (name + ext))) << "no golden " << source / (name + ext);
        const auto want = lines_of_file(source / (name + ext));
        const auto got = lines_of_file(made);
        const std::size_t common = std::min(want.size(), got.size());
        for (std::size_t i = 0; i < common; ++i)
            ASSERT_EQ(got[i], want[i]) << "line " << i + 1 << " of " << name + ext;
        EXPECT_EQ(got.size(), want.size()) << "line count of " << name + ext;
        // The line ends too: the files are written with plain line feeds.
        EXPECT_EQ(text_of_file(made), text_of_file(source / (name + ext)));
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, Golden, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Golden_Case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kestrel::mergix
