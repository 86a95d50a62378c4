// SPDX-License-Identifier: GPL-3.0-or-later
// The detector-frame viewer's loading side as a user runs it: the headless
// program opens "Tracewell 2D", chooses the instrument S5, reads a range of
// small S5 numors written here, types a UB matrix, chooses data directories
// (a cancelled one, one with a damaged numor, one whose name marks it
// compressed, a missing one), searches numors by number, year and cycle in
// a data tree (one found compressed, expanded by a stand-in archiver), and
// reads for the powder instrument K8H after an S5 read.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace kestrel::tracewell {
namespace {

using namespace testing;

// ---- S5 numors, laid out block by block as the instrument writes them ----
// Each block: a separator line of ten letters, a line of 8-wide integers
// (the number of values and of comment lines), then the values: F reals
// five to a line in 16-wide E format, I integers ten to a line, 8 wide.

std::string sep_line(char c) { return std::string(10, c) + std::string(70, ' ') + "\n"; }

std::string i8(const std::vector<long long>& v) {
    std::string s;
    char b[32];
    for (long long x : v) {
        std::snprintf(b, sizeof b, "%8lld", x);
        s += b;
    }
    return s + "\n";
}

std::string f_block(const std::vector<double>& v) {
    std::string s = sep_line('F') + i8({static_cast<long long>(v.size()), 0});
    char b[32];
    for (std::size_t k = 0; k < v.size(); ++k) {
        std::snprintf(b, sizeof b, "%16.8E", v[k]);
        s += b;
        if (k % 5 == 4 || k + 1 == v.size()) s += "\n";
    }
    return s;
}

std::string i_block(const std::vector<long long>& v) {
    std::string s = sep_line('I') + i8({static_cast<long long>(v.size()), 0});
    char b[32];
    for (std::size_t k = 0; k < v.size(); ++k) {
        std::snprintf(b, sizeof b, "%8lld", v[k]);
        s += b;
        if (k % 10 == 9 || k + 1 == v.size()) s += "\n";
    }
    return s;
}

std::string padded(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

// An omega scan of a 32 x 32 detector: every count of frame j is j, but
// pixel 101 of peak_frame counts 500, so that frame holds the strongest
// pixel. The header announces frames frames; written holds the frames the
// file really has (fewer: a truncated numor). UB rows (0.11 0.02 0.03),
// (0.01 0.12 0.04), (0.02 0.05 0.13) (diagonally dominant, so regular: the
// viewer refuses a singular one), wavelength 1.54.
std::string s5_numor(int numor, int frames, int peak_frame, int written = -1) {
    if (written < 0) written = frames;
    constexpr int pixels = 32 * 32;
    std::string s = sep_line('R') + i8({numor, 0, 0});
    s += sep_line('A') + i8({80, 0}) + padded("S5  USER-LOCAL27-Dec-26 10:15:00", 80) + "\n";
    s += sep_line('A') + i8({80, 0}) + padded(padded("S5 numor " + std::to_string(numor), 72) + "omega", 80) + "\n";
    std::vector<double> f1(50, 0.0);
    const double ub[9] = {0.11, 0.02, 0.03, 0.01, 0.12, 0.04, 0.02, 0.05, 0.13};
    for (int k = 0; k < 9; ++k) f1[static_cast<std::size_t>(8 + k)] = ub[k];  // values 9-17
    f1[17] = 1.54;                                                             // value 18
    s += f_block(f1);
    // I1: value 2 the detector kind (2, an area detector), 4 the principal
    // angle, 5 the angles per frame, 7 the frames, 9 the angle calculation,
    // 24 the pixels.
    std::vector<long long> i1(31, 0);
    i1[1] = 2, i1[3] = 3, i1[4] = 2, i1[6] = frames, i1[8] = 1, i1[23] = pixels;
    s += i_block(i1);
    for (int j = 1; j <= written; ++j) {
        s += sep_line('S') + i8({j, 0, 0, 0, 0, 0});
        // Time (ms), monitor, counts, omega and the second angle (millidegrees).
        s += f_block({1000.0 * j, 500.0 + j, 40.0 * j, 1000.0 * (10 + j), 2000.0});
        std::vector<long long> c(pixels, j);
        if (j == peak_frame) c[100] = 500;
        s += i_block(c);
    }
    return s;
}

void write_file(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// ---- Reading the record ------------------------------------------------------

// The record lines of one user action: from the line that takes it to the
// next taken message.
struct Action {
    std::vector<std::string> lines;

    std::vector<std::string> with(const std::string& fragment) const {
        std::vector<std::string> v;
        for (const auto& l : lines)
            if (l.find(fragment) != std::string::npos) v.push_back(l);
        return v;
    }
    static std::string of(const std::string& call, int dialog, int field) {
        return "\"call\":\"" + call + "\",\"dialog\":" + std::to_string(dialog) + ",\"field\":" +
               std::to_string(field) + ",";
    }
    // The last value put by call into field (key "value", "text", "state" ...).
    std::optional<std::string> last(const std::string& call, int field, const std::string& key,
                                    int dialog = 165) const {
        const auto v = with(of(call, dialog, field));
        if (v.empty()) return std::nullopt;
        return testing::field(v.back(), key);
    }
    std::optional<long> integer(int field) const {
        const auto v = last("WDialogPutInteger", field, "value");
        return v ? std::optional<long>(std::stol(*v)) : std::nullopt;
    }
    std::optional<std::string> state(int field) const { return last("WDialogFieldState", field, "state"); }
    std::optional<std::string> indicator() const { return last("WDialogColour", 1592, "colour"); }
    std::optional<std::string> text(int field, int dialog = 165) const {
        return last("WDialogPutString", field, "text", dialog);
    }
    std::vector<std::string> boxes() const {
        std::vector<std::string> v;
        for (const auto& l : with("\"call\":\"WMessageBox\"")) v.push_back(testing::field(l, "text").value_or(""));
        return v;
    }
    std::vector<long> progress() const {
        std::vector<long> v;
        for (const auto& l : with(of("WDialogPutProgressBar", 166, 1595))) v.push_back(std::stol(*testing::field(l, "value")));
        return v;
    }
};

// The 18 fields of a shown numor.
constexpr int Numor_Fields[] = {2023, 2017, 2019, 2021, 1585, 2022, 2016, 2018, 2020,
                                2024, 1586, 1587, 1588, 1641, 1589, 1596, 1591, 1590};

class Frame_Viewer_Program : public Program_Test {
  protected:
    fs::path nfx = scratch.path() / "nfx", bin = scratch.path() / "bin", tmp = scratch.path() / "tmp";

    void SetUp() override {
        Program_Test::SetUp();
        fs::create_directories(bin);
        fs::create_directories(tmp);
        // The instrument's default directory: three numors and a note.
        write_file(nfx / "data" / "S5" / "000123", s5_numor(123, 3, 2));
        write_file(nfx / "data" / "S5" / "000125", s5_numor(125, 3, 1));
        write_file(nfx / "data" / "S5" / "000124", s5_numor(124, 4, 3));
        write_file(nfx / "data" / "S5" / "readme", "numors of the test\n");
    }

    // The program as Program_Test runs it, with the data root NFXDATA, a
    // temporary directory of the scratch directory and bin first on PATH.
    Program_Run run_viewer(const std::vector<std::string>& script) {
        return run({}, script, std::nullopt,
                   {"NFXDATA=" + nfx.string(), "TEMP=" + tmp.string(), "PATH=" + bin.string() + ":/usr/bin:/bin"});
    }

    // The record of every message the program took, in order.
    static std::vector<Action> actions(const Program_Run& r) {
        std::vector<Action> v;
        for (const auto& l : r.record) {
            if (l.find("\"call\":\"Get_Message\"") != std::string::npos && l.find("\"pending\"") == std::string::npos)
                v.push_back({});
            if (!v.empty()) v.back().lines.push_back(l);
        }
        return v;
    }
    // The action that took the message with this fragment (occurrence from 1).
    static Action action(const Program_Run& r, const std::string& fragment, int occurrence = 1) {
        for (const Action& a : actions(r))
            if (!a.lines.empty() && a.lines.front().find(fragment) != std::string::npos && --occurrence == 0) return a;
        ADD_FAILURE() << "no action " << fragment;
        return {};
    }
    static std::string button(int id, int window = 165) {
        return "\"kind\":\"button\",\"window\":" + std::to_string(window) + ",\"value1\":" + std::to_string(id) + ",";
    }
    static std::string changed(int id) { return "\"kind\":\"field\",\"window\":165,\"value1\":" + std::to_string(id) + ","; }
};

int count_in(const Program_Run& r, const std::string& fragment) {
    int n = 0;
    for (const auto& l : r.record) n += l.find(fragment) != std::string::npos;
    return n;
}

constexpr const char* Green = "0,255,0";
constexpr const char* Red = "255,0,0";

TEST_F(Frame_Viewer_Program, ReadRangeShowsFirstNumorAtItsStrongestFrameAndTakesTypedUB) {
    const Program_Run r = run_viewer({"menu 40169", "choose 1577 3", "set 1583 125", "field 1583 165",
                                      "button 1584", "tool 40189 1",
                                      "button 1654", "set 1655 1 0 0\\n0 1 0\\n0 0 1", "button 1",
                                      "button 1654", "button 2",
                                      "button 1584", "close 1", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;

    // S5: its default directory under the data root; the kit lists the
    // files in byte order (000123, 000124, 000125, readme), so "to" is
    // entry 4/2 = 2, 000124.
    const Action chosen = action(r, changed(1577));
    EXPECT_EQ(chosen.text(1579), (nfx / "data" / "S5").string() + "/");
    EXPECT_EQ(chosen.integer(1580), 123);
    EXPECT_EQ(chosen.integer(1581), 125);
    EXPECT_EQ(chosen.integer(1582), 123);
    EXPECT_EQ(chosen.integer(1583), 124);
    for (int id : {1620, 1626, 1627, 1628, 1579, 1578, 1582, 1583, 1584}) EXPECT_EQ(chosen.state(id), "enabled") << id;
    EXPECT_TRUE(chosen.boxes().empty());

    // A change of the range: red, Read enabled, the numor fields off.
    const Action range = action(r, changed(1583));
    EXPECT_EQ(range.indicator(), Red);
    EXPECT_EQ(range.state(1584), "enabled");
    for (int id : Numor_Fields) EXPECT_EQ(range.state(id), "disabled") << id;

    // The read: three numors behind the progress bar, green, numor 123 (the
    // first listed) at frame 2, which holds its 500 counts.
    const Action read = action(r, button(1584));
    EXPECT_TRUE(read.boxes().empty());
    EXPECT_EQ(read.progress(), (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(read.indicator(), Green);
    EXPECT_EQ(read.last("WDialogRangeInteger", 1585, "min"), "123");
    EXPECT_EQ(read.last("WDialogRangeInteger", 1585, "max"), "125");
    EXPECT_EQ(read.integer(1585), 123);
    EXPECT_EQ(read.last("WDialogRangeInteger", 1586, "max"), "3");
    EXPECT_EQ(read.integer(1586), 2);
    for (int id : {2023, 2017, 2022, 2016}) EXPECT_EQ(read.state(id), "disabled") << id;
    for (int id : {2019, 2021, 2018, 2020, 2024, 1585, 1586, 1587, 1588, 1641, 1589, 1596, 1591, 1590, 1648, 1653, 1654})
        EXPECT_EQ(read.state(id), "enabled") << id;
    EXPECT_EQ(read.with("\"call\":\"WDialogUnload\",\"dialog\":166").size(), 1u);
    for (int id : {40189, 40183, 40186})
        EXPECT_EQ(read.with("\"item\":" + std::to_string(id) + ",\"kind\":\"checked\",\"value\":\"checked\"").size(), 1u);
    for (int id : {40190, 40181, 40182, 40185, 40184, 40187})
        EXPECT_EQ(read.with("\"item\":" + std::to_string(id) + ",\"kind\":\"checked\",\"value\":\"unchecked\"").size(), 1u);
    // "tool 40189 1" was taken: the tool bar is on the viewer's window.
    EXPECT_TRUE(r.has("\"kind\":\"menu\",\"window\":1,\"value1\":40189"));

    // The UB dialog first shows the numor's matrix, rows of F10.6 joined by
    // a line feed; after the identity typed, the identity.
    const Action ub1 = action(r, button(1654));
    EXPECT_EQ(ub1.text(1655, 181),
              "  0.110000  0.020000  0.030000\\n  0.010000  0.120000  0.040000\\n  0.020000  0.050000  0.130000");
    EXPECT_TRUE(ub1.boxes().empty());
    const Action ub2 = action(r, button(1654), 2);
    EXPECT_EQ(ub2.text(1655, 181),
              "  1.000000  0.000000  0.000000\\n  0.000000  1.000000  0.000000\\n  0.000000  0.000000  1.000000");

    // Read again without a new scan: the listing went with the first read,
    // nothing is read, nothing is shown.
    const Action again = action(r, button(1584), 2);
    EXPECT_TRUE(again.progress().empty());
    EXPECT_EQ(again.indicator(), Green);
    EXPECT_FALSE(again.integer(1585).has_value());
    EXPECT_TRUE(again.boxes().empty());
    EXPECT_EQ(r.boxes().back(), " Leaving 2D mode");
}

TEST_F(Frame_Viewer_Program, SpacesAfterARangeChange) {
    const Program_Run r = run_viewer({"menu 40169", "choose 1577 3", "set 1583 125", "field 1583 165",
                                      "button 1584", "set 1583 124", "field 1583 165",
                                      "choose 1648 2", "choose 1648 1", "close 1", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const Action range = action(r, changed(1583), 2);
    EXPECT_EQ(range.indicator(), Red);
    for (int id : Numor_Fields) EXPECT_EQ(range.state(id), "disabled") << id;

    // Reciprocal space: the volume of the numor read (its size is the
    // volume's own affair), slice 1, the view fields on, numor navigation off.
    const Action reciprocal = action(r, changed(1648), 1);
    EXPECT_TRUE(reciprocal.integer(1596).has_value());
    EXPECT_EQ(reciprocal.integer(1586), 1);
    for (int id : {1649, 1650, 1651, 1652, 1653, 1579, 1578}) EXPECT_EQ(reciprocal.state(id), "enabled") << id;
    for (int id : {2023, 2017, 2019, 2021}) EXPECT_EQ(reciprocal.state(id), "disabled") << id;

    // Detector space again: the navigation buttons back, the view fields
    // off but "Projection", and neither the numor, the frame nor the header
    // fields, which wait for the next read; the map is drawn.
    const Action detector = action(r, changed(1648), 2);
    for (int id : {2023, 2017, 2019, 2021, 2024, 2022, 2018, 2020, 1653})
        EXPECT_EQ(detector.state(id), "enabled") << id;
    for (int id : {1649, 1650, 1651, 1652}) EXPECT_EQ(detector.state(id), "disabled") << id;
    for (int id : {1585, 1586, 1587, 1588, 1641, 1589, 1596, 1591, 1590})
        EXPECT_FALSE(detector.state(id).has_value()) << id;
    EXPECT_FALSE(detector.with("\"kind\":\"bitmap\"").empty());
}

TEST_F(Frame_Viewer_Program, DataDirectoriesDamagedCancelledEmptyCompressedMissing) {
    const fs::path frames = scratch.path() / "frames", packed = scratch.path() / "packed.Z",
                   missing = scratch.path() / "missing";
    write_file(frames / "000010", s5_numor(10, 2, 1));
    write_file(frames / "000011", s5_numor(11, 3, 1, 2));  // three frames announced, two written
    write_file(frames / "000012", s5_numor(12, 2, 2));
    write_file(packed / "000020", s5_numor(20, 2, 1));
    const Program_Run r = run_viewer({"menu 40169", "choose 1577 3",
                                      "button 1578", "dir " + frames.string(), "set 1583 12", "field 1583 165",
                                      "button 1584",
                                      "button 1578", "dir cancel",
                                      "set 1582 12", "set 1583 10", "button 1584",
                                      "button 1578", "dir " + packed.string(), "button 1584",
                                      "button 1578", "dir " + missing.string(), "button 1584",
                                      "close 1", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;

    // The directory chosen: its numors 10 to 12, "to" entry 3/2 = 1.
    const Action dir = action(r, button(1578));
    EXPECT_EQ(dir.text(1579), frames.string() + "/");
    EXPECT_EQ(dir.integer(1580), 10);
    EXPECT_EQ(dir.integer(1581), 12);
    EXPECT_EQ(dir.integer(1583), 10);

    // 000010 reads, 000011 stops the read with the reader's message: one
    // record kept, nothing shown, the numor fields off and the light red.
    // Its lines: header R 2 + A 3 + A 3 + F 2+10 + I 2+4 = 26, each frame
    // S 2 + F 2+1 + I 2+103 (1024 counts, ten a line) = 110; 26 + 2 x 110.
    const Action damaged = action(r, button(1584));
    EXPECT_EQ(damaged.boxes(), (std::vector<std::string>{" Numor 000011: N_Pixels 1024, N_Angles 2, N_Frames 3 "
                                                          "exceed what its 246 lines can hold"}));
    EXPECT_EQ(damaged.progress(), (std::vector<long>{1, 2}));
    EXPECT_EQ(damaged.indicator(), Red);
    for (int id : Numor_Fields) EXPECT_EQ(damaged.state(id), "disabled") << id;
    EXPECT_FALSE(damaged.integer(1585).has_value());
    EXPECT_EQ(damaged.last("WDialogRangeInteger", 1585, "max"), "12");

    // A cancelled selector changes nothing.
    const Action cancelled = action(r, button(1578), 2);
    EXPECT_FALSE(cancelled.text(1579).has_value());
    EXPECT_TRUE(cancelled.with("WDialogPutInteger").empty());

    // From 12 to 10: nothing to read, the records stay.
    const Action empty = action(r, button(1584), 2);
    EXPECT_EQ(empty.boxes(), (std::vector<std::string>{"No Numors for allocating are present!!!"}));
    EXPECT_TRUE(empty.with("\"call\":\"WDialogLoad\",\"dialog\":166").empty());

    // A directory named like a compressed file: the reader refuses its numors.
    const Action compressed = action(r, button(1584), 3);
    EXPECT_EQ(compressed.boxes(),
              (std::vector<std::string>{" Numor file is compressed. Please uncompress the numor before to use this routine"}));
    EXPECT_EQ(compressed.indicator(), Red);

    // A directory that does not exist: the module's message, the field blank.
    const Action gone = action(r, button(1578), 4);
    EXPECT_EQ(gone.boxes(), (std::vector<std::string>{"The INSTRM directory: '" + missing.string() + "/' doesn't exist"}));
    EXPECT_EQ(gone.text(1579), "");
    // The listing of the directory before went with it: Read reads nothing.
    const Action after_gone = action(r, button(1584), 4);
    EXPECT_TRUE(after_gone.progress().empty());
    EXPECT_TRUE(after_gone.boxes().empty());
}

TEST_F(Frame_Viewer_Program, SearchByNumorYearAndCycle) {
    // The numor in the current data, in cycle 3 of 2008 ("083") and of 2000
    // ("003"); 000126 only compressed, in cycle 3 of 1990, which the walk
    // back from the current year reaches.
    for (const char* cycle : {"data", "083", "003"}) write_file(nfx / cycle / "s5" / "s5_0" / "000123", s5_numor(123, 2, 2));
    write_file(tmp / "000126", s5_numor(126, 2, 1));
    fs::create_directories(nfx / "903" / "s5" / "s5_0");
    ASSERT_EQ(std::system(("gzip -c '" + (tmp / "000126").string() + "' > '" +
                           (nfx / "903" / "s5" / "s5_0" / "000126.Z").string() + "'")
                              .c_str()),
              0);
    fs::remove(tmp / "000126");
    // The archiver: the suite's stand-in, which expands with gzip.
    fs::create_symlink(fs::path(KESTREL_SOURCE_DIR) / "tools" / "instrument" / "fake_7z", bin / "7z");

    // Year items: "----", then 1973 (item 2) ..., 2000 item 29, 2008 item 37.
    const Program_Run r = run_viewer({"menu 40169", "choose 1577 3", "set 1620 123",
                                      "button 1628",                                   // 1: no year, no cycle
                                      "choose 1626 37", "button 1628",                 // 2: year without cycle
                                      "choose 1627 3", "button 1628",                  // 3: 2008, cycle 3
                                      "choose 1626 29", "button 1628",                 // 4: 2000, cycle 3
                                      "choose 1626 1", "button 1628",                  // 5: cycle without year
                                      "choose 1627 8", "set 1620 999", "button 1628",  // 6: not found
                                      "set 1620 126", "button 1628",                   // 7: compressed
                                      "button 1584", "close 1", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string s5_0 = "/s5/s5_0/";

    const Action plain = action(r, button(1628), 1);
    EXPECT_TRUE(plain.boxes().empty());
    EXPECT_EQ(plain.text(1579), (nfx / "data").string() + s5_0);
    EXPECT_EQ(plain.integer(1582), 123);
    EXPECT_EQ(plain.integer(1583), 123);

    const std::string choose_both = "Please, Select a Year and the Reactor cycle on the respective list!!";
    const Action year_only = action(r, button(1628), 2);
    EXPECT_EQ(year_only.boxes(), (std::vector<std::string>{choose_both}));
    EXPECT_FALSE(year_only.text(1579).has_value());

    const Action y2008 = action(r, button(1628), 3);
    EXPECT_TRUE(y2008.boxes().empty());
    EXPECT_EQ(y2008.text(1579), (nfx / "083").string() + s5_0);

    // The year 2000 is passed as year 0 with its cycle: cycle directory "003".
    const Action y2000 = action(r, button(1628), 4);
    EXPECT_TRUE(y2000.boxes().empty());
    EXPECT_EQ(y2000.text(1579), (nfx / "003").string() + s5_0);

    EXPECT_EQ(action(r, button(1628), 5).boxes(), (std::vector<std::string>{choose_both}));

    const Action not_found = action(r, button(1628), 6);
    EXPECT_EQ(not_found.boxes(), (std::vector<std::string>{"Given Numor not found! Please check it!"}));
    EXPECT_EQ(not_found.integer(1620), 1);
    EXPECT_EQ(not_found.last("WDialogPutOption", 1626, "option"), "1");
    EXPECT_EQ(not_found.last("WDialogPutOption", 1627, "option"), "8");

    // Found compressed: said so; the data directory stays the 2000 one.
    const Action packed = action(r, button(1628), 7);
    EXPECT_EQ(packed.boxes(),
              (std::vector<std::string>{" Numor file is compressed. Please uncompress the numor before to use this routine"}));
    EXPECT_FALSE(packed.text(1579).has_value());

    // "Read" then reads exactly the numor searched last.
    const Action read = action(r, button(1584));
    EXPECT_TRUE(read.boxes().empty());
    EXPECT_EQ(read.progress(), (std::vector<long>{1}));
    EXPECT_EQ(read.integer(1585), 123);
    EXPECT_EQ(read.integer(1586), 2);
}

TEST_F(Frame_Viewer_Program, PowderInstrumentAfterAReadAndInstrumentSettings) {
    write_file(nfx / "data" / "K8H" / "000050", s5_numor(50, 2, 1));
    write_file(nfx / "data" / "K8H" / "000051", s5_numor(51, 2, 1));
    const fs::path ins = scratch.path() / "d19.ins";
    write_file(ins, "INFO  Test instrument\nname D19\nDIM_XY 64 64 4 3\n");
    const fs::path no_file = scratch.path() / "none.ins";
    const Program_Run r = run_viewer({"menu 40169", "choose 1577 3", "set 1583 125", "field 1583 165",
                                      "button 1584",
                                      "choose 1577 2", "set 1583 51", "field 1583 165", "button 1584",
                                      "button 1654", "button 2",
                                      "check 1656 1", "field 1656 165",
                                      "button 1658", "file cancel",
                                      "button 1658", "file " + no_file.string(),
                                      "button 1658", "file " + ins.string(),
                                      "choose 1577 3", "close 1", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(action(r, button(1584), 1).indicator(), Green);

    // K8H: its directory, 50 and 51; the single-crystal reader refuses it.
    const Action k8h = action(r, changed(1577), 2);
    EXPECT_EQ(k8h.text(1579), (nfx / "data" / "K8H").string() + "/");
    EXPECT_EQ(k8h.integer(1580), 50);
    const Action refused = action(r, button(1584), 2);
    EXPECT_EQ(refused.boxes(), (std::vector<std::string>{" Not Implemented for the SXTAL Instrument name: K8H"}));
    EXPECT_EQ(refused.progress(), (std::vector<long>{1}));
    EXPECT_EQ(refused.indicator(), Red);
    for (int id : Numor_Fields) EXPECT_EQ(refused.state(id), "disabled") << id;
    // No record of the S5 read stands behind the viewer: the UB dialog has
    // no numor's matrix to show.
    EXPECT_EQ(action(r, button(1654)).text(1655, 181), "");

    const Action settings = action(r, changed(1656));
    EXPECT_EQ(settings.state(1657), "enabled");
    EXPECT_EQ(settings.state(1658), "enabled");
    EXPECT_FALSE(action(r, button(1658), 1).text(1657).has_value());
    const Action no_ins = action(r, button(1658), 2);
    ASSERT_EQ(no_ins.boxes().size(), 1u);
    EXPECT_NE(no_ins.boxes()[0].find("Error opening the file: " + no_file.string()), std::string::npos)
        << no_ins.boxes()[0];
    EXPECT_FALSE(no_ins.text(1657).has_value());
    const Action read_ins = action(r, button(1658), 3);
    EXPECT_TRUE(read_ins.boxes().empty());
    EXPECT_EQ(read_ins.text(1657), ins.string());

    // With the settings loaded the list's S5 is the file's D19, whose
    // default directory does not exist.
    const Action d19 = action(r, changed(1577), 3);
    EXPECT_EQ(d19.boxes(), (std::vector<std::string>{"The INSTRM directory: '" + (nfx / "data" / "D19").string() +
                                                     "/' doesn't exist An instrument file should be given!"}));
    EXPECT_EQ(d19.text(1579), "");
    EXPECT_TRUE(d19.with("WDialogPutInteger").empty());
}

// What a user does after a read: the next numor, a frame further, the sum
// of all frames, a cross section drawn across the spot, the pointer's
// read-out, a zoom, the reciprocal-space view, and back to the main window.
TEST_F(Frame_Viewer_Program, BrowseCutZoomAndReciprocalSpaceAfterARead) {
    // The frame pane is the split's drawing pane (104: the main window's
    // canvas took 101 and 102, the split 103 and 104); the cross-section
    // window is child 2.
    const auto r = run_viewer({"menu 40169", "choose 1577 3", "set 1583 125", "field 1583 165", "button 1584",
                               "button 2019", "button 2018", "button 1653", "tool 40181 1",
                               "press 104 1 0.35 0.35", "move 104 0.5 0.5", "release 104 1 0.65 0.65",
                               "move 104 0.5 0.5", "tool 40181 1", "press 104 1 0.3 0.3", "release 104 1 0.6 0.6",
                               "choose 1648 2", "close 1", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(count_in(r, "\"call\":\"Window_Split_Dialog\",\"window\":1,\"dialog\":165,\"panel\":103,\"pane\":104"), 1);

    // Next numor: 124, shown at frame 3 which holds its strongest pixel.
    const Action next = action(r, button(2019));
    EXPECT_EQ(next.integer(1585), 124);
    EXPECT_EQ(next.integer(1586), 3);
    EXPECT_EQ(action(r, button(2018)).integer(1586), 4);
    // The sum of the frames, titled so.
    EXPECT_FALSE(action(r, button(1653)).with("\"text\":\"2D contour plot of projection for all frames\"").empty());

    // The cut line opens the 220 x 280 cross-section window and draws the
    // cut there; the pointer over the map reads position and intensity.
    const Action cut = action(r, "\"kind\":\"release\",\"window\":104");
    EXPECT_FALSE(cut.with("\"call\":\"WindowOpenChild\",\"window\":2,\"title\"").empty());
    EXPECT_FALSE(cut.with("\"width\":220,\"height\":280").empty());
    const Action over = action(r, "\"kind\":\"move\",\"window\":104", 2);
    auto part = [&](int k) {
        const auto v = over.with("\"call\":\"Child_Out_Status_Bar\",\"window\":1,\"part\":" + std::to_string(k) + ",");
        return v.empty() ? std::string() : testing::field(v.back(), "text").value_or("");
    };
    // The middle of the pane is the middle of the 32 x 32 map, 16.5 both
    // ways (F10.4); cell (17, 17) of the sum of numor 124's four frames,
    // whose counts are 1, 2, 3 and 4 there: 10 (F10.2).
    EXPECT_EQ(part(3), " X=    16.5000");
    EXPECT_EQ(part(4), " Y=    16.5000");
    EXPECT_EQ(part(2), " Int=      10.00");
    EXPECT_EQ(part(1).rfind(" Last (h,k,l)-real :", 0), 0u) << part(1);
    // Leaving cross-section mode closes its window.
    EXPECT_FALSE(action(r, "\"kind\":\"menu\",\"window\":1,\"value1\":40181", 2)
                     .with("\"call\":\"WindowCloseChild\",\"window\":2")
                     .empty());

    // A zoom drag from 0.3 to 0.6 of the pane both ways: the map's
    // presentation area spans 0.15 .. 0.85 of the pane (180 .. 1020 of the
    // 1200 units) over pixels 1 .. 32, so the new limits are
    // 1 + (0.3 - 0.15) / 0.7 * 31 = 7.64286 and 1 + 0.45 / 0.7 * 31 = 20.9286,
    // and the map's frame is drawn there.
    const auto frame = action(r, "\"kind\":\"release\",\"window\":104", 2).with("\"tag\":\"pg_frame\"");
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_NE(frame[0].find("\"first\":[7.64286,7.64286],\"last\":[20.9286,20.9286]"), std::string::npos) << frame[0];

    // The reciprocal-space view of the numors read is built and drawn.
    const Action recip = action(r, changed(1648));
    EXPECT_TRUE(recip.boxes().empty());
    EXPECT_FALSE(recip.with("Reciprocal Space contour plot cut at qL:").empty());

    // Leaving: once, back to the main window's empty mode.
    EXPECT_EQ(count_in(r, "\" Leaving 2D mode\""), 1);
}

}  // namespace
}  // namespace kestrel::tracewell
