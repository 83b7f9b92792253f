#include "tests/hardening/support/settings_model.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>

#include "platform/heap.h"
#include "settings/multi_string.h"
#include "settings/name_field.h"

namespace hardening {
namespace {

char16_t* multi_string_block(const std::vector<std::u16string>& items) {
    return make_multi_string_block(items).release();
}

void copy_name(const std::u16string& name, char16_t (&field)[trusted_source_name_units]) {
    const std::size_t units = std::min(name.size(), trusted_source_name_units - 1);
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(units), field);
}

// The document's text is UTF-8, which has no form for a lone surrogate: it becomes U+FFFD.
std::u16string as_utf8_carries(const std::u16string& text) {
    std::u16string carried = text;
    for (std::size_t i = 0; i < carried.size(); ++i) {
        const char16_t c = carried[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < carried.size() && carried[i + 1] >= 0xDC00 &&
            carried[i + 1] <= 0xDFFF) {
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            carried[i] = 0xFFFD;
        }
    }
    return carried;
}

std::vector<std::u16string> as_utf8_carries(const std::vector<std::u16string>& items) {
    std::vector<std::u16string> carried;
    for (const auto& item : items) carried.push_back(as_utf8_carries(item));
    return carried;
}

// What TinyXML's loader delivers for a value the export wrote as escaped character data rather
// than as a CDATA section: it skips leading blanks (and, in UTF-8, U+FEFF, U+FFFE and U+FFFF),
// drops trailing ones and makes each inner run of blanks one space; a value of white space alone
// gives no text at all. Control characters are written as references and come back as they were.
std::u16string as_plain_text_loads(const std::u16string& text) {
    std::size_t start = 0;
    while (start < text.size() && (text[start] == u' ' || text[start] == 0xFEFF ||
                                   text[start] == 0xFFFE || text[start] == 0xFFFF))
        ++start;
    std::u16string loaded;
    bool blank_run = false;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] == u' ') {
            blank_run = true;
            continue;
        }
        if (blank_run) loaded += u' ';
        blank_run = false;
        loaded += text[i];
    }
    const bool white_only = std::all_of(loaded.begin(), loaded.end(), [](char16_t c) {
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    });
    return white_only ? std::u16string() : loaded;
}

// A path or name, and an extension list whose blanks need one, go as a CDATA section unless the
// text holds "]]>" or a CR.
bool written_as_plain_text(const std::u16string& text) {
    return text.find(u"]]>") != std::u16string::npos || text.find(u'\r') != std::u16string::npos;
}

bool is_blank(char16_t c) { return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t'; }

// The items a multi-string keeps once its items are joined with "," and split again.
std::vector<std::u16string> split_again(const std::vector<std::u16string>& items,
                                        bool plain_text_condensed) {
    std::u16string joined;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) joined += u',';
        joined += items[i];
    }
    if (plain_text_condensed && written_as_plain_text(joined)) joined = as_plain_text_loads(joined);
    std::vector<std::u16string> tokens;
    std::u16string token;
    for (char16_t c : joined + u',') {
        if (c == u',') {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    return tokens;
}

// The scalars with the four pointer fields and the count cleared, for a byte comparison.
cloudscan_settings comparable(const cloudscan_settings& record) {
    cloudscan_settings copy;
    std::memcpy(&copy, &record, sizeof copy);
    copy.trusted_sources = nullptr;
    copy.custom_extensions = copy.files = copy.folders = nullptr;
    copy.trusted_source_count = 0;
    return copy;
}

std::string shown(const std::u16string& text) {
    std::ostringstream out;
    out << '"';
    for (char16_t c : text) {
        if (c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\') {
            out << static_cast<char>(c);
        } else {
            out << "\\u" << std::hex << static_cast<unsigned>(c) << std::dec;
        }
    }
    out << '"';
    return out.str();
}

void compare_lists(std::ostringstream& out, const char* name,
                   const std::vector<std::u16string>& actual,
                   const std::vector<std::u16string>& expected) {
    if (actual == expected) return;
    out << name << ": got";
    for (const auto& item : actual) out << ' ' << shown(item);
    out << "; expected";
    for (const auto& item : expected) out << ' ' << shown(item);
    out << '\n';
}

}  // namespace

void fill_record(const settings_value& value, cloudscan_settings& record) {
    std::memcpy(&record, &value.scalars, sizeof record);
    record.custom_extensions = multi_string_block(value.custom_extensions);
    record.files = multi_string_block(value.files);
    record.folders = multi_string_block(value.folders);
    record.trusted_source_count = static_cast<uint32_t>(value.trusted_sources.size());
    record.trusted_sources = static_cast<trusted_source_entry*>(platform::crt_calloc(
        std::max<std::size_t>(value.trusted_sources.size(), 1), sizeof(trusted_source_entry)));
    for (std::size_t i = 0; i < value.trusted_sources.size(); ++i) {
        copy_name(value.trusted_sources[i].first, record.trusted_sources[i].display_name);
        copy_name(value.trusted_sources[i].second, record.trusted_sources[i].common_name);
    }
}

settings_value from_stored(const korvel_double::stored_settings& stored) {
    settings_value value;
    value.scalars = comparable(stored.record);
    value.custom_extensions = stored.custom_extensions;
    value.files = stored.files;
    value.folders = stored.folders;
    for (const auto& entry : stored.trusted_sources)
        value.trusted_sources.emplace_back(name_field_text(entry.display_name),
                                           name_field_text(entry.common_name));
    return value;
}

bool accepted_form(const std::u16string& candidate, std::u16string& stored) {
    if (std::all_of(candidate.begin(), candidate.end(), is_blank)) return false;
    std::u16string path = candidate;
    if (!path.empty() && path.front() == u'"') {
        const auto closing = path.find(u'"', 1);
        path = path.substr(1, closing == std::u16string::npos ? std::u16string::npos : closing - 1);
    }
    if (path.empty() || path.front() == u'.') return false;
    if (path.find(u"..\\") != std::u16string::npos) return false;
    if (path.find_first_of(u"/<>*?\"|") != std::u16string::npos) return false;
    stored = path;
    return true;
}

settings_value expected_round_trip(const settings_value& exported_record,
                                   const settings_value& loaded, bool plain_text_condensed) {
    settings_value exported = exported_record;
    const auto carried = [plain_text_condensed](const std::u16string& text) {
        const std::u16string utf8 = as_utf8_carries(text);
        return plain_text_condensed && written_as_plain_text(utf8) ? as_plain_text_loads(utf8)
                                                                   : utf8;
    };
    exported.custom_extensions = as_utf8_carries(exported.custom_extensions);
    for (auto& [display, common] : exported.trusted_sources) {
        display = carried(display.substr(0, trusted_source_name_units - 1));
        common = carried(common.substr(0, trusted_source_name_units - 1));
    }
    const cloudscan_settings& from = exported.scalars;
    settings_value result;
    cloudscan_settings& to = result.scalars;
    to = comparable(loaded.scalars);
    to.detect_level = from.detect_level;
    to.response_timeout = from.response_timeout;
    to.executables_on_removable_media = from.executables_on_removable_media;
    to.executables_on_mapped_nw_drives = from.executables_on_mapped_nw_drives;
    to.web_downloads = from.web_downloads;
    to.email_downloads = from.email_downloads;
    to.exclude_files_from_trusted_sources = from.exclude_files_from_trusted_sources;
    to.exclude_files_and_folders = from.exclude_files_and_folders;
    to.type = from.type == 0 ? 0 : 1;
    to.action = from.action == 1 ? 1 : 2;
    to.on_error = from.on_error == 0 ? 0 : 1;
    if (from.submit_by_extensions_enabled <= 1)
        to.submit_by_extensions_enabled = from.submit_by_extensions_enabled;
    if (from.use_custom_extensions <= 1) to.use_custom_extensions = from.use_custom_extensions;

    result.custom_extensions = split_again(exported.custom_extensions, plain_text_condensed);
    for (const auto& [display, common] : exported.trusted_sources) {
        const std::u16string display_kept = display.substr(0, trusted_source_name_units - 1);
        const std::u16string common_kept = common.substr(0, trusted_source_name_units - 1);
        if (!display_kept.empty() && !common_kept.empty())
            result.trusted_sources.emplace_back(display_kept, common_kept);
    }
    // The export puts a folder that does not end in "\\", and a path of white space alone, in
    // quotes, unless it holds one itself.
    const auto written = [](const std::u16string& item, bool folder) {
        const bool white = std::all_of(item.begin(), item.end(), is_blank);
        const bool quoted =
            ((folder && item.back() != u'\\') || white) && item.find(u'"') == std::u16string::npos;
        return quoted ? u'"' + item + u'"' : item;
    };
    std::set<std::u16string> folders;
    for (const auto& item : exported.folders) {
        if (item.empty()) continue;
        const std::u16string text = carried(written(item, true));
        std::u16string stored;
        if (!text.empty() && accepted_form(text.back() == u'\\' ? text : text + u'\\', stored))
            folders.insert(stored);
    }
    std::set<std::u16string> files;
    for (const auto& item : exported.files) {
        std::u16string stored;
        if (!item.empty() && accepted_form(carried(written(item, false)), stored))
            files.insert(stored);
    }
    result.folders.assign(folders.begin(), folders.end());
    result.files.assign(files.begin(), files.end());
    return result;
}

std::string difference(const settings_value& actual, const settings_value& expected) {
    std::ostringstream out;
    const cloudscan_settings a = comparable(actual.scalars);
    const cloudscan_settings e = comparable(expected.scalars);
    const auto* a_bytes = reinterpret_cast<const uint8_t*>(&a);
    const auto* e_bytes = reinterpret_cast<const uint8_t*>(&e);
    for (std::size_t offset = 0; offset < sizeof a; offset += 4) {
        uint32_t got, want;
        std::memcpy(&got, a_bytes + offset, 4);
        std::memcpy(&want, e_bytes + offset, 4);
        if (got != want)
            out << "record bytes at offset " << offset << ": got " << got << ", expected " << want
                << '\n';
    }
    compare_lists(out, "custom_extensions", actual.custom_extensions, expected.custom_extensions);
    compare_lists(out, "files", actual.files, expected.files);
    compare_lists(out, "folders", actual.folders, expected.folders);
    if (actual.trusted_sources != expected.trusted_sources) {
        out << "trusted_sources: got";
        for (const auto& [d, c] : actual.trusted_sources)
            out << " (" << shown(d) << ", " << shown(c) << ')';
        out << "; expected";
        for (const auto& [d, c] : expected.trusted_sources)
            out << " (" << shown(d) << ", " << shown(c) << ')';
        out << '\n';
    }
    return out.str();
}

}  // namespace hardening
