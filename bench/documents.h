// The documents the benchmarks run on: configurations of a given size in two layouts, a small
// configuration, and documents of one construct each for the time-per-byte row.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench_documents {

// The export's own indented layout (the path lists in ordinal order, as the import stores them;
// the trusted sources in numeric order), or everything on one line with the lists in random order.
enum class layout { indented, compact };

const char* layout_name(layout shape);

// The settings a configuration holds: `items` folders and as many files, a tenth as many trusted
// sources, in the order the layout puts them in.
struct settings_lists {
    std::vector<std::string> folders;
    std::vector<std::string> files;
    std::vector<std::pair<std::string, std::string>> trusted_sources;  // display name, common name
};

settings_lists lists_for(std::size_t items, layout shape);

// The whole configuration text holding those lists.
std::string configuration(std::size_t items, layout shape);

// A section of `items` folders, each without its closing "\", on one line: the check notes every
// one of them, the most findings a document of its size gives.
std::string unslashed_folders(std::size_t items);

// A configuration of about 30 KB: other sections of the product around a section with a handful
// of paths. With `non_ascii` some of its texts hold characters outside ASCII.
std::string small_configuration(bool non_ascii);
settings_lists small_lists();

// One document per construct, of about `bytes` bytes, for the time per byte of the load.
struct construct_document {
    std::string name;
    std::string text;
};
std::vector<construct_document> construct_documents(std::size_t bytes);

}  // namespace bench_documents
