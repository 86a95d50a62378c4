// SPDX-License-Identifier: GPL-3.0-or-later
// Free XY layouts: free columns after any header, XYDATA and pair-distribution
// files, with the optional resampling to a constant step.
#include "kestrel/instrument/pattern_import.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/maths_spline.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "pattern_reading.hpp"

#include <cmath>

namespace kestrel::instrument {

namespace {

constexpr std::size_t line_length = 180;
constexpr const char* header_read_error = " Error reading a profile DATA file of XYSigma format";

// The caller's header buffer: lines appended with a NUL after each, text past
// its declared length lost.
struct Header_Text {
    std::string* text = nullptr;
    std::size_t used = 0;

    void start() {
        if (text) std::fill(text->begin(), text->end(), ' ');
        used = 0;
    }
    void append(std::string_view line) {
        if (!text) return;
        std::string piece(core::trim_right(line));
        piece += '\0';
        for (char c : piece) {
            if (used >= text->size()) return;
            (*text)[used++] = c;
        }
    }
    // Takes the last appended line off again.
    void drop_last() {
        if (!text || used == 0) return;
        const std::size_t before = used >= 2 ? text->rfind('\0', used - 2) : std::string::npos;
        const std::size_t keep = before == std::string::npos ? 0 : before + 1;
        std::fill(text->begin() + static_cast<std::ptrdiff_t>(keep), text->end(), ' ');
        used = keep;
    }
};

// Keyword texts of the free and XYDATA headers; returns whether one was found.
bool take_keyword(std::string_view line, std::string_view key, std::size_t skip, std::string& field) {
    const std::size_t p = line.find(key);
    if (p == std::string_view::npos) return false;
    core::assign_fixed(field, detail::columns_from(line, p + skip));
    return true;
}

// A format text seen on the previous data line is parsed once: columns of
// data files seldom move.
struct Format_Cache {
    std::string text;
    core::Format format;
    const core::Format& get(std::string_view t) {
        if (t != text) {
            text.assign(t);
            format = core::Format(text);
        }
        return format;
    }
};

}  // namespace

void Import_Free_Layout(int unit, Diffraction_Pattern& p, bool pdf_layout, std::string* header_text) {
    Clear_Pattern_Error();
    p.sample_temperature = p.setpoint_temperature = p.reserved_factor = p.monitor = 0.0f;
    core::assign_fixed(p.scat_var, "");
    Header_Text header{header_text};
    header.start();
    float fac_x = 1.0f, fac_y = 1.0f, stepin = 0.0f;
    int interpol = 0;

    // Sizing pass: the lines after the last "#L r(A)" marker bound the points.
    std::string line(line_length, ' ');
    int capacity = 0, header_length = 0, file_line = 0;
    bool marker = false;
    while (core::unit_read_record(unit, line) == 0) {
        ++capacity;
        if (line.find("#L r(A)") != std::string::npos) {
            header_length += capacity;
            capacity = 0;
            marker = true;
        }
    }
    if (capacity == 0) {
        detail::fail(unit, 0, " Error in Intensity/Profile file, Number of points negative or zero!");
        return;
    }
    core::unit_rewind(unit);

    // A data line read while looking for the header's end, to be taken first.
    bool pending = false;
    if (pdf_layout) {
        const int n_header = marker ? header_length : 1;
        for (int k = 0; k < n_header; ++k) {
            if (detail::next_line(unit, line, file_line) != 0) {
                detail::fail(unit, file_line, header_read_error);
                return;
            }
            header.append(line);
            const std::size_t t = line.find("title=");
            if (t != std::string::npos) core::assign_fixed(p.title, detail::columns_from(line, t + 6));
        }
        core::assign_fixed(p.scat_var, "Distance");
        core::assign_fixed(p.x_axis_label, "Distance R(Angstroms)");
        core::assign_fixed(p.y_axis_label, "G(R)x1000");
        core::Init_Line_Reader(file_line);
    } else {
        if (detail::next_line(unit, line, file_line) != 0) {
            detail::fail(unit, file_line, header_read_error);
            return;
        }
        core::assign_fixed(p.title, line);
        if (line.compare(0, 6, "XYDATA") != 0) {
            for (;;) {
                if (detail::next_line(unit, line, file_line) != 0) {
                    detail::fail(unit, file_line, header_read_error);
                    return;
                }
                header.append(line);
                if (take_keyword(line, "TITLE", 5, p.title)) continue;
                if (take_keyword(line, "Scattering variable:", 20, p.scat_var)) continue;
                if (take_keyword(line, "Legend_X", 9, p.x_axis_label)) continue;
                if (take_keyword(line, "Legend_Y", 9, p.y_axis_label)) continue;
                if (line[0] == '!' || line[0] == '#') continue;
                float a = 0.0f, b = 0.0f;
                const core::Fmt_Target two[2] = {&a, &b};
                if (core::list_read(line, two) == 0) break;
            }
            header.drop_last();
            pending = true;
            core::Init_Line_Reader(file_line - 1);
        } else {
            core::Init_Line_Reader(file_line);
            for (int k = 0; k < 5; ++k) {
                if (detail::next_line(unit, line, file_line) != 0) {
                    detail::fail(unit, file_line, header_read_error);
                    return;
                }
                header.append(line);
                core::Advance_Line_Counter(1);
                take_keyword(line, "TITLE", 5, p.title);
                take_keyword(line, "Scattering variable:", 20, p.scat_var);
                take_keyword(line, "Legend_X", 9, p.x_axis_label);
                take_keyword(line, "Legend_Y", 9, p.y_axis_label);
                if (line.compare(0, 5, "INTER") == 0) {
                    // The line is decoded again by the line reader, which
                    // counts it once more.
                    core::line_reader_state().Line_Counter -= 1;
                    std::string format(line_length, ' ');
                    core::FindFMT(0, line, "5ffif", format);
                    std::string word(5, ' ');
                    int code = 0;
                    float fx = 0.0f, fy = 0.0f, st = 0.0f;
                    const core::Fmt_Target t[5] = {&word, &fx, &fy, &code, &st};
                    if (core::line_reader_state().Status != 0 ||
                        core::format_read(line, core::Format(core::trim_right(format)), t) != 0) {
                        detail::fail(unit, file_line, " Error reading");
                        return;
                    }
                    fac_x = fx > 0.0f ? fx : 1.0f;
                    fac_y = fy > 0.0f ? fy : 1.0f;
                    interpol = code;
                    stepin = st;
                }
                if (line.compare(0, 4, "TEMP") == 0) {
                    if (detail::list_real(line.substr(4, 76), p.sample_temperature)) {
                        p.setpoint_temperature = p.sample_temperature;
                    } else {
                        p.sample_temperature = p.setpoint_temperature = 0.0f;
                    }
                }
            }
            if (interpol == 0) p.constant_step = false;
            if (interpol == 1 || interpol == 2) p.constant_step = true;
        }
    }

    // Data points.
    Allocate_Pattern(p, capacity);
    std::string format(line_length, ' ');
    Format_Cache formats;
    core::Line_Reader_State& reader = core::line_reader_state();
    int n = 0;
    float var_sum = 0.0f;
    float step_sum = 0.0f;
    for (int k = 0; k < capacity; ++k) {
        core::FindFMT(pending ? 0 : unit, line, "ffff", format);
        pending = false;
        if (reader.Status == -1) break;
        const int at_line = reader.Line_Counter;
        if (reader.Status != 0) {
            detail::fail(unit, at_line, " Error reading X,Y, Sigma Ycalc in profile DATA file");
            return;
        }
        if (line[0] == '!' || line[0] == '#') continue;
        const std::size_t i = static_cast<std::size_t>(n);
        float discarded = 0.0f;
        float& sigma = p.sigma[i];
        const core::Fmt_Target ordinary[4] = {&p.x[i], &p.y[i], &sigma, &p.y_calc[i]};
        const core::Fmt_Target pdf[4] = {&p.x[i], &p.y[i], &discarded, &sigma};
        if (core::format_read(line, formats.get(core::trim_right(format)), pdf_layout ? pdf : ordinary) != 0) {
            detail::fail(unit, at_line, " Error in Intensity file, check your instr parameter!");
            return;
        }
        ++n;
        if (n > 10 && std::fabs(p.x[i]) < 1.0E-6f && p.y[i] < 1.0E-6f && sigma < 1.0E-6f) {
            --n;
            break;
        }
        p.x[i] *= fac_x;
        p.y[i] *= fac_y;
        p.y_calc[i] *= fac_y;
        const float v = (sigma * fac_y) * (sigma * fac_y);
        var_sum += v;
        sigma = v < 1.0E-6f ? 1.0f : v;
        if (n > 1) step_sum += p.x[i] - p.x[i - 1];
    }

    // A file of comment lines only holds no point.
    if (n == 0) {
        detail::fail(unit, header_length + capacity,
                     " Error in Intensity/Profile file, Number of points negative or zero!");
        return;
    }
    const std::size_t N = static_cast<std::size_t>(n);
    p.xmin = p.x[0];
    p.xmax = p.x[N - 1];
    if (var_sum < 1.0E-6f) {
        for (std::size_t i = 0; i < N; ++i) p.sigma[i] = std::fabs(p.y[i]);
    }
    // One point has no difference to average: its step is 0.
    const float mean_step = n > 1 ? step_sum / static_cast<float>(n - 1) : 0.0f;
    p.step = mean_step;
    p.npts = n;
    if (interpol != 0 && interpol != 2) {
        // Resampling to the asked step; a step that is not positive, a
        // descending range or more points than the file has lines keep the
        // points as read with their mean step.
        const float span = (p.xmax - p.xmin) / stepin + 1.05f;
        if (stepin > 0.0f && std::isfinite(span) && span >= 1.0f &&
            span < static_cast<float>(capacity) + 1.0f) {
            const int m = static_cast<int>(span);
            p.npts = m;
            p.step = stepin;
            std::vector<float> y2(N), work_y(static_cast<std::size_t>(m)), work_s(static_cast<std::size_t>(m));
            const core::VecView<const float> xs(p.x.data(), N);
            core::Spline_Coefficients_Slopes(xs, core::VecView<const float>(p.y.data(), N), n, 9.9E32f, 9.9E32f,
                                             core::VecView<float>(y2.data(), N));
            for (int j = 0; j < m; ++j)
                core::Spline_Interpolate(xs, core::VecView<const float>(p.y.data(), N), y2, n,
                                         p.x[0] + static_cast<float>(j) * p.step, work_y[static_cast<std::size_t>(j)]);
            core::Spline_Coefficients_Slopes(xs, core::VecView<const float>(p.sigma.data(), N), n, 9.9E32f, 9.9E32f,
                                             core::VecView<float>(y2.data(), N));
            for (int j = 0; j < m; ++j)
                core::Spline_Interpolate(xs, core::VecView<const float>(p.sigma.data(), N), y2, n,
                                         p.x[0] + static_cast<float>(j) * p.step, work_s[static_cast<std::size_t>(j)]);
            for (std::size_t j = 0; j < static_cast<std::size_t>(m); ++j) {
                p.y[j] = work_y[j];
                p.sigma[j] = work_s[j];
                p.x[j] = p.xmin + static_cast<float>(j) * p.step;
            }
            p.xmax = p.xmin + static_cast<float>(m - 1) * p.step;
        }
    }
    // The arrays keep npts elements.
    const std::size_t kept = static_cast<std::size_t>(p.npts);
    for (auto* v : {&p.x, &p.y, &p.sigma, &p.y_calc, &p.background}) v->resize(kept);
    p.point_status.resize(kept);
    p.merge_count.resize(kept);
    detail::set_y_range(p);
}

}  // namespace kestrel::instrument
