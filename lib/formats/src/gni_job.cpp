// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/formats/gni_job.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_utils.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace kestrel::formats {

namespace {

using core::fixed;

constexpr std::size_t work_length = 120;
constexpr float default_lambda = 1.5405f;

// The line as the reader classifies it: left-adjusted, cut to 120.
std::string work_text(const std::string& line) { return fixed(core::adjustl(line), work_length); }

bool begins(const std::string& text, std::string_view key) { return text.starts_with(key); }

// 0.5 / x; a zero x gives the unbounded positive value.
float half_over(float x) {
    return x == 0.0f ? std::numeric_limits<float>::infinity() : 0.5f / x;
}

float four_pi(float x) { return static_cast<float>(4.0 * std::numbers::pi * static_cast<double>(x)); }

// The d-spacing of a time of flight t = dtt1 d + dtt2 d^2: the root that
// tends to t / dtt1 as dtt2 goes to 0 (written without the cancelling
// difference). Where the parabola never reaches t, the d of its vertex.
float tof_to_d(float t, float dtt1, float dtt2) {
    const double a = dtt1, b = dtt2, tt = t;
    const double disc = std::max(a * a + 4.0 * b * tt, 0.0);
    return static_cast<float>(2.0 * tt / (a + std::sqrt(disc)));
}

void size_patterns(Job_Description& job, std::size_t n) {
    job.Pattern_Kind.assign(n, std::string(16, ' '));
    const std::array<float, 2> zero{};
    for (auto* r : {&job.Range_Stl, &job.Range_Q, &job.Range_D, &job.Range_2Theta,
                    &job.Range_Energy, &job.Range_Tof, &job.Wavelengths})
        r->assign(n, zero);
    job.Wavelength_Ratio.assign(n, 0.0f);
    job.Dtt1.assign(n, 0.0f);
    job.Dtt2.assign(n, 0.0f);
}

// The ranges of pattern k from its kind and P1..P5.
void fill_pattern(Job_Description& job, std::size_t k, const std::string& kind,
                  std::array<float, 5> p) {
    const std::string word = fixed(core::Upper_Case(kind), 9);
    if (word == "XRAY_2THE" || word == "NEUT_2THE" || word == "XRAY_SXTA" || word == "NEUT_SXTA") {
        if (p[0] <= 1.0e-6f) p[0] = default_lambda;
        if (p[1] <= 1.0e-6f) {
            p[1] = p[0];
            p[2] = 0.0f;
        }
        if (p[3] >= p[4]) p[4] = 120.0f;
        job.Wavelengths[k] = {p[0], p[1]};
        job.Wavelength_Ratio[k] = p[2];
        job.Range_2Theta[k] = {p[3], p[4]};
        const std::array<float, 2> stl = {core::Sind_sp(0.5f * p[3]) / p[0],
                                          core::Sind_sp(0.5f * p[4]) / p[1]};
        job.Range_Stl[k] = stl;
        job.Range_Q[k] = {four_pi(stl[0]), four_pi(stl[1])};
        job.Range_D[k] = {half_over(std::max(stl[0], stl[1])), half_over(std::min(stl[0], stl[1]))};
    } else if (word == "NEUT_TOF ") {
        if (p[0] <= 1.0e-6f) p[0] = 1000.0f;
        if (p[2] >= p[3]) p[3] = 2.0f * std::fabs(p[2]);
        job.Dtt1[k] = p[0];
        job.Dtt2[k] = p[1];
        job.Range_Tof[k] = {p[2], p[3]};
        const std::array<float, 2> d = {tof_to_d(p[2], p[0], p[1]), tof_to_d(p[3], p[0], p[1])};
        job.Range_D[k] = d;
        const std::array<float, 2> stl = {half_over(std::max(d[0], d[1])),
                                          half_over(std::min(d[0], d[1]))};
        job.Range_Stl[k] = stl;
        job.Range_Q[k] = {four_pi(stl[0]), four_pi(stl[1])};
    } else if (word == "XRAY_ENER") {
        if (p[0] <= 1.0e-6f) p[0] = 12.4f;
        job.Dtt1[k] = p[0];
        job.Dtt2[k] = 0.0f;
        job.Range_Energy[k] = {p[2], p[3]};
        if (p[2] <= 1.0e-5f) p[2] = 0.01f;
        if (p[3] <= 1.0e-5f) p[3] = 2.0f;
        const std::array<float, 2> d = {p[0] / p[3], p[0] / p[2]};
        job.Range_D[k] = d;
        const std::array<float, 2> stl = {half_over(std::max(d[0], d[1])),
                                          half_over(std::min(d[0], d[1]))};
        job.Range_Stl[k] = stl;
        job.Range_Q[k] = {four_pi(stl[0]), four_pi(stl[1])};
    }
}

// The 1-based column, in fields, of the first word after the kind word that
// does not read as a finite single-precision number (0 when every word does).
int unread_column(std::string_view fields) {
    std::size_t p = fields.find_first_not_of(' ');
    bool kind = true;
    while (p != std::string_view::npos) {
        const std::size_t e = std::min(fields.find(' ', p), fields.size());
        if (!kind) {
            float v[2] = {};
            int iv[2] = {};
            int n = 0;
            if (!core::GETNUM(fields.substr(p, e - p), v, iv, n) || n != 1 || !std::isfinite(v[0]))
                return static_cast<int>(p) + 1;
        }
        kind = false;
        p = fields.find_first_not_of(' ', e);
    }
    return 0;
}

}  // namespace

void Reset_Job_Description(Job_Description& job) { job = Job_Description{}; }

void Read_Job_Info(std::span<const std::string> lines, int first_line, int last_line,
                   Job_Description& job) {
    Reset_Job_Description(job);
    job.Title = fixed(" General Job: Lattica", work_length);
    job.Num_Patterns = 1;
    core::Init_Line_Reader(first_line);

    std::vector<int> phase_lines, command_lines, pattern_lines;  // 1-based
    const int held = static_cast<int>(lines.size());
    for (int k = std::max(first_line, 1); k <= std::min(last_line, held); ++k) {
        const std::string text = core::Upper_Case(work_text(lines[static_cast<std::size_t>(k - 1)]));
        // NPATT is not read: the count of PATT_ lines prevails over it.
        if (begins(text, "TITLE")) {
            job.Title = fixed(std::string_view(text).substr(6), work_length);
        } else if (begins(text, "PHASE_")) {
            phase_lines.push_back(k);
        } else if (begins(text, "CMDL")) {
            command_lines.push_back(k);
        } else if (begins(text, "PATT_")) {
            pattern_lines.push_back(k);
        }
    }
    job.Num_Patterns = std::max<int>(static_cast<int>(pattern_lines.size()), 1);
    job.Num_Phases = std::max<int>(static_cast<int>(phase_lines.size()), 1);
    job.Num_Commands = static_cast<int>(command_lines.size());
    size_patterns(job, static_cast<std::size_t>(job.Num_Patterns));
    job.Phase_Name.assign(static_cast<std::size_t>(job.Num_Phases), std::string(128, ' '));
    if (job.Num_Commands > 0)
        job.Command_Line.assign(static_cast<std::size_t>(job.Num_Commands), std::string(128, ' '));

    if (pattern_lines.empty()) {
        job.Pattern_Kind[0] = fixed("XRAY_2THE", 16);
        fill_pattern(job, 0, "XRAY_2THE", {default_lambda, default_lambda, 0.0f, 0.0f, 120.0f});
    }
    for (std::size_t k = 0; k < pattern_lines.size(); ++k) {
        const int line_number = pattern_lines[k];
        const std::string text =
            core::Upper_Case(work_text(lines[static_cast<std::size_t>(line_number - 1)]));
        std::string fields = text.substr(7);
        std::string format(work_length, ' ');
        // The reader counts the line it decodes: its messages name the file's line.
        core::Init_Line_Reader(line_number - 1);
        core::FindFMT(0, fields, "9fffff", format);
        if (core::line_reader_state().Status != 0) return;
        std::string kind(9, ' ');
        std::array<float, 5> p{};
        const core::Fmt_Target targets[] = {&kind, &p[0], &p[1], &p[2], &p[3], &p[4]};
        const core::Format f(core::trim_right(format));
        if (!f.valid() || core::format_read(fields, f, targets) != 0) {
            // A number the line's check passed that does not fit a 32-bit
            // real (1e50): reported as a word that does not read, naming
            // the line, so that the caller does not take blank patterns for
            // a read that succeeded.
            core::Line_Reader_State& reader = core::line_reader_state();
            reader.Status = 7;
            core::FindFMT_Report(fields, unread_column(fields));
            reader.Message_Lines[static_cast<std::size_t>(reader.Message_Count)] =
                core::Please_Check_Line(line_number);
            ++reader.Message_Count;
            return;
        }
        job.Pattern_Kind[k] = fixed(kind, 16);
        fill_pattern(job, k, kind, p);
    }

    if (phase_lines.empty()) {
        job.Phase_Name[0] = fixed(job.Title, 128);
    } else {
        for (std::size_t k = 0; k < phase_lines.size(); ++k)
            job.Phase_Name[k] = fixed(
                std::string_view(work_text(lines[static_cast<std::size_t>(phase_lines[k] - 1)])).substr(7),
                128);
    }
    for (std::size_t k = 0; k < command_lines.size(); ++k)
        job.Command_Line[k] = fixed(
            std::string_view(work_text(lines[static_cast<std::size_t>(command_lines[k] - 1)])).substr(7),
            128);
}

}  // namespace kestrel::formats
