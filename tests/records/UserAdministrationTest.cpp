// The account rules without the page: the id spellings taken, the digest stored, the failed statement.
#include "records/UserAdministration.h"
#include "records/Passwords.h"
#include "support/StationDatabase.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

using records::UserChange;
using records::UserEntry;

class UserAdministration : public testsupport::StationDatabase
{
protected:
    // Returns the stored password column for the id, or an empty QString when the statement fails
    // or no row matches. An empty result therefore means either case, and a test comparing digests
    // sees both the same way.
    static QString storedDigest(int id)
    {
        QSqlQuery query;
        query.prepare(QStringLiteral("select password from USERS where id = ?"));
        query.addBindValue(id);
        return query.exec() && query.next() ? query.value(0).toString() : QString();
    }
    // Counts every row in USERS; -1 stands for a query that gave no row, so a failed count never
    // equals a real one.
    static int rows()
    {
        QSqlQuery query(QStringLiteral("select count(*) from USERS"));
        return query.next() ? query.value(0).toInt() : -1;
    }
};

// Runs without the fixture: ParseUserId is checked as a function of the text alone. "2147483647"
// is the largest int and is taken, while "2147483648", one past it, is refused. So an id too large
// for int gives no id rather than a wrapped one. "0" and "01001" are refused too, so only digits
// 1-9 may lead.
TEST(ParseUserId, TakesOnlyThePlainDecimalSpelling)
{
    const struct
    {
        const char* text;
        std::optional<int> id;
    } cases[] = {
        {"1001", 1001},
        {"1", 1},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"9999999999", std::nullopt},
        {"0", std::nullopt},
        {"01001", std::nullopt},
        {" 1001", std::nullopt},
        {"1001 ", std::nullopt},
        {"1001\n", std::nullopt},
        {"1001.0", std::nullopt},
        {"+1001", std::nullopt},
        {"-1001", std::nullopt},
        {"1e3", std::nullopt},
        {"0x3e9", std::nullopt},
        {"", std::nullopt},
        {"１００１", std::nullopt}, // full-width digits
    };
    // All spellings share one assertion, so SCOPED_TRACE puts the failing spelling into the
    // message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(records::ParseUserId(QString::fromUtf8(c.text)), c.id);
    }
}

TEST_F(UserAdministration, NewPasswordsAreStoredSaltedAndLogIn)
{
    // Counts each hashing job handed over and then runs it at once on this thread. Each call
    // therefore returns with the digest written, and the counter tells how many passwords were
    // hashed.
    int hashings = 0;
    const records::HashingRunner runner = [&](const std::function<void()>& hashing) {
        ++hashings;
        hashing();
    };
    const UserChange added = records::AddUser({"1020", "wang", "起步123", QStringLiteral("用户")}, runner);
    ASSERT_EQ(added.status, UserChange::Done) << added.text.toStdString();
    EXPECT_EQ(added.id, 1020);
    EXPECT_EQ(hashings, 1);
    // The digest is read from the table itself, and PasswordMatches must accept the plain password
    // against it.
    const QString digest = storedDigest(1020);
    EXPECT_TRUE(records::PasswordMatches(QStringLiteral("起步123"), digest));
    // Salted: the same password gives another digest.
    EXPECT_NE(digest, records::PasswordDigest(QStringLiteral("起步123")));
    const records::LoginCheck login = records::CheckLogin(QStringLiteral("wang"), QStringLiteral("起步123"));
    EXPECT_EQ(login.status, records::LoginCheck::Accepted);
    EXPECT_EQ(login.userId, 1020);

    // A modify with a password hashes again (count 2), so the old password stops matching and the
    // new permission comes back from CheckLogin.
    const UserChange changed = records::ModifyUser({"1020", "wang", "new", QStringLiteral("管理员")}, runner);
    ASSERT_EQ(changed.status, UserChange::Done) << changed.text.toStdString();
    EXPECT_EQ(hashings, 2);
    EXPECT_EQ(records::CheckLogin(QStringLiteral("wang"), QStringLiteral("起步123")).status,
              records::LoginCheck::WrongPassword);
    EXPECT_EQ(records::CheckLogin(QStringLiteral("wang"), QStringLiteral("new")).permission,
              QStringLiteral("管理员"));

    EXPECT_EQ(records::DeleteUser(QStringLiteral("1020")).status, UserChange::Done);
    // A second delete of the same id is reported as UnknownId rather than Done.
    EXPECT_EQ(records::DeleteUser(QStringLiteral("1020")).status, UserChange::UnknownId);
}

// A refusal is decided before the password is hashed or anything is written.
TEST_F(UserAdministration, RefusalsHashAndWriteNothing)
{
    int hashings = 0;
    const records::HashingRunner runner = [&](const std::function<void()>& hashing) {
        ++hashings;
        hashing();
    };
    // The row count and the digest of 1001 are taken before any call. A write by a refused call
    // would then show as a changed count or digest.
    const int before = rows();
    const QString admin = storedDigest(1001);
    EXPECT_EQ(records::AddUser({"1001", "other", "pw", QStringLiteral("用户")}, runner).status,
              UserChange::Refused);
    EXPECT_EQ(records::ModifyUser({"1001", "admin", "pw", QStringLiteral("用户")}, runner).status,
              UserChange::Refused);
    // The permission with a trailing blank is refused as well, so the value is compared without
    // trimming.
    EXPECT_EQ(records::ModifyUser({"1001", "admin", "pw", QStringLiteral("管理员 ")}, runner).status,
              UserChange::Refused);
    EXPECT_EQ(records::DeleteUser(QStringLiteral("1001")).status, UserChange::Refused);
    // Refusal happens before the runner is called, so not one password was hashed.
    EXPECT_EQ(hashings, 0);
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(storedDigest(1001), admin);
}

// A failed statement is a failure with the driver's text, never a success.
TEST_F(UserAdministration, FailedStatementsAreFailures)
{
    QSqlQuery drop;
    // With USERS gone, every statement below fails in the driver; the three calls cover add,
    // modify and delete, here without a runner argument.
    ASSERT_TRUE(drop.exec(QStringLiteral("drop table USERS")));
    const UserChange results[] = {
        records::AddUser({"1030", "li", "pw", QStringLiteral("用户")}),
        records::ModifyUser({"1001", "admin", "pw", QStringLiteral("管理员")}),
        records::DeleteUser(QStringLiteral("1004")),
    };
    for (const UserChange& change : results) {
        EXPECT_EQ(change.status, UserChange::Failed);
        // The driver's message is kept in error, and text begins with the fixed prefix, printed on
        // failure.
        EXPECT_FALSE(change.error.isEmpty());
        EXPECT_TRUE(change.text.startsWith(QStringLiteral("数据库操作失败，用户数据未改变")))
            << change.text.toStdString();
    }
}

} // namespace
