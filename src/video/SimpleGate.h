#pragma once

#include "core/Types.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>

#include <functional>

class QWebEngineProfile;

// The class info that lists, comma-separated, the methods of a receiver that pages may call through
// a gate (names compare without regard to case). Only methods named there are reachable, and each must
// also be Q_INVOKABLE (or a slot) with
// parameters of integer, Boolean, floating-point or string type:
//     Q_CLASSINFO("TolvoGateMethods", "PlayerReady,PlayerStateChanged,OnError")
inline constexpr const char* GateMethodsInfo = "TolvoGateMethods";

// Answer of a script run with CallScript, as the page reports it.
using TResultProc = std::function<void(const QString& Answer)>;

// A call text taken apart: the method name and its cleaned argument texts.
struct TGateCall {
    QString Name;
    QStringList Args;
};
// "Name(a, 'b', \"c\");" → Name and a, b, c: the argument text is split at every "," and ")", empty
// pieces dropped; each piece loses trailing blanks, a final ";" and ")", and one pair of single
// quotes, then one pair of double quotes. Pure function.
TGateCall ParseGateCall(const QString& Text);

// The page of a gated browser: hands every navigation to the gate first.
class TGatePage final : public QWebEnginePage {
    Q_OBJECT
public:
    TGatePage(QWebEngineProfile* Profile, QObject* Parent);
    // Main thread. True lets the navigation go on.
    std::function<bool(const QUrl& Url, bool IsMainFrame)> OnNavigate;

protected:
    bool acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool IsMainFrame) override;
};

// The bridge between the script of a page and the program. Program → page: CallScript runs a script in
// the page; its answer comes back as a navigation to "appcal:return=TEXT". Page → program: the page
// navigates to "appcal:Method(args)"; the gate cancels that navigation and calls the receiver's
// published method of that name, by way of the string message bus and the gate's tag, so that a call
// reaches the gate (and receiver) of the same tag.
//
// Calls are taken only from the main frame of a trusted page: our home site (any page of its origin)
// and the local files the owner names with TrustPage. Everything runs on the main thread.
class TSimpleGate final : public QObject {
    Q_OBJECT
public:
    // Receiver: the object whose published methods pages may call (not owned; may go away first).
    // Profile: the browser profile of the page (nullptr: the default one). Tag: one digit.
    TSimpleGate(QObject* Receiver, QWebEngineProfile* Profile, const QString& Scheme, int Tag,
                QObject* Parent = nullptr);
    ~TSimpleGate() override;

    // The page to show in the window's browser view (owned by the gate).
    TGatePage* Page() const { return FPage; }
    int Tag() const { return FTag; }
    // True once the page has reported "ScriptLoaded" (never false again).
    bool Loaded() const { return FScriptLoaded; }

    // Runs Script in the current page; ResultProc (empty for none) replaces any pending answer callback.
    void CallScript(const QString& Script, TResultProc ResultProc = {});
    bool AnswerPending() const { return static_cast<bool>(FResultProc); }

    // Adds a page whose calls are taken: http(s) addresses count by their origin, local files by path.
    void TrustPage(const QUrl& Url);
    bool IsTrustedPage(const QUrl& Url) const;

signals:
    // The page has reported "ScriptLoaded" (the first time).
    void ScriptLoaded();

private:
    bool OnNavigate(const QUrl& Url, bool IsMainFrame);
    void OnGateMessage(const QString& Text);
    void CallEvent(const QString& Text);

    QPointer<QObject> FReceiver;
    TGatePage* FPage = nullptr;
    QString FScheme;
    int FTag = 0;
    TResultProc FResultProc;
    TDateTime FLastReturnTime = 0;
    QString FLastReturnString;
    bool FScriptLoaded = false;
    QList<QUrl> FTrusted;
};
