/*
 * Manages start at login through an XDG autostart desktop entry under the user's config folder.
 * ConfigHome supplies the folder. AutostartEnabled reads the entry line by line for the two
 * disabling keys. SetAutostart either removes the file or writes a fresh entry whose Exec line
 * comes from DesktopExecQuote. Writes go through QSaveFile, so a failed write leaves any earlier
 * entry unchanged, and every failure is logged and returned as false.
 */
#include "Autostart.h"

#include "core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Follows the XDG base-directory rule: an unset, empty or relative XDG_CONFIG_HOME is ignored in
// favour of ~/.config.
QString ConfigHome()
{
    const QString env = qEnvironmentVariable("XDG_CONFIG_HOME");
    return env.isEmpty() || QDir::isRelativePath(env) ? QDir::homePath() + QStringLiteral("/.config") : env;
}

} // namespace

QString AutostartEntryPath()
{
    return ConfigHome() + QStringLiteral("/autostart/org.tolvo.Tolvo.desktop");
}

bool AutostartEnabled()
{
    QFile file(AutostartEntryPath());
    // A missing or unreadable entry counts as disabled.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Trimming keeps a trailing CR or indentation from hiding a key. A file with neither disabling
    // line counts as enabled.
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return false;
    }
    return true;
}

QString DesktopExecQuote(const QString& Program)
{
    // The characters a desktop entry reserves in Exec; anything else stays as it is.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // A percent sign alone does not force quotes, but it is always doubled, because % starts a
    // field code in Exec.
    bool needsQuotes = false;
    for (const QChar c : Program)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString out = Program;
    out.replace(u'%', QStringLiteral("%%"));
    if (!needsQuotes)
        return out;
    QString quoted;
    // Inside double quotes, a double quote, backquote, dollar sign and backslash each take a
    // backslash. For example, a\b becomes a, two backslashes, b here, and four backslashes after
    // the doubling below.
    for (const QChar c : out) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // The entry's own escape level: every backslash of the quoted string is written twice.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    return u'"' + quoted + u'"';
}

bool SetAutostart(bool Enabled, const QString& Program)
{
    const QString path = AutostartEntryPath();
    if (!Enabled) {
        // Disabling succeeds when the entry is already absent.
        if (!QFileInfo::exists(path) || QFile::remove(path))
            return true;
        AddErrorLog(QStringLiteral("SetAutostart"), QStringLiteral("cannot remove ") + path);
        return false;
    }
    // The autostart folder may not exist yet. If it cannot be made, the open below fails and that
    // failure is logged.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        const QString entry = QStringLiteral("[Desktop Entry]\n"
                                             "Type=Application\n"
                                             "Name=Tolvo\n"
                                             "Name[ja]=Tolvo 地震モニタ\n"
                                             "Comment[ja]=ログイン時に Tolvo を起動します\n"
                                             "Exec=%1\n"
                                             "Icon=org.tolvo.Tolvo\n"
                                             "Terminal=false\n"
                                             "X-GNOME-Autostart-enabled=true\n")
                                  .arg(DesktopExecQuote(Program));
        file.write(entry.toUtf8());
        // The file is replaced only if the commit succeeds.
        if (file.commit())
            return true;
    }
    AddErrorLog(QStringLiteral("SetAutostart"), QStringLiteral("cannot write ") + path);
    return false;
}
