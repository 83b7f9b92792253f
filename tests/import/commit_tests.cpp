// The settings key: the "enabled" value written there directly and the record stored under it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "import/registry_key.h"
#include "module/entry_points.h"
#include "platform/faults.h"
#include "tests/import/import_fixture.h"

namespace import_test {
namespace {

class RegistryCommit : public ImportTest {};

struct enabled_case {
    const char* section;
    std::optional<uint32_t> value;  // what the key holds afterwards; 7 was there before
};

void PrintTo(const enabled_case& c, std::ostream* os) { *os << c.section; }

class EnabledValue : public RegistryCommit, public ::testing::WithParamInterface<enabled_case> {};

TEST_P(EnabledValue, IsWrittenWheneverTheFirstEnabledIsAnElement) {
    preset_enabled_value(7);
    ASSERT_EQ(import_section(GetParam().section), 0);
    EXPECT_EQ(enabled_value(), GetParam().value);
    // The record's own switch is never the document's.
    EXPECT_EQ(stored().record.enabled, loaded_record().enabled);
    expect_same_scalars(stored().record, loaded_record());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EnabledValue,
    ::testing::Values(
        enabled_case{"<enabled>1</enabled>", 1u}, enabled_case{"<enabled>0</enabled>", 0u},
        enabled_case{"<enabled>true</enabled>", 0u}, enabled_case{"<enabled>yes</enabled>", 0u},
        enabled_case{"<enabled>2</enabled>", 0u}, enabled_case{"<enabled>01</enabled>", 0u},
        enabled_case{"<enabled><![CDATA[1 ]]></enabled>", 0u},
        enabled_case{"<enabled><![CDATA[1]]></enabled>", 1u}, enabled_case{"<enabled/>", 0u},
        enabled_case{"<enabled>1<!--x--></enabled>", 0u}, enabled_case{"", 7u},
        enabled_case{"<!--enabled--><enabled>1</enabled>", 7u},
        enabled_case{"<Enabled>1</Enabled>", 7u},
        enabled_case{"<enabled>1</enabled><enabled>0</enabled>", 1u},
        enabled_case{"<enabled>0</enabled><enabled>1</enabled>", 0u},
        enabled_case{"<submit_by_extensions><enabled>9</enabled></submit_by_extensions>", 7u}));

TEST_F(RegistryCommit, MissingKeyIsCreatedAndUsed) {
    ASSERT_EQ(enabled_value(), std::nullopt);
    ASSERT_EQ(import_section("<enabled>1</enabled><detect_level>5</detect_level>"), 0);
    EXPECT_EQ(enabled_value(), 1u);
    const auto& result = stored();
    EXPECT_EQ(result.record.detect_level, 5u);
    EXPECT_NE(result.key, nullptr);
    EXPECT_NE(result.key, platform::local_machine_key());
    EXPECT_EQ(
        korvel_double::current().calls,
        (std::vector<std::string>{"log_initialize", "get(0)", "set", "free", "log_deinitialize"}));
}

TEST_F(RegistryCommit, ExistingKeyIsOpenedAndUsed) {
    preset_enabled_value(1);
    ASSERT_EQ(import_section("<enabled>0</enabled>"), 0);
    EXPECT_EQ(enabled_value(), 0u);
    EXPECT_EQ(korvel_double::current().stored.size(), 1u);
    // The next import finds the key it left and writes there again.
    korvel_double::current().stored.clear();
    ASSERT_EQ(import_section("<enabled>1</enabled>"), 0);
    EXPECT_EQ(enabled_value(), 1u);
    EXPECT_EQ(korvel_double::current().stored.size(), 1u);
}

// A registry that refuses the "enabled" value: the rest of the section is still stored and the
// record released, and the import reports the failure, through either entry point. Without an
// "enabled" element nothing is refused and the import succeeds.
TEST_F(RegistryCommit, RefusedEnabledValueStillStoresTheSettingsAndFails) {
    const struct {
        const char* what;
        const char* section;
        bool advanced_op;
        int status;
        std::vector<std::u16string> log_lines;
    } rows[] = {
        {"ImportFromXml",
         "<enabled>1</enabled><detect_level>5</detect_level>",
         false,
         -1,
         {u"Failed to write registry value (enabled)\n"}},
        {"AdvancedOp",
         "<enabled>0</enabled><detect_level>5</detect_level>",
         true,
         -1,
         {u"Failed to write registry value (enabled)\n"}},
        {"no enabled element", "<detect_level>5</detect_level>", false, 0, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        preset_enabled_value(7);
        korvel_double::current().calls.clear();
        korvel_double::current().stored.clear();
        korvel_double::current().log_lines.clear();
        const auto document =
            write_document(std::string("<orvane_version>6.0.0</orvane_version><cloudscan>") +
                           row.section + "</cloudscan>");
        platform::set_fault_hook([](platform::fault_point point) {
            return point == platform::fault_point::registry_write;
        });
        const int status =
            row.advanced_op ? AdvancedOp(document.u16string().c_str(), u"import", nullptr, nullptr)
                            : import_file(document);
        platform::set_fault_hook(nullptr);

        EXPECT_EQ(status, row.status);
        EXPECT_EQ(enabled_value(), 7u);
        EXPECT_EQ(stored().record.detect_level, 5u);
        // Stored and released first; the failure is logged last.
        std::vector<std::string> calls{"log_initialize", "get(0)", "set", "free"};
        if (!row.log_lines.empty()) calls.push_back("log_debug_fmt");
        calls.push_back("log_deinitialize");
        EXPECT_EQ(korvel_double::current().calls, calls);
        EXPECT_EQ(korvel_double::current().log_lines, row.log_lines);
    }
}

class RegistryKey : public ImportTest {};

TEST_F(RegistryKey, StartsAtTheLocalMachineKey) {
    CRegistry registry;
    EXPECT_EQ(registry.CurrentKey(), platform::local_machine_key());
    registry.Close();
    EXPECT_EQ(registry.CurrentKey(), nullptr);
}

TEST_F(RegistryKey, FailedOpenKeepsTheCurrentKey) {
    CRegistry registry;
    EXPECT_FALSE(registry.OpenKey(settings_key));
    EXPECT_EQ(registry.CurrentKey(), platform::local_machine_key());
}

TEST_F(RegistryKey, CreateThenWriteUnderTheNewKey) {
    CRegistry registry;
    ASSERT_TRUE(registry.CreateKey(settings_key));
    EXPECT_NE(registry.CurrentKey(), platform::local_machine_key());
    EXPECT_TRUE(registry.SetDwordValue(u"enabled", 0x01020304));
    EXPECT_EQ(enabled_value(), 0x01020304u);
}

}  // namespace
}  // namespace import_test
