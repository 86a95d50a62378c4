// SPDX-License-Identifier: GPL-3.0-or-later
// The shared fixed-column format layer: writing and reading numbers and texts
// by edit descriptors (Iw, Iw.m, Fw.d, Ew.d, Gw.d, A, Aw, nX, Tn, TRn, TLn, /,
// quoted literals, repeat counts, groups, reversion), with the rounding, sign
// and overflow rules of the suite's fixed formats (a value that does not fit
// fills its field with asterisks), and list-directed input. Every listing,
// control-file, reflection and profile writer goes through it. Depends on
// fixed_text only.
#pragma once

#include <array>
#include <cstddef>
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

    // The parsed program: a flat list of descriptors; groups are bracketed by
    // Group_Open/Group_Close items that hold each other's index.
    enum class Op : std::uint8_t {
        Int, Fixed, Exp, General, Text,       // data descriptors
        Literal, Skip, Tab, Tab_Left, Tab_Right, Slash, Colon,
        Scale, Sign_Plus, Sign_Default,
        Group_Open, Group_Close,
    };
    struct Item {
        Op op = Op::Literal;
        int repeat = 1;  // repeat count (groups, data descriptors, slashes)
        int w = -1;      // width, or the count of X/T/TL/TR, or the P factor
        int d = -1;
        int e = 0;       // exponent digits of Ew.dEe and Gw.dEe (0: default)
        int m = -1;      // minimum digits of Iw.m (-1: none)
        int jump = -1;   // the matching group bracket
        std::string literal;
    };
    const std::vector<Item>& items() const noexcept { return items_; }
    // Where format reversion resumes: the last top-level group (or 0).
    std::size_t reversion_point() const noexcept { return reversion_; }
    bool has_data() const noexcept { return has_data_; }
    // True when the items from the reversion point on hold a data descriptor.
    bool reversion_has_data() const noexcept { return reversion_has_data_; }
    static constexpr int max_depth = 64;            // group nesting
    static constexpr int max_count = 1 << 20;       // widths, repeats, positions

private:
    std::string text_;
    std::string error_;
    std::vector<Item> items_;
    std::size_t reversion_ = 0;
    bool has_data_ = false;
    bool reversion_has_data_ = false;
    void fail(std::size_t column, std::string_view what);
};

namespace fmt_detail {
// The writers behind put_*, with the P scale factor and the SP sign mode.
// put_exp and put_general return false, writing nothing, when the scale
// factor leaves no digit to show (E and G in E form need -d < k < d+2, and
// k = 1 when d = 0), which the run time refuses.
void put_int(std::string& out, long long value, int w, int m, bool plus);
void put_fixed(std::string& out, double x, int w, int d, int k, bool plus);
bool put_exp(std::string& out, double x, int w, int d, int e, int k, bool plus);
bool put_general(std::string& out, double x, int w, int d, int e, int k, bool plus);
// Readers of one numeric field (blanks ignored, all-blank reads 0); d < 0:
// no implied decimal point. Return a status as format_read does (a real
// beyond the range of float or double: fmt_status_overflow).
[[nodiscard]] int read_int(std::string_view field, long long lo, long long hi, long long& value);
[[nodiscard]] int read_real(std::string_view field, int d, int k, double& value);
[[nodiscard]] int read_real(std::string_view field, int d, int k, float& value);
}  // namespace fmt_detail

// A plain number read whole: a digit, or a minus and a digit, first, then
// what std::from_chars reads to the end of the text ("12", "-0.5", "6.",
// "1.5e3"). True with the value rounded to nearest, as every reader of the
// format layer rounds it; false, value untouched, for any other text (a plus
// sign, a Fortran D exponent, blanks, a value out of range), which the
// callers then give to the full readers. Short decimals take an exact path
// (mantissa and power of ten both exact: one correctly rounded division).
[[nodiscard]] bool read_plain_real(std::string_view text, double& value) noexcept;
[[nodiscard]] bool read_plain_real(std::string_view text, float& value) noexcept;

// A value handed to a formatted write.
using Fmt_Value = std::variant<long long, double, std::string_view>;

// ---- Whether a number fits its field ----------------------------------------
// A numeric field of a fixed format: Iw.m (m < 0: no minimum digit count),
// Fw.d, Ew.dEe or Gw.dEe (e = 0: the default exponent width).
struct Number_Field {
    enum class Kind : std::uint8_t { Int, Fixed, Exp, General };
    Kind kind = Kind::Fixed;
    int w = 0;
    int d = 0;
    int e = 0;
    int m = -1;
    static constexpr Number_Field I(int w, int m = -1) { return {Kind::Int, w, 0, 0, m}; }
    static constexpr Number_Field F(int w, int d) { return {Kind::Fixed, w, d, 0, -1}; }
    static constexpr Number_Field E(int w, int d, int e = 0) { return {Kind::Exp, w, d, e, -1}; }
    static constexpr Number_Field G(int w, int d, int e = 0) { return {Kind::General, w, d, e, -1}; }
};

// The one test of every writer whose readers take numbers back by column:
// true when value is a finite number that its field shows without
// asterisks, as format_write would write it there (with the scale factor
// and the SP sign mode in force). An integer fits an I or G field; a real
// an F, E or G field (a real in an I field and a text are false). Infinity
// and NaN are false although the field may spell them: no reader takes them
// back. The value alone is formatted, in its own width.
bool fits_field(const Fmt_Value& value, const Number_Field& field, int scale = 0, bool plus = false);

// Writes the values under the format; one string per record ("/" and format
// reversion start new records); records is replaced. Returns false, with a
// message, for a value whose kind does not match its descriptor (G takes any
// kind), an invalid format, values left with no data descriptor to take
// them, a scale factor out of range for E or G, a record beyond 2^20
// characters, more than 2^16 records or more than 2^26 characters in all;
// the records written so far stay.
// A negative w in put_* counts as 0 (the minimal width, as I0 and F0.d).
// With first_unfit given, it receives the index (into values) of the first
// number that does not fit the field it is written in (fits_field), or
// values.size() when every number fits.
bool format_write(const Format& f, std::span<const Fmt_Value> values,
                  std::vector<std::string>& records, std::string* error = nullptr,
                  std::size_t* first_unfit = nullptr);

// A place that a formatted or list-directed read fills.
using Fmt_Target = std::variant<int*, long long*, float*, double*, std::string*>;

// Reads the targets from one record under the format. A string target keeps
// its declared length (its size) as the run time's character variable does.
// Returns the I/O status: 0 success, > 0 a conversion error, -1 when the format
// asks for a further record ("/" or reversion).
// Numbers are read as Fortran input writes them: blanks in a field are
// ignored, the exponent letter may be E, D or Q ("2q954") or left out before
// its sign ("482+851" is 482e851). A number too large for its target (a float
// or a double) is refused with fmt_status_overflow and leaves the target as
// it was, where the run time would store an infinity; one too small reads 0.
// The texts "Inf", "Infinity" and "NaN" read as the run time reads them: the
// callers that need finite values test them (targets_finite).
[[nodiscard]] int format_read(std::string_view record, const Format& f, std::span<const Fmt_Target> targets);
// The same, with the number of targets, from the first, whose fields begin
// before the end of the record's text (its trailing blanks left out) in
// reached. A record cut short reads its missing fields as blanks, that is 0,
// as a blank field inside the record does: a reader whose record needs its
// first n fields tells the two apart by refusing reached < n.
[[nodiscard]] int format_read(std::string_view record, const Format& f, std::span<const Fmt_Target> targets,
                              std::size_t& reached);

// List-directed read: values separated by blanks or commas, r*c repeats,
// quoted texts, "/" ends the read; numbers may carry D or E exponents.
// Returns 0 on success, -1 when the text ends before every target is filled
// (the targets read so far keep their values), > 0 on a conversion error.
[[nodiscard]] int list_read(std::string_view text, std::span<const Fmt_Target> targets);
// The same, with the number of targets passed over (read or null) in filled:
// a read that goes on in the next record continues from there.
[[nodiscard]] int list_read(std::string_view text, std::span<const Fmt_Target> targets, std::size_t& filled);

// True when every float or double target holds a finite value.
bool targets_finite(std::span<const Fmt_Target> targets) noexcept;

// True when v is finite and rounds to a finite float: a value a reader of
// 32-bit reals can store (below 2^128 - 2^103 in magnitude).
constexpr bool fits_float(double v) noexcept { return v > -0x1.ffffffp127 && v < 0x1.ffffffp127; }

// Lines of a listing collected in memory: plain texts and blank lines, and
// the records a format writes from the values put since its last write. The
// values may view texts that live until that write. With no output (null)
// the caller formats nothing.
struct Listing_Records {
    std::vector<std::string>* out = nullptr;
    std::vector<Fmt_Value> values;

    explicit Listing_Records(std::vector<std::string>* records) : out(records) {}
    void blank(int n = 1) {
        for (int k = 0; k < n; ++k) out->emplace_back();
    }
    void text(std::string_view s) { out->emplace_back(s); }
    void write(const Format& f) {
        std::vector<std::string> records;
        format_write(f, values, records);
        out->insert(out->end(), records.begin(), records.end());
        values.clear();
    }
    void put(std::string_view s) { values.emplace_back(s); }
    void put(long long i) { values.emplace_back(i); }
    void put(double x) { values.emplace_back(x); }
    void put(float x) { values.emplace_back(static_cast<double>(x)); }
    template <std::size_t N>
    void put(const std::array<float, N>& x) {
        for (float v : x) put(v);
    }
};

// The statuses returned, as the run time numbers them.
inline constexpr int fmt_status_end = -1;        // end of the record or text
inline constexpr int fmt_status_format = 5006;   // bad format, kind mismatch
inline constexpr int fmt_status_value = 5010;    // malformed value
inline constexpr int fmt_status_overflow = 5011; // number out of its target's range

}  // namespace kestrel::core
