// The Windows error codes every registry call returns, on Windows and over the stand-in alike,
// and that the host library and the command hand on: defined here, once, for all of them.
#pragma once

#include <cstdint>

namespace platform::status {

constexpr int32_t success = 0;              // ERROR_SUCCESS
constexpr int32_t not_found = 2;            // ERROR_FILE_NOT_FOUND
constexpr int32_t access_denied = 5;        // ERROR_ACCESS_DENIED
constexpr int32_t invalid_handle = 6;       // ERROR_INVALID_HANDLE
constexpr int32_t no_memory = 8;            // ERROR_NOT_ENOUGH_MEMORY
constexpr int32_t invalid_data = 13;        // ERROR_INVALID_DATA: a value of another type or size
constexpr int32_t invalid_parameter = 87;   // ERROR_INVALID_PARAMETER
constexpr int32_t busy = 170;               // ERROR_BUSY: a transaction is open already
constexpr int32_t more_data = 234;          // ERROR_MORE_DATA
constexpr int32_t corrupt = 1009;           // ERROR_BADDB: the registry file cannot be parsed
constexpr int32_t io_failed = 1016;         // ERROR_REGISTRY_IO_FAILED
constexpr int32_t key_deleted = 1018;       // ERROR_KEY_DELETED: the handle's key is gone

}  // namespace platform::status
