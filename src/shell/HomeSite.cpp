#include "HomeSite.h"

#include <QByteArray>
#include <QtGlobal>

#include <mutex>

namespace {

std::mutex SiteLock; // guards Site
QString Site;        // set from the command line; empty: the environment or the built-in address

} // namespace

void SetHomeSiteURL(const QString& URL) {
    std::lock_guard lock(SiteLock);
    Site = URL;
}

QString HomeSiteURL() {
    QString URL;
    {
        std::lock_guard lock(SiteLock);
        URL = Site;
    }
    if (URL.isEmpty()) URL = qEnvironmentVariable("TOLVO_HOME_SITE");
    if (URL.isEmpty()) URL = QStringLiteral("https://www.tolvo.jp/");
    if (!URL.endsWith(u'/')) URL += u'/';
    return URL;
}

QString HomeSiteDocument(const QString& Path) {
    return HomeSiteURL() + Path;
}
