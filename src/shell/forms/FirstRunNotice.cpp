/*
 * Shows a modal notice listing the data sources, their terms and the warning that the program's
 * own estimates are reference values, with an accept button and a quit button.
 * ConfirmFirstRunNotice keeps showing it at each start until it is accepted once, and records that
 * acceptance in the non-UI options.
 */
#include "FirstRunNotice.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/Log.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFirstRunNoticeForm::TFirstRunNoticeForm(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("FirstRunNoticeForm"));
    setWindowTitle(QStringLiteral("Tolvo をお使いになる前に"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(NoticeText(), this);
    text->setObjectName(QStringLiteral("NoticeText"));
    text->setWordWrap(true);
    // The text can be selected with the mouse to copy it, but it cannot be edited.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setMinimumWidth(520);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* accept = buttons->addButton(QStringLiteral("同意して開始"), QDialogButtonBox::AcceptRole);
    accept->setObjectName(QStringLiteral("AcceptButton"));
    // Accept is the default button, so Enter accepts the notice.
    accept->setDefault(true);
    buttons->addButton(QStringLiteral("終了"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("QuitButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString TFirstRunNoticeForm::NoticeText()
{
    // The NOTICE path is built from ShareDir, or from AppDir when ShareDir is empty. The text only
    // names this path; the file itself is not read here.
    const QString notice = QDir(ShareDir.isEmpty() ? AppDir : ShareDir).filePath(QStringLiteral("NOTICE"));
    return QStringLiteral(
               "Tolvo は次の公開情報をもとに表示します。\n\n"
               "・強震モニタ（国立研究開発法人 防災科学技術研究所 NIED）: 全国の観測点の揺れを表す画像です。"
               "防災科研の利用規約に従って利用します。\n"
               "・緊急地震速報（気象庁）: 強震モニタを通じて配信される気象庁の予報・警報です。\n"
               "・地震情報・津波情報（気象庁）: 出典は気象庁ホームページで、気象庁の利用規約に従います。\n\n"
               "このプログラムが自ら計算する値（現在地の予想震度、主要動到達までの秒数、地域ごとの震度）は"
               "このプログラムの参考値であり、気象庁の予報ではありません。画面では「参考値」と表示します。"
               "身の安全は気象庁の発表と周りの状況をもとに判断してください。\n\n"
               "投稿機能は、設定で有効にするまで何も投稿しません。\n\n"
               "データの出典と利用条件の一覧: %1")
        .arg(notice);
}

bool ConfirmFirstRunNotice(TOptionsNonUI& NonUI, const std::function<int(QDialog&)>& Exec)
{
    // After an acceptance, later starts return true without building the dialog.
    if (NonUI.NoticeAccepted())
        return true;
    AddLog(TLogType::ltInfo, QStringLiteral("Tolvo"), QStringLiteral("first start: waiting for the notice to be accepted"));
    TFirstRunNoticeForm notice;
    // An injected Exec answers in place of the modal loop, which lets tests choose the result.
    const int result = Exec ? Exec(notice) : notice.exec();
    // Any result other than Accepted, such as the quit button or closing the window, refuses the
    // start and records nothing, so the notice appears again at the next start.
    if (result != QDialog::Accepted)
        return false;
    NonUI.SetNoticeAccepted(true);
    return true;
}
