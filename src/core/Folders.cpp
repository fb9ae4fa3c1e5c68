#include "Folders.h"

#include "AppState.h"
#include "Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <exception>

QString ResolveAppDir(const QString& HomeOption, const QString& ExecutableDir)
{
    auto clean = [](const QString& dir) { return QDir::cleanPath(QDir(dir).absolutePath()); };
    if (!HomeOption.isEmpty())
        return clean(HomeOption);
    const QString env = qEnvironmentVariable("TOLVO_HOME");
    if (!env.isEmpty())
        return clean(env);
    if (QFileInfo(ExecutableDir).isWritable())
        return clean(ExecutableDir);
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return clean(data + QStringLiteral("/tolvo"));
}

void InitFolder()
{
    try {
        QDir().mkpath(AppDir);
        SoundDir = AppDir + QStringLiteral("/Sound");
        CaptureDir = AppDir + QStringLiteral("/Capture");
        LiveImagesDir = AppDir + QStringLiteral("/LiveImages");
        DebugDir = AppDir + QStringLiteral("/Debug");
        for (const QString& dir : {CaptureDir, LiveImagesDir, DebugDir})
            QDir().mkpath(dir);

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
