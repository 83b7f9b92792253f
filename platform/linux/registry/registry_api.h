// The registry stand-in's exports: the Windows functions of the same names, in their shapes, on
// UTF-16 (char16_t for WCHAR), int32_t statuses, uint32_t for DWORD and REGSAM; and the
// stand-in's own transactions, which let a process make many calls as one change of the file.
#pragma once

#include <cstdint>

#include "platform/registry.h"

#define REGISTRY_API __attribute__((visibility("default")))

extern "C" {
REGISTRY_API int32_t RegOpenKeyExW(HKEY parent, const char16_t* sub_key, uint32_t options,
                                   uint32_t access, HKEY* result);
REGISTRY_API int32_t RegCreateKeyExW(HKEY parent, const char16_t* sub_key, uint32_t reserved,
                                     char16_t* key_class, uint32_t options, uint32_t access,
                                     void* security_attributes, HKEY* result,
                                     uint32_t* disposition);
REGISTRY_API int32_t RegSetValueExW(HKEY key, const char16_t* value_name, uint32_t reserved,
                                    uint32_t type, const uint8_t* data, uint32_t size);
REGISTRY_API int32_t RegQueryValueExW(HKEY key, const char16_t* value_name, uint32_t* reserved,
                                      uint32_t* type, uint8_t* data, uint32_t* size);
REGISTRY_API int32_t RegCloseKey(HKEY key);

// The kinds of transaction.
constexpr uint32_t registry_transaction_update = 0;    // locked against other writers, committed
constexpr uint32_t registry_transaction_snapshot = 1;  // unlocked and never written (a dry run)
// Unlocked and never written, and every change lands in memory even when this process may not
// write the file (a diff by an account that may only read it).
constexpr uint32_t registry_transaction_scratch = 2;

// Begins this process's one transaction: the registry file is read once (an update also waits
// for the exclusive lock every writer of the file takes, when this process may write the file),
// and from then on every registry call of the process, on any thread and through any handle,
// works on that copy in memory. Statuses as in platform/status.h: success; corrupt,
// access_denied or io_failed when the file cannot be read (nothing is then open); busy when a
// transaction is open already; invalid_parameter for an unknown kind.
REGISTRY_API int32_t registry_begin_transaction(uint32_t kind);
// Why a transaction could not begin, for a message that names the cause: `cause` is one of
// registry::cause (platform/linux/registry/file_problem.h), and the fields it names are set.
struct registry_problem {
    uint32_t cause;
    int32_t system_error;  // an errno
    uint32_t owner;        // a user ID
    uint32_t file_type;    // the S_IFMT bits of what stands at `object`
    int32_t holder;        // the process holding the writer lock, 0 when the system does not say
    uint32_t line;
    char object[4096];  // the path at fault, cut to fit
    char detail[256];
};
// How long an update waits for the writer lock: `limit_milliseconds` (negative: as long as it
// takes); `waiting`, when not null, is called once after a second of waiting with the holder
// (0 when the system does not say).
struct registry_wait {
    int64_t limit_milliseconds;
    void (*waiting)(void* context, int32_t holder);
    void* context;
};
// registry_begin_transaction with a bounded wait (timeout, 1460, when it ends) and, on any
// failure, `problem` filled in. Either pointer may be null.
REGISTRY_API int32_t registry_begin_transaction_waiting(uint32_t kind,
                                                        const struct registry_wait* wait,
                                                        struct registry_problem* problem);
// 1 when the open transaction found a registry file, 0 when it began without one (a registry
// without keys) or none is open.
REGISTRY_API int32_t registry_transaction_found_file(void);
// The registry file the calls use now, NUL-terminated, into `buffer` of `*size` bytes; `*size`
// is set to the bytes it needs (with the NUL). more_data when it does not fit; not_found when
// there is no home directory to keep it in.
REGISTRY_API int32_t registry_file_name(char* buffer, uint32_t* size);
// Ends the transaction. An update that changed anything replaces the file once (one temporary
// file, flushed, one rename); one that changed nothing writes nothing. A snapshot is not written
// and gives access_denied. On a failure (access_denied, io_failed: a full disk among them) the
// file is as it was. The transaction is over whatever the status; invalid_parameter when none is
// open.
REGISTRY_API int32_t registry_commit_transaction(void);
// Ends the transaction without writing anything; invalid_parameter when none is open.
REGISTRY_API int32_t registry_abort_transaction(void);
}
