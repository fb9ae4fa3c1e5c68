#pragma once

#include <QString>

// Options that the program copies once at start and never reads again: a change takes effect only
// after a restart, so their editor rows carry a mark and applying them says so.
bool NeedsRestart(const QString& Section, const QString& Key);
// The mark appended to such an option's caption, and the longer hint.
QString RestartMarkText();
QString RestartHint();
