#include "import/registry_commit.h"

#include <tinyxml.h>

#include <optional>

#include "import/registry_key.h"
#include "import/section_reader.h"
#include "settings/korvel.h"
#include "settings/log_handle.h"
#include "settings/settings_key.h"

namespace {

// The registry value that carries the section's "enabled" switch.
constexpr char16_t enabled_value_name[] = u"enabled";

constexpr char16_t key_failure_format[] = u"Failed to open registry key (%s)\n";
constexpr char16_t value_failure_format[] = u"Failed to write registry value (%s)\n";

// The section merged over the current settings, handed to the host library and released. What
// the store itself reports is the host library's business.
void store_settings(const TiXmlElement& section, std::size_t text_bytes, HKEY settings_key) {
    korvel_record record;
    read_cloudscan_section(section, record.get(), nullptr, text_bytes);
    cfg_set_cloudscan_settings_to_key(settings_key, &record.get());
}

int commit_failure(const char16_t* format, const char16_t* name) {
    log_debug_fmt(module_log_handle(), format, name);
    return -1;
}

}  // namespace

int commit_cloudscan_section(const TiXmlElement& section, std::size_t text_bytes) {
    CRegistry registry;
    // Without the key nothing is read, written or stored.
    if (!registry.OpenKey(settings_key::path) && !registry.CreateKey(settings_key::path))
        return commit_failure(key_failure_format, settings_key::path);

    // Written whenever the first "enabled" child is an element; false only when the registry
    // refused the value.
    const std::optional<uint32_t> enabled = read_enabled_switch(section);
    const bool enabled_refused = enabled && !registry.SetDwordValue(enabled_value_name, *enabled);
    // The rest of the section is committed all the same; the import still reports the switch.
    store_settings(section, text_bytes, registry.CurrentKey());
    if (enabled_refused) return commit_failure(value_failure_format, enabled_value_name);
    return 0;
}
