// One thing a check of a document has to say about it, with its place in the document.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

class TiXmlDocument;
class TiXmlNode;

namespace cli {

enum class severity : std::uint8_t {
    note,     // a normalisation that keeps the meaning (quotes removed, a "\" added)
    warning,  // something lost or ignored: a misspelt element, a value not understood
    error,    // the document would be refused, or holds nothing the import reads
};

// A value as the JSON report writes it: a number, a text (UTF-8), a list of texts, or none (null).
// The findings about one list share its text and items.
class finding_value {
public:
    enum class kind { none, number, text, list };
    using shared_text = std::shared_ptr<const std::string>;
    using shared_list = std::shared_ptr<const std::vector<std::string>>;

    finding_value() = default;
    static finding_value of_number(unsigned long value) { return finding_value(value); }
    static finding_value of_text(std::string value) { return finding_value(std::move(value)); }
    static finding_value of_text(shared_text value) { return finding_value(std::move(value)); }
    static finding_value of_list(std::vector<std::string> value) {
        return finding_value(std::make_shared<const std::vector<std::string>>(std::move(value)));
    }
    static finding_value of_list(shared_list value) { return finding_value(std::move(value)); }

    kind shape() const {
        switch (value_.index()) {
        case 1:
            return kind::number;
        case 2:
        case 3:
            return kind::text;
        case 4:
            return kind::list;
        default:
            return kind::none;
        }
    }
    unsigned long number() const { return std::get<unsigned long>(value_); }
    const std::string& text() const {
        if (const std::string* own = std::get_if<std::string>(&value_)) return *own;
        return *std::get<shared_text>(value_);
    }
    const shared_text* shared() const { return std::get_if<shared_text>(&value_); }
    const shared_list& items() const { return std::get<shared_list>(value_); }

private:
    template <typename Value>
    explicit finding_value(Value value) : value_(std::move(value)) {}

    std::variant<std::monostate, unsigned long, std::string, shared_text, shared_list> value_;
};

// In a finding's message these bytes stand for its text and its stored form ("after"), each
// quoted as an excerpt when the message is printed. Quoted texts never hold them, so a message
// made of the same words for millions of items is kept once.
constexpr char text_mark = '\x01';
constexpr char stored_mark = '\x02';

// A finding as it is made.
struct finding {
    int line = 0;  // 1-based, as TinyXML counts; 0: the finding has no place in the text
    int column = 0;
    cli::severity level = severity::warning;
    const char* rule = "";            // "unknown-element", a literal
    const TiXmlNode* node = nullptr;  // what it is about, while the checked document lives
    // The setting as show names it ("remediation/action"), if any; a text that outlives the
    // findings.
    const char* setting = nullptr;
    std::string message;
    // What the document holds, the setting's value before the import and what the import makes
    // of it, where the finding has them.
    std::optional<finding_value> text;
    std::optional<finding_value> before;
    std::optional<finding_value> after;
};

// A text kept by a finding_list: its length, then its bytes.
class kept_text {
public:
    kept_text() = default;
    explicit kept_text(const char* at) : at_(at) {}
    explicit operator bool() const { return at_ != nullptr; }
    const char* at() const { return at_; }
    std::string_view view() const;

private:
    const char* at_ = nullptr;
};

// The findings of one check. A document can give millions: each is kept as a small record, its
// texts one after another in blocks that never move, a message shared by every finding that
// says it in the same words.
class finding_list {
public:
    // A value of a finding as kept: its kind and eight bytes. A stored form that is the
    // finding's text with something after it keeps only what follows (an "extension").
    class value {
    public:
        enum class kind : std::uint8_t { absent, none, number, text, extension, list };
        value() = default;
        value(kind shape, std::uint64_t bits) : shape_(shape), bits_(bits) {}
        kind shape() const { return shape_; }
        std::uint64_t bits() const { return bits_; }
        unsigned long number() const { return static_cast<unsigned long>(bits_); }
        kept_text text() const {
            return shape_ == kind::text || shape_ == kind::extension
                       ? kept_text(reinterpret_cast<const char*>(bits_))
                       : kept_text();
        }
        const std::vector<std::string>& items() const {
            return *reinterpret_cast<const std::vector<std::string>*>(bits_);
        }

    private:
        kind shape_ = kind::absent;
        std::uint64_t bits_ = 0;
    };
    class entry {
    public:
        entry(const finding& f, kept_text message, std::uint16_t rule, std::uint16_t setting,
              value text, value before, value after)
            : line(f.line),
              column(f.column),
              node(f.node),
              message(message),
              bits_{text.bits(), before.bits(), after.bits()},
              rule_(rule),
              setting_(setting),
              level(f.level),
              shapes_{text.shape(), before.shape(), after.shape()} {}
        int line;
        int column;
        const TiXmlNode* node;
        kept_text message;  // with text_mark and stored_mark
        value text() const { return {shapes_[0], bits_[0]}; }
        value before() const { return {shapes_[1], bits_[1]}; }
        value after() const { return {shapes_[2], bits_[2]}; }
        // A text value in full: an extension after the finding's own text, made in `scratch`.
        std::string_view text_of(value v, std::string& scratch) const {
            if (v.shape() != value::kind::extension) return v.text().view();
            scratch = text().text().view();
            scratch += v.text().view();
            return scratch;
        }

    private:
        friend class finding_list;
        std::uint64_t bits_[3];
        std::uint16_t rule_;
        std::uint16_t setting_;

    public:
        cli::severity level;

    private:
        value::kind shapes_[3];
    };

    finding_list();
    finding_list(finding_list&&) noexcept;
    finding_list& operator=(finding_list&&) noexcept;
    ~finding_list();

    void push_back(finding f);
    // The element path of each finding, in their order, once they are named: the path up to the
    // element's name, kept once for all its namesakes, and its place among them (0: none).
    void name(std::string_view named, int index);
    std::string_view element_path(std::size_t i, std::string& scratch) const;

    const char* rule(const entry& e) const { return names_[e.rule_]; }
    const char* setting(const entry& e) const { return names_[e.setting_]; }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const entry& operator[](std::size_t i) const { return entries_[i]; }
    entry& operator[](std::size_t i) { return entries_[i]; }
    std::deque<entry>::const_iterator begin() const { return entries_.begin(); }
    std::deque<entry>::const_iterator end() const { return entries_.end(); }
    std::deque<entry>::iterator begin() { return entries_.begin(); }
    std::deque<entry>::iterator end() { return entries_.end(); }

    // The document the findings' nodes belong to, when their element paths are named as they are
    // printed; null once they are named, or when nothing asks for them.
    void keep_document(std::unique_ptr<TiXmlDocument> document);
    const TiXmlDocument* document() const { return document_.get(); }

private:
    kept_text keep(std::string_view text);
    value keep(const std::optional<finding_value>& v);
    std::uint16_t name_index(const char* name);

    std::deque<entry> entries_;
    struct element_path_part {
        kept_text named;
        int index;
    };
    std::vector<element_path_part> paths_;
    std::unordered_map<std::string_view, kept_text> named_;
    std::vector<const char*> names_{nullptr};  // the rules and settings the findings name
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t room_ = 0;  // left in the last block
    char* next_ = nullptr;
    std::unordered_map<std::string_view, kept_text> shared_messages_;
    // The last shared text and list kept, which the next findings about the same list reuse.
    const std::string* last_shared_text_ = nullptr;
    kept_text last_kept_text_;
    std::vector<finding_value::shared_list> lists_;
    std::unique_ptr<TiXmlDocument> document_;
};

const char* severity_word(severity level);

}  // namespace cli
