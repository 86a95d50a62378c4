// SPDX-License-Identifier: GPL-3.0-or-later
// The shared fixed-column format layer: writing and reading numbers and texts
// by edit descriptors (Iw, Iw.m, Fw.d, Ew.d, Gw.d, A, Aw, nX, Tn, TRn, TLn, /,
// quoted literals, repeat counts, groups, reversion), with the rounding, sign
// and overflow rules of the suite's fixed formats (a value that does not fit
// fills its field with asterisks), and list-directed input. Every listing,
// control-file, reflection and profile writer goes through it. Depends on
// fixed_text only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrel::core {

// ---- Single edit descriptors, appended to out ------------------------------
// Iw and Iw.m (m < 0: no minimum digit count).
void put_int(std::string& out, long long value, int w, int m = -1);
// Fw.d
void put_fixed(std::string& out, double x, int w, int d);
// Ew.d and Ew.dEe (e = 0: the default exponent width).
void put_exp(std::string& out, double x, int w, int d, int e = 0);
// Gw.d and Gw.dEe
void put_general(std::string& out, double x, int w, int d, int e = 0);
// A (w < 0: the text's own length) and Aw.
void put_text(std::string& out, std::string_view s, int w = -1);

// The same, returned as a new string.
std::string fmt_int(long long value, int w, int m = -1);
std::string fmt_fixed(double x, int w, int d);
std::string fmt_exp(double x, int w, int d, int e = 0);
std::string fmt_general(double x, int w, int d, int e = 0);

// List-directed (free-format) output of one value, as the run time writes it
// with "*" (leading blank included); single and double reals differ in their
// number of significant digits.
void put_list_int(std::string& out, long long value);
void put_list_real(std::string& out, float x);
void put_list_double(std::string& out, double x);

// ---- Format texts -----------------------------------------------------------
// A parsed format such as "(i4,2(f8.3,1x),a)". Parsing never throws: a
// malformed text leaves valid() false and error() naming the column.
class Format {
public:
    Format() = default;
    explicit Format(std::string_view text);
    bool valid() const noexcept { return error_.empty(); }
    const std::string& error() const noexcept { return error_; }
    const std::string& text() const noexcept { return text_; }

private:
    std::string text_;
    std::string error_;
    // The parsed descriptor tree is added by the implementation.
};

// A value handed to a formatted write.
using Fmt_Value = std::variant<long long, double, std::string_view>;

// Writes the values under the format; one string per record ("/" and format
// reversion start new records). Returns false, with a message, for a value
// whose kind does not match its descriptor.
bool format_write(const Format& f, std::span<const Fmt_Value> values,
                  std::vector<std::string>& records, std::string* error = nullptr);

// A place that a formatted or list-directed read fills.
using Fmt_Target = std::variant<int*, long long*, float*, double*, std::string*>;

// Reads the targets from one record under the format. A string target keeps
// its declared length (its size) as the run time's character variable does.
// Returns the I/O status: 0 success, > 0 a conversion error.
int format_read(std::string_view record, const Format& f, std::span<const Fmt_Target> targets);

// List-directed read: values separated by blanks or commas, r*c repeats,
// quoted texts, "/" ends the read; numbers may carry D or E exponents.
// Returns 0 on success, -1 when the text ends before every target is filled
// (the targets read so far keep their values), > 0 on a conversion error.
int list_read(std::string_view text, std::span<const Fmt_Target> targets);

}  // namespace kestrel::core
