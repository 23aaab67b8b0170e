/*
 * Parses JSON strictly and hands it on as events. StrictParser walks the input by recursive
 * descent and calls a JsonEvents receiver; RecordReader stores the values of one flat object or
 * array into the caller's slots, while ValueChecker accepts everything and so leaves only the
 * grammar check. A false from either side travels up through all the calls and ends the parse. The
 * tree-building read runs the strict check first and only then calls the nlohmann library.
 */
#include "common/json_read.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "common/hex_digit.h"
#include "common/utf8.h"

namespace morv {
namespace {

// What one parse reports to its reader. Strings arrive decoded, numbers as their
// text in the input. A false return stops the parse and fails the read.
class JsonEvents {
public:
    // True for an object, false for an array. Each begin is matched by an end unless the parse
    // fails, and in an object a key comes before each value.
    virtual bool begin(bool object) = 0;
    virtual bool end() = 0;
    virtual bool key(std::string_view name) = 0;
    // The view points into the parser's buffer, which the next string overwrites, so a receiver
    // must copy what it wants to keep.
    virtual bool text(std::string_view value) = 0;
    virtual bool number(std::string_view literal) = 0;
    virtual bool word() = 0;  // true, false or null

protected:
    // Protected and not virtual: receivers live on the stack and cannot be deleted through this
    // interface.
    ~JsonEvents() = default;
};

bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Shorter forms are tried first, so each code point gets its shortest encoding: U+20AC falls in
// the third branch and gives E2 82 AC. The caller has already ruled out lone surrogates.
void append_utf8(SecretString& out, char32_t code_point) {
    char bytes[4];
    std::size_t length = 0;
    if (code_point < 0x80) {
        bytes[length++] = static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        bytes[length++] = static_cast<char>(0xC0 | (code_point >> 6));
        bytes[length++] = static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        bytes[length++] = static_cast<char>(0xE0 | (code_point >> 12));
        bytes[length++] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        bytes[length++] = static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        bytes[length++] = static_cast<char>(0xF0 | (code_point >> 18));
        bytes[length++] = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        bytes[length++] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        bytes[length++] = static_cast<char>(0x80 | (code_point & 0x3F));
    }
    out.append(std::string_view(bytes, length));
}

// A number that a double cannot hold: one whose magnitude is too large, not one
// too close to zero (that one reads as zero). `literal` is well-formed JSON.
bool beyond_double(std::string_view literal) {
    double value = 0;
    // from_chars gives this same error for numbers too large and too close to zero; the rest of
    // the function tells the two apart.
    if (std::from_chars(literal.data(), literal.data() + literal.size(), value).ec != std::errc::result_out_of_range) {
        return false;
    }
    // The decimal exponent of the first significant digit decides: out of range
    // with a positive one is too large.
    const std::size_t exponent_at = literal.find_first_of("eE");
    const std::string_view digits = literal.substr(0, exponent_at);
    const std::size_t point = std::min(digits.find('.'), digits.size());
    const std::size_t first = digits.find_first_of("123456789");
    if (first == std::string_view::npos) return false;
    // Counts how far the first nonzero digit stands before the point, or after it as a negative: 3
    // for "123.4", -2 for "0.05". With the exponent added, "1e400" gives 401 and is too large,
    // while "0.05e-400" gives -402 and is not. A leading minus shifts both positions alike.
    const long long scale = first < point ? static_cast<long long>(point - first) : -static_cast<long long>(first - point);
    if (exponent_at == std::string_view::npos) return scale > 0;
    std::string_view exponent = literal.substr(exponent_at + 1);
    const bool negative = exponent.front() == '-';
    if (exponent.front() == '-' || exponent.front() == '+') exponent.remove_prefix(1);
    long long magnitude = 0;
    // The cap keeps a very long exponent from overflowing; its digits are only known to be digits
    // because the grammar was checked before.
    for (char c : exponent) magnitude = std::min(magnitude * 10 + (c - '0'), 1'000'000'000LL);
    return (negative ? scale - magnitude : scale + magnitude) > 0;
}

// Reads exactly one JSON value followed only by white space (RFC 8259, nothing
// more: no comments, no byte-order mark, no other white space), reporting it to
// `events`. Decoded strings pass through one buffer of wiped storage.
class StrictParser {
public:
    // Keeps a view and a reference, so both arguments must outlive the parser. The cursor and
    // depth are not reset, so one object serves one parse.
    StrictParser(std::string_view input, JsonEvents& events) : input_(input), events_(events) {}

    bool parse() {
        skip_white_space();
        if (!value()) return false;
        skip_white_space();
        // Anything left over fails the read, as the second number in "1 2" does.
        return at_ == input_.size();
    }

private:
    bool at_end() const { return at_ == input_.size(); }
    char peek() const { return input_[at_]; }

    // Moves the cursor only on a match, so a failed call can be used to test for an optional
    // character.
    bool take(char expected) {
        if (at_end() || peek() != expected) return false;
        ++at_;
        return true;
    }

    void skip_white_space() {
        while (!at_end() && is_white_space(peek())) ++at_;
    }

    // Expects white space to be skipped already. Any other first character goes to number(), which
    // refuses it unless it is a digit or a minus sign.
    bool value() {
        if (at_end()) return false;
        switch (peek()) {
            case '{': return container(true);
            case '[': return container(false);
            case '"': return string() && events_.text(decoded_.view());
            case 't': return word("true");
            case 'f': return word("false");
            case 'n': return word("null");
            default: return number();
        }
    }

    bool word(std::string_view spelling) {
        if (!input_.substr(at_).starts_with(spelling)) return false;
        at_ += spelling.size();
        return events_.word();
    }

    bool container(bool object) {
        // Bounds the recursion between value() and container(), and with it the stack used by
        // nested input. The failing paths need not lower the count, since they end the parse.
        if (++depth_ > kJsonMaxDepth) return false;
        ++at_;
        if (!events_.begin(object)) return false;
        const char close = object ? '}' : ']';
        skip_white_space();
        if (!take(close)) {
            // A comma always leads to another member or value, so "[1,]" fails when value() meets
            // the bracket.
            do {
                skip_white_space();
                if (object && !member_name()) return false;
                if (!value()) return false;
                skip_white_space();
            } while (take(','));
            if (!take(close)) return false;
        }
        --depth_;
        return events_.end();
    }

    // A key, its colon and the white space after it.
    bool member_name() {
        // The key is reported before the value is read, because a string value would overwrite it
        // in the shared buffer.
        if (at_end() || peek() != '"' || !string() || !events_.key(decoded_.view())) return false;
        skip_white_space();
        if (!take(':')) return false;
        skip_white_space();
        return true;
    }

    bool digits() {
        const std::size_t begin = at_;
        while (!at_end() && is_digit(peek())) ++at_;
        return at_ > begin;
    }

    bool number() {
        const std::size_t begin = at_;
        take('-');
        // A leading zero must stand alone: "0.5" passes, "01" does not.
        if (take('0')) {
            if (!at_end() && is_digit(peek())) return false;
        } else if (!digits()) {
            return false;
        }
        if (take('.') && !digits()) return false;
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            ++at_;
            // At most one sign is taken; in "1e+-5" the minus then fails as a digit.
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        const std::string_view literal = input_.substr(begin, at_ - begin);
        return !beyond_double(literal) && events_.number(literal);
    }

    // The string at the cursor, decoded into `decoded_`.
    bool string() {
        decoded_.clear();
        ++at_;
        while (!at_end()) {
            const char c = peek();
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c == '\\') {
                if (!escape()) return false;
                continue;
            }
            // Control characters may appear in a string only as escapes.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            const auto code_point = decode_utf8_at(input_, at_);
            if (!code_point) return false;
            decoded_.append(input_.substr(at_, code_point->length));
            at_ += code_point->length;
        }
        return false;
    }

    std::optional<char32_t> hex_quad() {
        // The cursor never passes the end, so the subtraction cannot wrap.
        if (input_.size() - at_ < 4) return std::nullopt;
        char32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const auto digit = hex_digit_value(input_[at_++]);
            if (!digit) return std::nullopt;
            value = value << 4 | *digit;
        }
        return value;
    }

    bool escape() {
        ++at_;
        if (at_end()) return false;
        const char kind = input_[at_++];
        constexpr std::string_view kShort = "\"\\/bfnrt";
        constexpr std::string_view kMeaning = "\"\\/\b\f\n\r\t";
        // The two strings run in parallel: "n" is at index 5 of the first, and the line feed at
        // index 5 of the second.
        if (const std::size_t index = kShort.find(kind); index != std::string_view::npos) {
            decoded_.push_back(kMeaning[index]);
            return true;
        }
        if (kind != 'u') return false;
        auto unit = hex_quad();
        // A low surrogate is valid only as the second half of a pair.
        if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF)) return false;
        if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            if (!take('\\') || !take('u')) return false;
            const auto low = hex_quad();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200, which is
            // U+1F600.
            unit = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
        }
        append_utf8(decoded_, *unit);
        return true;
    }

    std::string_view input_;
    JsonEvents& events_;
    std::size_t at_ = 0;
    int depth_ = 0;
    SecretString decoded_;
};

// A plain unsigned decimal that fits in 64 bits: no sign, fraction or exponent.
std::optional<std::uint64_t> unsigned_integer(std::string_view literal) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
    // Conversion stops at the first character that is not a digit, so "1.5" and "1e3" are caught
    // by the end check.
    if (error != std::errc() || end != literal.data() + literal.size()) return std::nullopt;
    return value;
}

// Fills the slots of one record.
class RecordReader final : public JsonEvents {
public:
    explicit RecordReader(std::span<const json_detail::Slot> slots) : slots_(slots), seen_(slots.size()) {}

    bool complete() const { return finished_; }

    bool begin(bool object) override {
        if (depth_ == 0) {
            form_ = object ? Form::object : Form::array;
        } else {
            const json_detail::Slot* slot = nullptr;
            // Inside a skipped member target() gives no slot, so containers there are stepped
            // through. In a top-level array each position has a slot, so a nested container is
            // refused.
            if (!target(slot) || slot) return false;  // no field takes an object or an array
        }
        ++depth_;
        return true;
    }

    bool end() override {
        if (--depth_ > 0) return true;
        if (form_ == Form::array) {
            // Only too few elements can be found here; target() has already refused one too many.
            if (elements_ != slots_.size()) return false;
        } else if (std::find(seen_.begin(), seen_.end(), false) != seen_.end()) {
            return false;  // a missing field
        }
        finished_ = true;
        return true;
    }

    bool key(std::string_view name) override {
        // Keys nested in a skipped member are ignored, even when they match a field's name.
        if (depth_ != 1) return true;
        pending_ = kSkip;
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].key != name) continue;
            // A repeated field fails the record; a repeated unknown key is merely skipped again.
            if (seen_[i]) return false;
            seen_[i] = true;
            pending_ = i;
        }
        return true;
    }

    bool text(std::string_view value) override {
        const json_detail::Slot* slot = nullptr;
        if (!target(slot)) return false;
        if (!slot) return true;
        if (!slot->text) return false;
        slot->text->clear();
        slot->text->append(value);
        return true;
    }

    bool number(std::string_view literal) override {
        const json_detail::Slot* slot = nullptr;
        if (!target(slot)) return false;
        if (!slot) return true;
        const auto value = unsigned_integer(literal);
        // The slot must take an integer and the number must be one: "1.0" fails here, though in a
        // skipped member it passes.
        if (!slot->integer || !value) return false;
        *slot->integer = *value;
        return true;
    }

    bool word() override {
        const json_detail::Slot* slot = nullptr;
        // No slot takes true, false or null, so these words pass only where the value is skipped.
        return target(slot) && !slot;
    }

private:
    enum class Form { none, object, array };
    static constexpr std::size_t kSkip = static_cast<std::size_t>(-1);

    // The field that the value now starting fills, or null when the value is
    // skipped; false when no value may stand here.
    bool target(const json_detail::Slot*& slot) {
        slot = nullptr;
        if (depth_ == 0) return false;  // the record itself must be an object or an array
        if (depth_ > 1) return true;    // inside a skipped member
        if (form_ == Form::object) {
            if (pending_ != kSkip) slot = &slots_[pending_];
            return true;
        }
        if (elements_ == slots_.size()) return false;
        // Taking a slot moves on to the next, so this must be called exactly once for each value.
        slot = &slots_[elements_++];
        return true;
    }

    std::span<const json_detail::Slot> slots_;
    std::vector<bool> seen_;
    Form form_ = Form::none;
    int depth_ = 0;
    // Index of the slot that the latest top-level key chose, or kSkip for an unknown key.
    std::size_t pending_ = kSkip;
    std::size_t elements_ = 0;
    bool finished_ = false;
};

// Takes any value and keeps none of it.
class ValueChecker final : public JsonEvents {
public:
    bool begin(bool) override { return true; }
    bool end() override { return true; }
    // Repeated keys are not looked for, so they do not make a text invalid here.
    bool key(std::string_view) override { return true; }
    bool text(std::string_view) override { return true; }
    bool number(std::string_view) override { return true; }
    bool word() override { return true; }
};

}  // namespace

namespace json_detail {

bool read_slots(std::string_view json, std::span<const Slot> slots) {
    // Slots are written while parsing, so after a false result some may already hold new values;
    // the caller must not use them as a record.
    RecordReader reader(slots);
    return StrictParser(json, reader).parse() && reader.complete();
}

}  // namespace json_detail

bool is_json_value(std::string_view json) {
    ValueChecker checker;
    return StrictParser(json, checker).parse();
}

// The strict reader decides; the library only builds the value of a text that
// has passed it.
std::optional<nlohmann::json> read_json_value(std::string_view json) {
    if (!is_json_value(json)) return std::nullopt;
    const char* begin = json.data();
    nlohmann::json value = nlohmann::json::parse(begin, begin + json.size(), nullptr,
                                                 /*allow_exceptions=*/false, /*ignore_comments=*/false);
    // With exceptions turned off, the library reports a failed parse through a discarded value.
    if (value.is_discarded()) return std::nullopt;
    return value;
}

}  // namespace morv
