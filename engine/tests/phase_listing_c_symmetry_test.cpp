// SPDX-License-Identifier: GPL-3.0-or-later
// The symmetry information of a phase and the site symmetry of its atoms in
// the symmetry file, against cctbx (tools/engine/symmetry_info_reference.py):
// the multiplicity of the general position, the reduced set of operators
// (rotation texts and translations read back from the listing), the site
// multiplicities, the number of site operators and the orbits.
#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <tuple>

#include "kestrel/engine/setup/phase_listing.hpp"
#include "phase_listing_c_fixture.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;

namespace {

using Op = std::array<int, 12>;  // rotation row by row, translation in 1/12ths

struct Site {
    std::array<float, 3> x{};
    int multiplicity = 0, site_ops = 0;
    std::vector<std::array<double, 3>> orbit;
};
struct Group {
    std::string symbol;
    int order = 0;
    bool centric = false, at_origin = false;
    std::string centring;
    std::multiset<Op> ops;
    std::vector<Site> sites;
};

std::string pad(std::string s, std::size_t n) {
    s.resize(std::max(n, s.size()), ' ');
    return s;
}

int twelfths(double t) {
    t -= std::floor(t);
    int n = static_cast<int>(std::lround(t * 12.0)) % 12;
    return n;
}

std::vector<Group> reference() {
    std::istringstream in(test_data("phase_listing/symmetry_info.txt"));
    std::vector<Group> groups;
    for (std::string l; std::getline(in, l);) {
        std::istringstream s(l);
        std::string tag;
        s >> tag;
        if (tag == "GROUP") {
            Group g;
            std::string bar;
            int c = 0, o = 0;
            s >> g.symbol >> bar >> g.order >> c >> o >> g.centring;
            for (char& ch : g.symbol)
                if (ch == '_') ch = ' ';
            g.centric = c != 0;
            g.at_origin = o != 0;
            groups.push_back(g);
        } else if (tag == "OP") {
            Op op{};
            for (int k = 0; k < 9; ++k) s >> op[static_cast<std::size_t>(k)];
            for (int k = 0; k < 3; ++k) {
                double t = 0;
                s >> t;
                op[static_cast<std::size_t>(9 + k)] = twelfths(t);
            }
            groups.back().ops.insert(op);
        } else if (tag == "SITE") {
            Site site;
            s >> site.x[0] >> site.x[1] >> site.x[2] >> site.multiplicity >> site.site_ops;
            groups.back().sites.push_back(site);
        } else if (tag == "ORBIT") {
            std::array<double, 3> y{};
            s >> y[0] >> y[1] >> y[2];
            groups.back().sites.back().orbit.push_back(y);
        }
    }
    return groups;
}

// A rotation text "( x,-y, z)" or "(  -y, x-y, z)" as its matrix.
std::array<int, 9> rotation_of(std::string text) {
    std::array<int, 9> r{};
    const std::size_t a = text.find('('), b = text.find(')');
    text = text.substr(a + 1, b - a - 1);
    int row = 0;
    int sign = 1;
    for (char ch : text) {
        if (ch == ',') {
            ++row;
            sign = 1;
        } else if (ch == '-') {
            sign = -1;
        } else if (ch == '+') {
            sign = 1;
        } else if (ch == 'x' || ch == 'y' || ch == 'z') {
            r[static_cast<std::size_t>(3 * row + (ch - 'x'))] = sign;
            sign = 1;
        }
    }
    return r;
}

// The operator with its translation taken modulo the centring vectors of
// the lattice (the representative with the smallest translation).
Op modulo_centring(Op op, const std::string& centring) {
    std::vector<std::array<int, 3>> c = {{0, 0, 0}};
    if (centring == "I") c.push_back({6, 6, 6});
    if (centring == "C") c.push_back({6, 6, 0});
    if (centring == "A") c.push_back({0, 6, 6});
    if (centring == "B") c.push_back({6, 0, 6});
    if (centring == "F") c.insert(c.end(), {{0, 6, 6}, {6, 0, 6}, {6, 6, 0}});
    Op best = op;
    for (const auto& v : c) {
        Op o = op;
        for (int k = 0; k < 3; ++k) o[static_cast<std::size_t>(9 + k)] = (op[static_cast<std::size_t>(9 + k)] + v[static_cast<std::size_t>(k)]) % 12;
        best = std::min(best, o);
    }
    return best;
}

class Symmetry_Info : public Control_File_Job {
protected:
    // The iron job of the set-up tests with the phase's group replaced.
    bool read_group(const std::string& symbol) {
        std::string pcr = test_data("run_setup/refine.pcr");
        std::string field = symbol;
        field.resize(25, ' ');
        return read(with(pcr, "I m -3 m                 ", field));
    }
};

}  // namespace

// Every group: the multiplicity, the centrosymmetry, and the reduced set of
// operators (improper ones left out when the centre is at the origin), each
// line's rotation text and translation equal to cctbx's operators as a set.
TEST_F(Symmetry_Info, OperatorsAgainstCctbx) {
    const auto groups = reference();
    ASSERT_EQ(groups.size(), 6u);
    for (const Group& g : groups) {
        SCOPED_TRACE(g.symbol);
        ASSERT_TRUE(read_group(g.symbol));
        Write_Symmetry_Info(*job, 1);
        const Lines out = listing();
        ASSERT_GE(out.size(), 8u);
        EXPECT_EQ(out[0], "");
        EXPECT_EQ(out[1], " => Symmetry information on space group: " + pad(g.symbol, 20));
        char m[8];
        std::snprintf(m, sizeof m, "%4d", g.order);
        EXPECT_EQ(out[2], std::string(" -> The multiplicity of the general position is:") + m);
        EXPECT_EQ(out[3].rfind(" -> The space group is ", 0), 0u);
        EXPECT_EQ(out[3].size(), 23u + 25u);
        EXPECT_EQ(out[4].rfind(" -> Lattice type", 0), 0u);
        EXPECT_EQ(out[4].size(), 16u + 51u);
        EXPECT_EQ(out[5], " -> Reduced set of symmetry operators:");
        EXPECT_EQ(out[6], "");
        EXPECT_EQ(out[7], "  No.  IT   Symmetry symbol    Rotation part     Associated Translation");
        std::multiset<Op> got;
        const bool hexagonal = g.symbol.find("63") != std::string::npos;
        for (std::size_t i = 8; i < out.size(); ++i) {
            const std::string& l = out[i];
            // (I4,A,I2,A,A14,A,A14,A,3F8.4,A): 4 + 3 + 2 + 2 + 14 + 5 + 14 + 4 + 24 + 1 = 73.
            ASSERT_EQ(l.size(), 73u) << l;
            EXPECT_EQ(std::stoi(l.substr(0, 4)), static_cast<int>(i - 7));
            EXPECT_EQ(l.substr(4, 3), ": (");
            const int number = std::stoi(l.substr(7, 2));
            EXPECT_GE(number, 1);
            EXPECT_LE(number, hexagonal ? 24 : 48);
            EXPECT_EQ(l.substr(25, 5), " --> ");
            EXPECT_EQ(l.substr(44, 4), " + {");
            const std::string rotation = l.substr(30, 14);
            // Cubic texts of 10 characters stand right-aligned in the 14.
            if (!hexagonal) EXPECT_EQ(rotation.substr(0, 4), "    ");
            const auto r = rotation_of(rotation);
            Op op{};
            std::copy(r.begin(), r.end(), op.begin());
            for (int k = 0; k < 3; ++k) op[static_cast<std::size_t>(9 + k)] = twelfths(std::stod(l.substr(48 + 8 * k, 8)));
            got.insert(modulo_centring(op, g.centring));
        }
        std::multiset<Op> want;
        for (const Op& op : g.ops) want.insert(modulo_centring(op, g.centring));
        EXPECT_EQ(got, want);
        EXPECT_EQ(static_cast<int>(got.size()), st().r.phase[0].Nsym);
        // The phase's centrosymmetry word: 2 when the centre is at the origin.
        EXPECT_EQ(st().r.phase[0].Cen, g.at_origin ? 2 : 1);
        EXPECT_EQ(st().r.phase[0].Laue >= 1 && st().r.phase[0].Laue <= 14, true);
    }
}

// The last lines: the centrosymmetry of the magnetic structure, from the
// time-reversal sign of the centre of a centric group (the value after the
// Nsym operators); an acentric group, or no sign, adds nothing.
TEST_F(Symmetry_Info, MagneticCentrosymmetryFromTheCentresTimeReversal) {
    struct Case {
        const char* symbol;
        int sign;
        std::vector<std::string> tail;
    };
    const std::vector<Case> cases = {
        {"P -1", 1, {"", " => The magnetic structure is centrosymmetric", ""}},
        {"P -1", -1, {"", " => The magnetic structure is non-centrosymmetric", ""}},
        {"P -1", 0, {}},
        {"P 1", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + " sign " + std::to_string(c.sign));
        ASSERT_TRUE(read_group(c.symbol));
        auto& ps = st().r.symmetry[0];
        const int nsym = st().r.phase[0].Nsym;
        ASSERT_EQ(nsym, 1);
        std::fill(ps.Time_Reversal.begin(), ps.Time_Reversal.end(), 0);
        ps.Time_Reversal[0] = 1;
        ps.Time_Reversal[static_cast<std::size_t>(nsym)] = c.sign;
        Write_Symmetry_Info(*job, 1);
        const Lines out = listing();
        // Header (8 lines) and the one operator, then the tail.
        ASSERT_EQ(out.size(), 9u + c.tail.size());
        EXPECT_EQ(Lines(out.begin() + 9, out.end()), c.tail);
    }
}

// The site-symmetry block of an atom in the symmetry file: the site
// multiplicity, one operator line per site operator after the identity (or
// the general-position line), and the orbit, against cctbx.
TEST_F(Symmetry_Info, SiteSymmetryAndOrbitsAgainstCctbx) {
    for (const Group& g : reference()) {
        SCOPED_TRACE(g.symbol);
        ASSERT_TRUE(read_group(g.symbol));
        for (const Site& site : g.sites) {
            SCOPED_TRACE(testing::Message() << site.x[0] << " " << site.x[1] << " " << site.x[2]);
            Atom_Entry& a = st().r.atoms[0];
            // One cell off: the position is reduced before the calculation
            // and listed as given.
            a.Atom_Value[0] = site.x[0] - 1.0f;
            a.Atom_Value[1] = site.x[1];
            a.Atom_Value[2] = site.x[2] + 1.0f;
            Write_Atom_Site_Symmetry(*job, 1, 1);
            const Lines out = symmetry_file();
            ASSERT_GE(out.size(), 4u);
            EXPECT_EQ(out[0], "");
            EXPECT_EQ(out[1].rfind("  -> Information on Atom: Fe1    at position: ", 0), 0u);
            EXPECT_NEAR(std::stod(out[1].substr(46, 10)), site.x[0] - 1.0, 1e-5);
            EXPECT_NEAR(std::stod(out[1].substr(66, 10)), site.x[2] + 1.0, 1e-5);
            EXPECT_EQ(out[1].substr(76, 16), "  Multiplicity: ");
            EXPECT_EQ(std::stoi(out[1].substr(92)), site.multiplicity);
            std::size_t i = 2;
            if (site.site_ops < 2) {
                EXPECT_EQ(out[i++], "     The above atom is in a general position (no constraints in atom positions)");
            } else {
                EXPECT_EQ(out[i++], "     List of symmetry operators and symmetry elements of the site point group:");
                for (int k = 2; k <= site.site_ops; ++k, ++i) {
                    ASSERT_LT(i, out.size());
                    char head[32];
                    std::snprintf(head, sizeof head, "     Operator %2d: ", k);
                    EXPECT_EQ(out[i].rfind(head, 0), 0u) << out[i];
                    // The symbol from column 50 on.
                    EXPECT_GT(out[i].size(), 50u);
                    EXPECT_NE(out[i][49], ' ') << out[i];
                }
            }
            ASSERT_LT(i + 2, out.size());
            EXPECT_EQ(out[i++], "");
            EXPECT_EQ(out[i++], "     --> Complete orbit of the atom: Fe1   ");
            EXPECT_EQ(out[i++], "");
            std::multiset<std::array<int, 3>> want, got;
            auto key = [](double x, double y, double z) {
                return std::array<int, 3>{static_cast<int>(std::lround((x - std::floor(x + 1e-6)) * 1e4)) % 10000,
                                          static_cast<int>(std::lround((y - std::floor(y + 1e-6)) * 1e4)) % 10000,
                                          static_cast<int>(std::lround((z - std::floor(z + 1e-6)) * 1e4)) % 10000};
            };
            for (const auto& y : site.orbit) want.insert(key(y[0], y[1], y[2]));
            int k = 0;
            for (; i < out.size(); ++i) {
                const std::string& l = out[i];
                ++k;
                char head[32];
                std::snprintf(head, sizeof head, "         Fe1(%3d)", k);
                EXPECT_EQ(l.substr(0, 17), head);
                // T20: the coordinates from column 20, three F9.5.
                got.insert(key(std::stod(l.substr(19, 9)), std::stod(l.substr(28, 9)), std::stod(l.substr(37, 9))));
                EXPECT_EQ(l.substr(46, 4), "    ");
                EXPECT_GT(l.size(), 50u);
            }
            EXPECT_EQ(k, site.multiplicity);
            EXPECT_EQ(got, want);
        }
    }
}
