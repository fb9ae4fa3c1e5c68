/*
 * Works out and creates the program's folders and reads its built-in Qt resources. ResolveFolders
 * picks AppDir, ConfigDir and ShareDir from an option, the environment and where the executable
 * sits; UseFolders stores that layout in the shared folder variables. InitFolder must come after
 * it, because it derives the Sound, Capture, LiveImages and Debug paths from those values and
 * creates them. The resource loaders all read through ResourceData under the ":/tolvo/" prefix and
 * differ in what they turn the bytes into and what they log.
 */
#include "Folders.h"

#include "AppState.h"
#include "Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <exception>

namespace {

// Made absolute against the process's current directory, then cleaned, so "/opt/x/bin/../share/"
// becomes "/opt/x/share".
QString CleanDir(const QString& Dir)
{
    return QDir::cleanPath(QDir(Dir).absolutePath());
}

// $Variable/tolvo, or $HOME/Fallback/tolvo when the variable is unset or not absolute (as the XDG
// base directory rules say).
QString XdgDir(const char* Variable, const char* Fallback)
{
    QString base = qEnvironmentVariable(Variable);
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + u'/' + QString::fromLatin1(Fallback);
    return CleanDir(base + QStringLiteral("/tolvo"));
}

} // namespace

TFolderLayout ResolveFolders(const QString& HomeOption, const QString& ExecutableDir)
{
    const QString exeDir = CleanDir(ExecutableDir);
    const QString installedShare = CleanDir(exeDir + QStringLiteral("/../share/tolvo"));
    // Installed means the executable's folder is named bin and PREFIX/share/tolvo exists beside
    // it: /usr/bin with /usr/share/tolvo counts, /usr/bin alone or a build folder does not.
    const bool installed = QFileInfo(exeDir).fileName() == QStringLiteral("bin") && QFileInfo(installedShare).isDir();
    TFolderLayout layout;
    layout.ShareDir = installed ? installedShare : exeDir;
    // Precedence: the option, then TOLVO_HOME, then the installed layout, then the executable's
    // folder if writable, then the XDG data folder. An empty option counts as not given, and only
    // the executable's folder is checked for writability.
    QString home = HomeOption;
    if (home.isEmpty())
        home = qEnvironmentVariable("TOLVO_HOME");
    if (!home.isEmpty()) {
        layout.AppDir = layout.ConfigDir = CleanDir(home);
    } else if (installed) {
        layout.AppDir = XdgDir("XDG_DATA_HOME", ".local/share");
        layout.ConfigDir = XdgDir("XDG_CONFIG_HOME", ".config");
    } else if (QFileInfo(exeDir).isWritable()) {
        layout.AppDir = layout.ConfigDir = exeDir;
    } else {
        layout.AppDir = layout.ConfigDir = XdgDir("XDG_DATA_HOME", ".local/share");
    }
    return layout;
}

// Overwrites the three values without checks; calling it after InitFolder would leave the derived
// folders pointing at the old AppDir.
void UseFolders(const TFolderLayout& Layout)
{
    AppDir = Layout.AppDir;
    ConfigDir = Layout.ConfigDir;
    ShareDir = Layout.ShareDir;
}

void InitFolder()
{
    try {
        QDir().mkpath(AppDir);
        if (!ConfigDir.isEmpty())
            QDir().mkpath(ConfigDir);
        // Sounds come from ShareDir, falling back to AppDir when ShareDir is empty.
        SoundDir = (ShareDir.isEmpty() ? AppDir : ShareDir) + QStringLiteral("/Sound");
        CaptureDir = AppDir + QStringLiteral("/Capture");
        LiveImagesDir = AppDir + QStringLiteral("/LiveImages");
        DebugDir = AppDir + QStringLiteral("/Debug");
        for (const QString& dir : {CaptureDir, LiveImagesDir, DebugDir})
            QDir().mkpath(dir);

        // Written only when missing, so an edited list is never replaced; an empty resource or a
        // file that cannot be opened leaves no file.
        const QString camList = AppDir + QStringLiteral("/LiveCamList2.csv");
        if (!QFileInfo::exists(camList)) {
            const QByteArray initial = ResourceData(QStringLiteral("LiveCamList"));
            QFile file(camList);
            if (!initial.isEmpty() && file.open(QIODevice::WriteOnly))
                file.write(initial);
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("InitFolder"), QString::fromUtf8(e.what()));
    }
}

QString AppDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

qint64 FileSizeOf(const QString& FileName)
{
    const QFileInfo info(FileName);
    return info.exists() ? info.size() : -1;
}

QByteArray ResourceData(const QString& Name)
{
    QFile file(QStringLiteral(":/tolvo/") + Name);
    // An empty name and an unknown name both give an empty array, so callers cannot tell a missing
    // resource from an empty one.
    if (Name.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

std::unique_ptr<QStringList> LoadSListFromResource(const QString& Name)
{
    try {
        const QByteArray data = ResourceData(Name);
        if (data.isEmpty())
            return nullptr;
        QString text = QString::fromUtf8(data);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        auto list = std::make_unique<QStringList>(text.split(u'\n'));
        // Dropping a final CR makes CRLF and LF text split alike: "a\r\nb\r\n" gives "a", "b", ""
        // and then, below, just "a", "b".
        for (QString& line : *list)
            if (line.endsWith(u'\r'))
                line.chop(1);
        // A final line break does not open another line.
        if (!list->isEmpty() && list->last().isEmpty())
            list->removeLast();
        return list;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("LoadSListFromResource"), QString::fromUtf8(e.what()));
        return nullptr;
    }
}

namespace {

// Shared by the two stream loaders, which differ only in the log source; an exception logs the
// resource name, not its message.
std::unique_ptr<QByteArray> CopyResource(const QString& Name, const QString& LogSource)
{
    try {
        QByteArray data = ResourceData(Name);
        if (data.isEmpty())
            return nullptr;
        return std::make_unique<QByteArray>(std::move(data));
    } catch (const std::exception&) {
        AddErrorLog(LogSource, Name);
        return nullptr;
    }
}

} // namespace

std::unique_ptr<QByteArray> LoadStreamFromResource(const QString& Name)
{
    return CopyResource(Name, QStringLiteral("LoadStreamFromResource"));
}

std::unique_ptr<QByteArray> LoadBitmapStreamResource(const QString& Name)
{
    return CopyResource(Name, QStringLiteral("LoadBitmapStreamResource"));
}

// The format is detected from the data; undecodable data gives nullptr without a log entry.
std::unique_ptr<QImage> LoadBitmapFromResource(const QString& Name)
{
    try {
        const QByteArray data = ResourceData(Name);
        if (data.isEmpty())
            return nullptr;
        auto image = std::make_unique<QImage>();
        if (!image->loadFromData(data))
            return nullptr;
        return image;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("CommonUnit.LoadBitmapFromResource"), QString::fromUtf8(e.what()));
        return nullptr;
    }
}

// Decodes into a local image first, so a failed decode leaves Bitmap unchanged; that failure is
// logged, an empty resource is not. Any format QImage recognises is accepted.
void LoadPng(const QString& Name, QImage& Bitmap)
{
    try {
        const QByteArray data = ResourceData(Name);
        if (data.isEmpty())
            return;
        QImage image;
        if (image.loadFromData(data))
            Bitmap = std::move(image);
        else
            AddErrorLog(QStringLiteral("LoadPng"), QStringLiteral("cannot decode resource ") + Name);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("LoadPng"), QString::fromUtf8(e.what()));
    }
}
