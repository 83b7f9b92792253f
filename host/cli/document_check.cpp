#include "host/cli/document_check.h"

#include <tinyxml.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <tuple>

#include "document/config_document.h"
#include "host/cli/document_structure.h"
#include "host/cli/failure_cause.h"
#include "host/cli/node_place.h"
#include "host/cli/reading_explainer.h"
#include "import/section_location.h"
#include "import/section_reader.h"
#include "settings/korvel.h"
#include "settings/record_release.h"

namespace cli {
namespace {

const char* load_rule(load_problem::kind what) {
    switch (what) {
    case load_problem::kind::path:
        return "ansi-path";
    case load_problem::kind::file:
        return "unreadable-file";
    case load_problem::kind::limits:
        return "document-limit";
    case load_problem::kind::no_document:
        return "no-xml";
    case load_problem::kind::not_well_formed:
        return "not-well-formed";
    }
    return "refused";
}

finding refused(const load_problem& problem) {
    finding f;
    f.line = problem.line;
    f.column = problem.column;
    f.level = severity::error;
    f.rule = load_rule(problem.what);
    f.message = "the import refuses this document: " +
                (problem.cause.empty() ? "it does not load" : problem.cause);
    return f;
}

// The document as the import loads it, with positions; nothing, and the reason among the
// findings, when the import would refuse it.
bool load(const std::string& file, TiXmlDocument& document, finding_list& findings) {
    const std::optional<load_problem> problem = problem_of_import_load(file, document);
    if (!problem) return true;
    findings.push_back(refused(*problem));
    return false;
}

// In the order of their places, and in the order they were found at one place. Small keys are
// sorted and each finding then moved once, along the cycles of the order.
void in_document_order(finding_list& findings) {
    struct key {
        int line;
        int column;
        std::size_t found;
        bool operator<(const key& other) const {
            return std::tie(line, column, found) < std::tie(other.line, other.column, other.found);
        }
    };
    std::vector<key> order;
    order.reserve(findings.size());
    for (std::size_t i = 0; i < findings.size(); ++i)
        order.push_back({findings[i].line, findings[i].column, i});
    std::sort(order.begin(), order.end());
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start].found == start) continue;
        const finding_list::entry held = findings[start];
        std::size_t at = start;
        while (order[at].found != start) {
            const std::size_t next = order[at].found;
            findings[at] = findings[next];
            order[at].found = at;
            at = next;
        }
        findings[at] = held;
        order[at].found = at;
    }
}

}  // namespace

std::unique_ptr<import_start> settings_import_starts_from(
    std::optional<settings_snapshot>* snapshot) {
    auto start = std::make_unique<import_start>();
    cloudscan_settings& record = start->values.get();
    if (cfg_get_cloudscan_settings(&record, 0) != 0) return nullptr;
    if (snapshot != nullptr) *snapshot = snapshot_of(record);
    start->explained = settings_at_start(record);
    release_record_blocks(record);
    return start;
}

finding_list check_document(const std::string& file, element_paths paths, import_start& start) {
    finding_list findings;
    auto loaded = std::make_unique<TiXmlDocument>();
    TiXmlDocument& document = *loaded;
    if (!load(file, document, findings)) return findings;

    // A fresh module remembers no version, as in a command's own import.
    std::string version;
    const section_location location = locate_cloudscan_section(document, version);
    find_structure_findings(document, location, version, findings);
    if (location.section != nullptr) {
        reading_explainer explainer(findings, start.explained);
        read_enabled_switch(*location.section, &explainer);
        merge_cloudscan_section(*location.section, start.values.get(), &explainer);
        explainer.section_read(*location.section, start.values.get());
    }
    in_document_order(findings);
    if (paths == element_paths::named) name_elements(findings);
    if (paths == element_paths::named_when_printed) findings.keep_document(std::move(loaded));
    return findings;
}

}  // namespace cli
