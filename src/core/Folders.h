#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>

// Where the program keeps its files. AppDir: logs, captures, caches; ConfigDir: "Tolvo.ini";
// ShareDir: what the program only reads at run time (sounds, NOTICE). No trailing separators.
struct TFolderLayout {
    QString AppDir;
    QString ConfigDir;
    QString ShareDir;
};

// HomeOption (--home), else $TOLVO_HOME, is both AppDir and ConfigDir. An installed program (its
// executable in PREFIX/bin beside PREFIX/share/tolvo) reads ShareDir there and keeps its files in
// $XDG_DATA_HOME/tolvo and its settings in $XDG_CONFIG_HOME/tolvo. A program run from its build
// folder keeps everything beside the executable when that folder is writable, else in
// $XDG_DATA_HOME/tolvo.
TFolderLayout ResolveFolders(const QString& HomeOption, const QString& ExecutableDir);
// Main thread, before anything reads a folder: sets AppDir, ConfigDir and ShareDir.
void UseFolders(const TFolderLayout& Layout);

// Main thread, at start-up: sets the folder values of AppState from AppDir and ShareDir and creates
// AppDir, ConfigDir, Capture, LiveImages and Debug; writes the initial live-camera list when
// "LiveCamList2.csv" is missing.
void InitFolder();

// The user's roaming application-data folder, or empty.
QString AppDataDir();

// Size in bytes, or -1 when the file does not exist.
qint64 FileSizeOf(const QString& FileName);

// Built-in resources by name. An unknown name reads as empty.
QByteArray ResourceData(const QString& Name);

// Lines of a UTF-8 resource; empty optional-like result (nullptr) for an empty resource.
std::unique_ptr<QStringList> LoadSListFromResource(const QString& Name);
// A copy of the resource; nullptr when empty.
std::unique_ptr<QByteArray> LoadStreamFromResource(const QString& Name);
std::unique_ptr<QByteArray> LoadBitmapStreamResource(const QString& Name);
// The resource decoded as an image; nullptr when empty or undecodable.
std::unique_ptr<QImage> LoadBitmapFromResource(const QString& Name);
// Decodes the resource into Bitmap; an empty resource leaves it unchanged.
void LoadPng(const QString& Name, QImage& Bitmap);
