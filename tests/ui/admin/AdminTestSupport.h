#pragma once

// What the tests of the administrator pages share: typing as a person does, the USERS table as text,
// and the station tool that reads a key back the way an integrator would.
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QSqlQuery>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace admintest {

// Replaces a field's text by typing: select all, then the keys (or Backspace for nothing). Chinese
// text arrives as an input method commits it, a word at a time.
inline void Retype(QLineEdit* field, const QString& text)
{
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) {
        QTest::keyClick(field, Qt::Key_Backspace);
        return;
    }
    for (qsizetype i = 0; i < text.size();) {
        if (text[i].unicode() >= 0x20 && text[i].unicode() < 0x7f) {
            QTest::keyClick(field, text[i].toLatin1());
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !(text[end].unicode() >= 0x20 && text[end].unicode() < 0x7f))
            ++end;
        QInputMethodEvent commit;
        commit.setCommitString(text.mid(i, end - i));
        QCoreApplication::sendEvent(field, &commit);
        i = end;
    }
}

inline void Choose(QComboBox* box, const QString& text)
{
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
}

// Every account as "id|name|permission|digest", in id order: a refusal must leave all of it.
inline QStringList UsersTable()
{
    QSqlQuery query;
    EXPECT_TRUE(query.exec(QStringLiteral("select id, name, permission, password from USERS order by id")));
    QStringList rows;
    while (query.next())
        rows << QStringLiteral("%1|%2|%3|%4")
                    .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                         query.value(3).toString());
    return rows;
}

// `kestran-station --station ROOT get KEY` with the test's own user store; the printed value, or
// "<status N>" when the tool refused.
inline QString StationGet(const QString& root, const QString& key, bool reveal = false)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/user"));
    tool.setProcessEnvironment(env);
    QStringList args{QStringLiteral("--station"), root, QStringLiteral("get"), key};
    if (reveal)
        args << QStringLiteral("--reveal");
    tool.start(QStringLiteral(KESTRAN_STATION_BIN), args);
    EXPECT_TRUE(tool.waitForFinished(30000));
    if (tool.exitCode() != 0)
        return QStringLiteral("<status %1>").arg(tool.exitCode());
    QString out = QString::fromUtf8(tool.readAllStandardOutput());
    if (out.endsWith(u'\n'))
        out.chop(1);
    return out;
}

// A picture of a page holds more than a blank background: enough different colours for text and
// frames.
inline int DistinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

} // namespace admintest
