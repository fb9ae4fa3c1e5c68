#pragma once

#include <QString>

// Start at login, as the desktop does it: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/org.tolvo.Tolvo.desktop). The entry's presence is the setting, so the
// desktop's own session settings and Tolvo agree. Main thread; file errors are logged, never thrown.

// The entry's path.
QString AutostartEntryPath();
// True when the entry exists and is not disabled (Hidden=true or X-GNOME-Autostart-enabled=false).
bool AutostartEnabled();
// Writes the entry that starts Program (an absolute path, or "tolvo" for the installed program), or
// removes it. False (logged) when the file could not be written or removed.
bool SetAutostart(bool Enabled, const QString& Program);
// Program quoted for an Exec line of a desktop entry.
QString DesktopExecQuote(const QString& Program);
