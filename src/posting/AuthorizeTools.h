#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The small pieces of the authorisation window that need no window: the scope table of the scope
// editor, the bold letters of a test post and the size text of a media file. Any thread.

struct TScopeRow {
    QString Scope;
    QString Description;
};

// The 20 scopes of the service in the editor's order.
const std::vector<TScopeRow>& ScopeTable();
// Whether each row of the table is among the space-separated Scopes (compared without case).
std::vector<bool> ScopesChecked(const QString& Scopes);
// The checked rows' scopes in table order, joined by single spaces.
QString ScopesText(const std::vector<bool>& Checked);

// Digits and Latin letters as Mathematical Sans-Serif Bold; everything else unchanged.
QString BoldText(const QString& Text);

// "1.0MB" from 1 MiB up, else kilobytes with one decimal ("1024.0KB").
QString FileSizeText(qint64 Bytes);
