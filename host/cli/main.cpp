// cloudscan-config: the configuration host as a command. It links korvel, loads the module by its
// file name, calls one of its three exports and reports what the call did to the settings.
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/cli/command_line.h"
#include "host/cli/environment.h"
#include "host/cli/module_loader.h"
#include "host/cli/registry_file.h"
#include "host/cli/settings_report.h"
#include "host/cli/settings_snapshot.h"
#include "host/cli/utf16.h"

namespace {

constexpr int exit_success = 0;
constexpr int exit_operation_failed = 1;
constexpr int exit_usage = 2;

constexpr char export_operation[] = "export-install";

int usage_error(const std::string& message) {
    std::cerr << "cloudscan-config: " << message << "\n"
              << "Try 'cloudscan-config --help'.\n";
    return exit_usage;
}

int command_error(const std::string& message) {
    std::cerr << "cloudscan-config: " << message << "\n";
    return exit_usage;
}

// The module's log lines, printed by korvel, are already on standard error; this line says which
// operation failed on which file.
int operation_status(int32_t status, const char* operation, const std::string& file) {
    if (status == 0) return exit_success;
    std::cout.flush();
    std::cerr << operation << " of " << file << " failed: see the log line above\n";
    return exit_operation_failed;
}

// An import through `call` as one transaction on the registry, with the report of what it
// changed. The changes are stored only when the module returned 0 and only for a real import; a
// dry run's are abandoned with the transaction. Settings that korvel cannot read before or after
// leave the import's status alone; only the report is missing.
template <typename Call>
int import_with_report(const Call& call, const std::string& file, cli::import_mode mode) {
    const bool dry_run = mode == cli::import_mode::dry_run;
    std::string error;
    std::unique_ptr<cli::registry_transaction> transaction = cli::registry_transaction::begin(
        dry_run ? cli::registry_transaction::kind::dry_run : cli::registry_transaction::kind::update,
        error);
    if (!transaction) {
        std::cerr << "cloudscan-config: " << error << "\n";
        return exit_operation_failed;
    }
    const std::optional<cli::settings_snapshot> before = cli::current_settings();
    const int32_t status = call();
    if (status != 0) return operation_status(status, "import", file);
    const std::optional<cli::settings_snapshot> after = cli::current_settings();
    if (!dry_run && !transaction->commit(error)) {
        std::cerr << "cloudscan-config: " << error << "\n";
        return exit_operation_failed;
    }
    if (before && after) {
        cli::print_import_report(std::cout, *before, *after, mode);
    } else {
        std::cerr << "cloudscan-config: korvel cannot read the settings "
                  << (before ? "after" : "before")
                  << " the import, so there is no report of what changed\n";
    }
    return exit_success;
}

int run(const std::vector<std::string>& arguments) {
    std::string error;
    const std::optional<cli::command_line> line = cli::parse_command_line(arguments, error);
    if (!line) return usage_error(error);

    using action = cli::command_line::action;
    switch (line->what) {
    case action::help:
        std::cout << cli::usage_text();
        return exit_success;
    case action::version:
        std::cout << "cloudscan-config " << CLOUDSCAN_VERSION << "\n";
        return exit_success;
    default:
        break;
    }

#if defined(_WIN32)
    // Here korvel works on the real registry: there is no file to choose or to copy.
    if (line->registry || line->dry_run) {
        return usage_error("--registry and --dry-run need the registry stand-in's file; this "
                           "build uses the Windows registry");
    }
#endif
    // Before anything can touch the registry.
    if (line->registry && !cli::set_environment_variable(cli::registry_variable, *line->registry)) {
        return command_error("cannot set " + std::string(cli::registry_variable));
    }

    if (line->what == action::show) {
        const std::optional<cli::settings_snapshot> settings = cli::current_settings();
        if (!settings) {
            std::cerr << "cloudscan-config: korvel cannot read the current settings\n";
            return exit_operation_failed;
        }
        if (line->json) {
            cli::print_settings_json(std::cout, *settings);
        } else {
            cli::print_settings(std::cout, *settings);
        }
        return exit_success;
    }

    const std::optional<std::u16string> path = cli::from_utf8(line->file);
    if (!path) return usage_error("the file name " + line->file + " is not valid UTF-8");
    const std::optional<std::u16string> operation = cli::from_utf8(line->operation);
    if (!operation) return usage_error("the operation " + line->operation + " is not valid UTF-8");

    std::string module_path = line->module ? *line->module : cli::find_default_module(error);
    if (module_path.empty()) return command_error(error);
    const std::unique_ptr<cli::loaded_module> module = cli::loaded_module::load(module_path, error);
    if (!module) return command_error(error);

    switch (line->what) {
    case action::export_file:
        return operation_status(module->export_to_xml(path->c_str(), nullptr, nullptr), "export",
                                line->file);
    case action::import_file:
        return import_with_report(
            [&] { return module->import_from_xml(path->c_str(), nullptr, nullptr); }, line->file,
            line->dry_run ? cli::import_mode::dry_run : cli::import_mode::applied);
    case action::run_operation: {
        auto call = [&] {
            return module->advanced_op(path->c_str(), operation->c_str(), nullptr, nullptr);
        };
        // The module picks the export for exactly this word; every other word imports.
        if (line->operation == export_operation) {
            return operation_status(call(), "export", line->file);
        }
        return import_with_report(call, line->file, cli::import_mode::applied);
    }
    default:
        return exit_usage;
    }
}

int guarded_run(const std::vector<std::string>& arguments) {
    try {
        return run(arguments);
    } catch (const std::exception& failure) {
        return command_error(failure.what());
    }
}

}  // namespace

#if defined(_WIN32)
// Windows hands the arguments over as UTF-16; the command works on UTF-8 as it does elsewhere.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(cli::to_utf8(std::u16string_view(
            reinterpret_cast<const char16_t*>(argv[i]))));
    }
    return guarded_run(arguments);
}
#else
int main(int argc, char** argv) {
    return guarded_run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
