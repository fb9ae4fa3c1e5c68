/*
 * Checks the first-run notice window, and ConfirmFirstRunNotice, which shows it through a supplied
 * function returning the dialog result and stores acceptance in the non-UI options. Reopen
 * rebuilds the options store from the same home, so each call sees only what earlier calls saved.
 */
#include "config/Options.h"
#include "shell/forms/FirstRunNotice.h"
#include "support/TestEnv.h"

#include <QLabel>
#include <QPushButton>

namespace {

class FirstRunNoticeTest : public TTolvoTest {
protected:
    // A fresh store each time, read from the same home: what the next start would see.
    TOptions& Reopen() {
        FOptions.reset();
        FOptions = std::make_unique<TOptions>();
        return *FOptions;
    }
    std::unique_ptr<TOptions> FOptions;
};

TEST_F(FirstRunNoticeTest, NamesTheSourcesTheirTermsTheReferenceValuesAndPosting) {
    TFirstRunNoticeForm form;
    const QString text = form.findChild<QLabel*>(QStringLiteral("NoticeText"))->text();
    for (const char* words : {"強震モニタ", "防災科学技術研究所", "緊急地震速報", "気象庁", "利用規約", "参考値",
                              "気象庁の予報ではありません", "投稿", "NOTICE"}) {
        SCOPED_TRACE(words);
        EXPECT_TRUE(text.contains(QString::fromUtf8(words)));
    }
    EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("AcceptButton"))->text(), QStringLiteral("同意して開始"));
}

TEST_F(FirstRunNoticeTest, ShownUntilAcceptedThenNeverAgain) {
    int shown = 0;
    // answer(Result) gives a function that counts each showing and returns Result without running
    // the dialog.
    const auto answer = [&shown](int Result) {
        return [&shown, Result](QDialog& Dialog) {
            ++shown;
            EXPECT_EQ(Dialog.objectName(), QStringLiteral("FirstRunNoticeForm"));
            return Result;
        };
    };
    // Declined: no monitoring, and the notice comes again next time.
    EXPECT_FALSE(ConfirmFirstRunNotice(*Reopen().FOptionsNonUI, answer(QDialog::Rejected)));
    EXPECT_TRUE(ConfirmFirstRunNotice(*Reopen().FOptionsNonUI, answer(QDialog::Accepted)));
    EXPECT_EQ(shown, 2);
    // Accepted once: remembered in "Tolvo.ini".
    EXPECT_TRUE(ConfirmFirstRunNotice(*Reopen().FOptionsNonUI, answer(QDialog::Rejected)));
    // Once acceptance is stored, the notice is skipped: shown stays 2 and the Rejected answer is
    // never asked for.
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(FOptions->FOptionsNonUI->NoticeAccepted());
}

} // namespace
