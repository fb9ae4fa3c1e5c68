#pragma once

#include <QLabel>

// The small "参考値" tag beside a value the program estimated itself (intensity at the user's
// location, seconds to the S wave, area intensities): it is the program's reference value, not a
// JMA forecast. Main thread.
inline QLabel* NewReferenceTag(QWidget* Parent) {
    auto* tag = new QLabel(QStringLiteral("参考値"), Parent);
    tag->setObjectName(QStringLiteral("ReferenceTag"));
    tag->setToolTip(QStringLiteral("このプログラムが計算した参考値です（気象庁の予報ではありません）"));
    tag->setStyleSheet(QStringLiteral("QLabel#ReferenceTag { color: #505050; background: #fff3c4;"
                                      " border: 1px solid #c8a200; border-radius: 3px;"
                                      " padding: 0px 2px; font-size: 9px; }"));
    tag->adjustSize();
    return tag;
}
