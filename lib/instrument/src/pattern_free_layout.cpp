// SPDX-License-Identifier: GPL-3.0-or-later
// Free XY layouts: free columns after any header, XYDATA and pair-distribution
// files, with the optional resampling to a constant step.
#include "kestrel/instrument/pattern_import.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/maths_spline.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "pattern_reading.hpp"

#include <charconv>
#include <cmath>
#include <filesystem>  // for the file size the kept lines need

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

// The lines of a file in one buffer.
class File_Lines {
public:
    void add(std::string_view line) {
        starts_.push_back(text_.size());
        text_.append(line);
    }
    void reserve(std::size_t bytes) { text_.reserve(bytes); }
    int count() const noexcept { return static_cast<int>(starts_.size()); }
    // Line k, 0-based.
    std::string_view at(int k) const noexcept {
        const std::size_t i = static_cast<std::size_t>(k);
        const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : text_.size();
        return std::string_view(text_).substr(starts_[i], end - starts_[i]);
    }

private:
    std::string text_;
    std::vector<std::size_t> starts_;
};

// The data line as read: the kept line when it was plain numbers, else the
// buffer the line reader decoded.
std::string_view line_view(bool plain, std::string_view kept, const std::string& buffer) {
    return plain ? kept : std::string_view(buffer);
}

// The shortest text that reads back as the value.
std::string short_real(float v) {
    char b[32];
    return std::string(b, std::to_chars(b, b + sizeof b, v).ptr);
}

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
    // The lines, cut to the 180-column buffer, are kept for the passes that
    // follow, in place of a rewind and a second read of the file.
    File_Lines lines;
    {
        std::error_code ec;
        const auto size = std::filesystem::file_size(std::string(core::trim_right(core::unit_file_name(unit))), ec);
        if (!ec) lines.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(size, std::uintmax_t{1} << 30)));
    }
    std::string record;
    int capacity = 0, header_length = 0, file_line = 0;
    bool marker = false;
    for (;;) {
        const int rc = core::unit_read_line(unit, record);
        if (rc == core::Iostat_End) break;
        if (rc != 0) {
            detail::fail(unit, lines.count() + 1, header_read_error);
            return;
        }
        const std::string_view cut = std::string_view(record).substr(0, std::min(record.size(), line_length));
        lines.add(cut);
        ++capacity;
        if (cut.find("#L r(A)") != std::string_view::npos) {
            header_length += capacity;
            capacity = 0;
            marker = true;
        }
    }
    if (capacity == 0) {
        detail::fail(unit, 0, " Error in Intensity/Profile file, Number of points negative or zero!");
        return;
    }
    std::string line(line_length, ' ');
    // The next kept line into the 180-column buffer, counted on file_line.
    auto next_line = [&](std::string& buffer) {
        if (file_line >= lines.count()) return core::Iostat_End;
        core::assign_fixed(buffer, lines.at(file_line++));
        return 0;
    };

    // A data line read while looking for the header's end, to be taken first.
    bool pending = false;
    if (pdf_layout) {
        const int n_header = marker ? header_length : 1;
        for (int k = 0; k < n_header; ++k) {
            if (next_line(line) != 0) {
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
        if (next_line(line) != 0) {
            detail::fail(unit, file_line, header_read_error);
            return;
        }
        core::assign_fixed(p.title, line);
        if (line.compare(0, 6, "XYDATA") != 0) {
            for (;;) {
                if (next_line(line) != 0) {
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
                if (next_line(line) != 0) {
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
    // Four fields of at most 180 columns: "(f180.0,...)" fits in 40.
    std::string format(48, ' ');
    Format_Cache formats;
    core::Line_Reader_State& reader = core::line_reader_state();
    int n = 0;
    bool rising = true;
    float var_sum = 0.0f;
    float step_sum = 0.0f;
    for (int k = 0; k < capacity; ++k) {
        const std::size_t i = static_cast<std::size_t>(n);
        float discarded = 0.0f;
        float& sigma = p.sigma[i];
        float* targets[4] = {&p.x[i], &p.y[i], &sigma, &p.y_calc[i]};
        if (pdf_layout) {
            targets[2] = &discarded;
            targets[3] = &sigma;
        }
        // Lines of plain numbers are taken here as the line reader would take
        // them; it decodes every other line itself.
        bool plain = false;
        std::string_view cut_line;
        if (!pending) {
            if (file_line >= lines.count()) {
                // The reader meets the end of the file (the unit is there)
                // and reports it its own way.
                core::FindFMT(unit, line, "ffff", format);
                break;
            }
            // The line as the 180-column buffer holds it.
            const std::string_view cut = core::trim_right(lines.at(file_line++));
            cut_line = cut;
            const std::size_t m = cut.size();
            if (m == 0 || cut[0] == '!' || cut[0] == '#') {
                core::Advance_Line_Counter(1);
                --k;
                continue;
            }
            float v[4];
            if (detail::plain_reals(cut, v)) {
                core::Advance_Line_Counter(1);
                reader.Status = 0;
                for (int f = 0; f < 4; ++f) *targets[f] = v[f];
                plain = true;
            } else {
                core::assign_fixed(line, cut);
            }
        }
        if (!plain) {
            core::FindFMT(0, line, "ffff", format);
            pending = false;
            const int at_line = reader.Line_Counter;
            if (reader.Status != 0) {
                detail::fail(unit, at_line, " Error reading X,Y, Sigma Ycalc in profile DATA file");
                return;
            }
            const core::Fmt_Target t[4] = {targets[0], targets[1], targets[2], targets[3]};
            if (core::format_read(line, formats.get(core::trim_right(format)), t) != 0) {
                detail::fail(unit, at_line, " Error in Intensity file, check your instr parameter!");
                return;
            }
        }
        // A point is an abscissa and an intensity at least: a line of one
        // number would become a point of intensity 0.
        if (core::count_data_fields(line_view(plain, cut_line, line)) < 2) {
            detail::fail(unit, reader.Line_Counter,
                         " Error in Intensity file: line " + std::to_string(reader.Line_Counter) +
                             " holds no abscissa and intensity");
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
        // The abscissae run one way, set by the first two points: a line
        // whose abscissa goes back or repeats the last one does not continue
        // the list (a stray line would become a point and shift the step).
        if (n >= 2) {
            const float d = p.x[i] - p.x[i - 1];
            if (n == 2) rising = d > 0.0f;
            if (!(rising ? d > 0.0f : d < 0.0f)) {
                detail::fail(unit, reader.Line_Counter,
                             " Error in Intensity file: the abscissa of line " + std::to_string(reader.Line_Counter) +
                                 " does not continue the list (" + short_real(p.x[i]) + " after " +
                                 short_real(p.x[i - 1]) + ")");
                return;
            }
        }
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
