#include "import/registry_commit.h"

#include <tinyxml.h>

#include <new>

#include "import/element_lookup.h"
#include "import/registry_key.h"
#include "import/section_reader.h"
#include "module/korvel.h"
#include "settings/vocabulary.h"

namespace {

// Below HKEY_LOCAL_MACHINE: the product's key and the cloud-scan feature's key under it.
constexpr char16_t settings_key_path[] = u"software\\Halvex\\Orvane" u"\\OV_CLOUDSCAN";
// The registry value that carries the section's "enabled" switch.
constexpr char16_t enabled_value_name[] = u"enabled";

// Releases the record's blocks however the commit ends.
class settings_release {
public:
    explicit settings_release(cloudscan_settings& record) : record_(record) {}
    ~settings_release() { cfg_free_cloudscan_settings(&record_); }
    settings_release(const settings_release&) = delete;
    settings_release& operator=(const settings_release&) = delete;

private:
    cloudscan_settings& record_;
};

// Written whenever the first "enabled" child is an element: "1" gives 1, anything else 0.
void write_enabled_switch(const TiXmlElement& section, CRegistry& registry) {
    const TiXmlElement* enabled = child_element(&section, vocabulary::enabled.utf8);
    if (enabled == nullptr) return;
    uint32_t value = 0;
    try {
        read_element_flag(enabled, value);
    } catch (const std::bad_alloc&) {
        return;  // its text could not be read: the switch is left as it is
    }
    registry.SetDwordValue(enabled_value_name, value);
}

}  // namespace

void commit_cloudscan_section(const TiXmlElement& section) {
    CRegistry registry;
    if (!registry.OpenKey(settings_key_path) && !registry.CreateKey(settings_key_path)) return;

    write_enabled_switch(section, registry);

    cloudscan_settings record{};
    const settings_release release(record);
    read_cloudscan_section(section, record);
    cfg_set_cloudscan_settings_to_key(registry.CurrentKey(), &record);
}
