// The settings key: the "enabled" value written there directly and the record stored under it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "import/registry_key.h"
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
    ::testing::Values(enabled_case{"<enabled>1</enabled>", 1u}, enabled_case{"<enabled>0</enabled>", 0u},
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
    EXPECT_EQ(korvel_double::current().calls,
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
    registry.SetDwordValue(u"enabled", 0x01020304);
    EXPECT_EQ(enabled_value(), 0x01020304u);
}

TEST_F(RegistryKey, ReadOnlyNeitherCreatesNorWrites) {
    {
        CRegistry registry;
        registry.SetReadOnly(true);
        EXPECT_FALSE(registry.CreateKey(settings_key));
        EXPECT_EQ(registry.CurrentKey(), platform::local_machine_key());
    }
    EXPECT_EQ(enabled_value(), std::nullopt);

    preset_enabled_value(3);
    CRegistry registry;
    registry.SetReadOnly(true);
    ASSERT_TRUE(registry.OpenKey(settings_key));
    registry.SetDwordValue(u"enabled", 9);
    EXPECT_EQ(enabled_value(), 3u);
}

}  // namespace
}  // namespace import_test
