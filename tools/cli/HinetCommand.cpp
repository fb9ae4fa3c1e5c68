/*
 * Runs the hinet-parse command: decodes one file as EUC-JP, asks HinetMarkOfPage for a mark, and
 * prints its basic info, details and log line.
 */
#include "CliCommands.h"

#include "info/HinetAccess.h"

#include <QFile>
#include <QStringDecoder>

int RunHinetParse(const QStringList& Args, QTextStream& Out, QTextStream& Err) {
    if (Args.size() != 1) {
        Err << "usage: tolvo-cli hinet-parse FILE\n";
        return 2;
    }
    QFile file(Args.first());
    if (!file.open(QIODevice::ReadOnly)) {
        Err << "tolvo-cli: cannot read " << Args.first() << '\n';
        return 2;
    }
    QStringDecoder decoder("EUC-JP");
    const QString page = decoder.decode(file.readAll());
    QString last;
    THinetMark mark;
    // A page with no mark prints "none" and still exits 0.
    if (!HinetMarkOfPage(page, last, mark) || !mark.Mark) {
        Out << "none\n";
        return 0;
    }
    Out << mark.Mark->BasicInfo << '\n' << mark.Mark->Details << '\n' << mark.LogLine << '\n';
    return 0;
}
