// cloudscan-config: the configuration host as a command. It links korvel, loads the module by its
// file name, calls one of its three exports and reports what the call did to the settings.
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/cli/check_report.h"
#include "host/cli/command_catalogue.h"
#include "host/cli/command_line.h"
#include "host/cli/document_check.h"
#include "host/cli/exit_status.h"
#include "host/cli/export_warnings.h"
#include "host/cli/failure_cause.h"
#include "host/cli/failure_report.h"
#include "host/cli/help_text.h"
#include "host/cli/json_report.h"
#include "host/cli/module_loader.h"
#include "host/cli/registry_file.h"
#include "text/quoted_text.h"
#if !defined(_WIN32)
#include "host/cli/environment.h"
#include "host/cli/registry_check.h"
#include "platform/linux/registry/file_location.h"  // the variable's name only
#endif
#include "host/cli/settings_difference.h"
#include "host/cli/settings_report.h"
#include "host/cli/settings_snapshot.h"
#include "host/cli/standard_streams.h"
#include "host/cli/utf16.h"

namespace {

constexpr int exit_success = cli::exit_status::success;
constexpr int exit_operation_failed = cli::exit_status::failed;
constexpr int exit_usage = cli::exit_status::usage;

using action = cli::command_line::action;

// Every failure of the command ends here: the lines on standard error, and the JSON object when
// the line asked for JSON.
int fail(const cli::failure& what, bool json) {
    return cli::report_failure(what, json, std::cout, std::cerr);
}

// A failure that stops the command with status 1 or 2, not the user's mistake.
int fail(int status, const std::string& cause, bool json) {
    return fail(cli::failure{status, cause}, json);
}

const char* command_word(action what) {
    for (const cli::catalogue::command_entry& command : cli::catalogue::commands()) {
        if (command.what == what) return command.word;
    }
    return "";
}

int usage_error(const std::string& message, const cli::command_line& line) {
    return fail(cli::usage_failure(message, command_word(line.what)), line.json);
}

// A file name or word of the command line that the module could not be given.
int not_utf8(const char* what, const std::string& text, const cli::command_line& line) {
    return usage_error(std::string(what) + " " +
                           safe_text::quoted_text(text, safe_text::quoting::bare) +
                           " is not valid UTF-8",
                       line);
}

// The module's log lines, printed by korvel, are already on standard error; this line says which
// operation failed on which file, and why when the command can see it.
int operation_status(int32_t status, cli::operation_kind kind,
                     const cli::command_document& document, const std::string& registry_file,
                     bool json) {
    if (status == 0) return exit_success;
    std::string cause = cli::failure_cause(kind, document.path(), registry_file);
    if (cause.empty()) cause = "see the log line above";
    return fail(
        cli::failure{
            exit_operation_failed, cause,
            std::string(kind == cli::operation_kind::export_file ? "export" : "import") + " of " +
                safe_text::quoted_text(document.name(), safe_text::quoting::bare) + " failed"},
        json);
}

// An export's status; one that succeeded also says each current value that a later import of the
// document would not keep as it is (the export stands), and an export into "-" then writes the
// document to standard output.
int export_status(int32_t status, const cli::command_document& document,
                  const std::string& registry_file, bool json, bool quiet) {
    if (status == 0 && !quiet)
        for (const std::string& warning : cli::values_an_import_would_change(document.path()))
            std::cerr << "cloudscan-config: warning: " << warning << "\n";
    if (status != 0 || !document.from_standard_input())
        return operation_status(status, cli::operation_kind::export_file, document, registry_file,
                                json);
    std::string error;
    if (document.write_to_standard_output(error)) return exit_success;
    return fail(exit_operation_failed, error, json);
}

// How an import reports and whether check's findings may stop it.
struct import_choices {
    cli::import_mode mode = cli::import_mode::applied;
    bool json = false;
    bool strict = false;  // import nothing when check finds a warning or an error
    bool quiet = false;   // neither the report nor the findings: only the status tells
};

// An import through `call` as one transaction on the registry, with the report of what it
// changed, as text or JSON, and what check finds in the document. The changes are stored only
// when the module returned 0 and only for a real import; a dry run's are abandoned with the
// transaction, as are a refused one's, for which the module is never called. Settings that korvel
// cannot read before or after leave an import's status alone; only the report is missing. A dry
// run's status says whether anything would change, which without the report it cannot.
template <typename Call>
int import_with_report(const Call& call, cli::registry_transaction& transaction,
                       const cli::command_document& document, const import_choices& how,
                       const std::string& registry_file) {
    const std::string& file = document.name();
    const bool dry_run = how.mode == cli::import_mode::dry_run;
    std::string error;
    // The findings are those of check, against the settings the import starts from. Only
    // --strict needs them before the import; otherwise check runs once the module is done, so
    // that its document and its findings never stand beside the module's. An applied import with
    // --quiet tells only its status, for which it needs no report.
    const bool wants_findings = how.strict || !how.quiet;
    const bool wants_report = dry_run || how.json || !how.quiet;
    std::unique_ptr<cli::import_start> start;
    std::optional<cli::settings_snapshot> before;
    if (wants_findings || wants_report)
        start = cli::settings_import_starts_from(wants_report ? &before : nullptr);
    if (how.strict && start == nullptr) {
        return fail(exit_operation_failed,
                    "korvel cannot read the current settings, which the import starts from, so "
                    "--strict cannot check the document",
                    how.json);
    }
    if (wants_findings && start == nullptr)
        start = std::make_unique<cli::import_start>();  // a zero-filled record
    // The JSON's element paths: named at once before the import, whose document would otherwise
    // be kept beside the module's; after it, named as they are printed.
    const auto check = [&](cli::element_paths json_paths) {
        return wants_findings ? cli::check_document(
                                    document.path(),
                                    how.json ? json_paths : cli::element_paths::left_out, *start)
                              : cli::finding_list();
    };
    std::optional<cli::finding_list> checked_first;
    if (how.strict) {
        checked_first = check(cli::element_paths::named);
        if (cli::check_status(*checked_first) != exit_success) {
            if (how.json)
                cli::print_import_json(std::cout, *before, *before, how.mode, file, registry_file,
                                       *checked_first, true);
            else if (!how.quiet)
                cli::print_import_findings(std::cerr, file, document.operand(), *checked_first,
                                           true);
            return cli::check_status(*checked_first);
        }
    }
    const int32_t status = call();
    if (status != 0)
        return operation_status(status, cli::operation_kind::import_file, document, registry_file,
                                how.json);
    std::optional<cli::settings_snapshot> after;
    if (wants_report) after = cli::current_settings();
    if (dry_run)
        transaction.abandon();
    else if (!transaction.commit(error))
        return fail(exit_operation_failed, error, how.json);
    // Check runs once the report no longer needs the settings, which then go: its document and
    // findings stand alone.
    std::optional<cli::finding_list> findings = std::move(checked_first);
    const auto checked = [&]() -> const cli::finding_list& {
        before.reset();
        after.reset();
        if (!findings) {
            try {
                findings = check(cli::element_paths::named_when_printed);
            } catch (const std::bad_alloc&) {
                throw std::runtime_error(
                    dry_run ? "out of memory while checking the document, after the dry run"
                            : "out of memory while checking the document; the import was stored");
            }
        }
        return *findings;
    };
    // Standard error's findings come after standard output's report.
    const auto print_findings = [&] {
        if (how.json || how.quiet) return;
        std::cout.flush();
        cli::print_import_findings(std::cerr, file, document.operand(), checked(), false);
    };
    if (!wants_report) return exit_success;
    if (!before || !after) {
        // The import itself went through: its findings still come, and only a dry run, whose
        // answer is the report, fails.
        const std::string cause = std::string("korvel cannot read the settings ") +
                                  (before ? "after" : "before") +
                                  " the import, so there is no report of what changed";
        print_findings();
        if (dry_run) return fail(exit_operation_failed, cause, how.json);
        std::cerr << "cloudscan-config: " << cause << "\n";
        return exit_success;
    }
    std::size_t changed = 0;
    if (how.json) {
        changed = cli::print_import_json_head(std::cout, *before, *after, how.mode, file,
                                              registry_file, false);
        cli::print_import_json_findings(std::cout, file, checked());
    } else {
        changed = how.quiet ? cli::differences(*before, *after).size()
                            : cli::print_import_report(std::cout, *before, *after, how.mode,
                                                       registry_file);
        print_findings();
    }
    return dry_run && changed > 0 ? cli::exit_status::would_change : exit_success;
}

// --help and --version answer at once; nullopt for every action that works on the settings.
std::optional<int> answer_without_settings(const cli::command_line& line) {
    switch (line.what) {
    case action::help:
        std::cout << (line.help_topic.empty()
                          ? cli::general_help()
                          : cli::command_help(*cli::catalogue::find_command(line.help_topic)));
        return exit_success;
    case action::version: {
        std::cout << "cloudscan-config " << CLOUDSCAN_VERSION << "\n";
        // Found, not loaded: which file a command would load, even when it would not load.
        std::string error;
        const std::string module = line.module ? *line.module : cli::find_default_module(error);
        if (module.empty())
            std::cout << "module: none found: " << error << "\n";
        else
            std::cout << "module: " << safe_text::quoted_text(module, safe_text::quoting::bare)
                      << "\n";
        return exit_success;
    }
    default:
        return std::nullopt;
    }
}

// Checks and sets the registry file the line chooses, before anything can touch the registry.
// The exit status when the command must stop here.
std::optional<int> choose_registry(const cli::command_line& line) {
#if defined(_WIN32)
    // Here korvel works on the real registry: there is no file to choose.
    if (line.registry) {
        return usage_error(
            "--registry needs the registry stand-in's file; this build uses the "
            "Windows registry",
            line);
    }
#else
    if (line.registry) {
        if (std::optional<std::string> problem = cli::registry_option_problem(*line.registry)) {
            return usage_error(*problem, line);
        }
        if (!cli::set_environment_variable(registry::registry_file_variable, *line.registry)) {
            return fail(exit_usage, "cannot set " + std::string(registry::registry_file_variable),
                        line.json);
        }
    }
#endif
    return std::nullopt;
}

// What the line does to the registry: an import changes it, a dry run and a diff only seem to,
// everything else reads it.
cli::registry_transaction::kind registry_use(const cli::command_line& line) {
    using kind = cli::registry_transaction::kind;
    if (line.what == action::diff) return kind::diff;
    const bool imports =
        line.what == action::import_file ||
        (line.what == action::run_operation && line.operation != cli::export_operation);
    if (!imports) return kind::read;
    return line.dry_run ? kind::dry_run : kind::update;
}

int show_settings(bool json) {
    const std::optional<cli::settings_snapshot> settings = cli::current_settings();
    if (!settings)
        return fail(exit_operation_failed, "korvel cannot read the current settings", json);
    if (json) {
        cli::print_settings_json(std::cout, *settings);
    } else {
        cli::print_settings(std::cout, *settings);
    }
    return exit_success;
}

// What an import of the document would ignore, drop or change, against the current settings;
// nothing is written, and the module itself is not loaded: its reading code is built in.
int check_file(const cli::command_line& line, const cli::command_document& document) {
    const std::unique_ptr<cli::import_start> start = cli::settings_import_starts_from();
    if (start == nullptr) {
        return fail(exit_operation_failed,
                    "korvel cannot read the current settings, which the import starts from",
                    line.json);
    }
    const cli::finding_list findings = cli::check_document(
        document.path(),
        line.json ? cli::element_paths::named_when_printed : cli::element_paths::left_out, *start);
    if (line.json)
        cli::print_check_json(std::cout, document.name(), findings);
    else
        cli::print_check_report(std::cout, document.name(), findings);
    return cli::check_status(findings);
}

// AdvancedOp with the line's operation word: the module picks the export for exactly
// "export-install"; every other word imports, which a near miss is warned of.
int run_operation_word(const cli::loaded_module& module, const std::u16string& path,
                       const std::u16string& operation, const cli::command_line& line,
                       const cli::command_document& document,
                       cli::registry_transaction& transaction, const std::string& registry_file) {
    auto call = [&] {
        return module.advanced_op(path.c_str(), operation.c_str(), nullptr, nullptr);
    };
    if (line.operation == cli::export_operation)
        return export_status(call(), document, registry_file, line.json, line.quiet);
    if (cli::resembles_export_operation(line.operation)) {
        std::cerr << "cloudscan-config: warning: the operation "
                  << safe_text::quoted_text(line.operation) << " is not exactly \""
                  << cli::export_operation << "\", so the module imports "
                  << safe_text::quoted_text(document.name(), safe_text::quoting::bare) << "\n";
    }
    return import_with_report(call, transaction, document,
                              {cli::import_mode::applied, false, line.strict, line.quiet},
                              registry_file);
}

// Loads the module and makes the one call the line asks for.
int call_module(const cli::command_line& line, const cli::command_document& document,
                cli::registry_transaction& transaction) {
    const std::string registry_file = cli::registry_transaction::file_name();
    const std::optional<std::u16string> path = cli::from_utf8(document.path());
    if (!path) return not_utf8("the file name", document.path(), line);
    const std::optional<std::u16string> operation = cli::from_utf8(line.operation);
    if (!operation) return not_utf8("the operation", line.operation, line);

    std::string error;
    const std::string module_path = line.module ? *line.module : cli::find_default_module(error);
    if (module_path.empty()) return fail(exit_usage, error, line.json);
    const std::unique_ptr<cli::loaded_module> module = cli::loaded_module::load(module_path, error);
    if (!module) return fail(exit_usage, error, line.json);

    switch (line.what) {
    case action::export_file:
        return export_status(module->export_to_xml(path->c_str(), nullptr, nullptr), document,
                             registry_file, line.json, line.quiet);
    case action::import_file:
        return import_with_report(
            [&] { return module->import_from_xml(path->c_str(), nullptr, nullptr); }, transaction,
            document,
            {line.dry_run ? cli::import_mode::dry_run : cli::import_mode::applied, line.json,
             line.strict, line.quiet},
            registry_file);
    case action::diff:
        return import_with_report(
            [&] { return module->import_from_xml(path->c_str(), nullptr, nullptr); }, transaction,
            document, {cli::import_mode::dry_run, line.json, false, false}, registry_file);
    case action::run_operation:
        return run_operation_word(*module, *path, *operation, line, document, transaction,
                                  registry_file);
    default:
        return exit_usage;
    }
}

int run(const cli::command_line& line) {
    std::string error;
    if (const std::optional<int> answered = answer_without_settings(line)) return *answered;
    if (!cli::load_host_library(error)) return fail(exit_usage, error, line.json);
    if (const std::optional<int> stop = choose_registry(line)) return *stop;
    if (!line.file.empty() && !cli::from_utf8(line.file))
        return not_utf8("the file name", line.file, line);
    // Standard input is read before the registry is opened, so no transaction waits on a pipe.
    const std::unique_ptr<cli::command_document> document =
        cli::command_document::open(line.file, error);
    if (!document) return fail(exit_operation_failed, error, line.json);
    // One opening of the registry for the whole command: what it checks is what the module and
    // korvel then read, and what an import commits to.
    const std::unique_ptr<cli::registry_transaction> transaction = cli::registry_transaction::begin(
        registry_use(line),
        line.wait_seconds.value_or(cli::registry_transaction::default_wait_seconds), error);
    if (!transaction) return fail(exit_operation_failed, error, line.json);
    // A mistyped registry file would otherwise show korvel's defaults as if they were stored.
    if (transaction->file_missing() &&
        (line.what == action::show || line.what == action::export_file ||
         line.what == action::diff ||
         (line.what == action::run_operation && line.operation == cli::export_operation))) {
        std::cerr << "cloudscan-config: no registry file at "
                  << safe_text::quoted_text(cli::registry_transaction::file_name(),
                                            safe_text::quoting::bare)
                  << " yet: these are the defaults\n";
    }
    if (line.what == action::show) return show_settings(line.json);
    if (line.what == action::check) return check_file(line, *document);
    return call_module(line, *document, *transaction);
}

int guarded_run(const std::vector<std::string>& arguments) {
    // Known before anything can fail, so that every failure is told in the form asked for.
    cli::line_context context;
    try {
        std::string error;
        const std::optional<cli::command_line> line =
            cli::parse_command_line(arguments, error, &context);
        if (!line) {
            return fail(cli::usage_failure(error, context.command == "help" ? "" : context.command),
                        context.json);
        }
        return run(*line);
    } catch (const std::bad_alloc&) {
        try {
            return fail(exit_operation_failed, "out of memory", context.json);
        } catch (const std::bad_alloc&) {
            // Not even the message could be made: the fixed line alone.
            std::fputs("cloudscan-config: out of memory\n", stderr);
            return exit_operation_failed;
        }
    } catch (const std::exception& failure) {
        // An internal failure, not a usage error; a file system error names its paths.
        return fail(exit_operation_failed,
                    safe_text::quoted_text(failure.what(), safe_text::quoting::bare), context.json);
    }
}

}  // namespace

#if defined(_WIN32)
// Windows hands the arguments over as UTF-16; the command works on UTF-8 as it does elsewhere.
int wmain(int argc, wchar_t** argv) {
    cli::confine_library_search();
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(
            cli::to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(argv[i]))));
    }
    return guarded_run(arguments);
}
#else
int main(int argc, char** argv) {
    return guarded_run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
