// Where the product keeps the cloud-scan settings: below HKEY_LOCAL_MACHINE, the product's key and
// the feature's key under it. The module opens it, and the command names it in what it reports;
// both take it from here.
#pragma once

#define CLOUDSCAN_PRODUCT_KEY "software\\Halvex\\Orvane"
#define CLOUDSCAN_SETTINGS_SUB_KEY "OV_CLOUDSCAN"
#define CLOUDSCAN_SETTINGS_KEY CLOUDSCAN_PRODUCT_KEY "\\" CLOUDSCAN_SETTINGS_SUB_KEY

namespace settings_key {

// The sub-key path, for the registry calls.
inline constexpr char16_t path[] = u"" CLOUDSCAN_SETTINGS_KEY;
// The key's full name, for messages.
inline constexpr char full_name[] = "HKEY_LOCAL_MACHINE\\" CLOUDSCAN_SETTINGS_KEY;

}  // namespace settings_key
