/*
 * Tests the two ways configuration values are read: the profile-style readers (ProfileInt,
 * ProfileString) and the settings-class readers (SettingInt, SettingBool, SettingDate,
 * SettingText). Both read one INI file and a per-user native store, kept inside a fresh working
 * directory for each test. Writes go through WriteSetting and must be seen by the next read on
 * either path, since nothing is cached. The cases pin down where the two paths differ: fallbacks
 * for non-numeric text, the length of string reads, and a key whose name ends in a blank.
 */
#include "config/Gbk.h"
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "config/ProfileIni.h"
#include "config/StationPaths.h"
#include "support/TempDir.h"

#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

namespace keys = config::keys;

namespace {

// A working directory with its own INI file and its own per-user native store.
class SettingsStore : public ::testing::Test
{
protected:
    // Runs before each test and moves the user-scope native store into the working directory, so
    // per-user values neither come from nor reach the account's real store.
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.file(QStringLiteral("user")));
    }
    // Writes raw bytes without going through WriteSetting, to stand for a hand edit or another
    // program changing the file.
    void writeIni(const QByteArray& text) const { dir_.write(QStringLiteral("RAR4ezerIdarav.ini"), text); }

    testsupport::WorkingDir dir_;
};

// The same key as MeasureStart but without its trailing blank, used to show that writing it does
// not change what either reader sees.
constexpr config::KeyId kMeasureStartWithoutBlank{config::Store::Ini, "Calibration", "MeasureStart"};

} // namespace

// Readers of the same name in different key groups carry different defaults. For example,
// HeightFront reads 4600 for the page but 3200 for the front driver, so each key holds its own
// default.
TEST_F(SettingsStore, WithoutIniFileEveryReaderUsesItsOwnDefault)
{
    struct Case
    {
        const char* name;
        int read;
        int expected;
    } cases[] = {
        {"page HeightFront", config::ProfileInt(keys::calibrationPage::HeightFront), 4600},
        {"front driver HeightFront", config::ProfileInt(keys::frontDriver::HeightFront), 3200},
        {"page FrontStart", config::ProfileInt(keys::calibrationPage::FrontStart), 320},
        {"engine FrontStart", config::ProfileInt(keys::engine::FrontStart), 280},
        {"page FrontEnd", config::SettingInt(keys::calibrationPage::FrontEnd), 497},
        {"engine FrontEnd", config::SettingInt(keys::engine::FrontEnd), 500},
        {"page Front2Start", config::ProfileInt(keys::calibrationPage::Front2Start), 5400},
        {"engine Front2Start", config::ProfileInt(keys::engine::Front2Start), 30000},
        {"front scanner Front2Start", config::ProfileInt(keys::engine::Front2StartForFrontScanner), 21000},
        {"native ServerPort", config::SettingInt(keys::user::ServerPort), 7788},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.read, c.expected) << c.name;
    EXPECT_FLOAT_EQ(config::SettingFloat(keys::rslDriver::FrontEnd), 885.0f);
    EXPECT_TRUE(config::SettingBool(keys::user::CommandNetmode));
    EXPECT_FALSE(config::SettingDate(keys::user::CurrentDate).isValid());
    EXPECT_EQ(config::ProfileString(keys::tcp::IPLeft), QStringLiteral("192.168.60.3"));
    // Reading writes nothing back.
    EXPECT_FALSE(QFileInfo::exists(config::IniPath()));
    EXPECT_FALSE(QFileInfo::exists(config::NativeStorePath()));
}

// The key name ends in a blank. The settings class writes it as "MeasureStart%20", and that is the key
// both access paths find; the same key written without the blank has no effect.
TEST_F(SettingsStore, MeasureStartIsFoundOnlyWithItsTrailingBlank)
{
    ASSERT_TRUE(config::WriteSetting(kMeasureStartWithoutBlank, QStringLiteral("1")));
    EXPECT_EQ(config::ProfileInt(keys::engine::MeasureStart), 0);
    EXPECT_EQ(config::SettingInt(keys::sideDriver::MeasureStart), 0);

    // Writing through the key's own id stores the name with its blank. The engine's profile reader
    // and the side driver's settings reader then both see 1.
    ASSERT_TRUE(config::WriteSetting(keys::engine::MeasureStart.id, QStringLiteral("1")));
    EXPECT_EQ(config::ProfileInt(keys::engine::MeasureStart), 1);
    EXPECT_EQ(config::SettingInt(keys::sideDriver::MeasureStart), 1);

    // A hand-edited file with a blank before "=" names the key without the blank.
    writeIni("[Calibration]\r\nMeasureStart = 1\r\n");
    // Back to 0: the rewritten file holds only the blank-less name, which is a different key.
    EXPECT_EQ(config::ProfileInt(keys::engine::MeasureStart), 0);
}

// The same text gives different results on the two paths. The profile read takes a leading number
// and falls back to its own default when there is none, while the settings class turns non-numeric
// text into 0.
TEST_F(SettingsStore, NonNumericIntegersFallBackDifferentlyOnTheTwoPaths)
{
    writeIni("[Calibration]\r\nLeftStart = abc\r\nleftend = 480mm\r\nLeftX = \"7000\"\r\n");
    EXPECT_EQ(config::ProfileInt(keys::engine::LeftStart), 265);        // default of the profile read
    EXPECT_EQ(config::SettingInt(keys::calibrationPage::LeftStart), 0); // the settings class gives 0
    EXPECT_EQ(config::ProfileInt(keys::engine::LeftEnd), 480); // leading number; names without regard to case
    EXPECT_EQ(config::ProfileInt(keys::engine::LeftX), 7000);  // quotes removed
}

// Profile string reads use a 30-byte buffer; a GBK character that would be split is left out.
TEST_F(SettingsStore, ProfileStringsAreCutToTheirBuffer)
{
    writeIni("[TCP]\r\nIPLeft = 0123456789012345678901234567890123\r\n"
             "[ResultDB]\r\nDBName = 0123456789012345678901234567" +
             config::ToGbk(QStringLiteral("中文")) + "\r\n");
    // 34 digits go in and 29 come out: the 30-byte buffer keeps one byte for the terminator.
    EXPECT_EQ(config::ProfileString(keys::tcp::IPLeft), QStringLiteral("01234567890123456789012345678"));
    // The 28 digits leave one byte before the terminator, which is too few for a two-byte GBK
    // character, so the Chinese text is dropped whole.
    EXPECT_EQ(config::ProfileString(keys::resultDb::DBName), QStringLiteral("0123456789012345678901234567"));
}

TEST_F(SettingsStore, WritesReachTheNextReadOfBothPaths)
{
    // A write through the page key is read back through the front driver's key, which names the
    // same INI entry.
    ASSERT_TRUE(config::WriteSetting(keys::calibrationPage::HeightFront.id, QString::number(4400)));
    EXPECT_EQ(config::ProfileInt(keys::frontDriver::HeightFront), 4400);
    // Another program edits the file: nothing is cached.
    writeIni("[Calibration]\r\nHeightFront = 4300\r\n");
    EXPECT_EQ(config::SettingInt(keys::calibrationPage::HeightFront), 4300);

    // A bool and a date in the user group, which the native store holds, must come back with their
    // types.
    ASSERT_TRUE(config::WriteSetting(keys::user::MeasureWeight.id, true));
    EXPECT_TRUE(config::SettingBool(keys::user::MeasureWeight));
    ASSERT_TRUE(config::WriteSetting(keys::user::CurrentDate.id, QDate(2014, 7, 12)));
    EXPECT_EQ(config::SettingDate(keys::user::CurrentDate), QDate(2014, 7, 12));
    // Chinese text written through the INI path must come back through the profile reader.
    ASSERT_TRUE(config::WriteSetting(keys::resultDb::DBName.id, QStringLiteral("检测库")));
    EXPECT_EQ(config::ProfileString(keys::resultDb::DBName), QStringLiteral("检测库"));
}

// After the password writes, both store files must grant read and write to the owner only, with no
// group or other bits.
TEST_F(SettingsStore, StoreFilesHoldingPasswordsAreCreatedForTheirOwnerOnly)
{
    ASSERT_TRUE(config::WriteSetting(keys::resultDb::Password.id, QStringLiteral("s3cret")));
    ASSERT_TRUE(config::WriteSetting(keys::user::CameraPassword.id, QStringLiteral("s3cret")));
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    for (const QString& file : {config::IniPath(), config::NativeStorePath()}) {
        const QFileDevice::Permissions p = QFileInfo(file).permissions();
        // Only the read and write bits are masked in; execute bits are not checked.
        EXPECT_EQ(p & (ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                       QFileDevice::WriteOther),
                  ownerOnly)
            << file.toStdString();
    }
    // The restricted file can still be read by this process.
    EXPECT_EQ(config::SettingText(keys::user::CameraPassword), QStringLiteral("s3cret"));
}

// A plain file is created where the INI file's directory should be, so the INI file cannot be
// created and WriteSetting must return false.
TEST_F(SettingsStore, UnwritableStoreReportsFailure)
{
    config::SetIniPath(dir_.file(QStringLiteral("missing-dir-is-a-file")));
    dir_.write(QStringLiteral("missing-dir-is-a-file"), "");
    config::SetIniPath(dir_.file(QStringLiteral("missing-dir-is-a-file/RAR4ezerIdarav.ini")));
    EXPECT_FALSE(config::WriteSetting(keys::tcp::IPLeft.id, QStringLiteral("10.0.0.1")));
    // Restores the relative INI path, so later tests use the working directory's file again.
    config::SetIniPath(QStringLiteral("RAR4ezerIdarav.ini"));
}
