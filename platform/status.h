// The Windows error codes every registry call returns, on Windows and over the stand-in alike,
// that the host library and the command hand on, and that Windows' file calls give: defined
// here, once, for all of them.
#pragma once

#include <cstdint>

namespace platform::status {

constexpr int32_t success = 0;              // ERROR_SUCCESS
constexpr int32_t not_found = 2;            // ERROR_FILE_NOT_FOUND
constexpr int32_t path_not_found = 3;       // ERROR_PATH_NOT_FOUND
constexpr int32_t access_denied = 5;        // ERROR_ACCESS_DENIED
constexpr int32_t invalid_handle = 6;       // ERROR_INVALID_HANDLE
constexpr int32_t no_memory = 8;            // ERROR_NOT_ENOUGH_MEMORY
constexpr int32_t invalid_data = 13;        // ERROR_INVALID_DATA: a value of another type or size
constexpr int32_t write_protect = 19;       // ERROR_WRITE_PROTECT
constexpr int32_t sharing_violation = 32;   // ERROR_SHARING_VIOLATION
constexpr int32_t handle_disk_full = 39;    // ERROR_HANDLE_DISK_FULL
constexpr int32_t invalid_parameter = 87;   // ERROR_INVALID_PARAMETER
constexpr int32_t disk_full = 112;          // ERROR_DISK_FULL
constexpr int32_t invalid_name = 123;       // ERROR_INVALID_NAME
constexpr int32_t busy = 170;               // ERROR_BUSY: a transaction is open already
constexpr int32_t filename_too_long = 206;  // ERROR_FILENAME_EXCED_RANGE
constexpr int32_t more_data = 234;          // ERROR_MORE_DATA
constexpr int32_t corrupt = 1009;           // ERROR_BADDB: the registry file cannot be parsed
constexpr int32_t io_failed = 1016;         // ERROR_REGISTRY_IO_FAILED
constexpr int32_t key_deleted = 1018;       // ERROR_KEY_DELETED: the handle's key is gone
constexpr int32_t disk_quota_exceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED
constexpr int32_t timeout = 1460;              // ERROR_TIMEOUT: the writer lock was not had in time

}  // namespace platform::status
