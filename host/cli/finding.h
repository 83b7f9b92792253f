// One thing a check of a document has to say about it, with its place in the document.
#pragma once

#include <optional>
#include <string>
#include <vector>

class TiXmlNode;

namespace cli {

enum class severity {
    note,     // a normalisation that keeps the meaning (quotes removed, a "\" added)
    warning,  // something lost or ignored: a misspelt element, a value not understood
    error,    // the document would be refused, or holds nothing the import reads
};

// A value as the JSON report writes it: a number, a text, a list of texts, or none (null).
struct finding_value {
    enum class kind { none, number, text, list };
    kind shape = kind::none;
    unsigned long number = 0;
    std::string text;  // UTF-8
    std::vector<std::string> items;

    static finding_value of_number(unsigned long value) { return {kind::number, value, {}, {}}; }
    static finding_value of_text(std::string value) { return {kind::text, 0, std::move(value), {}}; }
    static finding_value of_list(std::vector<std::string> value) { return {kind::list, 0, {}, std::move(value)}; }
};

struct finding {
    int line = 0;  // 1-based, as TinyXML counts; 0: the finding has no place in the text
    int column = 0;
    cli::severity level = severity::warning;
    std::string rule;          // "unknown-element"
    std::string element_path;  // "orvane_configuration/cloudscan/type"; empty for the file
    const TiXmlNode* node = nullptr;  // what it is about, while the checked document lives
    std::string setting;       // the setting as show names it ("remediation/action"), if any
    std::string message;
    // What the document holds, the setting's value before the import and what the import makes
    // of it, where the finding has them.
    std::optional<finding_value> text;
    std::optional<finding_value> before;
    std::optional<finding_value> after;
};

const char* severity_word(severity level);

}  // namespace cli
