/*
 * Turns the registry file's text into a tree of keys and back. parse_text cuts the text into
 * trimmed lines and hands section lines to parse_section and value lines to a line_reader and
 * parse_data; a section line selects the key that receives the value lines after it. format_text
 * walks the tree through append_key, which puts a key's values straight below its section line and
 * before its children for that reason. The two directions must stay in step: whatever form
 * append_data picks for a value, parse_data has to give back the same type and bytes.
 */
#include "platform/linux/registry/text_format.h"

#include <cstdio>

namespace registry {
namespace {

// Compared whole with the first line that is neither blank nor a comment, so changing it makes
// parse_text refuse files that carry the old one.
constexpr std::string_view version_line = "cloudscan-config registry 1";
constexpr std::string_view root_name = "HKEY_LOCAL_MACHINE";
// The Windows numbers of the types with a text form of their own. Other types go out as
// hex(type):, and so do dwords and string lists whose bytes do not fit their form.
constexpr uint32_t reg_binary = 3;
constexpr uint32_t reg_dword = 4;
constexpr uint32_t reg_multi_sz = 7;

// Newlines and control characters fall outside the range and get escaped, so a quoted text stays
// on one line, which parse_text relies on when it cuts at '\n'.
bool printable(char16_t unit) { return unit >= 0x20 && unit <= 0x7E; }

// `digits` is a minimum, padded with zeros: 5 with 4 digits gives 0005, while 0x10 with 1 digit
// still gives 10. The buffer has room for 15 digits and the NUL; a 32-bit number needs 8.
void append_hex(std::string& out, unsigned long number, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*lx", digits, number);
    out += buffer;
}

// "text" with \" \\ and \uXXXX for every code unit outside printable ASCII, so that any UTF-16
// (lone surrogates included) survives the file unchanged.
void append_quoted(std::string& out, std::u16string_view text) {
    out += '"';
    for (char16_t unit : text) {
        if (unit == u'"' || unit == u'\\') {
            out += '\\';
            out += static_cast<char>(unit);
        } else if (printable(unit)) {
            out += static_cast<char>(unit);
        } else {
            out += "\\u";
            append_hex(out, unit, 4);
        }
    }
    out += '"';
}

// A key name stands bare in a section line when it is plain printable ASCII.
void append_key_name(std::string& out, const std::u16string& name) {
    // An empty name must be quoted because key_name refuses an empty bare one, and a leading quote
    // because key_name takes it as the start of the quoted form. A ] or a blank may stay bare:
    // parse_section strips just the last ] of the line.
    bool bare = !name.empty() && name.front() != u'"';
    for (char16_t unit : name) bare = bare && printable(unit);
    if (!bare) return append_quoted(out, name);
    for (char16_t unit : name) out += static_cast<char>(unit);
}

std::vector<char16_t> units_of(const std::vector<uint8_t>& data) {
    // Low byte first: 41 00 becomes 0x0041. An odd last byte would be dropped, which is why
    // as_string_list checks the size beforehand.
    std::vector<char16_t> units(data.size() / 2);
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return units;
}

// The strings of a REG_MULTI_SZ whose bytes are exactly the list form: each string non-empty and
// ended by a NUL, the list ended by one more. Anything else is kept as hex.
bool as_string_list(const std::vector<uint8_t>& data, std::vector<std::u16string>& items) {
    if (data.size() < 2 || data.size() % 2 != 0) return false;
    const std::vector<char16_t> units = units_of(data);
    std::u16string current;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (units[i] != u'\0') {
            current.push_back(units[i]);
        } else if (current.empty()) {
            // A NUL with no string before it ends the list and must be the last unit. The units a
            // 0 b 0 0 give two strings and a lone 0 gives the empty list, but a 0 0 b is refused,
            // since the list form would lose the b.
            return i + 1 == units.size();
        } else {
            items.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is emptied before the next
            // string is gathered.
            current.clear();
        }
    }
    // Reached when the closing NUL is missing, as in a 0. `items` may hold strings by then;
    // append_data ignores them and writes hex.
    return false;
}

void append_data(std::string& out, const value& entry) {
    std::vector<std::u16string> items;
    // A dword of another size falls through to hex(4):, which keeps its exact bytes.
    if (entry.type == reg_dword && entry.data.size() == 4) {
        out += "dword:";
        // The bytes are little-endian: 78 56 34 12 gives dword:12345678. The top byte is widened
        // before its shift because a value such as 0x80 << 24 does not fit an int.
        append_hex(out,
                   entry.data[0] | (entry.data[1] << 8) | (entry.data[2] << 16) |
                       (static_cast<unsigned long>(entry.data[3]) << 24),
                   8);
        return;
    }
    if (entry.type == reg_multi_sz && as_string_list(entry.data, items)) {
        out += "multi_sz:";
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) out += ',';
            append_quoted(out, items[i]);
        }
        return;
    }
    if (entry.type == reg_binary) {
        out += "hex:";
    } else {
        out += "hex(";
        append_hex(out, entry.type, 1);
        out += "):";
    }
    for (std::size_t i = 0; i < entry.data.size(); ++i) {
        if (i > 0) out += ',';
        append_hex(out, entry.data[i], 2);
    }
}

// `section` is the path with its names already quoted where needed. `always` is false for the
// root, whose line is left out when it has no values; children pass true, since a key without
// values or children would otherwise vanish at the next read.
void append_key(std::string& out, const key& node, const std::string& section, bool always) {
    if (always || !node.values.empty()) {
        out += "\n[" + section + "]\n";
        for (const auto& entry : node.values) {
            append_quoted(out, entry.name);
            out += '=';
            append_data(out, entry);
            out += '\n';
        }
    }
    for (const auto& [name, child] : node.children) {
        std::string child_section = section + '\\';
        append_key_name(child_section, name);
        append_key(out, *child, child_section, true);
    }
}

// A cursor over one line of the file.
class line_reader {
public:
    explicit line_reader(std::string_view text) : text_(text) {}

    bool at_end() const { return position_ == text_.size(); }
    std::size_t remaining() const { return text_.size() - position_; }
    // The '\0' at the end matches no character the parser asks for and is no hexadecimal digit, so
    // take and hex_number fail there without a test of their own. A NUL byte in the line looks the
    // same, so loops that run to the end ask at_end instead.
    char peek() const { return at_end() ? '\0' : text_[position_]; }
    bool take(char wanted) {
        if (peek() != wanted) return false;
        ++position_;
        return true;
    }
    // The cursor moves only on a full match, so parse_data can try one prefix after another from
    // the same place.
    bool take(std::string_view word) {
        if (text_.substr(position_, word.size()) != word) return false;
        position_ += word.size();
        return true;
    }
    void skip_blanks() {
        while (peek() == ' ' || peek() == '\t') ++position_;
    }

    // Up to `max_digits` hexadecimal digits, at least one.
    bool hex_number(unsigned long& number, std::size_t max_digits) {
        // Stops after `max_digits` without looking at what follows, which is left to the caller:
        // in hex:123 the first byte is 12, and parse_data then fails at the 3 for want of a comma.
        std::size_t digits = 0;
        number = 0;
        while (digits < max_digits) {
            const int digit = hex_digit(peek());
            if (digit < 0) break;
            number = number * 16 + static_cast<unsigned long>(digit);
            ++position_;
            ++digits;
        }
        return digits > 0;
    }

    // Replaces `text`, whereas the overload for bytes appends, because the strings of a multi_sz
    // gather in one buffer.
    bool quoted(std::u16string& text, std::string& reason) {
        text.clear();
        return quoted_into(text, reason);
    }

    // A quoted string's code units appended to `data` as REG_MULTI_SZ bytes (UTF-16LE).
    bool quoted(std::vector<uint8_t>& data, std::string& reason) {
        // Gives the byte vector the append and push_back that quoted_into calls, so strings are
        // decoded straight into the value's data.
        struct bytes {
            std::vector<uint8_t>& data;
            void append(std::string_view run) {
                const std::size_t at = data.size();
                data.resize(at + 2 * run.size());
                for (std::size_t i = 0; i < run.size(); ++i) {
                    data[at + 2 * i] = static_cast<uint8_t>(run[i]);
                    data[at + 2 * i + 1] = 0;
                }
            }
            void push_back(char16_t unit) {
                data.push_back(static_cast<uint8_t>(unit & 0xFF));
                data.push_back(static_cast<uint8_t>(unit >> 8));
            }
        } out{data};
        return quoted_into(out, reason);
    }
    // A key name in a section line: bare up to the next backslash, or quoted.
    bool key_name(std::u16string& name, std::string& reason) {
        if (peek() == '"') return quoted(name, reason);
        name.clear();
        while (!at_end() && peek() != '\\')
            name.push_back(static_cast<char16_t>(text_[position_++]));
        // Refuses a doubled backslash between bare names and one just before the closing bracket.
        if (name.empty()) return fail(reason, "empty key name");
        return true;
    }

    static bool fail(std::string& reason, const char* text) {
        reason = text;
        return false;
    }

private:
    // On success the cursor stands just past the closing quote. On failure `text` may hold the
    // part decoded so far.
    template <typename Units>
    bool quoted_into(Units& text, std::string& reason) {
        if (!take('"')) return fail(reason, "expected a quoted string");
        for (;;) {
            // Printable ASCII but the quote and the backslash stands for itself, a run at a time.
            std::size_t run = position_;
            while (run < text_.size() && text_[run] != '"' && text_[run] != '\\' &&
                   printable(static_cast<unsigned char>(text_[run])))
                ++run;
            append(text, text_.substr(position_, run - position_));
            position_ = run;
            if (at_end()) return fail(reason, "unterminated quoted string");
            // The run stopped here, so this is a quote, a backslash or a character that has to be
            // escaped.
            const char unit = text_[position_++];
            if (unit == '"') return true;
            if (unit != '\\')
                return fail(reason, "character outside printable ASCII (write it as \\uXXXX)");
            if (take('"') || take('\\')) {
                text.push_back(static_cast<char16_t>(text_[position_ - 1]));
            } else if (take('u')) {
                unsigned long code = 0;
                const std::size_t start = position_;
                if (!hex_number(code, 4) || position_ - start != 4)
                    return fail(reason, "\\u needs four hexadecimal digits");
                text.push_back(static_cast<char16_t>(code));
            } else {
                return fail(reason, "unknown escape (use \\\", \\\\ or \\uXXXX)");
            }
        }
    }

    // Overload resolution prefers this one for a u16string, whose characters are widened one by
    // one; the template serves the byte writer.
    static void append(std::u16string& text, std::string_view run) {
        text.append(run.begin(), run.end());
    }
    template <typename Units>
    static void append(Units& units, std::string_view run) {
        units.append(run);
    }

    static int hex_digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    std::string_view text_;
    std::size_t position_ = 0;
};

bool same_ascii_word(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (fold(left[i]) != fold(right[i])) return false;
    }
    return true;
}

// "[HKEY_LOCAL_MACHINE\name\...]": the key it names, created in `root`.
key* parse_section(std::string_view line, key& root, std::string& reason) {
    // fail returns a bool, so the comma operator sets the reason and then yields a null key. A
    // lone [ also fails here, which leaves at least two characters for the substr below.
    if (line.back() != ']') return line_reader::fail(reason, "a section line ends with ]"), nullptr;
    const std::string_view inner = line.substr(1, line.size() - 2);
    const std::size_t first_end = inner.find('\\');
    if (!same_ascii_word(inner.substr(0, first_end), root_name))
        return line_reader::fail(reason, "a section starts with HKEY_LOCAL_MACHINE"), nullptr;
    key* current = &root;
    if (first_end == std::string_view::npos) return current;
    line_reader reader(inner.substr(first_end));
    std::u16string name;
    // For [HKEY_LOCAL_MACHINE\a\b] the reader holds \a\b, and the loop steps to a, then to b below
    // it. Keys made before a bad name stay in `root`.
    while (reader.take('\\')) {
        if (!reader.key_name(name, reason)) return nullptr;
        current = current->child(name, true);
    }
    // A bare name runs to the next backslash or the end, so text is left over only after a quoted
    // name, as in "a"b.
    if (!reader.at_end())
        return line_reader::fail(reason, "a quoted key name is followed by \\ or ]"), nullptr;
    return current;
}

void push_unit(std::vector<uint8_t>& data, char16_t unit) {
    data.push_back(static_cast<uint8_t>(unit & 0xFF));
    data.push_back(static_cast<uint8_t>(unit >> 8));
}

bool parse_data(line_reader& reader, value& entry, std::string& reason) {
    unsigned long number = 0;
    entry.data.clear();
    if (reader.take("dword:")) {
        entry.type = reg_dword;
        if (!reader.hex_number(number, 8))
            return reader.fail(reason, "dword: needs 1 to 8 hexadecimal digits");
        // Low byte first on any host: dword:1f gives 1f 00 00 00.
        for (int shift = 0; shift < 32; shift += 8)
            entry.data.push_back(static_cast<uint8_t>(number >> shift));
    } else if (reader.take("multi_sz:")) {
        entry.type = reg_multi_sz;
        // Every character of the line gives at most one code unit.
        entry.data.reserve(2 * reader.remaining() + 2);
        reader.skip_blanks();
        while (!reader.at_end()) {
            // Data already present means a string came before, since each one adds at least a unit
            // and its NUL. After a trailing comma, quoted fails for want of a string.
            if (!entry.data.empty() && !reader.take(','))
                return reader.fail(reason, "expected , between strings");
            reader.skip_blanks();
            const std::size_t start = entry.data.size();
            if (!reader.quoted(entry.data, reason)) return false;
            // An empty string would add a lone NUL, which is the mark that ends the list.
            if (entry.data.size() == start)
                return reader.fail(reason, "a multi_sz list holds no empty string");
            push_unit(entry.data, u'\0');
            reader.skip_blanks();
        }
        // With no strings this NUL is the whole data, the two zero bytes that as_string_list
        // accepts as an empty list.
        push_unit(entry.data, u'\0');
    } else if (reader.take("hex")) {
        entry.type = reg_binary;
        if (reader.take('(')) {
            if (!reader.hex_number(number, 8) || !reader.take(')'))
                return reader.fail(reason, "hex( needs a hexadecimal type and )");
            entry.type = static_cast<uint32_t>(number);
        }
        if (!reader.take(':')) return reader.fail(reason, "expected : after hex");
        reader.skip_blanks();
        while (!reader.at_end()) {
            if (!entry.data.empty() && !reader.take(','))
                return reader.fail(reason, "expected , between bytes");
            reader.skip_blanks();
            if (!reader.hex_number(number, 2))
                return reader.fail(reason, "expected a byte as two hexadecimal digits");
            entry.data.push_back(static_cast<uint8_t>(number));
            reader.skip_blanks();
        }
    } else {
        return reader.fail(reason, "expected dword:, multi_sz:, hex: or hex(type):");
    }
    // Also catches a ninth dword digit, which hex_number leaves unread.
    if (!reader.at_end()) return reader.fail(reason, "unexpected text after the value");
    return true;
}

std::string_view trimmed(std::string_view line) {
    // Counting '\r' as blank lets lines ending in CR LF parse.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && blank(line.back())) line.remove_suffix(1);
    return line;
}

}  // namespace

// Text that is empty or holds just comments succeeds and leaves `root` as it was. On failure
// `root` keeps what the earlier lines gave, so it is not a usable registry. error.line is set on
// success too; the return value decides.
bool parse_text(std::string_view text, key& root, parse_error& error) {
    bool seen_version = false;
    key* current = nullptr;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // The last line may lack its newline; the rest of the text is then used up.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        error.line = number;
        // Skipped lines are counted already, so error.line matches an editor's numbering, and
        // comments may stand above the version line.
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (!seen_version) {
            if (line != version_line) {
                error.reason = "not a registry file (the first line is not \"" +
                               std::string(version_line) + "\")";
                return false;
            }
            seen_version = true;
        } else if (line.front() == '[') {
            current = parse_section(line, root, error.reason);
            if (current == nullptr) return false;
        } else if (line.front() == '"') {
            if (current == nullptr) {
                error.reason = "a value before the first [key] line";
                return false;
            }
            line_reader reader(line);
            value entry;
            if (!reader.quoted(entry.name, error.reason)) return false;
            reader.skip_blanks();
            const bool assigned = reader.take('=');
            reader.skip_blanks();
            if (!assigned) {
                error.reason = "expected = after the value name";
                return false;
            }
            if (!parse_data(reader, entry, error.reason)) return false;
            current->set_value(entry.name, entry.type, std::move(entry.data));
        } else {
            error.reason = "expected [key], \"name\"=value or a ; comment";
            return false;
        }
    }
    return true;
}

// The tree holds no comments, so those in a file that was read are gone from the new text; the
// fixed note below the version line warns of that.
std::string format_text(const key& root) {
    std::string out(version_line);
    out += "\n; Keys below HKEY_LOCAL_MACHINE. Every change rewrites this file whole.\n";
    append_key(out, root, std::string(root_name), false);
    return out;
}

}  // namespace registry
