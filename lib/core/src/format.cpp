// SPDX-License-Identifier: GPL-3.0-or-later
// Output edit descriptors (I, F, E, G, A) and list-directed output, with the
// rounding of std::to_chars (correct rounding of the exact binary value, ties
// to even) and the layout rules of gfortran.
#include "kestrel/core/format.hpp"

#include <charconv>  // for std::to_chars
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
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

// The exponent field: "E+dd", "+ddd" (default width), "E+" and e digits, or
// "E+" and the digits alone (minimal width). Its length may reach e + 2, so it
// is measured first and appended straight to the output.
struct Exponent_Field {
    bool letter = true;
    char sign = '+';
    int zeros = 0;       // padding zeros before the digits
    int nd = 0;
    char digits[12];
    bool fits = true;
    long long size() const { return (letter ? 1 : 0) + 1 + zeros + nd; }
    void append(std::string& out) const {
        if (letter) out += 'E';
        out += sign;
        out.append(static_cast<std::size_t>(zeros), '0');
        out.append(digits, static_cast<std::size_t>(nd));
    }
};

Exponent_Field exponent_field(int ex, int e, bool minimal) {
    Exponent_Field f;
    long long a = ex < 0 ? -static_cast<long long>(ex) : ex;
    f.sign = ex < 0 ? '-' : '+';
    char* first;
    put_uint(f.digits + sizeof(f.digits), static_cast<unsigned long long>(a), first);
    f.nd = static_cast<int>(f.digits + sizeof(f.digits) - first);
    std::copy(first, first + f.nd, f.digits);
    if (minimal) return f;
    if (e <= 0) {
        if (f.nd < 2) f.zeros = 1;
        else if (f.nd == 3) f.letter = false;
        else if (f.nd > 3) f.fits = false;
    } else {
        if (f.nd > e) f.fits = false;
        else f.zeros = e - f.nd;
    }
    return f;
}


// 10^n by repeated multiplication, as the run time forms it (1/10^-n for
// n < 0); it stops once the product has overflowed.
double power_of_ten(int n) {
    double r = 1.0;
    for (int i = 0; i < (n >= 0 ? n : -n) && r <= std::numeric_limits<double>::max(); ++i) r *= 10;
    return n >= 0 ? r : 1.0 / r;
}

// ax * 10^k rounded to d decimals as "A.B" (B of d digits; "A." for d = 0):
// the scale moves the decimal point of the exact value before it is rounded
// (ties to even), as the run time applies kP to F.
void scaled_fixed(double ax, int d, int k, std::string& s) {
    std::string n;  // the digits of round(ax * 10^(d+k)) before the point moves
    long long prec = static_cast<long long>(d) + k;
    if (prec >= 0) {
        Digit_Buffer buf(static_cast<int>(prec));
        char* end = std::to_chars(buf.begin(), buf.end(), ax, std::chars_format::fixed, static_cast<int>(prec)).ptr;
        for (char* p = buf.begin(); p < end; ++p)
            if (*p != '.') n += *p;
    } else {
        // Rounding away q > 0 integer digits: the integer part gives the
        // digits, the fraction only breaks a tie.
        double ip = std::floor(ax);
        Digit_Buffer buf(0);
        char* end = std::to_chars(buf.begin(), buf.end(), ip, std::chars_format::fixed, 0).ptr;
        std::string_view all(buf.begin(), static_cast<std::size_t>(end - buf.begin()));
        long long q = -prec;
        if (q > static_cast<long long>(all.size())) {
            n.assign(1, '0');
        } else {
            std::size_t keep = all.size() - static_cast<std::size_t>(q);
            n.assign(all.substr(0, keep));
            char first = all[keep];
            bool rest = ax > ip || all.find_first_not_of('0', keep + 1) != std::string_view::npos;
            bool odd = keep > 0 && (all[keep - 1] - '0') % 2 == 1;
            if (first > '5' || (first == '5' && (rest || odd))) {
                std::size_t i = n.size();
                while (i > 0 && n[i - 1] == '9') n[--i] = '0';
                if (i == 0) n.insert(n.begin(), '1');
                else ++n[i - 1];
            }
            if (n.empty()) n.assign(1, '0');
        }
    }
    std::size_t lead = std::min(n.find_first_not_of('0'), n.size());
    n.erase(0, lead);
    std::size_t nd = static_cast<std::size_t>(d);
    s.clear();
    if (n.size() <= nd) {
        s += '0';
        s += '.';
        s.append(nd - n.size(), '0');
        s += n;
    } else {
        s.assign(n, 0, n.size() - nd);
        s += '.';
        s.append(n, n.size() - nd, nd);
    }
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
    bool neg = std::signbit(x);
    Digit_Buffer buf(d);
    std::string scaled;
    char* s;
    std::size_t n;
    if (k == 0) {
        auto r = std::to_chars(buf.begin(), buf.end(), std::fabs(x), std::chars_format::fixed, d);
        s = buf.begin();
        n = static_cast<std::size_t>(r.ptr - s);
        if (d == 0) s[n++] = '.';
    } else {
        scaled_fixed(std::fabs(x), d, k, scaled);
        s = scaled.data();
        n = scaled.size();
    }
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

bool put_exp(std::string& out, double x, int w, int d, int e, int k, bool plus) {
    if (w < 0) w = 0;
    if (!std::isfinite(x)) {
        put_infnan(out, x, w, plus);
        return true;
    }
    // The run time's range of the scale factor: -d < k <= 0 (|k| zeros after
    // the point, d+k significant digits) or 0 < k < d+2 (k digits before it,
    // d+1 in all).
    if (d < 0 || (k <= 0 ? k <= -d : k >= d + 2)) return false;
    int nsig = k <= 0 ? d + k : d + 1;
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
    Exponent_Field ef = exponent_field(ex, e, w == 0 && e <= 0);
    if (!ef.fits) {
        put_stars(out, w);
        return true;
    }
    bool sign = neg || plus;
    bool lead_zero = k <= 0;
    long long len = (sign ? 1 : 0) + (k > 0 ? d + 2 : (lead_zero ? 1 : 0) + 1 + d) + ef.size();
    if (lead_zero && w > 0 && len > w) {
        lead_zero = false;
        --len;
    }
    if (w == 0) w = static_cast<int>(len);
    if (len > w) {
        put_stars(out, w);
        return true;
    }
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
    ef.append(out);
    return true;
}

bool put_general(std::string& out, double x, int w, int d, int e, int k, bool plus) {
    if (w < 0) w = 0;
    if (!std::isfinite(x)) {
        put_infnan(out, x, w, plus);
        return true;
    }
    if (d <= 0) return put_exp(out, x, w, d, e, k, plus);
    // The run time's choice between the F and E forms, made in the value's
    // floating-point arithmetic with the rounding allowance r = 1/2: E below
    // 0.1 - r 10^(-d-1) and from 10^d - r up; else the F form whose decimals
    // leave d significant digits, found by bisection on 10^(s-1) (1 - r 10^-d).
    const double r = 0.5;
    const double m = std::fabs(x);
    const double exp_d = power_of_ten(d);
    const double r_sc = 1 - r / exp_d;
    if (m > 0 && (m < 0.1 * r_sc || r >= exp_d - m)) return put_exp(out, x, w, d, e, k, plus);
    int fd = d - 1;
    if (m > 0) {
        int low = 0, high = d + 1, lbound = 0, ubound = d + 1, mid = 0;
        while (low <= high) {
            mid = (low + high) / 2;
            double t = power_of_ten(mid - 1) * r_sc;
            if (m < t) {
                ubound = mid;
                if (ubound == lbound + 1) break;
                high = mid - 1;
            } else if (m > t) {
                lbound = mid;
                if (ubound == lbound + 1) {
                    ++mid;
                    break;
                }
                low = mid + 1;
            } else {
                ++mid;
                break;
            }
        }
        fd = std::max(d + 1 - mid, 0);
    }
    int n = e > 0 ? e + 2 : 4;
    int fw = w == 0 ? 0 : w - n;
    if (w > 0 && fw <= 0) {
        put_stars(out, w);
        return true;
    }
    std::size_t start = out.size();
    put_fixed(out, x, fw, fd, 0, plus);
    if (w > 0 && out[start] == '*') {
        out.resize(start);
        put_stars(out, w);
        return true;
    }
    if (w > 0) put_blanks(out, n);
    return true;
}

}  // namespace fmt_detail

void put_int(std::string& out, long long value, int w, int m) { fmt_detail::put_int(out, value, w, m, false); }
void put_fixed(std::string& out, double x, int w, int d) { fmt_detail::put_fixed(out, x, w, d, 0, false); }
// A field the run time refuses (no digit to show) is filled with asterisks.
void put_exp(std::string& out, double x, int w, int d, int e) {
    if (!fmt_detail::put_exp(out, x, w, d, e, 0, false)) put_stars(out, w);
}
void put_general(std::string& out, double x, int w, int d, int e) {
    if (!fmt_detail::put_general(out, x, w, d, e, 0, false)) put_stars(out, w);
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

bool fits_field(const Fmt_Value& value, const Number_Field& field, int scale, bool plus) {
    using Kind = Number_Field::Kind;
    std::string text;
    if (const auto* i = std::get_if<long long>(&value)) {
        if (field.kind == Kind::Int) fmt_detail::put_int(text, *i, field.w, field.m, plus);
        else if (field.kind == Kind::General) fmt_detail::put_int(text, *i, field.w, -1, plus);
        else return false;
        return text.find('*') == std::string::npos;
    }
    const auto* x = std::get_if<double>(&value);
    if (x == nullptr || field.kind == Kind::Int || !std::isfinite(*x)) return false;
    bool in_range = true;
    if (field.kind == Kind::Fixed) fmt_detail::put_fixed(text, *x, field.w, field.d, scale, plus);
    else if (field.kind == Kind::Exp) in_range = fmt_detail::put_exp(text, *x, field.w, field.d, field.e, scale, plus);
    else in_range = fmt_detail::put_general(text, *x, field.w, field.d, field.e, scale, plus);
    return in_range && text.find('*') == std::string::npos;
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
