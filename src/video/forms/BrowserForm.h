#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QWebEngineView;
class TSimpleGate;

// The general browser window: shows an address on request, and the local-video page that measures a
// video before it is posted (its length and size come back through a script gate, tag 0).
// Main thread.
class TBrowserForm final : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("TolvoGateMethods", "VideoMetaData")
public:
    explicit TBrowserForm(QWidget* Parent = nullptr);
    ~TBrowserForm() override;

    // Empty Url hides the window; otherwise shows it and loads Url, with Hint in the status line.
    void BrowserFormShow(const QString& Url, const QString& Hint);
    // Shows the local video Filename in the local-video page (empty: nothing).
    void ShowVideo(const QString& Filename);
    // Called by the local-video page: "duration_width_height".
    Q_INVOKABLE void VideoMetaData(const QString& Text);
    // Hands a picture of the page to OnCapture.
    void CaptureVideo();

    // The posting window's hooks: an "http" address the browser reached, the video's description
    // ("Len=…s, W=…, H=…") and its picture.
    std::function<void(const QString& Url)> OnUrlChanged;
    std::function<void(const QString& Text)> OnVideoMetaData;
    std::function<void(const QImage& Picture)> OnCapture;

    QWebEngineView* WebBrowser() const { return WebBrowser1; }
    TSimpleGate* Gate() const { return FSimpleGate; }
    QLineEdit* UrlLine() const { return FUrlLine; }
    QLabel* StatusLine() const { return FStatus; }
    // The page file ShowVideo writes into AppDir.
    static QString LocalVideoFile();

private:
    void CreateBrowser();
    void Navigate(const QString& Url);
    void OnBusMessage(const QString& Text);

    QWebEngineView* WebBrowser1 = nullptr;
    TSimpleGate* FSimpleGate = nullptr;
    QLineEdit* FUrlLine = nullptr;
    QLabel* FStatus = nullptr;
};

// The local-video page with the video file filled in. Pure function.
QString LocalVideoPage(const QString& Template, const QString& Filename);
// "Len=12.5s, W=1280, H=720" from "12.5_1280_720"; empty unless there are exactly three parts.
QString VideoMetaDataText(const QString& Text);
