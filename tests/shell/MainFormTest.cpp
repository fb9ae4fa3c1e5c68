/*
 * Drives the real main window offscreen, with its network workers unstarted and a fresh option
 * store in a temporary home. The tests check what follows from its first activation: the deferred
 * start step on the scheduler, the menu and tray entries that open the options, about, debug,
 * posting and training windows, and applied options reaching the HTTP settings and the location
 * label. They also cover EEW plate results reaching the post image panel, popup requests from
 * worker threads, EEW mode showing the panel area, the login autostart entry, and the close path
 * storing the window position. Every test calls Start first.
 */
#include "config/Options.h"
#include "core/AppState.h"
#include "core/Platform.h"
#include "eew/forms/EEWPanelForm.h"
#include "eew/forms/TrainingForm.h"
#include "eew/EEWState.h"
#include "monitor/MonitorShared.h"
#include "shell/Autostart.h"
#include "shell/forms/MainForm.h"
#include "shell/forms/MonitorColumn.h"
#include "config/forms/OptionsForm.h"
#include "posting/forms/PostingLink.h"
#include "posting/forms/TwitterForm.h"
#include "shell/forms/AboutForm.h"
#include "shell/forms/DebugLogForm.h"
#include "core/HttpClient.h"
#include "map/LayerCtrl.h"
#include "support/Pump.h"
#include "support/TestEnv.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QMenu>
#include <QSystemTrayIcon>

#include <thread>

namespace {

// The monitor's and EEW's workers stay unstarted: nothing leaves the machine.
TMainFormSetup OfflineSetup()
{
    // Each flag turns off a part that would start threads, fetch data or check the version.
    // Monitor.StartTimer is not touched, so it keeps whatever default TMainFormSetup gives it.
    TMainFormSetup setup;
    setup.Monitor.Pipeline.StartThreads = false;
    setup.Monitor.CreateEEW = false;
    setup.StartJma = false;
    setup.CheckVersion = false;
    return setup;
}

// The real main window, offscreen, with a fresh option store in a temporary home.
class MainFormTest : public TTolvoTest {
protected:
    void SetUp() override
    {
        TTolvoTest::SetUp();
        // Platform globals are reset after the base fixture's own set-up, so each test begins from
        // the same shared state.
        ResetPlatformState();
    }
    void TearDown() override
    {
        // The window goes first; the global Options pointer is then cleared before the store it
        // points at is freed, so the global never refers to a freed store.
        FForm.reset();
        Options = nullptr;
        FOptions.reset();
        TTolvoTest::TearDown();
    }
    void Start()
    {
        // The store is published through the global Options before show(), so the activation
        // handlers that run from the event loop find it.
        FForm = std::make_unique<TMainForm>(OfflineSetup());
        FOptions = std::make_unique<TOptions>();
        Options = FOptions.get();
        FForm->show();
        // Activation arrives as events, so up to 50 event-loop passes are pumped. The assert
        // records a fatal failure if activation never came.
        for (int i = 0; i < 50 && !FForm->FirstActivationDone(); ++i)
            QApplication::processEvents();
        ASSERT_TRUE(FForm->FirstActivationDone());
    }
    // Returns null if no child label has that name.
    QLabel* Label(const char* Name) const { return FForm->findChild<QLabel*>(QString::fromLatin1(Name)); }

    std::unique_ptr<TOptions> FOptions;
    std::unique_ptr<TMainForm> FForm;
};

TEST_F(MainFormTest, FirstActivationThenDeferredStep)
{
    Start();
    EXPECT_TRUE(AppReady);
    // NowJST reads the fixture's clock, which only moves when a test advances it, so the start
    // time compares exactly.
    EXPECT_DOUBLE_EQ(AppStartTime.load(), NowJST());
    // The workers created between the two log their own start lines.
    const QString info = ReadLog(QStringLiteral("TolvoInfo.log"));
    EXPECT_TRUE(info.startsWith(QStringLiteral("2026/12/13 12:00:00-Tolvo: Start\r\n"))) << info.toStdString();
    EXPECT_TRUE(info.endsWith(QStringLiteral("2026/12/13 12:00:00-ScreenScale: 100%\r\n"))) << info.toStdString();
    EXPECT_EQ(FForm->Scheduler().Count(), 1) << "only the deferred step: the window was visible last time";
    EXPECT_TRUE(Label("LocationLabel")->text().isEmpty());
    // One tick runs the deferred step. It fills the location label from the stored options and
    // leaves the scheduler empty with its timer stopped.
    FForm->Scheduler().Tick();
    EXPECT_EQ(Label("LocationLabel")->text(), QStringLiteral("東京都 新宿区"));
    EXPECT_EQ(FForm->Scheduler().Count(), 0);
    EXPECT_FALSE(FForm->Scheduler().IsTimerEnabled());
    EXPECT_EQ(FForm->findChildren<QLabel*>(QStringLiteral("ShindoArea_7")).size(), 1);
}

TEST_F(MainFormTest, AStartAfterAQuitFromTheNotificationAreaShowsTheWindow)
{
    {
        TOptions store;
        // A stored last window state of false is what a quit from the tray leaves behind; the next
        // start must still show the window.
        store.FOptionsNonUI->SetLastWindowState(false);
        store.WriteAll();
    }
    Start();
    EXPECT_EQ(FForm->Scheduler().Count(), 1) << "only the deferred step: no hide is scheduled";
    // The clock moves 2 s forward first, so any step that falls due within that time also runs on
    // this tick. The window must stay visible, and the stored state must turn true.
    FClock->AdvanceMs(2000);
    FForm->Scheduler().Tick();
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_TRUE(Options->FOptionsNonUI->LastWindowState());
}

TEST_F(MainFormTest, MenuAndTrayOpenTheOptionsWindowWhoseAppliesTheProgramFollows)
{
    Start();
    // The options window works on the same store and is handed to the main window, which opens it
    // from both the menu and the tray. Its message hook is replaced with an empty one, so reported
    // messages go nowhere.
    TOptionsForm optionsForm(*Options);
    optionsForm.Link().Message = [](const QString&) {};
    FForm->SetOptionsForm(&optionsForm);
    QAction* basic = FForm->MainMenu()->findChild<QAction*>(QStringLiteral("MenuBasicOptions"));
    QAction* advanced = FForm->MainMenu()->findChild<QAction*>(QStringLiteral("MenuAdvancedOptions"));
    ASSERT_TRUE(basic && advanced);
    // The menu's basic entry opens the basic view; the tray's advanced entry then reopens the same
    // window in the advanced view.
    basic->trigger();
    EXPECT_TRUE(optionsForm.isVisible());
    EXPECT_FALSE(optionsForm.IsAdvancedView());
    optionsForm.hide();
    FForm->TrayMenuClick(TMenuTag::mtAdvancedOptions);
    EXPECT_TRUE(optionsForm.isVisible());
    EXPECT_TRUE(optionsForm.IsAdvancedView());
    // No greyed entry: every window behind the tray menu exists.
    QStringList captions;
    for (QAction* action : FForm->TrayMenu()->actions()) {
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
        captions << action->text();
    }
    EXPECT_TRUE(captions.contains(QStringLiteral("アプリ情報")));
    FForm->TrayMenuClick(TMenuTag::mtAbout);
    ASSERT_TRUE(FForm->AboutForm());
    EXPECT_TRUE(FForm->AboutForm()->isVisible());
    FForm->TrayMenuClick(TMenuTag::mtDebug);
    ASSERT_TRUE(FForm->DebugLogForm());
    EXPECT_TRUE(FForm->DebugLogForm()->isVisible());
    // The MENU's posting entries open the posting windows.
    QAction* eewPosting = FForm->MainMenu()->findChild<QAction*>(QStringLiteral("MenuTwitterEEW"));
    ASSERT_TRUE(eewPosting);
    eewPosting->trigger();
    ASSERT_TRUE(FForm->TwitterForm());
    EXPECT_TRUE(FForm->TwitterForm()->isVisible());

    // The user agent and time-out are copied into the HTTP settings at start; an apply renews them.
    optionsForm.Advanced()->PageButton(QStringLiteral("ネットワーク"))->click();
    TOptionsPage* page = optionsForm.Advanced()->CurrentPage();
    ASSERT_TRUE(page);
    for (int i = 0; i < page->Count(); ++i)
        if (page->Editor(i).Item().KeyName() == QStringLiteral("UserAgent")) {
            auto* edit = qobject_cast<QLineEdit*>(page->Editor(i).Control());
            ASSERT_TRUE(edit);
            edit->setText(QStringLiteral("TolvoTest/2.0"));
            // QLineEdit::setText does not emit textEdited, so the signal is raised by hand to make
            // the form treat the text as a user edit.
            emit edit->textEdited(edit->text());
        }
    // Apply returns false if it fails; the HTTP settings are checked only after a successful
    // apply.
    ASSERT_TRUE(optionsForm.Advanced()->Apply());
    EXPECT_EQ(HttpSettings().UserAgent, QStringLiteral("TolvoTest/2.0"));

    // A new location reaches the title bar and the shared location values at once.
    optionsForm.ShowBasic();
    ASSERT_TRUE(optionsForm.SelectBasicPage(TOptionsForm::TBasicPage::bpLocation));
    auto* grid = optionsForm.findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
    ASSERT_TRUE(grid);
    // Rows 0 and 1 hold latitude and longitude (CurrentLocation.Y is checked against row 0's
    // value). Rows 4 and 5 hold the two place names, which the title label joins with a space.
    grid->item(0, 1)->setText(QStringLiteral("34.6937"));
    grid->item(1, 1)->setText(QStringLiteral("135.5023"));
    grid->item(4, 1)->setText(QStringLiteral("大阪府"));
    grid->item(5, 1)->setText(QStringLiteral("大阪市北区"));
    ASSERT_TRUE(optionsForm.BasicApply());
    EXPECT_EQ(Label("LocationLabel")->text(), QStringLiteral("大阪府 大阪市北区"));
    EXPECT_NEAR(CurrentLocation.load().Y, 34.6937, 1e-4);
    // The options window lives on the stack, so it is unhooked before it is destroyed at the end
    // of the test.
    FForm->SetOptionsForm(nullptr);
}

// "Twitter" → "気象庁地震情報XML" opens the posting settings window on its additional-posting page,
// whose switch is Twitter.PostAnimatedGif (taken by the next start); "緊急地震速報" opens the EEW page.
TEST_F(MainFormTest, TwitterMenuOpensThePostingWindowOnItsPages)
{
    Start();
    QAction* jma = FForm->MainMenu()->findChild<QAction*>(QStringLiteral("MenuTwitterJma"));
    ASSERT_TRUE(jma);
    EXPECT_EQ(jma->text(), QStringLiteral("気象庁地震情報XML"));
    jma->trigger();
    TTwitterForm* form = FForm->TwitterForm();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Tabs()->currentWidget(), form->JmaPage());
    EXPECT_EQ(form->Tabs()->tabText(form->Tabs()->currentIndex()), QStringLiteral("追加発信"));
    EXPECT_EQ(form->PostAnimatedGifBox()->text(), QStringLiteral("気象庁地震情報XMLを発信する"));
    // The store is fresh, so the switch starts off. Checking it marks the form dirty, and only
    // Apply writes it into the store.
    EXPECT_FALSE(form->PostAnimatedGifBox()->isChecked());
    form->PostAnimatedGifBox()->setChecked(true);
    EXPECT_TRUE(form->Dirty());
    form->Apply();
    EXPECT_TRUE(Options->FOptionsTwitter->PostAnimatedGif());
    QAction* eew = FForm->MainMenu()->findChild<QAction*>(QStringLiteral("MenuTwitterEEW"));
    ASSERT_TRUE(eew);
    // Opening the EEW page and then the additional-posting page again must keep the applied switch
    // checked.
    eew->trigger();
    EXPECT_EQ(form->Tabs()->currentWidget(), form->EEWPage());
    jma->trigger();
    EXPECT_EQ(form->Tabs()->currentWidget(), form->JmaPage());
    EXPECT_TRUE(form->PostAnimatedGifBox()->isChecked());
}

// The cross-section of the current EEW's hypocentre, as the plate thread hands it to the map column,
// becomes the EEW plate picture and reaches the post image panel with the plate's name and the
// distance rounded up to 5 km.
TEST_F(MainFormTest, EEWPlateResultReachesThePostImagePanel)
{
    Start();
    // A solid-colour picture, so a single panel pixel can show whether the cross-section was
    // drawn.
    QImage plate(238, 198, QImage::Format_ARGB32);
    plate.fill(qRgb(0x20, 0x60, 0xA0));
    // A null image is not taken as a result, so the ready flag stays down.
    FForm->MonitorColumn()->PlateResultEEW(nullptr, 42, TSelectedPlate::spPacific);
    EXPECT_FALSE(EEWPlateReady);
    FForm->MonitorColumn()->PlateResultEEW(&plate, 42, TSelectedPlate::spPacific);
    ASSERT_TRUE(EEWPlateReady);
    ASSERT_TRUE(EEWPlateBitmap);
    EXPECT_EQ(*EEWPlateBitmap, plate);
    ASSERT_TRUE(FForm->Posting());
    const TLeftPanelState& state = FForm->Posting()->LeftPanel().State();
    EXPECT_EQ(state.PlateName, QStringLiteral("太平洋プレート"));
    // 42 km is rounded up to the next multiple of 5, giving 45. In the later call, 50 is already a
    // multiple and stays 50.
    EXPECT_EQ(state.PlateDepth, QStringLiteral("45km以下"));
    EXPECT_EQ(state.Plate, plate);
    // The panel's picture shows the cross-section at its bottom.
    const QImage panel = FForm->Posting()->LeftPanel().GetBasePanelBitmap();
    // 200 px across and 80 px above the bottom falls inside the cross-section drawn at the panel's
    // foot.
    EXPECT_EQ(panel.pixel(200, panel.height() - 80), qRgb(0x20, 0x60, 0xA0));
    FForm->MonitorColumn()->PlateResultEEW(&plate, 50, TSelectedPlate::spPhilippines);
    // state is a reference into the panel, so it already shows the second result without being
    // fetched again.
    EXPECT_EQ(state.PlateName, QStringLiteral("フィリピン海プレート"));
    EXPECT_EQ(state.PlateDepth, QStringLiteral("50km以下"));
    // These globals are cleared here, so later tests do not start with a plate.
    EEWPlateReady = false;
    EEWPlateBitmap.reset();
}

TEST_F(MainFormTest, WorkerRequestsReachThePopupOnTheHousekeepingTick)
{
    Start();
    // With DebugMode on, the popup writes a line to Debug.log. The housekeeping tick takes the
    // pending request, sets it back to psNone, shows the window and stores its state as visible.
    DebugMode = true;
    PopupShowRequest = TPopupSender::psEEW;
    FForm->HousekeepingTick();
    EXPECT_EQ(PopupShowRequest.load(), TPopupSender::psNone);
    EXPECT_TRUE(ReadLog(QStringLiteral("Debug.log")).contains(QStringLiteral("Show(psEEW) Visible:true")));
    EXPECT_TRUE(Options->FOptionsNonUI->LastWindowState());
}

TEST_F(MainFormTest, AWorkersPopupRequestAndUnchangedGlyphsCostNoTickAndNoRepaint)
{
    Start();
    // An EEW's request from its worker pops the hidden window up by itself.
    FForm->hide();
    ASSERT_FALSE(FForm->isVisible());
    // The request is made from another thread and joined. PumpUntil then runs the event loop until
    // the window shows, with no housekeeping tick called.
    std::thread([] { RequestPopup(true, TPopupSender::psEEW); }).join();
    ASSERT_TRUE(PumpUntil([this] { return FForm->isVisible(); }));
    EXPECT_EQ(PopupShowRequest.load(), TPopupSender::psNone);

    // The location's glyph, given again every second, is drawn only when it changes.
    QLabel* glyph = Label("Glyph5");
    ASSERT_TRUE(glyph);
    TLayerView& column = *FForm->MonitorColumn();
    column.SetLocationGlyph(3, QStringLiteral("観測点: A"));
    const qint64 shown = glyph->pixmap().cacheKey();
    // The same index with new text keeps the pixmap (same cacheKey) and changes only the tooltip.
    // A different index redraws it, and -1 clears the picture.
    column.SetLocationGlyph(3, QStringLiteral("観測点: B"));
    EXPECT_EQ(glyph->pixmap().cacheKey(), shown);
    EXPECT_EQ(glyph->toolTip(), QStringLiteral("観測点: B"));
    column.SetLocationGlyph(5, QString());
    EXPECT_NE(glyph->pixmap().cacheKey(), shown);
    column.SetLocationGlyph(-1, QString());
    EXPECT_TRUE(glyph->pixmap().isNull());
}

TEST_F(MainFormTest, WarnLabelAndAccessLamp)
{
    Start();
    QLabel* warn = Label("WarnLabel");
    FForm->SetWarnLabel(QStringLiteral("時計のずれ"), QStringLiteral("hint"));
    EXPECT_TRUE(warn->isVisible());
    EXPECT_EQ(warn->toolTip(), QStringLiteral("hint"));
    // An empty text hides the label and clears its tooltip, even when a hint is passed.
    FForm->SetWarnLabel(QString(), QStringLiteral("ignored"));
    EXPECT_FALSE(warn->isVisible());
    EXPECT_TRUE(warn->text().isEmpty());
    EXPECT_TRUE(warn->toolTip().isEmpty());
    // The access lamp is coloured through its style sheet, so the checks read the colour string
    // from it.
    FForm->Accessing(true);
    EXPECT_TRUE(Label("AccessLED")->styleSheet().contains(QStringLiteral("#ff008000")));
    FForm->Accessing(false);
    EXPECT_TRUE(Label("AccessLED")->styleSheet().contains(QStringLiteral("#ffc0c0c0")));
}

TEST_F(MainFormTest, EEWModeShowsThePanelAreaAndTheTrayOpensTraining)
{
    Start();
    QWidget* area = FForm->findChild<QWidget*>(QStringLiteral("EEWBase"));
    ASSERT_TRUE(area && FForm->EEWPanel());
    EXPECT_EQ(FForm->EEWPanel()->parentWidget(), area);
    EXPECT_FALSE(area->isVisible());
    // The area follows the event set only on the layer control's timer pass. Including or
    // excluding aeEEW alone changes nothing on screen until OnTimer runs.
    FForm->LayerCtrl()->IncludeEvent(static_cast<int>(TActiveEvent::aeEEW));
    FForm->LayerCtrl()->OnTimer();
    EXPECT_TRUE(area->isVisible());
    FForm->LayerCtrl()->ExcludeEvent(static_cast<int>(TActiveEvent::aeEEW));
    FForm->LayerCtrl()->OnTimer();
    EXPECT_FALSE(area->isVisible());

    // The training window already exists after start; ShowTrainingForm only shows it.
    ASSERT_TRUE(FForm->TrainingForm());
    FForm->ShowTrainingForm();
    EXPECT_TRUE(FForm->TrainingForm()->isVisible());
    EXPECT_EQ(FForm->TrainingForm()->windowTitle(), QStringLiteral("訓練"));
}

// Our own estimates carry a 参考値 tag: the location box, the intensity panel and each EEW frame's
// box for the user's location.
TEST_F(MainFormTest, OwnEstimatesAreTaggedAsReferenceValues)
{
    Start();
    QStringList owners;
    for (QLabel* tag : FForm->findChildren<QLabel*>(QStringLiteral("ReferenceTag"))) {
        EXPECT_EQ(tag->text(), QStringLiteral("参考値"));
        // Walks up to the nearest ancestor with an object name. The break keeps only that one
        // owner for each tag.
        for (QWidget* w = tag->parentWidget(); w; w = w->parentWidget())
            if (!w->objectName().isEmpty()) {
                owners << w->objectName();
                break;
            }
    }
    EXPECT_EQ(owners.count(QStringLiteral("LocationState")), 1) << owners.join(u',').toStdString();
    EXPECT_GE(owners.count(QStringLiteral("ShindoPanel")), 1) << owners.join(u',').toStdString();
    ASSERT_TRUE(FForm->EEWPanel());
    EXPECT_EQ(FForm->EEWPanel()->findChildren<QLabel*>(QStringLiteral("ReferenceTag")).size(), 3);
}

TEST_F(MainFormTest, TheTrayEntrySwitchesStartAtLogin)
{
    // Points the config home into the temporary home for this test, so the autostart entry is
    // written and removed there.
    const TScopedEnv config("XDG_CONFIG_HOME", FHome.filePath(QStringLiteral("config")).toUtf8());
    Start();
    QAction* entry = nullptr;
    ASSERT_TRUE(FForm->TrayMenu());
    for (QAction* action : FForm->TrayMenu()->actions())
        if (action->text() == QStringLiteral("ログイン時に起動"))
            entry = action;
    ASSERT_TRUE(entry && entry->isCheckable() && entry->isEnabled());
    EXPECT_FALSE(entry->isChecked());
    // The first click writes an entry whose Exec line is this program's path and checks the menu
    // item. The second click deletes the file and unchecks the item.
    FForm->TrayMenuClick(TMenuTag::mtAutostart);
    EXPECT_TRUE(entry->isChecked());
    QFile file(AutostartEntryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("Exec=") + QCoreApplication::applicationFilePath()));
    FForm->TrayMenuClick(TMenuTag::mtAutostart);
    EXPECT_FALSE(entry->isChecked());
    EXPECT_FALSE(QFile::exists(AutostartEntryPath()));
}

// A drill's training window over the EEW panel moves off it when the panel is shown.
TEST_F(MainFormTest, TheTrainingWindowMovesOffTheEEWPanel)
{
    Start();
    QWidget* area = FForm->findChild<QWidget*>(QStringLiteral("EEWBase"));
    ASSERT_TRUE(area);
    const auto eewMode = [this](bool On) {
        if (On)
            FForm->LayerCtrl()->IncludeEvent(static_cast<int>(TActiveEvent::aeEEW));
        else
            FForm->LayerCtrl()->ExcludeEvent(static_cast<int>(TActiveEvent::aeEEW));
        FForm->LayerCtrl()->OnTimer();
        // Ten event-loop passes let the shown or hidden area and any window moves settle before
        // geometry is read.
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
    };
    eewMode(true);
    // The panel's rectangle is taken in screen coordinates while the area is shown, because the
    // training window is moved and measured in screen coordinates.
    const QRect panel(area->mapToGlobal(QPoint(0, 0)), area->size());
    ASSERT_FALSE(panel.isEmpty());
    eewMode(false);

    FForm->ShowTrainingForm();
    TTrainingForm* training = FForm->TrainingForm();
    training->move(panel.topLeft());
    QApplication::processEvents();
    const auto covered = [training, &panel] {
        const QRect common = training->frameGeometry().intersected(panel);
        // The area is computed in 64 bits. 1LL promotes the product before it is multiplied.
        return common.isEmpty() ? 0LL : 1LL * common.width() * common.height();
    };
    const long long before = covered();
    ASSERT_GT(before, 0);
    eewMode(true);
    // The offscreen screen (800 x 800) has no room for both side by side: the window goes where it
    // covers least of the panel (the training window's own test checks the placement with room).
    EXPECT_LT(covered(), before / 2) << "the training window still covers the panel";
    eewMode(false);
}

TEST_F(MainFormTest, CloseRequestLogsTerminateAndStoresThePosition)
{
    Start();
    FForm->move(320, 240);
    // Closing sets AppTerminating, logs the terminate line, stores the window's left edge in the
    // store and stops the scheduler's timer.
    FForm->close();
    EXPECT_TRUE(AppTerminating);
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoInfo.log")).endsWith(QStringLiteral("12:00:00-Tolvo-Terminate\r\n")));
    EXPECT_EQ(Options->FOptionsNonUI->MainFormLeft(), FForm->x());
    EXPECT_FALSE(FForm->Scheduler().IsTimerEnabled());
    // The file is read only after the window and the store are gone, so the check holds whether
    // the key is written on close or when the store is destroyed.
    FForm.reset();
    Options = nullptr;
    FOptions.reset();
    QFile ini(FHome.filePath(QStringLiteral("Tolvo.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("MainFormLeft="));
}

} // namespace
