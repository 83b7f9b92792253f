#include "host/cli/finding.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace cli {
namespace {

constexpr std::size_t block_size = std::size_t{1} << 20;

bool holds_a_mark(std::string_view message) {
    return message.find(text_mark) != std::string_view::npos || message.find(stored_mark) != std::string_view::npos;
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
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("a finding's text is too long");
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
    value kept;
    if (!v) return kept;
    switch (v->shape()) {
    case finding_value::kind::none: kept.shape = value::kind::none; break;
    case finding_value::kind::number:
        kept.shape = value::kind::number;
        kept.number = v->number();
        break;
    case finding_value::kind::text:
        kept.shape = value::kind::text;
        if (const finding_value::shared_text* shared = v->shared()) {
            if (shared->get() != last_shared_text_) {
                last_shared_text_ = shared->get();
                last_kept_text_ = keep(**shared);
            }
            kept.text = last_kept_text_;
        } else {
            kept.text = keep(v->text());
        }
        break;
    case finding_value::kind::list:
        kept.shape = value::kind::list;
        if (lists_.empty() || lists_.back() != v->items()) lists_.push_back(v->items());
        kept.items = lists_.back().get();
        break;
    }
    return kept;
}

void finding_list::push_back(finding f) {
    entry e{f.line, f.column, f.level, f.rule, f.setting, f.node, {}, {}, keep(f.text), keep(f.before), keep(f.after)};
    if (holds_a_mark(f.message)) {
        const auto known = shared_messages_.find(f.message);
        if (known != shared_messages_.end()) {
            e.message = known->second;
        } else {
            e.message = keep(f.message);
            shared_messages_.emplace(e.message.view(), e.message);
        }
    } else {
        e.message = keep(f.message);
    }
    entries_.push_back(e);
}

void finding_list::keep_document(std::unique_ptr<TiXmlDocument> document) { document_ = std::move(document); }

}  // namespace cli
