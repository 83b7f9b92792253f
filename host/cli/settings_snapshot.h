// The cloud-scan settings as plain values, named after the document elements that carry them, so
// the command can print them and compare them before and after an import. Texts stay as korvel
// stored them (UTF-16): they are compared as stored, and only what is printed is converted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/record.h"

namespace cli {

struct trusted_source {
    std::u16string_view display_name;
    std::u16string_view common_name;
    bool operator==(const trusted_source& other) const {
        return display_name == other.display_name && common_name == other.common_name;
    }
};

struct setting {
    enum class kind { number, list, sources };

    std::string_view group;  // the enclosing group below "cloudscan" ("when"), empty for none
    std::string_view name;   // the element ("web_downloads")
    kind shape = kind::number;
    uint32_t number = 0;
    bool coded = false;  // a number that stands for a word (type, action, on_error)
    std::string_view
        meaning;  // the value word a number stands for ("cloud"), empty when it has none
    std::vector<std::u16string_view> items;  // kind::list, in stored order
    std::u16string_view stored;              // kind::list: the block's units up to its end
    std::vector<trusted_source> sources;     // kind::sources, in array order

    // "when/web_downloads"
    std::string path() const;
    bool same_value(const setting& other) const {
        return number == other.number && stored == other.stored && sources == other.sources;
    }
};

// Every setting of the record, in the order of the document's section. Its texts are views of one
// copy of the record's, which the snapshot owns: a record's trusted sources take 1,044 bytes each,
// their names rarely a tenth of that.
class settings_snapshot {
public:
    settings_snapshot() = default;
    // A copy would view the other's texts.
    settings_snapshot(const settings_snapshot&) = delete;
    settings_snapshot& operator=(const settings_snapshot&) = delete;
    settings_snapshot(settings_snapshot&&) = default;
    settings_snapshot& operator=(settings_snapshot&&) = default;

    using const_iterator = std::vector<setting>::const_iterator;
    std::size_t size() const { return settings_.size(); }
    const setting& operator[](std::size_t i) const { return settings_[i]; }
    const_iterator begin() const { return settings_.begin(); }
    const_iterator end() const { return settings_.end(); }

private:
    friend settings_snapshot snapshot_of(const cloudscan_settings& record);
    std::vector<setting> settings_;
    std::vector<char16_t> texts_;
};

settings_snapshot snapshot_of(const cloudscan_settings& record);

// The current settings as korvel returns them (flag 0, which includes the "enabled" value).
// Empty when korvel cannot read them, for example from a registry file it cannot parse.
std::optional<settings_snapshot> current_settings();

}  // namespace cli
