// One operation, once, in a process of its own, as a command runs it: the heap starts empty and
// every page is touched for the first time. Prints the seconds the operation took.
//
//     fresh_operation <case> <document> [<host settings>]
//
// The cases: "import" and "export" through the module's entry points (the host library is
// bench/host_double.cpp; export takes its settings from the file module_bench wrote), "floor"
// (TinyXML's parse of the text read whole, no positions recorded: what any load of the document
// costs), "load" (LoadFile) and "load-save" (LoadFile and SaveFile). export and load-save work on
// a copy of the document made beside it before the timing and removed after it.
#include <tinyxml.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "bench/host_double.h"
#include "bench/host_settings.h"
#include "module/entry_points.h"

namespace {

// The text as LoadFile reads it: the whole file in one read.
bool read_text(const std::string& path, std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    text.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    const bool read = std::fread(text.data(), 1, text.size(), file) == text.size();
    std::fclose(file);
    return read;
}

std::u16string wide(const std::string& path) { return std::u16string(path.begin(), path.end()); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(
            stderr,
            "usage: fresh_operation import|export|floor|load|load-save <document> [<settings>]\n");
        return 2;
    }
    const std::string name = argv[1];
    const std::string document = argv[2];
    const bool on_copy = name == "export" || name == "load-save";
    const std::string path = on_copy ? document + ".fresh-copy.xml" : document;
    if (on_copy)
        std::filesystem::copy_file(document, path,
                                   std::filesystem::copy_options::overwrite_existing);
    std::optional<host_settings> settings;
    if (name == "export") {
        if (argc < 4) return 2;
        settings.emplace(host_settings::load(argv[3]));
        bench_host::fill() = [&settings](cloudscan_settings& record) { settings->fill(record); };
    }
    const std::u16string wide_path = wide(path);

    const auto start = std::chrono::steady_clock::now();
    bool done = false;
    if (name == "import") {
        done = ImportFromXml(wide_path.c_str(), nullptr, nullptr) == 0 && bench_host::stores() == 1;
    } else if (name == "export") {
        done = ExportToXml(wide_path.c_str(), nullptr, nullptr) == 0;
    } else if (name == "floor") {
        std::string text;
        TiXmlDocument parsed;
        parsed.SetTabSize(0);
        done = read_text(path, text) &&
               (parsed.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING), !parsed.Error());
    } else if (name == "load") {
        TiXmlDocument loaded(path.c_str());
        done = loaded.LoadFile();
    } else if (name == "load-save") {
        TiXmlDocument loaded(path.c_str());
        done = loaded.LoadFile() && loaded.SaveFile();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    if (on_copy) std::filesystem::remove(path);
    if (!done) {
        std::fprintf(stderr, "fresh_operation: %s of %s failed\n", name.c_str(), document.c_str());
        return 1;
    }
    std::printf("%.9f\n", elapsed.count());
    return 0;
}
