#include "tests/cli/json_reader.h"

#include <cstdint>
#include <stdexcept>

#include "tests/cli/printable_output.h"

namespace cli_test {
namespace {

class reader {
public:
    explicit reader(const std::string& text) : text_(text) {}

    json_value document() {
        json_value value = parse_value();
        skip_blanks();
        if (at_ != text_.size()) fail("text after the value");
        return value;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("not JSON at offset " + std::to_string(at_) + ": " + what);
    }
    void skip_blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    char peek() {
        skip_blanks();
        if (at_ >= text_.size()) fail("unexpected end");
        return text_[at_];
    }
    void expect(char wanted) {
        if (peek() != wanted) fail(std::string("expected '") + wanted + "'");
        ++at_;
    }
    bool take_word(const char* word) {
        const std::string w = word;
        if (text_.compare(at_, w.size(), w) != 0) return false;
        at_ += w.size();
        return true;
    }

    json_value parse_value() {
        json_value value;
        const char c = peek();
        if (c == '{') {
            value.type = json_value::kind::object;
            ++at_;
            if (peek() == '}') {
                ++at_;
                return value;
            }
            for (;;) {
                if (peek() != '"') fail("expected a member name");
                std::string name = parse_string();
                expect(':');
                value.members.emplace_back(std::move(name), parse_value());
                if (peek() == ',') {
                    ++at_;
                    continue;
                }
                expect('}');
                return value;
            }
        }
        if (c == '[') {
            value.type = json_value::kind::array;
            ++at_;
            if (peek() == ']') {
                ++at_;
                return value;
            }
            for (;;) {
                value.items.push_back(parse_value());
                if (peek() == ',') {
                    ++at_;
                    continue;
                }
                expect(']');
                return value;
            }
        }
        if (c == '"') {
            value.type = json_value::kind::string;
            value.text = parse_string();
            return value;
        }
        if (take_word("null")) return value;
        if (take_word("true")) {
            value.type = json_value::kind::boolean;
            value.boolean = true;
            return value;
        }
        if (take_word("false")) {
            value.type = json_value::kind::boolean;
            return value;
        }
        value.type = json_value::kind::number;
        value.text = parse_number();
        return value;
    }

    bool digit() const { return at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9'; }

    std::string parse_number() {
        const std::size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        if (!digit()) fail("expected a value");
        if (text_[at_] == '0') {
            ++at_;
        } else {
            while (digit()) ++at_;
        }
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (!digit()) fail("expected a digit");
            while (digit()) ++at_;
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            if (!digit()) fail("expected a digit");
            while (digit()) ++at_;
        }
        return text_.substr(start, at_ - start);
    }

    uint32_t hex4() {
        if (at_ + 4 > text_.size()) fail("short \\u escape");
        uint32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            unit <<= 4;
            if (h >= '0' && h <= '9')
                unit |= static_cast<uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f')
                unit |= static_cast<uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                unit |= static_cast<uint32_t>(h - 'A' + 10);
            else
                fail("bad \\u escape");
        }
        return unit;
    }

    static void append_utf8(std::string& out, uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::string parse_string() {
        ++at_;  // the opening quote
        std::string out;
        for (;;) {
            if (at_ >= text_.size()) fail("unterminated string");
            const char c = text_[at_++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) fail("control character in a string");
            if (static_cast<unsigned char>(c) >= 0x80) {
                char32_t code = 0;
                const std::size_t length = utf8_sequence(text_, at_ - 1, code);
                if (length == 0) fail("not UTF-8");
                out.append(text_, at_ - 1, length);
                at_ += length - 1;
                continue;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) fail("unterminated escape");
            const char e = text_[at_++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                uint32_t code = hex4();
                if (code >= 0xDC00 && code < 0xE000) fail("lone surrogate");
                if (code >= 0xD800 && code < 0xDC00) {
                    if (!take_word("\\u")) fail("lone surrogate");
                    const uint32_t low = hex4();
                    if (low < 0xDC00 || low >= 0xE000) fail("lone surrogate");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                append_utf8(out, code);
                break;
            }
            default:
                fail("bad escape");
            }
        }
    }

    const std::string& text_;
    std::size_t at_ = 0;
};

}  // namespace

bool json_value::has(const std::string& name) const {
    for (const auto& member : members) {
        if (member.first == name) return true;
    }
    return false;
}

const json_value& json_value::operator[](const std::string& name) const {
    if (type != kind::object) throw std::runtime_error("not an object, looking for " + name);
    for (const auto& member : members) {
        if (member.first == name) return member.second;
    }
    throw std::runtime_error("no member " + name);
}

std::vector<std::string> json_value::strings() const {
    if (type != kind::array) throw std::runtime_error("not an array");
    std::vector<std::string> out;
    for (const json_value& item : items) {
        if (item.type != kind::string) throw std::runtime_error("not an array of strings");
        out.push_back(item.text);
    }
    return out;
}

json_value parse_json(const std::string& text) { return reader(text).document(); }

}  // namespace cli_test
