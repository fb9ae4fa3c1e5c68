#include "WebEngineSetup.h"

#include <QCoreApplication>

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
    if (::geteuid() == 0 && !SandboxOff() && AllowUnsandboxedRoot) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        return true;
    }
    return false;
}

bool WebEngineUsable() { return ::geteuid() != 0 || SandboxOff(); }
