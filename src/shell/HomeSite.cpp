#include "HomeSite.h"

#include <QByteArray>
#include <QtGlobal>

QString HomeSiteURL() {
    QString URL = qEnvironmentVariable("TOLVO_HOME_SITE");
    if (URL.isEmpty()) URL = QStringLiteral("https://www.tolvo.jp/");
    if (!URL.endsWith(u'/')) URL += u'/';
    return URL;
}

QString HomeSiteDocument(const QString& Path) {
    return HomeSiteURL() + Path;
}
