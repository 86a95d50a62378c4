// SPDX-License-Identifier: GPL-3.0-or-later
// Format texts: the parser (into a flat list of items with bracketed groups)
// and the interpreter behind format_write and format_read, with repeat
// counts, groups and reversion as the gfortran run time applies them.
#include <algorithm>
#include <limits>
#include <string>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/format_places.hpp"

namespace kestrel::core {

using Op = Format::Op;
using Item = Format::Item;

namespace {

// Recursive descent over s_ with i_ as the one cursor: list() reads items up to a closing
// parenthesis, item() reads one descriptor and calls list() again for a group. Items go straight
// into the caller's vector, so after a failure it holds the part read before the fault. A false
// return means that msg_ and column are already set.
class Parser {
public:
    Parser(std::string_view text, std::vector<Item>& items) : s_(text), items_(items) {}

    // Returns an empty message on success, else the message and its column.
    std::string parse(std::size_t& column) {
        skip();
        if (at_end() || s_[i_] != '(') return fail("missing initial left parenthesis", column);
        ++i_;
        if (!list(0, column)) return msg_;
        skip();
        if (!at_end()) return fail("text after the closing parenthesis", column);
        return {};
    }

private:
    std::string_view s_;
    std::vector<Item>& items_;
    std::size_t i_ = 0;
    std::string msg_;

    bool at_end() const { return i_ >= s_.size(); }
    void skip() {
        while (i_ < s_.size() && s_[i_] == ' ') ++i_;
    }
    // Blanks are skipped first, so after a call s_[i_] is the very character that was peeked,
    // unless the text has ended. item() relies on this when it looks at s_[i_] directly. The upper
    // case makes "i5" read as "I5".
    char peek() {
        skip();
        return at_end() ? '\0' : upper_char(s_[i_]);
    }
    std::string fail(std::string_view what, std::size_t& column) {
        // The column is 1-based and taken from the cursor, so a caller that wants to point at the
        // start of something moves i_ back before it reports.
        column = i_ + 1;
        msg_.assign(what);
        return msg_;
    }
    bool error(std::string_view what, std::size_t& column) {
        fail(what, column);
        return false;
    }

    // An unsigned number (blanks between its digits are ignored); -1 if none,
    // -2 if it exceeds the limit.
    int number() {
        skip();
        if (at_end() || !is_digit(s_[i_])) return -1;
        long long v = 0;
        while (!at_end() && (is_digit(s_[i_]) || s_[i_] == ' ')) {
            // Growth stops once v has passed the limit, which keeps a long run of digits from
            // overflowing. The loop still consumes the remaining digits, and v stays above the
            // limit, so the result is -2.
            if (s_[i_] != ' ' && v <= Format::max_count) v = v * 10 + (s_[i_] - '0');
            ++i_;
        }
        return v > Format::max_count ? -2 : static_cast<int>(v);
    }

    // Turns the two negative results of number() into messages. With required_positive unset a
    // zero passes, as in I0 or 0P; with it set, zero gets the same message as a missing number.
    bool get_number(int& v, bool required_positive, std::string_view what, std::size_t& column) {
        skip();
        std::size_t at = i_;
        v = number();
        if (v == -2 || (v == 0 && required_positive)) i_ = at;  // point at the number
        if (v == -2) return error("number too large", column);
        if (v < 0 || (required_positive && v == 0)) return error(what, column);
        return true;
    }

    // The list of items up to and including the closing parenthesis.
    bool list(int depth, std::size_t& column) {
        // Commas are optional between items, so "(I5 F6.2)" parses, but a comma must stand between
        // two items: "(,I5)", "(I5,,I5)" and "(I5,)" are all refused. "()" is accepted here at the
        // top level; item() refuses it for a nested group.
        bool first = true;
        bool after_comma = false;
        for (;;) {
            char c = peek();
            if (c == '\0') return error("missing right parenthesis", column);
            if (c == ')') {
                if (after_comma) return error("descriptor expected", column);
                ++i_;
                return true;
            }
            if (c == ',') {
                if (first || after_comma) return error("descriptor expected", column);
                ++i_;
                after_comma = true;
                continue;
            }
            if (!item(depth, column)) return false;
            first = false;
            after_comma = false;
        }
    }

    bool item(int depth, std::size_t& column) {
        std::size_t start = i_;
        // -1 stands for "no count given", which differs from an explicit 0: P needs a number but
        // takes 0, while other descriptors refuse 0 and read a missing count as 1.
        int repeat = -1;
        bool negative = false;
        if (peek() == '-' || peek() == '+') {  // only a scale factor may be signed
            negative = s_[i_] == '-';
            ++i_;
            if (peek() == '\0' || !is_digit(s_[i_])) return error("digit expected", column);
        }
        if (is_digit(peek())) {
            if (!get_number(repeat, false, "number expected", column)) return false;
        }
        char c = peek();
        if (negative && c != 'P') {
            i_ = start;
            skip();
            return error("a sign is allowed only before P", column);
        }
        // P is handled before the zero check because 0P is valid. It returns without asking for a
        // comma, so in "1P3E12.4" the next turn of list() reads 3E12.4 as an item of its own.
        if (c == 'P') {
            if (repeat < 0) return error("scale factor required before P", column);
            ++i_;
            Item it;
            it.op = Op::Scale;
            // The number before P is a value and not a repeat count: "-2P" stores w = -2.
            it.w = negative ? -repeat : repeat;
            items_.push_back(it);
            return true;
        }
        if (repeat == 0) {
            i_ = start;
            skip();
            return error("zero repeat count", column);
        }
        int r = repeat < 0 ? 1 : repeat;
        if (c == '(') {
            // At most max_depth - 1 nested groups can be open at once, and run() sizes its stack
            // from the same constant. Raising one without the other would let the walk write past
            // its stack.
            if (depth + 1 >= Format::max_depth) return error("groups nested too deeply", column);
            ++i_;
            // The index is kept instead of a reference, because the nested list() appends to the
            // vector and may move its elements.
            std::size_t open = items_.size();
            Item it;
            it.op = Op::Group_Open;
            it.repeat = r;
            items_.push_back(it);
            if (peek() == ')') return error("empty group", column);
            if (!list(depth + 1, column)) return false;
            Item close;
            close.op = Op::Group_Close;
            close.jump = static_cast<int>(open);
            // The two brackets hold each other's index. For "(2(I3))" the items are open, I3,
            // close, so the open item gets jump 2 and the close item jump 0.
            items_[open].jump = static_cast<int>(items_.size());
            items_.push_back(close);
            return true;
        }
        if (c == '/') {
            ++i_;
            Item it;
            it.op = Op::Slash;
            it.repeat = r;
            items_.push_back(it);
            return true;
        }
        if (c == '\'' || c == '"') {
            if (repeat > 0) return error("repeat count before a literal", column);
            return literal(column);
        }
        if (c == ':' || c == 'T' || c == 'S' || c == 'B') {
            if (repeat > 0) return error("repeat count before a descriptor that takes none", column);
        }
        // At the end peek() gives '\0' without a character behind it. Stopping here keeps the
        // default case below from indexing past the text, for example with "(3".
        if (at_end()) return error("missing right parenthesis", column);  // the text ends after a count
        ++i_;
        Item it;
        it.repeat = r;
        switch (c) {
        case 'I':
            it.op = Op::Int;
            if (!get_number(it.w, false, "width required", column)) return false;
            if (peek() == '.') {
                ++i_;
                if (!get_number(it.m, false, "minimum digit count required", column)) return false;
                // A width of 0 sets no upper bound on the digits, so I0.5 is accepted while I5.7
                // is refused.
                if (it.w > 0 && it.m > it.w) return error("minimum digit count exceeds the width", column);
            }
            break;
        case 'F':
        case 'E':
        case 'G':
            it.op = c == 'F' ? Op::Fixed : c == 'E' ? Op::Exp : Op::General;
            // G needs a positive width, whereas F and E also accept 0, as in F0.3.
            if (!get_number(it.w, c == 'G', "positive width required", column)) return false;
            if (peek() != '.') return error("period required", column);
            ++i_;
            if (!get_number(it.d, false, "digit count required", column)) return false;
            // F takes no exponent part. As commas are optional, the E in "(F8.3E12.4)" starts the
            // next descriptor instead.
            if (c != 'F' && peek() == 'E') {
                ++i_;
                if (!get_number(it.e, true, "positive exponent width required", column)) return false;
            }
            break;
        case 'A':
            it.op = Op::Text;
            // The width is optional for A. Without one, w keeps the default of Item, and the
            // reader takes a negative w to mean the length of the target.
            if (is_digit(peek())) {
                if (!get_number(it.w, true, "positive width required", column)) return false;
            }
            break;
        case 'X':
            // nX; a bare X counts 1.
            it.op = Op::Tab_Right;
            // The count becomes the distance: 3X is one move of 3 columns with repeat 1, not three
            // moves, and so shares its item form with TR3.
            it.w = repeat < 0 ? 1 : repeat;
            it.repeat = 1;
            break;
        case 'T': {
            char n = peek();
            it.op = Op::Tab;
            if (n == 'L' || n == 'R') {
                ++i_;
                it.op = n == 'L' ? Op::Tab_Left : Op::Tab_Right;
            }
            if (!get_number(it.w, true, "positive position required", column)) return false;
            break;
        }
        case ':':
            it.op = Op::Colon;
            break;
        case 'S':
            // S and SS give the same item; SP alone turns the plus sign on.
            it.op = Op::Sign_Default;
            if (peek() == 'P') {
                ++i_;
                it.op = Op::Sign_Plus;
            } else if (peek() == 'S') {
                ++i_;
            }
            break;
        case 'B':
            // BN is the default blank mode; BZ is not supported.
            if (peek() != 'N') return error("only BN is supported", column);
            // BN is consumed without adding an item, since it asks for what already applies.
            ++i_;
            return true;
        default:
            // Steps back over the increment made before the switch, so that both the message and
            // the column name the offending character.
            --i_;
            skip();
            return error(std::string("unexpected character '") + s_[i_] + "'", column);
        }
        items_.push_back(it);
        return true;
    }

    // Reads the characters directly and not through peek(), so blanks and letter case survive. A
    // doubled quote stands for one: 'it''s' gives it's. An unterminated literal is reported at its
    // opening quote, not at the end of the text.
    bool literal(std::size_t& column) {
        char q = s_[i_];
        std::size_t start = i_;
        ++i_;
        Item it;
            it.op = Op::Literal;
        for (;;) {
            if (at_end()) {
                i_ = start;
                return error("unterminated literal", column);
            }
            char c = s_[i_++];
            if (c == q) {
                if (!at_end() && s_[i_] == q) {
                    it.literal += q;
                    ++i_;
                    continue;
                }
                break;
            }
            it.literal += c;
        }
        items_.push_back(std::move(it));
        return true;
    }
};

// Depends on the order of the enumeration: the descriptors that take a value come first and Text
// is the last of them. An operation inserted before Text would count as data here.
bool is_data(Op op) { return op <= Op::Text; }

}  // namespace

void Format::fail(std::size_t column, std::string_view what) {
    error_ = "Format error at column " + std::to_string(column) + ": " + std::string(what);
    // Drops the items read before the fault, so an invalid format never holds half a list.
    items_.clear();
}

Format::Format(std::string_view text) : text_(text) {
    Parser p(text, items_);
    std::size_t column = 0;
    std::string msg = p.parse(column);
    if (!msg.empty()) {
        fail(column, msg);
        return;
    }
    // Reversion resumes at the last group opened at the top level.
    int depth = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        Op op = items_[i].op;
        // The depth is raised for group openings alone, because the operation is tested first. For
        // "(I3, 2(F6.2), (A, I2))" the top-level groups open at items 1 and 4, and reversion_ ends
        // as 4. It points at the opening bracket itself, so the group's repeat count applies again
        // on every reversion.
        if (op == Op::Group_Open && depth++ == 0) reversion_ = i;
        if (op == Op::Group_Close) --depth;
        if (is_data(op)) has_data_ = true;
    }
    // The part after the reversion point needs its own flag: "(I3, (1X))" has a data descriptor,
    // yet none that reversion could reach for a second value.
    for (std::size_t i = reversion_; i < items_.size(); ++i)
        if (is_data(items_[i].op)) reversion_has_data_ = true;
}

namespace {

// These tell how the walk itself ended and are separate from the status set by the context. A walk
// that a context stopped also returns run_ok, so callers have to look at both.
constexpr int run_ok = 0;
constexpr int run_no_data = 1;  // values left but no data descriptor to take them
constexpr int run_loops = 2;    // too many steps without a transfer
// Counts are multiplied by nesting, so a short format without data can ask for billions of steps.
// This bound ends such a walk after about 16.7 million.
constexpr long long idle_limit = 1 << 24;

// Walks the format for n values. Ctx supplies data(item, k), control(item)
// and new_record(), each returning 0 to go on or a status that stops the walk.
template <class Ctx>
int run(const Format& f, std::size_t n, Ctx& ctx, int& status) {
    // One open group: the index of its opening item and the passes left, the current one included.
    // With 2(...) left starts at 2, drops to 1 at the first close, which jumps back, and to 0 at
    // the second, which leaves the group.
    struct Frame {
        std::size_t open;
        int left;
    };
    Frame stack[Format::max_depth + 1];
    int top = 0;
    const auto& items = f.items();
    std::size_t pc = 0, k = 0;
    long long idle = 0;
    status = 0;
    for (;;) {
        if (pc == items.size()) {
            // This test comes before the new record, so a format that ends together with the
            // values does not add an empty record.
            if (k == n) return run_ok;
            if (!f.reversion_has_data()) return run_no_data;
            // Reversion starts a new record and then goes back. The scale factor and sign mode
            // live in the context and are not reset, so they carry over into the next pass.
            if ((status = ctx.new_record()) != 0) return run_ok;
            pc = f.reversion_point();
            top = 0;
            continue;
        }
        if (++idle > idle_limit) return run_loops;
        const Item& it = items[pc];
        switch (it.op) {
        case Op::Group_Open:
            // Each entry pushes a fresh frame, so an inner group gets its full count again on
            // every pass of the outer one.
            stack[top++] = Frame{pc, it.repeat};
            ++pc;
            break;
        case Op::Group_Close:
            if (top > 0 && --stack[top - 1].left > 0) {
                pc = stack[top - 1].open + 1;
            } else {
                if (top > 0) --top;
                ++pc;
            }
            break;
        case Op::Int:
        case Op::Fixed:
        case Op::Exp:
        case Op::General:
        case Op::Text:
            for (int r = 0; r < it.repeat; ++r) {
                // The walk ends at the first data descriptor that finds no value, even in the
                // middle of a repeat: 5I3 with two values handles two fields. Literals and moves
                // before that point are still carried out, so "(I3, ' m')" writes its unit after
                // the last value.
                if (k == n) return run_ok;
                if ((status = ctx.data(it, k++)) != 0) return run_ok;
            }
            // A transfer restarts the count, so long output with many values never meets the idle
            // limit; its size is bounded by the context.
            idle = 0;
            ++pc;
            break;
        case Op::Colon:
            // Ends the walk early when no values are left: "(3(I2, :, ','))" with three values
            // leaves no comma after the third.
            if (k == n) return run_ok;
            ++pc;
            break;
        case Op::Slash:
            // Each record step counts as a step without a transfer.
            for (int r = 0; r < it.repeat; ++r) {
                if (++idle > idle_limit) return run_loops;
                if ((status = ctx.new_record()) != 0) return run_ok;
            }
            ++pc;
            break;
        default:
            if ((status = ctx.control(it)) != 0) return run_ok;
            ++pc;
            break;
        }
    }
}

constexpr std::size_t max_record = 1 << 20;
// The records of one write: a format of nested repeats of "/" alone makes
// records without characters, which the character bound below would let
// grow to tens of millions. The writers of the suite write a line or a
// block of lines per call.
constexpr std::size_t max_records = 1 << 16;
// All records of one write together, one character counted for each record's end.
constexpr std::size_t max_output = 1 << 26;
// The statuses of Writer. They must differ from 0, which tells run() to go on, and each needs its
// own message in write_records.
constexpr int status_kind = 1;
constexpr int status_too_long = 2;
constexpr int status_output = 3;
constexpr int status_scale = 4;
constexpr int status_records = 5;

// The indexes follow the order of the alternatives in Fmt_Value: integer, real, text. Writer tests
// the same numbers.
const char* kind_name(const Fmt_Value& v) {
    return v.index() == 0 ? "INTEGER" : v.index() == 1 ? "REAL" : "CHARACTER";
}

// The context of run() for output. rec is the record in progress and pos the 0-based column for
// the next field, which tabs may place inside or beyond rec. Finished records move to the caller's
// vector; the last one is left in rec for write_records to take.
struct Writer {
    std::span<const Fmt_Value> values;
    std::vector<std::string>& records;
    std::string rec;
    std::string tmp;
    std::size_t pos = 0;
    std::size_t done = 0;  // characters of the finished records and their ends
    int scale = 0;
    bool plus = false;
    std::size_t bad_item = 0;
    const char* expected = "";
    std::size_t* first_unfit = nullptr;  // asked for: the first number that does not fit
    std::vector<Fmt_Field_Place>* places = nullptr;  // asked for: where each number goes

    // Records the number of item k when it does not fit the field it met.
    void check_fit(const Item& it, std::size_t k) {
        // values.size() means "none found yet". Once an index is stored the test fails, so later
        // misfits do not replace the first.
        if (first_unfit == nullptr || *first_unfit != values.size()) return;
        const Fmt_Value& v = values[k];
        if (v.index() == 2) return;
        Number_Field field;
        switch (it.op) {
        case Op::Int: field = Number_Field::I(it.w, it.m); break;
        case Op::Fixed: field = Number_Field::F(it.w, it.d); break;
        case Op::Exp: field = Number_Field::E(it.w, it.d, it.e); break;
        default: field = Number_Field::G(it.w, it.d, it.e); break;
        }
        // Uses the scale and sign mode in force at this item, which is why the test runs during
        // the walk and not afterwards.
        if (!fits_field(v, field, scale, plus)) *first_unfit = k;
    }

    // Places one field at pos, where put appends its characters to the string it is given. At or
    // beyond the end of rec the gap is filled with blanks first, so a trailing tab that no field
    // follows adds nothing. Inside rec the field is built in tmp and laid over the old characters:
    // "abcdef" at pos 4 with "XYZ" becomes "abcdXYZ".
    template <class F>
    int emit(F&& put) {
        // Tested before the padding, because Op::Tab sets pos without a bound of its own and the
        // gap would otherwise be allocated first.
        if (pos > max_record) return status_too_long;
        if (pos >= rec.size()) {
            if (pos > rec.size()) rec.append(pos - rec.size(), ' ');
            put(rec);
            pos = rec.size();
        } else {
            tmp.clear();
            put(tmp);
            // Replaces no more characters than rec still has after pos; the rest of the field
            // lengthens the record.
            std::size_t over = std::min(tmp.size(), rec.size() - pos);
            rec.replace(pos, over, tmp);
            pos += tmp.size();
        }
        if (rec.size() > max_record) return status_too_long;
        return done + rec.size() > max_output ? status_output : 0;
    }

    int mismatch(std::size_t k, const char* want) {
        bad_item = k;
        expected = want;
        return status_kind;
    }

    int data(const Item& it, std::size_t k) {
        // Taken before the field is written, since writing moves pos. records.size() is the index
        // the record in progress will get.
        if (places && it.op != Op::Text && values[k].index() != 2) places->push_back({records.size(), pos});
        const int st = put_data(it, k);
        if (st == 0) check_fit(it, k);
        return st;
    }

    int put_data(const Item& it, std::size_t k) {
        const Fmt_Value& v = values[k];
        switch (it.op) {
        case Op::Int:
            if (v.index() != 0) return mismatch(k, "INTEGER");
            return emit([&](std::string& o) { fmt_detail::put_int(o, std::get<0>(v), it.w, it.m, plus); });
        case Op::Fixed:
        case Op::Exp:
        case Op::General:
            if (it.op == Op::General && v.index() == 0)
                return emit([&](std::string& o) { fmt_detail::put_int(o, std::get<0>(v), it.w, -1, plus); });
            if (it.op == Op::General && v.index() == 2)
                return emit([&](std::string& o) { put_text(o, std::get<2>(v), it.w); });
            if (v.index() != 1) return mismatch(k, "REAL");
            {
                // The result of the conversion comes out through this captured flag, as emit()
                // reports sizes alone. A scale factor out of range takes precedence over a size
                // status.
                bool in_range = true;
                int st = emit([&](std::string& o) {
                    double x = std::get<1>(v);
                    if (it.op == Op::Fixed) fmt_detail::put_fixed(o, x, it.w, it.d, scale, plus);
                    else if (it.op == Op::Exp) in_range = fmt_detail::put_exp(o, x, it.w, it.d, it.e, scale, plus);
                    else in_range = fmt_detail::put_general(o, x, it.w, it.d, it.e, scale, plus);
                });
                return in_range ? st : status_scale;
            }
        default:
            if (v.index() != 2) return mismatch(k, "CHARACTER");
            return emit([&](std::string& o) { put_text(o, std::get<2>(v), it.w); });
        }
    }

    int control(const Item& it) {
        switch (it.op) {
        case Op::Literal:
            return emit([&](std::string& o) { o += it.literal; });
        case Op::Tab:
            // T counts columns from 1 and pos from 0. The parser demands a positive position, so
            // the subtraction cannot wrap.
            pos = static_cast<std::size_t>(it.w - 1);
            return 0;
        case Op::Tab_Left:
            // Moving left stops at the first column; an unsigned subtraction would wrap to a huge
            // position. TL10 at pos 4 gives 0.
            pos = pos > static_cast<std::size_t>(it.w) ? pos - static_cast<std::size_t>(it.w) : 0;
            return 0;
        case Op::Tab_Right:
            pos += static_cast<std::size_t>(it.w);
            return pos > max_record ? status_too_long : 0;
        case Op::Scale:
            scale = it.w;
            return 0;
        case Op::Sign_Plus:
            plus = true;
            return 0;
        case Op::Sign_Default:
            plus = false;
            return 0;
        default:
            return 0;
        }
    }

    int new_record() {
        // The record in progress is kept by format_write as the last one.
        if (records.size() + 1 >= max_records) return status_records;
        // The length is added before the move, which leaves rec with unspecified contents; the
        // clear() below makes it a usable empty string again.
        done += rec.size() + 1;
        records.push_back(std::move(rec));
        rec.clear();
        pos = 0;
        return done > max_output ? status_output : 0;
    }
};

}  // namespace

namespace {

// The common body of both write functions. places, error and first_unfit may be null when not
// wanted; the others are reset before the format is checked, so no result of an earlier call
// survives a failure.
bool write_records(const Format& f, std::span<const Fmt_Value> values, std::vector<std::string>& records,
                   std::vector<Fmt_Field_Place>* places, std::string* error, std::size_t* first_unfit) {
    records.clear();
    if (places) places->clear();
    if (first_unfit) *first_unfit = values.size();
    if (!f.valid()) {
        if (error) *error = f.error();
        return false;
    }
    // Initialised by position: the order of the first four members of Writer matters here.
    Writer w{values, records, {}, {}};
    w.first_unfit = first_unfit;
    w.places = places;
    int status = 0;
    int r = run(f, values.size(), w, status);
    // Done on failure too, so the caller sees the output up to the fault. On success it means that
    // at least one record exists, an empty one for "()".
    records.push_back(std::move(w.rec));
    std::string msg;
    if (r == run_no_data) {
        msg = "Insufficient data descriptors in format after reversion";
    } else if (r == run_loops) {
        msg = "Format repeats without transferring data";
    } else if (status == status_kind) {
        msg = std::string("Expected ") + w.expected + " for item " + std::to_string(w.bad_item + 1) +
              " in formatted transfer, got " + kind_name(values[w.bad_item]);
    } else if (status == status_too_long) {
        msg = "Record longer than " + std::to_string(max_record) + " characters";
    } else if (status == status_output) {
        msg = "Output longer than " + std::to_string(max_output) + " characters";
    } else if (status == status_records) {
        msg = "More than " + std::to_string(max_records) + " records in one write";
    } else if (status == status_scale) {
        msg = "Scale factor out of range in format specifier 'E' or 'D'";
    }
    // An empty message is the sign of success. A new status without a branch above would therefore
    // be reported as a complete write.
    if (msg.empty()) {
        if (error) error->clear();
        return true;
    }
    if (error) *error = msg;
    return false;
}

}  // namespace

bool format_write(const Format& f, std::span<const Fmt_Value> values, std::vector<std::string>& records,
                  std::string* error, std::size_t* first_unfit) {
    return write_records(f, values, records, nullptr, error, first_unfit);
}

// The places follow the order of the numbers written. Character values get no entry, so an index
// into numbers is not always an index into values.
bool format_write_placed(const Format& f, std::span<const Fmt_Value> values, std::vector<std::string>& records,
                         std::vector<Fmt_Field_Place>& numbers, std::string* error, std::size_t* first_unfit) {
    return write_records(f, values, records, &numbers, error, first_unfit);
}

namespace {

// The context of run() for input, over a single record. A target is written when its own field has
// converted, so on a later failure the earlier targets keep their new values.
struct Reader {
    std::string_view rec;
    std::span<const Fmt_Target> targets;
    std::size_t pos = 0;
    int scale = 0;
    bool past_end = false;
    std::size_t text_end = 0;  // the record's length without its trailing blanks
    std::size_t reached = 0;   // targets from the first whose fields begin before text_end

    // The next w columns of the record; the part past its end reads as blanks.
    std::string_view field(std::size_t w) {
        // substr throws for a start beyond the end, hence the test, and cuts a field that is too
        // long. pos still advances by the full width: I5 on the record "12" yields "12" and leaves
        // pos at 5.
        std::string_view f = pos < rec.size() ? rec.substr(pos, w) : std::string_view();
        pos += w;
        return f;
    }

    int data(const Item& it, std::size_t k) {
        if (past_end) return fmt_status_end;
        // Counts an unbroken run from the first target: once one begins at or after text_end, no
        // later one can match k. For "12 34" under 3I3 the fields begin at 0, 3 and 6 with
        // text_end 5, so reached becomes 2.
        if (reached == k && pos < text_end) ++reached;
        const Fmt_Target& t = targets[k];
        if (it.op == Op::Text || (it.op == Op::General && t.index() == 4)) {
            auto* sp = std::get_if<std::string*>(&t);
            if (!sp) return fmt_status_format;
            std::string& s = **sp;
            std::size_t len = s.size();
            // The target's current size is its fixed length, so the caller sizes the string
            // beforehand. A without a width reads that many columns.
            std::size_t w = it.w < 0 ? len : static_cast<std::size_t>(it.w);
            // A field that runs past the end of the record is cut there, and
            // the Aw rule applies to the columns the record has.
            std::string_view f = field(w);
            if (f.size() >= len) {
                // The rightmost len columns.
                for (std::size_t i = 0; i < len; ++i) s[i] = f[f.size() - len + i];
            } else {
                assign_fixed(s, f);
            }
            return 0;
        }
        if (t.index() == 4) return fmt_status_format;
        std::size_t w = static_cast<std::size_t>(it.w);
        // G reads by the kind of the target, so an integer target makes it act as I.
        if (it.op == Op::Int || (it.op == Op::General && t.index() <= 1)) {
            long long v = 0;
            if (auto* p = std::get_if<int*>(&t)) {
                // The limits are those of the target's type, so a number too large for int is
                // reported instead of being cut by the cast below.
                int st = fmt_detail::read_int(field(w), std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max(), v);
                if (st == 0) **p = static_cast<int>(v);
                return st;
            }
            if (auto* p = std::get_if<long long*>(&t)) {
                int st = fmt_detail::read_int(field(w), std::numeric_limits<long long>::min(),
                                              std::numeric_limits<long long>::max(), v);
                if (st == 0) **p = v;
                return st;
            }
            return fmt_status_format;
        }
        if (auto* p = std::get_if<float*>(&t)) {
            float v = 0;
            // d places an implied point in a field that has none: "12345" under F5.2 reads as
            // 123.45, and with a scale factor of 1 in force as 12.345.
            int st = fmt_detail::read_real(field(w), it.d, scale, v);
            if (st == 0) **p = v;
            return st;
        }
        if (auto* p = std::get_if<double*>(&t)) {
            double v = 0;
            int st = fmt_detail::read_real(field(w), it.d, scale, v);
            if (st == 0) **p = v;
            return st;
        }
        // Reached when F or E meets an integer target.
        return fmt_status_format;
    }

    int control(const Item& it) {
        switch (it.op) {
        case Op::Literal:
            return fmt_status_format;
        case Op::Tab:
            // Moving back lets the same columns be read again by a later descriptor.
            pos = static_cast<std::size_t>(it.w - 1);
            return 0;
        case Op::Tab_Left:
            pos = pos > static_cast<std::size_t>(it.w) ? pos - static_cast<std::size_t>(it.w) : 0;
            return 0;
        case Op::Tab_Right:
            pos += static_cast<std::size_t>(it.w);
            // Columns past the record read as blanks, so a far move is no error on input; pos is
            // merely held at the bound that Writer reports as a status.
            if (pos > max_record) pos = max_record;
            return 0;
        case Op::Scale:
            scale = it.w;
            return 0;
        default:
            return 0;
        }
    }

    // The next record is taken lazily, as the run time does: a "/" after the
    // last target is harmless, a read from it is the end of the file.
    int new_record() {
        // Reversion comes through here as well: "(2I3)" with three targets fills two and ends with
        // fmt_status_end at the third.
        past_end = true;
        return 0;
    }
};

}  // namespace

int format_read(std::string_view record, const Format& f, std::span<const Fmt_Target> targets) {
    std::size_t reached = 0;
    return format_read(record, f, targets, reached);
}

int format_read(std::string_view record, const Format& f, std::span<const Fmt_Target> targets,
                std::size_t& reached) {
    reached = 0;
    if (!f.valid()) return fmt_status_format;
    // A blank record gives npos, and text_end becomes 0, so no target counts as reached.
    const std::size_t last = record.find_last_not_of(' ');
    Reader rd{record, targets, 0, 0, false, last == std::string_view::npos ? 0 : last + 1, 0};
    int status = 0;
    int r = run(f, targets.size(), rd, status);
    // Set before the results are examined, so the caller gets the count on a failed read too.
    reached = rd.reached;
    // Both ways in which the walk itself can fail are faults of the format and share one status; a
    // status from the context is passed on unchanged.
    if (r != run_ok) return fmt_status_format;
    return status;
}

}  // namespace kestrel::core
