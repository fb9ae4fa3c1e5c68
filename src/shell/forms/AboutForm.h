#pragma once

#include "shell/AppVersion.h"

#include <QWidget>

#include <memory>
#include <vector>

class QListWidget;
class QTableWidget;

// The window "アプリ情報": the program, its version and the state of the version check, the platform,
// the home site's news ("新着情報") and the acknowledgements. Main thread only.
class TAboutForm final : public QWidget, public TAppVersionHost {
public:
    explicit TAboutForm(QWidget* Parent = nullptr);
    ~TAboutForm() override;

    // Starts the version and news check against the home site (once). CatalogueInstalled runs on
    // the main thread when the hourly check installs a newer camera catalogue.
    void StartGetVersion(const QString& SiteURL, std::function<void()> CatalogueInstalled = {});
    TGetAppVersion* AppVersion() const { return FAppVersion.get(); }
    // Row 5: the environment line (browser, display scale).
    void AddAppInfo(const QString& Text);
    // The six rows as they are shown.
    QString Row(int Index) const;
    // What the copy button puts on the clipboard.
    QString VersionInfoText() const;
    QListWidget* NewsList() const { return FNews; }
    const std::vector<TTopicsRec>& Topics() const { return FTopics; }

    // TAppVersionHost
    void ShowVersionState(const QString& VersionText, TVersionState State) override;
    void SetTopicsToLV(const std::vector<TTopicsRec>& Topics) override;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    // Esc closes the window.
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void SetRow(int Index, const QString& Text);

    std::unique_ptr<TGetAppVersion> FAppVersion;
    QTableWidget* FGrid = nullptr;
    QListWidget* FNews = nullptr;
    std::vector<TTopicsRec> FTopics;
    QString FSiteURL;
};
