// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the format layer: parses a format text, then writes values
// of the kinds its descriptors take, or reads a record under it.
// Input: line 1 the format text; line 2, when present, "W" (write) or "R"
// (read); the rest are the blank-separated values to write or the record.
#include "harness.hpp"
#include "kestrel/core/format.hpp"

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using kestrel::core::Format;

constexpr std::size_t max_values = 64;

// The data descriptors in the order a write or read meets them: the items
// with their repeat counts, then format reversion, up to max_values.
void expand(const std::vector<Format::Item>& items, std::size_t begin, std::size_t end,
            std::vector<Format::Op>& kinds, int depth) {
    std::size_t i = begin;
    while (i < end && kinds.size() < max_values) {
        const Format::Item& it = items[i];
        if (it.op == Format::Op::Group_Open) {
            const std::size_t close = it.jump > static_cast<int>(i) && it.jump <= static_cast<int>(end)
                                          ? static_cast<std::size_t>(it.jump) : end;
            if (depth < Format::max_depth + 1) {
                for (int r = 0; r < it.repeat && kinds.size() < max_values; ++r) {
                    const std::size_t before = kinds.size();
                    expand(items, i + 1, close, kinds, depth + 1);
                    if (kinds.size() == before) break;
                }
            }
            i = close + 1;
            continue;
        }
        switch (it.op) {
        case Format::Op::Int: case Format::Op::Fixed: case Format::Op::Exp:
        case Format::Op::General: case Format::Op::Text:
            for (int r = 0; r < it.repeat && kinds.size() < max_values; ++r) kinds.push_back(it.op);
            break;
        default:
            break;
        }
        ++i;
    }
}

std::vector<Format::Op> data_kinds(const Format& f) {
    std::vector<Format::Op> kinds;
    const auto& items = f.items();
    expand(items, 0, items.size(), kinds, 0);
    if (!kinds.empty() && f.reversion_has_data())
        while (kinds.size() < max_values) {
            const std::size_t before = kinds.size();
            expand(items, f.reversion_point(), items.size(), kinds, 0);
            if (kinds.size() == before) break;
        }
    return kinds;
}

void write_values(const Format& f, std::string_view rest) {
    const std::vector<std::string_view> words = kestrel::fuzz::split_words(rest, max_values);
    const std::vector<Format::Op> kinds = data_kinds(f);
    std::vector<std::string> owned;  // NUL-terminated copies for strtoll/strtod
    owned.reserve(words.size());
    for (std::string_view w : words) owned.emplace_back(w);
    std::vector<kestrel::core::Fmt_Value> values;
    for (std::size_t i = 0; i < owned.size(); ++i) {
        const char* s = owned[i].c_str();
        char* end = nullptr;
        const Format::Op kind = kinds.empty() ? Format::Op::General : kinds[i % kinds.size()];
        switch (kind) {
        case Format::Op::Int: values.emplace_back(std::strtoll(s, nullptr, 10)); break;
        case Format::Op::Fixed: case Format::Op::Exp: values.emplace_back(std::strtod(s, nullptr)); break;
        case Format::Op::Text: values.emplace_back(std::string_view(owned[i])); break;
        default: {  // G takes any kind: an integer, a real or a text
            const long long n = std::strtoll(s, &end, 10);
            if (end != s && *end == '\0') { values.emplace_back(n); break; }
            const double x = std::strtod(s, &end);
            if (end != s && *end == '\0') { values.emplace_back(x); break; }
            values.emplace_back(std::string_view(owned[i]));
        }
        }
    }
    std::vector<std::string> records;
    std::string error;
    kestrel::core::format_write(f, values, records, &error);
}

void read_record(const Format& f, std::string_view record) {
    const std::vector<Format::Op> kinds = data_kinds(f);
    std::array<int, max_values> ints{};
    std::array<long long, max_values> longs{};
    std::array<float, max_values> floats{};
    std::array<double, max_values> doubles{};
    std::array<std::string, max_values> texts;
    std::vector<kestrel::core::Fmt_Target> targets;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        switch (kinds[i]) {
        case Format::Op::Int:
            if (i % 2 == 0) targets.emplace_back(&ints[i]); else targets.emplace_back(&longs[i]);
            break;
        case Format::Op::Fixed: case Format::Op::Exp:
            if (i % 2 == 0) targets.emplace_back(&doubles[i]); else targets.emplace_back(&floats[i]);
            break;
        case Format::Op::Text:
            texts[i].assign(1 + i % 12, ' ');  // declared lengths 1..12
            targets.emplace_back(&texts[i]);
            break;
        default:
            targets.emplace_back(&doubles[i]);
        }
    }
    (void)kestrel::core::format_read(record, f, targets);  // the status is no concern here
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = kestrel::fuzz::as_text(data, size, 4096);
    const std::string_view text = kestrel::fuzz::take_line(input);
    // KESTREL_FUZZ_FORMAT_CLOSED set: texts that do not end in ')' are skipped,
    // so that a campaign gets past faults of unclosed texts to the writer and
    // the reader.
    static const bool closed_only = std::getenv("KESTREL_FUZZ_FORMAT_CLOSED") != nullptr;
    if (closed_only) {
        const std::size_t last = text.find_last_not_of(' ');
        if (last == std::string_view::npos || text[last] != ')') return 0;
    }
    const Format f(text);
    if (input.empty()) return 0;
    const std::string_view mode = kestrel::fuzz::take_line(input);
    if (mode == "W") write_values(f, input);
    else if (mode == "R") read_record(f, input);
    return 0;
}
