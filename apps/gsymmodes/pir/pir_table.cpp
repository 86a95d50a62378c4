// SPDX-License-Identifier: GPL-3.0-or-later
// Loading the PIR table: the whole file is read into one buffer and parsed in
// free format (values separated by blanks or commas, texts optionally
// quoted, a read taking its values from as many lines as it needs and
// dropping the rest of its last line), with std::from_chars for the numbers.
#include "pir_table.hpp"

#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/text_words.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <numeric>

namespace kestrel::gsymmodes {

namespace {

// Loads the irrep table into fixed-size stores and rebuilds from it the matrix of a requested
// operator. Parsing fills shared arrays of small integers, and each record keeps offsets into
// them; matrix entries are kept as codes for a short list of constants. To build a matrix, the
// operator's rotation is matched against the record, the remaining translation is turned into
// phases, and the two matrices are multiplied. One process-wide state holds the table and the last
// error, so a table has to be loaded before pir_table() is of use. The symbol routines at the end
// map a written group symbol to its number.
struct Pir_State {
    bool error = false;
    std::string message;
    Pir_Table table;
};

// A function-local static is constructed on first use, so callers do not depend on the
// initialisation order of other files.
Pir_State& state() noexcept {
    static Pir_State s;
    return s;
}

// Returns false so that callers can write "return fail(...)". The message is cut to 150
// characters, and a later failure replaces an earlier one.
bool fail(std::string message) {
    if (message.size() > 150) message.resize(150);
    state().error = true;
    state().message = std::move(message);
    return false;
}

// A free-format reader over the whole text.
class Free_Reader {
public:
    // Holds a view, and the values handed out are views into the same text, so the text must
    // outlive both.
    explicit Free_Reader(std::string_view text) : text_(text) {}

    bool at_end() const noexcept { return pos_ >= text_.size(); }

    // Values end in front of their separator. After the last value of a line the position is still
    // on that line's newline, so this drops the rest of that line and not the following one.
    void skip_line() noexcept {
        const auto nl = text_.find('\n', pos_);
        pos_ = nl == std::string_view::npos ? text_.size() : nl + 1;
    }

    // The next value as raw text (quotes removed); false at the end.
    bool next(std::string_view& value) noexcept {
        // Newlines count as separators, which lets a value come from a later line. Runs of
        // separators collapse, so two commas in a row do not yield an empty value.
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == ' ' || c == ',' || c == '\t' || c == '\r' || c == '\n')
                ++pos_;
            else
                break;
        }
        if (pos_ >= text_.size()) return false;
        const char c = text_[pos_];
        if (c == '\'' || c == '"') {
            const auto close = text_.find(c, pos_ + 1);
            const auto nl = text_.find('\n', pos_ + 1);
            // A quoted text has to close on its own line. On failure the position stays at the
            // opening quote, so line() names the right line.
            if (close == std::string_view::npos || (nl != std::string_view::npos && nl < close)) return false;
            value = text_.substr(pos_ + 1, close - pos_ - 1);
            pos_ = close + 1;
            return true;
        }
        const std::size_t start = pos_;
        while (pos_ < text_.size()) {
            const char d = text_[pos_];
            if (d == ' ' || d == ',' || d == '\t' || d == '\r' || d == '\n') break;
            ++pos_;
        }
        value = text_.substr(start, pos_ - start);
        return true;
    }

    // False at the end of the text as well as for a word that is not wholly an integer, such as
    // "12x"; v must not be used then. The plus sign is removed because std::from_chars does not
    // accept one.
    bool next_int(long long& v) noexcept {
        std::string_view s;
        if (!next(s)) return false;
        if (!s.empty() && s.front() == '+') s.remove_prefix(1);
        const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        return r.ec == std::errc() && r.ptr == s.data() + s.size();
    }

    // The matrix code of the next value; most entries of a table are
    // written 0, 1 or -1 and take no number conversion.
    bool next_code(std::int8_t& code, bool& no_constant) noexcept {
        no_constant = false;
        std::string_view s;
        if (!next(s)) return false;
        // These codes skip the search through Pir_Constants, so they have to agree with its first
        // three entries.
        if (s == "0") code = 1;
        else if (s == "1") code = 2;
        else if (s == "-1") code = 3;
        else {
            double x = 0;
            if (!real_of(s, x)) return false;
            // A readable number without a matching constant still returns true and is reported
            // through the flag, so the caller can tell it from a broken-off matrix.
            no_constant = !pir_data_constant(2, code, x);
        }
        return true;
    }

    static bool real_of(std::string_view s, double& v) noexcept {
        if (!s.empty() && s.front() == '+') s.remove_prefix(1);
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        // std::from_chars also accepts "inf" and "nan", which the finite test rejects.
        if (r.ec == std::errc() && r.ptr == s.data() + s.size()) return std::isfinite(v);
        // A Fortran D exponent ("0.5D0").
        if (s.size() < 64 && s.find_first_of("dD") != std::string_view::npos) {
            // For "0.5D0" the first conversion stops at the D and leaves text over; the copy
            // "0.5e0" then converts in full. The copy is needed because the view is read-only.
            char buf[64];
            std::copy(s.begin(), s.end(), buf);
            for (std::size_t i = 0; i < s.size(); ++i)
                if (buf[i] == 'd' || buf[i] == 'D') buf[i] = 'e';
            r = std::from_chars(buf, buf + s.size(), v);
            return r.ec == std::errc() && r.ptr == buf + s.size() && std::isfinite(v);
        }
        return false;
    }

    // The 1-based line of the current position.
    int line() const noexcept {
        // Counts newlines from the beginning of the text, a cost that is paid only when damage is
        // reported.
        const auto end = std::min(pos_, text_.size());
        return 1 + static_cast<int>(std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The result has exactly n characters, cut or filled with blanks, so the first character of a
// stored symbol can be read even if the file gave an empty one.
std::string padded(std::string_view s, std::size_t n) {
    std::string out(s.substr(0, std::min(s.size(), n)));
    out.resize(n, ' ');
    return out;
}

// Starts from 0 because gcd(0, x) is x. The result is 0 only when all the values are 0.
long long gcd_of(const long long* v, int n) noexcept {
    long long g = 0;
    for (int i = 0; i < n; ++i) g = std::gcd(g, v[i] < 0 ? -v[i] : v[i]);
    return g;
}

}  // namespace

// The stores take their full size at once and are not grown while parsing, so offsets and pointers
// into them stay valid. The used counts have to be reset together with them.
void Pir_Table::clear() {
    records.assign(Pir_Record_Count, Pir_Record{});
    k_store.assign(Pir_K_Store_Size, 0);
    operator_store.assign(Pir_Operator_Store_Size, 0);
    code_store.assign(Pir_Code_Store_Size, 0);
    k_used = operator_used = code_used = 0;
    records_read = 0;
}

Pir_Table& pir_table() noexcept { return state().table; }
bool Pir_Error() noexcept { return state().error; }
const std::string& Pir_Error_Message() noexcept { return state().message; }
bool Set_Pir_Error(std::string message) { return fail(std::move(message)); }
void Clear_Pir_Error() noexcept {
    state().error = false;
    state().message.clear();
}

// No separator is inserted: "data/" gives "data/PIR_data.txt", while "data" gives
// "dataPIR_data.txt". Trailing blanks of the directory are dropped first.
std::string Pir_Table_File_Name(const std::optional<std::string>& directory) {
    std::string name;
    if (directory) {
        name = *directory;
        while (!name.empty() && name.back() == ' ') name.pop_back();
    }
    return name + "PIR_data.txt";
}

// The table passed in is emptied first and emptied again on damage, so a failed parse leaves no
// partial records. Errors go to the shared state even when the table is another object.
bool Parse_Pir_Table(std::string_view text, std::string_view file_name, Pir_Table& table) {
    Clear_Pir_Error();
    table.clear();
    Free_Reader in(text);
    for (int i = 0; i < 3; ++i) in.skip_line();
    const std::string name(file_name);
    auto damaged = [&](const std::string& what) {
        const int line = in.line();
        table.clear();
        return fail(name + ", line " + std::to_string(line) + ": " + what);
    };
    // The stores hold std::int8_t, so values are tested before they are narrowed.
    auto small = [](long long v) { return v >= -128 && v <= 127; };

    while (true) {
        long long n = 0;
        // Either the end of the text or a first word that is no integer ends the loop. Records
        // that did not occur keep their default contents, and records_read tells how many were
        // read.
        if (!in.next_int(n)) break;  // the end of the table
        if (n < 1 || n > Pir_Record_Count) return damaged("record number " + std::to_string(n) + " out of range");
        Pir_Record r;
        long long v[5];
        long long tn = 0;
        std::string_view sym, label;
        if (!in.next_int(tn) || !in.next(sym) || !in.next(label))
            return damaged("record " + std::to_string(n) + ": header broken off");
        // In order: dimension, type, star arms, k entries and operators.
        for (auto& x : v)
            if (!in.next_int(x)) return damaged("record " + std::to_string(n) + ": header broken off");
        in.skip_line();
        if (tn < INT32_MIN || tn > INT32_MAX) return damaged("record " + std::to_string(n) + ": bad table number");
        r.table_number = static_cast<int>(tn);
        r.group_symbol = padded(sym, 10);
        r.irrep_label = padded(label, 8);
        // The matrix routines work in square arrays of side Pir_Max_Dimension, so a larger
        // dimension must not get past this point.
        if (v[0] < 1 || v[0] > Pir_Max_Dimension)
            return damaged("record " + std::to_string(n) + ": dimension outside 1 to 48");
        if (v[1] < INT32_MIN || v[1] > INT32_MAX || v[2] < 0 || v[2] > 48)
            return damaged("record " + std::to_string(n) + ": bad type or star arm count");
        // At least one entry and no more than the dimension, so dimension / k_count, the block
        // size of the matrix routines, is at least 1.
        if (v[3] < 1 || v[3] > v[0]) return damaged("record " + std::to_string(n) + ": bad k entry count");
        if (v[4] < 0 || v[4] > Pir_Max_Operators)
            return damaged("record " + std::to_string(n) + ": operator count outside 0 to 48");
        r.dimension = static_cast<int>(v[0]);
        r.pir_type = static_cast<int>(v[1]);
        r.star_arms = static_cast<int>(v[2]);
        r.k_count = static_cast<int>(v[3]);
        r.op_count = static_cast<int>(v[4]);

        const std::size_t nk = 16u * static_cast<std::size_t>(r.k_count);
        // Each k entry takes 16 values in four groups of four: a constant vector with its
        // denominator, then one vector and denominator for each of the three parameters.
        if (table.k_used + nk > Pir_K_Store_Size) return damaged("the k store is full");
        r.k_offset = table.k_used;
        for (std::size_t i = 0; i < nk; ++i) {
            long long x = 0;
            if (!in.next_int(x)) return damaged("record " + std::to_string(n) + ": k values broken off");
            if (!small(x)) return damaged("record " + std::to_string(n) + ": k value outside -128 to 127");
            table.k_store[table.k_used + i] = static_cast<std::int8_t>(x);
        }
        in.skip_line();
        table.k_used += nk;
        const std::int8_t* k0 = &table.k_store[r.k_offset];
        r.k_fixed = true;
        // These are the parameter numerators; the denominators at 7, 11 and 15 are left out. The
        // first entry decides for the whole record, and the flag tells whether extra translation
        // lines follow the operators.
        for (int i : {4, 5, 6, 8, 9, 10, 12, 13, 14})
            if (k0[i] != 0) r.k_fixed = false;

        const std::size_t nd = static_cast<std::size_t>(r.dimension) * static_cast<std::size_t>(r.dimension);
        for (int g = 0; g < r.op_count; ++g) {
            if (table.operator_used + 16 > Pir_Operator_Store_Size) return damaged("the operator store is full");
            r.operator_offsets[static_cast<std::size_t>(g)] = table.operator_used;
            for (int i = 0; i < 16; ++i) {
                long long x = 0;
                if (!in.next_int(x)) return damaged("record " + std::to_string(n) + ": operator broken off");
                if (!small(x)) return damaged("record " + std::to_string(n) + ": operator value outside -128 to 127");
                table.operator_store[table.operator_used + static_cast<std::size_t>(i)] = static_cast<std::int8_t>(x);
            }
            in.skip_line();
            table.operator_used += 16;
            if (!r.k_fixed) {
                for (int i = 0; i < 4; ++i) {
                    long long x = 0;
                    if (!in.next_int(x))
                        return damaged("record " + std::to_string(n) + ": extra translation broken off");
                    if (!small(x))
                        return damaged("record " + std::to_string(n) + ": extra translation outside -128 to 127");
                    // Three numerators and their common denominator at index 3.
                    r.extra_translations[static_cast<std::size_t>(g)][static_cast<std::size_t>(i)] =
                        static_cast<int>(x);
                }
                in.skip_line();
            }
            if (table.code_used + nd > Pir_Code_Store_Size) return damaged("the matrix store is full");
            // The offset is noted before code_used moves on. Matrices of different dimension lie
            // one behind the other, so their positions cannot be computed from the operator
            // number.
            r.matrix_offsets[static_cast<std::size_t>(g)] = table.code_used;
            for (std::size_t i = 0; i < nd; ++i) {
                std::int8_t code = 0;
                bool no_constant = false;
                if (!in.next_code(code, no_constant))
                    return damaged("record " + std::to_string(n) + ": matrix broken off");
                if (no_constant)
                    return damaged("record " + std::to_string(n) + ": matrix value matches no constant");
                table.code_store[table.code_used + i] = code;
            }
            in.skip_line();
            table.code_used += nd;
        }
        // Stored only after all its parts were read. If a number occurs twice, the later record
        // replaces the earlier one, whose values still occupy the stores, and records_read counts
        // both.
        table.records[static_cast<std::size_t>(n - 1)] = r;
        ++table.records_read;
    }
    Clear_Pir_Error();
    return true;
}

// Fills the shared table. When the file cannot be opened or read the table is emptied, so data of
// an earlier load do not remain.
bool Load_Pir_Table(const std::optional<std::string>& directory) {
    Clear_Pir_Error();
    const std::string name = Pir_Table_File_Name(directory);
    // Binary mode keeps the size found by seeking equal to the number of characters read; the
    // carriage returns that may remain are separators to the reader.
    std::ifstream f(name, std::ios::binary);
    if (!f) {
        pir_table().clear();
        return fail("The file " + name + " cannot be opened");
    }
    // One read of the whole file into one buffer.
    std::string text;
    f.seekg(0, std::ios::end);
    const std::streamoff size = f.tellg();
    f.seekg(0, std::ios::beg);
    // tellg gives -1 on failure, which must be caught before the size is used for the buffer.
    if (size < 0 || !f) {
        pir_table().clear();
        return fail("The file " + name + " cannot be read");
    }
    text.resize(static_cast<std::size_t>(size));
    f.read(text.data(), size);
    if (f.gcount() != size) {
        pir_table().clear();
        return fail("The file " + name + " cannot be read");
    }
    return Parse_Pir_Table(text, name, pir_table());
}

// ---------------------------------------------------------------------------
// Matrices

bool pir_data_constant(int mode, std::int8_t& code, double& x) {
    // Mode 1 turns a code from 1 to 17 into its constant. Any other mode searches for x and sets
    // the code, leaving x unchanged.
    if (mode == 1) {
        if (code < 1 || code > 17) return fail("Error in pir_data_constant: invalid code");
        x = Pir_Constants[static_cast<std::size_t>(code - 1)];
        return true;
    }
    // The tolerance lets rounded values match: five written decimals are off by at most 0.000005.
    // The first constant close enough wins.
    for (int j = 0; j < 17; ++j)
        if (std::abs(x - Pir_Constants[static_cast<std::size_t>(j)]) < 0.0001) {
            code = static_cast<std::int8_t>(j + 1);
            return true;
        }
    return fail("Error in pir_data_constant: value of x not found.");
}

bool pir_data_unpack_operatormatrix(const Pir_Table& table, int irnumber, int opnumber, Pir_Operator& op) {
    if (irnumber < 1 || irnumber > static_cast<int>(table.records.size()))
        return fail("Error in pir_data_unpack_operatormatrix: invalid value of irnumber");
    const Pir_Record& r = table.records[static_cast<std::size_t>(irnumber - 1)];
    if (opnumber < 1 || opnumber > r.op_count)
        return fail("Error in pir_data_unpack_operatormatrix: invalid value of opnumber");
    const std::int8_t* s = &table.operator_store[r.operator_offsets[static_cast<std::size_t>(opnumber - 1)]];
    // Stored row by row, so s[7] is row 1, column 3, the second component of the translation.
    // Entry (3, 3) is the common denominator.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) op(i, j) = s[4 * i + j];
    return true;
}

// Writes just the d x d part of m and leaves the rest as it was. With d = 2 and nr = 48, the
// second stored code belongs to row 0, column 1, and goes to m[48].
bool irr_data_unpack_irmatrix_pointoperator(const Pir_Table& table, int irnumber, int opnumber, double* m,
                                            int nr) {
    if (irnumber < 1 || irnumber > static_cast<int>(table.records.size()))
        return fail("Error in irr_data_unpack_irmatrix_pointoperator: invalid value of irnumber");
    const Pir_Record& r = table.records[static_cast<std::size_t>(irnumber - 1)];
    if (opnumber < 1 || opnumber > r.op_count)
        return fail("Error in irr_data_unpack_irmatrix_pointoperator: invalid value of opnumber");
    const int d = r.dimension;
    if (nr < d) return fail("Error in irr_data_unpack_irmatrix_pointoperator: invalid value of nr");
    const std::int8_t* c = &table.code_store[r.matrix_offsets[static_cast<std::size_t>(opnumber - 1)]];
    for (int i = 0; i < d; ++i)
        for (int j = 0; j < d; ++j) {
            std::int8_t code = c[i * d + j];
            double x = 0;
            if (!pir_data_constant(1, code, x)) return false;
            m[i + static_cast<std::ptrdiff_t>(nr) * j] = x;
        }
    return true;
}

std::array<double, 3> Pir_K_Vector(const Pir_Table& table, const Pir_Record& r, int entry,
                                   const std::array<double, 3>& p) {
    // The entry counts from 0 and must be below the record's k_count; it is not checked here.
    const std::int8_t* k = &table.k_store[r.k_offset + 16u * static_cast<std::size_t>(entry)];
    auto den = [](std::int8_t d) { return d == 0 ? 1.0 : static_cast<double>(d); };
    std::array<double, 3> v{};
    // For the groups 1 0 0 2 and 0 1 0 2, the others zero, and p[0] = 0.3, the result is (0.5,
    // 0.15, 0). A zero denominator counts as 1.
    for (int i = 0; i < 3; ++i)
        v[static_cast<std::size_t>(i)] = k[i] / den(k[3]) + p[0] * k[4 + i] / den(k[7]) +
                                         p[1] * k[8 + i] / den(k[11]) + p[2] * k[12 + i] / den(k[15]);
    return v;
}

// Builds a block-diagonal matrix with one block per k entry, each holding the phase of t for that
// k vector. All nr * nr values of m are overwritten.
bool pir_data_get_irmatrix_translation(const Pir_Table& table, int irnumber, const std::array<double, 3>& p,
                                       const Rational_Vector& t, double* m, int nr) {
    if (irnumber < 1 || irnumber > static_cast<int>(table.records.size()))
        return fail("Error in pir_data_get_irmatrix_translation: invalid value of irnumber");
    if (t[3] == 0) return fail("Error in pir_data_get_irmatrix_translation: invalid value of tvector(4)");
    const Pir_Record& r = table.records[static_cast<std::size_t>(irnumber - 1)];
    if (nr < r.dimension) return fail("Error in pir_data_get_irmatrix_translation: invalid value of nr");
    std::fill(m, m + static_cast<std::ptrdiff_t>(nr) * nr, 0.0);
    if (r.k_count < 1) return true;
    const int h = r.dimension / r.k_count;
    const std::int8_t* k0 = &table.k_store[r.k_offset];
    for (int e = 0; e < r.k_count; ++e) {
        const std::int8_t* k = k0 + 16 * e;
        // The constant part over its denominator (0 counting as 1, as in
        // the k match), and the parameter parts only for non-zero ones.
        std::array<double, 3> kv{};
        for (int i = 0; i < 3; ++i) {
            double c = k[i] / (k[3] == 0 ? 1.0 : static_cast<double>(k[3]));
            if (!r.k_fixed) {
                if (k[7] != 0) c += k[4 + i] * p[0] / k[7];
                if (k[11] != 0) c += k[8 + i] * p[1] / k[11];
                if (k[15] != 0) c += k[12 + i] * p[2] / k[15];
            }
            kv[static_cast<std::size_t>(i)] = c;
        }
        // The phase is 2 pi times k . t. For k = (1/4, 0, 0) and t = (1, 0, 0) it is pi / 2, and a
        // block of side 2 becomes [0 1; -1 0] up to rounding.
        const double phase =
            6.283185307179586 *
            (kv[0] * static_cast<double>(t[0]) + kv[1] * static_cast<double>(t[1]) + kv[2] * static_cast<double>(t[2])) /
            static_cast<double>(t[3]);
        const double cp = std::cos(phase), sp = std::sin(phase);
        const int b = e * h;
        for (int q = 0; q < h; ++q) m[(b + q) + static_cast<std::ptrdiff_t>(nr) * (b + q)] = cp;
        // For k = 1/2 and a unit translation the sine is rounding noise near 1e-16; the threshold
        // keeps those entries exactly 0. A block of side 1 has room for the cosine alone.
        if (std::abs(sp) > 1e-6 && h >= 2)
            for (int q = 0; q < h / 2; ++q) {
                m[(b + q) + static_cast<std::ptrdiff_t>(nr) * (b + q + h / 2)] = sp;
                m[(b + q + h / 2) + static_cast<std::ptrdiff_t>(nr) * (b + q)] = -sp;
            }
    }
    return true;
}

// A common factor of 0 (all values zero) or 1 leaves the vector alone. Signs are kept: (2, 0, 0,
// -4) becomes (1, 0, 0, -2).
void Reduce_Integer_Vector(long long* v, int n) noexcept {
    const long long g = gcd_of(v, n);
    if (g >= 2)
        for (int i = 0; i < n; ++i) v[i] /= g;
}

// Adds over the product of the denominators and reduces: (1,0,0,2) and (1,0,0,3) give (5,0,0,6).
// The local result lets c be the same object as a or b.
void Rational_Vector_Sum(const Rational_Vector& a, const Rational_Vector& b, Rational_Vector& c) noexcept {
    Rational_Vector r;
    for (int i = 0; i < 3; ++i) r[static_cast<std::size_t>(i)] = a[static_cast<std::size_t>(i)] * b[3] + b[static_cast<std::size_t>(i)] * a[3];
    r[3] = a[3] * b[3];
    Reduce_Integer_Vector(r.data(), 4);
    c = r;
}

// Equal vectors leave zeros over the squared denominator, and the reduction turns (0,0,0,4) into
// (0,0,0,1).
void Rational_Vector_Difference(const Rational_Vector& a, const Rational_Vector& b, Rational_Vector& c) noexcept {
    Rational_Vector r;
    for (int i = 0; i < 3; ++i) r[static_cast<std::size_t>(i)] = a[static_cast<std::size_t>(i)] * b[3] - b[static_cast<std::size_t>(i)] * a[3];
    r[3] = a[3] * b[3];
    Reduce_Integer_Vector(r.data(), 4);
    c = r;
}

// The matrix is integral, so the denominator carries over and changes only through the reduction.
// w may be the same object as v.
void Transform_Rational_Vector(const core::Mat3<int>& m, const Rational_Vector& v, Rational_Vector& w) noexcept {
    Rational_Vector r{0, 0, 0, v[3]};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[static_cast<std::size_t>(i)] += m(i, j) * v[static_cast<std::size_t>(j)];
    Reduce_Integer_Vector(r.data(), 4);
    w = r;
}

// Multiplies the 4 x 4 matrices whole, so the denominators multiply in entry (3, 3). Two shifts by
// 1/2 over 2 give 4 in both translation and denominator, which reduces to a shift by 1.
void Operator_Matrix_Product(const Pir_Operator& a, const Pir_Operator& b, Pir_Operator& c) noexcept {
    long long p[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            long long s = 0;
            for (int l = 0; l < 4; ++l) s += static_cast<long long>(a(i, l)) * b(l, j);
            p[i + 4 * j] = s;
        }
    // Reducing while the values are still long long keeps the entries small before they are
    // narrowed to int and used in further products.
    Reduce_Integer_Vector(p, 16);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) c(i, j) = static_cast<int>(p[i + 4 * j]);
}

// Splits the operator into a pure translation times the record's operator with the same rotation,
// then multiplies the two matrices. Fails if the rotation is not in the record or the translation
// left over is not a lattice translation.
bool pir_data_get_irmatrix(const Pir_Table& table, int irnumber, const std::array<double, 3>& p,
                           const Pir_Operator& s_op, double* m, int nr) {
    if (irnumber < 1 || irnumber > static_cast<int>(table.records.size()))
        return fail("Error in pir_data_unpack_operatormatrix: invalid value of irnumber");
    const Pir_Record& r = table.records[static_cast<std::size_t>(irnumber - 1)];
    const auto letter = Pir_Centring_Letters.find(r.group_symbol[0]);
    if (letter == std::string_view::npos) return fail("Error in pir_data_get_irmatrix: centering type not found");
    const int s = s_op(3, 3);
    if (s == 0) return fail("Error in pir_data_get_irmatrix: translational part of operator is invalid");
    Pir_Operator q;
    int found = 0;
    // The loop ends before another unpack once a match is found, so q still holds the matching
    // operator below.
    for (int a = 1; a <= r.op_count && found == 0; ++a) {
        if (!pir_data_unpack_operatormatrix(table, irnumber, a, q)) return false;
        if (q(3, 3) == 0) return fail("Error in pir_data_get_irmatrix: operator not found");
        bool same = true;
        // Each side is divided by its own denominator, so the same rotation matches whether
        // written over 2 or over 4.
        for (int l = 0; l < 3 && same; ++l)
            for (int c = 0; c < 3 && same; ++c) same = s_op(l, c) / s == q(l, c) / q(3, 3);
        if (same) found = a;
    }
    if (found == 0) return fail("Error in pir_data_get_irmatrix: operator not found");
    // The requested translation minus the tabulated one, over the product of both denominators.
    // For 3/2 against 1/2 this is (3 * 2 - 1 * 2) / 4 = 1.
    Rational_Vector u{};
    for (int i = 0; i < 3; ++i)
        u[static_cast<std::size_t>(i)] = static_cast<long long>(s_op(i, 3)) * q(3, 3) - static_cast<long long>(q(i, 3)) * s;
    u[3] = static_cast<long long>(s) * q(3, 3);
    Reduce_Integer_Vector(u.data(), 4);
    Rational_Vector v;
    Transform_Rational_Vector(Centring_Transform[letter], u, v);
    // After the change to the centring's basis, a denominator of 1 means that all the components
    // are integers. v serves this test alone; the phases are taken from u.
    if (v[3] != 1)
        return fail("Error in pir_data_get_irmatrix: translational part of operator is invalid");
    // The extra translation belongs to the tabulated operator and enters the phase only. It is
    // added after the lattice test because it need not be a lattice translation itself.
    if (!r.k_fixed) {
        const auto& et = r.extra_translations[static_cast<std::size_t>(found - 1)];
        Rational_Vector t{et[0], et[1], et[2], et[3]};
        Rational_Vector sum;
        Rational_Vector_Sum(u, t, sum);
        u = sum;
    }
    if (nr < r.dimension) return fail("Error in pir_data_get_irmatrix_translation: invalid value of nr");
    constexpr int w = Pir_Max_Dimension;
    // One pair of work arrays per thread, kept between calls, so building many matrices does not
    // allocate each time. Their leading dimension is w, whatever nr is.
    static thread_local std::vector<double> wt(static_cast<std::size_t>(w * w)), pt(static_cast<std::size_t>(w * w));
    if (!pir_data_get_irmatrix_translation(table, irnumber, p, u, wt.data(), w)) return false;
    if (!irr_data_unpack_irmatrix_pointoperator(table, irnumber, found, pt.data(), w)) return false;
    std::fill(m, m + static_cast<std::ptrdiff_t>(nr) * nr, 0.0);
    const int d = r.dimension;
    // The translation matrix stands on the left because the operator is its rotation part followed
    // by the leftover translation.
    for (int j = 0; j < d; ++j)
        for (int i = 0; i < d; ++i) {
            double acc = 0;
            for (int l = 0; l < d; ++l) acc += wt[static_cast<std::size_t>(i + w * l)] * pt[static_cast<std::size_t>(l + w * j)];
            m[i + static_cast<std::ptrdiff_t>(nr) * j] = acc;
        }
    return true;
}

// ---------------------------------------------------------------------------
// Group symbols

std::string Pir_Compact_Symbol(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // Keeps the number of blanks within the positions array. The empty result is read as "no
    // group" by Pir_Group_Of_Symbol.
    if (std::count(text.begin(), text.end(), ' ') > Pir_Max_Symbol_Blanks) return {};
    int positions[Pir_Max_Symbol_Blanks];
    int count = 0;
    core::Separator_Positions_Quoted(text, ' ', core::VecView<int>(positions, Pir_Max_Symbol_Blanks), count);
    std::string joined;
    std::size_t start = 0;
    // count separators bound count + 1 words, the last one ending with the text. Two blanks in a
    // row give an empty word, which adds nothing.
    for (int w = 0; w <= count; ++w) {
        const std::size_t end = w < count ? static_cast<std::size_t>(positions[w]) : text.size();
        std::string word(text.substr(start, end > start ? end - start : 0));
        if (word.size() > 6) word.resize(6);
        while (!word.empty() && word.back() == ' ') word.pop_back();
        auto digit = [](char c) { return c >= '1' && c <= '6'; };
        // Two adjacent digits within a word are read as a screw axis: "P 21/c" becomes "P2_1/c".
        // Working word by word keeps the digits of "P 2 2 2" apart, and "2_1/c" is left as it is.
        // One underscore at most is added to a word.
        for (std::size_t g = 0; g + 1 < word.size(); ++g)
            if (digit(word[g]) && digit(word[g + 1])) {
                word.insert(g + 1, 1, '_');
                if (word.size() > 6) word.resize(6);
                break;
            }
        joined += word;
        start = end + 1;
    }
    if (joined.size() > 30) joined.resize(30);
    std::string compact = core::Strip_Blanks(joined);
    while (!compact.empty() && compact.back() == ' ') compact.pop_back();
    if (compact.size() > 10) compact.resize(10);
    return compact;
}

// The position in Pir_Group_Symbols gives the group number, so the order of that list matters. The
// comparison is exact, including upper and lower case, and 0 means not found.
int Pir_Group_Of_Symbol(std::string_view compact) {
    if (compact.empty()) return 0;
    for (std::size_t n = 0; n < Pir_Group_Symbols.size(); ++n)
        if (Pir_Group_Symbols[n] == compact) return static_cast<int>(n) + 1;
    return 0;
}

}  // namespace kestrel::gsymmodes
