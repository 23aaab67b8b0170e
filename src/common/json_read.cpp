#include "common/json_read.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include <sodium.h>

namespace morv {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool starts_with_byte_order_mark(std::string_view json) { return json.starts_with(kByteOrderMark); }

// The parser decodes every string into a buffer of its own string type; with
// this allocator those buffers are wiped when they are given back. (The lexer
// also keeps the raw text of the current token for its error messages, in a
// buffer that no type of ours reaches.)
template <class T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() noexcept = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
    void deallocate(T* block, std::size_t count) noexcept {
        sodium_memzero(block, count * sizeof(T));
        std::allocator<T>().deallocate(block, count);
    }

    friend bool operator==(const WipingAllocator&, const WipingAllocator&) noexcept { return true; }
};

using WipedText = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
using WipingJson = nlohmann::basic_json<std::map, std::vector, WipedText>;

// The value types that the parser hands to a SAX handler.
struct WipingSaxTypes {
    using number_integer_t = WipingJson::number_integer_t;
    using number_unsigned_t = WipingJson::number_unsigned_t;
    using number_float_t = WipingJson::number_float_t;
    using string_t = WipingJson::string_t;
    using binary_t = WipingJson::binary_t;
};

// SAX events of one record. Returning false stops the parse and fails the read.
class RecordReader : public WipingSaxTypes {
public:
    explicit RecordReader(std::span<const json_detail::Slot> slots) : slots_(slots), seen_(slots.size()) {}

    bool null() { return scalar(nullptr); }
    bool boolean(bool) { return scalar(nullptr); }
    // The lexer reports a number as unsigned only when it has no sign, fraction or
    // exponent and fits in 64 bits; signed and floating numbers are never a field's value.
    bool number_integer(number_integer_t) { return scalar(nullptr); }
    template <class RawText>  // the binary formats, compiled in but never used, pass std::string
    bool number_float(number_float_t, const RawText&) {
        return scalar(nullptr);
    }
    bool number_unsigned(number_unsigned_t value) {
        return scalar([&](const json_detail::Slot& slot) {
            if (!slot.integer) return false;
            *slot.integer = value;
            return true;
        });
    }
    bool string(string_t& value) {
        const bool accepted = scalar([&](const json_detail::Slot& slot) {
            if (!slot.text) return false;
            slot.text->clear();
            slot.text->append(std::string_view(value.data(), value.size()));
            return true;
        });
        sodium_memzero(value.data(), value.size());
        return accepted;
    }
    bool binary(binary_t&) { return false; }

    bool start_object(std::size_t) { return open(Form::object); }
    bool start_array(std::size_t) { return open(Form::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& name) {
        if (depth_ != 1) return true;
        pending_ = kSkip;
        const std::string_view key(name.data(), name.size());
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].key != key) continue;
            if (seen_[i]) return false;
            seen_[i] = true;
            pending_ = i;
        }
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception&) {
        return false;
    }

    bool complete() const { return finished_; }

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
        slot = &slots_[elements_++];
        return true;
    }

    template <class Fill>
    bool scalar(Fill fill) {
        const json_detail::Slot* slot = nullptr;
        if (!target(slot)) return false;
        if (!slot) return true;
        if constexpr (std::is_same_v<Fill, std::nullptr_t>) {
            return false;
        } else {
            return fill(*slot);
        }
    }

    bool open(Form form) {
        if (depth_ == 0) {
            form_ = form;
        } else {
            const json_detail::Slot* slot = nullptr;
            if (!target(slot) || slot) return false;  // no field takes an object or an array
        }
        return ++depth_ <= kJsonMaxDepth;
    }

    bool close() {
        if (--depth_ > 0) return true;
        if (form_ == Form::array) {
            if (elements_ != slots_.size()) return false;
        } else if (std::find(seen_.begin(), seen_.end(), false) != seen_.end()) {
            return false;  // a missing field
        }
        finished_ = true;
        return true;
    }

    std::span<const json_detail::Slot> slots_;
    std::vector<bool> seen_;
    Form form_ = Form::none;
    int depth_ = 0;
    std::size_t pending_ = kSkip;
    std::size_t elements_ = 0;
    bool finished_ = false;
};

// SAX events of any value, of which nothing is kept.
class ValueChecker : public WipingSaxTypes {
public:
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(number_integer_t) { return true; }
    bool number_unsigned(number_unsigned_t) { return true; }
    template <class RawText>
    bool number_float(number_float_t, const RawText&) {
        return true;
    }
    bool string(string_t& value) {
        sodium_memzero(value.data(), value.size());
        return true;
    }
    bool binary(binary_t&) { return false; }
    bool key(string_t& name) { return string(name); }
    bool start_object(std::size_t) { return ++depth_ <= kJsonMaxDepth; }
    bool start_array(std::size_t) { return ++depth_ <= kJsonMaxDepth; }
    bool end_object() { return --depth_ >= 0; }
    bool end_array() { return --depth_ >= 0; }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception&) {
        return false;
    }

private:
    int depth_ = 0;
};

// One value and white space only, on the SAX handler `events`.
template <class Events>
bool parse_strictly(std::string_view json, Events& events) {
    if (starts_with_byte_order_mark(json)) return false;
    const char* begin = json.data();
    return WipingJson::sax_parse(begin, begin + json.size(), &events, nlohmann::json::input_format_t::json,
                                 /*strict=*/true, /*ignore_comments=*/false);
}

}  // namespace

namespace json_detail {

bool read_slots(std::string_view json, std::span<const Slot> slots) {
    RecordReader reader(slots);
    return parse_strictly(json, reader) && reader.complete();
}

}  // namespace json_detail

bool is_json_value(std::string_view json) {
    ValueChecker checker;
    return parse_strictly(json, checker);
}

std::optional<nlohmann::json> read_json_value(std::string_view json) {
    if (starts_with_byte_order_mark(json)) return std::nullopt;
    bool too_deep = false;
    // The callback sees the depth of each container as it opens (0 for the outermost);
    // refusing to keep a container too deep also keeps the parser from building it.
    auto limit_depth = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                           event == nlohmann::json::parse_event_t::array_start;
        if (opens && depth >= kJsonMaxDepth) too_deep = true;
        return !too_deep;
    };
    const char* begin = json.data();
    nlohmann::json value = nlohmann::json::parse(begin, begin + json.size(), limit_depth,
                                                 /*allow_exceptions=*/false, /*ignore_comments=*/false);
    if (too_deep || value.is_discarded()) return std::nullopt;
    return value;
}

}  // namespace morv
