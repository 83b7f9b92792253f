// The cloud-scan settings record exchanged with the host library, byte for byte.
// The host library is built separately and reads and writes the same memory, so the layout is
// fixed: 656 bytes, 32-bit numbers, 8-byte pointers, reserved stretches kept as opaque bytes that
// the module never reads or writes.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t trusted_source_name_units = 261;  // 260 characters and the NUL

struct trusted_source_entry {
    char16_t display_name[trusted_source_name_units];
    char16_t common_name[trusted_source_name_units];
};

struct cloudscan_settings {
    uint32_t enabled;
    uint32_t detect_level;
    uint8_t reserved_8[4];
    uint32_t response_timeout;
    uint8_t reserved_16[4];
    uint32_t executables_on_removable_media;
    uint32_t executables_on_mapped_nw_drives;
    uint32_t web_downloads;
    uint32_t email_downloads;
    uint8_t reserved_36[4];
    uint32_t type;      // 0 appliance, 1 cloud
    uint32_t action;    // 1 alert, 2 quarantine
    uint32_t on_error;  // 0 allow, 1 block
    uint32_t exclude_files_from_trusted_sources;
    uint32_t notification_type;  // 0 to 2
    uint32_t trusted_source_count;
    uint32_t exclude_files_and_folders;
    uint32_t submit_by_extensions_enabled;
    uint32_t use_custom_extensions;
    uint8_t reserved_76[20];
    trusted_source_entry* trusted_sources;  // trusted_source_count entries, runtime heap
    uint8_t reserved_104[528];
    char16_t* custom_extensions;  // multi-strings, runtime heap; null is an empty list
    char16_t* files;
    char16_t* folders;
};

static_assert(sizeof(trusted_source_entry) == 1044);
static_assert(offsetof(trusted_source_entry, display_name) == 0);
static_assert(offsetof(trusted_source_entry, common_name) == 522);

static_assert(sizeof(void*) == 8, "the record is laid out for 64-bit builds");
static_assert(sizeof(cloudscan_settings) == 656);
static_assert(offsetof(cloudscan_settings, enabled) == 0);
static_assert(offsetof(cloudscan_settings, detect_level) == 4);
static_assert(offsetof(cloudscan_settings, reserved_8) == 8);
static_assert(offsetof(cloudscan_settings, response_timeout) == 12);
static_assert(offsetof(cloudscan_settings, reserved_16) == 16);
static_assert(offsetof(cloudscan_settings, executables_on_removable_media) == 20);
static_assert(offsetof(cloudscan_settings, executables_on_mapped_nw_drives) == 24);
static_assert(offsetof(cloudscan_settings, web_downloads) == 28);
static_assert(offsetof(cloudscan_settings, email_downloads) == 32);
static_assert(offsetof(cloudscan_settings, reserved_36) == 36);
static_assert(offsetof(cloudscan_settings, type) == 40);
static_assert(offsetof(cloudscan_settings, action) == 44);
static_assert(offsetof(cloudscan_settings, on_error) == 48);
static_assert(offsetof(cloudscan_settings, exclude_files_from_trusted_sources) == 52);
static_assert(offsetof(cloudscan_settings, notification_type) == 56);
static_assert(offsetof(cloudscan_settings, trusted_source_count) == 60);
static_assert(offsetof(cloudscan_settings, exclude_files_and_folders) == 64);
static_assert(offsetof(cloudscan_settings, submit_by_extensions_enabled) == 68);
static_assert(offsetof(cloudscan_settings, use_custom_extensions) == 72);
static_assert(offsetof(cloudscan_settings, reserved_76) == 76);
static_assert(offsetof(cloudscan_settings, trusted_sources) == 96);
static_assert(offsetof(cloudscan_settings, reserved_104) == 104);
static_assert(offsetof(cloudscan_settings, custom_extensions) == 632);
static_assert(offsetof(cloudscan_settings, files) == 640);
static_assert(offsetof(cloudscan_settings, folders) == 648);
