// The registry functions in one process: Windows' statuses and size rules, names without regard
// to case, and values that come back from the text file byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/registry/registry_fixture.h"

namespace registry_test {
namespace {

using bytes = std::vector<uint8_t>;

HKEY create_key(const char16_t* path, uint32_t access = platform::key_read | platform::key_write,
                uint32_t* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(platform::local_machine_key(), path, 0, nullptr, 0, access, nullptr,
                              &key, disposition),
              0);
    return key;
}

int32_t set_value(HKEY key, const char16_t* name, uint32_t type, const bytes& data) {
    return RegSetValueExW(key, name, 0, type, data.data(), static_cast<uint32_t>(data.size()));
}

bytes dword(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// The code units of a literal that spells its NULs, without the literal's own terminator.
template <std::size_t n>
bytes units(const char16_t (&text)[n]) {
    bytes out;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        out.push_back(static_cast<uint8_t>(text[i]));
        out.push_back(static_cast<uint8_t>(text[i] >> 8));
    }
    return out;
}

// Reads a whole value back through the size query, as a caller that does not know its size.
bytes query(HKEY key, const char16_t* name, uint32_t* type_out = nullptr) {
    uint32_t size = 0;
    uint32_t type = 0;
    EXPECT_EQ(RegQueryValueExW(key, name, nullptr, &type, nullptr, &size), 0);
    bytes data(size);
    EXPECT_EQ(RegQueryValueExW(key, name, nullptr, &type, data.data(), &size), 0);
    if (type_out != nullptr) *type_out = type;
    return data;
}

using RegistryValues = RegistryFile;

TEST_F(RegistryValues, ComeBackFromTheFileByteForByteInTheirReadableForm) {
    struct row {
        const char16_t* name;
        uint32_t type;
        bytes data;
        const char* line;  // the value's line in the file
    };
    const row rows[] = {
        {u"detect_level", 4, dword(42), "\"detect_level\"=dword:0000002a"},
        {u"custom_extensions", 7, units(u"exe\0dll\0\0"),
         "\"custom_extensions\"=multi_sz:\"exe\",\"dll\""},
        {u"empty_list", 7, units(u"\0"), "\"empty_list\"=multi_sz:"},
        // Not the list form (an empty string inside): kept as the bytes they are.
        {u"two_nuls", 7, units(u"\0\0"), "\"two_nuls\"=hex(7):00,00,00,00"},
        {u"paths", 7, units(u"C:\\Temp\\caf\u00e9\0\"q\"\0\0"),
         "\"paths\"=multi_sz:\"C:\\\\Temp\\\\caf\\u00e9\",\"\\\"q\\\"\""},
        {u"lone\xD800surrogate", 7, units(u"\xDC00\0\0"),
         "\"lone\\ud800surrogate\"=multi_sz:\"\\udc00\""},
        {u"tab\there", 3, {0x00, 0xff, 0x10}, "\"tab\\u0009here\"=hex:00,ff,10"},
        {u"short_dword", 4, {1, 2, 3}, "\"short_dword\"=hex(4):01,02,03"},
        {u"nothing", 3, {}, "\"nothing\"=hex:"},
        {u"qword", 11, {1, 0, 0, 0, 0, 0, 0, 0x80}, "\"qword\"=hex(b):01,00,00,00,00,00,00,80"},
        {u"", 4, dword(0xffffffff), "\"\"=dword:ffffffff"},
    };
    key_guard key{create_key(u"software\\caf\u00e9\\\"quoted\"")};
    for (const auto& entry : rows)
        ASSERT_EQ(set_value(key.key, entry.name, entry.type, entry.data), 0);

    const std::string text = read_text(file);
    EXPECT_NE(text.find("\n[HKEY_LOCAL_MACHINE\\software\\\"caf\\u00e9\"\\\"\\\"quoted\\\"\"]\n"),
              std::string::npos)
        << text;
    for (const auto& entry : rows) {
        SCOPED_TRACE(entry.line);
        EXPECT_NE(text.find(std::string("\n") + entry.line + "\n"), std::string::npos) << text;
        uint32_t type = 0;
        EXPECT_EQ(query(key.key, entry.name, &type), entry.data);
        EXPECT_EQ(type, entry.type);
    }
}

TEST_F(RegistryValues, AHandEditedFileIsRead) {
    write_text(file,
               "; kept by hand\r\n"
               "cloudscan-config registry 1\r\n"
               "\r\n"
               "  [hkey_local_machine\\Software\\Halvex]  \r\n"
               "\"a\"=dword:2A\r\n"
               "\"b\"=multi_sz: \"x\" , \"y\"\r\n"
               "\"c\" = hex: 0A, 0b\r\n"
               "# a comment\r\n"
               "\"a\"=dword:7\r\n");
    key_guard key;
    ASSERT_EQ(RegOpenKeyExW(platform::local_machine_key(), u"software\\halvex", 0,
                            platform::key_read, &key.key),
              0);
    EXPECT_EQ(query(key.key, u"a"), dword(7));  // a later line of the same value wins
    EXPECT_EQ(query(key.key, u"b"), units(u"x\0y\0\0"));
    EXPECT_EQ(query(key.key, u"c"), (bytes{0x0a, 0x0b}));
}

TEST_F(RegistryValues, KeyAndValueNamesIgnoreAsciiCaseAndKeepTheirFirstSpelling) {
    uint32_t disposition = 0;
    key_guard first{create_key(u"Software\\Halvex", platform::key_write, &disposition)};
    EXPECT_EQ(disposition, 1u);  // created
    ASSERT_EQ(set_value(first.key, u"Enabled", 4, dword(1)), 0);

    key_guard again{create_key(u"SOFTWARE\\hALVEX", platform::key_write, &disposition)};
    EXPECT_EQ(disposition, 2u);  // opened the existing one
    ASSERT_EQ(set_value(again.key, u"ENABLED", 4, dword(2)), 0);

    key_guard reader;
    ASSERT_EQ(RegOpenKeyExW(platform::local_machine_key(), u"software\\halvex", 0,
                            platform::key_read, &reader.key),
              0);
    EXPECT_EQ(query(reader.key, u"enabled"), dword(2));
    // Only ASCII letters fold.
    key_guard other;
    EXPECT_EQ(RegOpenKeyExW(platform::local_machine_key(), u"software\\halvex\\\u00c9", 0,
                            platform::key_read, &other.key),
              2);

    const std::string text = read_text(file);
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\Halvex]\n\"Enabled\"=dword:00000002\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("ENABLED"), std::string::npos) << text;
    EXPECT_EQ(text.find("hALVEX"), std::string::npos) << text;
}

TEST_F(RegistryValues, QueryMeasuresCopiesOrAsksForMoreAsWindowsDoes) {
    const bytes stored{1, 2, 3, 4, 5, 6};
    key_guard key{create_key(u"k")};
    ASSERT_EQ(set_value(key.key, u"v", 3, stored), 0);

    struct row {
        const char* what;
        const char16_t* name;
        bool with_buffer;
        bool with_size;
        uint32_t capacity;
        int32_t status;
        uint32_t size_after;
        bool copied;
    };
    const row rows[] = {
        {"size only", u"v", false, true, 0, 0, 6, false},
        {"exact buffer", u"v", true, true, 6, 0, 6, true},
        {"larger buffer", u"v", true, true, 16, 0, 6, true},
        {"one byte short", u"v", true, true, 5, 234, 6, false},
        {"empty buffer", u"v", true, true, 0, 234, 6, false},
        {"buffer without size", u"v", true, false, 0, 87, 0, false},
        {"existence only", u"v", false, false, 0, 0, 0, false},
        {"missing value", u"w", true, true, 16, 2, 16, false},
    };
    for (const auto& entry : rows) {
        SCOPED_TRACE(entry.what);
        bytes buffer(16, 0xEE);
        uint32_t size = entry.capacity;
        uint32_t type = 0;
        const int32_t status = RegQueryValueExW(key.key, entry.name, nullptr, &type,
                                                entry.with_buffer ? buffer.data() : nullptr,
                                                entry.with_size ? &size : nullptr);
        EXPECT_EQ(status, entry.status);
        if (entry.with_size) {
            EXPECT_EQ(size, entry.size_after);
        }
        if (status == 0 || status == 234) {
            EXPECT_EQ(type, 3u);
        }
        const bytes expected_start = entry.copied ? stored : bytes(6, 0xEE);
        EXPECT_EQ(bytes(buffer.begin(), buffer.begin() + 6), expected_start);
        EXPECT_EQ(bytes(buffer.begin() + 6, buffer.end()), bytes(10, 0xEE));
    }
    uint32_t reserved = 0;
    EXPECT_EQ(RegQueryValueExW(key.key, u"v", &reserved, nullptr, nullptr, nullptr), 87);
}

using RegistryKeys = RegistryFile;

TEST_F(RegistryKeys, HandlesCarryTheirAccessAndDieWhenClosed) {
    HKEY local_machine = platform::local_machine_key();
    HKEY created = nullptr;
    ASSERT_EQ(RegCreateKeyExW(local_machine, u"a\\b\\c", 0, nullptr, 0, platform::key_write,
                              nullptr, &created, nullptr),
              0);
    // The missing levels were created on the way.
    for (const char16_t* level : {u"a", u"a\\b", u"A\\B\\C", u"a\\\\b\\c\\"}) {
        key_guard opened;
        EXPECT_EQ(RegOpenKeyExW(local_machine, level, 0, platform::key_read, &opened.key), 0);
    }
    // Write-only: no queries. Read-only: no sets.
    EXPECT_EQ(set_value(created, u"x", 4, dword(1)), 0);
    EXPECT_EQ(RegQueryValueExW(created, u"x", nullptr, nullptr, nullptr, nullptr), 5);
    key_guard reader;
    ASSERT_EQ(RegOpenKeyExW(local_machine, u"a\\b\\c", 0, platform::key_read, &reader.key), 0);
    EXPECT_EQ(set_value(reader.key, u"x", 4, dword(2)), 5);
    EXPECT_EQ(query(reader.key, u"x"), dword(1));
    // Relative to an open key; a null sub-key opens the key itself.
    key_guard below;
    EXPECT_EQ(RegOpenKeyExW(reader.key, nullptr, 0, platform::key_read, &below.key), 0);
    HKEY missing = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExW(local_machine, u"a\\nope", 0, platform::key_read, &missing), 2);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(RegOpenKeyExW(local_machine, u"a", 0, platform::key_read, nullptr), 87);
    EXPECT_EQ(RegCreateKeyExW(local_machine, nullptr, 0, nullptr, 0, platform::key_write, nullptr,
                              &missing, nullptr),
              87);
    EXPECT_EQ(set_value(created, u"x", 4, {}), 0);
    EXPECT_EQ(RegSetValueExW(created, u"x", 0, 4, nullptr, 4), 87);

    EXPECT_EQ(RegCloseKey(created), 0);
    EXPECT_EQ(RegCloseKey(created), 6);
    EXPECT_EQ(set_value(created, u"x", 4, dword(3)), 6);
    EXPECT_EQ(RegCloseKey(nullptr), 6);
    EXPECT_EQ(RegCloseKey(local_machine), 0);  // predefined: closing it changes nothing
    key_guard still;
    EXPECT_EQ(RegOpenKeyExW(local_machine, u"a", 0, platform::key_read, &still.key), 0);
    // Another predefined key, or any made-up value, is no handle.
    EXPECT_EQ(RegOpenKeyExW(
                  reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(0x80000001))),
                  u"a", 0, platform::key_read, &missing),
              6);
}

TEST_F(RegistryKeys, AKeyRemovedFromTheFileIsGoneForItsHandle) {
    key_guard key{create_key(u"gone")};
    write_text(file, "cloudscan-config registry 1\n");
    EXPECT_EQ(set_value(key.key, u"x", 4, dword(1)), 1018);
    EXPECT_EQ(read_text(file), "cloudscan-config registry 1\n");
}

// The file is looked up at every call: a test, or a user, may point the variable elsewhere.
TEST(RegistryPath, FollowsTheEnvironmentAtEveryCall) {
    const test_support::scratch_directory home_scratch, state_scratch, chosen_scratch;
    const std::filesystem::path home = home_scratch.path();
    const std::filesystem::path state = state_scratch.path();
    const std::filesystem::path chosen = chosen_scratch / "nested" / "mine.txt";
    struct row {
        const char* what;
        const char* registry;
        const char* state_home;
        std::filesystem::path expected;
    };
    const row rows[] = {
        {"chosen", chosen.c_str(), state.c_str(), chosen},
        {"state home", nullptr, state.c_str(), state / "cloudscan-config" / "registry.txt"},
        {"relative state home ignored", nullptr, "relative",
         home / ".local/state/cloudscan-config/registry.txt"},
        {"home", nullptr, nullptr, home / ".local/state/cloudscan-config/registry.txt"},
    };
    const char* saved_home = std::getenv("HOME");
    const std::string kept_home = saved_home ? saved_home : "";
    ::setenv("HOME", home.c_str(), 1);
    uint32_t serial = 0;
    for (const auto& entry : rows) {
        SCOPED_TRACE(entry.what);
        entry.registry ? ::setenv("CLOUDSCAN_REGISTRY", entry.registry, 1)
                       : ::unsetenv("CLOUDSCAN_REGISTRY");
        entry.state_home ? ::setenv("XDG_STATE_HOME", entry.state_home, 1)
                         : ::unsetenv("XDG_STATE_HOME");
        key_guard key{create_key(u"k")};
        ASSERT_EQ(set_value(key.key, u"v", 4, dword(++serial)), 0);
        EXPECT_NE(read_text(entry.expected).find("\"v\"=dword:0000000" + std::to_string(serial)),
                  std::string::npos);
    }
    ::unsetenv("CLOUDSCAN_REGISTRY");
    ::unsetenv("XDG_STATE_HOME");
    saved_home ? ::setenv("HOME", kept_home.c_str(), 1) : ::unsetenv("HOME");
}

}  // namespace
}  // namespace registry_test
