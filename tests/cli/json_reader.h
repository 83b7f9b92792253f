// A strict reader of JSON text for the tests: what the command prints must be one JSON value
// that any reader accepts, so the reader refuses what the grammar does not allow (a trailing
// comma, a raw control character in a string, text after the value, bytes that are not UTF-8).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cli_test {

struct json_value {
    enum class kind { null, boolean, number, string, array, object };

    kind type = kind::null;
    bool boolean = false;
    std::string text;               // a string's value (UTF-8), or a number as written
    std::vector<json_value> items;  // array
    std::vector<std::pair<std::string, json_value>> members;  // object, in written order

    bool is_null() const { return type == kind::null; }
    bool has(const std::string& name) const;
    // The member `name`; throws when this is no object or has no such member.
    const json_value& operator[](const std::string& name) const;
    // The array's strings; throws when this is not an array of strings.
    std::vector<std::string> strings() const;
};

// Throws std::runtime_error, naming the offset, when `text` is not exactly one JSON value
// (blanks around it allowed).
json_value parse_json(const std::string& text);

}  // namespace cli_test
