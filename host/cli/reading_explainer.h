// The check's observer of the import's reading: each decision the reader makes that loses,
// ignores or reshapes what the document says becomes a finding, with the value the reader
// stored. What a value becomes is the reader's; this only says why.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/cli/finding.h"
#include "import/reading_observer.h"
#include "settings/record.h"

namespace cli {

class reading_explainer final : public reading_observer {
public:
    // `current` holds the settings the import starts from (the "enabled" switch included).
    reading_explainer(std::vector<finding>& findings, const cloudscan_settings& current);

    void value_read(const TiXmlElement& element, const section::element& description, const std::u16string* text,
                    uint32_t before, uint32_t after) override;
    void list_read(const TiXmlElement& element, const section::element& description, std::u16string_view text,
                   const char16_t* stored) override;
    void path_read(const TiXmlNode& item, const section::element& description, std::u16string_view text,
                   path_verdict verdict, std::u16string_view stored) override;
    void source_read(const TiXmlNode& candidate, std::u16string_view display_name, std::u16string_view common_name,
                     std::size_t display_units, std::size_t common_units) override;

    // Once the section is read: the lists an "exceptions" group empties without naming them.
    void section_read(const TiXmlElement& section, const cloudscan_settings& stored);

private:
    void add(finding f);

    std::vector<finding>& findings_;
    const cloudscan_settings& current_;
    // Each list's stored forms so far, with the node that first gave each.
    std::map<std::string, std::map<std::u16string, const TiXmlNode*>> stored_paths_;
};

}  // namespace cli
