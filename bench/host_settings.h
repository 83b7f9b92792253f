// The host library's current settings for the export benchmarks: the lists a benchmark document
// holds, in its order, as blocks copied into each record, as a host copies out of its own storage.
#pragma once

#include <string>
#include <vector>

#include "bench/documents.h"
#include "settings/record.h"

class host_settings {
public:
    explicit host_settings(const bench_documents::settings_lists& lists);

    // The settings as save() wrote them, read in a few large pieces, so that the heap of a fresh
    // process holds nothing else of note before the operation. Throws when the file cannot be read.
    static host_settings load(const std::string& path);
    void save(const std::string& path) const;

    void fill(cloudscan_settings& record) const;

private:
    host_settings() = default;

    std::u16string folders_;  // multi-string bodies, each item followed by its NUL
    std::u16string files_;
    std::vector<trusted_source_entry> sources_;
};
