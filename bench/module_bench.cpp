// Import and export of documents with 1,000, 10,000 and 100,000 folders, as many files and a
// tenth as many trusted sources, through the entry points with a host library that does nothing
// of its own (bench/host_double.cpp), each beside TinyXML alone on the same file in the same run: LoadFile for the import, LoadFile
// and SaveFile for the export. Peak memory: each case once more in a fresh process of this
// program ("--peak <case> <items>"): its high-water resident set less its resident set just
// before the operation. Prints the table of ratios at the end.
#include <benchmark/benchmark.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "module/entry_points.h"
#include "bench/host_double.h"
#include "platform/heap.h"

namespace {

const std::vector<int> sizes = {1000, 10000, 100000};

std::filesystem::path work_directory() {
    static const std::filesystem::path directory = [] {
        // The measuring processes share the directory of the one that started them.
        if (const char* inherited = std::getenv("CLOUDSCAN_BENCH_DIRECTORY")) return std::filesystem::path(inherited);
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        auto made = base / ("cloudscan-bench-" + std::to_string(::getpid()));
        ::setenv("CLOUDSCAN_BENCH_DIRECTORY", made.c_str(), 1);
        std::filesystem::create_directories(made);
        ::setenv("CLOUDSCAN_REGISTRY", (made / "registry").c_str(), 1);
        return made;
    }();
    return directory;
}

std::string folder(int i) { return "C:\\Data\\Project " + std::to_string(i) + "\\"; }
std::string file(int i) { return "C:\\Data\\Files\\report-" + std::to_string(i) + ".docx"; }
std::string display(int i) { return "Vendor " + std::to_string(i); }
std::string common(int i) { return "CN=Vendor " + std::to_string(i) + ", O=Vendor Inc"; }

std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A configuration as the export writes it, with `items` folders and files.
std::string document(int items) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orvane_configuration>\n"
                       "    <orvane_version>6.0.0</orvane_version>\n    <cloudscan>\n"
                       "        <enabled>1</enabled>\n        <detect_level>3</detect_level>\n"
                       "        <type>cloud</type>\n        <response_timeout>30</response_timeout>\n"
                       "        <exceptions>\n            <trusted_sources>\n";
    for (int i = 0; i < items / 10; ++i)
        text += "                <trusted_source>\n                    <display_name><![CDATA[" + display(i) +
                "]]></display_name>\n                    <signing_cert>\n                        <common_name><![CDATA[" +
                common(i) + "]]></common_name>\n                    </signing_cert>\n                </trusted_source>\n";
    text += "            </trusted_sources>\n            <folders>\n";
    for (int i = 0; i < items; ++i) text += "                <folder><![CDATA[" + folder(i) + "]]></folder>\n";
    text += "            </folders>\n            <files>\n";
    for (int i = 0; i < items; ++i) text += "                <file><![CDATA[" + file(i) + "]]></file>\n";
    text += "            </files>\n        </exceptions>\n    </cloudscan>\n</orvane_configuration>\n";
    return text;
}

std::string document_path(int items) { return (work_directory() / ("config-" + std::to_string(items) + ".xml")).string(); }
std::string scratch_path(int items) { return (work_directory() / ("scratch-" + std::to_string(items) + ".xml")).string(); }

void prepare(int items) {
    const std::string path = document_path(items);
    if (std::filesystem::exists(path)) return;
    std::ofstream(path, std::ios::binary) << document(items);
}

// The host library's current settings for the export: the same lists the document holds.
void use_settings(int items) {
    bench_host::fill() = [items](cloudscan_settings& record) {
        std::vector<std::u16string> folders, files;
        std::size_t folder_units = 1, file_units = 1;
        for (int i = 0; i < items; ++i) {
            folders.push_back(wide(folder(i)));
            files.push_back(wide(file(i)));
            folder_units += folders.back().size() + 1;
            file_units += files.back().size() + 1;
        }
        const auto block = [](const std::vector<std::u16string>& list, std::size_t units) {
            auto* memory = static_cast<char16_t*>(platform::crt_calloc(units, sizeof(char16_t)));
            char16_t* next = memory;
            for (const auto& item : list) {
                std::memcpy(next, item.data(), item.size() * sizeof(char16_t));
                next += item.size() + 1;
            }
            return memory;
        };
        record.folders = block(folders, folder_units);
        record.files = block(files, file_units);
        record.custom_extensions = block({}, 1);
        record.trusted_source_count = static_cast<uint32_t>(items / 10);
        record.trusted_sources =
            static_cast<trusted_source_entry*>(platform::crt_calloc(std::max(items / 10, 1), sizeof(trusted_source_entry)));
        for (int i = 0; i < items / 10; ++i) {
            const std::u16string d = wide(display(i)), c = wide(common(i));
            std::memcpy(record.trusted_sources[i].display_name, d.data(), d.size() * sizeof(char16_t));
            std::memcpy(record.trusted_sources[i].common_name, c.data(), c.size() * sizeof(char16_t));
        }
    };
}

// One operation of each case; false when it failed.
bool run_case(const std::string& name, int items) {
    if (name == "import") {
        // The import's document supplies every list: the host library loads an empty record.
        bench_host::fill() = nullptr;
        const std::u16string path = wide(document_path(items));
        const int stored = bench_host::stores();
        return ImportFromXml(path.c_str(), nullptr, nullptr) == 0 && bench_host::stores() == stored + 1;
    }
    if (name == "tinyxml_load") {
        TiXmlDocument loaded(document_path(items).c_str());
        return loaded.LoadFile();
    }
    if (name == "export") {
        const std::u16string path = wide(scratch_path(items));
        return ExportToXml(path.c_str(), nullptr, nullptr) == 0;
    }
    if (name == "tinyxml_load_save") {
        TiXmlDocument loaded(scratch_path(items).c_str());
        return loaded.LoadFile() && loaded.SaveFile();
    }
    return name == "none";
}

void reset_scratch(int items) {
    std::filesystem::copy_file(document_path(items), scratch_path(items),
                               std::filesystem::copy_options::overwrite_existing);
}

void bench_case(benchmark::State& state, const char* name) {
    const int items = static_cast<int>(state.range(0));
    prepare(items);
    reset_scratch(items);
    use_settings(items);
    for (auto _ : state)
        if (!run_case(name, items)) state.SkipWithError("the operation failed");
    state.SetItemsProcessed(state.iterations() * items);
}

void BM_Import(benchmark::State& state) { bench_case(state, "import"); }
void BM_TinyXmlLoad(benchmark::State& state) { bench_case(state, "tinyxml_load"); }
void BM_Export(benchmark::State& state) { bench_case(state, "export"); }
void BM_TinyXmlLoadSave(benchmark::State& state) { bench_case(state, "tinyxml_load_save"); }

BENCHMARK(BM_Import)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinyXmlLoad)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinyXmlLoadSave)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Real time per run, by benchmark name ("BM_Import/1000"): the median when runs are repeated.
class recording_reporter : public benchmark::ConsoleReporter {
public:
    recording_reporter() : ConsoleReporter(OO_None) {}
    std::map<std::string, double> milliseconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median)
                milliseconds[run.run_name.str()] = run.GetAdjustedRealTime();  // in the unit set: ms
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// A line of /proc/self/status, in KiB.
long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0) return std::atol(line.c_str() + length + 1);
    return -1;
}

// Peak memory, in KiB, of one case run once in a fresh process: its high-water resident set less
// the resident set it had just before the operation.
long peak_kib(const char* self, const std::string& name, int items) {
    const std::string command = std::string(self) + " --peak " + name + " " + std::to_string(items);
    std::FILE* child = ::popen(command.c_str(), "r");
    if (child == nullptr) return -1;
    long kib = -1;
    if (std::fscanf(child, "%ld", &kib) != 1) kib = -1;
    return ::pclose(child) == 0 ? kib : -1;
}

int peak_child(const std::string& name, int items) {
    // Everything but the operation itself happens before the measured part: the documents exist
    // and the host double's settings are prepared (a record is built only when asked for).
    prepare(items);
    if (name == "export" || name == "tinyxml_load_save") reset_scratch(items);
    use_settings(items);
    const long before = status_kib("VmRSS:");
    if (!run_case(name, items)) return 1;
    std::printf("%ld\n", status_kib("VmHWM:") - before);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) return peak_child(argv[2], std::atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    for (int items : sizes) prepare(items);
    recording_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n| items | import ms | TinyXML LoadFile ms | ratio | export ms | TinyXML LoadFile+SaveFile ms | ratio |"
                " import peak MiB | LoadFile peak MiB | ratio | export peak MiB | LoadFile+SaveFile peak MiB | ratio |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    std::map<std::string, double> per_item;
    for (int items : sizes) {
        const auto time_of = [&](const char* bench) {
            const auto found = reporter.milliseconds.find(std::string(bench) + "/" + std::to_string(items));
            return found == reporter.milliseconds.end() ? -1.0 : found->second;
        };
        const double import_ms = time_of("BM_Import"), load_ms = time_of("BM_TinyXmlLoad");
        const double export_ms = time_of("BM_Export"), load_save_ms = time_of("BM_TinyXmlLoadSave");
        const auto peak_mib = [&](const char* name) { return peak_kib(argv[0], name, items) / 1024.0; };
        const double import_peak = peak_mib("import"), load_peak = peak_mib("tinyxml_load");
        const double export_peak = peak_mib("export"), load_save_peak = peak_mib("tinyxml_load_save");
        std::printf("| %d | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.1f | %.1f | %.2f | %.1f | %.1f | %.2f |\n", items,
                    import_ms, load_ms, import_ms / load_ms, export_ms, load_save_ms, export_ms / load_save_ms,
                    import_peak, load_peak, import_peak / load_peak, export_peak, load_save_peak,
                    export_peak / load_save_peak);
        per_item["import" + std::to_string(items)] = import_ms / items;
        per_item["export" + std::to_string(items)] = export_ms / items;
    }
    std::printf("\nTime per item at 100,000 against 1,000: import %.2f, export %.2f\n",
                per_item["import100000"] / per_item["import1000"], per_item["export100000"] / per_item["export1000"]);
    std::filesystem::remove_all(work_directory());
    return 0;
}
