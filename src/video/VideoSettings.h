#pragma once

#include <QString>

// The Video options the lookups, the catalogue and the history use, as one copy.
struct TVideoSettings {
    QString VideoInfoURL = QStringLiteral(
        "https://www.youtube.com/oembed?url=https://www.youtube.com/watch?v=$VIDEOID$&format=json");
    QString SearchVideoURL = QStringLiteral("https://www.youtube.com/results?q=$KEYWORD$");
    QString WniChannelURL = QStringLiteral("https://www.youtube.com/user/weathernews");
    QString WniLiveURL =
        QStringLiteral("https://www.youtube.com/embed/live_stream?channel=UCNsidkYpIAQ4QaufptQBPHQ");
    QString WniLiveTitle = QStringLiteral("ウェザーニュースLiVE");
    QString WniChannelID = QStringLiteral("UCNsidkYpIAQ4QaufptQBPHQ");
    bool WniWithChannelID = false;
    int MaxHistory = 16;
    int MaxSearchResult = 16;
};

// Any thread, never blocks: on the main thread the option store's values (the defaults without a
// store); on a worker the values the main thread read last. The site addresses come rebased onto the
// configured video site.
TVideoSettings VideoSettings();
