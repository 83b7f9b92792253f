// The Windows error codes the registry functions return.
#pragma once

#include <cstdint>

namespace registry {

constexpr int32_t status_success = 0;
constexpr int32_t status_not_found = 2;           // ERROR_FILE_NOT_FOUND
constexpr int32_t status_access_denied = 5;       // ERROR_ACCESS_DENIED
constexpr int32_t status_invalid_handle = 6;      // ERROR_INVALID_HANDLE
constexpr int32_t status_no_memory = 8;           // ERROR_NOT_ENOUGH_MEMORY
constexpr int32_t status_invalid_parameter = 87;  // ERROR_INVALID_PARAMETER
constexpr int32_t status_busy = 170;              // ERROR_BUSY: a transaction is open already
constexpr int32_t status_more_data = 234;         // ERROR_MORE_DATA
constexpr int32_t status_corrupt = 1009;          // ERROR_BADDB: the file cannot be parsed
constexpr int32_t status_io_failed = 1016;        // ERROR_REGISTRY_IO_FAILED
constexpr int32_t status_key_deleted = 1018;      // ERROR_KEY_DELETED: the handle's key is gone

}  // namespace registry
