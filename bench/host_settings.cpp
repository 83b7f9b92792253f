#include "bench/host_settings.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <stdexcept>

#include "platform/heap.h"

namespace {

std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::u16string multi_string_body(const std::vector<std::string>& items) {
    std::u16string block;
    for (const auto& item : items) {
        block += wide(item);
        block += u'\0';
    }
    return block;
}

char16_t* heap_copy(const std::u16string& body) {
    auto* memory = static_cast<char16_t*>(platform::crt_calloc(body.size() + 1, sizeof(char16_t)));
    std::copy(body.begin(), body.end(), memory);
    return memory;
}

template <typename Item>
void write_items(std::ofstream& out, const Item* items, std::uint64_t count) {
    out.write(reinterpret_cast<const char*>(&count), sizeof count);
    out.write(reinterpret_cast<const char*>(items),
              static_cast<std::streamsize>(count * sizeof(Item)));
}

template <typename Container>
void read_items(std::ifstream& in, Container& items) {
    std::uint64_t count = 0;
    in.read(reinterpret_cast<char*>(&count), sizeof count);
    items.resize(count);
    in.read(reinterpret_cast<char*>(items.data()),
            static_cast<std::streamsize>(count * sizeof items[0]));
}

}  // namespace

host_settings::host_settings(const bench_documents::settings_lists& lists)
    : folders_(multi_string_body(lists.folders)), files_(multi_string_body(lists.files)) {
    for (const auto& [name, signer] : lists.trusted_sources) {
        trusted_source_entry entry{};
        const std::u16string n = wide(name), s = wide(signer);
        std::copy(n.begin(), n.end(), entry.display_name);
        std::copy(s.begin(), s.end(), entry.common_name);
        sources_.push_back(entry);
    }
}

host_settings host_settings::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    host_settings settings;
    read_items(in, settings.folders_);
    read_items(in, settings.files_);
    read_items(in, settings.sources_);
    if (!in) throw std::runtime_error("cannot read the host settings " + path);
    return settings;
}

void host_settings::save(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    write_items(out, folders_.data(), folders_.size());
    write_items(out, files_.data(), files_.size());
    write_items(out, sources_.data(), sources_.size());
    if (!out) throw std::runtime_error("cannot write the host settings " + path);
}

void host_settings::fill(cloudscan_settings& record) const {
    record.enabled = 1;
    record.type = 1;
    record.folders = heap_copy(folders_);
    record.files = heap_copy(files_);
    record.custom_extensions = heap_copy(std::u16string(u"exe\0dll\0js\0", 11));
    record.trusted_source_count = static_cast<uint32_t>(sources_.size());
    record.trusted_sources = static_cast<trusted_source_entry*>(platform::crt_calloc(
        std::max<std::size_t>(sources_.size(), 1), sizeof(trusted_source_entry)));
    std::copy(sources_.begin(), sources_.end(), record.trusted_sources);
}
