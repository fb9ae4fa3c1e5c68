/*
 * Runs a second browser window whose web view uses a profile of its own, with storage kept under
 * AppDir. The view and profile are created on the first navigation. Every http address the view
 * moves to is broadcast on the string message bus. Each listening form, this one included, copies
 * that address into its address line and offers it to OnUrlChanged, which can close the window.
 */
#include "BrowserForm2.h"

#include "BrowserForm.h"

#include "video/StringMessageBus.h"

#include "core/AppState.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

TBrowserForm2::TBrowserForm2(QWidget* Parent)
    : QWidget(Parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Browser"));
    resize(800, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FUrlLine = new QLineEdit(this);
    FUrlLine->setObjectName(QStringLiteral("Edit1"));
    layout->addWidget(FUrlLine);
    layout->addStretch(1);
    FStatus = new QLabel(this);
    layout->addWidget(FStatus);
    connect(&StringMessageBus(), &TStringMessageBus::Message, this, &TBrowserForm2::OnBusMessage);
}

TBrowserForm2::~TBrowserForm2() {
    // The page goes before its profile.
    delete FWebBrowser;
    delete FProfile;
    const QString file = TBrowserForm::LocalVideoFile();
    if (QFile::exists(file)) QFile::remove(file);
}

void TBrowserForm2::CreateBrowser() {
    if (FWebBrowser) return;
    // The profile is created before the view and handed to the view's page. The destructor deletes
    // the view before the profile.
    FProfile = new QWebEngineProfile(QStringLiteral("REzozizeDUD2AraVova.WebView2"));
    FProfile->setPersistentStoragePath(AppDir + QStringLiteral("/REzozizeDUD2AraVova.WebView2"));
    FWebBrowser = new QWebEngineView(this);
    FWebBrowser->setPage(new QWebEnginePage(FProfile, FWebBrowser));
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, FWebBrowser, 100);
    // urlChanged is used rather than loadFinished, so each http address is announced as soon as
    // the view moves to it, including intermediate ones, before any load completes.
    connect(FWebBrowser, &QWebEngineView::urlChanged, this, [](const QUrl& Url) {
        const QString address = Url.toString();
        if (address.startsWith(QStringLiteral("http"), Qt::CaseInsensitive)) StringMessageBus().Send(address);
    });
}

void TBrowserForm2::BrowserForm2Show(const QString& Url, const QString& Hint) {
    if (Url.isEmpty()) {
        hide();
        return;
    }
    // The hint is set before NavigateNow, which also shows the window.
    FStatus->setText(Hint);
    NavigateNow(Url);
}

void TBrowserForm2::NavigateNow(const QString& URL) {
    if (URL.isEmpty()) return;
    show();
    CreateBrowser();
    FUrlLine->setText(URL);
    FWebBrowser->setUrl(QUrl::fromUserInput(URL));
}

void TBrowserForm2::OnBusMessage(const QString& Text) {
    if (!Text.startsWith(QStringLiteral("http"), Qt::CaseInsensitive)) return;
    FUrlLine->setText(Text);
    // The window closes only when the hook exists and returns true. The address line is updated
    // either way.
    if (OnUrlChanged && OnUrlChanged(Text)) close();
}
