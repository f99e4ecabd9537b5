// The message boxes on screen, answered the way an operator does: a click on the button.
#include "ui/main/MessageBoxDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Once the box is up, `answer` gets it (and must close it); what the box said is kept.
struct BoxSeen
{
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    // Stays NoButton when the box has no default button, because the copy below runs only when one
    // is set.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Polls every 20 ms for a modal QMessageBox, records what it shows, then hands it to answer. It
// must be called before the blocking dialog call, whose own event loop lets the timer fire. seen
// is held by reference, so it must outlive the box.
void whenTheBoxIsUp(BoxSeen& seen, std::function<void(QMessageBox&)> answer)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, &seen, answer] {
        // This is null until a modal message box is up, so earlier ticks just return and keep
        // polling.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopping first means answer runs only once, even if it spins the event loop; the timer
        // deletes itself later.
        poll->stop();
        poll->deleteLater();
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.buttons = box->standardButtons();
        if (box->defaultButton())
            seen.defaultButton = box->standardButton(box->defaultButton());
        answer(*box);
    });
    poll->start(20);
}

TEST(MessageBoxDialogsTest, QuestionAnsweredYesAndNo)
{
    ui::MessageBoxDialogs dialogs;
    // Each pair is the button to click and the value question must return for it.
    for (const auto& answer : {std::pair{QMessageBox::Yes, true}, std::pair{QMessageBox::No, false}}) {
        const QMessageBox::StandardButton button = answer.first;
        const bool expected = answer.second;
        BoxSeen seen;
        whenTheBoxIsUp(seen, [button](QMessageBox& box) { box.button(button)->click(); });
        EXPECT_EQ(dialogs.question(QStringLiteral("请确认"), QStringLiteral("您确认要退出本系统吗？")),
                  expected);
        EXPECT_EQ(seen.title, "请确认");
        EXPECT_EQ(seen.text, "您确认要退出本系统吗？");
        EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    }
}

TEST(MessageBoxDialogsTest, ConfirmOffersOkAsTheDefault)
{
    ui::MessageBoxDialogs dialogs;
    BoxSeen seen;
    // Return takes the default button.
    whenTheBoxIsUp(seen, [](QMessageBox& box) { box.defaultButton()->click(); });
    // The default button is clicked, so a true result here shows that Ok is the default.
    EXPECT_TRUE(dialogs.confirm(QStringLiteral("更新提示"), QStringLiteral("发现新版本，是否更新软件？")));
    EXPECT_EQ(seen.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(seen.defaultButton, QMessageBox::Ok);
}

TEST(MessageBoxDialogsTest, FatalBoxHasOnlyCancel)
{
    ui::MessageBoxDialogs dialogs;
    BoxSeen seen;
    // Cancel is the only button, so clicking it is the only way to close the box.
    whenTheBoxIsUp(seen, [](QMessageBox& box) { box.button(QMessageBox::Cancel)->click(); });
    dialogs.fatal(QStringLiteral("无法打开数据库"), QStringLiteral("点击取消按钮退出."));
    EXPECT_EQ(seen.title, "无法打开数据库");
    EXPECT_EQ(seen.buttons, QMessageBox::Cancel);
}

} // namespace
