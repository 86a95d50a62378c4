// SPDX-License-Identifier: GPL-3.0-or-later
// The reflection-file readers of mergix (kinds 0 to 9) and the ordering of
// the store by key. Every fixed-column and runtime format goes through the
// format layer, free format through its list-directed reader; the indices
// pass the integrality test under the run's epsilon (set by the driver with
// core::Set_Math_Epsilon), the key comes from the cell and the wavelength.
#include "reflection_files.hpp"

#include <cmath>
#include <istream>
#include <limits>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/reflection_ops.hpp"

namespace kestrel::mergix {

namespace {

using Op = core::Format::Op;

std::string trimmed_right(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
    return std::string(s.substr(0, n));
}

// Lines of the reflection file, one trailing carriage return stripped (files
// written on another system), counted for the messages and remembered for the
// "Last read line" of the stop on too few reflections.
class Input_Lines {
public:
    Input_Lines(std::istream& in, std::string_view name, Mergix_Run& run) : in_(in), name_(name), run_(run) {}

    bool next(std::string& line) {
        if (!std::getline(in_, line)) return false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ++number_;
        run_.last_line_read = trimmed_right(line);
        return true;
    }
    int number() const { return number_; }
    // "; file <name>, line <n>", the tail of every message about one line.
    std::string at(int line_number) const {
        return "; file " + std::string(name_) + ", line " + std::to_string(line_number);
    }
    std::string at() const { return at(number_); }
    // The lines left after the current one that hold more than blanks.
    int count_rest() {
        std::string line;
        int rest = 0;
        while (next(line))
            if (line.find_first_not_of(" \t") != std::string::npos) ++rest;
        return rest;
    }

private:
    std::istream& in_;
    std::string_view name_;
    Mergix_Run& run_;
    int number_ = 0;
};

[[noreturn]] void stop(const Mergix_Run& run, const std::string& line) {
    run.say(line);
    throw Mergix_Stop(line);
}

// A record that cannot be read stops the run: reading on past it, or ending
// there, would merge a part of the file as if it were the whole.
[[noreturn]] void unreadable(const Mergix_Run& run, const Input_Lines& lines, int line_number,
                             std::string_view record, std::string_view why = {}) {
    std::string shown = trimmed_right(record);
    if (shown.size() > 80) shown = shown.substr(0, 80) + "...";
    stop(run, " => The reflection record cannot be read" + lines.at(line_number) + ": \"" + shown + "\"" +
                  std::string(why));
}

// The kind's end mark: reading ends there, and lines after it are said.
void end_mark(const Mergix_Run& run, Input_Lines& lines, int line_number) {
    const int rest = lines.count_rest();
    if (rest > 0)
        run.say(" => Reading ended at the end mark" + lines.at(line_number) + "; the " + std::to_string(rest) +
                " line" + (rest == 1 ? "" : "s") + " after it not read");
}

// ---- Records under a format --------------------------------------------------

// The data descriptors that take the first n values of a read under f, in
// order, up to the end of the first record (a "/" or the reversion ends it:
// the values beyond take no descriptor and the read of them fails). The walk
// gives up after as many idle steps as a read itself would take, at most.
std::vector<Op> data_descriptors(const core::Format& f, std::size_t n) {
    std::vector<Op> ops;
    struct Level {
        std::size_t open;
        int left;
    };
    std::vector<Level> levels;
    const auto& items = f.items();
    std::size_t i = 0;
    long long idle = 0;
    constexpr long long idle_limit = 1 << 20;
    while (ops.size() < n && i < items.size() && ++idle < idle_limit) {
        const core::Format::Item& it = items[i];
        switch (it.op) {
        case Op::Int:
        case Op::Fixed:
        case Op::Exp:
        case Op::General:
        case Op::Text:
            for (int r = 0; r < it.repeat && ops.size() < n; ++r) ops.push_back(it.op);
            idle = 0;
            ++i;
            break;
        case Op::Group_Open:
            levels.push_back({i, it.repeat});
            ++i;
            break;
        case Op::Group_Close:
            if (!levels.empty() && --levels.back().left > 0) {
                i = levels.back().open + 1;
            } else {
                if (!levels.empty()) levels.pop_back();
                ++i;
            }
            break;
        case Op::Slash:
            return ops;
        default:
            ++i;
            break;
        }
    }
    return ops;
}

// A format of the data lines with the kind of target each of its n values
// takes: an integer field reads into an integer, a real field into a single,
// as the values are stored. A text field takes no number: a record read
// under it fails. So the runtime formats of kinds 3 and 7 may give the
// indices or the code as integer or real fields.
class Record_Format {
public:
    Record_Format() = default;
    Record_Format(std::string_view text, std::size_t n) : format_(text), n_(n) {
        if (!format_.valid()) return;
        ops_ = data_descriptors(format_, n);
        ops_.resize(n, Op::Fixed);  // beyond the first record: the read reports the end
        // The columns a record needs: those of the record the format writes
        // for n zeros (its last value's field ends there).
        std::vector<core::Fmt_Value> zeros;
        for (const Op op : ops_) {
            if (op == Op::Int) zeros.emplace_back(0LL);
            else zeros.emplace_back(0.0);
        }
        std::vector<std::string> written;
        if (core::format_write(format_, zeros, written) && written.size() == 1)
            width_ = core::trim_right(written[0]).size();
    }
    bool valid() const { return format_.valid(); }
    const std::string& error() const { return format_.error(); }

    // The reason a record that ends before the last of its fields is refused,
    // else "". A blank field inside a record reads as zero, as the format
    // layer reads it; a line cut short (a value lost at its end, or a value
    // written shorter, which shifts the fields after it) would give zeros or
    // the wrong numbers without a word.
    std::string cut_short(std::string_view record) const {
        const std::size_t length = record.size();
        if (length >= width_) return {};
        return " (the line ends at column " + std::to_string(length) + ", before the end of its record at column " +
               std::to_string(width_) + ")";
    }

    // Reads the n values of one record into v (integers exactly, reals as
    // singles); false when the record cannot be read under the format or a
    // value is not finite.
    bool read(std::string_view record, double* v) const {
        long long ints[16];
        float reals[16];
        core::Fmt_Target targets[16];
        for (std::size_t k = 0; k < n_; ++k) {
            ints[k] = 0;
            reals[k] = 0.0f;
            if (ops_[k] == Op::Text) return false;
            if (ops_[k] == Op::Int) targets[k] = &ints[k];
            else targets[k] = &reals[k];
        }
        if (core::format_read(record, format_, std::span<const core::Fmt_Target>(targets, n_)) != 0) return false;
        for (std::size_t k = 0; k < n_; ++k) {
            if (ops_[k] == Op::Int) {
                v[k] = static_cast<double>(ints[k]);
            } else {
                if (!std::isfinite(reals[k])) return false;
                v[k] = reals[k];
            }
        }
        return true;
    }

private:
    core::Format format_;
    std::size_t n_ = 0;
    std::vector<Op> ops_;
    std::size_t width_ = 0;
};

// An integer field (numor, vector number) that fits an int; false otherwise
// (a real field that holds a fraction included).
bool as_int(double x, int& out) {
    if (!(x >= std::numeric_limits<int>::min() && x <= std::numeric_limits<int>::max()) || x != std::floor(x))
        return false;
    out = static_cast<int>(x);
    return true;
}

// A number of a record as the messages show it: an integer as such, any
// other value with three decimals.
std::string shown_number(double x) {
    int i = 0;
    if (as_int(x, i)) return std::to_string(i);
    std::string s = core::fmt_fixed(x, 16, 3);
    return s.substr(s.find_first_not_of(' ') == std::string::npos ? 0 : s.find_first_not_of(' '));
}

// ---- The rules of every reflection --------------------------------------------

enum class Index_Class { Integer, Real };

Index_Class index_class(int kind) {
    return kind == 0 || kind == 3 || kind == 4 || kind == 7 ? Index_Class::Integer : Index_Class::Real;
}

bool finite3(const Vec3<float>& h) {
    return std::isfinite(h[0]) && std::isfinite(h[1]) && std::isfinite(h[2]);
}

bool integral(const Vec3<float>& h) { return core::All_Integral_Vector(core::VecView<const float>(h)); }

std::string removed_message(const Vec3<float>& h) {
    std::string s = " => Removed reflection (non-integer): ";
    for (float x : h) core::put_fixed(s, x, 8, 3);
    return s;
}

// The index rules; false when the reflection is removed (its message said).
bool treat_indices(Mergix_Run& run, int kind, Vec3<float>& h) {
    const Mergix_Settings& s = run.settings;
    const bool trans = s.transformation_given;
    if (index_class(kind) == Index_Class::Integer) {
        if (trans) h = core::matrix_vector(s.transformation, h);
        return true;
    }
    if (integral(h)) {
        if (trans) h = core::matrix_vector(s.transformation, h);
        else
            for (float& x : h) x = std::round(x);  // halves away from zero
        return true;
    }
    if (s.kvec_given && kind != 8) {  // a satellite
        if (trans) h = core::matrix_vector(s.transformation, h);
        run.settings.real_indices_kept = true;
        return true;
    }
    if (trans) {
        h = core::matrix_vector(s.transformation, h);
        if (kind != 1 || integral(h)) return true;
    }
    run.say(removed_message(h));
    return false;
}

float two_theta(const Mergix_Settings& s, const Vec3<float>& h) {
    return 2.0f * core::Asind_sp(s.wavelength * crystal::Reflection_Sintl_Real(h, s.cell));
}

// angles[0]: computed for the kinds that always compute it, and for the kinds
// that read it when both the cell and the wavelength were given.
void set_key(const Mergix_Settings& s, int kind, Stored_Reflection& r) {
    switch (kind) {
    case 0:
    case 1:
    case 2:
    case 8:
        r.angles[0] = two_theta(s, r.h);
        break;
    case 7:
        r.angles[0] = crystal::Reflection_Sintl_Real(r.h, s.cell);
        break;
    default:
        if (s.cell_given && s.wavelength_given) r.angles[0] = two_theta(s, r.h);
        break;
    }
}

void apply_floors(int kind, Stored_Reflection& r) {
    if (kind == 0 || kind == 1 || kind == 7) {
        if (r.intensity < 0.0001f) r.intensity = 0.0001f;
        if (r.sigma < 0.00001f) r.sigma = std::sqrt(r.intensity);
    } else {
        if (r.intensity <= 0.0f) r.intensity = 0.001f;
        if (r.sigma <= 0.0f) r.sigma = 0.004f;
    }
}

bool finite_values(const Stored_Reflection& r) {
    if (!finite3(r.h) || !std::isfinite(r.intensity) || !std::isfinite(r.sigma)) return false;
    for (const float a : r.angles)
        if (!std::isfinite(a)) return false;
    return std::isfinite(r.code) && std::isfinite(r.wavelength) && std::isfinite(r.two_theta) &&
           std::isfinite(r.absorption) && std::isfinite(r.mean_path);
}

// Indices, key, floors and the place in the store of one record read; the
// store grows as it needs (a machine without the room stops the run through
// the driver's memory message). A value that is not finite (an overflow of
// the single precision included) or a transformation or key that gives none
// makes the record unreadable.
void finish(Mergix_Run& run, int kind, Stored_Reflection& r, const Input_Lines& lines, int line_number,
            std::string_view record) {
    if (!finite_values(r)) unreadable(run, lines, line_number, record);
    if (!treat_indices(run, kind, r.h)) return;
    if (!finite3(r.h)) unreadable(run, lines, line_number, record);
    set_key(run.settings, kind, r);
    if (!std::isfinite(r.angles[0])) unreadable(run, lines, line_number, record);
    apply_floors(kind, r);
    run.store.push_back(r);
}

// ---- Fixed-column kinds (0, 2, 4, 5, 6, 8, 9) ------------------------------------

enum class Placed { Stored, End_Mark, Unfit };

// The fields of a fixed-column record into a reflection; End_Mark at the
// kind's end mark, Unfit for a value that does not fit its place.
Placed place_fields(int kind, const double* v, Stored_Reflection& r) {
    auto f = [v](int k) { return static_cast<float>(v[k]); };
    switch (kind) {
    case 0:  // h, k, l, intensity, sigma
        if (v[0] == 0 && v[1] == 0 && v[2] == 0) return Placed::End_Mark;
        r.h = {f(0), f(1), f(2)};
        r.intensity = f(3);
        r.sigma = f(4);
        return Placed::Stored;
    case 2:  // numor, h, k, l, intensity, sigma, gamma, nu, phi
        if (!as_int(v[0], r.numor)) return Placed::Unfit;
        r.h = {f(1), f(2), f(3)};
        r.intensity = f(4);
        r.sigma = f(5);
        r.angles = {0.0f, f(6), f(7), f(8)};
        return Placed::Stored;
    case 8:  // numor, h, k, l, omega, gamma, nu, R, sigma(R)
        if (!as_int(v[0], r.numor)) return Placed::Unfit;
        r.h = {f(1), f(2), f(3)};
        r.angles = {0.0f, f(4), f(6), f(5)};  // angle 2 omega, 3 nu, 4 gamma
        r.intensity = f(7);
        r.sigma = f(8);
        return Placed::Stored;
    default:  // 4, 5, 6, 9: numor, h, k, l, intensity, sigma, angles 1 to 4
        if (!as_int(v[0], r.numor)) return Placed::Unfit;
        if (kind == 4 && r.numor == 0) return Placed::End_Mark;
        r.h = {f(1), f(2), f(3)};
        r.intensity = f(4);
        r.sigma = f(5);
        r.angles = {f(6), f(7), f(8), f(9)};
        return Placed::Stored;
    }
}

std::size_t field_count(int kind) { return kind == 0 ? 5 : kind == 2 || kind == 8 ? 9 : 10; }

const char* fixed_format(int kind) {
    switch (kind) {
    case 0: return "(3i4,2f8.2)";
    case 2: return "(i6,3f7.3,2f10.2,3f8.2)";
    case 4: return "(i6,3i4,2f10.2,4f8.2)";
    case 6: return "(i4,3f6.2,2f10.2,4f8.2)";
    case 8: return "(i8,6f8.3,2f10.2)";
    default: return "(i6,3f10.4,2f10.2,4f8.2)";  // 9
    }
}

void read_fixed_kind(Mergix_Run& run, int kind, Input_Lines& lines) {
    std::string line;
    Record_Format format;
    bool have_line = false;
    if (kind == 5) {
        // The format comes from the first line, which is then read as data.
        if (!lines.next(line)) return;
        const std::string text = Kind5_Format(line);
        if (text.empty())
            stop(run, " => No format of the data lines can be found from the decimal points of the first line" +
                          lines.at());
        if (!(line.size() >= 10 && line[9] == '.')) run.say("=> Will use format " + text);
        format = Record_Format(text, field_count(kind));
        have_line = true;
    } else {
        format = Record_Format(fixed_format(kind), field_count(kind));
    }
    for (;;) {
        if (!have_line && !lines.next(line)) return;
        have_line = false;
        const int line_number = lines.number();
        const std::string record = line;
        double v[10];
        Stored_Reflection r;
        if (!format.read(line, v)) unreadable(run, lines, line_number, record);
        const Placed placed = place_fields(kind, v, r);
        if (placed == Placed::Unfit) unreadable(run, lines, line_number, record);
        if (placed == Placed::Stored) {
            if (const std::string why = format.cut_short(record); !why.empty()) {
                // Blank lines that end the file hold no reflection.
                if (core::is_blank(record) && lines.count_rest() == 0) return;
                unreadable(run, lines, line_number, record, why);
            }
        }
        // An angle column of kinds 4 and 8 holds what its field can show
        // written out: "1e39" reads there (1e37 under the field's implied
        // decimals) and would be replaced by the computed angle (kind 4) or
        // turned into a scattering-vector factor (kind 8) without a word.
        if (placed == Placed::Stored && (kind == 4 || kind == 8)) {
            const int first = kind == 4 ? 6 : 4, last = kind == 4 ? 9 : 6, decimals = kind == 4 ? 2 : 3;
            for (int k = first; k <= last; ++k)
                if (!core::fits_field(v[k], core::Number_Field::F(8, decimals)))
                    unreadable(run, lines, line_number, record,
                               " (the angle " + std::string(core::trim(core::fmt_general(v[k], 12, 4))) + " of column " +
                                   std::to_string(k + 1) + " does not fit its field F8." + std::to_string(decimals) +
                                   ")");
        }
        if (placed == Placed::End_Mark) {
            end_mark(run, lines, line_number);
            return;
        }
        // Kind 2: the second line of the pair is not used; the end of the
        // file there still counts the reflection of the first.
        const bool last = kind == 2 && !lines.next(line);
        finish(run, kind, r, lines, line_number, record);
        if (last) return;
    }
}

// ---- Kind 1: free format ---------------------------------------------------------

// A reflection is five numbers h, k, l, intensity, sigma. It starts on a
// line of its own; a line of fewer numbers is continued on the next line or
// lines, as list-directed writers split long records, and numbers beyond the
// fifth on the first line are ignored. A record that cannot be completed
// (the file ends, a word, a value that is not finite or does not fit a
// single) is refused, and so is a continuation line that holds more numbers
// than the record still needs: they would be the start of the next record,
// which would be lost without a word.
void read_free_kind(Mergix_Run& run, Input_Lines& lines) {
    constexpr std::size_t Values = 5;
    std::string line;
    auto holds_nothing = [](const std::string& l) {
        const std::size_t first = l.find_first_not_of(" \t");
        return first == std::string::npos || l[first] == '!' || l[first] == '#';
    };
    while (lines.next(line)) {
        // Blank lines and comments ("!" or "#" first) hold no reflection.
        if (holds_nothing(line)) continue;
        const int first_line = lines.number();
        const std::string first_record = line;
        float v[Values + 1] = {0, 0, 0, 0, 0, 0};
        core::Fmt_Target targets[Values + 1] = {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]};
        std::size_t done = 0;
        {
            std::size_t filled = 0;
            const int st = core::list_read(line, std::span<const core::Fmt_Target>(targets, Values), filled);
            if (st > 0 || !core::targets_finite(std::span<const core::Fmt_Target>(targets, filled)))
                unreadable(run, lines, first_line, line);
            done = filled;
        }
        while (done < Values) {
            if (!lines.next(line))
                unreadable(run, lines, first_line, first_record,
                           " (the file ends before the " + std::to_string(Values - done) +
                               " further number" + (Values - done == 1 ? "" : "s") + " of the record)");
            // Blank lines hold no number; a comment cannot continue a record.
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            const std::size_t need = Values - done;
            std::size_t filled = 0;
            // One target more than the record needs shows a number too many.
            const int st = core::list_read(line, std::span<const core::Fmt_Target>(targets + done, need + 1), filled);
            if (st > 0 || !core::targets_finite(std::span<const core::Fmt_Target>(targets + done, filled)))
                unreadable(run, lines, lines.number(), line);
            if (filled > need)
                unreadable(run, lines, lines.number(), line,
                           " (it continues the record of line " + std::to_string(first_line) + ", which needs " +
                               std::to_string(need) + " more number" + (need == 1 ? "" : "s") +
                               "; a next record starts on a line of its own)");
            done += filled;
        }
        Stored_Reflection r;
        r.h = {v[0], v[1], v[2]};
        r.intensity = v[3];
        r.sigma = v[4];
        finish(run, 1, r, lines, first_line, first_record);
    }
}

// ---- Kind 3: the suite's integrated-intensity file ----------------------------------

void read_int_file(Mergix_Run& run, Input_Lines& lines) {
    std::string line;
    auto header_line = [&](const char* what) {
        if (!lines.next(line))
            stop(run, std::string(" => The file ends before its ") + what + lines.at(lines.number() + 1));
    };
    header_line("title line");
    header_line("format line");
    const Record_Format format(line, 10);
    if (!format.valid())
        stop(run, " => Invalid format of the data lines (" + format.error() + ")" + lines.at());
    header_line("wavelength line");
    float wavelength = 0.0f;
    core::Fmt_Target target[1] = {&wavelength};
    if (core::list_read(line, target) != 0 || !std::isfinite(wavelength))
        stop(run, " => Error reading the wavelength" + lines.at());
    // 0 is what a run that nothing gave a wavelength writes; below 0 no file
    // of the suite holds, and it would turn the keys negative.
    if (wavelength < 0.0f) stop(run, " => Negative wavelength" + lines.at());
    run.settings.wavelength = wavelength;

    for (;;) {
        if (!lines.next(line)) return;
        const int line_number = lines.number();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;  // no reflection
        double v[10];
        if (!format.read(line, v)) unreadable(run, lines, line_number, line);
        if (const std::string why = format.cut_short(line); !why.empty())
            unreadable(run, lines, line_number, line, why);
        Stored_Reflection r;  // the code (v[5]) is dropped
        r.h = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
        r.intensity = static_cast<float>(v[3]);
        r.sigma = static_cast<float>(v[4]);
        for (int a = 0; a < 4; ++a) r.angles[static_cast<std::size_t>(a)] = static_cast<float>(v[6 + a]);
        finish(run, 3, r, lines, line_number, line);
    }
}

// ---- Kind 7: SXD files ------------------------------------------------------------

void read_sxd_file(Mergix_Run& run, Input_Lines& lines) {
    const bool kvec = run.settings.kvec_given;
    if (kvec) run.settings.real_indices_kept = true;
    std::string line;
    // Header lines, each copied into the merged file, up to the format line.
    for (;;) {
        if (!lines.next(line)) return;
        run.merged_file.push_back(line);
        if (!line.empty() && line[0] == '(') break;
    }
    run.sxd_format = trimmed_right(line).substr(0, 50);
    const int format_line = lines.number();
    if (!lines.next(line)) return;
    run.merged_file.push_back(line);

    // The file's table of propagation vectors is read but not copied: the
    // merge stage writes the star of k with the arm numbers its records
    // carry, and the refinement's reader takes one table only.
    if (kvec) {
        if (!lines.next(line))
            stop(run, " => Error reading the number of propagation vectors" + lines.at(lines.number() + 1));
        int m = 0;
        core::Fmt_Target count[1] = {&m};
        if (core::list_read(line, count) != 0 || m < 0)
            stop(run, " => Error reading the number of propagation vectors" + lines.at());
        if (m > Max_Sxd_Vectors)
            stop(run, " => Too many propagation vectors: the file gives " + std::to_string(m) +
                          ", the table holds " + std::to_string(Max_Sxd_Vectors) + lines.at());
        for (int iv = 1; iv <= m; ++iv) {
            const std::string what = " => Error reading propagation vector " + std::to_string(iv);
            if (!lines.next(line)) stop(run, what + lines.at(lines.number() + 1));
            int number = 0;
            Vec3<float> k{};
            core::Fmt_Target t[4] = {&number, &k[0], &k[1], &k[2]};
            if (core::list_read(line, t) != 0 || !finite3(k)) stop(run, what + lines.at());
            run.sxd_vectors[static_cast<std::size_t>(iv)] = k;
        }
        run.sxd_vector_count = m;
    }

    const std::size_t n = kvec ? 11 : 10;
    const Record_Format format(run.sxd_format, n);
    if (!format.valid())
        stop(run, " => Invalid format of the data lines (" + format.error() + ")" + lines.at(format_line));
    for (;;) {
        if (!lines.next(line)) return;
        if (!line.empty() && (line[0] == '#' || line[0] == '!')) {
            run.merged_file.push_back(line);
            continue;
        }
        const int line_number = lines.number();
        const std::string record = line;
        double v[11];
        if (!format.read(line, v)) unreadable(run, lines, line_number, record);
        Stored_Reflection r;
        r.h = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
        std::size_t k = 3;
        double number = 0.0;
        if (kvec) number = v[k++];
        if (r.h[0] == 0 && r.h[1] == 0 && r.h[2] == 0 && number == 0.0) {
            end_mark(run, lines, line_number);
            return;
        }
        if (const std::string why = format.cut_short(record); !why.empty())
            unreadable(run, lines, line_number, record, why);
        if (kvec) {
            // Only numbers of the header's table mark a vector: another one
            // names no vector, and the record is left out.
            if (!as_int(number, r.ivk) || r.ivk < 0 || r.ivk > run.sxd_vector_count) {
                run.say(" => Rejected reflection: propagation-vector number " + shown_number(number) + " outside 0.." +
                        std::to_string(run.sxd_vector_count) + lines.at(line_number));
                continue;
            }
            const Vec3<float>& q = run.sxd_vectors[static_cast<std::size_t>(r.ivk)];
            for (std::size_t c = 0; c < 3; ++c) r.h[c] += q[c];
        }
        r.intensity = static_cast<float>(v[k++]);
        r.sigma = static_cast<float>(v[k++]);
        r.code = static_cast<float>(v[k++]);
        r.wavelength = static_cast<float>(v[k++]);
        r.two_theta = static_cast<float>(v[k++]);
        r.absorption = static_cast<float>(v[k++]);
        r.mean_path = static_cast<float>(v[k++]);
        finish(run, 7, r, lines, line_number, record);
    }
}

}  // namespace

std::string Kind5_Format(std::string_view first_line) {
    if (first_line.size() >= 10 && first_line[9] == '.') return "(i6,3f6.2,f8.0,f4.0,4f8.2)";
    const std::size_t first = first_line.find('.');
    if (first == std::string_view::npos) return {};
    const std::size_t next = first_line.find('.', first + 1);
    if (next == std::string_view::npos) return {};
    const long long p = static_cast<long long>(first) + 1;  // 1-based column
    const long long w = static_cast<long long>(next - first);
    const long long d = w + 6 - p;
    // The width is written in one or two digits and the decimals in one.
    if (w > 99 || d < 0 || d > 9) return {};
    return "(i6,3f" + std::to_string(w) + "." + std::to_string(d) + ",2f10.2,4f8.2)";
}

void Read_Reflection_File(Mergix_Run& run, std::istream& input, std::string_view input_name) {
    const int kind = run.settings.hkl_kind;
    const Mergix_Settings& s = run.settings;
    const bool needs_cell = kind == 0 || kind == 1 || kind == 2 || kind == 7 || kind == 8;
    const bool needs_wavelength = kind == 0 || kind == 1 || kind == 2 || kind == 8;
    if (needs_cell && !s.cell_given) stop(run, " => UNIT CELL not GIVEN! Modify your input file.");
    if (needs_wavelength && !s.wavelength_given) stop(run, " => WAVELENGTH not GIVEN! Modify your input file.");

    run.store.clear();
    run.sxd_vectors = {};
    run.sxd_vector_count = 0;
    run.last_line_read.clear();
    Input_Lines lines(input, input_name, run);
    switch (kind) {
    case 1:
        read_free_kind(run, lines);
        break;
    case 3:
        read_int_file(run, lines);
        break;
    case 7:
        read_sxd_file(run, lines);
        break;
    case 0:
    case 2:
    case 4:
    case 5:
    case 6:
    case 8:
    case 9:
        read_fixed_kind(run, kind, lines);
        break;
    default:  // no such kind: nothing is read
        break;
    }

    run.say(" => Total number of reflections read: " + core::fmt_int(run.n(), 6));
    if (run.n() < 3) {
        run.say(" => The number of reflections is TOO LOW! ... there is a problem!");
        const std::string last = " => Last read line: " + run.last_line_read;
        run.say(last);
        throw Mergix_Stop(" => The number of reflections is TOO LOW! ... there is a problem!");
    }
}

void Order_By_Key(Mergix_Run& run) {
    const int n = run.n();
    std::vector<float> keys(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) keys[static_cast<std::size_t>(i)] = run.store[static_cast<std::size_t>(i)].key();
    std::vector<int> index(static_cast<std::size_t>(n));
    core::SORT(keys, n, index);
    // A partial order would hide equivalents from the merge, which looks for
    // them among neighbours in key only.
    if (core::Math_Error_Flag()) stop(run, " => Message Error: " + core::Math_Error_Message());
    // Place i receives the reflection of place index[i]: the permutation is
    // applied in place, cycle by cycle, every field moving together.
    std::vector<char> done(static_cast<std::size_t>(n), 0);
    for (int start = 0; start < n; ++start) {
        if (done[static_cast<std::size_t>(start)]) continue;
        const Stored_Reflection first = run.store[static_cast<std::size_t>(start)];
        int j = start;
        for (;;) {
            done[static_cast<std::size_t>(j)] = 1;
            const int from = index[static_cast<std::size_t>(j)];
            if (from == start) {
                run.store[static_cast<std::size_t>(j)] = first;
                break;
            }
            run.store[static_cast<std::size_t>(j)] = run.store[static_cast<std::size_t>(from)];
            j = from;
        }
    }
    run.say(" => Reflections ordered by ascending two-theta O.K.!");
}

}  // namespace kestrel::mergix
