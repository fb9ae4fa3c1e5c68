#pragma once

#include "posting/TwitterRules.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;

// The settings window of EEW posting, "Twitter Bot 設定 (EEW)": the switch, the template and the
// conditions, with a preview; and the additional posting of the JMA information (the live map of
// each event, recorded by the GIF capture helper). It edits the program's one set of posting rules
// (shared with the capture thread and the layer controller, which outlive the window) and hands them
// the applied settings. Main thread.
class TTwitterForm final : public QDialog {
    Q_OBJECT
public:
    explicit TTwitterForm(TTwitterRules& Rules, QWidget* Parent = nullptr);
    ~TTwitterForm() override;

    TTwitterRules& Rules() { return FRules; }
    // Shows the note on the terms of the EEW data and of the service (tests replace it).
    std::function<void(const QString& Title, const QString& Text)> ShowNotice;
    // Asks for a fixed text to add to the template; empty: cancelled (tests replace it).
    std::function<QString()> AskText;

    // The window's controls into the options and the engine, and back.
    void Apply();
    void LoadFromOptions();
    bool Dirty() const { return FDirty; }
    QString CharCountText() const;
    QString PreviewText() const;

    // The window's pages the main window's menu opens.
    enum class TPage { EEW, Jma };
    void ShowPage(TPage Page);

    // Controls, for tests.
    QCheckBox* BotEnabledBox() const { return FBotEnabled; }
    QCheckBox* EEWEnabledBox() const { return FEEWEnabled; }
    QListWidget* MainBox() const { return FMainBox; }
    QListWidget* BasicBox() const { return FBasicBox; }
    QListWidget* OtherBox() const { return FOtherBox; }
    QTabWidget* Tabs() const { return FTabs; }
    QWidget* EEWPage() const { return FEEWPage; }
    QWidget* JmaPage() const { return FJmaPage; }
    QCheckBox* PostAnimatedGifBox() const { return FPostAnimatedGif; }
    void AddBasicItem();
    void AddOtherItem();
    void DeleteItem();
    void MoveItem(int Step);
    void ShowPreview();

private:
    QStringList Template() const;
    void SetTemplate(const QStringList& Items);
    void Changed();
    void BotSwitchToggled(bool On);

    TTwitterRules& FRules;
    bool FDirty = false;
    bool FLoading = false;
    QTabWidget* FTabs = nullptr;
    QWidget* FEEWPage = nullptr;
    QWidget* FJmaPage = nullptr;
    QCheckBox* FPostAnimatedGif = nullptr;
    QCheckBox* FBotEnabled = nullptr;
    QCheckBox* FEEWEnabled = nullptr;
    QCheckBox* FIsTest = nullptr;
    QCheckBox* FCheckCount = nullptr;
    QListWidget* FMainBox = nullptr;
    QListWidget* FBasicBox = nullptr;
    QListWidget* FOtherBox = nullptr;
    QLabel* FCharCount = nullptr;
    QRadioButton* FSelfCondition = nullptr;
    QCheckBox* FMagnitudeEnabled = nullptr;
    QDoubleSpinBox* FMagnitudeValue = nullptr;
    QCheckBox* FShindoEnabled = nullptr;
    QDoubleSpinBox* FShindoValue = nullptr;
    QComboBox* FOrAnd = nullptr;
    QComboBox* FEstOrMax = nullptr;
    QPlainTextEdit* FPreview = nullptr;
};
