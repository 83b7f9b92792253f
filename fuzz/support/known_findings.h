// Open findings, reported and kept as disabled tests in tests/hardening until their fix lands.
// The fuzz targets pass over inputs that hit only these, so a run keeps looking for new faults;
// CLOUDSCAN_FUZZ_STRICT=1 in the environment counts them as failures again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace known_findings {

bool strict();

// TinyXML itself cannot load what it prints for this document, or loads it as another document (printed declaration values are
// not escaped; malformed UTF-8 lead bytes swallow the quotes the printer adds), so an export of
// it saves a file that no longer loads, or loads without its root.
bool tinyxml_reprint_fails(const uint8_t* data, std::size_t size);

}  // namespace known_findings
