#pragma once

#include "config/OptionsCatalogue.h"
#include "config/OptionsItem.h"
#include "core/Types.h"

#include <QString>

#include <memory>
#include <vector>

class TMemIniFile;

// The option lists: one class per INI section, each holding its slice of the catalogue. Every item has
// a getter named like its key, a setter Set<Key> and Default<Key> for the catalogue default; the index
// in each accessor is the item's position in its list. Setters change the value in memory only; it
// reaches the file with TOptions::WriteAll, on apply and when the store is freed.
// Types: itInteger and itStrList (the choice index) int, itSingle float, itBoolean bool, itColor
// TAlphaColor, the text types QString. Main thread only.

// clang-format off
#define TOLVO_OPTION_STRING(Name, Index)                                                                 \
    QString Name() const { return GetString(Index); }                                                  \
    QString Default##Name() const { return GetDefaultString(Index); }                                  \
    void Set##Name(const QString& Value) { SetString(Index, Value); }
#define TOLVO_OPTION_INTEGER(Name, Index)                                                                \
    int Name() const { return GetInteger(Index); }                                                     \
    int Default##Name() const { return GetDefaultInteger(Index); }                                     \
    void Set##Name(int Value) { SetInteger(Index, Value); }
#define TOLVO_OPTION_CHOICE(Name, Index) TOLVO_OPTION_INTEGER(Name, Index)
#define TOLVO_OPTION_SINGLE(Name, Index)                                                                 \
    float Name() const { return GetSingle(Index); }                                                    \
    float Default##Name() const { return GetDefaultSingle(Index); }                                    \
    void Set##Name(float Value) { SetSingle(Index, Value); }
#define TOLVO_OPTION_BOOLEAN(Name, Index)                                                                \
    bool Name() const { return GetBoolean(Index); }                                                    \
    bool Default##Name() const { return GetDefaultBoolean(Index); }                                    \
    void Set##Name(bool Value) { SetBoolean(Index, Value); }
#define TOLVO_OPTION_COLOR(Name, Index)                                                                  \
    TAlphaColor Name() const { return static_cast<TAlphaColor>(GetInt64(Index)); }                     \
    TAlphaColor Default##Name() const { return static_cast<TAlphaColor>(GetDefaultInt64(Index)); }     \
    void Set##Name(TAlphaColor Value) { SetColor(Index, Value); }
// A text kept scrambled: the stored value is Encrypt of the text.
#define TOLVO_OPTION_SCRAMBLED(Name, Index)                                                              \
    QString Name() const { return ScrambledString(Index); }                                            \
    QString Default##Name() const { return DefaultScrambledString(Index); }                            \
    void Set##Name(const QString& Value) { SetScrambledString(Index, Value); }
// clang-format on

// Window positions, sound files and internal switches (section NonUI).
class TOptionsNonUI final : public TOptionsItemList {
public:
    explicit TOptionsNonUI(TMemIniFile* Ini, TNotifyEvent OnChange = {});
    TOLVO_OPTION_INTEGER(MainFormLeft, 0)
    TOLVO_OPTION_INTEGER(MainFormTop, 1)
    TOLVO_OPTION_INTEGER(OptionsFormLeft, 2)
    TOLVO_OPTION_INTEGER(OptionsFormTop, 3)
    TOLVO_OPTION_INTEGER(LiveDialogLeft, 4)
    TOLVO_OPTION_INTEGER(LiveDialogTop, 5)
    TOLVO_OPTION_INTEGER(AboutFormLeft, 6)
    TOLVO_OPTION_INTEGER(AboutFormTop, 7)
    TOLVO_OPTION_INTEGER(TrainingFormLeft, 8)
    TOLVO_OPTION_INTEGER(TrainingFormTop, 9)
    TOLVO_OPTION_INTEGER(DebugFormLeft, 10)
    TOLVO_OPTION_INTEGER(DebugFormTop, 11)
    TOLVO_OPTION_INTEGER(ManageLiveCamFormLeft, 12)
    TOLVO_OPTION_INTEGER(ManageLiveCamFormTop, 13)
    TOLVO_OPTION_INTEGER(TwitterFormLeft, 14)
    TOLVO_OPTION_INTEGER(TwitterFormTop, 15)
    TOLVO_OPTION_INTEGER(TwitterForm2Left, 16)
    TOLVO_OPTION_INTEGER(TwitterForm2Top, 17)
    TOLVO_OPTION_BOOLEAN(LastWindowState, 18)
    TOLVO_OPTION_INTEGER(LastIndex, 19)
    TOLVO_OPTION_INTEGER(KyoshinListCount, 20)
    TOLVO_OPTION_BOOLEAN(IsDebug, 21)
    TOLVO_OPTION_SINGLE(AudioVolume, 22)
    TOLVO_OPTION_BOOLEAN(AudioMute, 23)
    TOLVO_OPTION_STRING(StartSoundFile, 24)
    TOLVO_OPTION_STRING(BeepSoundFile, 25)
    TOLVO_OPTION_BOOLEAN(EnabledStartSound, 26)
    TOLVO_OPTION_STRING(SliderLastTime, 27)
    TOLVO_OPTION_BOOLEAN(AudioInMainThread, 28)
    TOLVO_OPTION_BOOLEAN(ProcessMonitor, 29)
    TOLVO_OPTION_BOOLEAN(RedrawMap, 30)
    TOLVO_OPTION_BOOLEAN(WeatherEnabled, 31)
    TOLVO_OPTION_STRING(WeatherURL, 32)
    TOLVO_OPTION_BOOLEAN(UseEdgeBrowser, 33)
    TOLVO_OPTION_BOOLEAN(TwitterDummyPost, 34)
    TOLVO_OPTION_BOOLEAN(NoticeAccepted, 35)
    // The map view the user chose last (0 標準, 1 西日本).
    TOLVO_OPTION_CHOICE(MapView, 36)
};

// Clock correction, UTC display and the map refresh period (section Basic).
class TOptionsBasic final : public TOptionsItemList {
public:
    explicit TOptionsBasic(TMemIniFile* Ini, TNotifyEvent OnChange = {});
    TOLVO_OPTION_BOOLEAN(TimeControl, 0)
    TOLVO_OPTION_BOOLEAN(UTCEnabled, 1)
    TOLVO_OPTION_INTEGER(LayerTimerInterval, 2)
};

// Colours of common controls (section Ctrls).
class TOptionsCtrls final : public TOptionsItemList {
public:
    explicit TOptionsCtrls(TMemIniFile* Ini, TNotifyEvent OnChange = {});
    TOLVO_OPTION_COLOR(ScaleBlack, 1)
    TOLVO_OPTION_COLOR(ScaleWhite, 2)
    TOLVO_OPTION_COLOR(PopupBack, 3)
};

// The user's location and its marker (section UserLocation).
class TOptionsLocation final : public TOptionsItemList {
public:
    explicit TOptionsLocation(TMemIniFile* Ini, TNotifyEvent OnChange = {});
    TOLVO_OPTION_SINGLE(Longitude, 0)
    TOLVO_OPTION_SINGLE(Latitude, 1)
    TOLVO_OPTION_STRING(AreaName, 2)
    TOLVO_OPTION_INTEGER(AreaCode, 3)
    TOLVO_OPTION_STRING(Prefecture, 4)
    TOLVO_OPTION_STRING(City, 5)
    TOLVO_OPTION_STRING(CityCode, 6)
    TOLVO_OPTION_SINGLE(AmpFactor, 7)
    TOLVO_OPTION_BOOLEAN(DrawOnMap, 9)
    TOLVO_OPTION_CHOICE(MarkerType, 10)
    TOLVO_OPTION_SINGLE(DrawOpacity, 11)

    // The location as a point: X = longitude, Y = latitude.
    TPointF Point() const { return {Longitude(), Latitude()}; }
    void SetPoint(TPointF Value) {
        SetLongitude(Value.X);
        SetLatitude(Value.Y);
    }
};

// Time-outs, user agent and the NTP server (section NetAccess).
class TOptionsNetAccess final : public TOptionsItemList {
public:
    explicit TOptionsNetAccess(TMemIniFile* Ini, TNotifyEvent OnChange = {});
    TOLVO_OPTION_INTEGER(TimeOut, 0)
    TOLVO_OPTION_INTEGER(KyoshinTimeOut, 1)
    TOLVO_OPTION_INTEGER(TimeControlTimeOut, 2)
    TOLVO_OPTION_INTEGER(ConnectTimeout, 3)
    TOLVO_OPTION_STRING(UserAgent, 4)
    TOLVO_OPTION_STRING(NTPServerURL, 5)
    TOLVO_OPTION_INTEGER(NTPPort, 6)
    TOLVO_OPTION_STRING(RequestAccept, 7)
};

// Early-warning display, EEW mode timing and SignalNow (section EEW).
class TOptionsEEW final : public TOptionsItemList {
public:
    explicit TOptionsEEW(TMemIniFile* Ini, TNotifyEvent OnChange = {});
    TOLVO_OPTION_BOOLEAN(PWaveVisible, 1)
    TOLVO_OPTION_COLOR(PWaveColor, 2)
    TOLVO_OPTION_BOOLEAN(PWaveFill, 3)
    TOLVO_OPTION_INTEGER(PWaveFillStart, 4)
    TOLVO_OPTION_INTEGER(PWaveFillEnd, 5)
    TOLVO_OPTION_BOOLEAN(PWaveFillFocusOnOuter, 6)
    TOLVO_OPTION_BOOLEAN(SWaveVisible, 8)
    TOLVO_OPTION_COLOR(SWaveColor, 9)
    TOLVO_OPTION_BOOLEAN(SWaveFill, 10)
    TOLVO_OPTION_INTEGER(SWaveFillStart, 11)
    TOLVO_OPTION_INTEGER(SWaveFillEnd, 12)
    TOLVO_OPTION_BOOLEAN(SWaveFillFocusOnOuter, 13)
    TOLVO_OPTION_INTEGER(AfterEachReport, 15)
    TOLVO_OPTION_INTEGER(AfterLastReport, 16)
    TOLVO_OPTION_INTEGER(AfterSWaveReached, 17)
    TOLVO_OPTION_INTEGER(AfterLastUpdate, 18)
    TOLVO_OPTION_INTEGER(AcceptableReportDelay, 19)
    TOLVO_OPTION_BOOLEAN(SoundInAllEEW, 21)
    TOLVO_OPTION_BOOLEAN(PopupInAllEEW, 22)
    TOLVO_OPTION_BOOLEAN(AutoPlayInAllEEW, 23)
    TOLVO_OPTION_BOOLEAN(MoveAndZoomMap, 25)
    TOLVO_OPTION_BOOLEAN(Wakeup, 26)
    TOLVO_OPTION_BOOLEAN(StayOnTop, 27)
    TOLVO_OPTION_BOOLEAN(AutoCapture, 28)
    TOLVO_OPTION_BOOLEAN(SignalNowMonitorEnabled, 30)
    TOLVO_OPTION_STRING(SNLogFile, 31)
    TOLVO_OPTION_CHOICE(SignalNowType, 32)
    TOLVO_OPTION_BOOLEAN(GetAlertAreasFromSignalNow, 33)
    TOLVO_OPTION_BOOLEAN(GetCancelFromSignalNow, 34)
    TOLVO_OPTION_BOOLEAN(GetDeepEQFromSignalNow, 35)
    TOLVO_OPTION_BOOLEAN(GetAllReportFromSignalNow, 36)
    TOLVO_OPTION_INTEGER(SignalNowDelaySecond, 37)
};

// Colours and layout of the EEW panel (section EEWPanel).
class TOptionsEEWPanel final : public TOptionsItemList {
public:
    explicit TOptionsEEWPanel(TMemIniFile* Ini, TNotifyEvent OnChange = {});
    TOLVO_OPTION_COLOR(Shindo0, 1)
    TOLVO_OPTION_COLOR(Shindo1, 2)
    TOLVO_OPTION_COLOR(Shindo2, 3)
    TOLVO_OPTION_COLOR(Shindo3, 4)
    TOLVO_OPTION_COLOR(Shindo4, 5)
    TOLVO_OPTION_COLOR(Shindo5, 6)
    TOLVO_OPTION_COLOR(Shindo6, 7)
    TOLVO_OPTION_COLOR(Shindo7, 8)
    TOLVO_OPTION_CHOICE(ShindoDisplayType, 9)
    TOLVO_OPTION_COLOR(LPEShindo0, 11)
    TOLVO_OPTION_COLOR(LPEShindo1, 12)
    TOLVO_OPTION_COLOR(LPEShindo2, 13)
    TOLVO_OPTION_COLOR(LPEShindo3, 14)
    TOLVO_OPTION_COLOR(LPEShindo4, 15)
    TOLVO_OPTION_CHOICE(LPEShindoType, 16)
    TOLVO_OPTION_COLOR(Magnitude0, 18)
    TOLVO_OPTION_COLOR(Magnitude1, 19)
    TOLVO_OPTION_COLOR(Magnitude2, 20)
    TOLVO_OPTION_COLOR(Magnitude3, 21)
    TOLVO_OPTION_COLOR(Magnitude4, 22)
    TOLVO_OPTION_COLOR(Magnitude5, 23)
    TOLVO_OPTION_COLOR(Magnitude6, 24)
    TOLVO_OPTION_COLOR(Magnitude7, 25)
    TOLVO_OPTION_COLOR(Magnitude8, 26)
    TOLVO_OPTION_COLOR(Magnitude9, 27)
    TOLVO_OPTION_COLOR(NormalBackColor, 29)
    TOLVO_OPTION_COLOR(TrainingBackColor, 30)
    TOLVO_OPTION_COLOR(NormalTitleBackColor, 31)
    TOLVO_OPTION_COLOR(CancelTitleBackColor, 32)
    TOLVO_OPTION_COLOR(AlertTitleBackColor, 33)
    TOLVO_OPTION_COLOR(TitleFontColor, 34)
    TOLVO_OPTION_COLOR(InfoFontColor, 35)
    TOLVO_OPTION_COLOR(TimeBackColor, 36)
    TOLVO_OPTION_COLOR(NormalTimeFontColor, 37)
    TOLVO_OPTION_COLOR(NGTimeFontColor, 38)
    TOLVO_OPTION_CHOICE(DisplayPriority, 39)
    TOLVO_OPTION_COLOR(ChartBackgroundColor, 41)
    TOLVO_OPTION_COLOR(ChartEstShindoColor, 42)
    TOLVO_OPTION_COLOR(ChartRealShindoColor, 43)
    TOLVO_OPTION_COLOR(ChartGridlines2Color, 44)
    TOLVO_OPTION_COLOR(ChartGridlines4Color, 45)
    TOLVO_OPTION_COLOR(ChartGridlines6Color, 46)
};

// Detection sensitivity per monitor region, 0.5 (sensitive) .. 1.0 (dull), keys Pref00 .. Pref50 in
// the order of the prefecture code table; the captions are the region names (section MonitorPref).
class TOptionsMonitorPref final : public TOptionsItemList {
public:
    static constexpr int RegionCount = 51;

    explicit TOptionsMonitorPref(TMemIniFile* Ini, TNotifyEvent OnChange = {});
    TOLVO_OPTION_SINGLE(Pref00, 0)
    TOLVO_OPTION_SINGLE(Pref01, 1)
    TOLVO_OPTION_SINGLE(Pref02, 2)
    TOLVO_OPTION_SINGLE(Pref03, 3)
    TOLVO_OPTION_SINGLE(Pref04, 4)
    TOLVO_OPTION_SINGLE(Pref05, 5)
    TOLVO_OPTION_SINGLE(Pref06, 6)
    TOLVO_OPTION_SINGLE(Pref07, 7)
    TOLVO_OPTION_SINGLE(Pref08, 8)
    TOLVO_OPTION_SINGLE(Pref09, 9)
    TOLVO_OPTION_SINGLE(Pref10, 10)
    TOLVO_OPTION_SINGLE(Pref11, 11)
    TOLVO_OPTION_SINGLE(Pref12, 12)
    TOLVO_OPTION_SINGLE(Pref13, 13)
    TOLVO_OPTION_SINGLE(Pref14, 14)
    TOLVO_OPTION_SINGLE(Pref15, 15)
    TOLVO_OPTION_SINGLE(Pref16, 16)
    TOLVO_OPTION_SINGLE(Pref17, 17)
    TOLVO_OPTION_SINGLE(Pref18, 18)
    TOLVO_OPTION_SINGLE(Pref19, 19)
    TOLVO_OPTION_SINGLE(Pref20, 20)
    TOLVO_OPTION_SINGLE(Pref21, 21)
    TOLVO_OPTION_SINGLE(Pref22, 22)
    TOLVO_OPTION_SINGLE(Pref23, 23)
    TOLVO_OPTION_SINGLE(Pref24, 24)
    TOLVO_OPTION_SINGLE(Pref25, 25)
    TOLVO_OPTION_SINGLE(Pref26, 26)
    TOLVO_OPTION_SINGLE(Pref27, 27)
    TOLVO_OPTION_SINGLE(Pref28, 28)
    TOLVO_OPTION_SINGLE(Pref29, 29)
    TOLVO_OPTION_SINGLE(Pref30, 30)
    TOLVO_OPTION_SINGLE(Pref31, 31)
    TOLVO_OPTION_SINGLE(Pref32, 32)
    TOLVO_OPTION_SINGLE(Pref33, 33)
    TOLVO_OPTION_SINGLE(Pref34, 34)
    TOLVO_OPTION_SINGLE(Pref35, 35)
    TOLVO_OPTION_SINGLE(Pref36, 36)
    TOLVO_OPTION_SINGLE(Pref37, 37)
    TOLVO_OPTION_SINGLE(Pref38, 38)
    TOLVO_OPTION_SINGLE(Pref39, 39)
    TOLVO_OPTION_SINGLE(Pref40, 40)
    TOLVO_OPTION_SINGLE(Pref41, 41)
    TOLVO_OPTION_SINGLE(Pref42, 42)
    TOLVO_OPTION_SINGLE(Pref43, 43)
    TOLVO_OPTION_SINGLE(Pref44, 44)
    TOLVO_OPTION_SINGLE(Pref45, 45)
    TOLVO_OPTION_SINGLE(Pref46, 46)
    TOLVO_OPTION_SINGLE(Pref47, 47)
    TOLVO_OPTION_SINGLE(Pref48, 48)
    TOLVO_OPTION_SINGLE(Pref49, 49)
    TOLVO_OPTION_SINGLE(Pref50, 50)

    // Region I = 0..50; outside that 0 is read and nothing is written.
    float Sensitivity(int I) const;
    float DefaultSensitivity(int I) const;
    void SetSensitivity(int I, float Value);
};

// What each notification level does (section Notifications). Slot I = 0..5 is notification level I + 1;
// its keys are List, Value, Volume, Popup, Audio and Youtube followed by the digit I. A slot outside
// 0..5 reads as empty, 0 or false, and setting it changes nothing.
class TOptionsNotification final : public TOptionsItemList {
public:
    static constexpr int SlotCount = 6;

    explicit TOptionsNotification(TMemIniFile* Ini, TNotifyEvent OnChange = {});
    TOLVO_OPTION_STRING(List0, 0)
    TOLVO_OPTION_STRING(List1, 1)
    TOLVO_OPTION_STRING(List2, 2)
    TOLVO_OPTION_STRING(List3, 3)
    TOLVO_OPTION_STRING(List4, 4)
    TOLVO_OPTION_STRING(List5, 5)
    TOLVO_OPTION_SINGLE(Value0, 6)
    TOLVO_OPTION_SINGLE(Value1, 7)
    TOLVO_OPTION_SINGLE(Value2, 8)
    TOLVO_OPTION_SINGLE(Value3, 9)
    TOLVO_OPTION_SINGLE(Value4, 10)
    TOLVO_OPTION_SINGLE(Value5, 11)
    TOLVO_OPTION_SINGLE(Volume0, 12)
    TOLVO_OPTION_SINGLE(Volume1, 13)
    TOLVO_OPTION_SINGLE(Volume2, 14)
    TOLVO_OPTION_SINGLE(Volume3, 15)
    TOLVO_OPTION_SINGLE(Volume4, 16)
    TOLVO_OPTION_SINGLE(Volume5, 17)
    TOLVO_OPTION_BOOLEAN(Popup0, 18)
    TOLVO_OPTION_BOOLEAN(Popup1, 19)
    TOLVO_OPTION_BOOLEAN(Popup2, 20)
    TOLVO_OPTION_BOOLEAN(Popup3, 21)
    TOLVO_OPTION_BOOLEAN(Popup4, 22)
    TOLVO_OPTION_BOOLEAN(Popup5, 23)
    TOLVO_OPTION_BOOLEAN(Audio0, 24)
    TOLVO_OPTION_BOOLEAN(Audio1, 25)
    TOLVO_OPTION_BOOLEAN(Audio2, 26)
    TOLVO_OPTION_BOOLEAN(Audio3, 27)
    TOLVO_OPTION_BOOLEAN(Audio4, 28)
    TOLVO_OPTION_BOOLEAN(Audio5, 29)
    TOLVO_OPTION_BOOLEAN(Youtube0, 30)
    TOLVO_OPTION_BOOLEAN(Youtube1, 31)
    TOLVO_OPTION_BOOLEAN(Youtube2, 32)
    TOLVO_OPTION_BOOLEAN(Youtube3, 33)
    TOLVO_OPTION_BOOLEAN(Youtube4, 34)
    TOLVO_OPTION_BOOLEAN(Youtube5, 35)

    // The announcement items of the slot, separated by the two characters backslash and n.
    QString List(int I) const;
    QString DefaultList(int I) const;
    void SetList(int I, const QString& Value);
    // The estimated intensity at the user's location from which the slot applies (key ValueI).
    float Threshold(int I) const;
    float DefaultThreshold(int I) const;
    void SetThreshold(int I, float Value);
    float Volume(int I) const;
    float DefaultVolume(int I) const;
    void SetVolume(int I, float Value);
    bool Popup(int I) const;
    bool DefaultPopup(int I) const;
    void SetPopup(int I, bool Value);
    bool Audio(int I) const;
    bool DefaultAudio(int I) const;
    void SetAudio(int I, bool Value);
    bool Youtube(int I) const;
    bool DefaultYoutube(int I) const;
    void SetYoutube(int I, bool Value);

private:
    static bool ValidSlot(int I) { return I >= 0 && I < SlotCount; }
};

// Addresses and access switches of the strong-motion monitor (section KyoshinAccess).
class TOptionsKyoshinAccess final : public TOptionsItemList {
public:
    explicit TOptionsKyoshinAccess(TMemIniFile* Ini, TNotifyEvent OnChange = {});
    TOLVO_OPTION_STRING(BaseURL, 0)
    TOLVO_OPTION_STRING(ImageFile, 1)
    TOLVO_OPTION_STRING(EstShindoImg, 2)
    TOLVO_OPTION_STRING(PSWaveImg, 3)
    TOLVO_OPTION_STRING(EEW, 4)
    TOLVO_OPTION_STRING(LPImageFile, 5)
    TOLVO_OPTION_BOOLEAN(HeadBefore, 6)
    TOLVO_OPTION_BOOLEAN(EEWHeadBefore, 7)
    TOLVO_OPTION_INTEGER(Retry, 8)
    TOLVO_OPTION_BOOLEAN(KyoshinSSL, 9)

    // BaseURL and LPImageFile with the scheme KyoshinSSL names: https when it is on, http when off.
    // (An EEW or an image over plain HTTP can be forged by anyone on the path.)
    QString MonitorBaseURL() const { return WithMonitorScheme(BaseURL()); }
    QString MonitorLPImageFile() const { return WithMonitorScheme(LPImageFile()); }

private:
    QString WithMonitorScheme(const QString& URL) const;
};

// Monitor error limits, station drawing, info panel and access timing (section KyoshinBasic;
// LPDisableNoiseReduction is stored in section KyoshinAccess).
class TOptionsKyoshinBasic final : public TOptionsItemList {
public:
    explicit TOptionsKyoshinBasic(TMemIniFile* Ini, TNotifyEvent OnChange = {});
    TOLVO_OPTION_INTEGER(MinSpotCount, 1)
    TOLVO_OPTION_INTEGER(MinSpotCount2, 2)
    TOLVO_OPTION_INTEGER(MaxError, 3)
    TOLVO_OPTION_INTEGER(ErrorWaitTime, 4)
    TOLVO_OPTION_INTEGER(MinGifSize, 5)
    TOLVO_OPTION_INTEGER(MinEEWSize, 6)
    TOLVO_OPTION_CHOICE(SpotSize, 8)
    TOLVO_OPTION_INTEGER(NoBlueSpot, 9)
    TOLVO_OPTION_BOOLEAN(NoiseReduction, 10)
    TOLVO_OPTION_INTEGER(NRMin, 11)
    TOLVO_OPTION_STRING(IndexFontName, 13)
    TOLVO_OPTION_SINGLE(IndexFontSize, 14)
    TOLVO_OPTION_COLOR(IndexFontColor, 15)
    TOLVO_OPTION_COLOR(IndexFontColorEEW, 16)
    TOLVO_OPTION_COLOR(IndexFontColorEEWInner, 17)
    TOLVO_OPTION_COLOR(IndexFontColorKyoshin, 18)
    TOLVO_OPTION_BOOLEAN(IsIndexFontBold, 19)
    TOLVO_OPTION_STRING(TimeFontName, 20)
    TOLVO_OPTION_SINGLE(TimeFontSize, 21)
    TOLVO_OPTION_COLOR(TimeFontColor, 22)
    TOLVO_OPTION_BOOLEAN(IsTimeFontBold, 23)
    TOLVO_OPTION_COLOR(KMInfoPanelColor, 24)
    TOLVO_OPTION_SINGLE(KMInfoPanelOpacity, 25)
    TOLVO_OPTION_INTEGER(KMInfoPanelMargin, 26)
    TOLVO_OPTION_INTEGER(SafetyDelay, 28)
    TOLVO_OPTION_INTEGER(SafetyDelay2, 29)
    TOLVO_OPTION_BOOLEAN(LPDisableNoiseReduction, 30)
    TOLVO_OPTION_INTEGER(MinTimeSpan, 31)
};

// Shaking detection and what happens when it fires (section KyoshinAdvanced).
class TOptionsKyoshinAdvanced final : public TOptionsItemList {
public:
    explicit TOptionsKyoshinAdvanced(TMemIniFile* Ini, TNotifyEvent OnChange = {});
    TOLVO_OPTION_CHOICE(SpotReactedBy, 1)
    TOLVO_OPTION_INTEGER(SpotIncThreshold, 2)
    TOLVO_OPTION_INTEGER(SpotAbsThreshold, 3)
    TOLVO_OPTION_BOOLEAN(IsPrefReacted, 4)
    TOLVO_OPTION_BOOLEAN(IsBlockReacted, 5)
    TOLVO_OPTION_INTEGER(MinSpotsInBlock, 6)
    TOLVO_OPTION_INTEGER(MinSpotsInReactedPref, 7)
    TOLVO_OPTION_BOOLEAN(Wakeup, 9)
    TOLVO_OPTION_BOOLEAN(StayOnTop, 10)
    TOLVO_OPTION_BOOLEAN(RestoreMainWindow, 11)
    TOLVO_OPTION_BOOLEAN(AudioOut, 12)
    TOLVO_OPTION_STRING(AudioFile, 13)
    TOLVO_OPTION_SINGLE(ReactedBlendRate, 15)
    TOLVO_OPTION_INTEGER(MinLabelScale, 16)
    TOLVO_OPTION_INTEGER(LabelVisibleDuration, 17)
    TOLVO_OPTION_COLOR(LabelLineColor, 18)
    TOLVO_OPTION_COLOR(LabelBackColor, 19)
    TOLVO_OPTION_COLOR(LabelFontColor, 20)
};

// Estimated-intensity display (section Shindo).
class TOptionsShindo final : public TOptionsItemList {
public:
    explicit TOptionsShindo(TMemIniFile* Ini, TNotifyEvent OnChange = {});
    TOLVO_OPTION_BOOLEAN(InBoxEnabled, 0)
    TOLVO_OPTION_INTEGER(MinShindoInBox, 1)
    TOLVO_OPTION_BOOLEAN(InMapEnabled, 2)
    TOLVO_OPTION_INTEGER(MinShindoInMap, 3)
    TOLVO_OPTION_BOOLEAN(NoiseReduction, 4)
    TOLVO_OPTION_COLOR(TitleBackColor, 6)
    TOLVO_OPTION_COLOR(TitleFontColor, 7)
    TOLVO_OPTION_COLOR(TimeFontColor, 8)
    TOLVO_OPTION_COLOR(ItemBackColor, 9)
    TOLVO_OPTION_COLOR(ItemFontColor, 10)
    TOLVO_OPTION_COLOR(Item2FontColor, 11)
    TOLVO_OPTION_STRING(FontName, 12)
    TOLVO_OPTION_INTEGER(ItemCount, 13)
    TOLVO_OPTION_INTEGER(DisplayTime, 14)
};

// JMA information polling (section Jma).
class TOptionsJma final : public TOptionsItemList {
public:
    explicit TOptionsJma(TMemIniFile* Ini, TNotifyEvent OnChange = {});
    TOLVO_OPTION_INTEGER(NormalInterval, 0)
    TOLVO_OPTION_INTEGER(IntervalInMonitor, 1)
    TOLVO_OPTION_INTEGER(ResetTimeAfterMonitor, 2)
    TOLVO_OPTION_INTEGER(IntervalInEEW, 3)
    TOLVO_OPTION_INTEGER(ResetTimeAfterEEW, 4)
    TOLVO_OPTION_BOOLEAN(TsunamiDetails, 5)
};

// Tsunami map colours (section Tsunami).
class TOptionsTsunami final : public TOptionsItemList {
public:
    explicit TOptionsTsunami(TMemIniFile* Ini, TNotifyEvent OnChange = {});
    TOLVO_OPTION_COLOR(SeaMonoColor, 1)
    TOLVO_OPTION_COLOR(JapanMonoColor, 2)
    TOLVO_OPTION_COLOR(KenkyoColor, 3)
    TOLVO_OPTION_COLOR(OutlineColor, 4)
    TOLVO_OPTION_COLOR(YohoColor, 6)
    TOLVO_OPTION_COLOR(ChuiColor, 7)
    TOLVO_OPTION_COLOR(KehoColor, 8)
    TOLVO_OPTION_COLOR(OtsunamiColor, 9)
};

// Base of the two base-map colour lists, which share their first 19 items: sea, Japan and foreign
// land (mono or gradient) and the prefecture borders.
class TOptionsMapColorList : public TOptionsItemList {
public:
    TOLVO_OPTION_BOOLEAN(IsSeaMono, 1)
    TOLVO_OPTION_COLOR(SeaMonoColor, 2)
    TOLVO_OPTION_COLOR(SeaGradColor1, 3)
    TOLVO_OPTION_COLOR(SeaGradColor2, 4)
    TOLVO_OPTION_BOOLEAN(IsJapanMono, 6)
    TOLVO_OPTION_COLOR(JapanMonoColor, 7)
    TOLVO_OPTION_COLOR(JapanGradColor1, 8)
    TOLVO_OPTION_COLOR(JapanGradColor2, 9)
    TOLVO_OPTION_BOOLEAN(IsForeignDraw, 11)
    TOLVO_OPTION_BOOLEAN(IsForeignMono, 12)
    TOLVO_OPTION_COLOR(ForeignMonoColor, 13)
    TOLVO_OPTION_COLOR(ForeignGradColor1, 14)
    TOLVO_OPTION_COLOR(ForeignGradColor2, 15)
    TOLVO_OPTION_BOOLEAN(IsKenkyoDraw, 17)
    TOLVO_OPTION_SINGLE(KenkyoBlend, 18)

protected:
    using TOptionsItemList::TOptionsItemList;
};

// Colours of the monitor map (section JapanMap).
class TOptionsJapanMap final : public TOptionsMapColorList {
public:
    explicit TOptionsJapanMap(TMemIniFile* Ini, TNotifyEvent OnChange = {});
    TOLVO_OPTION_BOOLEAN(IsPlateLineDraw, 20)
    TOLVO_OPTION_SINGLE(PlateLineBlend, 21)
};

// The position "［latitude_longitude］" (full-width brackets) in a city label's hint, as X = longitude,
// Y = latitude. False, with (0, 0), when the brackets are missing; a number that does not parse gives 0.
bool ParseCityPosHint(const QString& Hint, TPointF& Pos);

// Base of the three city-label lists: Enabled, FontColor, FontSize, a header and the 47 items Pref01 ..
// Pref47 (item I + 3 for city I = 1..47). A city item's caption is the label drawn on the map; its hint
// holds the position as "［" latitude "_" longitude "］".
class TOptionsCityLabelList : public TOptionsItemList {
public:
    static constexpr int CityCount = 47;

    TOLVO_OPTION_BOOLEAN(Enabled, 0)
    TOLVO_OPTION_COLOR(FontColor, 1)
    TOLVO_OPTION_SINGLE(FontSize, 2)
    TOLVO_OPTION_BOOLEAN(Pref01, 4)
    TOLVO_OPTION_BOOLEAN(Pref02, 5)
    TOLVO_OPTION_BOOLEAN(Pref03, 6)
    TOLVO_OPTION_BOOLEAN(Pref04, 7)
    TOLVO_OPTION_BOOLEAN(Pref05, 8)
    TOLVO_OPTION_BOOLEAN(Pref06, 9)
    TOLVO_OPTION_BOOLEAN(Pref07, 10)
    TOLVO_OPTION_BOOLEAN(Pref08, 11)
    TOLVO_OPTION_BOOLEAN(Pref09, 12)
    TOLVO_OPTION_BOOLEAN(Pref10, 13)
    TOLVO_OPTION_BOOLEAN(Pref11, 14)
    TOLVO_OPTION_BOOLEAN(Pref12, 15)
    TOLVO_OPTION_BOOLEAN(Pref13, 16)
    TOLVO_OPTION_BOOLEAN(Pref14, 17)
    TOLVO_OPTION_BOOLEAN(Pref15, 18)
    TOLVO_OPTION_BOOLEAN(Pref16, 19)
    TOLVO_OPTION_BOOLEAN(Pref17, 20)
    TOLVO_OPTION_BOOLEAN(Pref18, 21)
    TOLVO_OPTION_BOOLEAN(Pref19, 22)
    TOLVO_OPTION_BOOLEAN(Pref20, 23)
    TOLVO_OPTION_BOOLEAN(Pref21, 24)
    TOLVO_OPTION_BOOLEAN(Pref22, 25)
    TOLVO_OPTION_BOOLEAN(Pref23, 26)
    TOLVO_OPTION_BOOLEAN(Pref24, 27)
    TOLVO_OPTION_BOOLEAN(Pref25, 28)
    TOLVO_OPTION_BOOLEAN(Pref26, 29)
    TOLVO_OPTION_BOOLEAN(Pref27, 30)
    TOLVO_OPTION_BOOLEAN(Pref28, 31)
    TOLVO_OPTION_BOOLEAN(Pref29, 32)
    TOLVO_OPTION_BOOLEAN(Pref30, 33)
    TOLVO_OPTION_BOOLEAN(Pref31, 34)
    TOLVO_OPTION_BOOLEAN(Pref32, 35)
    TOLVO_OPTION_BOOLEAN(Pref33, 36)
    TOLVO_OPTION_BOOLEAN(Pref34, 37)
    TOLVO_OPTION_BOOLEAN(Pref35, 38)
    TOLVO_OPTION_BOOLEAN(Pref36, 39)
    TOLVO_OPTION_BOOLEAN(Pref37, 40)
    TOLVO_OPTION_BOOLEAN(Pref38, 41)
    TOLVO_OPTION_BOOLEAN(Pref39, 42)
    TOLVO_OPTION_BOOLEAN(Pref40, 43)
    TOLVO_OPTION_BOOLEAN(Pref41, 44)
    TOLVO_OPTION_BOOLEAN(Pref42, 45)
    TOLVO_OPTION_BOOLEAN(Pref43, 46)
    TOLVO_OPTION_BOOLEAN(Pref44, 47)
    TOLVO_OPTION_BOOLEAN(Pref45, 48)
    TOLVO_OPTION_BOOLEAN(Pref46, 49)
    TOLVO_OPTION_BOOLEAN(Pref47, 50)

    // City I = 1..47; outside that false, empty and (0, 0) are read and nothing is written.
    bool CityEnabled(int I) const;
    bool DefaultCityEnabled(int I) const;
    void SetCityEnabled(int I, bool Value);
    QString CityLabel(int I) const;
    // X = longitude, Y = latitude, from the item's hint; a number that does not parse gives 0.
    TPointF CityPos(int I) const;

protected:
    TOptionsCityLabelList(TMemIniFile* Ini, TNotifyEvent OnChange, TOptionsListId Id);

private:
    static bool ValidCity(int I) { return I >= 1 && I <= CityCount; }

    TOptionsListId FId;
};

// City names on the monitor map (section LabelOnMap).
class TOptionsLabelOnMap final : public TOptionsCityLabelList {
public:
    explicit TOptionsLabelOnMap(TMemIniFile* Ini, TNotifyEvent OnChange = {});
};

// Colours of the intensity map (section IntJapanMap).
class TOptionsIntJapanMap final : public TOptionsMapColorList {
public:
    explicit TOptionsIntJapanMap(TMemIniFile* Ini, TNotifyEvent OnChange = {});
};

// City names on the intensity map (section LabelOnIntMap).
class TOptionsLabelOnIntMap final : public TOptionsCityLabelList {
public:
    explicit TOptionsLabelOnIntMap(TMemIniFile* Ini, TNotifyEvent OnChange = {});
};

// City names on the tsunami map (section LabelOnTsunamiMap).
class TOptionsLabelOnTsunamiMap final : public TOptionsCityLabelList {
public:
    explicit TOptionsLabelOnTsunamiMap(TMemIniFile* Ini, TNotifyEvent OnChange = {});
};

// Colours of the world map (section WorldMap).
class TOptionsWorldMap final : public TOptionsItemList {
public:
    explicit TOptionsWorldMap(TMemIniFile* Ini, TNotifyEvent OnChange = {});
    TOLVO_OPTION_BOOLEAN(IsSeaMono, 1)
    TOLVO_OPTION_COLOR(SeaMonoColor, 2)
    TOLVO_OPTION_COLOR(SeaGradColor1, 3)
    TOLVO_OPTION_COLOR(SeaGradColor2, 4)
    TOLVO_OPTION_BOOLEAN(IsLandMono, 6)
    TOLVO_OPTION_COLOR(LandMonoColor, 7)
    TOLVO_OPTION_COLOR(LandGradColor1, 8)
    TOLVO_OPTION_COLOR(LandGradColor2, 9)
};

// Reference points of the whole-Japan and west-Japan map views (section MapPosEx).
class TOptionsMapPos final : public TOptionsItemList {
public:
    explicit TOptionsMapPos(TMemIniFile* Ini, TNotifyEvent OnChange = {});
    TOLVO_OPTION_SINGLE(AllJapanMapX, 0)
    TOLVO_OPTION_SINGLE(AllJapanMapY, 1)
    TOLVO_OPTION_SINGLE(WestJapanMapX, 2)
    TOLVO_OPTION_SINGLE(WestJapanMapY, 3)
};

// Time slider markers and tolerances (section TimeSlider).
class TOptionsTimeSlider final : public TOptionsItemList {
public:
    explicit TOptionsTimeSlider(TMemIniFile* Ini, TNotifyEvent OnChange = {});
    TOLVO_OPTION_INTEGER(Trace64Min, 0)
    TOLVO_OPTION_COLOR(EEW, 2)
    TOLVO_OPTION_COLOR(kishouChou, 3)
    TOLVO_OPTION_COLOR(Hinet, 4)
    TOLVO_OPTION_COLOR(Aqua, 5)
    TOLVO_OPTION_COLOR(Kyoshin, 6)
    TOLVO_OPTION_COLOR(ScaleInSlider, 7)
    TOLVO_OPTION_COLOR(TimeLineColor, 8)
    TOLVO_OPTION_COLOR(HeaderColor, 9)
    TOLVO_OPTION_INTEGER(MarkerPosTolerance, 11)
    TOLVO_OPTION_INTEGER(MaxSpotError, 12)
    TOLVO_OPTION_INTEGER(ViertualEEWSpan, 13)
};

// Hi-net, AQUA and JMA hypocentre history (section EqHist).
class TOptionsEqHistory final : public TOptionsItemList {
public:
    explicit TOptionsEqHistory(TMemIniFile* Ini, TNotifyEvent OnChange = {});
    TOLVO_OPTION_BOOLEAN(HinetEnabled, 1)
    TOLVO_OPTION_INTEGER(HinetAccessInterval, 2)
    TOLVO_OPTION_INTEGER(HinetAccessIntervalShort, 3)
    TOLVO_OPTION_STRING(HinetURL, 4)
    TOLVO_OPTION_STRING(HinetImageURL, 5)
    TOLVO_OPTION_BOOLEAN(AquaEnabled, 7)
    TOLVO_OPTION_INTEGER(AquaAccessInterval, 8)
    TOLVO_OPTION_INTEGER(AquaAccessIntervalShort, 9)
    TOLVO_OPTION_STRING(AquaURL, 10)
    TOLVO_OPTION_BOOLEAN(JMAEnabled, 12)
    TOLVO_OPTION_INTEGER(JMAAccessInterval, 13)
    TOLVO_OPTION_INTEGER(JMAAccessIntervalShort, 14)
    TOLVO_OPTION_STRING(JMAIndexURL, 15)
    TOLVO_OPTION_STRING(JMADetailsURL, 16)
    TOLVO_OPTION_BOOLEAN(EqHistSound, 18)
    TOLVO_OPTION_INTEGER(NotifyTime, 19)
    TOLVO_OPTION_INTEGER(NotifyTimeEEW, 20)
    TOLVO_OPTION_INTEGER(RetentionTime, 21)
    TOLVO_OPTION_INTEGER(GroupTime, 22)
    TOLVO_OPTION_INTEGER(GroupDistance, 23)
};

// Video players, live cameras and Weathernews (section Video).
class TOptionsVideo final : public TOptionsItemList {
public:
    explicit TOptionsVideo(TMemIniFile* Ini, TNotifyEvent OnChange = {});
    TOLVO_OPTION_BOOLEAN(AllowRightClick, 0)
    TOLVO_OPTION_BOOLEAN(SaveLastState, 1)
    TOLVO_OPTION_BOOLEAN(AddHistory, 2)
    TOLVO_OPTION_INTEGER(MaxHistory, 3)
    TOLVO_OPTION_INTEGER(MaxSearchResult, 4)
    TOLVO_OPTION_BOOLEAN(Player0Auto, 6)
    TOLVO_OPTION_BOOLEAN(Player1Auto, 7)
    TOLVO_OPTION_BOOLEAN(Player2Auto, 8)
    TOLVO_OPTION_INTEGER(InitVolume, 9)
    TOLVO_OPTION_INTEGER(InitVolumeInEEW01, 10)
    TOLVO_OPTION_INTEGER(InitVolumeInEEW2, 11)
    TOLVO_OPTION_INTEGER(EEWPlayDuration, 12)
    TOLVO_OPTION_INTEGER(LiveRetryTimeout, 13)
    TOLVO_OPTION_STRING(VideoInfoURL, 15)
    TOLVO_OPTION_STRING(SearchVideoURL, 16)
    TOLVO_OPTION_STRING(WniChannelURL, 17)
    TOLVO_OPTION_STRING(WniLiveURL, 18)
    TOLVO_OPTION_STRING(WniTitle, 19)
    TOLVO_OPTION_STRING(WniChannelID, 20)
    TOLVO_OPTION_BOOLEAN(WniWithChannelID, 21)
    TOLVO_OPTION_BOOLEAN(WniForceLoadInEEW, 22)
    TOLVO_OPTION_STRING(ApiKey, 24)
};

// Posting credentials, rules, counting and the service's addresses (section Twitter). Every text value
// but the addresses is kept scrambled, in memory and in the file; the accessors unscramble and scramble it.
class TOptionsTwitter final : public TOptionsItemList {
public:
    explicit TOptionsTwitter(TMemIniFile* Ini, TNotifyEvent OnChange = {});

    // Decrypt of the stored text, and the reverse.
    QString ScrambledString(int Index) const;
    QString DefaultScrambledString(int Index) const;
    void SetScrambledString(int Index, const QString& Value);

    TOLVO_OPTION_SCRAMBLED(ConsumerKey, 1)
    TOLVO_OPTION_SCRAMBLED(ConsumerKeySecret, 2)
    TOLVO_OPTION_SCRAMBLED(AccessToken, 3)
    TOLVO_OPTION_SCRAMBLED(AccessTokenSecret, 4)
    TOLVO_OPTION_SCRAMBLED(ClientID, 5)
    TOLVO_OPTION_SCRAMBLED(ClientSecret, 6)
    TOLVO_OPTION_SCRAMBLED(RefreshToken, 7)
    TOLVO_OPTION_SCRAMBLED(BearerToken, 8)
    TOLVO_OPTION_SCRAMBLED(BearerObtainedAt, 9)
    TOLVO_OPTION_BOOLEAN(TwitterBotEnabled, 10)
    TOLVO_OPTION_BOOLEAN(EEWEnabled, 12)
    TOLVO_OPTION_SCRAMBLED(EEWItems, 13)
    TOLVO_OPTION_BOOLEAN(EEWSelfCondition, 15)
    TOLVO_OPTION_BOOLEAN(EEWMagnitudeEnabled, 16)
    TOLVO_OPTION_SINGLE(EEWMagnitudeValue, 17)
    TOLVO_OPTION_BOOLEAN(EEWShindoEnabled, 18)
    TOLVO_OPTION_SINGLE(EEWShindoValue, 19)
    TOLVO_OPTION_CHOICE(EEWConditionOrAnd, 20)
    TOLVO_OPTION_INTEGER(MaxChar, 22)
    TOLVO_OPTION_INTEGER(KanjiCount, 23)
    TOLVO_OPTION_INTEGER(CRLFCount, 24)
    TOLVO_OPTION_INTEGER(URLCount, 25)
    TOLVO_OPTION_INTEGER(ImageCount, 26)
    TOLVO_OPTION_BOOLEAN(IsTest, 28)
    TOLVO_OPTION_BOOLEAN(CheckTweetCount, 29)
    TOLVO_OPTION_BOOLEAN(UseV1_if_V2Error, 30)
    TOLVO_OPTION_SCRAMBLED(v1_AccessToken, 31)
    TOLVO_OPTION_SCRAMBLED(v1_AccessTokenSecret, 32)
    TOLVO_OPTION_BOOLEAN(PostAnimatedGif, 33)
    TOLVO_OPTION_SCRAMBLED(AppName, 34)
    TOLVO_OPTION_CHOICE(EEWEstOrMaxShindo, 35)
    TOLVO_OPTION_BOOLEAN(EEEAbsMagnitudeEnabled, 36)
    TOLVO_OPTION_SINGLE(EEEAbsMagnitude, 37)
    // The service's addresses: API base, authorisation pages, chunked upload. Plain text.
    TOLVO_OPTION_STRING(ApiBaseURL, 38)
    TOLVO_OPTION_STRING(WebBaseURL, 39)
    TOLVO_OPTION_STRING(UploadBaseURL, 40)
};

#undef TOLVO_OPTION_STRING
#undef TOLVO_OPTION_INTEGER
#undef TOLVO_OPTION_CHOICE
#undef TOLVO_OPTION_SINGLE
#undef TOLVO_OPTION_BOOLEAN
#undef TOLVO_OPTION_COLOR
#undef TOLVO_OPTION_SCRAMBLED

// The single option store: the settings file "Tolvo.ini" in AppDir and the 26 option lists. Created on
// the main thread before any worker starts; workers read options through the main thread. The list
// fields are owned here and are only read by others (Options->FOptionsEEW->Wakeup()).
class TOptions final {
public:
    // Reads AppDir + "/Tolvo.ini" (a missing file means every option takes its default) and creates
    // the lists in FClassList order. A failure is logged as "TOptions.Create" and ends creation there.
    TOptions();
    // Frees the lists, each writing its values to the INI object, then saves the file.
    ~TOptions();

    TOptions(const TOptions&) = delete;
    TOptions& operator=(const TOptions&) = delete;

    // Every list's values into the INI object, in FClassList order, then the file onto disk.
    void WriteAll();
    // Deletes the settings file and puts every option back to its default, on disk at once.
    void ClearAll();

    QString FIniFilePath;
    std::unique_ptr<TMemIniFile> FIni;
    // All lists in creation order (not owned; the fields below own them).
    std::vector<TOptionsItemList*> FClassList;
    std::unique_ptr<TOptionsNonUI> FOptionsNonUI;
    std::unique_ptr<TOptionsBasic> FOptionsBasic;
    std::unique_ptr<TOptionsCtrls> FOptionsCtrls;
    std::unique_ptr<TOptionsLocation> FOptionsLocation;
    std::unique_ptr<TOptionsJma> FOptionsJma;
    std::unique_ptr<TOptionsTsunami> FOptionsTsunami;
    std::unique_ptr<TOptionsVideo> FOptionsVideo;
    std::unique_ptr<TOptionsNetAccess> FOptionsNetAccess;
    std::unique_ptr<TOptionsKyoshinAccess> FOptionsKyoshinAccess;
    std::unique_ptr<TOptionsKyoshinBasic> FOptionsKyoshinBasic;
    std::unique_ptr<TOptionsKyoshinAdvanced> FOptionsKyoshinAdvanced;
    std::unique_ptr<TOptionsEEW> FOptionsEEW;
    std::unique_ptr<TOptionsEqHistory> FOptionsEqHistory;
    std::unique_ptr<TOptionsJapanMap> FOptionsJapanMap;
    std::unique_ptr<TOptionsLabelOnMap> FOptionsLabelOnMap;
    std::unique_ptr<TOptionsIntJapanMap> FOptionsIntJapanMap;
    std::unique_ptr<TOptionsLabelOnIntMap> FOptionsLabelOnIntMap;
    std::unique_ptr<TOptionsLabelOnTsunamiMap> FOptionsLabelOnTsunamiMap;
    std::unique_ptr<TOptionsMapPos> FOptionsMapPos;
    std::unique_ptr<TOptionsWorldMap> FOptionsWorldMap;
    std::unique_ptr<TOptionsTimeSlider> FOptionsTimeSlider;
    std::unique_ptr<TOptionsEEWPanel> FOptionsEEWPanel;
    std::unique_ptr<TOptionsShindo> FOptionsShindo;
    std::unique_ptr<TOptionsNotification> FOptionsNotification;
    std::unique_ptr<TOptionsMonitorPref> FOptionsMonitorPref;
    std::unique_ptr<TOptionsTwitter> FOptionsTwitter;
    // NonUI.IsDebug as the file had it when the store was created (decides the debug-only pages).
    bool FDebug = false;

private:
    // Calls Fn on every list field, in creation order.
    template <typename TFn> void ForEachListField(TFn&& Fn);
};

// The application's option store; nullptr while none exists. Whoever creates the store sets it; the
// store clears it when it is freed.
extern TOptions* Options;
