// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seeds of the group_binary target (one flag byte, then the
// record Write_Group_Binary writes for a group built by Set_SpaceGroup) and
// its reproducers built by editing such records. Run by hand:
//   make_binary_seeds <corpus dir> <pending dir>
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace sym = kestrel::symmetry;

namespace {

// Offset of Centring_Count in the record (after the number, the texts, the
// Hexagonal flag and the lattice letters).
constexpr std::size_t centring_count_at = 4 + 20 + 16 + 12 + 5 + 5 + 5 + 90 + 4 + 1 + 2;

std::string record_of(const char* symbol) {
    sym::Space_Group_Data g;
    sym::Set_SpaceGroup(symbol, g);
    if (sym::Symmetry_Error()) {
        std::fprintf(stderr, "%s: %s\n", symbol, sym::Symmetry_Error_Message().c_str());
        return {};
    }
    std::ostringstream out;
    sym::Write_Group_Binary(g, out);
    return out.str();
}

void put_int32(std::string& bytes, std::size_t at, std::uint32_t v) {
    for (int b = 0; b < 4; ++b) bytes[at + b] = static_cast<char>((v >> (8 * b)) & 0xff);
}

void save(const std::string& path, char flags, const std::string& record) {
    std::ofstream f(path, std::ios::binary);
    f.put(flags);
    f << record;
    std::printf("%s: %zu bytes\n", path.c_str(), record.size() + 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_binary_seeds <corpus dir> <pending dir>\n");
        return 2;
    }
    const std::string corpus = argv[1], pending = argv[2];
    struct Seed { const char* file; const char* symbol; char flags; };
    const Seed seeds[] = {
        {"p1", "P 1", 0},         {"p21c_full", "P 21/c", 1}, {"p21c_subgroups", "P 21/c", 3},
        {"c2c", "C 1 2/c 1", 2},  {"r3m", "R -3 m", 1}  ,   {"p63mmc", "P 63/m m c", 0},
        {"fm3m", "-F 4 2 3", 0},  {"ia3d", "I a -3 d", 1},    {"p4n_2", "P 4/n:2", 3},
    };
    for (const Seed& s : seeds) {
        const std::string r = record_of(s.symbol);
        if (r.empty()) return 1;
        save(corpus + "/" + s.file, s.flags, r);
    }
    {   // A record cut inside its operators.
        const std::string r = record_of("P 21/c");
        save(corpus + "/p21c_cut", 0, r.substr(0, r.size() / 2));
    }
    {   // A record that ends before its centring count.
        std::string r = record_of("P 1");
        save(corpus + "/p1_cut_before_centrings", 0, r.substr(0, centring_count_at));
    }
    {   // "P 1" with Centring_Count INT_MIN and its one vector removed, reported in full.
        std::string r = record_of("P 1");
        put_int32(r, centring_count_at, 0x80000000u);
        r.erase(centring_count_at + 4, 12);
        save(pending + "/p1_centring_count_int_min", 1, r);
    }
    {   // "P 1" with Reduced_Op_Count 2^30, searched for subgroups.
        std::string r = record_of("P 1");
        const std::size_t reduced_at = centring_count_at + 4 + 12 + 51 + 80 + 4 + 12;
        put_int32(r, reduced_at, 1u << 30);
        save(pending + "/p1_reduced_op_count_huge_subgroups", 2, r);
    }
    return 0;
}
