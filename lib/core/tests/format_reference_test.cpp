// SPDX-License-Identifier: GPL-3.0-or-later
// Checks every row of tests/data/format_reference.txt (written by gfortran
// through tools/make_format_reference.sh) against the format layer.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"

using namespace kestrel::core;

namespace {

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> f;
    std::size_t start = 0;
    for (;;) {
        std::size_t bar = line.find('|', start);
        f.push_back(line.substr(start, bar - start));
        if (bar == std::string::npos) return f;
        start = bar + 1;
    }
}

// "[text]" -> "text"
std::string unbracket(const std::string& s) {
    EXPECT_TRUE(s.size() >= 2 && s.front() == '[' && s.back() == ']') << s;
    return s.size() >= 2 ? s.substr(1, s.size() - 2) : s;
}

double to_double(const std::string& s) {
    if (s == "NaN") return std::nan("");
    if (s == "Infinity") return INFINITY;
    if (s == "-Infinity") return -INFINITY;
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    EXPECT_EQ(r.ec, std::errc()) << s;
    return v;
}

long long to_int(const std::string& s) { return std::stoll(s); }

// Same bits, or both NaN: the table pins exact conversions.
bool same_real(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

std::vector<std::string> load() {
    std::ifstream in(std::string(KESTREL_CORE_TEST_DATA) + "/format_reference.txt");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

void check_write(const std::vector<std::string>& f) {
    ASSERT_EQ(f.size(), 5u);
    Format fmt("(" + f[1] + ")");
    ASSERT_TRUE(fmt.valid()) << fmt.error();
    std::vector<Fmt_Value> v;
    if (f[2] == "i") v.emplace_back(to_int(f[3]));
    else if (f[2] == "d") v.emplace_back(to_double(f[3]));
    std::string text;
    if (f[2] == "a") {
        text = unbracket(f[3]);
        v.emplace_back(std::string_view(text));
    }
    std::vector<std::string> recs;
    std::string err;
    ASSERT_TRUE(format_write(fmt, v, recs, &err)) << err;
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0], unbracket(f[4]));
}

// A write the run time refuses: false, with the run time's message.
void check_refused(const std::vector<std::string>& f) {
    ASSERT_EQ(f.size(), 6u);
    ASSERT_EQ(f[2], "d");
    Format fmt("(" + f[1] + ")");
    ASSERT_TRUE(fmt.valid()) << fmt.error();
    const std::vector<Fmt_Value> v{to_double(f[3])};
    std::vector<std::string> recs;
    std::string err;
    EXPECT_FALSE(format_write(fmt, v, recs, &err));
    EXPECT_EQ(err, unbracket(f[5]));
}

void check_records(const std::vector<std::string>& f) {
    ASSERT_EQ(f.size(), 4u);
    Format fmt(f[1]);
    ASSERT_TRUE(fmt.valid()) << fmt.error();
    std::vector<Fmt_Value> v;
    for (long long i = 1; i <= to_int(f[2]); ++i) v.emplace_back(i);
    std::vector<std::string> want;
    std::size_t start = 0;
    for (;;) {
        std::size_t sep = f[3].find("]\\[", start);
        want.push_back(f[3].substr(start + 1, (sep == std::string::npos ? f[3].size() - 1 : sep) - start - 1));
        if (sep == std::string::npos) break;
        start = sep + 2;
    }
    std::vector<std::string> recs;
    std::string err;
    ASSERT_TRUE(format_write(fmt, v, recs, &err)) << err;
    ASSERT_EQ(recs.size(), want.size());
    // The run time's internal records are blank-padded: compare trimmed.
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(std::string(trim_right(recs[i])), want[i]) << "record " << i;
}

void check_list_out(const std::vector<std::string>& f) {
    ASSERT_EQ(f.size(), 4u);
    std::string out;
    if (f[1] == "r") put_list_real(out, static_cast<float>(to_double(f[2])));
    else if (f[1] == "d") put_list_double(out, to_double(f[2]));
    else put_list_int(out, to_int(f[2]));
    EXPECT_EQ(out, unbracket(f[3]));
}

// Where the layer departs from the run time: a number written in digits
// that the run time reads as an infinity (beyond the target's range) is
// refused with status 5011 and the target left as it was, so that no reader
// takes an infinity from a finite-looking number. The texts Inf and NaN
// still read as the run time reads them.
bool refused_as_overflow(const std::string& text, const std::string& status, const std::string& value) {
    const bool infinite = value == "Infinity" || value == "-Infinity";
    const bool literal = text.find_first_of("iInN") != std::string::npos;
    return status == "0" && infinite && !literal;
}

// The second departure: a real field that holds characters but no mantissa
// digit ("-", ".", "e5", "-D+98") is refused with status 5010, the target
// left as it was, where the run time reads it as zero; a blank field still
// reads 0.
bool refused_without_digit(const std::string& kind, const std::string& text, const std::string& status) {
    if (status != "0" || (kind != "d" && kind != "r")) return false;
    std::string s;
    for (char c : text)
        if (c != ' ') s += c;
    if (s.empty() || s.find_first_of("iInN") != std::string::npos) return false;
    std::size_t i = s[0] == '+' || s[0] == '-' ? 1 : 0;
    for (; i < s.size() && (is_digit(s[i]) || s[i] == '.'); ++i)
        if (is_digit(s[i])) return false;
    return true;
}

// A read row: f[kind], the text, the status and the value; read_fn reads.
template <class Read>
void check_read(const std::string& kind, const std::string& text, std::string status, std::string value,
                Read read_fn) {
    if (refused_without_digit(kind, text, status)) {
        status = std::to_string(fmt_status_value);
        value = "-999";
    }
    if (refused_as_overflow(text, status, value)) {
        status = std::to_string(fmt_status_overflow);
        value = "-999";
    }
    int want = static_cast<int>(to_int(status));
    if (kind == "i") {
        int v = -999;
        EXPECT_EQ(read_fn(Fmt_Target(&v)), want);
        EXPECT_EQ(v, to_int(value));
    } else if (kind == "d") {
        double v = -999;
        EXPECT_EQ(read_fn(Fmt_Target(&v)), want);
        EXPECT_TRUE(same_real(v, to_double(value))) << v;
    } else if (kind == "r") {
        float v = -999;
        EXPECT_EQ(read_fn(Fmt_Target(&v)), want);
        EXPECT_TRUE(same_real(v, to_double(value))) << v;
    } else {
        ASSERT_EQ(kind[0], 'a');
        std::string v = fixed("#", static_cast<std::size_t>(std::stoi(kind.substr(1))));
        EXPECT_EQ(read_fn(Fmt_Target(&v)), want);
        EXPECT_EQ(v, unbracket(value));
    }
}

}  // namespace

TEST(FormatReference, EveryRowMatchesGfortran) {
    std::vector<std::string> lines = load();
    ASSERT_GT(lines.size(), 150u) << "reference table missing or short";
    int counts[6] = {};
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        std::vector<std::string> f = split(line);
        const std::string& k = f[0];
        if (k == "W") {
            check_write(f);
            ++counts[0];
        } else if (k == "X") {
            check_refused(f);
            ++counts[5];
        } else if (k == "M") {
            check_records(f);
            ++counts[1];
        } else if (k == "O") {
            check_list_out(f);
            ++counts[2];
        } else if (k == "R") {
            ASSERT_EQ(f.size(), 6u);
            Format fmt("(" + f[1] + ")");
            ASSERT_TRUE(fmt.valid()) << fmt.error();
            std::string rec = unbracket(f[3]);
            check_read(f[2], rec, f[4], f[5], [&](Fmt_Target t) { return format_read(rec, fmt, std::span(&t, 1)); });
            ++counts[3];
        } else if (k == "L") {
            ASSERT_EQ(f.size(), 5u);
            std::string text = unbracket(f[2]);
            check_read(f[1], text, f[3], f[4], [&](Fmt_Target t) { return list_read(text, std::span(&t, 1)); });
            ++counts[4];
        } else {
            ADD_FAILURE() << "unknown row kind";
        }
    }
    // Every kind of row is present: a truncated table does not pass silently.
    for (int c : counts) EXPECT_GT(c, 0);
}
