/*
 * Hosts the general browser window and the local-video page used to measure a video. The web view
 * is created only on first use, and every http address it finishes loading is broadcast on the
 * string message bus. Each listening form, this one included, copies that address into its address
 * line and passes it to OnUrlChanged. ShowVideo fills the page template with a video file, writes
 * it into AppDir and loads it through a script gate. The page then calls VideoMetaData, which
 * shows the description, hands it to the hook and captures a picture of the view.
 */
#include "BrowserForm.h"

#include "video/SimpleGate.h"
#include "video/StringMessageBus.h"

#include "core/AppState.h"
#include "core/Folders.h"
#include "core/Log.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <exception>

namespace {
// Every occurrence of this text in the page template is replaced by the video's file URL.
const QString VideoPlaceholder = QStringLiteral("VIDEOFILENAME");
}

QString LocalVideoPage(const QString& Template, const QString& Filename) {
    return QString(Template).replace(VideoPlaceholder,
                                     QUrl::fromLocalFile(Filename).toString(QUrl::FullyEncoded));
}

// Splits the text on underscores: "12.54_1280_720" gives "Len=12.5s, W=1280, H=720", with one
// decimal, rounded. A first part that is not a number, as in "abc_1280_720", is kept as it is.
// "1_2" or "1_2_3_4" give an empty string.
QString VideoMetaDataText(const QString& Text) {
    const QStringList parts = Text.split(u'_');
    if (parts.size() != 3) return QString();
    bool ok = false;
    const double duration = parts[0].toDouble(&ok);
    const QString length = ok ? QString::number(duration, 'f', 1) : parts[0];
    return QStringLiteral("Len=%1s, W=%2, H=%3").arg(length, parts[1], parts[2]);
}

TBrowserForm::TBrowserForm(QWidget* Parent)
    : QWidget(Parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Browser"));
    resize(800, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* urlRow = new QHBoxLayout;
    FUrlLine = new QLineEdit(this);
    FUrlLine->setObjectName(QStringLiteral("Edit1"));
    auto* refresh = new QToolButton(this);
    refresh->setText(QStringLiteral("↻"));
    urlRow->addWidget(FUrlLine, 1);
    urlRow->addWidget(refresh);
    layout->addLayout(urlRow);
    layout->addStretch(1);
    FStatus = new QLabel(this);
    FStatus->setObjectName(QStringLiteral("StatusLabel"));
    layout->addWidget(FStatus);
    connect(refresh, &QToolButton::clicked, this, [this] { Navigate(FUrlLine->text()); });
    connect(&StringMessageBus(), &TStringMessageBus::Message, this, &TBrowserForm::OnBusMessage);
}

// The view is deleted before the gate whose page it shows. The page file ShowVideo wrote is
// removed together with the window.
TBrowserForm::~TBrowserForm() {
    delete WebBrowser1;
    delete FSimpleGate;
    const QString file = LocalVideoFile();
    if (QFile::exists(file)) QFile::remove(file);
}

QString TBrowserForm::LocalVideoFile() {
    return AppDir + QStringLiteral("/PlayLocalVideo.html");
}

void TBrowserForm::CreateBrowser() {
    if (WebBrowser1) return;
    WebBrowser1 = new QWebEngineView(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    // Index 1 places the view between the address row and the stretch. Its factor of 100 leaves
    // the stretch almost no room.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, WebBrowser1, 100);
    connect(WebBrowser1, &QWebEngineView::loadFinished, this, [this](bool) {
        const QString address = WebBrowser1->url().toString();
        if (address.startsWith(QStringLiteral("http"), Qt::CaseInsensitive)) StringMessageBus().Send(address);
    });
}

void TBrowserForm::Navigate(const QString& Url) {
    // An empty address neither creates the view nor navigates.
    if (Url.isEmpty()) return;
    CreateBrowser();
    WebBrowser1->setUrl(QUrl::fromUserInput(Url));
}

void TBrowserForm::BrowserFormShow(const QString& Url, const QString& Hint) {
    if (Url.isEmpty()) {
        hide();
        return;
    }
    show();
    FStatus->setText(Hint);
    FUrlLine->setText(Url);
    Navigate(Url);
}

void TBrowserForm::OnBusMessage(const QString& Text) {
    if (!Text.startsWith(QStringLiteral("http"), Qt::CaseInsensitive)) return;
    FUrlLine->setText(Text);
    if (OnUrlChanged) OnUrlChanged(Text);
}

void TBrowserForm::ShowVideo(const QString& Filename) {
    if (Filename.isEmpty()) return;
    try {
        show();
        CreateBrowser();
        // The gate is made once, and its page replaces the view's page. The page file's URL is
        // trusted before anything is loaded from it.
        if (!FSimpleGate) {
            FSimpleGate = new TSimpleGate(this, nullptr, QStringLiteral("appcal"), 0);
            FSimpleGate->TrustPage(QUrl::fromLocalFile(LocalVideoFile()));
            WebBrowser1->setPage(FSimpleGate->Page());
        }
        const QString page =
            LocalVideoPage(QString::fromUtf8(ResourceData(QStringLiteral("PlayLocalVideoHtml"))), Filename);
        QFile file(LocalVideoFile());
        // A page that cannot be opened or written is logged and nothing is loaded, so the view
        // keeps whatever it showed before.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(page.toUtf8()) < 0) {
            AddErrorLog(QStringLiteral("TBrowserForm.ShowVideo: "), file.errorString());
            return;
        }
        file.close();
        // The address line shows the local path, not a file URL.
        FUrlLine->setText(LocalVideoFile());
        WebBrowser1->setUrl(QUrl::fromLocalFile(LocalVideoFile()));
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TBrowserForm.ShowVideo: "), QString::fromUtf8(e.what()));
    }
}

void TBrowserForm::VideoMetaData(const QString& Text) {
    const QString description = VideoMetaDataText(Text);
    // Text without exactly three parts is ignored: the status, the hook and the capture are all
    // skipped.
    if (description.isEmpty()) return;
    FStatus->setText(description);
    if (OnVideoMetaData) OnVideoMetaData(description);
    CaptureVideo();
}

void TBrowserForm::CaptureVideo() {
    if (!WebBrowser1) return;
    // The picture is a grab of the view widget as it is drawn at this moment.
    const QImage picture = WebBrowser1->grab().toImage();
    if (OnCapture) OnCapture(picture);
}
