/*
 * Turns EEW records and enumerations into text and builds notification requests. TEEWRec::ToString
 * writes one Key=value line per field through the local BoolText and TimeText helpers,
 * AppTypeName, EEWStateName and FixedOneDecimal, so a change to any of those changes the record
 * text. Init and Assign reset and copy whole records. InitNotifyInfo stamps a fresh request with
 * the current JST time.
 */
#include "EEWTypes.h"

#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/Log.h"

#include <cmath>
#include <exception>

namespace {

QString BoolText(bool Value) {
    return Value ? QStringLiteral("true") : QStringLiteral("false");
}

QString TimeText(TDateTime Value) {
    return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), Value);
}

} // namespace

// Assigning a default-constructed record clears every field, Active and HoCount included, so
// nothing from an earlier report survives; only AppType then differs from the defaults.
void TEEWRec::Init(TAppType Type) {
    *this = TEEWRec();
    AppType = Type;
}

void TEEWRec::Assign(TEEWRec* Dest) const {
    if (Dest && Dest != this) *Dest = *this;
}

// A standard exception thrown while building the text is logged and yields an empty string rather
// than partial text.
QString TEEWRec::ToString() const {
    try {
        const QString eol = QStringLiteral("\r\n");
        QString s;
        auto line = [&s, &eol](const char* Key, const QString& Value) {
            s += QString::fromUtf8(Key) + u'=' + Value + eol;
        };
        line("AppType", AppTypeName(AppType, false));
        line("EEWState", EEWStateName(State));
        line("DateTime", TimeText(DateTime));
        line("IsCancel", BoolText(IsCancel));
        line("IsFinal", BoolText(IsFinal));
        line("IsTraining", BoolText(IsTraining));
        line("IsAlert", BoolText(IsAlert));
        line("ReportNo", QString::number(ReportNo));
        line("ReportID", ReportID);
        line("ReportTime", TimeText(ReportTime));
        line("OccurTime", TimeText(OccurTime));
        line("Magunitude", FixedOneDecimal(Magnitude, 2));
        line("EpicenterCoder", QString::number(EpicenterCoder));
        line("EpicenterName", EpicenterName);
        // Longitude to four and latitude to three significant digits: 135.57, 35.68 prints
        // "135.6,35.7".
        line("Epicenter", FixedOneDecimal(Epicenter.X, 4) + u',' + FixedOneDecimal(Epicenter.Y, 3));
        line("Depth", Depth);
        line("DepthInt", QString::number(DepthInt));
        line("MaxShindo", MaxShindo);
        line("HypeType", HypeType);
        line("Json", Json);
        // A zero arrival time is written as " -" instead of being passed to TimeText.
        if (SWaveReached == 0)
            s += QStringLiteral("SWaveReached= -") + eol;
        else
            line("SWaveReached", TimeText(SWaveReached));
        line("EstShindo", FixedOneDecimal(EstShindo, 1));
        line("AlarmedAreas", AlarmedAreas);
        line("DataAccuracy", DataAccuracy);
        return s;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TEEWRec.ToString"), QString::fromUtf8(e.what()));
        return QString();
    }
}

// Only the level and ReachTime are set; the rest keep the struct defaults (Test -1, ReportNo 1,
// Depth 10, Volume 0.5).
std::unique_ptr<TNotifyInfo> InitNotifyInfo(TNotifyLevel Level) {
    auto info = std::make_unique<TNotifyInfo>();
    info->NotifyLevel = Level;
    info->ReachTime = NowJST();
    return info;
}

// apTraining gives "Training" only with WithTraining; otherwise it leaves the switch and becomes
// "Unknown", as does any unlisted value.
QString AppTypeName(TAppType Type, bool WithTraining) {
    switch (Type) {
    case TAppType::apKyoshin:
        return QStringLiteral("Kyoshin");
    case TAppType::apExpress:
        return QStringLiteral("Express");
    case TAppType::apProfessional:
        return QStringLiteral("Professional");
    case TAppType::apTraining:
        if (WithTraining) return QStringLiteral("Training");
        break;
    case TAppType::apUnknown:
        break;
    }
    return QStringLiteral("Unknown");
}

QString EEWStateName(TEEWState State) {
    switch (State) {
    case TEEWState::esLevel:
        return QStringLiteral("Level");
    case TEEWState::esTerritory:
        return QStringLiteral("Territory");
    case TEEWState::esGridSearch:
        return QStringLiteral("GridSearch");
    case TEEWState::esNone:
    case TEEWState::esTraining:
        break;
    }
    return QStringLiteral("None");
}

QString NotifyLevelName(TNotifyLevel Level) {
    switch (Level) {
    case TNotifyLevel::nlCancel:
        return QStringLiteral("nlCancel");
    case TNotifyLevel::nlAlertInCP:
        return QStringLiteral("nlAlertInCP");
    case TNotifyLevel::nlAlertInOtherArea:
        return QStringLiteral("nlAlertInOtherArea");
    case TNotifyLevel::nlEstShindo:
        return QStringLiteral("nlEstShindo");
    case TNotifyLevel::nlMaxShindo:
        return QStringLiteral("nlMaxShindo");
    case TNotifyLevel::nlMagnitude:
        return QStringLiteral("nlMagnitude");
    case TNotifyLevel::nlOthersm:
        return QStringLiteral("nlOthersm");
    }
    return QString();
}

QString FixedOneDecimal(double Value, int Digits) {
    if (!std::isfinite(Value) || Value == 0 || Digits < 1) return QStringLiteral("0.0");
    // integerDigits counts the digits before the point: for 137.64, log10 is 2.14, floor 2, so 3;
    // with Digits 4 the scale is 10^(4-3) = 10 and round(1376.4)/10 gives 137.6. For 0.056
    // integerDigits is -1, so Digits 2 scales by 1000 and keeps 0.056, which then prints as "0.1".
    const int integerDigits = static_cast<int>(std::floor(std::log10(std::fabs(Value)))) + 1;
    const double scale = std::pow(10.0, Digits - integerDigits);
    const double rounded = std::round(Value * scale) / scale;
    return QString::number(rounded, 'f', 1);
}
