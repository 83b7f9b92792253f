#include "host/cli/windows/registry_apply.h"

#include <ktmw32.h>

#include <algorithm>
#include <optional>

#include "host/cli/utf16.h"
#include "platform/faults.h"
#include "text/quoted_text.h"

namespace cli {
namespace {

using step = apply_outcome::step;

// Registry transactions, found at run time in System32: not every system that runs the command
// has them (Wine has no RegOpenKeyTransactedW, and its RegCreateKeyTransactedW is not
// implemented), and the command must still start there.
class transaction_calls {
public:
    static const transaction_calls& get() {
        static const transaction_calls calls;
        return calls;
    }
    ~transaction_calls() {
        if (ktm_ != nullptr) FreeLibrary(ktm_);
    }
    transaction_calls(const transaction_calls&) = delete;
    transaction_calls& operator=(const transaction_calls&) = delete;

    bool available() const {
        return create != nullptr && commit != nullptr && create_key != nullptr;
    }

    decltype(&::CreateTransaction) create = nullptr;
    decltype(&::CommitTransaction) commit = nullptr;
    decltype(&::RegCreateKeyTransactedW) create_key = nullptr;

private:
    transaction_calls()
        : ktm_(LoadLibraryExW(L"ktmw32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        const HMODULE advapi = GetModuleHandleW(L"advapi32.dll");
        if (ktm_ == nullptr || advapi == nullptr) return;
        create = found<decltype(create)>(ktm_, "CreateTransaction");
        commit = found<decltype(commit)>(ktm_, "CommitTransaction");
        create_key = found<decltype(create_key)>(advapi, "RegCreateKeyTransactedW");
    }
    template <typename Function>
    static Function found(HMODULE library, const char* name) {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    }

    HMODULE ktm_;
};

// A transaction that is rolled back unless it was committed before the handle closes.
class transaction_handle {
public:
    explicit transaction_handle(HANDLE handle) : handle_(handle) {}
    ~transaction_handle() {
        if (valid()) CloseHandle(handle_);
    }
    transaction_handle(const transaction_handle&) = delete;
    transaction_handle& operator=(const transaction_handle&) = delete;
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

LSTATUS checked_write(HKEY key, const stored_value& value) {
    if (platform::fault_injected(platform::fault_point::registry_write)) return ERROR_ACCESS_DENIED;
    return write_value(key, value);
}

apply_outcome failure(apply_outcome outcome, step failed, LSTATUS status,
                      const std::wstring& value = {}) {
    outcome.failed = failed;
    outcome.status = status;
    outcome.value = value;
    return outcome;
}

// The transaction rolls back, and takes every write with it, when it is not committed.
apply_outcome apply_in(const transaction_calls& calls, const transaction_handle& transaction,
                       HKEY key, const std::vector<stored_value>& values) {
    apply_outcome outcome;
    outcome.way = apply_way::transacted;
    for (const stored_value& value : values) {
        std::optional<stored_value> now;
        if (const LSTATUS status = read_value(key, value.name, now); status != ERROR_SUCCESS)
            return failure(outcome, step::read, status, value.name);
        if (now == value) continue;
        if (const LSTATUS status = checked_write(key, value); status != ERROR_SUCCESS)
            return failure(outcome, step::write, status, value.name);
        ++outcome.written;
    }
    if (!calls.commit(transaction.get())) {
        const LSTATUS status = static_cast<LSTATUS>(GetLastError());
        outcome.written = 0;
        return failure(outcome, step::commit, status);
    }
    return outcome;
}

std::wstring parent_of(const std::wstring& path) {
    const std::size_t cut = path.rfind(L'\\');
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

// Opens `path` below `root` for reading and writing. A key that is not there is created, and
// each missing key above it, outermost first and one at a time, so that `created` names every
// key this call made, for removing them again.
LSTATUS open_or_create(HKEY root, const std::wstring& path, opened_key& key,
                       std::vector<std::wstring>& created) {
    const LSTATUS opened = RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WRITE, key.out());
    if (opened != ERROR_FILE_NOT_FOUND) return opened;
    std::vector<std::wstring> missing{path};
    for (std::wstring above = parent_of(path); !above.empty(); above = parent_of(above)) {
        opened_key existing;
        if (RegOpenKeyExW(root, above.c_str(), 0, KEY_QUERY_VALUE, existing.out()) !=
            ERROR_FILE_NOT_FOUND)
            break;
        missing.insert(missing.begin(), above);
    }
    for (const std::wstring& name : missing) {
        opened_key made;
        DWORD disposition = 0;
        const REGSAM access = name == path ? KEY_READ | KEY_WRITE : KEY_CREATE_SUB_KEY;
        if (const LSTATUS status =
                RegCreateKeyExW(root, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                nullptr, made.out(), &disposition);
            status != ERROR_SUCCESS)
            return status;
        if (disposition == REG_CREATED_NEW_KEY) created.push_back(name);
        if (name == path) std::swap(*key.out(), *made.out());
    }
    return ERROR_SUCCESS;
}

// A value as it was before this apply wrote it; none when it was not there.
struct saved_value {
    std::wstring name;
    std::optional<stored_value> before;
};

// Puts back what `written` saved, last written first, then removes the keys this apply created
// when all of it is back. Returns the values that could not be put back.
std::vector<std::wstring> put_back(HKEY root, HKEY key, const std::vector<saved_value>& written,
                                   const std::vector<std::wstring>& created) {
    std::vector<std::wstring> not_restored;
    for (auto saved = written.rbegin(); saved != written.rend(); ++saved) {
        const LSTATUS status = saved->before ? checked_write(key, *saved->before)
                                             : RegDeleteValueW(key, saved->name.c_str());
        if (status != ERROR_SUCCESS && !(status == ERROR_FILE_NOT_FOUND && !saved->before))
            not_restored.push_back(saved->name);
    }
    // A key that stays, empty, reads as a missing one.
    if (not_restored.empty()) {
        for (auto name = created.rbegin(); name != created.rend(); ++name)
            RegDeleteKeyW(root, name->c_str());
    }
    return not_restored;
}

apply_outcome apply_one_by_one(HKEY root, const std::wstring& path,
                               const std::vector<stored_value>& values) {
    apply_outcome outcome;
    outcome.way = apply_way::value_by_value;
    opened_key key;
    std::vector<std::wstring> created;
    std::vector<saved_value> written;
    auto undone = [&](step failed, LSTATUS status, const std::wstring& name) {
        outcome.not_restored = put_back(root, key.get(), written, created);
        return failure(outcome, failed, status, name);
    };
    if (const LSTATUS status = open_or_create(root, path, key, created); status != ERROR_SUCCESS)
        return undone(step::open, status, {});
    for (const stored_value& value : values) {
        std::optional<stored_value> before;
        if (const LSTATUS status = read_value(key.get(), value.name, before);
            status != ERROR_SUCCESS)
            return undone(step::read, status, value.name);
        if (before == value) continue;
        const LSTATUS status = checked_write(key.get(), value);
        // A failed write that left the value other than it was is put back too.
        std::optional<stored_value> now;
        if (status == ERROR_SUCCESS || read_value(key.get(), value.name, now) != ERROR_SUCCESS ||
            now != before)
            written.push_back({value.name, std::move(before)});
        if (status != ERROR_SUCCESS) return undone(step::write, status, value.name);
    }
    outcome.written = written.size();
    return outcome;
}

std::string shown(const std::wstring& name) {
    return safe_text::quoted_text(
        to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(name.data()), name.size())));
}

}  // namespace

std::vector<stored_value> changed_values(const std::vector<stored_value>& after,
                                         const std::vector<stored_value>& before) {
    std::vector<stored_value> changed;
    for (const stored_value& value : after) {
        if (std::find(before.begin(), before.end(), value) == before.end())
            changed.push_back(value);
    }
    return changed;
}

apply_outcome apply_values(HKEY root, const std::wstring& path,
                           const std::vector<stored_value>& values, bool transaction_allowed) {
    if (values.empty()) return {};
    const transaction_calls& calls = transaction_calls::get();
    if (transaction_allowed && calls.available()) {
        const transaction_handle transaction(calls.create(
            nullptr, nullptr, 0, 0, 0, 0, const_cast<wchar_t*>(L"cloudscan-config import")));
        opened_key key;
        if (transaction.valid() &&
            calls.create_key(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_READ | KEY_WRITE, nullptr, key.out(), nullptr, transaction.get(),
                             nullptr) == ERROR_SUCCESS)
            return apply_in(calls, transaction, key.get(), values);
    }
    return apply_one_by_one(root, path, values);
}

std::string apply_failure_words(const apply_outcome& outcome) {
    std::string words;
    switch (outcome.failed) {
    case step::none:
        return {};
    case step::open:
        words = "it could not be opened for writing (" + status_words(outcome.status) + ")";
        break;
    case step::read:
        words = "its value " + shown(outcome.value) + " could not be read (" +
                status_words(outcome.status) + ")";
        break;
    case step::write:
        words = "writing its value " + shown(outcome.value) + " failed (" +
                status_words(outcome.status) + ")";
        break;
    case step::commit:
        words = "the registry transaction could not be committed (" + status_words(outcome.status) +
                ")";
        break;
    }
    if (outcome.failed == step::open) return words + "; the key is as it was";
    if (outcome.way == apply_way::transacted)
        return words + "; the transaction was rolled back, so the key is as it was";
    if (outcome.not_restored.empty())
        return words + "; what was written was put back, so the key is as it was";
    std::string left;
    for (const std::wstring& name : outcome.not_restored)
        left += (left.empty() ? "" : ", ") + shown(name);
    return words + "; what was written was put back but for " + left +
           (outcome.not_restored.size() == 1 ? ", which holds the import's value"
                                             : ", which hold the import's values");
}

}  // namespace cli
