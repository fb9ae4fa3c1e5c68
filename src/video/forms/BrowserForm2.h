#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QLabel;
class QWebEngineProfile;
class QWebEngineView;

// The second browser window, with a profile of its own that keeps cookies and storage between runs
// (the sign-in pages of the posting service). Main thread.
class TBrowserForm2 final : public QWidget {
    Q_OBJECT
public:
    explicit TBrowserForm2(QWidget* Parent = nullptr);
    ~TBrowserForm2() override;

    // Empty Url hides the window; otherwise shows it and loads Url, with Hint in the status line.
    void BrowserForm2Show(const QString& Url, const QString& Hint);
    // Shows the window and loads URL (empty: nothing).
    void NavigateNow(const QString& URL);

    // The posting window's hook for every "http" address the browser reaches; true asks the window to
    // close.
    std::function<bool(const QString& Url)> OnUrlChanged;

    QWebEngineView* WebBrowser() const { return FWebBrowser; }
    QLineEdit* UrlLine() const { return FUrlLine; }

private:
    void CreateBrowser();
    void OnBusMessage(const QString& Text);

    QWebEngineProfile* FProfile = nullptr;
    QWebEngineView* FWebBrowser = nullptr;
    QLineEdit* FUrlLine = nullptr;
    QLabel* FStatus = nullptr;
};
