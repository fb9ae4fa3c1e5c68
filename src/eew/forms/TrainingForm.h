#pragma once

#include "eew/TrainingArchive.h"

#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <array>
#include <vector>

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;
class QToolButton;

// The training window: replays archived EEW events as drills. Created once by the main window and
// shown on demand; the archive is read when the user presses the load button (or StartDrill needs it).
// Main thread only. The handlers carry the names the window's controls are bound to.
class TTrainingForm final : public QWidget {
    Q_OBJECT
public:
    explicit TTrainingForm(QWidget* Parent = nullptr);
    ~TTrainingForm() override;

    enum TPage { tpSearch, tpRegion, tpDetail };
    // Roles of the rows of the event and report lists besides their text.
    static constexpr int DetailRole = Qt::UserRole + 1;    // the smaller second line
    static constexpr int AccessoryRole = Qt::UserRole + 2; // the row opens details from its right end
    static constexpr int BadgeRole = Qt::UserRole + 3;     // the text of the report's badge image

    // Reads the archive (the resource, or Lines) and runs the search.
    void DoActivate();
    void DoActivate(const QStringList& Lines);
    // Ends a drill of which a report has gone out; the "中止" button.
    void PostCancelReport();
    // The command line's drill: reads the archive when needed and starts the event EventID as the start
    // button would without modifier keys. False (logged) when there is no such event or the start was
    // refused.
    bool StartDrill(const QString& EventID);

    // Handlers.
    void SpeedButton1Click(); // search
    void SpeedButton2Click(); // load
    void SpeedButton5Click(); // discard
    void EllipsesEditButton1Click();
    void SpeedButton4Click(); // OK on the region page
    void SpeedButton3Click(); // back on the region page
    void RadioButtonChange(bool Checked);
    void ListView1MouseDown(Training::TShiftState Shift);
    void ListView1ItemClickEx(int Row, bool AccessoryHit);
    void SpeedButton6Click(); // back on the detail page
    void Button1MouseDown(Training::TShiftState Shift);
    void Button1Click();
    void Timer1Timer();

    // State and controls for tests and the screenshots.
    TPage Page() const;
    QString StatusText() const;
    const std::vector<Training::TMainListRec*>& EventRows() const { return FRows; }
    const Training::TMainListRec* MainRec() const { return FMainRec; }
    Training::TTrainingDrill& Drill() { return FDrill; }
    const Training::TTrainingArchive& Archive() const { return FArchive; }
    QComboBox* MagnitudeChoice() const { return FMagnitudeChoice; }
    QComboBox* ShindoChoice() const { return FShindoChoice; }
    QLineEdit* RegionField() const { return FRegionField; }
    QListWidget* EventList() const { return FEventList; }
    QListWidget* RegionList() const { return FRegionList; }
    QListWidget* ReportList() const { return FReportList; }
    QRadioButton* SortButton(Training::TSortOrder Order) const {
        return FSortButtons[static_cast<int>(Order)];
    }
    QDateTimeEdit* FirstDateField() const { return FFirstDateField; }
    QDateTimeEdit* LastDateField() const { return FLastDateField; }
    QTimer* Timer1() const { return FTimer1; }
    QPushButton* StartButton() const { return FStartButton; }
    QPushButton* StopButton() const { return FStopButton; }
    QLabel* Heading() const { return FHeading; }

    // Moves the window (when shown and over it) out of Area, global coordinates: the EEW panel during
    // a drill. Room is where the window may go (empty: anywhere); the first form uses Area's screen.
    void MoveOff(const QRect& Area);
    void MoveOff(const QRect& Area, const QRect& Room);

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QWidget* BuildSearchPage();
    QWidget* BuildRegionPage();
    QWidget* BuildDetailPage();
    void FillRegionList();
    void ShowPage(TPage Page);
    void SetStatus(const QString& Text);
    void LoadList(const QStringList* Lines);
    void ShowEvents();
    void PrepareDetails(const Training::TMainListRec* Event);
    void ProcessingChanged(bool Processing);
    Training::TSortOrder SortOrder() const;

    Training::TTrainingArchive FArchive;
    Training::TTrainingDrill FDrill;
    std::vector<Training::TMainListRec*> FRows; // the event list's rows, in display order
    const Training::TMainListRec* FMainRec = nullptr;
    QString FLabelText; // the status text while a drill is sent
    bool FProcessing = false;
    bool FLoadTried = false; // the archive was read (or its reading failed) at least once
    Training::TShiftState FListviewShift;
    Training::TShiftState FButtonShift;
    QPoint FPressPos; // where the last press on the event list was

    QStackedWidget* FPages = nullptr;
    QDateTimeEdit* FFirstDateField = nullptr;
    QDateTimeEdit* FLastDateField = nullptr;
    QComboBox* FMagnitudeChoice = nullptr;
    QComboBox* FShindoChoice = nullptr;
    QLineEdit* FRegionField = nullptr;
    int FRegionCode = 0; // the region field's tag
    std::array<QRadioButton*, 4> FSortButtons{};
    QLabel* FStatusLabel = nullptr;
    QListWidget* FEventList = nullptr;
    QListWidget* FRegionList = nullptr;
    QLabel* FHeading = nullptr;
    QPushButton* FStartButton = nullptr;
    QPushButton* FStopButton = nullptr;
    QListWidget* FReportList = nullptr;
    QTimer* FTimer1 = nullptr;
};
