// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/calibration.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"  // for list_read
#include "kestrel/core/maths.hpp"   // for SORT
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/instrument/instrument_state.hpp"

#include <algorithm>
#include <cmath>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrel::instrument {

namespace {

Calibration_State& cal_state() noexcept { return instrument_state().calibration; }

// Lines of calibration files are taken at this length.
constexpr std::size_t calibration_line_length = 512;

// The numbers GETNUM takes from the left of a line; a line of more numbers
// than the buffer holds gives a count no layout accepts. read is false when
// a word does not read, or reads beyond a 32-bit real: bad_word is then that
// word, which no count of the numbers before it may pass for a whole line.
struct Numbers {
    std::array<float, 32> values{};
    std::array<int, 32> ints{};
    int count = 0;
    bool read = true;
    std::string bad_word;
    explicit Numbers(std::string_view line) {
        read = core::GETNUM(line, core::VecView<float>(values), core::VecView<int>(ints), count);
        if (read)
            for (int i = 0; i < count; ++i) read = read && std::isfinite(values[static_cast<std::size_t>(i)]);
        if (read) return;
        // The word at fault, read alone.
        std::size_t p = 0;
        while ((p = line.find_first_not_of(' ', p)) != std::string_view::npos) {
            const std::size_t e = std::min(line.find(' ', p), line.size());
            const std::string_view w = line.substr(p, e - p);
            std::array<float, 1> v{};
            std::array<int, 1> iv{};
            int n = 0;
            if (!core::GETNUM(w, core::VecView<float>(v), core::VecView<int>(iv), n) || !std::isfinite(v[0])) {
                bad_word = std::string(w);
                return;
            }
            p = e;
        }
    }
    // Marks the record with the line (0-based index k) when a word did not read.
    bool refused(Calibration_Record& c, int k) const {
        if (read) return false;
        c.Unreadable_Line = k + 1;
        c.Unreadable_Word = bad_word;
        return true;
    }
};

// The file as 512-column lines; empty when it is missing or has no line.
std::vector<std::string> load_lines(std::string_view file_name) {
    const std::string path(core::trim_right(file_name));
    int count = 0;
    core::Count_File_Lines(path, count);
    std::vector<std::string> lines;
    if (count < 1) return lines;
    lines.assign(static_cast<std::size_t>(count), std::string(calibration_line_length, ' '));
    core::Read_File_Lines(path, count, lines);
    return lines;
}

// 0-based index of the first line holding key (exact case); -1 when none.
int keyword_line(const std::vector<std::string>& lines, std::string_view key) {
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (lines[k].find(key) != std::string::npos) return static_cast<int>(k);
    return -1;
}

void size_record(Calibration_Record& c, std::string_view name, int detectors, int cells, bool active) {
    core::assign_fixed(c.Name, name);
    c.N_Detectors = detectors;
    c.N_Cells = cells;
    c.Positions.emplace(static_cast<std::size_t>(detectors), 0.0f);
    c.Efficiencies.emplace(cells, detectors, 1.0f);
    c.Active.emplace(cells, detectors, static_cast<unsigned char>(active ? 1 : 0));
}

void release_arrays(Calibration_Record& c) {
    c.Positions.reset();
    c.Efficiencies.reset();
    c.Active.reset();
}

void deactivate_negative(Calibration_Record& c) {
    auto& e = *c.Efficiencies;
    auto& a = *c.Active;
    for (std::ptrdiff_t d = 0; d < e.cols(); ++d)
        for (std::ptrdiff_t i = 0; i < e.rows(); ++i)
            if (e(i, d) < 0.0f) a(i, d) = 0;
}

void start_reader(Calibration_Record& c) {
    Init_Calibration(c);
    Clear_Numor_Error();
    cal_state().Calibration_Loaded = false;
}

// Runs a line-list reader body; true from the body marks the file loaded.
template <class Body>
void run_lines_reader(Calibration_Record& c, std::string_view file_name, std::string_view missing,
                      Body body) {
    start_reader(c);
    const std::vector<std::string> lines = load_lines(file_name);
    if (lines.empty()) {
        Set_Numor_Error(missing);
        return;
    }
    if (body(lines)) cal_state().Calibration_Loaded = true;
}

bool k7r(const std::vector<std::string>& lines, Calibration_Record& c) {
    constexpr int detectors = 25;
    size_record(c, "K7R", detectors, 1, true);
    const auto line = [&](std::size_t k) -> std::string_view {
        return k < lines.size() ? std::string_view(lines[k]) : std::string_view();
    };
    const Numbers positions(line(1));
    if (positions.refused(c, 1) || positions.count != detectors) {
        Set_Numor_Error(" Problems reading Positions of Detectors for K7R Instrument");
        return false;
    }
    std::copy_n(positions.values.begin(), detectors, c.Positions->begin());
    const Numbers efficiencies(line(2));
    if (efficiencies.refused(c, 2) || efficiencies.count != detectors) {
        Set_Numor_Error(" Problems reading Efficiency values for Detectors of K7R Instrument");
        return false;
    }
    for (int d = 0; d < detectors; ++d) (*c.Efficiencies)(0, d) = efficiencies.values[static_cast<std::size_t>(d)];
    deactivate_negative(c);
    return true;
}

bool k8h(const std::vector<std::string>& lines, Calibration_Record& c) {
    constexpr int detectors = 128, cells = 128;
    size_record(c, "K8H", detectors, cells, false);
    const int n = static_cast<int>(lines.size());
    const auto fail = [&](std::string_view message) {
        Set_Numor_Error(message);
        release_arrays(c);
        return false;
    };
    constexpr std::string_view angles_problem = " Problems reading Angles positions for Detectors in K8H Instrument";
    int k = keyword_line(lines, "angles");
    if (k < 0) return fail(angles_problem);
    int taken = 0;
    for (++k; taken < detectors && k < n; ++k) {
        const Numbers v(lines[static_cast<std::size_t>(k)]);
        if (v.refused(c, k) || v.count < 1 || v.count > 6 || taken + v.count > detectors) return fail(angles_problem);
        for (int i = 0; i < v.count; ++i) (*c.Positions)[static_cast<std::size_t>(taken++)] = v.values[static_cast<std::size_t>(i)];
    }

    k = keyword_line(lines, "zones");
    if (k < 0) return fail(" Problems reading Zones values for Detectors in K8H Instrument");
    auto& active = *c.Active;
    int pairs = 0;
    for (++k; pairs < detectors / 2 && k < n; ++k, ++pairs) {
        const Numbers v(lines[static_cast<std::size_t>(k)]);
        const int a = v.ints[0], b = v.ints[1], cc = v.ints[2], d = v.ints[3];
        if (v.refused(c, k) || v.count != 4 || a < 1 || b > 128 || cc < 129 || d > 256)
            return fail(" Problems reading active zones for Detectors in K8H Instrument");
        const int odd = 2 * pairs, even = 2 * pairs + 1;  // 0-based detectors 2k-1, 2k
        for (int cell = a; cell <= b; ++cell) active(cell - 1, odd) = 1;
        // The even detector's cells are numbered 129..256 from its far end
        // (in 64 bits: a d far below c activates nothing, as c > d does).
        for (long long cell = 257LL - d; cell <= 257LL - cc; ++cell) active(cell - 1, even) = 1;
    }

    constexpr std::string_view eff_problem = " Problems reading Efficiencies values for Detectors in K8H Instrument";
    k = keyword_line(lines, "efficiencies");
    if (k < 0) return fail(eff_problem);
    std::array<float, cells> buffer;
    buffer.fill(1.0f);
    int filled = 0, closed = 0;
    auto& eff = *c.Efficiencies;
    for (++k; closed < detectors && k < n; ++k) {
        const Numbers v(lines[static_cast<std::size_t>(k)]);
        // A word that does not read is refused wherever it stands: as the
        // third value it would leave two numbers, a detector's closing line.
        if (v.refused(c, k) || (v.count != 6 && v.count != 2) || filled + v.count > cells) return fail(eff_problem);
        for (int i = 0; i < v.count; ++i) buffer[static_cast<std::size_t>(filled++)] = v.values[static_cast<std::size_t>(i)];
        if (v.count == 2) {
            const bool odd = closed % 2 == 0;  // detector closed + 1, 1-based
            for (int j = 0; j < cells; ++j)
                eff(j, closed) = buffer[static_cast<std::size_t>(odd ? j : cells - 1 - j)];
            ++closed;
            buffer.fill(1.0f);
            filled = 0;
        }
    }
    deactivate_negative(c);
    return true;
}

bool l6(const std::vector<std::string>& lines, Calibration_Record& c) {
    constexpr int detectors = 9, cells = 64;
    size_record(c, "L6", detectors, cells, true);
    const int n = static_cast<int>(lines.size());
    const auto fail = [&](std::string_view message) {
        Set_Numor_Error(message);
        release_arrays(c);
        return false;
    };
    // A data line, left-adjusted and cut to 80 columns; empty when skipped.
    const auto data_line = [&](int k) {
        std::string s = core::fixed(core::adjustl(lines[static_cast<std::size_t>(k)]), 80);
        if (core::is_blank(s) || s[0] == '#') s.clear();
        return s;
    };
    constexpr std::string_view angles_problem = " Problems reading Angles positions for Detectors in L6 Instrument";
    int k = keyword_line(lines, "angles");
    if (k < 0) return fail(angles_problem);
    int taken = 0;
    for (++k; taken < detectors && k < n; ++k) {
        const std::string s = data_line(k);
        if (s.empty()) continue;
        const Numbers v(s);
        if (v.refused(c, k) || v.count != 2) return fail(angles_problem);
        (*c.Positions)[static_cast<std::size_t>(taken++)] = v.values[1];
    }
    constexpr std::string_view eff_problem = " Problems reading Efficiencies values for Detectors in L6 Instrument";
    k = keyword_line(lines, "effic");
    if (k < 0) return fail(eff_problem);
    for (++k; k < n; ++k) {
        const std::string s = data_line(k);
        if (s.empty()) continue;
        const Numbers v(s);
        const int d = v.ints[0], cell = v.ints[1];
        if (v.refused(c, k) || v.count != 3 || d < 1 || d > detectors || cell < 1 || cell > cells) return fail(eff_problem);
        (*c.Efficiencies)(cell - 1, d - 1) = v.values[2];
    }
    deactivate_negative(c);
    return true;
}

// Reads count numbers separated by blanks, commas or line ends from the
// unit's next lines into out (line_number: the last line read, kept up to
// date), with the line of each in lines when given; the rest of the line
// where they end is dropped. False at the end of the file, or at a number
// that does not read, whose line and word are kept in the record.
bool read_free_numbers(int unit, std::size_t count, std::vector<float>& out, int& line_number,
                       Calibration_Record& c, std::vector<int>* lines = nullptr) {
    out.clear();
    std::string line;
    while (out.size() < count) {
        if (core::unit_read_line(unit, line) != 0) return false;
        ++line_number;
        std::size_t p = 0;
        while (out.size() < count) {
            p = line.find_first_not_of(" ,\t\r", p);
            if (p == std::string::npos) break;
            const std::size_t e = std::min(line.find_first_of(" ,\t\r", p), line.size());
            float v = 0;
            const core::Fmt_Target target[] = {&v};
            if (core::list_read(std::string_view(line).substr(p, e - p), target) != 0) {
                c.Unreadable_Line = line_number;
                c.Unreadable_Word = line.substr(p, e - p);
                return false;
            }
            out.push_back(v);
            if (lines) lines->push_back(line_number);
            p = e;
        }
    }
    return true;
}

void k4t(std::string_view file_name, Calibration_Record& c) {
    start_reader(c);
    const std::string path(core::trim_right(file_name));
    int unit = -1;
    core::Find_Free_Unit(unit);
    if (unit < 0 || core::unit_open(unit, path, core::Open_Status::Old, core::Open_Action::Read) != 0) {
        Set_Numor_Error(" Problems reading Calibration File: " + path + ", for K4T Instrument");
        return;
    }
    struct Closer {
        int unit;
        ~Closer() { core::unit_close(unit); }
    } closer{unit};
    std::string first;
    int n = 0;
    bool have_n = core::unit_read_line(unit, first) == 0;
    if (have_n) {
        first = first.substr(0, std::min<std::size_t>(first.size(), 160));
        const std::size_t open = first.find('('), close = first.find(')');
        const std::size_t from = open == std::string::npos ? 0 : open + 1;
        have_n = close != std::string::npos && close >= from;
        if (have_n) {
            const core::Fmt_Target target[] = {&n};
            have_n = core::list_read(std::string_view(first).substr(from, close - from), target) == 0 && n >= 1;
        }
    }
    if (!have_n) {
        Set_Numor_Error(" Problem reading the number of points of the K4T detector in calibration file: " + path);
        return;
    }
    const std::string positions_problem =
        " Problem reading cell positions of K4T detector in calibration file: " + path;
    // Every number takes a character and a separator: a count past what the
    // file can hold is refused before anything is sized from it.
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    if (ec || static_cast<std::uintmax_t>(n) > bytes / 2) {
        Set_Numor_Error(positions_problem);
        return;
    }
    size_record(c, "K4T", n, 1, true);
    auto& order = cal_state().Cell_Order;
    order.emplace(static_cast<std::size_t>(n), 0);
    std::vector<float> values;
    int line_number = 1;
    if (!read_free_numbers(unit, static_cast<std::size_t>(n), values, line_number, c,
                           &c.Position_Lines)) {
        Set_Numor_Error(positions_problem);
        return;
    }
    *c.Positions = values;
    if (!read_free_numbers(unit, static_cast<std::size_t>(n), values, line_number, c)) {
        Set_Numor_Error(" Problem reading efficiencies of K4T detector in calibration file: " + path);
        return;
    }
    core::SORT(core::VecView<const float>(*c.Positions), n, core::VecView<int>(*order));
    auto& eff = *c.Efficiencies;
    for (int i = 0; i < n; ++i) {
        const float e = values[static_cast<std::size_t>(i)];
        eff(0, i) = e;
        if (e <= 0.0f) (*c.Active)(0, i) = 0;
        else eff(0, i) = 1.0f / e;
    }
    cal_state().Calibration_Loaded = true;
}

}  // namespace

bool Calibration_Loaded() noexcept { return cal_state().Calibration_Loaded; }
const std::optional<std::vector<int>>& Cell_Order() noexcept { return cal_state().Cell_Order; }

void Init_Calibration(Calibration_Record& calibration) { calibration = Calibration_Record{}; }

void Read_Calibration_K7R(std::string_view file_name, Calibration_Record& calibration) {
    run_lines_reader(calibration, file_name, " Problems reading Calibration File for K7R Instrument",
                     [&](const std::vector<std::string>& l) { return k7r(l, calibration); });
}
void Read_Calibration_K8H(std::string_view file_name, Calibration_Record& calibration) {
    run_lines_reader(calibration, file_name, " Problems reading Calibration File for K8H Instrument",
                     [&](const std::vector<std::string>& l) { return k8h(l, calibration); });
}
void Read_Calibration_L6(std::string_view file_name, Calibration_Record& calibration) {
    run_lines_reader(calibration, file_name, " Problems reading Calibration File for L6 Instrument",
                     [&](const std::vector<std::string>& l) { return l6(l, calibration); });
}
void Read_Calibration_K4T(std::string_view file_name, Calibration_Record& calibration) {
    k4t(file_name, calibration);
}

void Read_Calibration_File(std::string_view file_name, std::string_view instrument,
                           Calibration_Record& calibration) {
    Init_Calibration(calibration);
    Clear_Numor_Error();
    const std::string name = core::Upper_Case(core::trim_right(instrument));
    if (name == "K7R") Read_Calibration_K7R(file_name, calibration);
    else if (name == "K8H") Read_Calibration_K8H(file_name, calibration);
    else if (name == "L6") Read_Calibration_L6(file_name, calibration);
    else if (name == "K4T") Read_Calibration_K4T(file_name, calibration);
    else
        Set_Numor_Error(" Problems reading Calibration File for " + std::string(core::trim_right(instrument)) +
                        " Instrument");
}

}  // namespace kestrel::instrument
