/*
 * Walks a dotted path through a JSON value step by step: each step may name an object member, then
 * apply bracketed array indices to it; a missing member, wrong type or bad index yields nullopt.
 */
#include "JsonPath.h"

#include <QJsonArray>
#include <QJsonObject>

#include <vector>

std::optional<QJsonValue> JsonPath(const QJsonValue& Root, const QString& Path) {
    QJsonValue v = Root;
    for (const QString& step : Path.split(u'.')) {
        QString name = step;
        std::vector<int> indices;
        // Indices are peeled from the right and inserted at the front, so "a[1][2]" leaves name
        // "a" and indices {1, 2}.
        while (name.endsWith(u']')) {
            const int open = name.lastIndexOf(u'[');
            if (open < 0) return std::nullopt;
            bool ok = false;
            const int index = name.mid(open + 1, name.size() - open - 2).toInt(&ok);
            if (!ok || index < 0) return std::nullopt;
            indices.insert(indices.begin(), index);
            name.truncate(open);
        }
        // A step of only indices, such as "[0]", indexes the current value itself.
        if (!name.isEmpty()) {
            if (!v.isObject()) return std::nullopt;
            const QJsonObject o = v.toObject();
            const auto it = o.constFind(name);
            if (it == o.constEnd()) return std::nullopt;
            v = *it;
        }
        for (int index : indices) {
            if (!v.isArray()) return std::nullopt;
            const QJsonArray a = v.toArray();
            if (index >= a.size()) return std::nullopt;
            v = a.at(index);
        }
    }
    if (v.isNull() || v.isUndefined()) return std::nullopt;
    return v;
}
