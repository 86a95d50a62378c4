// SPDX-License-Identifier: GPL-3.0-or-later
// Set_SpaceGroup: the choice of route (number, HM symbol, Hall symbol, table
// generators, user generators, fixed list), what each route puts into the
// record, and the common completion: all operators in their fixed order, their
// texts, point group, inversion generator, the name of a generated group and
// the special Wyckoff orbits.
#include "kestrel/symmetry/set_spacegroup.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/symmetry/closure.hpp"
#include "kestrel/symmetry/general_hall.hpp"
#include "kestrel/symmetry/hall_symbol.hpp"
#include "kestrel/symmetry/hm_symbol.hpp"
#include "kestrel/symmetry/identify_group.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/point_groups.hpp"
#include "kestrel/symmetry/point_groups_tables.hpp"
#include "kestrel/symmetry/setting_table.hpp"
#include "kestrel/symmetry/spgr_tables.hpp"
#include "kestrel/symmetry/symmetry_elements.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "kestrel/symmetry/wyckoff_table.hpp"
#include "symmetry_caches.hpp"
#include "wyckoff_orbits.hpp"

#include <algorithm>
#include <array>
#include <bit>      // for std::bit_cast
#include <cmath>
#include <cstdint>
#include <cstdlib>  // for std::strtod
#include <cstring>  // for std::memcmp
#include <string>
#include <utility>  // for std::as_const

namespace kestrel::symmetry {

namespace {

using core::Mat3;
using core::Vec3;

constexpr std::size_t working_symbol_length = 20;
constexpr int capacity = Max_Build_Operators;

// The builder's working data: overwritten by every call, read by the completion.
struct Build_Work {
    std::string option = std::string(3, ' ');
    std::string symbol = std::string(working_symbol_length, ' ');
    int row = 0;  // 1-based row of Spgr_Table, 0 when none
    std::array<Mat3<int>, capacity> rotations{};
    std::array<Vec3<float>, capacity> translations{};
    int system_code = 0;
    int centre_kind = 1;
    int lattice_index = 0;
    std::string lattice_symbol = std::string(2, ' ');
    std::string lattice_letter = std::string(1, ' ');
    Vec3<float> centre{};
    int n = 0;
    int generator_count = 0;
    // The record's orbit mark when the build began.
    std::array<std::int8_t, Max_Wyckoff_Orbits> previous_orbits{};
    // The reduced operators [0, generator_entries) generate the others with
    // the centrings and the inversion.
    int generator_entries = 0;
    // The parser read a symbol of the compiled table's row: its group is
    // one of the table's, each checked against cctbx by the tests.
    bool table_group = false;
};

Build_Work& build_work() {
    static Build_Work work;
    return work;
}

// The value every filling starts from.
const Space_Group_Data& default_record() {
    static const Space_Group_Data blank{};
    return blank;
}

// s = d, without touching s when it holds d already (most orbit texts of a
// record filled before are still default).
void reset_text(std::string& s, const std::string& d) {
    if (s != d) s = d;
}

// Whether s is 40 zero bytes, the default of an orbit position (read as
// five words: the positions are most of a record).
bool zero_40(const std::string& s) noexcept {
    if (s.size() != 40) return false;
    std::array<std::uint64_t, 5> w;
    std::memcpy(w.data(), s.data(), 40);
    return (w[0] | w[1] | w[2] | w[3] | w[4]) == 0;
}

// The record given its default value in place: its storage is kept, and
// what already has the default value is not written again.
void reset_record(Space_Group_Data& g) {
    const Space_Group_Data& d = default_record();
    g.Group_Number = d.Group_Number;
    for (auto [field, value] : {std::pair{&g.HM_Symbol, &d.HM_Symbol}, {&g.Hall_Symbol, &d.Hall_Symbol},
                                {&g.General_Hall_Symbol, &d.General_Hall_Symbol},
                                {&g.Crystal_System, &d.Crystal_System}, {&g.Laue_Class, &d.Laue_Class},
                                {&g.Point_Group, &d.Point_Group}, {&g.Table_Setting, &d.Table_Setting},
                                {&g.Setting_Type, &d.Setting_Type}, {&g.Lattice_Letter, &d.Lattice_Letter},
                                {&g.Lattice_Symbol, &d.Lattice_Symbol}, {&g.Bravais_Lattice, &d.Bravais_Lattice},
                                {&g.Centrosymmetry_Text, &d.Centrosymmetry_Text}})
        reset_text(*field, *value);
    g.Hexagonal = d.Hexagonal;
    g.Centring_Count = d.Centring_Count;
    g.Centring_Vectors.clear();
    g.Centre_Kind = d.Centre_Kind;
    g.Inversion_Centre = d.Inversion_Centre;
    g.Reduced_Op_Count = d.Reduced_Op_Count;
    g.General_Multiplicity = d.General_Multiplicity;
    g.Generator_Count = d.Generator_Count;
    g.Operators.clear();
    // The texts' storage waits in the pool for the next completion, so
    // writing them again allocates nothing.
    std::vector<std::string>& pool = symmetry_caches().spare_texts;
    for (std::string& text : g.Operator_Texts)
        if (pool.size() < static_cast<std::size_t>(Max_Group_Operators)) pool.push_back(std::move(text));
    g.Operator_Texts.clear();
    // The orbits are given their default value when the build ends
    // (finish_orbits), once it is known which ones the Wyckoff step wrote.
    g.Orbit_Count = d.Orbit_Count;
    g.Asym_Unit = d.Asym_Unit;
}

// The orbits of a finished build. The Wyckoff step wrote the positions,
// count, multiplicity and mark of the first Orbit_Count; the others get their
// default value, their positions only where the build before (previous)
// wrote them. Site and representative, which no build writes, are reset in
// every orbit.
void finish_orbits(Space_Group_Data& g, const std::array<std::int8_t, Max_Wyckoff_Orbits>& previous) {
    const Space_Group_Data& d = default_record();
    static const bool positions_zero = std::all_of(d.Orbits.begin(), d.Orbits.end(), [](const Wyckoff_Orbit& o) {
        return std::all_of(o.Positions.begin(), o.Positions.end(), zero_40);
    });
    // The other texts of a default orbit: NULs of their lengths.
    static const bool texts_zero = std::all_of(d.Orbits.begin(), d.Orbits.end(), [](const Wyckoff_Orbit& o) {
        return zero_40(o.Representative) && o.Site.size() == 8 && o.Site.find_first_not_of('\0') == std::string::npos;
    });
    const auto filled = static_cast<std::size_t>(std::clamp(g.Orbit_Count, 0, static_cast<int>(g.Orbits.size())));
    for (std::size_t k = 0; k < g.Orbits.size(); ++k) {
        Wyckoff_Orbit& o = g.Orbits[k];
        const Wyckoff_Orbit& e = d.Orbits[k];
        if (texts_zero && o.Site.size() == 8 && o.Representative.size() == 40) {
            std::memset(o.Site.data(), 0, 8);
            std::memset(o.Representative.data(), 0, 40);
        } else {
            reset_text(o.Site, e.Site);
            reset_text(o.Representative, e.Representative);
        }
        if (k < filled) continue;
        o.Multiplicity = e.Multiplicity;
        o.Position_Count = e.Position_Count;
        // Untouched before and not written by this build: default still.
        if (previous[k] != Orbit_Fill_Mark::untouched || g.orbit_fill.state[k] != Orbit_Fill_Mark::not_known) {
            if (positions_zero) {
                fill_position_texts(o.Positions, '\0');  // a store is cheaper than a test
            } else {
                for (std::size_t i = 0; i < o.Positions.size(); ++i) reset_text(o.Positions[i], e.Positions[i]);
            }
        }
        g.orbit_fill.state[k] = Orbit_Fill_Mark::untouched;
    }
}

// Runs finish_orbits on every way out of Set_SpaceGroup.
struct Orbits_Finisher {
    Space_Group_Data& group;
    const std::array<std::int8_t, Max_Wyckoff_Orbits>& previous;
    ~Orbits_Finisher() { finish_orbits(group, previous); }
};

constexpr std::array<std::string_view, 7> crystal_system_names{
    "Triclinic", "Monoclinic", "Orthorhombic", "Tetragonal", "Trigonal", "Hexagonal", "Cubic"};

// Rows that the HM route leaves to their Hall symbol: P N M 21, P 21 N M and
// P M 21 N (group 31), B A M B (66), C 4 2 21 (90), C -4 B 2 (117), F -4 D 2 (122).
constexpr std::array<int, 7> hall_only_rows{211, 213, 215, 375, 429, 457, 463};

constexpr std::string_view fixed_setting = "Non-Conventional (user-given operators)";

// Other spellings of table rows: the table's "B A M B" (66, setting b,c,a)
// holds exactly the operators of the International Tables symbol B b m b.
struct Hm_Alias {
    std::string_view spelled, table;
};
constexpr std::array<Hm_Alias, 1> hm_aliases{{{"B B M B", "B A M B"}}};

std::optional<int> find_row_by_hm_or_alias(std::string_view symbol) noexcept {
    if (const std::optional<int> row = find_spgr_row_by_symbol(symbol)) return row;
    const std::string_view s = core::trim(symbol);
    for (const Hm_Alias& a : hm_aliases)
        if (s == a.spelled) return find_spgr_row_by_symbol(a.table);
    return std::nullopt;
}

// The kind of a single-word entry with no mode: a space-group number written
// as a whole number (digits only), a word that reads as some other number
// ("1.5", "2.6e1", "1e400", "-3"), or neither (a symbol).
enum class Number_Word { whole, other_number, not_a_number };

Number_Word number_word(std::string_view text) noexcept {
    const std::string_view w = core::trim(text);
    if (w.empty() || w.find(' ') != std::string_view::npos) return Number_Word::not_a_number;
    if (std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return Number_Word::whole;
    bool digit = false;
    for (const char c : w) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '.' && c != '+' && c != '-' && c != 'E' && c != 'e')
            return Number_Word::not_a_number;
    }
    if (!digit) return Number_Word::not_a_number;
    const std::string copy(w);
    char* end = nullptr;
    static_cast<void>(std::strtod(copy.c_str(), &end));
    return end == copy.c_str() + copy.size() ? Number_Word::other_number : Number_Word::not_a_number;
}


const Spgr_Table_Row& table_row(int row) { return std::as_const(spgr_tables_state()).Spgr_Table[static_cast<std::size_t>(row - 1)]; }

std::span<Mat3<int>> work_rotations(Build_Work& w) { return {w.rotations.data(), w.rotations.size()}; }
std::span<Vec3<float>> work_translations(Build_Work& w) { return {w.translations.data(), w.translations.size()}; }

// A text the builder writes on every build, padded once to its field's
// length: copied into a field of that length (no temporary), else written
// as assign_fixed writes it.
class Padded_Text {
public:
    Padded_Text(std::string_view text, std::size_t length) : text_(text), padded_(core::fixed(text, length)) {}
    void assign_to(std::string& field) const {
        if (field.size() == padded_.size())
            field.replace(0, padded_.size(), padded_);
        else
            core::assign_fixed(field, text_);
    }

private:
    std::string_view text_;
    std::string padded_;
};

const Padded_Text& hall_setting() {
    static const Padded_Text text("Generated from Hall symbol", 90);
    return text;
}

// The descriptive fields of a table row. The symbols are written from the
// symbol lists directly: Laue_Class_Text would clear a parser's error.
void record_from_row(Space_Group_Data& g, int row) {
    const Spgr_Table_Row& r = table_row(row);
    g.Group_Number = r.Number;
    // Sources without their trailing blanks (the padding puts them back):
    // the short copy assign_fixed makes then needs no allocation.
    core::assign_fixed(g.HM_Symbol, core::trim_right(r.hm_symbol()));
    core::assign_fixed(g.Hall_Symbol, core::trim_right(r.hall_symbol()));
    core::assign_fixed(g.Laue_Class, r.Laue_Index >= 1 && r.Laue_Index <= 16
                                         ? Laue_Class_Symbols[static_cast<std::size_t>(r.Laue_Index - 1)]
                                         : std::string_view{});
    core::assign_fixed(g.Point_Group, r.Point_Group_Index >= 1 && r.Point_Group_Index <= 41
                                          ? Point_Group_Symbols[static_cast<std::size_t>(r.Point_Group_Index - 1)]
                                          : std::string_view{});
    core::assign_fixed(g.Table_Setting, r.setting_code());
    for (int i = 0; i < 3; ++i) {
        g.Asym_Unit(i, 0) = static_cast<float>(r.Asu_Bounds[i]) / 24.0f;
        g.Asym_Unit(i, 1) = static_cast<float>(r.Asu_Bounds[i + 3]) / 24.0f;
    }
}

void set_crystal_system(Space_Group_Data& g, int code) {
    core::assign_fixed(g.Crystal_System,
                       code >= 1 && code <= 7 ? crystal_system_names[static_cast<std::size_t>(code - 1)]
                                              : std::string_view{});
}

// The lattice and centre fields from the route's outputs and the current lattice.
void set_lattice_fields(Space_Group_Data& g, const Build_Work& w) {
    const Lattice_State& lattice = lattice_state();
    core::assign_fixed(g.Lattice_Letter, lattice.Lattice_Type_Letter);
    core::assign_fixed(g.Lattice_Symbol, w.lattice_symbol);
    const int count = std::clamp(lattice.Lattice_Translation_Count, 0, Max_Lattice_Translations);
    g.Centring_Count = count;
    g.Centring_Vectors.assign(lattice.Lattice_Translations.begin(),
                              lattice.Lattice_Translations.begin() + count);
    core::assign_fixed(g.Bravais_Lattice,
                       w.lattice_index >= 1 && w.lattice_index <= 8
                           ? core::trim_right(Centring_Texts[static_cast<std::size_t>(w.lattice_index - 1)])
                           : std::string_view{});
    g.Centre_Kind = w.centre_kind;
    static const std::array<Padded_Text, 3> centre_texts{Padded_Text("Centric (-1 not at origin)", 80),
                                                         Padded_Text("Acentric", 80),
                                                         Padded_Text("Centric (-1 at origin)", 80)};
    if (w.centre_kind >= 0 && w.centre_kind <= 2)
        centre_texts[static_cast<std::size_t>(w.centre_kind)].assign_to(g.Centrosymmetry_Text);
    else
        core::assign_fixed(g.Centrosymmetry_Text, "");
    g.Inversion_Centre = w.centre;
    g.Reduced_Op_Count = w.n;
}

void reset_route_outputs(Build_Work& w) {
    w.system_code = 0;
    w.centre_kind = 1;
    w.lattice_index = 0;
    core::assign_fixed(w.lattice_symbol, "");
    core::assign_fixed(w.lattice_letter, "");
    w.centre = Vec3<float>{};
    w.n = 0;
    w.generator_count = 0;
    w.generator_entries = 0;
    w.table_group = false;
}

// Whether a is b upper-cased (as Upper_Case gives it, without its copy).
bool equals_upper_cased(std::string_view a, std::string_view b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return x == core::upper_char(y); });
}

void run_hall_parser(Build_Work& w, std::string_view hall) {
    // A Hall symbol gives at most the closure table's entries: only those
    // columns are handed over (and zeroed).
    constexpr auto columns = static_cast<std::size_t>(Closure_Table_Capacity);
    Hall_Symbol_To_Generators(w.system_code, w.centre_kind, w.lattice_index, w.n, work_rotations(w).first(columns),
                              work_translations(w).first(columns), w.lattice_symbol, w.centre, w.generator_count,
                              hall);
    w.generator_entries = 1 + std::max(w.generator_count, 0);
    w.table_group = w.row >= 1 && w.row <= spgr_table_rows &&
                    equals_upper_cased(core::trim(hall), core::trim(spgr_rows[w.row - 1].hall_symbol()));
}

void run_closure(Build_Work& w) {
    Complete_Group_Closure(w.system_code, w.centre_kind, w.lattice_index, w.n, work_rotations(w),
                           work_translations(w), w.lattice_symbol, w.centre, w.generator_count,
                           w.lattice_letter);
    w.generator_entries = w.n;
}

// The operator texts of a "FIX" or "GEN" list: present, counted, within the
// texts given and the work arrays. False with the module error set otherwise.
bool check_user_list(const std::optional<std::span<const std::string>>& texts,
                     const std::optional<int>& count, std::string_view missing_message) {
    if (!texts || !count) {
        Set_Symmetry_Error(missing_message);
        return false;
    }
    if (*count < 0) {
        Set_Symmetry_Error(" The number of operator texts is negative: " + std::to_string(*count));
        return false;
    }
    if (static_cast<std::size_t>(*count) > texts->size()) {
        Set_Symmetry_Error(" The number of operator texts (" + std::to_string(*count) +
                           ") exceeds the texts given (" + std::to_string(texts->size()) + ")");
        return false;
    }
    if (*count > capacity) {
        Set_Symmetry_Error(" Too many operator texts: " + std::to_string(*count) + " given, at most " +
                           std::to_string(capacity) + " are allowed");
        return false;
    }
    return true;
}

// Reads texts[0 .. count-1] into the work arrays; stops at the first text that
// does not read, leaving its message.
bool read_operator_texts(Build_Work& w, std::span<const std::string> texts, int count) {
    for (int k = 0; k < count; ++k) {
        const auto i = static_cast<std::size_t>(k);
        Read_Sym_Op_Text(texts[i], 1, w.rotations[i], &w.translations[i], true);
        if (Symmetry_Error()) return false;
    }
    w.n = count;
    return true;
}

// Distinct rotations of a plain operator list, one of each pair R, -R when
// the list is centric: what the crystal-system and point-group decisions take.
void route_fix(std::string_view symbol, Space_Group_Data& g, Build_Work& w,
               const std::optional<std::span<const std::string>>& texts, const std::optional<int>& count) {
    if (!check_user_list(texts, count, " Generators should be provided if FIX option is Used")) return;
    // An empty list names no group.
    if (*count == 0) {
        Set_Symmetry_Error(" Generators should be provided if FIX option is Used");
        return;
    }
    if (!read_operator_texts(w, *texts, *count)) return;
    const std::string_view given = symbol.substr(0, 1);
    Lattice_Type_From_Ops(w.system_code, w.centre_kind, w.lattice_index, w.n,
                          std::span<const Mat3<int>>(w.rotations.data(), static_cast<std::size_t>(w.n)),
                          std::span<const Vec3<float>>(w.translations.data(), static_cast<std::size_t>(w.n)),
                          w.lattice_symbol, w.centre, w.lattice_letter, given);
    core::assign_fixed(g.HM_Symbol, "unknown");
    core::assign_fixed(g.Hall_Symbol, "unknown");
    core::assign_fixed(g.Laue_Class, "");
    core::assign_fixed(g.Table_Setting, "Fixed symmetry operators (no info)");
    core::assign_fixed(g.Setting_Type, fixed_setting);
    core::assign_fixed(g.Crystal_System, "");
    g.Generator_Count = std::max(*count - 1, 0);
    set_lattice_fields(g, w);
}

void route_gen(Space_Group_Data& g, Build_Work& w, const std::optional<std::span<const std::string>>& texts,
               const std::optional<int>& count) {
    if (!check_user_list(texts, count, " Generators should be provided in GEN calling Set_SpaceGroup")) return;
    const std::span<const std::string> list = texts->first(static_cast<std::size_t>(*count));
    for (const std::string& text : list) {
        bool valid = false;
        Sym_Element_From_Text(text, valid);
        if (!valid) return;
    }
    Hall_Symbol_From_Generators(list, *count, g.General_Hall_Symbol);
    if (!read_operator_texts(w, list, *count)) return;
    run_closure(w);
    set_crystal_system(g, w.system_code);
    core::assign_fixed(g.Setting_Type, fixed_setting);
    g.Generator_Count = std::max(w.generator_count, 0);
    set_lattice_fields(g, w);
}

void route_hal(Space_Group_Data& g, Build_Work& w) {
    run_hall_parser(w, w.symbol);
    if (w.row != 0)
        record_from_row(g, w.row);
    else
        core::assign_fixed(g.Hall_Symbol, std::string_view(w.symbol).substr(0, 16));
    set_crystal_system(g, w.system_code);
    hall_setting().assign_to(g.Setting_Type);
    g.Generator_Count = std::max(w.generator_count, 0);
    set_lattice_fields(g, w);
}

// The setting suffix in the table's own spelling, so that the forms other
// programs and structure databases write name the same setting: blanks around
// the ":" are dropped ("R -3 m :R" -> "R -3 m:R"), and an explicit default
// suffix names the unsuffixed table symbol: ":2" where the table holds the
// symbol with ":1" (origin choice 2 is the default), ":H" where it holds the
// symbol with ":R" (hexagonal axes are the default). Anything else is left
// as written, so an unknown suffix still fails with its message.
void normalise_setting_suffix(std::string& symbol) {
    const std::size_t colon = symbol.find(':');
    if (colon == std::string::npos) return;
    const std::string_view body = core::trim_right(std::string_view(symbol).substr(0, colon));
    const std::string_view suffix = core::trim(std::string_view(symbol).substr(colon + 1));
    if (body.empty() || suffix.empty()) return;
    std::string joined = std::string(body) + ":" + std::string(suffix);
    const auto in_table = [](const std::string& text) {
        return text.size() <= 12 && find_spgr_row_by_symbol(core::Upper_Case(text)).has_value();
    };
    const std::string plain(body);
    const std::string code = core::Upper_Case(suffix);
    if ((code == "2" && in_table(plain + ":1")) || (code == "H" && in_table(plain + ":R"))) {
        if (in_table(plain)) joined = plain;
    }
    symbol = joined;
}

int generators_of_number(int number) noexcept {
    if (number <= 2) return 0;
    if (number <= 15 || (number >= 75 && number <= 88) || (number >= 143 && number <= 148) ||
        (number >= 168 && number <= 176))
        return 1;
    if (number >= 195) return 3;
    return 2;
}

void route_hms(std::string_view symbol, Space_Group_Data& g, Build_Work& w) {
    w.centre = Vec3<float>{};
    const std::size_t colon = symbol.find(':');
    if (colon != std::string_view::npos && w.row != 0) {
        core::assign_fixed(w.symbol, core::trim_right(table_row(w.row).hall_symbol()));
        run_hall_parser(w, w.symbol);
        record_from_row(g, w.row);
        hall_setting().assign_to(g.Setting_Type);
        g.Generator_Count = std::max(w.generator_count, 0);
    } else {
        HM_Symbol_To_Generators(w.system_code, w.centre_kind, w.lattice_index, w.n, work_rotations(w),
                                work_translations(w), w.lattice_symbol, symbol.substr(0, colon));
        w.generator_entries = w.n;
        w.table_group = w.row >= 1 && w.row <= spgr_table_rows &&
                        equals_upper_cased(core::trim(spgr_rows[w.row - 1].hm_symbol()),
                                           core::trim(symbol.substr(0, std::min(colon, working_symbol_length))));
        if (w.row != 0) {
            record_from_row(g, w.row);
            g.Generator_Count = generators_of_number(table_row(w.row).Number);
        } else {
            core::assign_fixed(g.HM_Symbol, symbol.substr(0, working_symbol_length));
            g.Generator_Count = 0;
        }
        static const Padded_Text hm_setting("IT (Generated from Hermann-Mauguin symbol)", 90);
        hm_setting.assign_to(g.Setting_Type);
    }
    set_crystal_system(g, w.system_code);
    set_lattice_fields(g, w);
}

void route_itc(std::string_view symbol, Space_Group_Data& g, Build_Work& w) {
    static std::string generators(130, ' ');
    core::assign_fixed(generators, "");
    Generators_From_Table(w.symbol, generators);
    if (Spgr_Tables_Error_Flag()) {
        Set_Symmetry_Error(" Problems in SpaceGroup: " + w.symbol +
                           " => the HM symbol or the number is incorrect ");
        return;
    }
    // Generators separated by ';': all but the last left-adjusted, each cut
    // to 20 characters (the reader ignores the last one's leading blank).
    const std::string_view text = core::trim_right(generators);
    int count = 0;
    std::size_t start = 0;
    while (count < capacity) {
        const std::size_t end = text.find(';', start);
        std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (end != std::string_view::npos) piece = core::trim(piece);
        piece = piece.substr(0, 20);
        const auto i = static_cast<std::size_t>(count);
        Read_Sym_Op_Text(piece, 1, w.rotations[i], &w.translations[i]);
        ++count;
        if (Symmetry_Error() || end == std::string_view::npos) break;
        start = end + 1;
    }
    if (Symmetry_Error()) return;
    w.n = count;
    run_closure(w);
    if (w.row != 0) {
        record_from_row(g, w.row);
        core::assign_fixed(g.Setting_Type, "Generated from explicit IT generators");
    } else {
        core::assign_fixed(g.HM_Symbol, symbol.substr(0, working_symbol_length));
    }
    set_crystal_system(g, w.system_code);
    g.Generator_Count = std::max(w.generator_count, 0);
    set_lattice_fields(g, w);
}

// ---- Completion -----------------------------------------------------------

void write_operator_text(const Mat3<int>& r, const Vec3<float>& t, std::string& text) {
    Int_Sym_Op_To_Text(r, t, text);
}
void write_position_text(const Mat3<int>& r, const Vec3<float>& t, std::string& text) {
    Sym_Op_To_Text(core::as_real(r), t, text);
    if (!text.empty() && text[0] == ' ') text = core::adjustl(text);
}

// Operator_Texts (sized already) from the operators: copied from the row's
// last build when it had the same operators and tolerance, else from the
// text cache (and kept for the row).
void write_operator_texts(Space_Group_Data& g, int row) {
    static_assert(sizeof(Sym_Op) == 48, "operators compared as bytes: no padding");
    Symmetry_Caches& caches = symmetry_caches();
    const std::size_t total = g.Operator_Texts.size();
    constexpr std::size_t length = 50;
    Row_Operator_Texts* kept = nullptr;
    if (row >= 1 && row <= spgr_table_rows) {
        if (caches.row_texts.size() != static_cast<std::size_t>(spgr_table_rows)) caches.row_texts.resize(spgr_table_rows);
        kept = &caches.row_texts[static_cast<std::size_t>(row - 1)];
    }
    const auto epsilon_bits = std::bit_cast<std::uint32_t>(core::Math_Epsilon());
    if (kept && kept->valid && kept->epsilon_bits == epsilon_bits && kept->operators.size() == total &&
        (total == 0 || std::memcmp(kept->operators.data(), g.Operators.data(), total * sizeof(Sym_Op)) == 0)) {
        const char* text = kept->texts.data();
        for (std::size_t i = 0; i < total; ++i, text += length) {
            std::string& t = g.Operator_Texts[i];
            if (t.size() == length)
                std::memcpy(t.data(), text, length);
            else
                t.assign(text, length);
        }
        return;
    }
    Text_Cache& texts = caches.operator_texts;
    for (std::size_t i = 0; i < total; ++i)
        g.Operator_Texts[i] = texts.text(g.Operators[i].Rotation_Part, g.Operators[i].Translation_Part, length,
                                         write_operator_text);
    if (!kept) return;
    kept->valid = false;
    kept->operators.assign(g.Operators.begin(), g.Operators.begin() + static_cast<std::ptrdiff_t>(total));
    kept->texts.clear();
    for (const std::string& t : g.Operator_Texts) {
        if (t.size() != length) return;  // kept only as 50-character texts
        kept->texts += t;
    }
    kept->epsilon_bits = epsilon_bits;
    kept->valid = true;
}

void complete_group(Space_Group_Data& g, Build_Work& w) {
    if (Symmetry_Error()) return;
    if (w.n < 0 || w.n > capacity || g.Centring_Count < 1) {
        Set_Symmetry_Error(" Dimension of the operator arrays exceeded");
        return;
    }
    const bool fixed = w.option == "FIX";
    const int n = w.n;
    g.Hexagonal = Has_Hexagonal_Rotations(n, std::span<const Mat3<int>>(w.rotations.data(), w.rotations.size()));
    symmetry_state().Current_Hexagonal = g.Hexagonal;

    const int m = g.Centring_Count;
    const bool centric = g.Centre_Kind == 0 || g.Centre_Kind == 2;
    g.General_Multiplicity = fixed ? n : n * m * (centric ? 2 : 1);
    const auto total = static_cast<std::size_t>(std::max(g.General_Multiplicity, 0));
    g.Operators.resize(total);
    for (int i = 0; i < n; ++i)
        g.Operators[static_cast<std::size_t>(i)] = {w.rotations[static_cast<std::size_t>(i)],
                                                    w.translations[static_cast<std::size_t>(i)]};
    if (!fixed) {
        int block = n;
        if (centric) {
            const Vec3<float> twice{2.0f * g.Inversion_Centre[0], 2.0f * g.Inversion_Centre[1],
                                    2.0f * g.Inversion_Centre[2]};
            for (int i = 0; i < n; ++i) {
                const Sym_Op& op = g.Operators[static_cast<std::size_t>(i)];
                Sym_Op& inv = g.Operators[static_cast<std::size_t>(n + i)];
                for (std::size_t k = 0; k < 9; ++k) inv.Rotation_Part.e[k] = -op.Rotation_Part.e[k];
                for (std::size_t k = 0; k < 3; ++k)
                    inv.Translation_Part[k] = g.Centre_Kind == 0 ? core::reduce_to_cell(twice[k] - op.Translation_Part[k])
                                                                 : core::reduce_to_cell(-op.Translation_Part[k]);
            }
            block = 2 * n;
        }
        for (int l = 1; l < m; ++l) {
            const Vec3<float>& c = g.Centring_Vectors[static_cast<std::size_t>(l)];
            for (int i = 0; i < block; ++i) {
                const Sym_Op& op = g.Operators[static_cast<std::size_t>(i)];
                Sym_Op& shifted = g.Operators[static_cast<std::size_t>(l * block + i)];
                shifted.Rotation_Part = op.Rotation_Part;
                for (std::size_t k = 0; k < 3; ++k) shifted.Translation_Part[k] = core::reduce_to_cell(op.Translation_Part[k] + c[k]);
            }
        }
    }
    // A list given as it stands must be a group up to its lattice.
    if (fixed) {
        const std::string fault = fixed_list_fault(g.Operators, g.Centring_Vectors);
        if (!fault.empty()) {
            g.Operators.clear();
            g.General_Multiplicity = 0;
            Set_Symmetry_Error(" Not a space group (fixed operator list): " + fault);
            return;
        }
    }
    // A lattice that the rotations do not keep (C -3, I 3), or any other list
    // that is not closed, is refused: the record holds no operators.
    if (!fixed && !w.table_group && !is_closed_operator_list(g.Operators, n, w.generator_entries, g.Centring_Vectors, centric)) {
        g.Operators.clear();
        g.General_Multiplicity = 0;
        std::string message = " Not a space group: the operators of ";
        if (w.option == "GEN") {
            message += "the generators";
        } else {
            message += '"';
            message += core::trim(w.symbol);
            message += '"';
        }
        message += " are not closed under multiplication";
        Set_Symmetry_Error(message);
        return;
    }
    std::vector<std::string>& pool = symmetry_caches().spare_texts;
    g.Operator_Texts.clear();
    g.Operator_Texts.reserve(total);
    while (g.Operator_Texts.size() < total && !pool.empty()) {
        g.Operator_Texts.push_back(std::move(pool.back()));
        pool.pop_back();
    }
    g.Operator_Texts.resize(total);
    write_operator_texts(g, w.row);

    if (w.row == 0) {
        if (fixed) {
            // The whole list holds centring copies and both members of each
            // pair R, -R: the decision takes the distinct rotations.
            std::array<Mat3<int>, capacity> distinct;
            const int count = Distinct_Rotations(
                std::span<const Mat3<int>>(w.rotations.data(), static_cast<std::size_t>(w.n)), centric, distinct);
            std::string_view laue, point_group;
            if (find_point_group(std::span<const Mat3<int>>(distinct.data(), static_cast<std::size_t>(count)),
                                 centric, g.Hexagonal, laue, point_group)) {
                core::assign_fixed(g.Laue_Class, laue);
                core::assign_fixed(g.Point_Group, point_group);
            } else {
                Set_Symmetry_Error(" Rotation Not Determined");
            }
        } else {
            Point_Group_From_Ops(g, g.Laue_Class, g.Point_Group);
        }
    }

    if (g.Centre_Kind == 0) {
        // A fixed list has no added inversion half: its own operator -1 is quoted.
        int quoted = fixed ? -1 : n;
        if (fixed) {
            const Mat3<int> minus = core::negated(Mat3<int>::identity());
            for (int i = 0; i < n; ++i)
                if (g.Operators[static_cast<std::size_t>(i)].Rotation_Part == minus) quoted = i;
        }
        std::string text(core::trim_right(g.Centrosymmetry_Text));
        if (quoted >= 0 && static_cast<std::size_t>(quoted) < g.Operator_Texts.size())
            text += "  Gen(-1):" + g.Operator_Texts[static_cast<std::size_t>(quoted)];
        core::assign_fixed(g.Centrosymmetry_Text, text);
    }

    if (w.option == "GEN") Identify_Built_Group(g);

    // A group that no table symbol named (a Hall symbol spelled with another
    // centring representative or origin shift, an HM symbol the table does
    // not hold, generators whose Hall symbol is not the table's) is still a
    // table setting when its operators are: it gets that row's name, so
    // that what depends on the number (the reciprocal asymmetric unit, the
    // Wyckoff orbits) treats it as the setting it is. The record is that of
    // the row, its Hall symbol included (it builds the same group).
    if (!fixed && w.row == 0 && g.Group_Number == 0)
        if (const std::optional<int> row = find_spgr_row_by_operators(g)) record_from_row(g, *row);

    if (core::is_blank(g.HM_Symbol)) return;
    fill_wyckoff_orbits(g, [](const Mat3<int>& m, const Vec3<float>& v) -> const std::string& {
        return symmetry_caches().position_texts.text(m, v, 40, write_position_text);
    }, w.previous_orbits);
    for (std::size_t i = 1; i < g.HM_Symbol.size(); ++i)
        if (g.HM_Symbol[i] >= 'A' && g.HM_Symbol[i] <= 'Z') g.HM_Symbol[i] = static_cast<char>(g.HM_Symbol[i] + 32);
}

}  // namespace

void Set_SpaceGroup(std::string_view symbol, Space_Group_Data& group,
                    std::optional<std::span<const std::string>> generators, std::optional<int> generator_count,
                    std::optional<std::string_view> option, bool hall_request) {
    // 1. Start. The record's mark is not known until the orbits are done.
    Build_Work& w = build_work();
    reset_record(group);
    w.previous_orbits = group.orbit_fill.state;
    group.orbit_fill = Orbit_Fill_Mark{};
    const Orbits_Finisher finisher{group, w.previous_orbits};
    Clear_Symmetry_Error();
    group.Asym_Unit(0, 1) = group.Asym_Unit(1, 1) = group.Asym_Unit(2, 1) = 1.0f;
    // The tables are loaded once; a table that was freed is loaded again.
    if (spgr_tables_state().Spgr_Table.size() != static_cast<std::size_t>(spgr_table_rows)) Init_Spgr_Table();
    if (spgr_tables_state().Wyckoff_Table.size() != static_cast<std::size_t>(wyckoff_table_size))
        Init_Wyckoff_Table();
    reset_route_outputs(w);
    core::assign_fixed(w.option, "");
    w.row = 0;
    bool unnamed = false;  // no mode, and no table row names the text
    // A setting suffix in another spelling is read as the table's (the routes
    // below read the symbol as given, the look-ups its working copy).
    std::string respelled;
    if (symbol.find(':') != std::string_view::npos) {
        respelled.assign(symbol);
        normalise_setting_suffix(respelled);
        symbol = respelled;
    }
    // The working symbol: left-adjusted, cut to 20 characters, upper-cased.
    {
        std::size_t lead = 0;
        while (lead < symbol.size() && symbol[lead] == ' ') ++lead;
        core::assign_fixed(w.symbol, symbol.substr(lead));
        std::transform(w.symbol.begin(), w.symbol.end(), w.symbol.begin(), core::upper_char);
    }

    // 2. Route and table row.
    const auto by_hm = [&w]() { return find_row_by_hm_or_alias(std::string_view(w.symbol).substr(0, 12)).value_or(0); };
    const auto by_hall = [&w]() { return find_spgr_row_by_hall(std::string_view(w.symbol).substr(0, 16)).value_or(0); };
    const auto use_row_hall = [&w]() {
        core::assign_fixed(w.option, "HAL");
        core::assign_fixed(w.symbol, core::trim_right(table_row(w.row).hall_symbol()));
    };
    if (option) {
        std::string code(core::trim(*option).substr(0, 3));
        core::assign_fixed(w.option, core::Upper_Case(code));
        if (w.option == "HMS") {
            w.row = by_hm();
        } else if (w.option == "ITC") {
            const std::optional<int> number = read_free_integer(std::string_view(w.symbol).substr(0, 12));
            w.row = number ? find_spgr_row_by_number(*number).value_or(0) : by_hm();
        } else if (w.option == "HAL") {
            w.row = by_hall();
        }
    } else {
        // A number is a space-group number only when written as a whole
        // number: "1.5" or "2.6e1" would otherwise be cut to the group of
        // their integer part.
        const Number_Word kind = number_word(w.symbol);
        if (kind == Number_Word::other_number) {
            Set_Symmetry_Error(" Number of Space Group out of limits (a whole number from 1 to 230): " +
                               std::string(core::trim(symbol).substr(0, 20)));
            return;
        }
        if (kind == Number_Word::whole) {
            std::string_view digits = core::trim(w.symbol);
            while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
            // More than three digits after leading zeros is out of limits.
            const int number = digits.size() > 3 ? 0 : std::stoi(std::string(digits));
            if (number < 1 || number > 230) {
                Set_Symmetry_Error(" Number of Space Group out of limits");
                return;
            }
            w.row = find_spgr_row_by_number(number).value_or(0);
            core::assign_fixed(w.option, "HAL");
            if (w.row != 0) use_row_hall();
        } else if ((w.row = by_hm()) != 0) {
            core::assign_fixed(w.option, "HMS");
            if (hall_request) use_row_hall();
            if (w.option == "HMS" &&
                std::find(hall_only_rows.begin(), hall_only_rows.end(), w.row) != hall_only_rows.end())
                use_row_hall();
        } else if ((w.row = by_hall()) != 0) {
            core::assign_fixed(w.option, "HAL");
        } else {
            core::assign_fixed(w.option, generators ? "GEN" : "HAL");
            unnamed = !generators;
        }
    }

    // 3. Routes.
    if (w.option == "FIX") {
        route_fix(symbol, group, w, generators, generator_count);
    } else if (w.option == "GEN") {
        route_gen(group, w, generators, generator_count);
    } else if (w.option == "HAL") {
        route_hal(group, w);
        // A text that is neither a table symbol nor begins like a Hall
        // symbol ("nan", "Q 9 9"): the parser's complaint about the lattice
        // letter (" IBRAVL is Equal Zero") would not tell the user what went
        // wrong. Its other messages name the place in the symbol and stay.
        if (unnamed && Symmetry_Error() && !core::trim(symbol).empty() &&
            core::trim(Symmetry_Error_Message()) == "IBRAVL is Equal Zero") {
            Set_Symmetry_Error(" The space-group symbol cannot be read: " +
                               std::string(core::trim(symbol).substr(0, 40)));
            return;
        }
    } else if (w.option == "HMS") {
        route_hms(symbol, group, w);
    } else if (w.option == "ITC") {
        route_itc(symbol, group, w);
    } else {
        Set_Symmetry_Error(" Problems in SpaceGroup");
        return;
    }

    // 4. Completion. A build that succeeds leaves no message behind (the
    // Wyckoff step reads coordinate triplets, which the reader refuses).
    complete_group(group, w);
    if (!Symmetry_Error()) Clear_Symmetry_Error();
}

}  // namespace kestrel::symmetry
