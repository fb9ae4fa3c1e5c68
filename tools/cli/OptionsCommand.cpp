#include "CliCommands.h"

#include "config/IniFile.h"
#include "config/Options.h"
#include "core/AppState.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

// options [--reset]: creates the option store in AppDir and writes "Tolvo.ini" with every option. Values
// already in the file are kept (missing keys get their defaults); --reset puts every option back to
// its default first.
int RunOptions(const QStringList& Args, QTextStream& Out, QTextStream& Err) {
    bool reset = false;
    for (const QString& arg : Args) {
        if (arg == QStringLiteral("--reset")) {
            reset = true;
            continue;
        }
        Err << "tolvo-cli options: unknown argument " << arg << '\n';
        return 2;
    }
    if (!QDir().mkpath(AppDir)) {
        Err << "tolvo-cli options: cannot create " << QDir::toNativeSeparators(AppDir) << '\n';
        return 1;
    }
    auto store = std::make_unique<TOptions>();
    Options = store.get();
    if (reset)
        store->ClearAll();
    else
        store->WriteAll();
    int keys = 0;
    const QStringList sections = store->FIni->ReadSections();
    for (const QString& section : sections)
        keys += static_cast<int>(store->FIni->ReadSection(section).size());
    const QString path = QDir::toNativeSeparators(store->FIniFilePath);
    store.reset();
    if (!QFileInfo::exists(path)) {
        Err << "tolvo-cli options: " << path << " was not written (see TolvoError.log)\n";
        return 1;
    }
    Out << path << ": " << sections.size() << " sections, " << keys << " keys\n";
    return 0;
}
