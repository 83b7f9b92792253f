// The registry functions over the text file: handles name a key by its path and remember the
// access they were opened with; the store decides which tree a call works on.
#include "platform/linux/registry/registry_api.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_set>

#include "platform/linux/registry/file_location.h"
#include "platform/linux/registry/key_tree.h"
#include "platform/linux/registry/store.h"
#include "platform/status.h"

namespace registry {
namespace {

constexpr uint32_t key_query_value = 0x0001;
constexpr uint32_t key_set_value = 0x0002;
constexpr uint32_t key_create_sub_key = 0x0004;
constexpr uint32_t key_all_access = 0xF003F;
constexpr uint32_t created_new_key = 1;      // REG_CREATED_NEW_KEY
constexpr uint32_t opened_existing_key = 2;  // REG_OPENED_EXISTING_KEY

struct open_key {
    key_path path;
    uint32_t access;
};

// Every handle handed out and not yet closed; anything else is refused with 6, not dereferenced.
class handle_table {
public:
    HKEY add(open_key opened) {
        auto entry = std::make_unique<open_key>(std::move(opened));
        std::lock_guard<std::mutex> hold(guard_);
        live_.insert(entry.get());
        return reinterpret_cast<HKEY>(entry.release());
    }

    // A copy, so that a close on another thread cannot pull the key from under a call.
    std::optional<open_key> find(HKEY handle) {
        if (handle == platform::local_machine_key()) return open_key{{}, key_all_access};
        std::lock_guard<std::mutex> hold(guard_);
        auto found = live_.find(reinterpret_cast<open_key*>(handle));
        if (found == live_.end()) return std::nullopt;
        return **found;
    }

    bool remove(HKEY handle) {
        open_key* entry = nullptr;
        {
            std::lock_guard<std::mutex> hold(guard_);
            auto found = live_.find(reinterpret_cast<open_key*>(handle));
            if (found == live_.end()) return false;
            entry = *found;
            live_.erase(found);
        }
        delete entry;
        return true;
    }

private:
    std::mutex guard_;
    std::unordered_set<open_key*> live_;
};

handle_table& handles() {
    static handle_table* table = new handle_table;  // outlives every static destructor
    return *table;
}

bool asks_for_write(uint32_t access) {
    return (access & (key_set_value | key_create_sub_key)) != 0;
}

key_path joined(const key_path& parent, const char16_t* sub_key) {
    key_path path = parent;
    for (auto& name : split_path(sub_key)) path.push_back(std::move(name));
    return path;
}

std::u16string value_name(const char16_t* name) {
    return name == nullptr ? std::u16string() : name;
}

// No exception crosses into a caller of the C functions: memory running out is a status, as on
// Windows.
template <typename Call>
int32_t without_exceptions(Call&& call) {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return platform::status::no_memory;
    } catch (...) {
        return platform::status::io_failed;
    }
}

}  // namespace
}  // namespace registry

using namespace registry;

extern "C" int32_t RegOpenKeyExW(HKEY parent, const char16_t* sub_key, uint32_t /*options*/,
                                 uint32_t access, HKEY* result) {
    return without_exceptions([&]() -> int32_t {
        if (result == nullptr) return platform::status::invalid_parameter;
        *result = nullptr;
        const auto base = handles().find(parent);
        if (!base) return platform::status::invalid_handle;
        if (asks_for_write(access))
            if (const int32_t refused = write_access()) return refused;
        key_path path = joined(base->path, sub_key);
        const int32_t status = read_registry([&](const key& root) {
            return find_key(root, path) ? platform::status::success : platform::status::not_found;
        });
        if (status == platform::status::success) *result = handles().add({std::move(path), access});
        return status;
    });
}

extern "C" int32_t RegCreateKeyExW(HKEY parent, const char16_t* sub_key, uint32_t /*reserved*/,
                                   char16_t* /*key_class*/, uint32_t /*options*/, uint32_t access,
                                   void* /*security_attributes*/, HKEY* result,
                                   uint32_t* disposition) {
    return without_exceptions([&]() -> int32_t {
        if (result == nullptr || sub_key == nullptr) return platform::status::invalid_parameter;
        *result = nullptr;
        const auto base = handles().find(parent);
        if (!base) return platform::status::invalid_handle;
        if (asks_for_write(access))
            if (const int32_t refused = write_access()) return refused;
        key_path path = joined(base->path, sub_key);
        // An existing key is only opened, so a process that may not write can still create-open it.
        bool created = false;
        int32_t status = read_registry([&](const key& root) {
            return find_key(root, path) ? platform::status::success : platform::status::not_found;
        });
        if (status == platform::status::not_found) {
            status = change_registry([&](key& root, bool& changed) {
                if (find_key(root, path)) return platform::status::success;
                if ((base->access & key_create_sub_key) == 0)
                    return platform::status::access_denied;
                key* current = &root;
                for (const auto& name : path) current = current->child(name, true);
                created = changed = true;
                return platform::status::success;
            });
        }
        if (status != platform::status::success) return status;
        if (disposition != nullptr) *disposition = created ? created_new_key : opened_existing_key;
        *result = handles().add({std::move(path), access});
        return platform::status::success;
    });
}

extern "C" int32_t RegSetValueExW(HKEY handle, const char16_t* name, uint32_t /*reserved*/,
                                  uint32_t type, const uint8_t* data, uint32_t size) {
    return without_exceptions([&]() -> int32_t {
        const auto opened = handles().find(handle);
        if (!opened) return platform::status::invalid_handle;
        if ((opened->access & key_set_value) == 0) return platform::status::access_denied;
        if (data == nullptr && size != 0) return platform::status::invalid_parameter;
        std::vector<uint8_t> bytes(data, data + size);
        return change_registry([&](key& root, bool& changed) {
            key* target = find_key(root, opened->path);
            if (target == nullptr) return platform::status::key_deleted;
            changed = target->set_value(value_name(name), type, std::move(bytes));
            return platform::status::success;
        });
    });
}

extern "C" int32_t RegQueryValueExW(HKEY handle, const char16_t* name, uint32_t* reserved,
                                    uint32_t* type, uint8_t* data, uint32_t* size) {
    return without_exceptions([&]() -> int32_t {
        const auto opened = handles().find(handle);
        if (!opened) return platform::status::invalid_handle;
        if (reserved != nullptr || (data != nullptr && size == nullptr))
            return platform::status::invalid_parameter;
        if ((opened->access & key_query_value) == 0) return platform::status::access_denied;
        return read_registry([&](const key& root) {
            const key* target = find_key(root, opened->path);
            if (target == nullptr) return platform::status::key_deleted;
            const value* found = target->find_value(value_name(name));
            if (found == nullptr) return platform::status::not_found;
            if (type != nullptr) *type = found->type;
            if (size == nullptr) return platform::status::success;
            const auto needed = static_cast<uint32_t>(found->data.size());
            // With no buffer the call only measures, as on Windows.
            if (data != nullptr && *size < needed) {
                *size = needed;
                return platform::status::more_data;
            }
            if (data != nullptr && needed != 0) std::memcpy(data, found->data.data(), needed);
            *size = needed;
            return platform::status::success;
        });
    });
}

extern "C" int32_t RegCloseKey(HKEY handle) {
    if (handle == platform::local_machine_key()) return platform::status::success;
    return handles().remove(handle) ? platform::status::success : platform::status::invalid_handle;
}

namespace registry {
namespace {

// `text` into a fixed field, cut at a whole character.
template <std::size_t size>
void copy_cut(char (&field)[size], const std::string& text) {
    std::size_t length = std::min(text.size(), size - 1);
    while (length > 0 && length < text.size() &&
           (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

void hand_over(const problem& why, registry_problem& out) {
    out.cause = static_cast<uint32_t>(why.what);
    out.system_error = why.system_error;
    out.owner = static_cast<uint32_t>(why.owner);
    out.file_type = static_cast<uint32_t>(why.file_type);
    out.holder = static_cast<int32_t>(why.holder);
    out.line = static_cast<uint32_t>(why.line);
    copy_cut(out.object, why.object);
    copy_cut(out.detail, why.detail);
}

}  // namespace
}  // namespace registry

extern "C" int32_t registry_begin_transaction_waiting(uint32_t kind, const registry_wait* wait,
                                                      registry_problem* problem) {
    return without_exceptions([&]() -> int32_t {
        transaction_kind chosen = transaction_kind::update;
        switch (kind) {
        case registry_transaction_update:
            chosen = transaction_kind::update;
            break;
        case registry_transaction_snapshot:
            chosen = transaction_kind::snapshot;
            break;
        case registry_transaction_scratch:
            chosen = transaction_kind::scratch;
            break;
        default:
            return platform::status::invalid_parameter;
        }
        lock_wait policy;
        if (wait != nullptr) {
            policy.limit_milliseconds = wait->limit_milliseconds;
            if (wait->waiting != nullptr)
                policy.waiting = [wait](pid_t holder) { wait->waiting(wait->context, holder); };
        }
        registry::problem why;
        const int32_t status = begin_transaction(chosen, policy, why);
        if (problem != nullptr) {
            *problem = registry_problem{};
            if (status != platform::status::success) hand_over(why, *problem);
        }
        return status;
    });
}

extern "C" int32_t registry_begin_transaction(uint32_t kind) {
    return registry_begin_transaction_waiting(kind, nullptr, nullptr);
}

extern "C" int32_t registry_transaction_found_file(void) {
    return without_exceptions([] { return transaction_found_file() ? 1 : 0; });
}

extern "C" int32_t registry_file_name(char* buffer, uint32_t* size) {
    return without_exceptions([&]() -> int32_t {
        if (size == nullptr) return platform::status::invalid_parameter;
        const std::string path = registry_file_path();
        if (path.empty()) return platform::status::not_found;
        const uint32_t needed = static_cast<uint32_t>(path.size() + 1);
        const bool fits = buffer != nullptr && *size >= needed;
        *size = needed;
        if (!fits) return platform::status::more_data;
        std::memcpy(buffer, path.c_str(), needed);
        return platform::status::success;
    });
}

extern "C" int32_t registry_commit_transaction(void) {
    return without_exceptions([] { return commit_transaction(); });
}

extern "C" int32_t registry_abort_transaction(void) {
    return without_exceptions([] { return abort_transaction(); });
}
