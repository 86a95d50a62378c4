// SPDX-License-Identifier: GPL-3.0-or-later
#include "magnetic_printout.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/symmetry/setting_change.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"

#include <cmath>
#include <ostream>

namespace kestrel::spinsym {

namespace {

using core::Mat3;
using core::Vec3;

Mat3<float> product(const Mat3<float>& a, const Mat3<float>& b) {
    Mat3<float> c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 3; ++k) s += a(i, k) * b(k, j);
            c(i, j) = s;
        }
    return c;
}

Vec3<float> product(const Mat3<float>& a, const Vec3<float>& v) {
    Vec3<float> r{};
    for (int i = 0; i < 3; ++i) r[i] = a(i, 0) * v[0] + a(i, 1) * v[1] + a(i, 2) * v[2];
    return r;
}

Mat3<float> to_float(const Mat3<int>& m) {
    Mat3<float> f{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) f(i, j) = static_cast<float>(m(i, j));
    return f;
}

// Rounded to the nearest integer, halves away from zero.
Mat3<int> rounded(const Mat3<float>& m) {
    Mat3<int> r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r(i, j) = static_cast<int>(std::lround(m(i, j)));
    return r;
}

Mat3<float> transpose(const Mat3<float>& m) {
    Mat3<float> t{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t(i, j) = m(j, i);
    return t;
}

// The text without trailing blanks, right-aligned in w columns (a longer
// text shows its first w characters).
std::string right(std::string_view text, std::size_t w) {
    std::string t(core::trim_right(text));
    if (t.size() >= w) return t.substr(0, w);
    return std::string(w - t.size(), ' ') + t;
}

// Left-aligned counterpart of right(): pads with blanks to w columns, or cuts.
std::string fixed_width(std::string text, std::size_t w) {
    text.resize(w, ' ');
    return text;
}

// Line bookkeeping: items stay on the current line until a closing write
// (two blanks and the line end) or a line of their own ends it.
class Printer {
public:
    explicit Printer(std::ostream& out) : out_(out) {}
    void item(std::string_view s) {
        out_ << s;
        open_ = true;
    }
    void line(std::string_view s) {
        out_ << s << '\n';
        open_ = false;
    }
    // Ends a line left open by item(). If that line has been ended already, this writes a line of
    // two blanks instead.
    void closing() { line("  "); }
    void title(std::string_view title, int hyphens) {
        out_ << '\n';  // ends an unfinished line, else an empty one
        open_ = false;
        const std::string rule = "   " + std::string(static_cast<std::size_t>(hyphens), '-') + " ";
        line(rule);
        line(title);
        line(rule);
        line("");
    }

private:
    std::ostream& out_;
    bool open_ = false;
};

// Converts before dividing, as 1 / 2 in integers would be 0. d must not be 0, which the reader
// ensures with nonzero().
Vec3<float> fraction(const std::array<int, 3>& n, int d) {
    return {static_cast<float>(n[0]) / static_cast<float>(d), static_cast<float>(n[1]) / static_cast<float>(d),
            static_cast<float>(n[2]) / static_cast<float>(d)};
}

// Four operators to a line. With 6 the last closing() ends the line holding two; with 8 it adds a
// line of two blanks. The loop stops at the shorter of count and ops, so it does not read past the
// list.
void operator_list(Printer& p, std::string_view count_text, int count, const std::vector<Magnetic_Operator>& ops) {
    p.line(std::string(count_text) + core::fmt_int(count, 3));
    for (int i = 1; i <= count && i <= static_cast<int>(ops.size()); ++i) {
        const Magnetic_Operator& op = ops[static_cast<std::size_t>(i - 1)];
        std::string text(30, ' ');
        symmetry::Seitz_Symbol(op.point_op, op.time_inversion, fraction(op.translation, op.denominator), text);
        p.item("   #" + core::fmt_int(i, 3) + ": " + right(text, 25));
        if (i % 4 == 0) p.closing();
    }
    p.closing();
}

// In the short form, four to a line, a last line with fewer stays open: wyckoff_listing, called
// next, begins with the closing write that ends it. The detailed form gives each translation a
// line of its own with decimal values.
void lattice_list(Printer& p, std::string_view count_text, const std::vector<Lattice_Translation>& lattice,
                  bool detailed) {
    p.line(std::string(count_text) + core::fmt_int(static_cast<long long>(lattice.size()), 3));
    for (std::size_t j = 1; j <= lattice.size(); ++j) {
        const Vec3<float> v = fraction(lattice[j - 1].vector, lattice[j - 1].denominator);
        std::string text(30, ' ');
        symmetry::Translation_Fraction_Paren_Text(v, text);
        const std::string head = "   #" + core::fmt_int(static_cast<long long>(j), 3) + ": " + right(text, 20);
        if (detailed) {
            p.line(head + "    " + core::fmt_fixed(v[0], 8, 4) + core::fmt_fixed(v[1], 8, 4) +
                   core::fmt_fixed(v[2], 8, 4));
        } else {
            p.item(head);
            if (j % 4 == 0) p.closing();
        }
    }
}

// Nine integers column by column, the order in which the file gives the Wyckoff matrices.
std::string columns(const Mat3<int>& m) {
    std::string s;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) s += core::fmt_int(m(i, j), 3);
    return s;
}

// reduce: bring the transformed translations into the unit cell.
void wyckoff_listing(Printer& p, std::string_view count_text, const std::vector<Wyckoff_Site>& sites,
                     const std::vector<std::vector<Wyckoff_Position>>& positions, bool detailed,
                     const Printout_Flags& flags, const std::optional<Magnetic_Setting>& setting, bool reduce) {
    p.closing();
    p.line(std::string(count_text) + core::fmt_int(static_cast<long long>(sites.size()), 3));
    for (std::size_t k = 0; k < sites.size(); ++k) {
        const Wyckoff_Site& s = sites[k];
        // In the short form this ends the previous site's last line if its position count is not a
        // multiple of 3; otherwise it leaves a line of two blanks. The last site's line is ended
        // by the caller.
        p.closing();
        p.line("   Wyckoff site #" + core::fmt_int(static_cast<long long>(k + 1), 3) + ": " +
               core::fmt_int(s.position_count, 4) + core::fmt_int(s.multiplicity, 4) + s.letter);
        const auto& list = positions[k];
        for (std::size_t j = 1; j <= list.size(); ++j) {
            const Wyckoff_Position& w = list[j - 1];
            Mat3<int> X = w.xyz_matrix, M = w.moment_matrix;
            Vec3<float> t = fraction(w.offset, w.denominator);
            if (setting) {
                Mat3<int> Xn, Mn;
                Vec3<float> tn;
                // X, M and t are still inputs here, so the results go to separate variables.
                // write_magnetic_data has already returned if the setting's matrix failed to
                // invert.
                Transform_Wyckoff_Position(*setting, X, M, t, Xn, Mn, tn);
                X = Xn;
                M = Mn;
                // The callers ask for the reduction in BNS listings and not in OG ones, where a
                // translation such as 3/2 stays as it is. Without a setting the flag has no
                // effect.
                t = reduce ? core::Reduce_To_Unit_Cell(tn) : tn;
            }
            std::string text(35, ' ');
            symmetry::Magnetic_Op_Text(X, M, t, text, flags.use_mxmymz);
            const std::string head = "   #" + core::fmt_int(static_cast<long long>(j), 3) + ": " + right(text, 35);
            if (detailed) {
                p.line(head + "   Cryst:" + columns(X) + "  Mag:" + columns(M) + "  Tr:" + core::fmt_fixed(t[0], 8, 4) +
                       core::fmt_fixed(t[1], 8, 4) + core::fmt_fixed(t[2], 8, 4));
            } else {
                p.item(head);
                if (j % 3 == 0) p.closing();
            }
        }
    }
}

}  // namespace

// Works with old = P new + p. The new axes are the columns of P but the rows of setting.matrix,
// hence the transpose. Then X_new = P^-1 X P, M_new likewise, and t_new = P^-1 (t + (X - I) p).
// Returns false with the outputs unwritten when the inversion fails.
bool Transform_Wyckoff_Position(const Magnetic_Setting& setting, const Mat3<int>& X, const Mat3<int>& M,
                                const Vec3<float>& t, Mat3<int>& X_new, Mat3<int>& M_new, Vec3<float>& t_new) {
    Mat3<float> P = transpose(setting.matrix);
    Vec3<float> p = setting.origin;
    Mat3<float> Pinv{};
    int ifail = 0;
    core::Invert_Matrix_Checked(P, Pinv, ifail);
    if (ifail != 0) return false;
    if (!setting.direct) {
        // The typed text maps the new setting back to the standard one.
        const Vec3<float> q = product(Pinv, p);
        // Solving old = P new + p for new gives P^-1 old - P^-1 p, so P and its inverse change
        // places and the origin becomes -q. q has to be computed before the swap, while Pinv is
        // still the inverse of P. With P = diag(2, 1, 1) and p = (1/2, 0, 0), q is (1/4, 0, 0) and
        // the new p is (-1/4, 0, 0).
        std::swap(P, Pinv);
        p = {-q[0], -q[1], -q[2]};
    }
    const Mat3<float> Xf = to_float(X);
    // Rounding removes float noise: 0.999999 becomes 1, where a plain cast to int would give 0. An
    // entry that is truly fractional in the new setting is rounded as well.
    X_new = rounded(product(Pinv, product(Xf, P)));
    M_new = rounded(product(Pinv, product(to_float(M), P)));
    Vec3<float> shifted = t;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) shifted[i] += (Xf(i, k) - (i == k ? 1.0f : 0.0f)) * p[k];
    t_new = product(Pinv, shifted);
    return true;
}

// With a setting, the transformed Wyckoff positions are listed but not the operators or lattice
// translations. Without one, types 1 to 3 get one common description and type 4 a BNS and an OG
// one. A number outside the table writes nothing.
void write_magnetic_data(const Magnetic_Database& database, int n, std::ostream& out, bool detailed,
                         const Printout_Flags& flags, const std::optional<Magnetic_Setting>& setting,
                         std::ostream& console) {
    if (n < 1 || n > static_cast<int>(database.groups.size())) return;
    const Magnetic_Space_Group& g = database.groups[static_cast<std::size_t>(n - 1)];
    std::string setting_text;
    if (setting) {
        Mat3<float> Q{};
        int ifail = 0;
        // Done for a direct setting too, although Q is not shown then: a matrix that cannot be
        // inverted is turned away here, before anything has gone to out.
        core::Invert_Matrix_Checked(setting->matrix, Q, ifail);
        if (ifail != 0) {
            console << " => Inversion Matrix Failed in: write_magnetic_data!\n";
            return;
        }
        // The transformation applied, axes first: as typed (direct), or the
        // inverse of the typed one, whose axes are the rows of Q and whose
        // origin is -Q^T p (what the positions are transformed with).
        const Mat3<int> shown = setting->direct ? rounded(setting->matrix) : rounded(Q);
        Vec3<float> origin = setting->origin;
        if (!setting->direct) {
            // setting->matrix is the transpose of P in Transform_Wyckoff_Position, so the
            // transpose of Q is the Pinv used there, and the origin shown matches the one applied.
            const Vec3<float> q = product(transpose(Q), setting->origin);
            origin = {-q[0], -q[1], -q[2]};
        }
        setting_text.assign(30, ' ');
        symmetry::Matrix_To_Axes_Text(shown, origin, setting_text, true);
        setting_text = std::string(core::trim_right(setting_text));
    }
    // Has to precede the listings: Seitz_Symbol is passed an operator number but no hexagonal
    // flag, and the numbers of the two tables overlap from 1 to 24.
    symmetry::Set_Current_Hexagonal(flags.hexagonal_group);
    Printer p(out);
    p.line(" ");
    p.line("");
    p.line(" Group Ordering Number (BNS): " + core::fmt_int(n, 4));
    p.line("         Magnetic Group type: " + core::fmt_int(g.magnetic_type, 4));
    // 4 + 12 + 1 + at most 14 characters make 31, so 34 columns cut nothing and the OG part starts
    // at a fixed column. The label keeps its padding, which holds the symbol in place.
    const std::string bns = fixed_width("BNS:" + g.bns_label + " " + std::string(core::trim_right(g.bns_symbol)), 34);
    const std::string og = fixed_width(" OG:" + g.og_label + " " + std::string(core::trim_right(g.og_symbol)), 34);
    p.line("      Magnetic Group Symbols: " + bns + og);
    const bool type4 = g.magnetic_type == 4;
    const std::string transformation_line = "   The operators are transformed from the standard setting to: " + setting_text;
    if (setting) {
        p.title("   Belov-Neronova-Smirnova Description in non-standard setting ", 59);
        p.line(transformation_line);
        wyckoff_listing(p, type4 ? "  Number of BNS Wyckoff positions: " : "  Number of Wyckoff positions: ",
                        g.wyckoff_sites, g.bns_wyckoff_positions, detailed, flags, setting, true);
        if (type4) {
            p.title("   Opechowski-Guccione Description in a non-standard setting ", 57);
            p.line(transformation_line);
            wyckoff_listing(p, "  Number of OG Wyckoff positions: ", g.wyckoff_sites, g.og_wyckoff_positions, detailed,
                            flags, setting, false);
        }
        p.closing();
        return;
    }
    // The og_ lists are empty for types 1 to 3, so the common description draws on the BNS ones.
    if (!type4) {
        p.title("   Common BNS-OG Description ", 25);
        operator_list(p, "   Number of operators: ", g.operator_count, g.bns_operators);
        lattice_list(p, "  Number of lattice translations: ", g.bns_lattice, detailed);
        wyckoff_listing(p, "  Number of Wyckoff positions: ", g.wyckoff_sites, g.bns_wyckoff_positions, detailed,
                        flags, std::nullopt, true);
        p.closing();
        return;
    }
    const OG_BNS_Transformation& tr = g.og_bns_transformation;
    std::string og_bns(30, ' ');
    symmetry::Matrix_To_Axes_Text(tr.matrix, fraction(tr.origin, tr.origin_denominator), og_bns, false);
    p.line("       OG-BNS transformation: " + std::string(core::trim_right(og_bns)));
    p.title("   Belov-Neronova-Smirnova Description ", 35);
    // operator_count was read from the OG block but fits this list too, since read_group refuses a
    // group whose two operator lists differ in length.
    operator_list(p, "   Number of BNS operators: ", g.operator_count, g.bns_operators);
    lattice_list(p, "  Number of BNS lattice translations: ", g.bns_lattice, detailed);
    wyckoff_listing(p, "  Number of BNS Wyckoff positions: ", g.wyckoff_sites, g.bns_wyckoff_positions, detailed, flags,
                    std::nullopt, true);
    p.closing();
    p.title("   Opechowski-Guccione Description ", 31);
    operator_list(p, "   Number of OG operators: ", g.operator_count, g.og_operators);
    lattice_list(p, "  Number of OG lattice translations: ", g.og_lattice, detailed);
    wyckoff_listing(p, "  Number of OG Wyckoff positions: ", g.wyckoff_sites, g.og_wyckoff_positions, detailed, flags,
                    std::nullopt, false);
    p.closing();
}

}  // namespace kestrel::spinsym
