// SPDX-License-Identifier: GPL-3.0-or-later
// Observed-pattern layout of PANalytical XRDML files (Ins 13, extension
// .xrdml): no XML parsing, but a search of lines for fixed tag texts; the
// range of the first scan, the counts of all scans added point by point.
#include <algorithm>

#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "pattern_scan.hpp"

namespace kestrel::engine::pattern_detail {

namespace {

constexpr std::size_t Xrdml_Line_Length = 256000;
constexpr std::string_view Positions_Tag = "<positions axis=\"2Theta\" unit=\"deg\">";
constexpr std::string_view Intensities_Tag = "<intensities unit=\"counts\">";

// Whole lines of unit 4 (cut at 256000 characters), counted into the reader's lines.
struct Line_Source {
    Data_Reader& r;
    std::string line;
    bool next() {
        if (core::unit_read_line(Data_Unit, line) != 0) return false;
        if (line.size() > Xrdml_Line_Length) line.resize(Xrdml_Line_Length);
        ++r.extra_lines;
        return true;
    }
};

[[noreturn]] void xrdml_failure(Data_Reader& r, std::string_view what) {
    r.pending_messages.push_back(" Error reading a profile XRDML-DATA file: " + std::string(what));
    r.fail(" Program interrupted", " => File " + r.file + ", line " + std::to_string(r.line()));
}

// The number between the end of open and the start of close in the line.
void between(std::string_view line, std::string_view open, std::string_view close, float& value) {
    const std::size_t a = line.find(open);
    if (a == std::string_view::npos) return;
    const std::size_t from = a + open.size();
    const std::size_t b = line.find(close, from);
    const std::string_view t = line.substr(from, b == std::string_view::npos ? std::string_view::npos : b - from);
    float v = 0.0f;
    const core::Fmt_Target tg[] = {&v};
    if (core::list_read(t, tg) == 0) value = v;
}

}  // namespace

void read_xrdml(Data_Reader& r) {
    Scan& s = r.s;
    Line_Source src{r, {}};
    int scans = 0;
    while (src.next()) {
        if (src.line.find("</xrdMeasurement>") != std::string::npos) break;
        if (src.line.find(Intensities_Tag) != std::string::npos) ++scans;
    }
    core::unit_rewind(Data_Unit);
    r.line_base = 0;
    r.extra_lines = 0;
    auto find = [&](std::string_view tag, const char* failure) {
        for (;;) {
            if (!src.next()) xrdml_failure(r, failure);
            if (src.line.find(tag) != std::string::npos) return;
        }
    };
    find(Positions_Tag, "end of file while trying to read Wavelength");
    s.thmin = r.pc.Thmin;
    s.thmax = r.pc.Thmax;
    find("<startPosition>", "<startPosition> string not found!");
    between(src.line, "<startPosition>", "</startPosition>", s.thmin);
    find("<endPosition>", "<endPosition> string not found!");
    between(src.line, "<endPosition>", "</endPosition>", s.thmax);
    std::vector<std::string> texts;
    for (int k = 0; k < std::max(scans, 1); ++k) {
        find(Intensities_Tag, "<intensities unit=\"counts\"> string not found!");
        const std::size_t a = src.line.find(Intensities_Tag) + Intensities_Tag.size();
        const std::size_t b = src.line.find("</intensities>", a);
        texts.push_back(left_adjusted(
            std::string_view(src.line).substr(a, b == std::string::npos ? std::string::npos : b - a)));
    }
    const int npts = Count_Words(texts.front());
    r.point_limit(npts);
    // The step divides the range by the number of intervals.
    if (npts < 2) xrdml_failure(r, "a single intensity, no step");
    s.step = (s.thmax - s.thmin) / static_cast<float>(npts - 1);
    r.sized(npts);
    std::vector<float> work(static_cast<std::size_t>(npts));
    std::vector<core::Fmt_Target> targets;
    for (float& w : work) targets.push_back(&w);
    for (const std::string& t : texts) {
        if (core::list_read(t, targets) != 0) xrdml_failure(r, "error reading the intensities");
        for (std::size_t i = 0; i < work.size(); ++i) s.y[i] += work[i];
    }
    for (std::size_t i = 0; i < s.y.size(); ++i) s.var[i] = s.y[i] > 1.0e-5f ? s.y[i] : 1.0f;
    r.constant_abscissae();
}

}  // namespace kestrel::engine::pattern_detail
