#pragma once

#include "config/LocationLookup.h"
#include "core/AreaCodeLocation.h"
#include "video/SimpleGate.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebEngineView>

#include <functional>
#include <memory>

class QWidget;

// The map page on the home site; empty without a home site.
QString LocationPageURL();

// The map of the options window's 現在地 page: the home site's page in a browser, its script gate
// (tag 9) and the address resolver. It moves the marker to an address, fills the address box from the
// marker and, with 情報取得, the area, prefecture, city and amplification rows of the page's grid.
// Main thread only.
class TLocationPicker final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("TolvoGateMethods", "ScriptLoaded,MapLoaded,PosChanged,getAddress")

public:
    // How the picker reaches the page's controls.
    struct THost {
        std::function<QString(int Row)> Cell;                     // the grid's value column
        std::function<void(int Row, const QString& Text)> SetCell; // the same, written
        std::function<QString()> Address;                         // the address box
        std::function<void(const QString& Text)> SetAddress;
        std::function<void()> Changed; // the page enters the edit state
    };
    // A script for the page and the callback of its answer (tests stand in for the browser).
    using TScriptRunner = std::function<void(const QString& Script, TResultProc Answer)>;

    explicit TLocationPicker(THost Host, QObject* Parent = nullptr);
    ~TLocationPicker() override;

    // "地図表示": puts a browser into Area (a widget with a layout) and loads the map page. False (logged)
    // when there is no home site or pages cannot be shown; the map stays unshown then.
    bool ShowMap(QWidget* Area);
    // Without a browser: every script goes to Runner, as if the map were shown (tests).
    void UseScriptRunner(TScriptRunner Runner);
    bool MapShown() const { return static_cast<bool>(FRunner); }
    bool PageLoaded() const { return FMapLoaded; }
    QWebEngineView* Browser() const { return FBrowser; }
    TSimpleGate* Gate() const { return FGate.get(); }

    // The page's buttons.
    void SearchAddress();  // search button of the address box: codeAddress
    void RequestAddress(); // 住所取得: codeLatLng
    void CenterMarker();   // 中央移動
    void CenterMap();      // 地図移動
    // 情報取得: the area, prefecture and city of the address box and the amplification of rows 0 and 1.
    // False when the address box is empty or the map has not been shown.
    bool GetInfo();

    // Called by the page through the gate.
    Q_INVOKABLE void ScriptLoaded();
    Q_INVOKABLE void MapLoaded();
    Q_INVOKABLE void PosChanged(const QString& Lat, const QString& Lon);
    Q_INVOKABLE void getAddress();

private:
    // Runs Script unless a call is already being issued (when CheckBusy); false when it was not run.
    bool CallScript(const QString& Script, TResultProc Answer, const QString& Source, bool CheckBusy);
    void TakeAddressAnswer(const QString& Answer);
    // Our own base map for the page to fall back on when GSI's tiles cannot be had.
    void SendOfflineBaseMap();

    THost FHost;
    TScriptRunner FRunner;
    QPointer<QWebEngineView> FBrowser;
    std::unique_ptr<TSimpleGate> FGate;
    std::unique_ptr<TAreaCodeLocation> FAreaCode;
    bool FScriptGateBusy = false;
    bool FMapLoaded = false;
};
