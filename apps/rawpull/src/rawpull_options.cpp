// SPDX-License-Identifier: GPL-3.0-or-later
// The option parser of rawpull: a command group is cut at every "-" outside
// double quotes, each piece is one option with its argument text.
#include "rawpull_options.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/instrument/data_dirs.hpp"

namespace kestrel::rawpull {

void Rawpull_Console::error(std::string_view text) const {
    if (line) {
        std::string l(" => Message Error: ");
        l += core::trim_right(text);
        line(l);
    } else {
        formats::Error_Message(text);
    }
}

void Rawpull_Console::write(std::string_view text) const {
    if (line)
        line(text);
    else
        core::unit_write_record(core::Stdout_Unit, text);
}

void Reset_Group_Fields(Rawpull_Options& o) {
    const Rawpull_Options start;
    o.information_mode = start.information_mode;
    o.instrument_name = start.instrument_name;
    o.powder_instrument = start.powder_instrument;
    o.block_count = start.block_count;
    o.first_numor = start.first_numor;
    o.last_numor = start.last_numor;
    o.numor_step = start.numor_step;
    o.skip_flag = start.skip_flag;
    o.skip_count = start.skip_count;
    o.data_directory = start.data_directory;
    o.code = start.code;
    o.output_format = start.output_format;
    o.format_given = start.format_given;
    o.calibration_file = start.calibration_file;
    o.add_mode = start.add_mode;
    o.temperature_window = start.temperature_window;
    o.label = start.label;
    o.normalisation_value = start.normalisation_value;
    o.detector_number = start.detector_number;
    o.year = start.year;
    o.cycle = start.cycle;
    o.year_cycle_valid = start.year_cycle_valid;
    o.verbose = start.verbose;
}

namespace {

constexpr int Max_Numbers = 100;

// The numbers of an argument text as GETNUM reads them; read is false when
// a word does not read (count: the numbers before it).
struct Numbers {
    float real[Max_Numbers] = {};
    int integer[Max_Numbers] = {};
    int count = 0;
    bool read = true;
    explicit Numbers(std::string_view text) { read = core::GETNUM(text, real, integer, count); }
    // Every number read is a whole number written as one: its value is its
    // integer part (1.5 and 2.00003e5, whose integer part is 2, are not);
    // beyond the integer range, where the part saturates, a whole value.
    bool whole() const {
        for (int k = 0; k < count; ++k) {
            const float r = real[k];
            if (!std::isfinite(r) || r != std::trunc(r)) return false;
            if (std::fabs(r) < 2147483647.0f && r != static_cast<float>(integer[k])) return false;
        }
        return true;
    }
};

// The first word of text that does not read as a number (whole numbers
// only when whole is set); "" when every word does.
std::string unread_word(std::string_view text, bool whole) {
    std::size_t p = 0;
    while ((p = text.find_first_not_of(' ', p)) != std::string_view::npos) {
        const std::size_t e = std::min(text.find(' ', p), text.size());
        const Numbers n(text.substr(p, e - p));
        if (!n.read || n.count != 1 || (whole && !n.whole())) return std::string(text.substr(p, e - p));
        p = e;
    }
    return {};
}

// The refusal of a value that does not read as a whole number. A value
// written with a point or an exponent is refused as well, whatever its value
// (2.00003e5 is 200003, and 2e1 is 20): the list reader takes its integer
// from the digits before the point.
std::string not_whole(const std::string& value) {
    return value + " must be written as a whole number, without a point or an exponent!";
}

std::string trimmed(std::string_view s) {
    const std::string left = core::adjustl(s);
    return std::string(core::trim_right(left));
}

// The first blank-delimited word of text and the rest without its leading blanks.
void first_word(std::string_view text, std::string& word, std::string& rest) {
    rest.assign(text);
    word.assign(Command_Group_Length, ' ');
    core::Cut_First_Word(rest, nullptr, &word, nullptr);
    word = std::string(core::trim_right(word));
    rest = std::string(core::trim_right(rest));
}

// A double quote at the start and one at the end removed, each on its own.
std::string unquoted(std::string s) {
    s = trimmed(s);
    if (!s.empty() && s.front() == '"') s.erase(0, 1);
    if (!s.empty() && s.back() == '"') s.pop_back();
    return trimmed(s);
}

// The UB file: three records (or more, in free format) with the rows of UB,
// then an optional wavelength. A missing or unreadable file leaves the
// numor's own matrix in use.
void read_ub_file(Rawpull_Options& o, const Rawpull_Console& console) {
    o.ub_read = false;
    o.wavelength_read = false;
    if (!core::file_exists(o.ub_file)) {
        console.error("  The UB-matrix file does not exist!, Numor UB-matrix will be used ... ");
        console.error("  UB-matrix file: " + o.ub_file);
        return;
    }
    // Only a plain file: a device or a pipe could hold the read forever.
    std::error_code ec;
    std::ifstream in;
    if (std::filesystem::is_regular_file(o.ub_file, ec)) in.open(o.ub_file);
    int line_number = 0;
    auto next_line = [&](std::string& l) {
        if (!std::getline(in, l)) return false;
        ++line_number;
        if (!l.empty() && l.back() == '\r') l.pop_back();
        return true;
    };
    // One list-directed read of n reals starting on a new record.
    auto read_values = [&](float* v, int n) {
        std::vector<core::Fmt_Target> targets;
        for (int k = 0; k < n; ++k) targets.emplace_back(&v[k]);
        std::size_t filled = 0;
        std::string l;
        while (next_line(l)) {
            const int status = core::list_read(l, targets, filled);
            if (status > 0) return false;
            if (status == 0) return core::targets_finite(targets);
        }
        return false;
    };
    bool ok = in.is_open();
    core::Mat3<float> ub{};
    for (int i = 0; ok && i < 3; ++i) {
        float row[3] = {};
        ok = read_values(row, 3);
        for (int j = 0; j < 3; ++j) ub(i, j) = row[j];
    }
    if (!ok) {
        console.error("  Error reading the UB-matrix!, Numor UB-matrix will be used ... ");
        // The line that failed, or the last one read when the file ended early.
        console.error("  UB-matrix file: " + o.ub_file + ", line " + std::to_string(line_number));
        return;
    }
    o.ub = ub;
    o.ub_read = true;
    float wave = 0.0f;
    if (read_values(&wave, 1)) {
        o.ub_wavelength = wave;
        o.wavelength_read = true;
    }
}

// The state of one parse: the option handlers return false to reject.
class Parser {
public:
    Parser(Rawpull_Options& o, const Rawpull_Console& c) : o_(o), console_(c) {}

    bool option(const std::string& word, const std::string& arg, const std::string& segment,
                const std::string* next_segment);
    // Whether the last rejection said why.
    bool said() const { return said_; }

private:
    bool numbers(const std::string& arg, const std::string* next_segment);
    bool directory(const std::string& arg);
    bool add(const std::string& arg);
    bool reject(std::string_view message) {
        if (!message.empty()) console_.error(message);
        said_ = !message.empty();
        return false;
    }

    Rawpull_Options& o_;
    const Rawpull_Console& console_;
    bool said_ = false;
};

bool Parser::numbers(const std::string& arg, const std::string* next_segment) {
    const Numbers n(arg);
    // A word that does not read as a whole number is refused: ending the
    // list there, or taking its integer part, would run other numors.
    if (n.count == 0) return false;
    if (!n.read || !n.whole()) return reject(not_whole("The value \"" + unread_word(arg, true) + "\" of -num"));
    if (n.count > 10) return true;  // more than five blocks: nothing is stored
    if (n.count == 5 || n.count == 7 || n.count == 9)
        return reject("The number of blocks for Numors are wrong!");

    std::array<int, Max_Numor_Blocks> first{}, last{};
    int blocks = 0;
    int step = 1;
    bool skip = false;
    int skip_count = 0;
    if (n.count <= 3) {
        const int a = n.integer[0];
        const int b = n.count == 1 ? a : n.integer[1];
        first[0] = std::min(a, b);
        last[0] = std::max(a, b);
        blocks = 1;
        if (n.count == 3) {
            step = n.integer[2];
            // Candidates advance by the step: 0 would never advance.
            if (step < 1) return reject("The step between Numors in -num must be at least 1!");
        }
        if (n.count == 2 && next_segment) {
            // A lone negative number right after the range: the skip count.
            std::string w, rest;
            first_word(*next_segment, w, rest);
            const Numbers s(w);
            if (s.read && s.count == 1 && !s.whole())
                return reject(not_whole("The skip count \"" + w + "\" after -num"));
            if (s.read && s.count == 1) {
                skip = true;
                // The magnitude in 64 bits: that of -2147483648 has no int.
                const long long magnitude = std::llabs(static_cast<long long>(s.integer[0]));
                // The run divides by the skip count.
                if (magnitude == 0) return reject("The skip count after -num must not be zero!");
                // A count beyond the largest numor skips nothing (the part of
                // a number beyond the integers saturates).
                if (magnitude > Max_Rawpull_Numor || std::fabs(s.real[0]) > static_cast<float>(Max_Rawpull_Numor))
                    return reject("The skip count after -num must not exceed " + std::to_string(Max_Rawpull_Numor) +
                                  " (six-digit numors)!");
                skip_count = static_cast<int>(magnitude);
            }
        }
    } else {
        blocks = n.count / 2;
        for (int k = 0; k < blocks; ++k) {
            first[k] = std::min(n.integer[2 * k], n.integer[2 * k + 1]);
            last[k] = std::max(n.integer[2 * k], n.integer[2 * k + 1]);
        }
    }
    for (int k = 0; k < blocks; ++k)
        if (first[k] <= 0 || last[k] <= 0) return reject("Numors numbers are not valid!");
    // The numor files are named with six digits.
    for (int k = 0; k < blocks; ++k)
        if (last[k] > Max_Rawpull_Numor)
            return reject("Numors above " + std::to_string(Max_Rawpull_Numor) +
                          " are not valid (six-digit numor names)!");
    o_.block_count = blocks;
    o_.first_numor = first;
    o_.last_numor = last;
    o_.numor_step = step;
    o_.skip_flag = skip;
    o_.skip_count = skip_count;
    return true;
}

bool Parser::directory(const std::string& arg) {
    std::string dir = trimmed(arg);
    if (!dir.empty() && dir.front() == '"') {
        dir.erase(0, 1);
        if (!dir.empty() && dir.back() == '"') dir.pop_back();
    }
    dir = trimmed(dir);
    // A blank directory names nothing (it would otherwise become the root).
    if (!dir.empty() && dir.back() != '/') dir.push_back('/');
    if (dir.empty() || !core::Check_Directory_Path(dir))
        return reject("  The Directory " + dir + "  doesn't exist!");
    o_.data_directory = dir;
    instrument::Set_Instrument_Dir(std::string_view(dir));
    return true;
}

bool Parser::add(const std::string& arg) {
    o_.add_mode = true;
    if (core::is_blank(arg)) return true;
    std::string w, rest;
    first_word(arg, w, rest);
    const char c = w.empty() ? ' ' : w[0];
    if (c == 't' || c == 'T') {
        const Numbers n(rest);
        if (!n.read || n.count != 1 || !std::isfinite(n.real[0]))
            return reject("The correct format for 'add' is: -add T dT ");
        o_.temperature_window = std::max(0.01f, n.real[0]);
        // A narrower window is widened: said, since numors then join that
        // the value typed would have kept apart.
        if (n.real[0] < 0.01f)
            console_.write(" => The temperature window of -add T is at least 0.01 K: " + unquoted(rest) +
                           " is taken as 0.01");
        return true;
    }
    if (c == 'n' || c == 'N') {
        const Numbers n(rest);
        if (!n.read || n.count != 1 || !n.whole())
            return reject("The correct format for 'add' is: -add N n ");
        o_.add_count = std::max(1, n.integer[0]);
        if (n.integer[0] < 1)
            console_.write(" => The count of -add N is at least 1: " + unquoted(rest) + " is taken as 1");
        return true;
    }
    return reject("The correct format for 'add' is: -add T dT  or -add N n");
}

bool Parser::option(const std::string& word, const std::string& arg, const std::string& segment,
                    const std::string* next_segment) {
    // One real or one integer of the argument; false when not exactly one.
    auto one = [&](float& r, int& i) {
        const Numbers n(arg);
        if (!n.read || n.count != 1 || !std::isfinite(n.real[0])) return false;
        r = n.real[0];
        i = n.integer[0];
        return true;
    };
    // One whole number; false for anything else (0.5 is no output format).
    auto one_whole = [&](int& i) {
        const Numbers n(arg);
        if (!n.read || n.count != 1 || !n.whole()) return false;
        i = n.integer[0];
        return true;
    };
    float r = 0.0f;
    int i = 0;

    if (word == "-inf") {
        o_.information_mode = true;
    } else if (word == "-ins") {
        std::string name = trimmed(std::string(arg).substr(0, Instrument_Name_Length));
        if (name.empty()) return reject("The instrument name is empty!");
        o_.instrument_name = name;
        const std::string up = core::Upper_Case(name);
        o_.powder_instrument = !(up == "S5" || up == "S7W" || up == "S8N");
    } else if (word == "-num") {
        return numbers(arg, next_segment);
    } else if (word == "-dir") {
        return directory(arg);
    } else if (word == "-mat") {
        std::string name = unquoted(arg).substr(0, Ub_File_Length);
        o_.ub_file = core::is_blank(name) ? "ubfrom.raf" : trimmed(name);
        read_ub_file(o_, console_);
    } else if (word == "-ver") {
        o_.verbose = true;
    } else if (word == "-add") {
        return add(arg);
    } else if (word == "-cal") {
        const std::string file = unquoted(arg);
        if (file.empty() || !core::file_exists(file))
            return reject("  The calibration file is not found in " + file);
        // A device or a pipe would be read without end.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec))
            return reject("  The calibration file is not found in " + file + " (it is not a plain file)");
        o_.calibration_file = file;
    } else if (word == "-zer") {
        if (!one(r, i)) return false;
        o_.zero_shift = r;
    } else if (word == "-ang") {
        o_.calibration_angles = true;
    } else if (word == "-prm") {
        o_.permutation = true;
    } else if (word == "-fmt") {
        if (!one_whole(i)) return reject("Code not valid for Output Format!");
        o_.output_format = i;
        o_.format_given = true;
    } else if (word == "-yc") {
        const Numbers n(arg);
        if (!n.read || n.count != 2 || !n.whole()) return false;
        o_.year = n.integer[0];
        o_.cycle = n.integer[1];
        o_.year_cycle_valid = o_.year >= 1973 && o_.cycle >= 1 && o_.cycle <= 6;
    } else if (word == "-dex" || word == "-cex") {
        const bool dex = word == "-dex";
        const Numbers n(arg);
        // A word that does not read is refused: the cells after it would be kept.
        if (n.count > 0 && (!n.read || !n.whole()))
            return reject(not_whole("The value \"" + unread_word(arg, true) + "\" of " + word));
        if (n.count < (dex ? 2 : 1)) return false;
        const int limit = dex ? Max_Excluded_Detectors : Max_Excluded_Cells;
        for (int k = 0; k < n.count; ++k) {
            const int m = n.integer[k];
            if (m < 1 || m > limit) {
                // Only the flags of real detectors and cells exist.
                console_.error(std::string(dex ? "The detector number " : "The cell number ") +
                               std::to_string(m) + " of " + word + " is outside 1 to " +
                               std::to_string(limit) + " and is ignored");
                continue;
            }
            if (dex)
                o_.excluded_detectors[static_cast<std::size_t>(m - 1)] = true;
            else
                o_.excluded_cells[static_cast<std::size_t>(m - 1)] = true;
        }
    } else if (word == "-cod") {
        const std::string code = unquoted(std::string(arg).substr(0, Code_Length));
        if (code.empty()) return reject("The Codefile is empty!");
        o_.code = code;
    } else if (word == "-nor" || word == "-tor") {
        if (!one(r, i)) return reject(word == "-nor" ? "A value for Monitor normalization should be given!" : "");
        o_.normalisation_value = r;
        o_.signed_normalisation = word == "-nor" ? r : -r;
    } else if (word == "-xmin") {
        if (!one(r, i)) return reject("A value for minimum two-theta should be given!");
        o_.minimum_abscissa = r;
        o_.minimum_given = true;
        console_.write(" => Minimum Twotheta output: " + core::fmt_fixed(r, 8, 3) + " degrees");
    } else if (word == "-xmax") {
        if (!one(r, i)) return false;
        o_.maximum_abscissa = r;
        o_.maximum_given = true;
        console_.write(" => Maximum Twotheta output: " + core::fmt_fixed(r, 8, 3) + " degrees");
    } else if (word == "-per") {
        if (!one(r, i))
            return reject(
                "The instruction -per needs a value for percentage of contributing vertical cells for K8H!");
        o_.vertical_percentage = r;
    } else if (word == "-lab") {
        const std::string a = trimmed(arg);
        if (a.empty() || (a[0] != 't' && a[0] != 'T')) return reject("At the moment the only option is -label T");
        o_.label = true;
    } else if (word == "-det") {
        if (!one_whole(i)) return reject("Need the number of detector!");
        o_.detector_number = i;
    } else {
        return reject(" Command line: " + segment);
    }
    return true;
}

}  // namespace

void Read_Rawpull_Arguments(std::string_view group, Rawpull_Options& options, int& error,
                            const Rawpull_Console& console) {
    Reset_Group_Fields(options);
    error = 1;
    const std::string text(group.substr(0, Command_Group_Length));

    // One slot more than allowed tells a group with too many separators.
    int positions[Max_Option_Separators + 1] = {};
    int count = 0;
    core::Separator_Positions_Quoted(text, '-', positions, count);
    core::Clear_Text_Error();
    if (count == 0) {
        console.error("Not valid arguments on the command line");
        return;
    }
    if (count > Max_Option_Separators) {
        console.error("Too many options: a command group holds at most " + std::to_string(Max_Option_Separators) +
                      " \"-\" separators!");
        return;
    }

    std::vector<std::string> segments;
    for (int k = 0; k < count; ++k) {
        const std::size_t from = static_cast<std::size_t>(positions[k]);
        const std::size_t to = k + 1 < count ? static_cast<std::size_t>(positions[k + 1]) : text.size();
        segments.push_back(core::adjustl(std::string_view(text).substr(from, to - from)));
    }

    Parser parser(options, console);
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const std::string& segment = segments[k];
        // A negative number (-3) is no option.
        if (Numbers(segment).count > 0) continue;
        std::string word, arg;
        first_word(segment, word, arg);
        word = core::Lower_Case(word);
        const std::string* next = k + 1 < segments.size() ? &segments[k + 1] : nullptr;
        if (!parser.option(word, arg, std::string(core::trim_right(segment)), next)) {
            // The option and its value first, before the help and the
            // command line, where the handler did not say what failed.
            if (!parser.said())
                console.error("The option " + word + " has a bad value: \"" + trimmed(arg) + "\"");
            return;
        }
    }

    if (core::is_blank(options.instrument_name)) {
        console.error("Instrument name was not provided!");
        return;
    }
    if (options.block_count == 0) {
        console.error("No numors were written!");
        return;
    }
    if (core::is_blank(options.data_directory)) {
        console.error("Directory Data for Numors for Windows System have to be written!");
        return;
    }
    if (core::is_blank(options.code)) options.code = options.instrument_name;
    error = 0;
}

}  // namespace kestrel::rawpull
