/*
 * Tests the station's local SQLite database: the first open builds the file with five tables and
 * seed rows, a later open keeps what is stored, and a failed open fills a title and text for the
 * operator. It also covers calibration parameters and both password digest forms. The fixture
 * redirects user-scope QSettings into a temporary tree and makes its "station" folder current,
 * because the database path is relative and resolves to the sibling "database" folder. Each test
 * that expects success must create that folder first. TearDown closes and removes the default
 * connection so the next open registers it again.
 */
#include "records/LocalDatabase.h"
#include "config/Gbk.h"
#include "records/CaliParameter.h"
#include "records/Passwords.h"
#include "records/SeedRows.h"
#include "records/Statements.h"
#include "support/TempDir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// The station runs in "station/"; the database lives in the sibling folder "database/".
class LocalDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // User-scope settings are written under the temporary root, so a test never reads or
        // changes the real user's settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root_.file(QStringLiteral("user")));
        QDir(root_.path()).mkpath(QStringLiteral("station"));
        // kLocalDatabasePath is relative, so this current directory decides where the file lands;
        // the tests check for it through that same relative path.
        QDir::setCurrent(root_.file(QStringLiteral("station")));
    }
    void TearDown() override { closeDatabase(); }

    static void closeDatabase()
    {
        // The connection is closed before it is removed, so that the next openLocalDatabase can
        // register the default connection again and read the file from disk.
        QSqlDatabase::database().close();
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
    }
    void makeDatabaseFolder() const { QDir(root_.path()).mkpath(QStringLiteral("database")); }
    static int count(const QString& statement)
    {
        QSqlQuery query(statement);
        // A failing statement or an empty result gives -1, which no real count can equal, so a
        // broken query never passes as a count of 0.
        return query.next() ? query.value(0).toInt() : -1;
    }

    testsupport::WorkingDir root_;
};

} // namespace

TEST_F(LocalDatabase, FirstOpenCreatesTheTablesAndSeedRows)
{
    makeDatabaseFolder();
    ASSERT_TRUE(records::openLocalDatabase());
    EXPECT_TRUE(QFile::exists(QString::fromLatin1(records::kLocalDatabasePath)));
    // The five tables are the four counted below plus the one read through SelectSettingById.
    EXPECT_EQ(QSqlDatabase::database().tables().size(), 5);
    EXPECT_EQ(count(QStringLiteral("select count(*) from USERS")), 3);
    EXPECT_EQ(count(QStringLiteral("select count(*) from MEASURE")), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from MEASURE_QB")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from CaliParameter")), 0);

    QSqlQuery setting;
    // The seeded setting row is looked up by its fixed id, and its columns 1 to 3 are compared
    // with the seed values.
    setting.prepare(QString::fromLatin1(records::sql::SelectSettingById));
    setting.addBindValue(QString::fromLatin1(records::sql::kSettingRowId));
    ASSERT_TRUE(setting.exec() && setting.next());
    EXPECT_EQ(setting.value(1).toString(), QStringLiteral("XX检测站"));
    EXPECT_EQ(setting.value(2).toString(), QStringLiteral("01"));
    EXPECT_EQ(setting.value(3).toString(), QStringLiteral("201407091010"));

    // The seed accounts log in with their default passwords; only "admin" is an administrator.
    struct Account
    {
        const char* name;
        const char* password;
        const char* permission;
    } accounts[] = {{"admin", records::kAdminDefaultPassword, "管理员"},
                    {"test", records::kUserDefaultPassword, "用户"},
                    {"testg", records::kUserDefaultPassword, "用户"}};
    // Each account is checked both ways, against the digest in column 2: its default password must
    // match and "wrong" must not. A digest that accepted anything would therefore fail.
    for (const Account& a : accounts) {
        QSqlQuery user;
        user.prepare(QString::fromLatin1(records::sql::SelectUserByName));
        user.addBindValue(QString::fromLatin1(a.name));
        ASSERT_TRUE(user.exec() && user.next()) << a.name;
        EXPECT_TRUE(records::PasswordMatches(QString::fromLatin1(a.password), user.value(2).toString()))
            << a.name;
        EXPECT_FALSE(records::PasswordMatches(QStringLiteral("wrong"), user.value(2).toString())) << a.name;
        EXPECT_EQ(user.value(3).toString(), QString::fromUtf8(a.permission)) << a.name;
    }

    // The second demonstration record leaves its last three columns empty.
    QSqlQuery measure(
        QStringLiteral("select hpzl, IsNewVehicle, AxisDis4_man, AxisDis4, CheckNo, length from MEASURE "
                       "where id = 'WW201411020900'"));
    ASSERT_TRUE(measure.next());
    EXPECT_EQ(measure.value(0).toString(), QStringLiteral("02"));
    EXPECT_EQ(measure.value(1).toInt(), 0);
    // These columns must be NULL rather than empty text or 0.
    EXPECT_TRUE(measure.value(2).isNull() && measure.value(3).isNull() && measure.value(4).isNull());
    EXPECT_EQ(measure.value(5).toDouble(), 4500.0);
}

TEST_F(LocalDatabase, NewFileIsItsOwnersAndComesWhole)
{
    makeDatabaseFolder();
    ASSERT_TRUE(records::openLocalDatabase());
    const QString path = QString::fromLatin1(records::kLocalDatabasePath);
    // 0x0077 masks the group and other bits of QFile::Permissions, so only owner bits may be set
    // on the new file.
    EXPECT_EQ(QFile::permissions(path) & 0x0077, QFileDevice::Permissions())
        << "it holds the password digests";
    // Only database.db is left in the folder, so the file the schema was built in was either
    // renamed into place or removed.
    EXPECT_EQ(QDir(root_.file(QStringLiteral("database"))).entryList(QDir::Files), QStringList{"database.db"})
        << "the file it was built in is gone";
    // A set-up that does not go through says so (here: the tables are there already), so that its
    // file is never given the database's name.
    QSqlDatabase db = QSqlDatabase::database();
    // The tables already exist in the open database, so a second set-up fails. That false result
    // is what keeps a half-built file from being renamed to the database's name.
    EXPECT_FALSE(records::CreateSchemaAndSeed(db));
}

TEST_F(LocalDatabase, SecondOpenKeepsTheFileAsItIs)
{
    makeDatabaseFolder();
    ASSERT_TRUE(records::openLocalDatabase());
    // The deleted user and the over-long setting texts are the changes that the second open must
    // keep, so USERS drops from 3 rows to 2.
    QSqlQuery(QStringLiteral("delete from USERS where id = 1005"));
    // Declared widths are not enforced.
    QSqlQuery update;
    update.prepare(QString::fromLatin1(records::sql::UpdateSetting));
    update.addBindValue(QStringLiteral("湖北省某某机动车检测站有限公司"));
    update.addBindValue(QStringLiteral("0102"));
    update.addBindValue(QStringLiteral("2024-01-01 08:00"));
    ASSERT_TRUE(update.exec());
    // Closing here makes the second open read the file again instead of reusing the live
    // connection.
    closeDatabase();

    ASSERT_TRUE(records::openLocalDatabase());
    EXPECT_EQ(count(QStringLiteral("select count(*) from USERS")), 2);
    QSqlQuery setting(QString::fromLatin1(records::sql::SelectSetting));
    ASSERT_TRUE(setting.next());
    EXPECT_EQ(setting.value(1).toString(), QStringLiteral("湖北省某某机动车检测站有限公司"));
}

TEST_F(LocalDatabase, OpenFailuresGiveTheOperatorsMessage)
{
    // No "database" folder: the new file cannot be created.
    records::OpenFailure failure;
    // With no database folder the file cannot be created. The open reports the Chinese operator
    // title and text, and it leaves no file behind.
    EXPECT_FALSE(records::openLocalDatabase(&failure));
    EXPECT_EQ(failure.title, QStringLiteral("无法打开数据库"));
    EXPECT_TRUE(failure.text.startsWith(QStringLiteral("无法与数据库建立联系")));
    EXPECT_FALSE(QFile::exists(QString::fromLatin1(records::kLocalDatabasePath)));
    closeDatabase();

    // An existing path that SQLite cannot open.
    QDir(root_.path()).mkpath(QStringLiteral("database/database.db"));
    EXPECT_FALSE(records::openLocalDatabase(&failure));
    EXPECT_EQ(failure.title, QStringLiteral("Cannot open database"));
    EXPECT_TRUE(failure.text.endsWith(QStringLiteral("\n\nClick Cancel to exit.")));
    EXPECT_EQ(records::kOpenFailureExitStatus, 1);
}

TEST_F(LocalDatabase, ParametersAreStoredOnFirstReadAndUpdatedInPlace)
{
    makeDatabaseFolder();
    ASSERT_TRUE(records::openLocalDatabase());
    // The first read finds no row, so it stores the given default and returns it. The second read
    // ignores its default "99" and returns the stored "12".
    EXPECT_EQ(records::getParameterDB(QStringLiteral("LeftOffset"), QStringLiteral("12")),
              QStringLiteral("12"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from CaliParameter")), 1);
    EXPECT_EQ(records::getParameterDB(QStringLiteral("LeftOffset"), QStringLiteral("99")),
              QStringLiteral("12"));

    EXPECT_TRUE(records::setParameterDB(QStringLiteral("LeftOffset"), QStringLiteral("15")));
    // A name holding quotes is stored as written. Reading it back exactly, with the row count then
    // 2, shows that the name is bound as a value and never spliced into the statement.
    EXPECT_TRUE(records::setParameterDB(QStringLiteral("名称' or '1'='1"), QStringLiteral("x")));
    EXPECT_EQ(records::getParameterDB(QStringLiteral("LeftOffset"), QStringLiteral("99")),
              QStringLiteral("15"));
    EXPECT_EQ(records::getParameterDB(QStringLiteral("名称' or '1'='1"), QString()), QStringLiteral("x"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from CaliParameter")), 2);

    // A failing statement gives the default or false.
    QSqlQuery(QStringLiteral("drop table CaliParameter"));
    EXPECT_EQ(records::getParameterDB(QStringLiteral("LeftOffset"), QStringLiteral("7")),
              QStringLiteral("7"));
    EXPECT_FALSE(records::setParameterDB(QStringLiteral("LeftOffset"), QStringLiteral("8")));
}

TEST(Passwords, SaltedDigestsAndOlderMd5DigestsAreAccepted)
{
    const QString digest = records::PasswordDigest(QStringLiteral("密码1"));
    EXPECT_TRUE(digest.startsWith(QStringLiteral("pbkdf2-sha256$")));
    // Two digests of the same password differ because each gets its own salt, yet either one
    // matches.
    EXPECT_NE(digest, records::PasswordDigest(QStringLiteral("密码1"))); // salted
    EXPECT_TRUE(records::PasswordMatches(QStringLiteral("密码1"), digest));
    EXPECT_FALSE(records::PasswordMatches(QStringLiteral("密码2"), digest));

    // The older digest form is the lowercase hex MD5 of the password's GBK bytes.
    const QString md5 = QString::fromLatin1(
        QCryptographicHash::hash(config::ToGbk(QStringLiteral("密码1")), QCryptographicHash::Md5).toHex());
    EXPECT_TRUE(records::PasswordMatches(QStringLiteral("密码1"), md5));
    // Stored digests are compared as text, so the uppercase hex of a correct MD5 is rejected.
    EXPECT_FALSE(records::PasswordMatches(QStringLiteral("密码1"), md5.toUpper())); // compared as text
    EXPECT_TRUE(records::PasswordMatches(QString(), QStringLiteral("d47674ac2c7e54972b55dccb0338e717")));
    // An empty stored digest matches nothing, not even an empty password.
    EXPECT_FALSE(records::PasswordMatches(QString(), QString()));
    EXPECT_FALSE(
        records::PasswordMatches(QStringLiteral("x"), QStringLiteral("pbkdf2-sha256$999999999$AA==$AA==")));
}
