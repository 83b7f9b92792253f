// The cloud-scan settings as plain values, named after the document elements that carry them, so
// the command can print them and compare them before and after an import.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/record.h"

namespace cli {

struct trusted_source {
    std::string display_name;  // UTF-8
    std::string common_name;
    bool operator==(const trusted_source& other) const {
        return display_name == other.display_name && common_name == other.common_name;
    }
};

struct setting {
    enum class kind { number, list, sources };

    std::string group;  // the enclosing group below "cloudscan" ("when"), empty for none
    std::string name;   // the element ("web_downloads")
    kind shape = kind::number;
    uint32_t number = 0;
    bool coded = false;   // a number that stands for a word (type, action, on_error)
    std::string meaning;  // the value word a number stands for ("cloud"), empty when it has none
    std::vector<std::string> items;        // kind::list, UTF-8, in stored order
    std::vector<trusted_source> sources;   // kind::sources, in array order

    // "when/web_downloads"
    std::string path() const { return group.empty() ? name : group + "/" + name; }
    bool same_value(const setting& other) const {
        return number == other.number && items == other.items && sources == other.sources;
    }
};

// Every setting of the record, in the order of the document's section.
using settings_snapshot = std::vector<setting>;

settings_snapshot snapshot_of(const cloudscan_settings& record);

// The current settings as korvel returns them (flag 0, which includes the "enabled" value).
// Empty when korvel cannot read them, for example from a registry file it cannot parse.
std::optional<settings_snapshot> current_settings();

}  // namespace cli
