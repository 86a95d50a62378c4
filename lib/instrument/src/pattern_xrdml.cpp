// SPDX-License-Identifier: GPL-3.0-or-later
// The PANalytical XRDML layout, read line by line for fixed tag texts: the
// wavelength block, the 2Theta positions and the counts of every scan, which
// are summed point by point.
#include "kestrel/instrument/pattern_layouts3.hpp"

#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "pattern_reading.hpp"

#include <cmath>
#include <string>
#include <vector>

namespace kestrel::instrument {

namespace {

constexpr std::size_t line_length = 256000;
constexpr const char* prefix = " Error reading a profile XRDML-DATA file: end of file while trying to read ";
constexpr const char* counts_tag = "<intensities unit=\"counts\">";

bool has(const std::string& line, std::string_view tag) { return line.find(tag) != std::string::npos; }

// The number between the opening and closing tags of line; false (value 0)
// when either tag is missing or the text is no number.
bool tag_value(const std::string& line, std::string_view open, std::string_view close, float& value) {
    value = 0.0f;
    const std::size_t a = line.find(open);
    if (a == std::string::npos) return false;
    const std::size_t b = line.find(close, a + open.size());
    if (b == std::string::npos) return false;
    float v = 0.0f;
    if (!detail::list_real(std::string_view(line).substr(a + open.size(), b - a - open.size()), v)) return false;
    value = v;
    return true;
}

}  // namespace

void Import_Xrdml_Layout(int unit, Diffraction_Pattern& p) {
    Clear_Pattern_Error();
    p.sample_temperature = p.setpoint_temperature = p.reserved_factor = p.monitor = 0.0f;

    // One read of the file; the scans are those before "</xrdMeasurement>".
    std::vector<std::string> lines;
    std::size_t scans = 0;
    {
        std::string line;
        bool measuring = true;
        while (core::unit_read_line(unit, line) == 0) {
            if (line.size() > line_length) line.resize(line_length);
            if (measuring && has(line, counts_tag)) ++scans;
            if (has(line, "</xrdMeasurement>")) measuring = false;
            lines.push_back(line);
        }
    }
    std::size_t at = 0;  // next line to read
    auto fail = [&](const std::string& what) { detail::fail(unit, static_cast<int>(at), prefix + what); };

    // Wavelengths: Kalpha1, Kalpha2, Kbeta and the ratio on consecutive lines.
    const char* const wavelength = "Wavelength";
    for (;;) {
        if (at >= lines.size()) return fail(wavelength);
        if (!has(lines[at++], "<kAlpha1 unit=\"Angstrom\">")) continue;
        if (!tag_value(lines[at - 1], "<kAlpha1 unit=\"Angstrom\">", "</kAlpha1>", p.wavelengths[0]))
            return fail(wavelength);
        if (at >= lines.size() || !has(lines[at++], "<kAlpha2 unit=\"Angstrom\">")) continue;
        if (!tag_value(lines[at - 1], "<kAlpha2 unit=\"Angstrom\">", "</kAlpha2>", p.wavelengths[1]))
            return fail(wavelength);
        if (at >= lines.size() || !has(lines[at++], "<kBeta unit=\"Angstrom\">")) continue;
        if (!tag_value(lines[at - 1], "<kBeta unit=\"Angstrom\">", "</kBeta>", p.wavelengths[3]))
            return fail(wavelength);
        if (at >= lines.size() || !has(lines[at++], "<ratioKAlpha2KAlpha1>")) continue;
        if (!tag_value(lines[at - 1], "<ratioKAlpha2KAlpha1>", "</ratioKAlpha2KAlpha1>", p.wavelengths[2]))
            return fail(wavelength);
        break;
    }
    auto find = [&](std::string_view tag) {
        while (at < lines.size())
            if (has(lines[at++], tag)) return true;
        return false;
    };
    if (!find("<positions axis=\"2Theta\" unit=\"deg\">")) return fail("positions axis=\"2Theta\" ");
    if (!find("<startPosition>") || !tag_value(lines[at - 1], "<startPosition>", "</startPosition>", p.xmin))
        return fail("2Theta_min");
    if (!find("<endPosition>") || !tag_value(lines[at - 1], "<endPosition>", "</endPosition>", p.xmax))
        return fail("<endPosition>");

    std::vector<std::string_view> texts;
    while (texts.size() < scans && find(counts_tag)) {
        std::string_view t(lines[at - 1]);
        t.remove_prefix(t.find(counts_tag) + std::string_view(counts_tag).size());
        const std::size_t close = t.find("</intensities>");
        if (close != std::string_view::npos) t = t.substr(0, close);
        const std::size_t first = t.find_first_not_of(' ');
        texts.push_back(first == std::string_view::npos ? std::string_view{} : t.substr(first));
    }
    if (scans == 0 || texts.size() < scans) return fail(counts_tag);

    // Values of a scan: words separated by blanks.
    const auto values_of = [](std::string_view text) {
        const std::size_t last = text.find_last_not_of(' ');
        int n = 1;
        if (last != std::string_view::npos)
            for (std::size_t c = 1; c <= last; ++c) n += text[c] != ' ' && text[c - 1] == ' ';
        return n;
    };
    const int npts = values_of(texts[0]);
    // The scans are summed point by point: a scan of more values than the
    // first is another range, whose values beyond the first's would be lost
    // and the others added at other angles.
    for (std::size_t k = 1; k < texts.size(); ++k)
        if (const int n = values_of(texts[k]); n > npts)
            return detail::fail(unit, static_cast<int>(at),
                                " Error reading a profile XRDML-DATA file: scan " + std::to_string(k + 1) + " holds " +
                                    std::to_string(n) + " values, the first " + std::to_string(npts));

    std::vector<int> counts(static_cast<std::size_t>(npts));
    std::vector<core::Fmt_Target> targets;
    targets.reserve(counts.size());
    for (int& c : counts) targets.emplace_back(&c);
    std::vector<double> sum(counts.size(), 0.0);
    for (std::string_view t : texts) {
        if (core::list_read(t, targets) != 0) return fail("\"counts\"");
        for (std::size_t i = 0; i < counts.size(); ++i) sum[i] += counts[i];
    }
    Allocate_Pattern(p, npts);
    // One point gives no step: it is 0 and the file is refused.
    p.step = npts > 1 ? (p.xmax - p.xmin) / static_cast<float>(npts - 1) : 0.0f;
    for (std::size_t i = 0; i < sum.size(); ++i) {
        p.y[i] = static_cast<float>(sum[i]);
        p.sigma[i] = std::fabs(p.y[i]);
        p.x[i] = p.xmin + static_cast<float>(i) * p.step;
    }
    detail::set_y_range(p);
    if (npts == 1)
        detail::fail(unit, static_cast<int>(at), " Error reading a profile XRDML-DATA file: a scan of one point gives no step");
}

}  // namespace kestrel::instrument
