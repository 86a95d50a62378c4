// SPDX-License-Identifier: GPL-3.0-or-later
// kesref run on the bundled PbSO4 job from a sibling folder of its own, in a
// folder whose path holds a blank, as a new user tries it: the rewritten
// control file names its data file from its own folder, so the job reruns
// by its code alone in its folder and by its path from the sibling folder,
// and both reruns give the same Rwp; a data file in a third folder is named
// relative to the control file and read back from either place.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "console_fixture.hpp"

namespace kestrel::console::test {
namespace {

const fs::path Examples = fs::path(KESTREL_CONSOLE_TEST_DATA) / "../../../../examples/kesref";

// kesref with its arguments in folder dir, the console in screen.txt there.
int kesref_in(const fs::path& dir, const std::string& args) {
    const std::string cmd = "cd '" + dir.string() + "' && '" KESREF_EXE "' " + args +
                            " < /dev/null > screen.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The data-file names of a control file written in the multi-pattern
// layout: the line after the writer's "!File names of data" comment.
std::string data_file_line(const fs::path& pcr) {
    const Lines lines = read_lines(pcr.string());
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].rfind("!File names of data", 0) == 0) return lines[i + 1];
    ADD_FAILURE() << "no data-file names in " << pcr;
    return {};
}

// The Rwp of the summary's last "Rp:" line ("Rp: ... Rwp: ...").
std::string rwp_of(const fs::path& sum) {
    const std::string text = read_all(sum.string());
    static const std::regex rwp(R"(Rwp:\s*([0-9.]+))");
    std::string last;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), rwp); it != std::sregex_iterator(); ++it)
        last = (*it)[1];
    EXPECT_FALSE(last.empty()) << "no Rwp in " << sum;
    return last;
}

class Kesref_Paths : public ::testing::Test {
protected:
    kestrel::testing::Scratch_Dir scratch{"kesref_paths"};
    fs::path root = scratch.path() / "my work";
    fs::path job = root / "job", other = root / "o";
    void SetUp() override {
        fs::create_directories(job);
        fs::create_directories(other);
    }
};

TEST_F(Kesref_Paths, RewrittenJobRerunsFromItsFolderAndFromASiblingWithTheSameRwp) {
    for (const char* f : {"pbso4.pcr", "pbso4.dat"}) fs::copy_file(Examples / f, job / f);
    ASSERT_EQ(kesref_in(other, "../job/pbso4 ../job/pbso4"), 0) << read_all((other / "screen.txt").string());
    // The data file lies beside the control file: its bare name.
    EXPECT_EQ(data_file_line(job / "pbso4.pcr"), "pbso4.dat");
    const std::string rewritten = read_all((job / "pbso4.pcr").string());

    // The rerun by its code alone, in its folder.
    ASSERT_EQ(kesref_in(job, "pbso4"), 0) << read_all((job / "screen.txt").string());
    const std::string rwp_here = rwp_of(job / "pbso4.sum");
    EXPECT_EQ(data_file_line(job / "pbso4.pcr"), "pbso4.dat");

    // The same start again, run from the sibling folder by its path.
    write_file((job / "pbso4.pcr").string(), rewritten);
    fs::remove(job / "pbso4.sum");
    ASSERT_EQ(kesref_in(other, "../job/pbso4"), 0) << read_all((other / "screen.txt").string());
    EXPECT_EQ(rwp_of(job / "pbso4.sum"), rwp_here);
    EXPECT_EQ(data_file_line(job / "pbso4.pcr"), "pbso4.dat");
}

TEST_F(Kesref_Paths, DataFileOfAnotherFolderIsNamedFromTheControlFilesFolder) {
    fs::create_directories(root / "data");
    fs::copy_file(Examples / "pbso4.pcr", job / "pbso4.pcr");
    fs::copy_file(Examples / "pbso4.dat", root / "data" / "pb.dat");
    ASSERT_EQ(kesref_in(other, "../job/pbso4 ../data/pb.dat"), 0) << read_all((other / "screen.txt").string());
    EXPECT_EQ(data_file_line(job / "pbso4.pcr"), "../data/pb.dat");
    const std::string rewritten = read_all((job / "pbso4.pcr").string());

    ASSERT_EQ(kesref_in(job, "pbso4"), 0) << read_all((job / "screen.txt").string());
    const std::string rwp_here = rwp_of(job / "pbso4.sum");
    EXPECT_EQ(data_file_line(job / "pbso4.pcr"), "../data/pb.dat");

    write_file((job / "pbso4.pcr").string(), rewritten);
    fs::remove(job / "pbso4.sum");
    ASSERT_EQ(kesref_in(other, "../job/pbso4"), 0) << read_all((other / "screen.txt").string());
    EXPECT_EQ(rwp_of(job / "pbso4.sum"), rwp_here);
    EXPECT_EQ(data_file_line(job / "pbso4.pcr"), "../data/pb.dat");
}

// The overall scale factor of a summary (its last " => overall scale
// factor :" line, the value before its sigma).
double scale_of(const fs::path& sum) {
    const std::string text = read_all(sum.string());
    static const std::regex scale(R"(=> overall scale factor :\s*([0-9.eE+-]+))");
    std::string last;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), scale); it != std::sregex_iterator(); ++it)
        last = (*it)[1];
    EXPECT_FALSE(last.empty()) << "no scale in " << sum;
    return last.empty() ? 0.0 : std::stod(last);
}

// A data file of x, y, sigma columns after its header lines with every
// count and sigma doubled.
void write_doubled_counts(const fs::path& from, const fs::path& to) {
    std::string out;
    for (const std::string& l : read_lines(from.string())) {
        double x = 0, y = 0, s = 0;
        char tail = 0;
        if (std::sscanf(l.c_str(), "%lf %lf %lf %c", &x, &y, &s, &tail) == 3) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "%.4f %.6f %.6f", x, 2 * y, 2 * s);
            out += buf;
        } else {
            out += l;
        }
        out += '\n';
    }
    write_file(to.string(), out);
}

// A job run by the absolute path of its control file, then its folder
// copied and the copy's data replaced by the same pattern with doubled
// counts: the copy, run by its own absolute path, refines its own data, so
// its scale is twice the first one (the background is refined too, so the
// model is the first one's times 2). A data file the control file names by
// an absolute path keeps that path through the rewrite.
TEST_F(Kesref_Paths, JobRunByAnAbsolutePathNamesItsDataFromItsFolderSoACopyReadsItsOwn) {
    for (const char* f : {"pbso4.pcr", "pbso4.dat"}) fs::copy_file(Examples / f, job / f);
    const fs::path abs_job = fs::absolute(job);
    ASSERT_EQ(kesref_in(other, "'" + (abs_job / "pbso4").string() + "'"), 0) << read_all((other / "screen.txt").string());
    EXPECT_EQ(data_file_line(job / "pbso4.pcr"), "pbso4.dat");
    const double first = scale_of(job / "pbso4.sum");

    const fs::path copy = root / "copy";
    fs::create_directories(copy);
    fs::copy_file(job / "pbso4.pcr", copy / "pbso4.pcr");
    write_doubled_counts(job / "pbso4.dat", copy / "pbso4.dat");
    ASSERT_EQ(kesref_in(other, "'" + (fs::absolute(copy) / "pbso4").string() + "'"), 0)
        << read_all((other / "screen.txt").string());
    EXPECT_NEAR(scale_of(copy / "pbso4.sum") / first, 2.0, 0.01);
    EXPECT_EQ(data_file_line(copy / "pbso4.pcr"), "pbso4.dat");

    // The user's own absolute name, in the file, is kept.
    std::string pcr = read_all((copy / "pbso4.pcr").string());
    const std::string named = "\npbso4.dat\n", absolute = (abs_job / "pbso4.dat").string();
    ASSERT_NE(pcr.find(named), std::string::npos);
    pcr.replace(pcr.find(named), named.size(), "\n" + absolute + "\n");
    write_file((copy / "pbso4.pcr").string(), pcr);
    ASSERT_EQ(kesref_in(copy, "pbso4"), 0) << read_all((copy / "screen.txt").string());
    EXPECT_EQ(data_file_line(copy / "pbso4.pcr"), absolute);
    EXPECT_NEAR(scale_of(copy / "pbso4.sum") / first, 1.0, 0.01);
}

// The first line after a line that begins with key.
std::string line_after(const fs::path& file, const std::string& key) {
    const Lines lines = read_lines(file.string());
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].rfind(key, 0) == 0) return lines[i + 1];
    ADD_FAILURE() << "no " << key << " in " << file;
    return {};
}

// The outputs of a job run from the folder above its own name the files
// they refer to from their own folder: the structure viewer's file its
// structure and density files (bare names: they lie beside it), the listing
// and summary the control and data files, the sequential results file each
// job's data file (in a sibling folder).
TEST_F(Kesref_Paths, OutputsNameOtherFilesFromTheirOwnFolder) {
    const std::string flags = "   0   0   1   1   1   0   0   0   0   3  10   0   0   0   0   0   0";
    auto with_rpa = [&](const std::string& rpa) {
        std::string pcr = read_all((Examples / "pbso4.pcr").string());
        const std::size_t at = pcr.find(flags);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos) pcr.replace(at + 44, 4, rpa);
        return pcr;
    };
    fs::create_directories(root / "data");
    fs::copy_file(Examples / "pbso4.dat", root / "data" / "pb.dat");
    write_file((job / "pbso4.pcr").string(), with_rpa("  -1"));
    ASSERT_EQ(kesref_in(root, "job/pbso4 data/pb.dat"), 0) << read_all((root / "screen.txt").string());
    EXPECT_EQ(line_after(job / "pbso4.vesta", "IMPORT_STRUCTURE"), "pbso4.cif");
    EXPECT_EQ(line_after(job / "pbso4.vesta", "IMPORT_DENSITY"), "+1.000000E+000 pbso4.pgrid");
    for (const char* f : {"pbso4.out", "pbso4.sum"}) {
        const std::string text = read_all((job / f).string());
        EXPECT_NE(text.find("\n => PCR file code: pbso4\n"), std::string::npos) << f;
        EXPECT_NE(text.find("\n => DAT file code: ../data/pb.dat "), std::string::npos) << f;
    }

    for (int k = 1; k <= 2; ++k)
        fs::copy_file(Examples / "pbso4.dat", root / "data" / ("scan" + std::to_string(k) + ".dat"));
    write_file((job / "pbso4.pcr").string(), with_rpa("  -3"));
    ASSERT_EQ(kesref_in(root, "seq job/pbso4 data/scan 1 2"), 0) << read_all((root / "screen.txt").string());
    const Lines seq = read_lines((job / "pbso4.seq").string());
    std::vector<std::string> named;
    for (const std::string& l : seq)
        if (l.rfind("NEW_REFINEMENT", 0) == 0) named.push_back(l);
    EXPECT_EQ(named, (std::vector<std::string>{"NEW_REFINEMENT       ../data/scan1", "NEW_REFINEMENT       ../data/scan2"}));
}

// The files of fixed names that a Laue job (its correction factors and the
// histogram of its wavelengths) and an annealing job (the scene of its
// search) write go beside the control file, as every other output, when
// the job is run from the folder above: nothing is written there.
TEST_F(Kesref_Paths, FixedNameOutputsGoBesideTheControlFile) {
    const fs::path fixtures = KESTREL_REFINE_FIXTURES;
    const struct {
        const char* code;
        std::vector<std::string> inputs, fixed;
    } jobs[] = {
        {"catio3_laue", {".pcr", ".int"}, {"correction_file.inf", "exp_wavelength_histogram.dat"}},
        {"anneal_ring_points", {".pcr", ".int", ".spr"}, {"simann.qsc"}},
    };
    for (const auto& j : jobs) {
        SCOPED_TRACE(j.code);
        for (const std::string& ext : j.inputs)
            fs::copy_file(fixtures / (j.code + ext), job / (j.code + ext), fs::copy_options::overwrite_existing);
        ASSERT_EQ(kesref_in(root, std::string("job/") + j.code), 0) << read_all((root / "screen.txt").string());
        for (const std::string& f : j.fixed) {
            EXPECT_TRUE(fs::exists(job / f)) << f;
            EXPECT_FALSE(fs::exists(root / f)) << f;
        }
    }
    std::vector<std::string> above;
    for (const auto& e : fs::directory_iterator(root)) above.push_back(e.path().filename().string());
    std::sort(above.begin(), above.end());
    EXPECT_EQ(above, (std::vector<std::string>{"job", "o", "screen.txt"}));
}

}  // namespace
}  // namespace kestrel::console::test
