#include "host/cli/module_loader.h"

#include "text/quoted_text.h"

namespace cli {

std::unique_ptr<loaded_module> loaded_module::load(const std::string& path, std::string& error) {
    std::string reason;
    void* handle = system_loader::open_library(path, reason);
    if (handle == nullptr) {
        // The system's reason names the file too.
        error = "cannot load the module " + safe_text::quoted_text(path, safe_text::quoting::bare) +
                ": " + safe_text::quoted_text(reason, safe_text::quoting::bare);
        return nullptr;
    }
    std::unique_ptr<loaded_module> module(new loaded_module(handle));

    std::string missing;
    auto find = [&](const char* name) {
        void* symbol = system_loader::find_symbol(handle, name);
        if (symbol == nullptr) missing += (missing.empty() ? "" : ", ") + std::string(name);
        return symbol;
    };
    module->export_to_xml = reinterpret_cast<export_to_xml_entry>(find("ExportToXml"));
    module->import_from_xml = reinterpret_cast<import_from_xml_entry>(find("ImportFromXml"));
    module->advanced_op = reinterpret_cast<advanced_op_entry>(find("AdvancedOp"));
    if (!missing.empty()) {
        const bool several = missing.find(',') != std::string::npos;
        error = "the module " + safe_text::quoted_text(path, safe_text::quoting::bare) +
                " lacks the export" + (several ? "s " : " ") + missing;
        return nullptr;
    }
    return module;
}

loaded_module::~loaded_module() { system_loader::close_library(handle_); }

std::vector<std::string> default_module_candidates() {
    const std::string directory = system_loader::executable_directory();
    if (directory.empty()) return {};
    std::vector<std::string> candidates;
    for (const std::string& relative : system_loader::module_directories()) {
        const std::string text =
            system_loader::file_path(directory, relative, system_loader::module_file_name());
        bool seen = false;
        for (const std::string& earlier : candidates) seen = seen || earlier == text;
        if (!seen) candidates.push_back(text);
    }
    return candidates;
}

std::string find_default_module(std::string& error) {
    const std::vector<std::string> candidates = default_module_candidates();
    for (const std::string& candidate : candidates) {
        if (system_loader::is_regular_file(candidate)) return candidate;
    }
    error = std::string("cannot find the module ") + system_loader::module_file_name();
    if (candidates.empty()) {
        error += ": the command's own directory is unknown";
    } else {
        error += " beside the command (looked for ";
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            error += (i == 0 ? "" : ", ") +
                     safe_text::quoted_text(candidates[i], safe_text::quoting::bare);
        }
        error += ")";
    }
    error += "; name it with --module PATH";
    return {};
}

}  // namespace cli
