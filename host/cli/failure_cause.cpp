#include "host/cli/failure_cause.h"

#include <tinyxml.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "host/cli/file_access.h"
#include "host/cli/utf16.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "settings/config_document.h"
#include "settings/document_limits.h"
#include "settings/parse_text.h"
#include "settings/reload_check.h"
#include "settings/settings_key.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// The export's path buffer: 260 bytes of path and its NUL.
constexpr int export_path_bytes = 260;

// The path as the module opens it, converted as the module converts it; nothing, with `cause`
// set, when the module refuses it.
std::optional<std::string> module_path(operation_kind kind, const std::string& file,
                                       std::string& cause) {
    const std::optional<std::u16string> wide = from_utf8(file);
    if (!wide) return std::nullopt;
    bool inexact = false;
    const int bytes = platform::wide_to_multibyte(platform::code_page::ansi, wide->c_str(), -1,
                                                  nullptr, 0, &inexact);
    if (inexact) {
        cause = "its path has no exact form in the ANSI code page";
        return std::nullopt;
    }
    if (bytes < 1) return std::string();
    if (kind == operation_kind::export_file && bytes - 1 > export_path_bytes) {
        cause = "its path is " + std::to_string(bytes - 1) +
                " bytes long in the ANSI code page; the export takes at most " +
                std::to_string(export_path_bytes);
        return std::nullopt;
    }
    std::string ansi(static_cast<std::size_t>(bytes), '\0');
    if (platform::wide_to_multibyte(platform::code_page::ansi, wide->c_str(), -1, ansi.data(),
                                    bytes, nullptr) != bytes) {
        return std::nullopt;
    }
    ansi.pop_back();  // the NUL
    return ansi;
}

// What keeps the file from loading as a document; empty when it loads into `document`.
std::string load_cause(const std::string& file, const fs::file_status& status,
                       TiXmlDocument& document) {
    if (fs::is_directory(status)) return "it is a directory";
    if (!fs::is_regular_file(status)) return "it is not a regular file";
    if (!may_access(file, file_access::read)) return "it is not readable by this user";
    std::string bytes;
    if (!platform::read_whole_file(document.Value(), bytes)) return "it cannot be read";
    const document_extent limits = document_limits(bytes.size());
    const document_extent found = measure_document(bytes, limits);
    if (found.element_depth > limits.element_depth) {
        return "it nests elements more than " + std::to_string(max_element_depth) +
               " levels deep, which the module does not load";
    }
    if (found.attributes_per_element > limits.attributes_per_element) {
        return "an element carries more than " + std::to_string(max_attributes_per_element) +
               " attributes, which the module does not load";
    }
    if (found.node_levels > limits.node_levels) {
        return "its nodes lie deeper than its size allows, which the module does not load";
    }
    if (load_config_document(document)) return {};
    if (document.ErrorId() == TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY) {
        return "it holds no XML document";
    }
    // The module's load records no positions; parsed again with them, the error has its place.
    bytes.append(utf8_sequence_padding, '\0');
    TiXmlDocument positioned;
    positioned.Parse(bytes.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    const TiXmlDocument& failed = positioned.Error() ? positioned : document;
    return "it is not well-formed XML at line " + std::to_string(failed.ErrorRow()) + " column " +
           std::to_string(failed.ErrorCol()) + " (" + failed.ErrorDesc() + ")";
}

// What keeps the export from saving the loaded document over the file.
std::string save_cause(const std::string& file, const fs::file_status& status,
                       const TiXmlDocument& document) {
    if (document.RootElement() == nullptr) return "it has no root element";
    constexpr fs::perms write_bits =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if ((status.permissions() & write_bits) == fs::perms::none) return "it is read-only";
    if (!may_access(file, file_access::write)) return "it is not writable by this user";
    // The save writes a new file beside the one a link leads to and renames it over that.
    std::error_code failure;
    fs::path target = fs::canonical(fs::u8path(file), failure);
    if (failure) target = fs::u8path(file);
    fs::path directory = target.parent_path();
    if (directory.empty()) directory = ".";
    if (!may_access(directory.u8string(), file_access::create_in)) {
        return "this user may not create files in its directory " + directory.u8string() +
               ", where the export writes the new document before it replaces the old";
    }
    if (!reloads_after_printing(document)) {
        return "once printed, it would not load again, so the export leaves it as it was";
    }
    return {};
}

// What keeps the import from opening the settings key for writing. Opening changes nothing.
std::string settings_key_cause(const std::string& registry_file) {
    HKEY key = nullptr;
    const int32_t status = platform::reg_open_key(platform::local_machine_key(), settings_key::path,
                                                  platform::key_read | platform::key_write, &key);
    if (status == platform::status::success) {
        platform::reg_close_key(key);
        return {};
    }
    const std::string key_name = std::string("the registry key ") + settings_key::full_name;
    if (status == platform::status::not_found) return key_name + " could neither be opened nor created";
    if (status != platform::status::access_denied) {
        return key_name + " could not be opened for writing (status " + std::to_string(status) +
               ")";
    }
    return key_name + " could not be opened for writing: " +
           (registry_file.empty() ? std::string("access denied")
                                  : registry_file + " is not writable by this user");
}

}  // namespace

std::string failure_cause(operation_kind kind, const std::string& file,
                          const std::string& registry_file) {
    std::string cause;
    const std::optional<std::string> path = module_path(kind, file, cause);
    if (!path) return cause;

    std::error_code failure;
    const fs::file_status status = fs::status(fs::u8path(file), failure);
    if (status.type() == fs::file_type::not_found) return "no such file";
    if (failure) return failure.message();

    TiXmlDocument document(path->c_str());
    cause = load_cause(file, status, document);
    if (!cause.empty()) return cause;
    return kind == operation_kind::export_file ? save_cause(file, status, document)
                                               : settings_key_cause(registry_file);
}

}  // namespace cli
