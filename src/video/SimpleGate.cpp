/*
 * Bridges page script and program. A navigation to the gate's scheme from a trusted main frame is
 * cancelled and then either answers the pending CallScript callback or is broadcast on the string
 * message bus with the gate's tag appended. Each gate hears every bus message, keeps those ending
 * in its own tag and turns them into a call of a published receiver method, whose arguments are
 * parsed, converted and invoked on a later event-loop turn. A scheme handler refuses whatever else
 * of the scheme reaches the profile.
 */
#include "SimpleGate.h"

#include "StringMessageBus.h"
#include "VideoSites.h"

#include "core/Clock.h"
#include "core/Log.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QTimer>
#include <QVariant>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>

#include <exception>
#include <vector>

namespace {

const QString ReturnPrefix = QStringLiteral("return=");
const QString ScriptLoadedText = QStringLiteral("ScriptLoaded");

// Cleans one piece in this order: trailing blanks, one ';' with the blanks before it, one ')',
// outer blanks, one pair of single quotes, then one pair of double quotes. Example: " 'x' ;"
// becomes " 'x'", then "'x'", then "x".
QString CleanArgument(QString Arg) {
    const auto chopBlanks = [](QString& S) {
        while (!S.isEmpty() && S.back().isSpace())
            S.chop(1);
    };
    chopBlanks(Arg);
    if (Arg.endsWith(u';')) {
        Arg.chop(1);
        chopBlanks(Arg);
    }
    if (Arg.endsWith(u')')) Arg.chop(1);
    Arg = Arg.trimmed();
    for (const QChar quote : {QChar(u'\''), QChar(u'"')})
        if (Arg.size() >= 2 && Arg.front() == quote && Arg.back() == quote) Arg = Arg.mid(1, Arg.size() - 2);
    return Arg;
}

bool SameOrigin(const QUrl& A, const QUrl& B) {
    if (A.scheme().compare(B.scheme(), Qt::CaseInsensitive) != 0) return false;
    if (A.isLocalFile()) return B.isLocalFile() && A.toLocalFile() == B.toLocalFile();
    return A.host().compare(B.host(), Qt::CaseInsensitive) == 0 &&
           A.port(A.scheme() == QStringLiteral("https") ? 443 : 80) ==
               B.port(B.scheme() == QStringLiteral("https") ? 443 : 80);
}

// Name must appear, ignoring case and surrounding blanks, in the receiver's comma-separated
// GateMethodsInfo class info. A receiver without that class info publishes nothing.
bool IsPublished(const QMetaObject& Meta, const QString& Name) {
    const int info = Meta.indexOfClassInfo(GateMethodsInfo);
    if (info < 0) return false;
    const QStringList names =
        QString::fromLatin1(Meta.classInfo(info).value()).split(u',', Qt::SkipEmptyParts);
    for (const QString& name : names)
        if (name.trimmed().compare(Name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The argument converted to the parameter's type; false when the type cannot take it.
bool ConvertArgument(const QString& Text, QMetaType Type, QVariant& Value) {
    // Integers are read as a 64-bit number, and the conversion to the parameter's own type gives
    // the result.
    switch (Type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: {
        bool ok = false;
        const qlonglong number = Text.toLongLong(&ok);
        Value = QVariant(ok ? number : 0);
        return Value.convert(Type);
    }
    // Only the words true and false, in any case, are taken; "1" or "yes" is refused.
    case QMetaType::Bool:
        if (Text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
            Value = QVariant(true);
        else if (Text.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
            Value = QVariant(false);
        else
            return false;
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        bool ok = false;
        const double number = Text.toDouble(&ok);
        Value = QVariant(ok ? number : 0.0);
        return Value.convert(Type);
    }
    case QMetaType::QString:
        Value = QVariant(Text);
        return true;
    default:
        return false;
    }
}

// Answers every request of the gate's scheme with a refusal. The gate cancels call navigations before
// they load; what still arrives here (an image or frame pointed at a call address) loads nothing.
// Installed once per profile, which owns it.
class TGateSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* Job) override {
        Job->fail(QWebEngineUrlRequestJob::RequestDenied);
    }
};

// There is one handler per profile and scheme: a second gate on the same profile finds it
// installed and adds none. The profile, as parent, deletes it.
void InstallSchemeHandler(QWebEngineProfile* Profile, const QString& Scheme) {
    const QByteArray name = Scheme.toLatin1();
    if (!Profile->urlSchemeHandler(name))
        Profile->installUrlSchemeHandler(name, new TGateSchemeHandler(Profile));
}

} // namespace

// The name is everything before the first '(', or the whole text when there is none. Example: in
// "Play(a);" the ')' closes the piece "a", and the trailing ";" cleans to empty and is dropped,
// giving Play with one argument.
TGateCall ParseGateCall(const QString& Text) {
    TGateCall call;
    const int open = Text.indexOf(u'(');
    call.Name = (open < 0 ? Text : Text.left(open)).trimmed();
    if (open < 0) return call;
    QString piece;
    for (const QChar c : Text.mid(open + 1)) {
        if (c == u',' || c == u')') {
            if (!piece.isEmpty()) call.Args << CleanArgument(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    // Text after the last ',' or ')' counts only if something is left once it is cleaned.
    if (!piece.isEmpty() && !CleanArgument(piece).isEmpty()) call.Args << CleanArgument(piece);
    return call;
}

TGatePage::TGatePage(QWebEngineProfile* Profile, QObject* Parent)
    : QWebEnginePage(Profile ? Profile : QWebEngineProfile::defaultProfile(), Parent) {}

// A false from OnNavigate cancels the navigation; otherwise the base class decides as usual.
bool TGatePage::acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool IsMainFrame) {
    if (OnNavigate && !OnNavigate(Url, IsMainFrame)) return false;
    return QWebEnginePage::acceptNavigationRequest(Url, Type, IsMainFrame);
}

TSimpleGate::TSimpleGate(QObject* Receiver, QWebEngineProfile* Profile, const QString& Scheme, int Tag,
                         QObject* Parent)
    : QObject(Parent)
    , FReceiver(Receiver)
    , FPage(new TGatePage(Profile, this))
    , FScheme(Scheme.toLower())
    , FTag(Tag) {
    if (!VideoSites().HomeSite.isEmpty()) FTrusted << QUrl(VideoSites().HomeSite);
    InstallSchemeHandler(FPage->profile(), FScheme);
    FPage->OnNavigate = [this](const QUrl& Url, bool IsMainFrame) { return OnNavigate(Url, IsMainFrame); };
    // Every gate subscribes, so a message from any gate reaches all of them, and the tag suffix
    // decides which gate acts.
    connect(&StringMessageBus(), &TStringMessageBus::Message, this, &TSimpleGate::OnGateMessage);
}

TSimpleGate::~TSimpleGate() {
    // The page may still report a navigation while it goes away.
    FPage->OnNavigate = nullptr;
}

// The answer does not come from runJavaScript. It arrives when the page navigates to the scheme's
// "return=" address, which OnNavigate hands to the stored callback.
void TSimpleGate::CallScript(const QString& Script, TResultProc ResultProc) {
    FResultProc = std::move(ResultProc);
    FPage->runJavaScript(Script);
}

void TSimpleGate::TrustPage(const QUrl& Url) {
    FTrusted << Url;
}

bool TSimpleGate::IsTrustedPage(const QUrl& Url) const {
    for (const QUrl& trusted : FTrusted)
        if (SameOrigin(trusted, Url)) return true;
    return false;
}

bool TSimpleGate::OnNavigate(const QUrl& Url, bool IsMainFrame) {
    try {
        // The address is percent-decoded first, so "Play(%27x%27)" is read as "Play('x')".
        const QString address = QUrl::fromPercentEncoding(Url.toEncoded());
        const QString prefix = FScheme + u':';
        if (!address.startsWith(prefix, Qt::CaseInsensitive)) return true;
        // From here the navigation is always cancelled: a call address is nothing to load, and a browser
        // left to load it would hand it to the desktop's opener of unknown schemes.
        const QUrl page = FPage->url();
        // Calls from frames, or from a main frame whose page is not of a trusted origin, are
        // logged with at most 200 characters of the address and cancelled.
        if (!IsMainFrame || !IsTrustedPage(page)) {
            AddLog(TLogType::ltInfo, QStringLiteral("TSimpleGate.OnNavigate"),
                   QStringLiteral("call refused from %1 (%2): %3")
                       .arg(page.toString(), IsMainFrame ? QStringLiteral("page") : QStringLiteral("frame"),
                            address.left(200)));
            return false;
        }
        // The same call text, in any case, arriving within OneSecond of the last accepted one is
        // dropped. Every accepted address, answers included, restarts that window.
        const TDateTime now = NowJST();
        const bool repeated = now - FLastReturnTime <= OneSecond &&
                              address.compare(FLastReturnString, Qt::CaseInsensitive) == 0;
        if (repeated) return false;
        FLastReturnTime = now;
        FLastReturnString = address;
        const QString rest = address.mid(prefix.size());
        if (rest.startsWith(ReturnPrefix, Qt::CaseInsensitive)) {
            if (FResultProc) {
                // The callback is moved out and cleared before it runs, so it may call CallScript
                // and set a new callback without losing it.
                const TResultProc proc = std::move(FResultProc);
                FResultProc = nullptr;
                proc(rest.mid(ReturnPrefix.size()));
            }
        } else if (!FScriptLoaded && rest.startsWith(ScriptLoadedText, Qt::CaseInsensitive)) {
            FScriptLoaded = true;
            StringMessageBus().Send(ScriptLoadedText + u'_' + QString::number(FTag));
        } else {
            // Any other text goes out as TEXT_Tag; for example "Play(1)" from tag 3 is sent as
            // "Play(1)_3".
            StringMessageBus().Send(rest + u'_' + QString::number(FTag));
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TSimpleGate.OnNavigate"), QString::fromUtf8(e.what()));
    }
    // The navigation is cancelled on every path, including after an exception.
    return false;
}

void TSimpleGate::OnGateMessage(const QString& Text) {
    // A message ending in this gate's tag suffix is meant for it; the suffix is cut off before the
    // call is parsed.
    const QString suffix = u'_' + QString::number(FTag);
    if (Text.compare(ScriptLoadedText + suffix, Qt::CaseInsensitive) == 0) {
        if (!FScriptLoaded) {
            FScriptLoaded = true;
            emit ScriptLoaded();
        }
        return;
    }
    if (Text.endsWith(suffix)) CallEvent(Text.left(Text.size() - suffix.size()));
}

void TSimpleGate::CallEvent(const QString& Text) {
    QObject* receiver = FReceiver.data();
    if (!receiver) return;
    const TGateCall call = ParseGateCall(Text);
    const QMetaObject* meta = receiver->metaObject();
    if (!IsPublished(*meta, call.Name)) {
        AddLog(TLogType::ltDebug, QStringLiteral("TSimpleGate.CallEvent"),
               QStringLiteral("no published method: %1").arg(Text.left(200)));
        return;
    }
    QMetaMethod method;
    // The first public, non-signal method of that name (ignoring case) with exactly as many
    // parameters as arguments is taken, so overloads are told apart only by parameter count.
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod candidate = meta->method(i);
        if (candidate.methodType() != QMetaMethod::Signal && candidate.access() == QMetaMethod::Public &&
            QString::fromLatin1(candidate.name()).compare(call.Name, Qt::CaseInsensitive) == 0 &&
            candidate.parameterCount() == call.Args.size()) {
            method = candidate;
            break;
        }
    }
    // QMetaMethod::invoke takes at most ten arguments.
    if (!method.isValid() || call.Args.size() > 10) {
        AddLog(TLogType::ltDebug, QStringLiteral("TSimpleGate.CallEvent"),
               QStringLiteral("no method for the arguments: %1").arg(Text.left(200)));
        return;
    }
    std::vector<QVariant> values(call.Args.size());
    for (int i = 0; i < call.Args.size(); ++i)
        if (!ConvertArgument(call.Args[i], method.parameterMetaType(i), values[i])) {
            AddLog(TLogType::ltDebug, QStringLiteral("TSimpleGate.CallEvent"),
                   QStringLiteral("argument %1 not convertible: %2").arg(i + 1).arg(Text.left(200)));
            return;
        }
    // The method runs after the navigation handler has returned, so that it may itself navigate the page.
    QTimer::singleShot(0, receiver, [receiver, method, values = std::move(values)]() {
        // With the receiver as context object, the queued call is dropped if the receiver goes
        // away first. Unused slots stay empty QGenericArguments, which end the argument list; the
        // others point into the captured values, which live as long as the lambda.
        QGenericArgument args[10];
        for (std::size_t i = 0; i < values.size(); ++i)
            args[i] = QGenericArgument(values[i].metaType().name(), values[i].constData());
        try {
            method.invoke(receiver, Qt::DirectConnection, args[0], args[1], args[2], args[3], args[4],
                          args[5], args[6], args[7], args[8], args[9]);
        } catch (...) {
            // A failing method ends the call, nothing more.
        }
    });
}
