#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

// The command of a notification-area menu entry.
enum class TMenuTag { mtNone, mtMainWindow, mtBasicOptions, mtAdvancedOptions, mtVideoManage, mtTraining,
                      mtDebug, mtAbout, mtQuit, mtAutostart };

// The notification-area icon with its menu. Main thread only.
class TTrayIconWin final {
public:
    using TNotify = std::function<void()>;
    using TMenuHandler = std::function<void(TMenuTag)>;

    // Creates the icon hidden, with click and double-click handlers and an empty menu.
    TTrayIconWin(TNotify OnClick, TNotify OnDblClick);
    ~TTrayIconWin();

    // "-" appends a separator; either way the entry carries Tag and is named "Item" + the number of
    // entries before it.
    void AddMenu(const QString& ItemText, TMenuHandler OnClick, TMenuTag Tag);
    void SetHint(const QString& Hint);
    void SetVisible(bool Visible);
    bool Visible() const;
    // Whether the desktop has a notification area at all.
    static bool Available();

    QMenu* Menu() const { return FMenu.get(); }

private:
    std::unique_ptr<QMenu> FMenu;
    std::unique_ptr<QSystemTrayIcon> FTrayIcon;
};
