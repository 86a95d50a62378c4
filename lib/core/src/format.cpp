// SPDX-License-Identifier: GPL-3.0-or-later
// Output edit descriptors (I, F, E, G, A) and list-directed output, with the
// rounding of std::to_chars (correct rounding of the exact binary value, ties
// to even) and the layout rules of gfortran.
#include "kestrel/core/format.hpp"

#include <charconv>  // for std::to_chars
#include <cmath>
#include <cstdlib>
#include <vector>

namespace kestrel::core {

namespace {

void put_stars(std::string& out, int w) { out.append(static_cast<std::size_t>(w > 0 ? w : 1), '*'); }

void put_blanks(std::string& out, int n) {
    if (n > 0) out.append(static_cast<std::size_t>(n), ' ');
}

// A buffer for to_chars: on the stack for ordinary precisions, on the heap for
// the rare huge ones (a double has up to 309 integer digits).
class Digit_Buffer {
public:
    explicit Digit_Buffer(int precision) {
        std::size_t need = 340 + static_cast<std::size_t>(precision > 0 ? precision : 0);
        if (need > sizeof(local_)) {
            heap_.resize(need);
            data_ = heap_.data();
            size_ = need;
        }
    }
    char* begin() { return data_; }
    char* end() { return data_ + size_; }

private:
    char local_[400];
    std::vector<char> heap_;
    char* data_ = local_;
    std::size_t size_ = sizeof(local_);
};

// Inf and NaN right-justified in w columns ("Infinity" where it fits).
void put_infnan(std::string& out, double x, int w, bool plus) {
    if (std::isnan(x)) {
        if (w == 0) w = 3;
        if (w < 3) return put_stars(out, w);
        put_blanks(out, w - 3);
        out += "NaN";
        return;
    }
    char sign = std::signbit(x) ? '-' : (plus ? '+' : 0);
    int s = sign ? 1 : 0;
    if (w == 0) w = 3 + s;
    if (w < 3 + s) return put_stars(out, w);
    bool longer = w >= 8 + s;
    put_blanks(out, w - (longer ? 8 : 3) - s);
    if (sign) out += sign;
    out += longer ? "Infinity" : "Inf";
}

// The significant digits of |x| rounded to n digits (n >= 1), and the decimal
// exponent X with |x| ~ d.ddd * 10^X. x must be finite and non-zero.
int sig_digits(double ax, int n, char* digits) {
    Digit_Buffer buf(n);
    char* end = std::to_chars(buf.begin(), buf.end(), ax, std::chars_format::scientific, n - 1).ptr;
    char* q = buf.begin();
    std::size_t k = 0;
    for (; q < end && *q != 'e'; ++q)
        if (*q != '.') digits[k++] = *q;
    int ex = 0;
    if (q + 1 < end) std::from_chars(q + (q[1] == '+' ? 2 : 1), end, ex);
    return ex;
}

void put_uint(char* end_of_buf, unsigned long long u, char*& first) {
    char* p = end_of_buf;
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    first = p;
}

// The exponent field: "E+dd", "+ddd" (default width) or "E+" and e digits.
// Returns its length, 0 when the exponent does not fit.
int exponent_field(char* buf, int ex, int e, bool minimal) {
    int a = ex < 0 ? -ex : ex;
    char sign = ex < 0 ? '-' : '+';
    char digits[12];
    char* first;
    put_uint(digits + sizeof(digits), static_cast<unsigned long long>(a), first);
    int nd = static_cast<int>(digits + sizeof(digits) - first);
    int n = 0;
    if (minimal) {
        buf[n++] = 'E';
        buf[n++] = sign;
        for (int i = 0; i < nd; ++i) buf[n++] = first[i];
        return n;
    }
    if (e <= 0) {
        if (nd <= 2) {
            buf[n++] = 'E';
            buf[n++] = sign;
            if (nd < 2) buf[n++] = '0';
        } else if (nd == 3) {
            buf[n++] = sign;
        } else {
            return 0;
        }
    } else {
        if (nd > e) return 0;
        buf[n++] = 'E';
        buf[n++] = sign;
        for (int i = nd; i < e; ++i) buf[n++] = '0';
    }
    for (int i = 0; i < nd; ++i) buf[n++] = first[i];
    return n;
}

}  // namespace

namespace fmt_detail {

void put_int(std::string& out, long long value, int w, int m, bool plus) {
    if (w < 0) w = 0;
    bool neg = value < 0;
    unsigned long long u = neg ? 0ull - static_cast<unsigned long long>(value)
                               : static_cast<unsigned long long>(value);
    char buf[24];
    char* first;
    put_uint(buf + sizeof(buf), u, first);
    int nd = static_cast<int>(buf + sizeof(buf) - first);
    if (m == 0 && u == 0) nd = 0;  // Iw.0 writes no digit for zero
    int ndig = m > nd ? m : nd;
    bool sign = neg || plus;
    long long len = static_cast<long long>(ndig) + (sign ? 1 : 0);
    if (w == 0) {
        if (len == 0) return put_blanks(out, 1);
        if (len > Format::max_count) return put_stars(out, 1);
        w = static_cast<int>(len);
    }
    if (len > w) return put_stars(out, w);
    put_blanks(out, w - static_cast<int>(len));
    if (sign) out += neg ? '-' : '+';
    if (ndig > nd) out.append(static_cast<std::size_t>(ndig - nd), '0');
    out.append(first, static_cast<std::size_t>(nd));
}

void put_fixed(std::string& out, double x, int w, int d, int k, bool plus) {
    if (w < 0) w = 0;
    if (d < 0) d = 0;
    if (!std::isfinite(x)) return put_infnan(out, x, w, plus);
    if (k != 0) x *= std::pow(10.0, k);
    if (!std::isfinite(x)) return put_stars(out, w);
    bool neg = std::signbit(x);
    Digit_Buffer buf(d);
    auto r = std::to_chars(buf.begin(), buf.end(), std::fabs(x), std::chars_format::fixed, d);
    char* s = buf.begin();
    std::size_t n = static_cast<std::size_t>(r.ptr - s);
    if (d == 0) s[n++] = '.';
    bool zero_int = s[0] == '0' && s[1] == '.';
    bool sign = neg || plus;
    std::size_t len = n + (sign ? 1 : 0);
    // The zero before the point is optional: dropped for lack of room (or in
    // the minimal width), never when it is the only digit.
    if (zero_int && d > 0 && (w == 0 || len > static_cast<std::size_t>(w))) {
        ++s;
        --n;
        --len;
    }
    if (w == 0) w = static_cast<int>(len);
    if (len > static_cast<std::size_t>(w)) return put_stars(out, w);
    put_blanks(out, w - static_cast<int>(len));
    if (sign) out += neg ? '-' : '+';
    out.append(s, n);
}

void put_exp(std::string& out, double x, int w, int d, int e, int k, bool plus) {
    if (w < 0) w = 0;
    if (!std::isfinite(x)) return put_infnan(out, x, w, plus);
    // Significant digits: d+k with k <= 0 (leading zeros after the point),
    // d+1 with 0 < k < d+2 (k digits before the point).
    int nsig = k <= 0 ? d + k : d + 1;
    if (d <= 0 || nsig <= 0 || k >= d + 2) return put_stars(out, w);
    bool neg = std::signbit(x);
    double ax = std::fabs(x);
    std::vector<char> heap;
    char local[128];
    char* digits = local;
    if (nsig > static_cast<int>(sizeof(local))) {
        heap.resize(static_cast<std::size_t>(nsig));
        digits = heap.data();
    }
    int ex = 0;
    if (ax == 0) {
        for (int i = 0; i < nsig; ++i) digits[i] = '0';
    } else {
        ex = sig_digits(ax, nsig, digits) + 1 - k;
    }
    char ebuf[16];
    int elen = exponent_field(ebuf, ex, e, w == 0 && e <= 0);
    if (elen == 0) return put_stars(out, w);
    bool sign = neg || plus;
    bool lead_zero = k <= 0;
    long long len = (sign ? 1 : 0) + (k > 0 ? d + 2 : (lead_zero ? 1 : 0) + 1 + d) + elen;
    if (lead_zero && w > 0 && len > w) {
        lead_zero = false;
        --len;
    }
    if (w == 0) w = static_cast<int>(len);
    if (len > w) return put_stars(out, w);
    put_blanks(out, w - static_cast<int>(len));
    if (sign) out += neg ? '-' : '+';
    if (k <= 0) {
        if (lead_zero) out += '0';
        out += '.';
        out.append(static_cast<std::size_t>(-k), '0');
        out.append(digits, static_cast<std::size_t>(nsig));
    } else {
        out.append(digits, static_cast<std::size_t>(k));
        out += '.';
        out.append(digits + k, static_cast<std::size_t>(nsig - k));
    }
    out.append(ebuf, static_cast<std::size_t>(elen));
}

void put_general(std::string& out, double x, int w, int d, int e, int k, bool plus) {
    if (w < 0) w = 0;
    if (!std::isfinite(x)) return put_infnan(out, x, w, plus);
    if (d <= 0) return put_stars(out, w);
    int n = e > 0 ? e + 2 : 4;
    int fw = w == 0 ? 0 : w - n;
    int fd;
    if (x == 0) {
        fd = d - 1;
    } else {
        std::vector<char> heap;
        char local[128];
        char* digits = local;
        if (d > static_cast<int>(sizeof(local))) {
            heap.resize(static_cast<std::size_t>(d));
            digits = heap.data();
        }
        int big_n = sig_digits(std::fabs(x), d, digits) + 1;
        if (big_n < 0 || big_n > d) return put_exp(out, x, w, d, e, k, plus);
        fd = d - big_n;
    }
    if (w > 0 && fw <= 0) return put_stars(out, w);
    std::size_t start = out.size();
    put_fixed(out, x, fw, fd, 0, plus);
    if (w > 0 && out[start] == '*') {
        out.resize(start);
        return put_stars(out, w);
    }
    if (w > 0) put_blanks(out, n);
}

}  // namespace fmt_detail

void put_int(std::string& out, long long value, int w, int m) { fmt_detail::put_int(out, value, w, m, false); }
void put_fixed(std::string& out, double x, int w, int d) { fmt_detail::put_fixed(out, x, w, d, 0, false); }
void put_exp(std::string& out, double x, int w, int d, int e) { fmt_detail::put_exp(out, x, w, d, e, 0, false); }
void put_general(std::string& out, double x, int w, int d, int e) {
    fmt_detail::put_general(out, x, w, d, e, 0, false);
}

void put_text(std::string& out, std::string_view s, int w) {
    if (w < 0 || static_cast<std::size_t>(w) == s.size()) {
        out.append(s);
    } else if (static_cast<std::size_t>(w) > s.size()) {
        put_blanks(out, w - static_cast<int>(s.size()));
        out.append(s);
    } else {
        out.append(s.substr(0, static_cast<std::size_t>(w)));
    }
}

std::string fmt_int(long long value, int w, int m) {
    std::string s;
    put_int(s, value, w, m);
    return s;
}
std::string fmt_fixed(double x, int w, int d) {
    std::string s;
    put_fixed(s, x, w, d);
    return s;
}
std::string fmt_exp(double x, int w, int d, int e) {
    std::string s;
    put_exp(s, x, w, d, e);
    return s;
}
std::string fmt_general(double x, int w, int d, int e) {
    std::string s;
    put_general(s, x, w, d, e);
    return s;
}

// ---- List-directed output ---------------------------------------------------

void put_list_int(std::string& out, long long value) {
    out += ' ';
    bool small = value >= -2147483648LL && value <= 2147483647LL;
    put_int(out, value, small ? 11 : 20);
}

namespace {

// The run time's list form of a real of nsig significant digits: F form in
// w-n columns and n blanks for 0.1 <= |x| < 10^nsig, else 1P E form with
// e exponent digits in w columns; a leading blank separates the items.
void put_list_float(std::string& out, double x, int nsig, int w, int e) {
    out += ' ';
    if (!std::isfinite(x)) return put_infnan(out, x, w, false);
    bool neg = std::signbit(x);
    double ax = std::fabs(x);
    char digits[24];
    int ex = 0;
    if (ax == 0) {
        for (int i = 0; i < nsig; ++i) digits[i] = '0';
    } else {
        ex = sig_digits(ax, nsig, digits);
    }
    char field[48];
    int n = 0;
    if (neg) field[n++] = '-';
    int trailing = 0;
    if (ex >= -1 && ex < nsig) {
        if (ex == -1) {
            field[n++] = '0';
            field[n++] = '.';
            for (int i = 0; i < nsig; ++i) field[n++] = digits[i];
        } else {
            for (int i = 0; i <= ex; ++i) field[n++] = digits[i];
            field[n++] = '.';
            for (int i = ex + 1; i < nsig; ++i) field[n++] = digits[i];
        }
        trailing = e + 2;
    } else {
        field[n++] = digits[0];
        field[n++] = '.';
        for (int i = 1; i < nsig; ++i) field[n++] = digits[i];
        field[n++] = 'E';
        field[n++] = ex < 0 ? '-' : '+';
        int a = ex < 0 ? -ex : ex;
        char eb[8];
        int ne = 0;
        do {
            eb[ne++] = static_cast<char>('0' + a % 10);
            a /= 10;
        } while (a);
        for (int i = ne; i < e; ++i) field[n++] = '0';
        while (ne) field[n++] = eb[--ne];
    }
    put_blanks(out, w - trailing - n);
    out.append(field, static_cast<std::size_t>(n));
    put_blanks(out, trailing);
}

}  // namespace

void put_list_real(std::string& out, float x) { put_list_float(out, static_cast<double>(x), 9, 16, 2); }
void put_list_double(std::string& out, double x) { put_list_float(out, x, 17, 25, 3); }

}  // namespace kestrel::core
