// SPDX-License-Identifier: GPL-3.0-or-later
// The golden merged files of data/golden (one per layout, written by the
// mergix program itself, see golden_tests.cpp) loaded by the refinement
// engine's integrated-intensity reader: every reflection record must come
// back with the indices, vector number, intensity, sigma and code that the
// record holds. The expected values are taken from the golden records by a
// plain split on blanks, not by the engine's fixed-column reader.
//
// The powder-type file has no format line (its second line names the
// refinement's powder-type job instead): it is a reflection list for that
// job, not an integrated-intensity file, and is not loaded here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/core/math3d.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "engine_reader_fixture.hpp"

namespace kestrel::mergix {
namespace {

namespace fs = std::filesystem;
using core::Vec3;

using test::Engine_Reader;

struct Golden_File {
    const char* name;
    const char* group;
    int header_lines;  // lines before the first reflection record
    std::vector<Vec3<float>> kvectors;
    float lambda;
    int itypd, ipow;
};

// The header lines: title, format, wavelength line (flipping ratios: a
// comment line before it), then with vectors the count and one line each.
const Golden_File files[] = {
    {"plain", "P 1 21/c 1", 3, {}, 1.0f, 0, 0},
    {"kvec", "P m m m", 6, {{0.0f, 0.0f, 0.25f}, {0.0f, 0.0f, -0.25f}}, 1.0f, 0, 0},
    {"domains", "P m -3 m", 5, {{0.5f, 0.0f, 0.0f}}, 1.0f, 0, 0},
    {"flipping", "P 1", 4, {}, 0.84f, 2, 0},
    {"sxd", "P m m m", 3, {}, 0.0f, 0, 0},
    {"twinned", "P m m m", 3, {}, 1.2f, 0, 1},
};

// Test listings show the file by its case name.
void PrintTo(const Golden_File& g, std::ostream* os) { *os << g.name; }

struct Record {
    int h, k, l, iv;
    float value, sigma;
    int cod;
};

// The records of a golden file: every line after the header that is not a
// comment, split on blanks: h k l [iv] value sigma code ...
std::vector<Record> records_of(const fs::path& p, int header_lines, bool vectors) {
    std::ifstream in(p);
    std::vector<Record> out;
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        if (++n <= header_lines || line.empty() || line[0] == '#' || line[0] == '!') continue;
        std::istringstream s(line);
        Record r{};
        s >> r.h >> r.k >> r.l;
        if (vectors) s >> r.iv;
        s >> r.value >> r.sigma >> r.cod;
        EXPECT_FALSE(s.fail()) << p << " line " << n << ": " << line;
        out.push_back(r);
    }
    return out;
}

class Golden_Peer : public ::testing::TestWithParam<Golden_File> {};

TEST_P(Golden_Peer, TheEngineReadsEveryRecord) {
    const Golden_File& g = GetParam();
    const fs::path file = fs::path(MERGIX_TEST_DATA) / "golden" / g.name / (std::string(g.name) + ".int");
    ASSERT_TRUE(fs::exists(file)) << file;
    const bool vectors = !g.kvectors.empty();
    const auto want = records_of(file, g.header_lines, vectors);
    ASSERT_FALSE(want.empty());

    Engine_Reader e(g.group, g.kvectors, {4.0f, 5.0f, 6.0f});
    ASSERT_TRUE(e.read(file)) << e.said();
    EXPECT_FLOAT_EQ(e.header().Lambda, g.lambda);
    EXPECT_EQ(e.header().itypd, g.itypd);
    EXPECT_EQ(e.header().ipow, g.ipow);
    ASSERT_EQ(e.count(), static_cast<int>(want.size())) << e.said();
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i + 1));
        const Record& w = want[i];
        const int n = static_cast<int>(i);
        EXPECT_EQ(e.code(n).h, w.h);
        EXPECT_EQ(e.code(n).k, w.k);
        EXPECT_EQ(e.code(n).l, w.l);
        EXPECT_EQ(e.ivk(n), w.iv);
        EXPECT_FLOAT_EQ(e.fobs(n), w.value);
        // The reader's floor of a sigma of 0 (a twin contribution line):
        // 2, or 0.001 in a file with propagation vectors.
        EXPECT_FLOAT_EQ(e.sigm(n), w.sigma < 1.0e-8f ? (vectors ? 0.001f : 2.0f) : w.sigma);
        EXPECT_EQ(e.icod(n), w.cod);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, Golden_Peer, ::testing::ValuesIn(files),
                         [](const ::testing::TestParamInfo<Golden_File>& i) { return std::string(i.param.name); });

// An SXD file with propagation vectors: the SXD header without its own
// vector table, then the star of k, then the records.
const Golden_File sxd_with_vectors[] = {
    {"sxd_kvec", "P m m m", 6, {{0.0f, 0.0f, 0.25f}, {0.0f, 0.0f, -0.25f}}, 0.0f, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(SxdWithVectors, Golden_Peer, ::testing::ValuesIn(sxd_with_vectors),
                         [](const ::testing::TestParamInfo<Golden_File>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kestrel::mergix
