#pragma once

#include <QStringList>
#include <QTextStream>

// The commands of tolvo-cli. Each gets the arguments after its name, writes its result to Out and
// returns the process exit code.

int RunTables(const QStringList& Args, QTextStream& Out, QTextStream& Err);
int RunOptions(const QStringList& Args, QTextStream& Out, QTextStream& Err);
int RunSample(const QStringList& Args, QTextStream& Out, QTextStream& Err);
int RunAnalyze(const QStringList& Args, QTextStream& Out, QTextStream& Err);
int RunNow(const QStringList& Args, QTextStream& Out, QTextStream& Err);
int RunSntp(const QStringList& Args, QTextStream& Out, QTextStream& Err);
int RunProbeDelay(const QStringList& Args, QTextStream& Out, QTextStream& Err);
int RunRender(const QStringList& Args, QTextStream& Out, QTextStream& Err);
int RunEEWParse(const QStringList& Args, QTextStream& Out, QTextStream& Err);
int RunEstimate(const QStringList& Args, QTextStream& Out, QTextStream& Err);
int RunOAuth1Sign(const QStringList& Args, QTextStream& Out, QTextStream& Err);
int RunPkceChallenge(const QStringList& Args, QTextStream& Out, QTextStream& Err);
int RunGifInfo(const QStringList& Args, QTextStream& Out, QTextStream& Err);
