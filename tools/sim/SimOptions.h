#pragma once

#include "SimConfig.h"

#include <QString>
#include <QStringList>

// The command line of tolvo-sim.

inline constexpr int DefaultSimPort = 18080;
inline constexpr int DefaultSimNtpPort = 11123;

enum class TSimCommand : std::uint8_t { scRun, scHelp, scError };

// The configuration of a run from the command line (without the program name) over the command
// line's defaults. scError leaves a one-line reason in Error.
TSimCommand ParseSimArguments(const QStringList& Args, TSimConfig& Config, QString& Error);
QString SimUsage();
