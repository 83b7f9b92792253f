// The check's observer of the import's reading: each decision the reader makes that loses,
// ignores or reshapes what the document says becomes a finding, with the value the reader
// stored. What a value becomes is the reader's; this only says why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/cli/finding.h"
#include "host/cli/first_occurrences.h"
#include "import/reading_observer.h"
#include "settings/record.h"

namespace cli {

// What the explanations need of the settings an import starts from, besides the values the
// reading is told: the "enabled" switch and how many items each list of paths holds.
struct settings_at_start {
    uint32_t enabled = 0;
    std::vector<std::pair<const section::element*, std::size_t>> path_counts;

    settings_at_start() = default;  // a zero-filled record's
    explicit settings_at_start(const cloudscan_settings& current);
};

class reading_explainer final : public reading_observer {
public:
    reading_explainer(finding_list& findings, const settings_at_start& start);

    void value_read(const TiXmlElement& element, const section::element& description,
                    const std::u16string* text, uint32_t before, uint32_t after) override;
    void list_read(const TiXmlElement& element, const section::element& description,
                   std::u16string_view text, const char16_t* stored,
                   std::size_t empty_items) override;
    void path_read(const TiXmlNode& item, const section::element& description,
                   std::u16string_view text, path_verdict verdict,
                   std::u16string_view stored) override;
    void source_read(const TiXmlNode& candidate, std::u16string_view display_name,
                     std::u16string_view common_name, std::size_t display_units,
                     std::size_t common_units) override;

    // Once the section is read: the lists an "exceptions" group empties without naming them.
    void section_read(const TiXmlElement& section, const cloudscan_settings& stored);

private:
    void add(finding f);

    finding_list& findings_;
    const settings_at_start before_;
    // The stored forms of the list being read, with the node that first gave each. They are the
    // reader's own texts, which stay in place until it starts on another list.
    const section::element* paths_of_ = nullptr;
    first_occurrences stored_paths_;
};

}  // namespace cli
