// The module's import and export through its entry points beside TinyXML alone on the same file,
// in alternating rounds: LoadFile for the import, LoadFile and SaveFile for the export. Both
// document layouts (bench/documents.h) at several sizes, a small configuration, the pre-scan's
// throughput and the load's time per byte across documents of one construct each. The host
// library is bench/host_double.cpp, which does nothing of its own. Peak memory: each case once
// more in a fresh process of this program ("--peak <case> <document>"), its high-water resident
// set less its resident set just before the operation. Prints Markdown tables. For a profiler,
// "--repeat <case> <document> <times>" runs one case over and over; "--write <document> <file>"
// writes a benchmark document (scripts/bench.sh times whole commands on them).
#include <sys/resource.h>
#include <tinyxml.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/documents.h"
#include "bench/host_double.h"
#include "bench/host_settings.h"
#include "bench/rounds.h"
#include "document/config_document.h"
#include "document/document_limits.h"
#include "import/section_location.h"
#include "import/section_reader.h"
#include "module/entry_points.h"
#include "platform/heap.h"
#include "settings/korvel.h"

namespace {

using bench_documents::layout;
using bench_rounds::operation;
using bench_rounds::summarise;

struct options {
    std::vector<std::size_t> sizes = {1000, 10000, 100000, 1000000};
    int rounds = 11;
    bool tables[5] = {true, true, true, true, true};  // sizes, small, scan, constructs, fresh
    std::vector<std::size_t> fresh_sizes = {100000, 1000000};
    std::string
        fresh_runner;  // the command that runs one operation; fresh_operation beside this program
    bool windows_paths =
        false;  // the runner is a Windows program under Wine: it is given Z:\ paths
};

// The documents' directory; a directory named by CLOUDSCAN_BENCH_DIRECTORY is used as it is and
// kept (the measuring processes share their parent's that way, and a profiler's runs can reuse
// the documents), one made here is removed at the end.
bool directory_is_ours = false;

std::filesystem::path work_directory() {
    static const std::filesystem::path directory = [] {
        if (const char* inherited = std::getenv("CLOUDSCAN_BENCH_DIRECTORY")) {
            std::filesystem::create_directories(inherited);
            return std::filesystem::path(inherited);
        }
        directory_is_ours = true;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                               ? "/dev/shm"
                                               : std::filesystem::temp_directory_path();
        auto made = base / ("cloudscan-bench-" + std::to_string(::getpid()));
        ::setenv("CLOUDSCAN_BENCH_DIRECTORY", made.c_str(), 1);
        std::filesystem::create_directories(made);
        return made;
    }();
    return directory;
}

void remove_work_directory() {
    if (directory_is_ours) std::filesystem::remove_all(work_directory());
}

// A benchmark document is named by its key: "indented-100000", "compact-1000", "small",
// "small-non-ascii", "unslashed-2600000" (for whole commands only).
std::string document_key(layout shape, std::size_t items) {
    return std::string(bench_documents::layout_name(shape)) + "-" + std::to_string(items);
}

std::string document_path(const std::string& key) {
    return (work_directory() / (key + ".xml")).string();
}
std::string settings_path(const std::string& key) {
    return (work_directory() / (key + ".settings")).string();
}
std::string scratch_path(const std::string& key) {
    return (work_directory() / (key + "-scratch.xml")).string();
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t file_size(const std::string& path) { return std::filesystem::file_size(path); }

bench_documents::settings_lists lists_of(const std::string& key) {
    if (key.rfind("small", 0) == 0) return bench_documents::small_lists();
    const std::size_t dash = key.find('-');
    const layout shape = key.substr(0, dash) == "compact" ? layout::compact : layout::indented;
    return bench_documents::lists_for(std::stoul(key.substr(dash + 1)), shape);
}

void prepare_document(const std::string& key) {
    const std::string path = document_path(key);
    if (std::filesystem::exists(path)) return;
    std::string text;
    if (key == "small" || key == "small-non-ascii") {
        text = bench_documents::small_configuration(key != "small");
    } else if (key.rfind("unslashed-", 0) == 0) {
        text = bench_documents::unslashed_folders(std::stoul(key.substr(key.find('-') + 1)));
    } else {
        const std::size_t dash = key.find('-');
        const layout shape = key.substr(0, dash) == "compact" ? layout::compact : layout::indented;
        text = bench_documents::configuration(std::stoul(key.substr(dash + 1)), shape);
    }
    write_file(path, text);
}

std::u16string wide_path(const std::string& path) {
    return std::u16string(path.begin(), path.end());
}

// A case timing `work` on the document loaded by the module's own load. The load and the release
// of TinyXML's tree happen in `prepare`, outside the timing.
operation on_loaded_document(const std::string& path,
                             std::function<bool(const TiXmlDocument&)> work) {
    auto document = std::make_shared<std::unique_ptr<TiXmlDocument>>();
    return {[path, document] {
                document->reset();
                *document = std::make_unique<TiXmlDocument>(path.c_str());
                if (!load_config_document(**document))
                    throw std::runtime_error("cannot load " + path);
            },
            [document, work] { return work(**document); }};
}

// The cases: the module's operations and what they are compared with.
operation case_operation(const std::string& name, const std::string& key) {
    const std::string path = document_path(key);
    const std::string scratch = scratch_path(key);
    const auto reset_scratch = [path, scratch] {
        std::filesystem::copy_file(path, scratch,
                                   std::filesystem::copy_options::overwrite_existing);
    };
    if (name == "import")
        return {nullptr, [path] {
                    bench_host::fill() = nullptr;  // the document supplies every list
                    const int stored = bench_host::stores();
                    const std::u16string wide = wide_path(path);
                    return ImportFromXml(wide.c_str(), nullptr, nullptr) == 0 &&
                           bench_host::stores() == stored + 1;
                }};
    if (name == "load")
        return {nullptr, [path] {
                    TiXmlDocument document(path.c_str());
                    return document.LoadFile();
                }};
    if (name == "section-read")
        // The import's own work on a loaded document: finding the section, reading it over the
        // current settings, handing the record over and releasing it.
        return on_loaded_document(path, [](const TiXmlDocument& document) {
            bench_host::fill() = nullptr;  // the document supplies every list
            std::string version;
            const section_location found = locate_cloudscan_section(document, version);
            if (found.section == nullptr) return false;
            korvel_record record;
            read_cloudscan_section(*found.section, record.get());
            return cfg_set_cloudscan_settings_to_key(nullptr, &record.get()) == 0;
        });
    if (name == "section-walk")
        // What TinyXML alone costs any reader of the section: a visit of every node below it, each
        // node's name or text looked at.
        return on_loaded_document(path, [](const TiXmlDocument& document) {
            std::string version;
            const section_location found = locate_cloudscan_section(document, version);
            if (found.section == nullptr) return false;
            std::size_t looked_at = 0;
            std::vector<const TiXmlNode*> below{found.section->FirstChild()};
            while (!below.empty()) {
                const TiXmlNode* node = below.back();
                below.pop_back();
                for (; node != nullptr; node = node->NextSibling()) {
                    looked_at += static_cast<unsigned char>(node->Value()[0]);
                    if (node->FirstChild() != nullptr) below.push_back(node->FirstChild());
                }
            }
            return looked_at != 0;
        });
    if (name == "export") {
        auto settings = std::make_shared<host_settings>(lists_of(key));
        return {reset_scratch, [scratch, settings] {
                    bench_host::fill() = [settings](cloudscan_settings& record) {
                        settings->fill(record);
                    };
                    const std::u16string wide = wide_path(scratch);
                    const bool exported = ExportToXml(wide.c_str(), nullptr, nullptr) == 0;
                    bench_host::fill() = nullptr;
                    return exported;
                }};
    }
    if (name == "load-save")
        return {reset_scratch, [scratch] {
                    TiXmlDocument document(scratch.c_str());
                    return document.LoadFile() && document.SaveFile();
                }};
    throw std::invalid_argument("no case " + name);
}

// A line of /proc/self/status, in KiB.
long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0) return std::atol(line.c_str() + length + 1);
    return -1;
}

int peak_child(const std::string& name, const std::string& key) {
    // Everything but the operation itself happens before the measured part.
    const operation op = case_operation(name, key);
    if (op.prepare) op.prepare();
    const long before = status_kib("VmRSS:");
    if (!op.run()) return 1;
    std::printf("%ld\n", status_kib("VmHWM:") - before);
    return 0;
}

long minor_faults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// One case run `times` times, for a profiler to watch ("--repeat <case> <document> <times>").
int repeat_case(const std::string& name, const std::string& key, int times) {
    prepare_document(key);
    const operation op = case_operation(name, key);
    for (int i = 0; i < times; ++i) {
        if (op.prepare) op.prepare();
        if (!op.run()) return 1;
    }
    return 0;
}

// Peak memory in MiB of one case run once in a fresh process.
double peak_mib(const char* self, const std::string& name, const std::string& key) {
    const std::string command = std::string(self) + " --peak " + name + " " + key;
    std::FILE* child = ::popen(command.c_str(), "r");
    if (child == nullptr) return -1;
    long kib = -1;
    if (std::fscanf(child, "%ld", &kib) != 1) kib = -1;
    return ::pclose(child) == 0 ? kib / 1024.0 : -1;
}

// The pages the kernel gave an operation its first touch of, over all its timed runs.
struct first_touches {
    long pages = 0;
    long runs = 0;
};

bench_rounds::operation counting_first_touches(bench_rounds::operation counted,
                                               std::shared_ptr<first_touches> tally) {
    counted.run = [run = counted.run, tally] {
        const long before = minor_faults();
        const bool done = run();
        tally->pages += minor_faults() - before;
        ++tally->runs;
        return done;
    };
    return counted;
}

std::vector<double> column(const std::vector<std::vector<double>>& times,
                           const std::function<double(const std::vector<double>&)>& value) {
    std::vector<double> values;
    for (const auto& round : times) values.push_back(value(round));
    return values;
}

void progress(const std::string& what) { std::cerr << "  " << what << "\n"; }

int rounds_for(std::size_t items, const options& chosen) {
    return items >= 1000000 ? std::max(3, chosen.rounds / 3) : chosen.rounds;
}

struct size_result {
    double own_import_us_per_item;
    double import_ratio;
    double own_less_walk_us_per_item;
};

// One row of the main table.
size_result size_row(const char* self, layout shape, std::size_t items, const options& chosen) {
    const std::string key = document_key(shape, items);
    prepare_document(key);
    progress(key);
    const int rounds = rounds_for(items, chosen);
    const double per_measurement = items >= 100000 ? 0.0 : 0.1;
    const auto own_touches = std::make_shared<first_touches>();
    const auto imports = bench_rounds::alternate(
        {case_operation("import", key), case_operation("load", key),
         counting_first_touches(case_operation("section-read", key), own_touches),
         case_operation("section-walk", key)},
        rounds, per_measurement);
    const auto exports = bench_rounds::alternate(
        {case_operation("export", key), case_operation("load-save", key)}, rounds, per_measurement);

    const auto import_ratio = summarise(column(imports, [](const auto& r) { return r[0] / r[1]; }));
    const auto own =
        summarise(column(imports, [items](const auto& r) { return r[2] / items * 1e6; }));
    const auto walk =
        summarise(column(imports, [items](const auto& r) { return r[3] / items * 1e6; }));
    const auto own_less_walk =
        summarise(column(imports, [items](const auto& r) { return (r[2] - r[3]) / items * 1e6; }));
    const auto export_ratio = summarise(column(exports, [](const auto& r) { return r[0] / r[1]; }));
    const auto export_own =
        summarise(column(exports, [items](const auto& r) { return (r[0] - r[1]) / items * 1e6; }));
    const auto ms = [](const std::vector<std::vector<double>>& times, std::size_t k) {
        return summarise(column(times, [k](const auto& r) { return r[k] * 1e3; })).median;
    };
    const double peaks[] = {peak_mib(self, "import", key), peak_mib(self, "load", key),
                            peak_mib(self, "export", key), peak_mib(self, "load-save", key)};
    const double own_faults = static_cast<double>(own_touches->pages) / own_touches->runs / items;
    std::printf(
        "| %s | %zu | %.1f | %.2f | %.2f | %s | %s | %s | %.3f | %.2f | %.2f | %s | %s | %.2f | "
        "%.2f |\n",
        bench_documents::layout_name(shape), items, file_size(document_path(key)) / 1048576.0,
        ms(imports, 0), ms(imports, 1), bench_rounds::format(import_ratio, 2).c_str(),
        bench_rounds::format(own, 3).c_str(), bench_rounds::format(walk, 3).c_str(), own_faults,
        ms(exports, 0), ms(exports, 1), bench_rounds::format(export_ratio, 2).c_str(),
        bench_rounds::format(export_own, 3).c_str(), peaks[0] / peaks[1], peaks[2] / peaks[3]);
    std::fflush(stdout);
    return {own.median, import_ratio.median, own_less_walk.median};
}

void sizes_table(const char* self, const options& chosen) {
    std::printf(
        "\n### Import and export beside TinyXML\n\n"
        "Ratios are module / TinyXML (import / LoadFile, export / LoadFile+SaveFile), medians of "
        "per-round ratios with their spread. \"Own\" is the import's work on the loaded document "
        "(finding the section, reading it, handing the record over and releasing it), timed on its "
        "own, per item; beside it TinyXML's own visit of every node of the section (\"walk\"), "
        "which "
        "any reader of it pays, and the pages the kernel gave the import's work its first touch "
        "of in those runs, per item. For the export, its time less TinyXML's, per item. Peaks are "
        "ratios of the rise of the resident set.\n\n");
    std::printf(
        "| layout | items | MiB | import ms | LoadFile ms | import ratio | import own us/item "
        "| walk us/item | own first-touch pages/item | export ms | LoadFile+SaveFile ms | export "
        "ratio "
        "| export extra us/item | import peak | export peak |\n");
    std::printf("|---|---:|---:|---:|---:|---|---|---|---:|---:|---:|---|---|---:|---:|\n");
    std::map<std::string, size_result> results;
    for (const layout shape : {layout::indented, layout::compact})
        for (const std::size_t items : chosen.sizes)
            results[document_key(shape, items)] = size_row(self, shape, items, chosen);
    std::printf("\n");
    for (const layout shape : {layout::indented, layout::compact}) {
        const std::size_t smallest = chosen.sizes.front(), largest = chosen.sizes.back();
        const size_result& first = results[document_key(shape, smallest)];
        const size_result& last = results[document_key(shape, largest)];
        std::printf("- %s: import own cost per item at %zu against %zu: %.2f; less the walk: %.2f",
                    bench_documents::layout_name(shape), largest, smallest,
                    last.own_import_us_per_item / first.own_import_us_per_item,
                    last.own_less_walk_us_per_item / first.own_less_walk_us_per_item);
        if (results.count(document_key(shape, 100000)) && largest > 100000)
            std::printf("; import ratio at %zu less the ratio at 100000: %+.2f", largest,
                        last.import_ratio - results[document_key(shape, 100000)].import_ratio);
        std::printf("\n");
    }
}

void small_table(const char* self, const options& chosen) {
    std::printf(
        "\n### Small configuration (other sections around a section with five folders and five "
        "files)\n\n");
    std::printf(
        "| document | KiB | import ms | LoadFile ms | import ratio | export ms | LoadFile+SaveFile "
        "ms "
        "| export ratio | import peak | export peak |\n");
    std::printf("|---|---:|---:|---:|---|---:|---:|---|---:|---:|\n");
    for (const std::string key : {"small", "small-non-ascii"}) {
        prepare_document(key);
        progress(key);
        const auto imports = bench_rounds::alternate(
            {case_operation("import", key), case_operation("load", key)}, chosen.rounds * 2, 0.1);
        const auto exports = bench_rounds::alternate(
            {case_operation("export", key), case_operation("load-save", key)}, chosen.rounds * 2,
            0.1);
        const auto ms = [](const std::vector<std::vector<double>>& times, std::size_t k) {
            return summarise(column(times, [k](const auto& r) { return r[k] * 1e3; })).median;
        };
        std::printf("| %s | %.1f | %.3f | %.3f | %s | %.3f | %.3f | %s | %.2f | %.2f |\n",
                    key == "small" ? "ASCII" : "with non-ASCII text",
                    file_size(document_path(key)) / 1024.0, ms(imports, 0), ms(imports, 1),
                    bench_rounds::format(
                        summarise(column(imports, [](const auto& r) { return r[0] / r[1]; })), 2)
                        .c_str(),
                    ms(exports, 0), ms(exports, 1),
                    bench_rounds::format(
                        summarise(column(exports, [](const auto& r) { return r[0] / r[1]; })), 2)
                        .c_str(),
                    peak_mib(self, "import", key) / peak_mib(self, "load", key),
                    peak_mib(self, "export", key) / peak_mib(self, "load-save", key));
        std::fflush(stdout);
    }
}

void scan_table(const options& chosen) {
    std::printf(
        "\n### The pre-scan (nesting depth and attributes per element) on the configurations\n\n");
    std::printf("| document | MiB | GB/s |\n|---|---:|---|\n");
    for (const layout shape : {layout::indented, layout::compact}) {
        const std::string key = document_key(shape, 100000);
        prepare_document(key);
        const std::string text = read_file(document_path(key));
        const auto times = bench_rounds::alternate(
            {{nullptr, [&text] { return within_document_limits(text); }}}, chosen.rounds, 0.2);
        const auto rate =
            summarise(column(times, [&text](const auto& r) { return text.size() / r[0] / 1e9; }));
        std::printf("| %s | %.1f | %s |\n", key.c_str(), text.size() / 1048576.0,
                    bench_rounds::format(rate, 2).c_str());
    }
}

void constructs_table(const options& chosen) {
    std::printf(
        "\n### Time per byte across document shapes\n\n"
        "Nanoseconds per byte of the pre-scan alone, the module's load (read, pre-scan, parse) and "
        "TinyXML's LoadFile, at two sizes: a cost that grows faster than the document shows as a "
        "larger figure at the larger size. A refused document costs the module its pre-scan only; "
        "TinyXML is not timed on it.\n\n");
    const std::size_t sizes[] = {1 << 20, 4 << 20};
    std::printf("| document | accepted |");
    for (const std::size_t bytes : sizes)
        std::printf(" pre-scan ns/B (%zu MiB) | load ns/B | LoadFile ns/B |", bytes >> 20);
    std::printf("\n|---|---|");
    for (std::size_t i = 0; i < std::size(sizes); ++i) std::printf("---:|---:|---:|");
    std::printf("\n");
    std::vector<std::string> names;
    std::map<std::string, std::string> cells;
    std::map<std::string, bool> accepted_by_name;
    for (const std::size_t bytes : sizes) {
        for (const auto& doc : bench_documents::construct_documents(bytes)) {
            progress(doc.name + ", " + std::to_string(bytes >> 20) + " MiB");
            const std::string path = (work_directory() / "construct.xml").string();
            write_file(path, doc.text);
            const bool accepted = within_document_limits(doc.text);
            std::vector<operation> ops = {
                {nullptr, [&doc] { return within_document_limits(doc.text) || true; }},
                {nullptr, [path, accepted] {
                     TiXmlDocument document(path.c_str());
                     return load_config_document(document) == accepted;
                 }}};
            if (accepted)
                ops.push_back({nullptr, [path] {
                                   TiXmlDocument document(path.c_str());
                                   return document.LoadFile();
                               }});
            const auto times = bench_rounds::alternate(ops, std::max(3, chosen.rounds / 2), 0.1);
            std::string row;
            for (std::size_t k = 0; k < 3; ++k) {
                char cell[32] = " — |";
                if (k < ops.size())
                    std::snprintf(cell, sizeof cell, " %.2f |",
                                  summarise(column(times, [&](const auto& r) {
                                      return r[k] / doc.text.size() * 1e9;
                                  })).median);
                row += cell;
            }
            if (!cells.count(doc.name)) names.push_back(doc.name);
            cells[doc.name] += row;
            accepted_by_name[doc.name] = accepted;
        }
    }
    for (const auto& name : names)
        std::printf("| %s | %s |%s\n", name.c_str(), accepted_by_name[name] ? "yes" : "no",
                    cells[name].c_str());
}

// The seconds one operation took in a process of its own (bench/fresh_operation.cpp).
double fresh_seconds(const options& chosen, const std::string& name, const std::string& key) {
    // Quoted for the shell popen runs the command with (the documents' paths hold no quote).
    const auto as_given = [&chosen](std::string path) {
        if (chosen.windows_paths) {
            std::replace(path.begin(), path.end(), '/', '\\');
            path = "Z:" + path;
        }
        return "'" + path + "'";
    };
    std::string command = chosen.fresh_runner + " " + name + " " + as_given(document_path(key));
    if (name == "export") command += " " + as_given(settings_path(key));
    std::FILE* child = ::popen(command.c_str(), "r");
    if (child == nullptr) throw std::runtime_error("cannot run " + command);
    double seconds = -1;
    if (std::fscanf(child, "%lf", &seconds) != 1) seconds = -1;
    if (::pclose(child) != 0 || seconds < 0) throw std::runtime_error("failed: " + command);
    return seconds;
}

// Each operation once per round in a fresh process, the order turning from round to round.
std::vector<std::vector<double>> fresh_rounds(const options& chosen,
                                              const std::vector<std::string>& names,
                                              const std::string& key, int rounds) {
    std::vector<std::vector<double>> result(static_cast<std::size_t>(rounds),
                                            std::vector<double>(names.size()));
    for (int round = 0; round < rounds; ++round)
        for (std::size_t k = 0; k < names.size(); ++k) {
            const std::size_t index = (k + static_cast<std::size_t>(round)) % names.size();
            result[static_cast<std::size_t>(round)][index] =
                fresh_seconds(chosen, names[index], key);
        }
    return result;
}

void fresh_table(const options& chosen) {
    std::printf("\n### %s\n\n",
                chosen.windows_paths
                    ? "The Windows build under Wine, one operation per fresh process"
                    : "One operation per fresh process");
    std::printf(
        "Each operation once in a process of its own (bench/fresh_operation), the five in "
        "alternating "
        "rounds; medians of the times and of the per-round ratios, with their spread. The floor is "
        "TinyXML's parse of the text read whole with no positions recorded.\n\n");
    std::printf(
        "| document | rounds | import ms | floor ms | LoadFile ms | import / floor | import / "
        "LoadFile "
        "| export ms | LoadFile+SaveFile ms | export / LoadFile+SaveFile |\n");
    std::printf("|---|---:|---:|---:|---:|---|---|---:|---:|---|\n");
    const std::vector<std::string> names = {"import", "floor", "load", "export", "load-save"};
    std::vector<std::string> keys;
    for (const layout shape : {layout::indented, layout::compact})
        for (const std::size_t items : chosen.fresh_sizes)
            keys.push_back(document_key(shape, items));
    keys.push_back("small");
    std::map<std::string, std::pair<double, double>>
        ratios;  // import / floor, export / LoadFile+SaveFile
    for (const std::string& key : keys) {
        prepare_document(key);
        if (!std::filesystem::exists(settings_path(key)))
            host_settings(lists_of(key)).save(settings_path(key));
        progress("fresh processes: " + key);
        const bool small = key == "small";
        const int rounds = small ? chosen.rounds * 2
                                 : rounds_for(std::stoul(key.substr(key.find('-') + 1)), chosen);
        const auto times = fresh_rounds(chosen, names, key, rounds);
        const auto ms = [&times](std::size_t k) {
            return summarise(column(times, [k](const auto& r) { return r[k] * 1e3; })).median;
        };
        const auto ratio = [&times](std::size_t a, std::size_t b) {
            return summarise(column(times, [a, b](const auto& r) { return r[a] / r[b]; }));
        };
        ratios[key] = {ratio(0, 1).median, ratio(3, 4).median};
        std::printf("| %s | %d | %.2f | %.2f | %.2f | %s | %s | %.2f | %.2f | %s |\n", key.c_str(),
                    rounds, ms(0), ms(1), ms(2), bench_rounds::format(ratio(0, 1), 2).c_str(),
                    bench_rounds::format(ratio(0, 2), 2).c_str(), ms(3), ms(4),
                    bench_rounds::format(ratio(3, 4), 2).c_str());
        std::fflush(stdout);
    }
    if (chosen.fresh_sizes.size() < 2) return;
    std::printf("\n");
    const std::size_t smaller = chosen.fresh_sizes.front(), larger = chosen.fresh_sizes.back();
    for (const layout shape : {layout::indented, layout::compact}) {
        const auto& low = ratios[document_key(shape, smaller)];
        const auto& high = ratios[document_key(shape, larger)];
        std::printf(
            "- %s: at %zu less at %zu, import / floor %+.2f, export / LoadFile+SaveFile %+.2f\n",
            bench_documents::layout_name(shape), larger, smaller, high.first - low.first,
            high.second - low.second);
    }
}

options parse_options(int argc, char** argv) {
    options chosen;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--sizes" && i + 1 < argc) {
            chosen.sizes.clear();
            std::stringstream list(argv[++i]);
            for (std::string size; std::getline(list, size, ',');)
                chosen.sizes.push_back(std::stoul(size));
        } else if (argument == "--rounds" && i + 1 < argc) {
            chosen.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--only" && i + 1 < argc) {
            const std::string table = argv[++i];
            const char* names[] = {"sizes", "small", "scan", "shapes", "fresh"};
            for (int k = 0; k < 5; ++k) chosen.tables[k] = table == names[k];
        } else if (argument == "--fresh-sizes" && i + 1 < argc) {
            chosen.fresh_sizes.clear();
            std::stringstream list(argv[++i]);
            for (std::string size; std::getline(list, size, ',');)
                chosen.fresh_sizes.push_back(std::stoul(size));
        } else if (argument == "--fresh-runner" && i + 1 < argc) {
            chosen.fresh_runner = argv[++i];
        } else if (argument == "--windows-paths") {
            chosen.windows_paths = true;
        } else {
            throw std::invalid_argument(
                "usage: module_bench [--sizes 1000,10000] [--rounds N] "
                "[--only sizes|small|scan|shapes|fresh] [--fresh-sizes 100000,1000000] "
                "[--fresh-runner COMMAND [--windows-paths]]");
        }
    }
    return chosen;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) return peak_child(argv[2], argv[3]);
        if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
            prepare_document(argv[2]);
            std::filesystem::copy_file(document_path(argv[2]), argv[3],
                                       std::filesystem::copy_options::overwrite_existing);
            remove_work_directory();
            return 0;
        }
        if (argc == 5 && std::strcmp(argv[1], "--repeat") == 0) {
            const int status = repeat_case(argv[2], argv[3], std::atoi(argv[4]));
            remove_work_directory();
            return status;
        }
        options chosen = parse_options(argc, argv);
        if (chosen.fresh_runner.empty())
            chosen.fresh_runner =
                (std::filesystem::path(argv[0]).parent_path() / "fresh_operation").string();
        // The registry stand-in is never reached (the host double stores nothing), but keep any
        // file it might make inside the scratch directory.
        ::setenv("CLOUDSCAN_REGISTRY", (work_directory() / "registry").c_str(), 1);
        if (chosen.tables[0]) sizes_table(argv[0], chosen);
        if (chosen.tables[1]) small_table(argv[0], chosen);
        if (chosen.tables[2]) scan_table(chosen);
        if (chosen.tables[3]) constructs_table(chosen);
        if (chosen.tables[4]) fresh_table(chosen);
        remove_work_directory();
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << "module_bench: " << failure.what() << "\n";
        remove_work_directory();
        return 1;
    }
}
