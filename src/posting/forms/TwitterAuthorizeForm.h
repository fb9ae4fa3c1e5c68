#pragma once

#include "posting/SecretStore.h"
#include "posting/TwitterBot2.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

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

    // Controls and steps, for tests.
    QLineEdit* ClientIDBox() const { return FClientID; }
    QLineEdit* ClientSecretBox() const { return FClientSecret; }
    QLineEdit* RedirectBox() const { return FRedirect; }
    QLineEdit* AuthUrlBox() const { return FAuthUrl; }
    QPushButton* GetTokenButton() const { return FGetToken; }
    QLabel* StateLabel() const { return FState; }
    QLabel* ResultLabel() const { return FResult; }
    void StartAuthorization();
    void GetToken();
    void AboutMe();
    void TestPost();

private:
    QString CtrlToJson() const;
    void StateChanged(TAuthState State, TAPIVersion Version);
    void StoreTokens(const QString& Json);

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
};
