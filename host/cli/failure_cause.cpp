#include "host/cli/failure_cause.h"

#include <tinyxml.h>

#include <optional>

#include "document/config_document.h"
#include "document/document_limits.h"
#include "export/export_document.h"
#include "host/cli/user_name.h"
#include "host/cli/utf16.h"
#include "import/registry_key.h"
#include "platform/codepage.h"
#include "platform/registry.h"
#include "settings/settings_key.h"
#include "text/quoted_text.h"

namespace cli {
namespace {

// The path as the conversion refused it.
load_problem path_problem(platform::path_refusal refusal, std::size_t bytes) {
    if (refusal == platform::path_refusal::too_long)
        return {load_problem::kind::path,
                "its path is " + std::to_string(bytes) +
                    " bytes long in the ANSI code page; the export takes at most " +
                    std::to_string(export_path_byte_limit - 1)};
    return {load_problem::kind::path, "its path has no exact form in the ANSI code page"};
}

load_problem problem_of(load_problem::kind what, std::string cause) {
    return {what, std::move(cause)};
}

// Why the file could not be read, as the platform's read told.
std::string unreadable_cause(const platform::outcome& why) {
    switch (why.kind) {
    case platform::error_kind::not_found:
        return "no such file";
    case platform::error_kind::is_directory:
        return "it is a directory";
    case platform::error_kind::not_a_file:
        return "it is not a regular file";
    case platform::error_kind::access_denied:
        return "it is not readable by this user";
    default:
        return std::string("it cannot be read (") + platform::describe(why.kind) + ")";
    }
}

std::string limit_cause(document_limit limit) {
    switch (limit) {
    case document_limit::element_depth:
        return "it nests elements more than " + std::to_string(max_element_depth) +
               " levels deep, which the module does not load";
    case document_limit::attributes_per_element:
        return "an element carries more than " + std::to_string(max_attributes_per_element) +
               " attributes, which the module does not load";
    default:
        return "its nodes lie deeper than its size allows, which the module does not load";
    }
}

}  // namespace

std::optional<load_problem> problem_of_load(const load_result& loaded) {
    using kind = load_problem::kind;
    switch (loaded.what) {
    case load_result::status::loaded:
        return std::nullopt;
    case load_result::status::unreadable:
        return problem_of(kind::file, unreadable_cause(loaded.file));
    case load_result::status::empty:
        return problem_of(kind::no_document, "it holds no XML document");
    case load_result::status::over_limit:
        return problem_of(kind::limits, limit_cause(loaded.limit));
    case load_result::status::not_well_formed:
        break;
    }
    return load_problem{kind::not_well_formed,
                        "it is not well-formed XML at line " + std::to_string(loaded.row) +
                            " column " + std::to_string(loaded.column) + " (" + loaded.description +
                            ")",
                        loaded.row, loaded.column};
}

std::optional<load_problem> problem_of_import_load(const std::string& file,
                                                   TiXmlDocument& document) {
    const std::optional<std::u16string> wide = from_utf8(file);
    platform::heap_block<char> path;
    platform::path_refusal refusal = platform::path_refusal::none;
    if (!wide || !platform::ansi_path(wide->c_str(), 0, path, &refusal))
        return path_problem(refusal, 0);
    document.SetValue(path != nullptr ? path.get() : "");
    return problem_of_load(load_config_document_with_positions(document));
}

namespace {

// Why the export refused to replace the file, as the replacement found it.
std::string replace_cause(const platform::replacement_refusal& refusal) {
    using reason = platform::replacement_refusal::reason;
    switch (refusal.why) {
    case reason::planted:
        return "it belongs to " + user_name(refusal.owner) +
               " and lies in a directory where anyone may put files, so the export leaves it as it "
               "was";
    case reason::read_only:
        return "it is read-only";
    case reason::not_writable:
        return "it is not writable by this user";
    case reason::directory_closed:
        return "this user may not create files in its directory " +
               safe_text::quoted_text(refusal.directory, safe_text::quoting::bare) +
               ", where the export writes the new document before it replaces the old";
    default:
        return {};
    }
}

// What stops the export, as its own steps find it.
std::string export_cause(const std::string& file) {
    const std::optional<std::u16string> wide = from_utf8(file);
    if (!wide) return {};
    const export_refusal refusal = export_refusal_of(wide->c_str());
    switch (refusal.at) {
    case export_refusal::step::none:
        break;
    case export_refusal::step::path:
        return path_problem(refusal.path, refusal.path_bytes).cause;
    case export_refusal::step::load:
        return problem_of_load(refusal.load)->cause;
    case export_refusal::step::no_root:
        return "it has no root element";
    case export_refusal::step::reprint:
        return "once printed, it would not load again, so the export leaves it as it was";
    case export_refusal::step::replace:
        return replace_cause(refusal.replace);
    }
    return {};
}

// What keeps the import from opening the settings key, asked by the import's own open of it.
// Opening changes nothing; a key that is not there is one the import could not create either.
std::string settings_key_cause(const std::string& registry_file) {
    CRegistry registry;
    if (registry.OpenKey(settings_key::path)) return {};
    const int32_t status = registry.LastStatus();
    const std::string key_name = std::string("the registry key ") + settings_key::full_name;
    if (status == platform::status::not_found)
        return key_name + " could neither be opened nor created";
    if (status != platform::status::access_denied) {
        return key_name + " could not be opened for writing (status " + std::to_string(status) +
               ")";
    }
    return key_name + " could not be opened for writing: " +
           (registry_file.empty()
                ? std::string("access denied")
                : safe_text::quoted_text(registry_file, safe_text::quoting::bare) +
                      " is not writable by this user");
}

}  // namespace

std::string failure_cause(operation_kind kind, const std::string& file,
                          const std::string& registry_file) {
    if (kind == operation_kind::export_file) return export_cause(file);
    TiXmlDocument document;
    if (const std::optional<load_problem> problem = problem_of_import_load(file, document))
        return problem->cause;
    return settings_key_cause(registry_file);
}

}  // namespace cli
