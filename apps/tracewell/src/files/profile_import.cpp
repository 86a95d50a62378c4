// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/profile_import.hpp"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/instrument/pattern_import.hpp"

namespace kestrel::tracewell {

namespace {

// The numbers of a line, or none when a word of it is not a number.
std::vector<double> numbers_of(std::string_view line) {
    // An empty result stands for a line without words as well as for one with a bad word, so
    // callers test only the size: "12.5 abc" gives nothing, not the single number 12.5.
    std::vector<double> v;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == ',' || line[i] == '\r')) ++i;
        if (i >= line.size()) break;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != ',' && line[j] != '\r') ++j;
        const std::string word(line.substr(i, j - i));
        char* end = nullptr;
        const double d = std::strtod(word.c_str(), &end);
        // The whole word must be used up, so "1.5x" refuses the line. strtod also accepts "inf"
        // and "nan" and turns "1e999" into infinity; the finiteness test refuses these too.
        if (end != word.c_str() + word.size() || !std::isfinite(d)) return {};
        v.push_back(d);
        i = j;
    }
    return v;
}

bool comment_or_blank(std::string_view line) {
    const std::size_t k = line.find_first_not_of(" \t\r");
    return k == std::string_view::npos || line[k] == '!' || line[k] == '#';
}

// A file that cannot be opened gives an empty list, which First_Line_Is_Point answers with false.
// Binary mode may leave a carriage return at the end of a line; numbers_of treats it as a
// separator.
std::vector<std::string> first_lines(const std::string& path, std::size_t count) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string l; lines.size() < count && std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::string file_line(const std::string& path, int number) {
    std::ifstream in(path, std::ios::binary);
    std::string l;
    // The condition does the reading, so the body is empty; number counts from 1.
    for (int k = 0; k < number && std::getline(in, l); ++k) {
    }
    return in || !l.empty() ? l : std::string();
}

std::string base_name(const std::string& path) {
    const std::size_t k = path.find_last_of("/\\");
    return k == std::string::npos ? path : path.substr(k + 1);
}

}  // namespace

bool First_Line_Is_Point(const std::vector<std::string>& lines) {
    if (lines.empty()) return false;
    const std::vector<double> first = numbers_of(lines[0]);
    if (first.size() < 2) return false;
    // Holds the x of the first line and of at most two data lines after it, enough for two
    // successive steps.
    std::vector<double> xs{first[0]};
    for (std::size_t k = 1; k < lines.size() && xs.size() < 3; ++k) {
        if (comment_or_blank(lines[k])) continue;
        const std::vector<double> v = numbers_of(lines[k]);
        // Lines holding a word come back empty and fail here too, as does a title of two numbers
        // above three-column data.
        if (v.size() != first.size()) return false;
        xs.push_back(v[0]);
    }
    if (xs.size() < 2) return false;
    const double d0 = xs[1] - xs[0];
    if (d0 == 0.0) return false;
    // With a single data line there is no second step to compare, so a nonzero difference is
    // enough.
    if (xs.size() == 2) return true;
    // For x of 10.00, 10.05 and 10.10 both steps are 0.05 and the line is a point. A title
    // starting with 2000 above 10.00 and 10.05 gives -1990 against 0.05 and is refused.
    const double d1 = xs[2] - xs[1];
    // The same direction and, within 5 %, the same step.
    return d1 != 0.0 && (d0 > 0) == (d1 > 0) && std::fabs(d0 - d1) <= 0.05 * std::fabs(d1);
}

void Import_Profile_File(const std::string& path, instrument::Diffraction_Pattern& p, std::string_view format) {
    instrument::Import_Pattern_File(path, p, format);
    if (instrument::Pattern_Error() || core::trim(format) != "XYSIGMA" || p.npts < 1) return;
    const std::size_t dot = path.rfind('.');
    if (dot != std::string::npos && path.compare(dot, std::string::npos, ".gr") == 0) return;
    const std::vector<std::string> lines = first_lines(path, 40);
    if (!First_Line_Is_Point(lines)) return;
    // The point the title line held, stored as the reader stores the others:
    // a variance (sigma squared, 1 when below 1e-6), or |y| when the file
    // has no sigma column.
    const std::vector<double> v = numbers_of(lines[0]);
    // The count before the insertion: it tells below which optional arrays hold one entry per
    // point, and it becomes the number of steps afterwards.
    const std::size_t n = static_cast<std::size_t>(p.npts);
    // True when every stored sigma equals |y|, taken as the sign that the file gave no usable
    // sigma column. It decides what a missing or tiny sigma on the first line becomes.
    bool sigma_is_y = true;
    for (std::size_t i = 0; i < n && i < p.sigma.size(); ++i) sigma_is_y = sigma_is_y && p.sigma[i] == std::fabs(p.y[i]);
    const float x = static_cast<float>(v[0]), y = static_cast<float>(v[1]);
    // Worked as a variance first: a sigma of 0.5 gives 0.25; a sigma of 0 gives 1 when the other
    // points have their own sigmas, and |y| otherwise.
    float var = std::fabs(y);
    if (v.size() >= 3) {
        const float s = static_cast<float>(v[2]);
        const float s2 = s * s;
        if (s2 >= 1.0E-6f) var = s2;
        else if (!sigma_is_y) var = 1.0f;
    }
    // The pattern's flag says whether its sigma array holds variances, so the new entry must
    // follow it to match the others.
    const float sigma = p.sigma_is_variance ? var : std::sqrt(var);
    auto front = [](auto& array, auto value) { array.insert(array.begin(), value); };
    front(p.x, x);
    front(p.y, y);
    front(p.sigma, sigma);
    front(p.y_calc, v.size() >= 4 ? static_cast<float>(v[3]) : 0.0f);
    // Only an array with an entry for each old point grows; an unused one stays as it is, and the
    // indices of all the filled ones keep matching.
    if (p.background.size() == n) front(p.background, 0.0f);
    if (p.point_status.size() == n) front(p.point_status, 1);
    if (p.merge_count.size() == n) front(p.merge_count, 0);
    p.npts = static_cast<int>(n + 1);
    p.xmin = x;
    // The n + 1 points span n steps: from 10 to 20 with n = 200 gives 0.05.
    p.step = (p.xmax - p.xmin) / static_cast<float>(n);
    p.ymin = std::min(p.ymin, y);
    p.ymax = std::max(p.ymax, y);
    core::assign_fixed(p.title, "");
}

std::string Import_Error_Text(const std::string& path) {
    std::string text = instrument::Pattern_Error_Message();
    const int line = instrument::Pattern_Error_Line();
    // Without a line number there is nothing to look up in the file, so the message goes back
    // unchanged.
    if (line < 1) return text;
    // A number beyond single precision reads as a failure of the line:
    // name it, with the file and the line.
    const std::string l = file_line(path, line);
    std::size_t i = 0;
    while (i < l.size()) {
        while (i < l.size() && (l[i] == ' ' || l[i] == '\t' || l[i] == ',' || l[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < l.size() && l[j] != ' ' && l[j] != '\t' && l[j] != ',' && l[j] != '\r') ++j;
        if (j > i) {
            const std::string word = l.substr(i, j - i);
            char* end = nullptr;
            errno = 0;
            const double d = std::strtod(word.c_str(), &end);
            const bool number = end == word.c_str() + word.size();
            // Both "1e400", infinite even in double precision, and "1e39", finite but above
            // FLT_MAX, are caught. The test for the letter n leaves a spelled-out "inf" to the
            // general message. The first such word is reported, with the reader's own message
            // after a carriage return.
            if (number && (std::isinf(d) || std::fabs(d) > FLT_MAX) &&
                word.find_first_of("nN") == std::string::npos)
                return "The value " + word + " in " + base_name(path) + ", line " + std::to_string(line) +
                       ", is out of range (beyond single precision)" + '\r' + text;
        }
        i = j;
    }
    // A line that does not read (a count "+" or "abc") is named by its line
    // when the reader's message does not name it already.
    const std::string at = "line " + std::to_string(line);
    if (text.find(at) == std::string::npos) return text + " (" + base_name(path) + ", " + at + ")";
    return text;
}

}  // namespace kestrel::tracewell
