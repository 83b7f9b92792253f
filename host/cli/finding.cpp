#include "host/cli/finding.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "host/cli/node_place.h"

namespace cli {
namespace {

constexpr std::size_t block_size = std::size_t{1} << 20;

finding_list::value of_text(kept_text text) {
    return {finding_list::value::kind::text, reinterpret_cast<std::uintptr_t>(text.at())};
}

bool holds_a_mark(std::string_view message) {
    return message.find(text_mark) != std::string_view::npos ||
           message.find(stored_mark) != std::string_view::npos;
}

}  // namespace

std::string_view kept_text::view() const {
    if (at_ == nullptr) return {};
    std::uint32_t size = 0;
    std::memcpy(&size, at_, sizeof size);
    return {at_ + sizeof size, size};
}

finding_list::finding_list() = default;
finding_list::finding_list(finding_list&&) noexcept = default;
finding_list& finding_list::operator=(finding_list&&) noexcept = default;
finding_list::~finding_list() = default;

kept_text finding_list::keep(std::string_view text) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("a finding's text is too long");
    const auto size = static_cast<std::uint32_t>(text.size());
    const std::size_t needed = sizeof size + text.size();
    if (needed > room_) {
        const std::size_t length = std::max(block_size, needed);
        blocks_.push_back(std::make_unique<char[]>(length));
        next_ = blocks_.back().get();
        room_ = length;
    }
    char* const at = next_;
    std::memcpy(at, &size, sizeof size);
    if (!text.empty()) std::memcpy(at + sizeof size, text.data(), text.size());
    next_ += needed;
    room_ -= needed;
    return kept_text(at);
}

finding_list::value finding_list::keep(const std::optional<finding_value>& v) {
    if (!v) return value();
    switch (v->shape()) {
    case finding_value::kind::none:
        return {value::kind::none, 0};
    case finding_value::kind::number:
        return {value::kind::number, v->number()};
    case finding_value::kind::text:
        if (const finding_value::shared_text* shared = v->shared()) {
            if (shared->get() != last_shared_text_) {
                last_shared_text_ = shared->get();
                last_kept_text_ = keep(**shared);
            }
            return of_text(last_kept_text_);
        }
        return of_text(keep(v->text()));
    case finding_value::kind::list:
        if (lists_.empty() || lists_.back() != v->items()) lists_.push_back(v->items());
        return {value::kind::list, reinterpret_cast<std::uintptr_t>(lists_.back().get())};
    }
    return value();
}

std::uint16_t finding_list::name_index(const char* name) {
    if (name == nullptr) return 0;
    const auto known = std::find(names_.begin(), names_.end(), name);
    if (known != names_.end()) return static_cast<std::uint16_t>(known - names_.begin());
    if (names_.size() > std::numeric_limits<std::uint16_t>::max())
        throw std::length_error("too many rules");
    names_.push_back(name);
    return static_cast<std::uint16_t>(names_.size() - 1);
}

void finding_list::push_back(finding f) {
    kept_text message;
    if (holds_a_mark(f.message)) {
        const auto known = shared_messages_.find(f.message);
        if (known != shared_messages_.end()) {
            message = known->second;
        } else {
            message = keep(f.message);
            shared_messages_.emplace(message.view(), message);
        }
    } else {
        message = keep(f.message);
    }
    const value text = keep(f.text);
    value after;
    // Most stored forms are the text as it was, or with a "\" added.
    if (f.text && f.after && text.shape() == value::kind::text &&
        f.after->shape() == finding_value::kind::text && !f.after->shared()) {
        const std::string_view before = text.text().view();
        const std::string& stored = f.after->text();
        if (stored.size() >= before.size() &&
            std::string_view(stored).substr(0, before.size()) == before)
            after = {value::kind::extension,
                     reinterpret_cast<std::uintptr_t>(
                         keep(std::string_view(stored).substr(before.size())).at())};
    }
    if (after.shape() == value::kind::absent) after = keep(f.after);
    entries_.emplace_back(f, message, name_index(f.rule), name_index(f.setting), text,
                          keep(f.before), after);
}

void finding_list::name(std::string_view named, int index) {
    const auto known = named_.find(named);
    if (known != named_.end()) {
        paths_.push_back({known->second, index});
        return;
    }
    const kept_text kept = keep(named);
    named_.emplace(kept.view(), kept);
    paths_.push_back({kept, index});
}

std::string_view finding_list::element_path(std::size_t i, std::string& scratch) const {
    if (i >= paths_.size()) return {};
    const element_path_part& part = paths_[i];
    if (part.index == 0) return part.named.view();
    scratch = part.named.view();
    append_index(scratch, part.index);
    return scratch;
}

void finding_list::keep_document(std::unique_ptr<TiXmlDocument> document) {
    document_ = std::move(document);
}

}  // namespace cli
