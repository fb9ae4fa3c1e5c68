#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// The value at a dotted path with array indices ("Body.Comments.VarComment.Text", "int[0].code",
// "title.runs[0].text"); nullopt when a step is missing. JSON null counts as missing. Any thread.
std::optional<QJsonValue> JsonPath(const QJsonValue& Root, const QString& Path);
