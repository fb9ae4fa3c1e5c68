#include "WebEngineSetup.h"

#include <QCoreApplication>
#include <QWebEngineUrlScheme>

#include <unistd.h>

namespace {

bool SandboxOff() {
    return qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") != 0 ||
           qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QStringLiteral("--no-sandbox"));
}

} // namespace

bool PrepareWebEngine(bool AllowUnsandboxedRoot) {
    // The engine shares its GL contexts with the widgets that show its pages.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The script gate's calls are navigations to "appcal:"; the engine hands a page's navigation to
    // the page's navigation check only for schemes it knows.
    if (QWebEngineUrlScheme::schemeByName(GateScheme).name().isEmpty()) {
        QWebEngineUrlScheme scheme(GateScheme);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
    if (::geteuid() == 0 && !SandboxOff() && AllowUnsandboxedRoot) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        return true;
    }
    return false;
}

bool WebEngineUsable() {
    return ::geteuid() != 0 || SandboxOff();
}
