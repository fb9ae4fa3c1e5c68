#include "RestartMarks.h"

namespace {

// Section and key of every option read only while the program starts: the sound player's thread
// choice, the layer timer's period and the workers created at the first activation (Hi-net, weather,
// the SignalNow monitor and its log).
constexpr struct {
    const char* Section;
    const char* Key;
} RestartOptions[] = {
    {"NonUI", "AudioInMainThread"}, {"NonUI", "WeatherEnabled"},        {"Basic", "LayerTimerInterval"},
    {"EqHist", "HinetEnabled"},     {"EEW", "SignalNowMonitorEnabled"}, {"EEW", "SNLogFile"},
    {"EEW", "SignalNowType"},
};

} // namespace

bool NeedsRestart(const QString& Section, const QString& Key) {
    for (const auto& R : RestartOptions)
        if (Section == QLatin1String(R.Section) && Key == QLatin1String(R.Key)) return true;
    return false;
}

QString RestartMarkText() {
    return QStringLiteral("（Tolvo再起動）");
}

QString RestartHint() {
    return QStringLiteral("変更は Tolvo の再起動後に有効になります");
}
