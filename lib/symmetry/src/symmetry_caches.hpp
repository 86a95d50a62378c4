// SPDX-License-Identifier: GPL-3.0-or-later
// Internal: the caches the space-group builder keeps between calls (operator
// and position texts, the storage of operator texts, Wyckoff expansions and
// closure completions), held in the module's state. Depends on lib/core, the
// closure, the space-group record and the Wyckoff table.
#pragma once

#include "kestrel/core/maths.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/symmetry/closure.hpp"
#include "kestrel/symmetry/space_group_data.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "kestrel/symmetry/wyckoff_table.hpp"
#include "wyckoff_orbits.hpp"

#include <algorithm>
#include <array>
#include <bit>      // for std::bit_cast
#include <cstdint>
#include <cstring>  // for std::memcpy
#include <string>
#include <vector>

namespace kestrel::symmetry {

// The texts of operators already written, keyed by the exact rotation and the
// bits of the translation, so that a group built again (or the many
// operators groups share) costs no text work. The writers depend on nothing
// else but the maths tolerance of their fractions, whose change empties the
// cache: a cached text is the text the writer gives.
struct Op_Key {
    std::array<int, 9> r;
    std::array<std::uint32_t, 3> t;
    // In six 64-bit words, without a call of memcmp.
    friend bool operator==(const Op_Key& a, const Op_Key& b) noexcept {
        std::array<std::uint64_t, 6> x, y;
        std::memcpy(x.data(), &a, sizeof x);
        std::memcpy(y.data(), &b, sizeof y);
        return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3]) | (x[4] ^ y[4]) | (x[5] ^ y[5])) == 0;
    }
};

struct Op_Key_Hash {
    // The key's six words multiplied by odd constants independently (no
    // chain of products), then folded.
    std::size_t operator()(const Op_Key& k) const noexcept {
        static_assert(sizeof(Op_Key) == 48);
        std::array<std::uint64_t, 6> w;
        std::memcpy(w.data(), &k, sizeof w);
        const std::uint64_t h = (w[0] * 0x9E3779B97F4A7C15ull) ^ (w[1] * 0xC2B2AE3D27D4EB4Full) ^
                                (w[2] * 0x165667B19E3779F9ull) ^ (w[3] * 0xD6E8FEB86659FD93ull) ^
                                (w[4] * 0xFF51AFD7ED558CCDull) ^ (w[5] * 0xC4CEB9FE1A85EC53ull);
        return static_cast<std::size_t>(h ^ (h >> 29) ^ (h >> 47));
    }
};

inline Op_Key op_key(const core::Mat3<int>& r, const core::Vec3<float>& t) noexcept {
    Op_Key k{};
    for (std::size_t i = 0; i < 9; ++i) k.r[i] = r.e[i];
    for (std::size_t i = 0; i < 3; ++i) k.t[i] = std::bit_cast<std::uint32_t>(t[i]);
    return k;
}

// A flat open-addressing map from operator keys to their texts. A text
// returned stays valid until the next call.
class Text_Cache {
public:
    // The text of (r, t) written by write into a text of length n.
    template <class Writer>
    const std::string& text(const core::Mat3<int>& r, const core::Vec3<float>& t, std::size_t n, Writer write) {
        const float epsilon = core::Math_Epsilon();
        if (std::bit_cast<std::uint32_t>(epsilon) != epsilon_bits_) {
            clear();
            epsilon_bits_ = std::bit_cast<std::uint32_t>(epsilon);
        }
        const Op_Key key = op_key(r, t);
        const std::size_t hash = Op_Key_Hash{}(key);
        if (!slots_.empty())
            for (std::size_t i = hash & (slots_.size() - 1); slots_[i] >= 0; i = (i + 1) & (slots_.size() - 1))
                if (keys_[static_cast<std::size_t>(slots_[i])] == key) return texts_[static_cast<std::size_t>(slots_[i])];
        // Bounded: a program that builds unusual groups without end starts over.
        if (texts_.size() >= max_entries) clear();
        if (2 * (texts_.size() + 1) > slots_.size()) grow();
        std::string text(n, ' ');
        write(r, t, text);
        place(hash, static_cast<int>(texts_.size()));
        keys_.push_back(key);
        texts_.push_back(std::move(text));
        return texts_.back();
    }

private:
    static constexpr std::size_t max_entries = 1 << 14;
    void clear() {
        slots_.clear();
        keys_.clear();
        texts_.clear();
    }
    void place(std::size_t hash, int entry) {
        std::size_t i = hash & (slots_.size() - 1);
        while (slots_[i] >= 0) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = entry;
    }
    void grow() {
        slots_.assign(std::max<std::size_t>(1024, 2 * slots_.size()), -1);
        for (std::size_t e = 0; e < keys_.size(); ++e) place(Op_Key_Hash{}(keys_[e]), static_cast<int>(e));
    }
    std::uint32_t epsilon_bits_ = 0;
    std::vector<int> slots_;  // entry numbers, -1 free; a power of two in size
    std::vector<Op_Key> keys_;
    std::vector<std::string> texts_;
};

// The orbits of one Wyckoff row as a build made them, with everything they
// were made from: the row's orbits, the representative operators, the
// centrings, the writer and the maths tolerance of its texts. A build that
// brings the same again takes the positions from here.
struct Orbit_Memo {
    bool valid = false;
    int row_orbit_count = 0;
    std::array<char, sizeof(Wyckoff_Table_Row::Orbit_Texts)> row_texts{};
    std::vector<Sym_Op> operators;
    std::vector<core::Vec3<float>> centrings;
    int centring_count = 0;
    int general_multiplicity = 0;
    Position_Text_Writer write = nullptr;
    std::uint32_t epsilon_bits = 0;
    int orbit_count = 0;
    std::array<int, Max_Wyckoff_Orbits> counts{};
    std::array<int, Max_Wyckoff_Orbits> multiplicities{};
    std::string positions;  // 40 characters a position, orbit after orbit
    bool read = false;      // a triplet was read: the error state below is the fill's
    bool error_flag = false;
    std::string error_message;
};

// One memo a Wyckoff row, bounded in bytes as a whole.
struct Orbit_Memos {
    static constexpr std::size_t max_bytes = std::size_t{8} << 20;
    std::array<Orbit_Memo, wyckoff_table_size> rows;
    std::size_t bytes = 0;
    void clear() noexcept {
        for (Orbit_Memo& m : rows) {
            m = Orbit_Memo{};
        }
        bytes = 0;
    }
};

// Completions of closure tables (complete ones only) kept per input: the
// lattice and the entries handed in. Bounded at 2048 entries (at most 48
// operators of 64 bytes each, 6 MB; the 612 settings take under 1 MB); a
// program that completes unusual tables without end starts over.
class Closure_Memos {
public:
    struct Entry {
        std::uint64_t hash = 0;
        int lattice = 0;
        int given = 0;     // entries handed in
        int completed = 0; // entries of the completion
        std::vector<Seitz_12> entries;  // those handed in, then the completion
    };
    static std::uint64_t hash_of(std::span<const Seitz_12> table, int lattice) noexcept {
        std::uint64_t h = static_cast<std::uint64_t>(lattice) * 0x9E3779B97F4A7C15ull;
        for (const Seitz_12& s : table) {
            std::array<std::uint64_t, sizeof(Seitz_12) / 8> w;
            static_assert(sizeof(Seitz_12) % 8 == 0);
            std::memcpy(w.data(), &s, sizeof(Seitz_12));
            for (std::uint64_t x : w) h = (h ^ x) * 0xC2B2AE3D27D4EB4Full;
        }
        return h ^ (h >> 31);
    }
    const Entry* find(std::span<const Seitz_12> given, int lattice, std::uint64_t hash) const noexcept {
        if (slots_.empty()) return nullptr;
        for (std::size_t i = hash & (slots_.size() - 1); slots_[i] >= 0; i = (i + 1) & (slots_.size() - 1)) {
            const Entry& e = entries_[static_cast<std::size_t>(slots_[i])];
            if (e.hash == hash && e.lattice == lattice && e.given == static_cast<int>(given.size()) &&
                std::memcmp(e.entries.data(), given.data(), given.size_bytes()) == 0)
                return &e;
        }
        return nullptr;
    }
    void add(std::span<const Seitz_12> given, std::span<const Seitz_12> completed, int lattice, std::uint64_t hash) {
        if (entries_.size() >= max_entries) clear();
        if (2 * (entries_.size() + 1) > slots_.size()) grow();
        Entry e;
        e.hash = hash;
        e.lattice = lattice;
        e.given = static_cast<int>(given.size());
        e.completed = static_cast<int>(completed.size());
        e.entries.reserve(given.size() + completed.size());
        e.entries.assign(given.begin(), given.end());
        e.entries.insert(e.entries.end(), completed.begin(), completed.end());
        place(hash, static_cast<int>(entries_.size()));
        entries_.push_back(std::move(e));
    }
    void clear() noexcept {
        slots_.clear();
        entries_.clear();
    }

private:
    static constexpr std::size_t max_entries = 1 << 11;
    void place(std::uint64_t hash, int entry) {
        std::size_t i = hash & (slots_.size() - 1);
        while (slots_[i] >= 0) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = entry;
    }
    void grow() {
        slots_.assign(std::max<std::size_t>(1024, 2 * slots_.size()), -1);
        for (std::size_t e = 0; e < entries_.size(); ++e) place(entries_[e].hash, static_cast<int>(e));
    }
    std::vector<int> slots_;  // entry numbers, -1 free; a power of two in size
    std::vector<Entry> entries_;
};

// The trimmed texts Real_To_Fraction_Text writes, by the bits of the value
// and for the maths tolerance they were written with (whose change empties
// the table): one slot per hash of the bits, a new value replacing an old.
struct Fraction_Texts {
    struct Slot {
        std::uint32_t bits = 0;
        bool filled = false;
        std::string text;
    };
    static constexpr std::size_t slots = 256;
    std::array<Slot, slots> table{};
    std::uint32_t epsilon_bits = 0;
    static std::size_t slot_of(std::uint32_t bits) noexcept {
        return static_cast<std::size_t>((bits * 0x9E3779B9u) >> 24);
    }
};

// The operator texts of the last build of a table row, with the operators
// and the maths tolerance they were written from (50 characters a text, in
// the order of the operators): a build of the same operators copies them.
// One per row, so bounded by the rows' largest groups.
struct Row_Operator_Texts {
    std::vector<Sym_Op> operators;
    std::string texts;
    std::uint32_t epsilon_bits = 0;
    bool valid = false;
};

// The builder's caches, alive for the whole run.
struct Symmetry_Caches {
    Text_Cache operator_texts;  // 50-character operator texts
    Text_Cache position_texts;  // 40-character Wyckoff position texts
    // Operator texts with their storage, taken from the last record reset.
    std::vector<std::string> spare_texts;
    Orbit_Memos orbit_memos;
    Closure_Memos closures;
    Fraction_Texts fractions;
    std::vector<Row_Operator_Texts> row_texts;  // one per setting-table row, made on first use
};

inline Symmetry_Caches& symmetry_caches() noexcept { return *symmetry_state().caches; }

}  // namespace kestrel::symmetry
