#pragma once

#include <QByteArray>
#include <QString>

// The scheme of the script gate's calls.
inline const QByteArray GateScheme = QByteArrayLiteral("appcal");

// What Qt WebEngine needs of the process, set before the application object exists (main thread):
// shared GL contexts and the gate's scheme.
// The web engine keeps Chromium's sandbox. Chromium refuses to start a sandbox for the root user
// and ends the process instead; run as root, the engine is started without it when AllowUnsandboxedRoot
// allows that (true is returned: the program logs it), and otherwise web pages stay off.
bool PrepareWebEngine(bool AllowUnsandboxedRoot);
// Whether pages can be shown: false only as root with the sandbox still asked for. Any thread.
bool WebEngineUsable();
