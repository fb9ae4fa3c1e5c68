#pragma once

#include "info/JmaCtrl.h"
#include "map/PlateCrossSection.h"

#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class QToolButton;
class QTreeWidget;

// The information block of the main window's left column: the JMA report list with its title,
// count, search and refresh, the selected report's grid, comment, map and tabs (震度情報, memo,
// tsunami list, plate), and the copy and plate commands. It owns the view controller and the plate
// thread. Main thread.
class TJmaInfoBlock final : public QWidget {
public:
    explicit TJmaInfoBlock(QWidget* Parent = nullptr);
    ~TJmaInfoBlock() override;

    // The first activation: starts the retrieval and plate threads and the 200 ms tick.
    void OnActivate(const TJmaAccessSettings& Settings);
    // Closing: the threads stop (before the base map and the plate queue's owner go).
    void Shutdown();
    // The access lamp, switched around every retrieval.
    std::function<void(bool On)> OnAccessing;

    TJmaCtrl& Ctrl() { return *FCtrl; }
    QListWidget* ReportList() const { return FList; }
    QTableWidget* Grid() const { return FGrid; }
    QTreeWidget* Tree() const { return FTree; }
    QLabel* MapBox() const { return FMapBox; }
    QLabel* PlateLabel() const { return FPlateText; }
    QTabWidget* Tabs() const { return FTabs; }
    // The copy commands: 最適な画像, 表示された画像, 画像全体, 地震情報, 震度リスト.
    void CopyCommand(int Which);
    // The list looks for hand-overs on a timer only while a detail request waits.
    bool Polling() const { return FTimer1.isActive(); }

private:
    void Refresh();
    // Takes what the access thread handed over into the list (main thread).
    void Drain();
    void FillList();
    void ApplySearch();
    void PlateResult(const QImage* Bitmap, int Distance, TSelectedPlate Plate);

    std::unique_ptr<TJmaCtrl> FCtrl;
    std::unique_ptr<TPlateCrossSection> FPlates;
    QTimer FTimer1;
    std::atomic<bool> FDrainQueued{false};
    QLabel* FTitle = nullptr;
    QLabel* FCount = nullptr;
    QLabel* FTraining = nullptr;
    QLineEdit* FSearch = nullptr;
    QListWidget* FList = nullptr;
    QTableWidget* FGrid = nullptr;
    QLabel* FComment = nullptr;
    QLabel* FMapBox = nullptr;
    QTabWidget* FTabs = nullptr;
    QTreeWidget* FTree = nullptr;
    QTextEdit* FMemo = nullptr;
    QTreeWidget* FTsunamiList = nullptr;
    QLabel* FPlateImage = nullptr;
    QLabel* FPlateText = nullptr;
};
