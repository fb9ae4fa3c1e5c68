#pragma once

#include "posting/SecretStore.h"
#include "posting/TwitterBot2.h"

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QImage;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTabWidget;

// "Twitter Authorize": runs the OAuth 2.0 authorisation with PKCE in the system browser, keeps the
// tokens in the keyring, and offers on its tools tab About Me, a test post with media (with a preview
// of the picture and its size) and the remaining allowance. Owns the one posting client, which talks
// to the service addresses the Twitter options name. Main thread.
class TTwitterAuthorizeForm final : public QDialog {
    Q_OBJECT
public:
    explicit TTwitterAuthorizeForm(QWidget* Parent = nullptr);
    ~TTwitterAuthorizeForm() override;

    // Creates the client for the service addresses of the options, with the stored credentials (those
    // still in the settings file move into the keyring first).
    void Init();
    TTwitterBot2* TwitterBot() const { return FBot.get(); }
    TSecretStore& Store() { return FStore; }

    // Opens an address in the system browser (tests replace it).
    std::function<bool(const QString& Url)> OpenUrl;
    // Chooses the media file of the test post (tests replace it); empty when none was chosen.
    std::function<QString()> ChooseFile;
    // The in-app browser (the main window's sign-in browser window): shows Url with Hint, or closes
    // for an empty Url. Unset: the browser choice "内部ブラウザ" opens the system browser instead.
    std::function<void(const QString& Url, const QString& Hint)> InAppBrowser;
    // Plays a chosen ".mp4" in the in-app video window, which reports back through AddVideoMetaData
    // and SetBitmapToImage. Unset: the system's player opens it.
    std::function<void(const QString& FileName)> PlayVideo;
    // The video window measured the chosen video: the size label gets its description ("Len=…").
    void AddVideoMetaData(const QString& Text);
    // The video window's picture of the chosen video, for the preview (a null picture is ignored).
    void SetBitmapToImage(const QImage& Picture);
    // The in-app browser reached NewUrl: it becomes the redirect address. Main thread.
    void UrlChanged(const QString& NewUrl);
    // The browser choice: 0 in-app, 1 the system's default, 2 any browser (the address is only shown).
    QComboBox* BrowserChoice() const { return FBrowser; }
    QLabel* InstructionLabel() const { return FInstruction; }

    // Controls and steps, for tests.
    QLineEdit* ClientIDBox() const { return FClientID; }
    QLineEdit* ClientSecretBox() const { return FClientSecret; }
    QLineEdit* RedirectBox() const { return FRedirect; }
    QLineEdit* AuthUrlBox() const { return FAuthUrl; }
    QPushButton* GetTokenButton() const { return FGetToken; }
    QLabel* StateLabel() const { return FState; }
    QLabel* ResultLabel() const { return FResult; }
    QLineEdit* ScopesBox() const { return FScopes; }
    QWidget* ScopeEditor() const { return FScopeEditor; }
    QTableWidget* ScopeGrid() const { return FScopeGrid; }
    QPlainTextEdit* PostTextBox() const { return FPostText; }
    QTabWidget* Tabs() const { return FTabs; }
    QWidget* ToolsPage() const { return FToolsPage; }
    QComboBox* AddressBox() const { return FAddress; }
    QLineEdit* MediaBox() const { return FMedia; }
    QLabel* PreviewLabel() const { return FPreview; }
    QLabel* MediaTypeLabel() const { return FMediaType; }
    QLabel* SizeLabel() const { return FSize; }
    QPlainTextEdit* LogBox() const { return FLog; }
    QLabel* AllowanceLabel() const { return FAllowance; }
    void StartAuthorization();
    void GetToken();
    void AboutMe();
    // "テスト投稿": the memo's text with the media box's file; the answer goes into the log memo.
    void TestPost();
    // "…": ChooseFile, then SetMediaFile with the choice.
    void ChooseMedia();
    // The media of the test post: the preview shows the picture (an animated GIF's frame count goes
    // into the log memo), the labels its type and size. An ".mp4" opens in the system's player.
    void SetMediaFile(const QString& FileName);
    // The media box's clear button: no media, no preview.
    void ClearMedia();
    // "ブラウザで表示": the address box's address in the system browser.
    void ShowAddress();
    // The scope editor over the window: opened with the Scopes box's words checked; "Apply" writes
    // the checked scopes back in table order, "Cancel" leaves the box as it was.
    void OpenScopeEditor();
    void ApplyScopes();
    void CancelScopes();
    // "太字": the selected text of the post memo in bold letters.
    void MakeBold();

private:
    QString CtrlToJson() const;
    void StateChanged(TAuthState State, TAPIVersion Version);
    void StoreTokens(const QString& Json);
    void BrowserChosen(int Index);
    QWidget* CreateToolsPage();
    void SetPreview(const QImage& Picture);

    TSecretStore FStore;
    std::unique_ptr<TTwitterBot2> FBot;
    QLineEdit* FClientID = nullptr;
    QLineEdit* FClientSecret = nullptr;
    QLineEdit* FScopes = nullptr;
    QRadioButton* FPlain = nullptr;
    QRadioButton* FS256 = nullptr;
    QLineEdit* FRedirectURL = nullptr;
    QLineEdit* FAuthUrl = nullptr;
    QLineEdit* FRedirect = nullptr;
    QPushButton* FStart = nullptr;
    QPushButton* FGetToken = nullptr;
    QPushButton* FAboutMe = nullptr;
    QPushButton* FTestPost = nullptr;
    QLabel* FState = nullptr;
    QLabel* FResult = nullptr;
    QLabel* FAllowance = nullptr;
    QPlainTextEdit* FPostText = nullptr;
    QComboBox* FBrowser = nullptr;
    QLabel* FInstructionTitle = nullptr;
    QLabel* FInstruction = nullptr;
    QWidget* FScopeEditor = nullptr;
    QTableWidget* FScopeGrid = nullptr;
    QTabWidget* FTabs = nullptr;
    QWidget* FToolsPage = nullptr;
    QComboBox* FAddress = nullptr;
    QLineEdit* FMedia = nullptr;
    QLabel* FPreview = nullptr;
    QLabel* FMediaType = nullptr;
    QLabel* FSize = nullptr;
    QPlainTextEdit* FLog = nullptr;
};
