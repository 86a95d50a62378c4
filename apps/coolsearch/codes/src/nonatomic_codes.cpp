// SPDX-License-Identifier: GPL-3.0-or-later
// The gfix and gvary lines of the non-atomic parameters of a model (scale
// factors, cell, profile, size and strain, extinction, background ...):
// each line is cut into segments at the parameter names it holds, a
// segment selects items by a label word or by names with their bounds, and
// the selected items are fixed (their parameters leave the list) or varied
// (each gets a new parameter; the cell under the constraints of its crystal
// system). Also the write-back of the parameter values into the items.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "code_names.hpp"
#include "code_slots.hpp"
#include "code_words.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_state.hpp"
#include "code_line_text.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {

namespace {

constexpr std::size_t Split_Copy_Length = 150;
constexpr std::size_t Key_Length = 10;  // a name and the blanks that must follow it

// The label words of a segment, by kind (1-8); any other word is kind 0.
constexpr std::array<std::string_view, 8> Label_Words{"bkg",     "cell",    "uvw",     "asize",
                                                      "astrain", "extinct", "scalefs", "all"};
enum Label_Kind : int {
    Kind_Name = 0,
    Kind_Bkg = 1,
    Kind_Cell = 2,
    Kind_Uvw = 3,
    Kind_Asize = 4,
    Kind_Astrain = 5,
    Kind_Extinct = 6,
    Kind_Scalefs = 7,
    Kind_All = 8,
};

int label_kind(std::string_view label_word) {
    std::string w(core::trim(label_word));
    for (char& c : w) c = core::lower_char(c);
    for (std::size_t k = 0; k < Label_Words.size(); ++k)
        if (w == Label_Words[k]) return static_cast<int>(k) + 1;
    return Kind_Name;
}

// A name as the selections compare it: its 20 characters in lower case,
// without trailing blanks.
std::string lower_name(std::string_view name) {
    std::string n(core::trim_right(core::fixed(name, Param_Name_Length)));
    for (char& c : n) c = core::lower_char(c);
    return n;
}

bool begins_with(const std::string& name, std::string_view prefix) {
    return name.starts_with(prefix);
}
bool contains(const std::string& name, std::string_view part) {
    return name.find(part) != std::string::npos;
}

// The group number right-justified in two characters (" 1", "12"), two
// blanks without a number.
std::string group_text(std::optional<int> group) {
    return group ? core::fmt_int(*group, 2) : std::string(2, ' ');
}

// Whether item name n (lower_name) contains "cell" and, with a group, the
// group text (compared on the 20-character name).
bool is_cell_item(std::string_view stored, std::optional<int> group) {
    if (!contains(lower_name(stored), "cell")) return false;
    return !group || contains(core::fixed(stored, Param_Name_Length), group_text(group));
}

// Whether kind selects the item (name already in lower_name form). Kind 0
// and the vary of kind 6 are handled by the callers' own rules.
bool selects(int kind, bool fixing, const std::string& name, std::string_view stored,
             std::optional<int> group) {
    switch (kind) {
        case Kind_Bkg:
            return begins_with(name, "bkg");
        case Kind_Cell:
            return is_cell_item(stored, group);
        case Kind_Uvw:
            return name == "up" || name == "vp" || name == "wp";
        case Kind_Asize:
            return begins_with(name, "siz") || begins_with(name, "gsiz");
        case Kind_Astrain:
            return begins_with(name, "str") || begins_with(name, "lstr");
        case Kind_Extinct:
            return (fixing && begins_with(name, "bcext")) || begins_with(name, "ext");
        case Kind_Scalefs:
            return begins_with(name, "sc");
        case Kind_All:
            return true;
        default:
            return false;
    }
}

struct Settings {
    float low = 0, high = 0, step = 0;
    int condition = 0;
};

// The six cell items, a, b, c, alpha, beta, gamma, from the first cell item
// on, varied and tied as the crystal system requires.
void vary_cell_constrained(NonAtomic_Param_List& list, std::string_view crystal_system,
                           std::optional<int> group, const Settings& s) {
    Refcode_Module& m = refcode_module();
    const std::size_t held = NonAtomic_Items_Held(list);
    std::size_t first = held;
    for (std::size_t i = 0; i < held; ++i)
        if (is_cell_item(list.Items[i].Name, group)) {
            first = i;
            break;
        }
    const std::string system_text(core::trim(crystal_system));
    if (first + 6 > held) {
        m.error.set(
            "No six cell parameters (a, b, c, alpha, beta, gamma) in the list for the constraints "
            "of " +
            system_text);
        return;
    }

    const std::size_t blank = crystal_system.find(' ');
    const std::string word(crystal_system.substr(0, std::min<std::size_t>(blank, 15)));
    const std::string axis = blank == std::string_view::npos
                                 ? std::string(5, ' ')
                                 : core::fixed(crystal_system.substr(blank + 1), 5);

    enum class System { triclinic, monoclinic, orthorhombic, tetragonal, hexagonal, cubic, other };
    System system = System::other;
    if (word == "Triclinic")
        system = System::triclinic;
    else if (word == "Monoclinic")
        system = System::monoclinic;
    else if (word == "Orthorhombic")
        system = System::orthorhombic;
    else if (word == "Tetragonal")
        system = System::tetragonal;
    else if (word == "Trigonal" || word == "Hexagonal")
        system = System::hexagonal;
    else if (word == "Cubic")
        system = System::cubic;
    if (system == System::other) return;

    // Items 1..6 of the cell (1-based item numbers for the steps below).
    const int a = static_cast<int>(first) + 1;
    const auto item = [&](int k) -> NonAtomic_Param& {
        return list.Items[static_cast<std::size_t>(a - 1 + k)];
    };

    // A cell item varied before leaves the list first: the constraints give
    // every one of the six a new code or none, so that no parameter is left
    // that no item follows, nor an angle held at 90 still refined.
    for (int k = 0; k < 6; ++k) {
        if (item(k).Code > 0) Fix_NonAtomic_RefParam(item(k).Code, list);
        if (m.error.flag) return;
    }

    const auto vary = [&](int k) {
        return New_NonAtomic_RefParam(a + k, list, s.low, s.high, s.step, s.condition);
    };
    const auto tie = [&](int k) {
        return Link_NonAtomic_RefParam(a + k, list, s.low, s.high, s.step, s.condition, false);
    };
    const auto angles = [&](float alpha, float beta, float gamma) {
        item(3).Value = alpha;
        item(4).Value = beta;
        item(5).Value = gamma;
    };
    switch (system) {
        case System::triclinic:
            for (int k = 0; k < 6; ++k)
                if (!vary(k)) return;
            break;
        case System::monoclinic:
            if (!vary(0) || !vary(1) || !vary(2)) return;
            if (axis.find('b') != std::string::npos) {
                item(3).Value = item(5).Value = 90.0f;
                vary(4);
            } else if (axis.find('c') != std::string::npos) {
                item(3).Value = item(4).Value = 90.0f;
                vary(5);
            } else if (axis.find('a') != std::string::npos) {
                item(4).Value = item(5).Value = 90.0f;
                vary(3);
            }
            break;
        case System::orthorhombic:
            angles(90.0f, 90.0f, 90.0f);
            if (!vary(0) || !vary(1)) return;
            vary(2);
            break;
        case System::tetragonal:
        case System::hexagonal:
            item(1).Value = item(0).Value;
            if (system == System::tetragonal)
                angles(90.0f, 90.0f, 90.0f);
            else
                angles(90.0f, 90.0f, 120.0f);
            if (!vary(0) || !tie(1)) return;
            vary(2);
            break;
        case System::cubic:
            angles(90.0f, 90.0f, 90.0f);
            item(1).Value = item(2).Value = item(0).Value;
            if (!vary(0) || !tie(1)) return;
            tie(2);
            break;
        case System::other:
            break;
    }
}

}  // namespace

// ---------------------------------------------------------------------------

void Read_NonAtomic_Code_Lines(const core::File_Line_List& lines, int first, int last,
                               NonAtomic_Param_List& list,
                               std::optional<std::string_view> crystal_system,
                               std::optional<int> group) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    if (last < first) return;
    const auto [from, to] = Code_Line_Range(lines, first, last);
    std::array<std::string, Max_NonAtomic_Segments> segments;
    for (int n = from; n <= to; ++n) {
        std::string line;
        if (!Code_Line_Text(lines.Lines[static_cast<std::size_t>(n - 1)], line)) continue;
        const std::string key = Lower_Key(line, 5);
        const bool fixing = key == "gfix ";
        if (!fixing && key != "gvary") continue;
        const std::string_view keyword = fixing ? "gfix" : "gvar";

        core::Cut_First_Word(line);
        segments.fill(std::string(Code_Line_Length, ' '));
        int count = 0;
        Split_NonAtomic_Directives(line, count, segments);
        if (m.error.flag) return;
        for (int s = 0; s < count; ++s) {
            std::string& segment = segments[static_cast<std::size_t>(s)];
            std::string label_word(core::trim_right(segment.substr(0, Param_Name_Length)));
            for (char& c : label_word) c = core::lower_char(c);
            const int kind = label_kind(label_word);
            if (kind != Kind_Name) core::Cut_First_Word(segment);
            Read_NonAtomic_Segment(kind, keyword, segment, label_word, list,
                                   fixing ? std::nullopt : crystal_system, group);
            if (m.error.flag) return;
        }
    }
}

void Split_NonAtomic_Directives(std::string_view text, int& count,
                                std::span<std::string> segments) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    count = 0;
    for (std::string& s : segments) s.assign(s.size(), ' ');

    const std::string line =
        core::fixed(text.substr(0, std::min(text.size(), Code_Line_Length)), Code_Line_Length);
    std::string copy = core::fixed(line, Split_Copy_Length);
    for (char& c : copy) c = core::upper_char(c);

    // Where each name starts a segment: the first place the name stands as
    // a word of its own (at the start or after a blank) with at least three
    // blanks after its seven characters. A name inside a longer one (Size
    // in Gsize, Strain in LStrain, eta in C-beta) is not a place.
    std::vector<std::size_t> starts;
    for (std::string_view cell : NonAtomic_Param_Names) {
        std::string key = core::fixed(cell, NonAtomic_Name_Width) +
                          std::string(Key_Length - NonAtomic_Name_Width, ' ');
        for (char& c : key) c = core::upper_char(c);
        std::size_t p = copy.find(key);
        while (p != std::string::npos && p > 0 && copy[p - 1] != ' ') p = copy.find(key, p + 1);
        if (p != std::string::npos) starts.push_back(p);
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());

    std::vector<std::pair<std::size_t, std::size_t>> pieces;  // [from, to) of line
    if (starts.empty()) {
        pieces.emplace_back(0, line.size());
    } else {
        if (starts.front() > 0) pieces.emplace_back(0, starts.front());
        for (std::size_t k = 0; k < starts.size(); ++k)
            pieces.emplace_back(starts[k], k + 1 < starts.size() ? starts[k + 1] : line.size());
    }
    const std::size_t stored = std::min(pieces.size(), segments.size());
    for (std::size_t k = 0; k < stored; ++k) {
        const auto [from, to] = pieces[k];
        const std::size_t length = segments[k].empty() ? Code_Line_Length : segments[k].size();
        segments[k] = core::fixed(std::string_view(line).substr(from, to - from), length);
    }
    count = static_cast<int>(stored);
    if (pieces.size() > segments.size())
        m.error.set("More than " + std::to_string(segments.size()) +
                    " segments in: " + std::string(core::trim(line)));
}

void Read_NonAtomic_Segment(int kind, std::string_view keyword, std::string_view text,
                            std::string_view label_word, NonAtomic_Param_List& list,
                            std::optional<std::string_view> crystal_system,
                            std::optional<int> group) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    const std::string trimmed(core::trim(text));
    const std::string label(core::trim_right(label_word));
    if (trimmed.empty()) {
        Apply_NonAtomic_Code(kind, keyword, label, 0, 0, 0, 0, list, crystal_system, group);
        return;
    }

    std::vector<std::string> words;
    if (!Split_Code_Words(trimmed, words)) return;  // more than 30 words, unbalanced quotes
    std::vector<bool> numeric(words.size());
    bool any_label = false;
    for (std::size_t k = 0; k < words.size(); ++k) {
        float v = 0;
        numeric[k] = Single_Code_Number(words[k], v);
        any_label = any_label || !numeric[k];
    }

    if (!any_label) {
        std::array<float, Code_Text_Max_Words + 1> values{};
        std::array<int, Code_Text_Max_Words + 1> integers{};
        int n = 0;
        const bool failed = !core::GETNUM(trimmed, values, integers, n);
        core::Clear_Text_Error();
        if (failed || n < 1 || n > 4) {
            m.error.set("Maximum of 4 numbers in " + label);
            return;
        }
        Settings s;
        s.low = values[0];
        s.high = n >= 2 ? values[1] : values[0];
        if (n >= 3) s.step = values[2];
        if (n >= 4) s.condition = integers[3];
        Apply_NonAtomic_Code(kind, keyword, label, s.low, s.high, s.step, s.condition, list,
                             crystal_system, group);
        return;
    }

    const std::string gt = group_text(group);
    const std::size_t held = NonAtomic_Items_Held(list);
    for (std::size_t k = 0; k < words.size(); ++k) {
        if (numeric[k]) continue;  // numbers before the first label belong to none
        std::string word = Upper_Trimmed(core::fixed(words[k], Param_Name_Length));
        if (group && word.find(gt) == std::string::npos)
            word = Upper_Trimmed(core::fixed(word + "_" + gt, Param_Name_Length));
        std::size_t found = held;
        for (std::size_t i = 0; i < held; ++i)
            if (Upper_Trimmed(core::fixed(list.Items[i].Name, Param_Name_Length)).find(word) !=
                std::string::npos) {
                found = i;
                break;
            }
        if (found == held) {
            m.error.set(" NonAtomic label not found for " + trimmed);
            return;
        }
        // Low, high, step and condition: a fifth number after a name is
        // refused with the segment, as for numbers without a name, rather
        // than dropped (it shows numbers meant for a name left out).
        std::size_t numbers = 0;
        while (k + 1 + numbers < words.size() && numeric[k + 1 + numbers]) ++numbers;
        if (numbers > 4) {
            m.error.set("Maximum of 4 numbers in " + trimmed);
            return;
        }
        Settings s;
        int position = 0;
        for (std::size_t j = k + 1; j < words.size() && numeric[j]; ++j) {
            float v = 0;
            int integer = 0;
            Single_Code_Number(words[j], v, &integer);
            switch (++position) {
                case 1:
                    s.low = s.high = v;
                    break;
                case 2:
                    s.high = v;
                    break;
                case 3:
                    s.step = v;
                    break;
                case 4:
                    s.condition = integer;
                    break;
                default:
                    break;
            }
        }
        Apply_NonAtomic_Code(kind, keyword, list.Items[found].Name, s.low, s.high, s.step,
                             s.condition, list, crystal_system, group);
        if (m.error.flag) return;
    }
}

void Apply_NonAtomic_Code(int kind, std::string_view keyword, std::string_view name, float low,
                          float high, float step, int condition, NonAtomic_Param_List& list,
                          std::optional<std::string_view> crystal_system,
                          std::optional<int> group) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    if (core::trim(name).empty()) {
        m.error.set("No name for a parameter to be refined");
        return;
    }
    const std::string_view key = core::trim(keyword);
    const bool fixing = key == "gfix";
    if (!fixing && key != "gvar") return;
    if (kind >= 9) {
        m.error.set("Incompatible information for this Non-atomic parameter " +
                    std::string(core::trim(name)));
        return;
    }
    if (kind < 0) return;

    const std::string given = lower_name(name);
    const Settings s{low, high, step, condition};
    // Items are looked at by number: a fix lowers codes, never the count.
    const auto held = [&] { return NonAtomic_Items_Held(list); };

    if (fixing) {
        for (std::size_t i = 0; i < held(); ++i) {
            NonAtomic_Param& item = list.Items[i];
            const std::string n = lower_name(item.Name);
            const bool chosen =
                kind == Kind_Name ? n == given : selects(kind, true, n, item.Name, group);
            if (!chosen) continue;
            if (item.Code > 0) Fix_NonAtomic_RefParam(item.Code, list);
            if (m.error.flag) return;
            if (kind == Kind_Name || kind == Kind_Bkg) return;  // the first match ends the pass
        }
        return;
    }

    if (kind == Kind_Cell && crystal_system) {
        vary_cell_constrained(list, *crystal_system, group, s);
        return;
    }
    for (std::size_t i = 0; i < held(); ++i) {
        NonAtomic_Param& item = list.Items[i];
        const std::string n = lower_name(item.Name);
        const bool chosen =
            kind == Kind_Name ? n == given : selects(kind, false, n, item.Name, group);
        if (!chosen || item.Code != 0) continue;
        if (!New_NonAtomic_RefParam(static_cast<int>(i) + 1, list, s.low, s.high, s.step,
                                    s.condition))
            return;
        if (kind == Kind_Name) return;  // the first item varied ends the pass
    }
}

void Fix_NonAtomic_RefParam(int n, NonAtomic_Param_List& list) {
    // A number below 1 names no parameter: taken as one, every uncoded item
    // would be "lowered" to a negative code.
    if (n < 1) return;
    const std::size_t held = NonAtomic_Items_Held(list);
    Remove_Code_From_Slots(n, [&](auto&& f) {
        for (std::size_t i = 0; i < held; ++i) f(list.Items[i].Code, list.Items[i].Multiplier);
    });
}

bool New_NonAtomic_RefParam(int i, NonAtomic_Param_List& list, float low, float high, float step,
                            int condition) {
    if (i < 1 || static_cast<std::size_t>(i) > NonAtomic_Items_Held(list)) return false;
    NonAtomic_Param& item = list.Items[static_cast<std::size_t>(i - 1)];
    RefParam_List& p = refcode_module().params;
    if (p.RefParam_Count >= RefParam_Room()) {
        Refuse_Full_RefParam_List(item.Name);
        return false;
    }
    const int np = ++p.RefParam_Count;
    item.Code = np;
    item.Multiplier = 1.0f;
    const auto k = static_cast<std::size_t>(np - 1);
    p.Param_Value[k] = item.Value;
    p.Param_Name[k] = core::fixed(item.Name, Param_Name_Length);
    p.Param_Bounds[k] = {low, high, step};
    p.Param_Condition[k] = condition;
    p.Param_Owner[k] = i;
    return true;
}

bool Link_NonAtomic_RefParam(int i, NonAtomic_Param_List& list, float low, float high, float step,
                             int condition, bool new_param) {
    if (new_param) return New_NonAtomic_RefParam(i, list, low, high, step, condition);
    const int np = refcode_module().params.RefParam_Count;
    if (np < 1 || i < 1 || static_cast<std::size_t>(i) > NonAtomic_Items_Held(list)) return false;
    NonAtomic_Param& item = list.Items[static_cast<std::size_t>(i - 1)];
    item.Code = np;
    item.Multiplier = 1.0f;
    return true;
}

}  // namespace kestrel::coolsearch
