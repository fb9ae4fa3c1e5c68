#pragma once

#include "posting/SecretStore.h"
#include "posting/TwitterBot2.h"

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

// "Twitter Authorize": runs the OAuth 2.0 authorisation with PKCE in the system browser, keeps the
// tokens in the keyring, and offers About Me, a test post with media and the remaining allowance.
// Owns the one posting client. Main thread.
class TTwitterAuthorizeForm final : public QDialog {
    Q_OBJECT
public:
    explicit TTwitterAuthorizeForm(TTwitterEndpoints Endpoints = {}, QWidget* Parent = nullptr);
    ~TTwitterAuthorizeForm() override;

    // Creates the client with the stored credentials (those still in the settings file move into the
    // keyring first).
    void Init();
    TTwitterBot2* TwitterBot() const { return FBot.get(); }
    TSecretStore& Store() { return FStore; }

    // Opens an address in the system browser (tests replace it).
    std::function<bool(const QString& Url)> OpenUrl;
    // Chooses the picture of the test post (tests replace it).
    std::function<QString()> ChooseFile;
    // The in-app browser (the main window's sign-in browser window): shows Url with Hint, or closes
    // for an empty Url. Unset: the browser choice "内部ブラウザ" opens the system browser instead.
    std::function<void(const QString& Url, const QString& Hint)> InAppBrowser;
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
    void StartAuthorization();
    void GetToken();
    void AboutMe();
    void TestPost();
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

    TTwitterEndpoints FEndpoints;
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
};
