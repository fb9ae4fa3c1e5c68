/*
 * Sets up the application object, whose event dispatch catches exceptions thrown by handlers and
 * logs them, and picks the default font.
 */
#include "TolvoApplication.h"

#include "core/Log.h"

#include <QFont>
#include <QFontDatabase>

#include <exception>

TTolvoApplication::TTolvoApplication(int& Argc, char** Argv)
    : QApplication(Argc, Argv)
{
}

bool TTolvoApplication::notify(QObject* Receiver, QEvent* Event)
{
    try {
        return QApplication::notify(Receiver, Event);
    } catch (const std::exception& e) {
        WriteLogLine(TLogType::ltError, QStringLiteral("OnApplicationError-") + QString::fromUtf8(e.what()));
    } catch (...) {
        WriteLogLine(TLogType::ltError, QStringLiteral("OnApplicationError-unknown exception"));
    }
    // Reached only after an exception: the event counts as not handled and the event loop goes on.
    return false;
}

QFont DefaultAppFont()
{
    const QString preferred = QStringLiteral("Yu Gothic UI");
    const QString family =
        QFontDatabase::hasFamily(preferred) ? preferred : QStringLiteral("Noto Sans CJK JP");
    QFont font(family);
    font.setPointSizeF(11);
    return font;
}
