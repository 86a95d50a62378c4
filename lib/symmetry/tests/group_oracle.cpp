// SPDX-License-Identifier: GPL-3.0-or-later
#include "group_oracle.hpp"

#include "kestrel/core/fixed_text.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>  // for std::gcd
#include <set>
#include <sstream>

namespace kestrel::symmetry::oracle {
namespace {

// Parses symmetry operators written as coordinate triplets into integer matrices with translations
// counted in 24ths, and multiplies, closes and prints them without rounding. Text goes from a list
// through single triplets to single components, and an unreadable component fails the whole list.
// Parsing, composing and conversion from floats all reduce translations to 0..23, so equal
// operators compare equal member by member. The closure relies on this to notice when a product is
// already known. The file loader uses the same parser and reports its failures through an error
// string.
int mod24(long long v) noexcept {
    // The remainder keeps the sign of v: -6 gives -6, then 18, so -1/4 and 3/4 become one value.
    long long m = v % 24;
    return static_cast<int>(m < 0 ? m + 24 : m);
}

// Reads up to 6 decimal digits at text[pos]; more digits are rejected so no
// overflow is possible.
std::optional<int> read_digits(std::string_view text, std::size_t& pos) {
    std::size_t start = pos;
    int value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        if (pos - start >= 6) return std::nullopt;
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    // No digit at all is a failure rather than zero, which is how "1/" gets rejected.
    if (pos == start) return std::nullopt;
    return value;
}

// One component: fills row (3 coefficients) and the translation in 24ths.
bool parse_component(std::string_view text, int* row, int& t24) {
    std::string s;
    // Blanks go first, so "- x + 1 / 2" reads as "-x+1/2".
    for (char c : text)
        if (c != ' ' && c != '\t') s.push_back(c);
    if (s.empty()) return false;
    row[0] = row[1] = row[2] = 0;
    long long trans = 0;
    std::size_t pos = 0;
    bool first = true;
    // One term per pass. For "-x+1/2" the first pass sets row[0] to -1 and the second adds 1 * (24
    // / 2) = 12 to trans.
    while (pos < s.size()) {
        int sign = 1;
        if (s[pos] == '+' || s[pos] == '-') {
            sign = s[pos] == '-' ? -1 : 1;
            ++pos;
        } else if (!first) {
            return false;  // terms after the first need a sign
        }
        first = false;
        // A sign with nothing after it, as in "x+", is rejected.
        if (pos >= s.size()) return false;
        std::optional<int> number;
        if (s[pos] >= '0' && s[pos] <= '9') {
            number = read_digits(s, pos);
            if (!number) return false;
        }
        if (pos < s.size() && s[pos] == '*') {
            if (!number) return false;
            ++pos;
        }
        if (pos < s.size() && (s[pos] == 'x' || s[pos] == 'y' || s[pos] == 'z' || s[pos] == 'X' ||
                               s[pos] == 'Y' || s[pos] == 'Z')) {
            // Setting bit 0x20 lowers an ASCII capital, so X, Y, Z and x, y, z give 0, 1, 2.
            int axis = (s[pos] | 0x20) - 'x';
            ++pos;
            // Repeated letters add up, so "x+x" gives a coefficient of 2; a bare letter counts as
            // 1.
            row[axis] += sign * number.value_or(1);
            // Checked after every term, so the sum stays far inside int however many terms follow.
            if (row[axis] > 1000 || row[axis] < -1000) return false;
            continue;
        }
        if (!number) return false;
        if (pos < s.size() && s[pos] == '/') {
            ++pos;
            std::optional<int> den = read_digits(s, pos);
            // Only divisors of 24 are exact on this grid: 1/8 is 3, while 1/5 fails. Zero is
            // tested before it can be used as a divisor.
            if (!den || *den == 0 || 24 % *den != 0) return false;
            trans += sign * static_cast<long long>(*number) * (24 / *den);
        } else {
            trans += sign * static_cast<long long>(*number) * 24;
        }
    }
    // Written on success only, whereas row may already hold partial values after a failure.
    t24 = mod24(trans);
    return true;
}

void append_fraction(std::string& out, int t24) {
    // For t24 = 18 the divisor is 6, giving 3/4.
    int g = std::gcd(t24, 24);
    out += std::to_string(t24 / g);
    out += '/';
    out += std::to_string(24 / g);
}

}  // namespace

std::size_t ExactOpHash::operator()(const ExactOp& op) const noexcept {
    std::size_t h = 1469598103934665603ull;
    // The offset makes small negative entries positive before the cast: -1 becomes 1023. Xor
    // before multiplying makes the result depend on the order of the values.
    auto mix = [&h](int v) { h = (h ^ static_cast<std::size_t>(v + 1024)) * 1099511628211ull; };
    for (int v : op.r) mix(v);
    for (int v : op.t) mix(v);
    return h;
}

std::optional<ExactOp> parse_triplet(std::string_view text) {
    ExactOp op;
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        std::size_t comma = text.find(',', start);
        // The first two components must end at a comma and the third must not, so both "x,y" and
        // "x,y,z,x" fail.
        if ((i < 2) != (comma != std::string_view::npos)) return std::nullopt;
        std::string_view part = text.substr(start, i < 2 ? comma - start : std::string_view::npos);
        if (!parse_component(part, &op.r[3 * i], op.t[i])) return std::nullopt;
        start = comma + 1;
    }
    return op;
}

std::optional<std::vector<ExactOp>> parse_triplet_list(std::string_view text) {
    std::vector<ExactOp> ops;
    std::size_t start = 0;
    while (true) {
        std::size_t semi = text.find(';', start);
        std::optional<ExactOp> op = parse_triplet(text.substr(start, semi == std::string_view::npos
                                                                         ? std::string_view::npos
                                                                         : semi - start));
        if (!op) return std::nullopt;
        // An empty piece fails above, so a trailing semicolon rejects the list.
        ops.push_back(*op);
        if (semi == std::string_view::npos) break;
        start = semi + 1;
    }
    return ops;
}

std::string format_triplet(const ExactOp& op) {
    std::string out;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) out += ',';
        // Marks where this component starts, so that a plus sign appears only between its terms.
        std::size_t begin = out.size();
        for (int j = 0; j < 3; ++j) {
            int c = op.r[3 * i + j];
            if (c == 0) continue;
            if (c < 0) out += '-';
            else if (out.size() > begin) out += '+';
            if (c != 1 && c != -1) out += std::to_string(c < 0 ? -c : c);
            out += static_cast<char>('x' + j);
        }
        // Translations lie in 0..23 and never need a minus sign: "x-1/4" comes back as "x+3/4".
        if (op.t[i] != 0) {
            if (out.size() > begin) out += '+';
            append_fraction(out, op.t[i]);
        }
        if (out.size() == begin) out += '0';
    }
    return out;
}

// The result applies b first, then a: rotation Ra*Rb, translation Ra*tb + ta. Squaring
// "-x,y+1/2,-z+1/2" gives y translation 12 + 12 = 24, reduced to 0, and the identity.
ExactOp compose(const ExactOp& a, const ExactOp& b) noexcept {
    ExactOp c;
    for (int i = 0; i < 3; ++i) {
        long long t = a.t[i];
        for (int j = 0; j < 3; ++j) {
            long long s = 0;
            for (int k = 0; k < 3; ++k) s += static_cast<long long>(a.r[3 * i + k]) * b.r[3 * k + j];
            // Closure is capped, but guard the int range of the entries anyway.
            c.r[3 * i + j] = static_cast<int>(std::clamp<long long>(s, -1000000, 1000000));
            t += static_cast<long long>(a.r[3 * i + j]) * b.t[j];
        }
        c.t[i] = mod24(t);
    }
    return c;
}

std::vector<ExactOp> closure(const std::vector<ExactOp>& generators, std::size_t max_order,
                             bool* truncated) {
    std::set<ExactOp> group{ExactOp{}};
    // Walked by index because push_back inside the loop may reallocate it.
    std::vector<ExactOp> queue{ExactOp{}};
    bool cut = false;
    // Multiply every new element by every generator: the products of the
    // generators reach the whole finite group.
    for (std::size_t i = 0; i < queue.size() && !cut; ++i) {
        for (const ExactOp& g : generators) {
            ExactOp p = compose(queue[i], g);
            // Only products not seen before are queued, so the loop ends once nothing new appears.
            if (group.insert(p).second) {
                queue.push_back(p);
                // A group whose order is exactly max_order also counts as truncated when its last
                // element is inserted.
                if (group.size() >= max_order) {
                    cut = true;
                    break;
                }
            }
        }
    }
    if (truncated) *truncated = cut;
    return {group.begin(), group.end()};
}

// On failure the rows read so far are still returned, so callers must look at error to tell a
// complete load.
std::vector<OracleRow> load_oracle_file(const std::string& path, std::string* error) {
    std::vector<OracleRow> rows;
    std::string dummy;
    std::string& err = error ? *error : dummy;
    err.clear();
    std::ifstream in(path);
    if (!in) {
        err = "cannot open " + path;
        return rows;
    }
    std::string line;
    int line_number = 0;
    while (std::getline(in, line)) {
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::size_t tab1 = line.find('\t');
        // A missing first tab carries npos over, so one test below covers both cases.
        std::size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos || line.find('\t', tab2 + 1) != std::string::npos) {
            err = path + ":" + std::to_string(line_number) + ": expected three tab-separated fields";
            return rows;
        }
        OracleRow row;
        std::size_t pos = 0;
        std::string_view number(line.data(), tab1);
        std::optional<int> n = read_digits(number, pos);
        // The number must fill its field: "12a" stops at pos 2 and fails.
        if (!n || pos != number.size()) {
            err = path + ":" + std::to_string(line_number) + ": bad row number";
            return rows;
        }
        row.row = *n;
        row.key = line.substr(tab1 + 1, tab2 - tab1 - 1);
        std::optional<std::vector<ExactOp>> ops = parse_triplet_list(std::string_view(line).substr(tab2 + 1));
        if (!ops) {
            err = path + ":" + std::to_string(line_number) + ": bad operator list";
            return rows;
        }
        row.ops = std::move(*ops);
        rows.push_back(std::move(row));
    }
    return rows;
}

ExactOp exact(const core::Mat3<int>& r, const core::Vec3<float>& t) {
    ExactOp op;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) op.r[static_cast<std::size_t>(3 * i + j)] = r(i, j);
        // Rounding to the nearest 24th absorbs float error: 0.3333333f gives 8.
        const long n = std::lround(24.0 * t[static_cast<std::size_t>(i)]);
        op.t[static_cast<std::size_t>(i)] = static_cast<int>(((n % 24) + 24) % 24);
    }
    return op;
}

// Empty items between separators are kept, but a trailing separator adds none: "a;b;" gives two
// items.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(s);
    while (std::getline(in, item, sep)) out.push_back(item);
    return out;
}

Wyckoff_Orbit orbit_of(int multiplicity, const std::vector<std::string>& positions) {
    Wyckoff_Orbit o;
    o.Multiplicity = multiplicity;
    // The count is the full number of positions, even where the array below holds fewer.
    o.Position_Count = static_cast<int>(positions.size());
    for (std::size_t i = 0; i < positions.size() && i < o.Positions.size(); ++i)
        o.Positions[i] = core::fixed(positions[i], 40);
    return o;
}

}  // namespace kestrel::symmetry::oracle
