#pragma once

#include <QImage>
#include <QStringList>
#include <QTextStream>

#include <functional>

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
int RunJmaList(const QStringList& Args, QTextStream& Out, QTextStream& Err);
int RunJmaDetail(const QStringList& Args, QTextStream& Out, QTextStream& Err);
int RunJmaMap(const QStringList& Args, QTextStream& Out, QTextStream& Err);
int RunPlate(const QStringList& Args, QTextStream& Out, QTextStream& Err);
int RunSignalNowDecode(const QStringList& Args, QTextStream& Out, QTextStream& Err);
int RunHinetParse(const QStringList& Args, QTextStream& Out, QTextStream& Err);
int RunSlider(const QStringList& Args, QTextStream& Out, QTextStream& Err);
int RunOAuth1Sign(const QStringList& Args, QTextStream& Out, QTextStream& Err);
int RunPkceChallenge(const QStringList& Args, QTextStream& Out, QTextStream& Err);
int RunGifInfo(const QStringList& Args, QTextStream& Out, QTextStream& Err);
int RunGifCapture(const QStringList& Args, QTextStream& Out, QTextStream& Err);
int RunCameras(const QStringList& Args, QTextStream& Out, QTextStream& Err);
int RunVideoID(const QStringList& Args, QTextStream& Out, QTextStream& Err);
// The render command with a look at the map after every image (the live map as it was then).
int RenderMap(const QStringList& Args, QTextStream& Out, QTextStream& Err,
              const std::function<void(const QImage& Frame)>& OnFrame);
