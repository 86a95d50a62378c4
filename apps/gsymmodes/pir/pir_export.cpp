// SPDX-License-Identifier: GPL-3.0-or-later
// The copy of the loaded table as text ("PIR_data2.txt") and the check that a
// record's irrep matrices multiply like its operators.
#include "pir_table.hpp"

#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"

#include <algorithm>
#include <cmath>

namespace kestrel::gsymmodes {

namespace {

// Turns a loaded table back into text records in the order the parser reads them, and checks and
// converts the irrep matrices. The copy runs record by record, and for each operator appends its
// matrix lines before the staged write. The multiplication check rebuilds matrices through
// pir_data_get_irmatrix and compares their products with the matrices of the multiplied operators.
// The complex-basis routine builds a transformation and its inverse from a record's header values
// alone. Matrices outside the code store are held by columns with an explicit leading dimension,
// and failures go into the error state shared with the loader.
bool fail_with(std::string message) { return Set_Pir_Error(std::move(message)); }

}  // namespace

// Both numbers count from 1 and are not checked here, so the caller must pass a record and
// operator that exist. Codes are taken in stored order, which is row by row, the order in which
// the parser reads them.
void Pir_Matrix_Text_Lines(const Pir_Table& table, int irnumber, int opnumber, std::vector<std::string>& lines) {
    const Pir_Record& r = table.records[static_cast<std::size_t>(irnumber - 1)];
    const int d = r.dimension;
    const std::int8_t* c = &table.code_store[r.matrix_offsets[static_cast<std::size_t>(opnumber - 1)]];
    std::string text;
    for (int i = 0; i < d * d; ++i) {
        // A local copy is needed because pir_data_constant takes the code by non-const reference;
        // mode 1 reads it and fills x.
        std::int8_t code = c[i];
        double x = 0;
        pir_data_constant(1, code, x);
        if (std::abs(x) < 0.0001)
            text += " 0";
        else if (std::abs(x - 1) < 0.0001)
            text += " 1";
        else if (std::abs(x + 1) < 0.0001)
            text += " -1";
        else {
            // The width of 10 pads with blanks, and these are dropped so that one blank separates
            // the values: 0.5 becomes " 0.50000".
            const std::string f = core::fmt_fixed(x, 10, 5);
            text += ' ';
            for (char ch : f)
                if (ch != ' ') text += ch;
        }
    }
    if (text.size() <= 1) return;
    // Lines of at most 80 characters cut at a blank; a line after the first
    // begins with its separating blank. Past the end counts as a blank.
    const std::size_t len = text.size();
    std::size_t start = 0;
    while (start < len) {
        // e is one past the last character that fits, min(start + 80, len). With matrix entries
        // all 0 the text is " 0 0 0...", text[80] is a blank, and the first line takes 40 entries.
        const std::size_t e = std::min(start + 79, len - 1) + 1;
        std::size_t b = e;
        while (b > start && b < len && text[b] != ' ') --b;
        if (b == start) b = std::min(start + 80, len);  // no blank: cut at 80
        lines.push_back(text.substr(start, b - start));
        start = b;
    }
}

// The three title lines stand where Parse_Pir_Table skips three lines. Records beyond the end of
// the table are written from a default record, so the output has an entry for each number up to
// Pir_Record_Count.
void Pir_Table_Copy_Records(const Pir_Table& table, std::vector<std::string>& out) {
    out.push_back("Physically Irreducible Representations of the 230 Crystallographic Space Groups");
    out.push_back("2011 Version");
    out.push_back("Harold T. Stokes and Branton J. Campbell, 2013");
    const Pir_Record empty;
    for (int j = 1; j <= Pir_Record_Count; ++j) {
        const Pir_Record& r =
            static_cast<std::size_t>(j) <= table.records.size() ? table.records[static_cast<std::size_t>(j - 1)] : empty;
        std::string line;
        core::put_int(line, j, 5);
        core::put_int(line, r.table_number, 4);
        // Symbol and label are padded with blanks when loaded; the quotes make the reader take
        // each as one value.
        line += " \"" + r.group_symbol + "\" \"" + r.irrep_label + "\"";
        for (int v : {r.dimension, r.pir_type, r.star_arms, r.k_count, r.op_count}) core::put_int(line, v, 3);
        out.push_back(line);
        // k values, 24 to a line; no values still give one (empty) line.
        const int nk = 16 * r.k_count;
        line.clear();
        for (int i = 0; i < nk; ++i) {
            core::put_int(line, table.k_store[r.k_offset + static_cast<std::size_t>(i)], 3);
            if ((i + 1) % 24 == 0 || i + 1 == nk) {
                out.push_back(line);
                line.clear();
            }
        }
        if (nk == 0) out.push_back("");
        for (int g = 1; g <= r.op_count; ++g) {
            line.clear();
            const std::int8_t* s = &table.operator_store[r.operator_offsets[static_cast<std::size_t>(g - 1)]];
            for (int i = 0; i < 16; ++i) core::put_int(line, s[i], 4);
            out.push_back(line);
            // The extra translation line exists only for records whose k vector has free
            // parameters. The parser decides by the same flag whether to read it, so the two must
            // agree.
            if (!r.k_fixed) {
                line.clear();
                for (int v : r.extra_translations[static_cast<std::size_t>(g - 1)]) core::put_int(line, v, 3);
                out.push_back(line);
            }
            Pir_Matrix_Text_Lines(table, j, g, out);
        }
    }
}

bool Write_Pir_Table_Copy(const Pir_Table& table, std::string_view file) {
    Clear_Pir_Error();
    std::vector<std::string> records;
    Pir_Table_Copy_Records(table, records);
    std::string message;
    // The writer's own message becomes the stored error, so callers find it through
    // Pir_Error_Message.
    if (!core::Write_Records_Staged(file, records, message)) return fail_with(message);
    return true;
}

// Checks D(a)D(b) = D(ab) for all ordered pairs of the record's operators and its centring
// translations; 48 operators alone give 2304 products. A false result comes with a message, set
// here or by the routine that failed.
bool pir_data_test_multiplication_table(const Pir_Table& table, int irnumber) {
    Clear_Pir_Error();
    if (irnumber < 1 || irnumber > static_cast<int>(table.records.size()))
        return fail_with("Error in pir_data_unpack_operatormatrix: invalid value of irnumber");
    const Pir_Record& r = table.records[static_cast<std::size_t>(irnumber - 1)];
    std::vector<Pir_Operator> ops(static_cast<std::size_t>(r.op_count));
    for (int g = 1; g <= r.op_count; ++g)
        if (!pir_data_unpack_operatormatrix(table, irnumber, g, ops[static_cast<std::size_t>(g - 1)])) return false;
    const auto letter = Pir_Centring_Letters.find(r.group_symbol[0]);
    if (letter == std::string_view::npos)
        return fail_with("Error in pir_data_get_test_multiplication_table:centering type not found");
    // ops[0] supplies the denominator below, so a record without operators has to leave here; it
    // counts as passed.
    if (ops.empty()) return true;
    const int den = ops[0](3, 3);
    const auto& pt = Primitive_Translations[letter];
    for (const auto& t : pt.translations) {
        // The translation t / pt.denominator over the table's denominator.
        long long e[16] = {};
        // With den = 2 and t = (1,1,0) over 2, dd is 4, the diagonal is 4 and the translation 2,
        // 2, 0. Division by the common factor 2 leaves 2 on the diagonal and 1, 1, 0, still a
        // shift of one half.
        const long long dd = static_cast<long long>(den) * pt.denominator;
        for (int i = 0; i < 3; ++i) e[i + 4 * i] = dd;
        e[15] = dd;
        for (int i = 0; i < 3; ++i) e[i + 12] = static_cast<long long>(t[static_cast<std::size_t>(i)]) * den;
        Reduce_Integer_Vector(e, 16);
        Pir_Operator op;
        for (int i = 0; i < 16; ++i) op.e[static_cast<std::size_t>(i)] = static_cast<int>(e[i]);
        ops.push_back(op);
    }
    // Three different non-zero parameters, so that each free direction of the k vector contributes
    // its own phase. Records with a fixed k vector ignore them.
    const std::array<double, 3> p{0.11f, 0.12f, 0.13f};
    constexpr int w = Pir_Max_Dimension;
    const int d = r.dimension;
    std::vector<std::vector<double>> mats(ops.size(), std::vector<double>(static_cast<std::size_t>(w * w)));
    for (std::size_t a = 0; a < ops.size(); ++a)
        if (!pir_data_get_irmatrix(table, irnumber, p, ops[a], mats[a].data(), w)) return false;
    std::vector<double> x(static_cast<std::size_t>(w * w));
    for (std::size_t u = 0; u < ops.size(); ++u)
        for (std::size_t b = 0; b < ops.size(); ++b) {
            Pir_Operator prod;
            Operator_Matrix_Product(ops[u], ops[b], prod);
            // This also fails when the rotation of the product is not among the record's
            // operators, so closure of the set is tested too.
            if (!pir_data_get_irmatrix(table, irnumber, p, prod, x.data(), w)) return false;
            for (int i = 0; i < d; ++i)
                for (int j = 0; j < d; ++j) {
                    double y = 0;
                    for (int l = 0; l < d; ++l)
                        y += mats[u][static_cast<std::size_t>(i + w * l)] * mats[b][static_cast<std::size_t>(l + w * j)];
                    if (std::abs(y - x[static_cast<std::size_t>(i + w * j)]) > 1e-6)
                        return fail_with(
                            "Error in pir_data_test_multiplication_table: IR matrices do not have the same "
                            "multiplication table as the operators");
                }
        }
    return true;
}

namespace {

// Computes the m x n product of an m x k and a k x n matrix, all by columns. c must not overlap a
// or b, because its entries are written while the factors are still being read.
template <class T>
void matrix_product(const T* a, const T* b, T* c, int m, int k, int n, int lda, int ldb, int ldc) noexcept {
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) {
            T s{};
            for (int l = 0; l < k; ++l)
                s += a[i + static_cast<std::ptrdiff_t>(lda) * l] * b[l + static_cast<std::ptrdiff_t>(ldb) * j];
            c[i + static_cast<std::ptrdiff_t>(ldc) * j] = s;
        }
}

}  // namespace

void Real_Matrix_Product(const double* a, const double* b, double* c, int m, int k, int n, int lda, int ldb,
                         int ldc) noexcept {
    matrix_product(a, b, c, m, k, n, lda, ldb, ldc);
}

void Complex_Matrix_Product(const std::complex<double>* a, const std::complex<double>* b, std::complex<double>* c,
                            int m, int k, int n, int lda, int ldb, int ldc) noexcept {
    matrix_product(a, b, c, m, k, n, lda, ldb, ldc);
}

// u and v must each hold nr * nr values, and nr may exceed the dimension; the surplus stays zero.
// A matrix M of the record is carried over as u M v.
bool Pir_To_Complex_Basis(const Pir_Table& table, int irnumber, std::complex<double>* u, std::complex<double>* v,
                          int nr) {
    Clear_Pir_Error();
    if (irnumber < 1 || irnumber > static_cast<int>(table.records.size()))
        return fail_with("Pir_To_Complex_Basis: invalid value of irnumber");
    const Pir_Record& r = table.records[static_cast<std::size_t>(irnumber - 1)];
    const int d = r.dimension;
    // The test on k_count also protects the division that gives the block size h.
    if (nr < d || r.k_count < 1) return fail_with("Pir_To_Complex_Basis: invalid value of nr");
    const std::ptrdiff_t ld = nr;
    std::fill(u, u + ld * nr, std::complex<double>{});
    const int h = d / r.k_count;
    const bool whole_star = r.k_count == r.star_arms;
    if (whole_star || r.pir_type == 1) {
        for (int i = 0; i < d; ++i) u[i + ld * i] = 1.0;
    } else {
        // Swaps the second and fourth quarters of each block. For h = 8, q is 2 and rows 2, 3 take
        // columns 6, 7 and the reverse; for h below 4, q is 0 and the block stays the identity.
        const int q = h / 4;
        for (int m = 0; m < r.k_count; ++m) {
            const int b = m * h;
            for (int i = 0; i < h; ++i) {
                int j = i;
                if (q > 0 && i >= q && i < 2 * q) j = i + 2 * q;
                else if (q > 0 && i >= 3 * q && i < 4 * q) j = i - 2 * q;
                u[(b + i) + ld * (b + j)] = 1.0;
            }
        }
    }
    if (r.pir_type != 1 || !whole_star) {
        // Each row pair becomes (1, -i) and (1, i) over the square root of 2. Applied to the
        // translation block [c s; -s c] this gives the diagonal c + is, c - is, so real cosine and
        // sine pairs turn into conjugate phases.
        const double s = 1 / 1.4142135623730951;
        const int half = h / 2;
        std::vector<std::complex<double>> bm(static_cast<std::size_t>(d * d)), prod(static_cast<std::size_t>(d * d));
        for (int m = 0; m < r.k_count; ++m) {
            const int b = m * h;
            for (int i = 0; i < half; ++i) {
                bm[static_cast<std::size_t>((b + i) + d * (b + i))] = s;
                bm[static_cast<std::size_t>((b + i) + d * (b + i + half))] = std::complex<double>(0, -s);
                bm[static_cast<std::size_t>((b + i + half) + d * (b + i))] = s;
                bm[static_cast<std::size_t>((b + i + half) + d * (b + i + half))] = std::complex<double>(0, s);
            }
        }
        // The product goes into its own array because u is also a factor; it is copied back with
        // leading dimension nr afterwards.
        Complex_Matrix_Product(bm.data(), u, prod.data(), d, d, d, d, nr, d);
        for (int j = 0; j < d; ++j)
            for (int i = 0; i < d; ++i) u[i + ld * j] = prod[static_cast<std::size_t>(i + d * j)];
    }
    std::fill(v, v + ld * nr, std::complex<double>{});
    // u is unitary as a product of a permutation and normalised pairs, so its conjugate transpose
    // is its inverse. This must follow the last change to u.
    for (int j = 0; j < d; ++j)
        for (int i = 0; i < d; ++i) v[i + ld * j] = std::conj(u[j + ld * i]);
    return true;
}

}  // namespace kestrel::gsymmodes
