/*
 * Wraps a tray icon and its context menu, routing single and double clicks to two callbacks and
 * each menu entry's trigger to one handler together with the entry's tag.
 */
#include "TrayIconWin.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

TTrayIconWin::TTrayIconWin(TNotify OnClick, TNotify OnDblClick)
    : FMenu(std::make_unique<QMenu>())
    , FTrayIcon(std::make_unique<QSystemTrayIcon>(QIcon(QStringLiteral(":/tolvo/icons/tolvo.svg"))))
{
    QObject::connect(FTrayIcon.get(), &QSystemTrayIcon::activated,
                     [OnClick, OnDblClick](QSystemTrayIcon::ActivationReason reason) {
                         // Other activation reasons, such as the context-menu click, reach neither
                         // callback.
                         if (reason == QSystemTrayIcon::Trigger && OnClick)
                             OnClick();
                         else if (reason == QSystemTrayIcon::DoubleClick && OnDblClick)
                             OnDblClick();
                     });
    FTrayIcon->setContextMenu(FMenu.get());
}

TTrayIconWin::~TTrayIconWin()
{
    // The icon is hidden first; FTrayIcon, declared after FMenu, is then destroyed before the menu
    // it shows.
    FTrayIcon->hide();
}

void TTrayIconWin::AddMenu(const QString& ItemText, TMenuHandler OnClick, TMenuTag Tag)
{
    // Counted before the entry is added, so the first entry is "Item0", the second "Item1".
    const int count = static_cast<int>(FMenu->actions().size());
    QAction* action = ItemText == QStringLiteral("-") ? FMenu->addSeparator() : FMenu->addAction(ItemText);
    action->setObjectName(QStringLiteral("Item%1").arg(count));
    action->setData(static_cast<int>(Tag));
    // Separators keep their tag but get no handler.
    if (!action->isSeparator() && OnClick)
        QObject::connect(action, &QAction::triggered, [OnClick, Tag] { OnClick(Tag); });
}

void TTrayIconWin::SetHint(const QString& Hint)
{
    FTrayIcon->setToolTip(Hint);
}

void TTrayIconWin::SetVisible(bool Visible)
{
    FTrayIcon->setVisible(Visible);
}

bool TTrayIconWin::Visible() const
{
    return FTrayIcon->isVisible();
}

bool TTrayIconWin::Available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}
