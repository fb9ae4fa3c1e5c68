/*
 * Shows a fixed set of TEEWFrame pages in a QTabWidget with its tab bar hidden, switched by a row
 * of checkable header buttons, plus a button that copies the front frame to the clipboard.
 * AddEEWRec sends each report to the frame that already holds its ReportID, or else to the first
 * frame with no report. CheckDisplayPriority then brings one active frame to the front and checks
 * its header. FCurrentHeader and the checked state of the buttons change together only through
 * SetCurrentHeader. Exceptions raised while frames are updated are caught and logged, not passed
 * on.
 */
#include "EEWPanelForm.h"

#include "eew/EEWPanelLogic.h"
#include "eew/EEWState.h"

#include "core/Clock.h"
#include "core/Log.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <exception>

namespace {

// Tabs start below this strip, and buttons are HeaderHeight - 4 tall at y = 2, leaving a 2 px
// margin above and below.
constexpr int HeaderHeight = 26;

// Header buttons on the dark strip: the pressed one (the frame in front) is white.
const QString HeaderStyle = QStringLiteral(
    "QPushButton { background: #4A515C; color: #E8E8E8; border: 1px solid #5F6773; border-radius: 3px; }"
    "QPushButton:checked { background: #FFFFFF; color: #000000; font-weight: bold; }"
    "QPushButton:disabled { background: #353A42; color: #7A808A; }");

QFont HeaderFont() {
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPointSizeF(9);
    return font;
}

} // namespace

TEEWPanelForm::TEEWPanelForm(QWidget* Parent)
    : QWidget(Parent) {
    setFixedSize(PanelWidth, PanelHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0x2B, 0x30, 0x38));
    setPalette(palette);

    FTabs = new QTabWidget(this);
    FTabs->setDocumentMode(true);
    FTabs->tabBar()->hide();
    FTabs->setGeometry(0, HeaderHeight, PanelWidth, PanelHeight - HeaderHeight);
    for (int i = 0; i < FrameCount; ++i) {
        auto* button = new QPushButton(this);
        // Each slot is 136 px wide with a 132 px button, so there is a 4 px gap; for example i = 2
        // spans x = 276 to 408.
        button->setGeometry(4 + i * 136, 2, 132, HeaderHeight - 4);
        button->setFont(HeaderFont());
        button->setCheckable(true);
        button->setStyleSheet(HeaderStyle);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [this, i] { HeaderButtonClick(i); });
        FEEWHeader[i] = button;
        // Frames are added in order, so tab index equals frame Index, which CheckDisplayPriority
        // and HeaderButtonClick rely on when they call setCurrentIndex.
        FEEWFrames[i] = new TEEWFrame(nullptr, button, i);
        FTabs->addTab(FEEWFrames[i], QString::number(i + 1));
    }
    FCopyButton = new QPushButton(QStringLiteral("コピー"), this);
    // Right-aligned: 60 px wide, ending 4 px before the panel edge.
    FCopyButton->setGeometry(PanelWidth - 64, 2, 60, HeaderHeight - 4);
    FCopyButton->setFont(HeaderFont());
    FCopyButton->setStyleSheet(HeaderStyle);
    FCopyButton->setFocusPolicy(Qt::NoFocus);
    FCopyButton->setToolTip(QStringLiteral("表示中の地震をクリップボードにコピー"));
    connect(FCopyButton, &QPushButton::clicked, this, [this] { CopyButtonClick(); });
}

TEEWPanelForm::~TEEWPanelForm() {
    // The chart threads call their frames: stop them while every frame still exists.
    for (TEEWFrame* frame : FEEWFrames)
        frame->ResetAll();
}

void TEEWPanelForm::SetTravelTimeTable(const TSojihyoList* Table) {
    for (TEEWFrame* frame : FEEWFrames)
        frame->SetTravelTimeTable(Table);
}

// ---- Called by the layer controller

void TEEWPanelForm::EEWBegin() {
    FLastEEWRec.reset();
    ClearLists();
}

void TEEWPanelForm::EEWEEnd() {
    FLastEEWRec.reset();
    ClearLists();
}

// Resets every frame, then unchecks all headers and clears the priority ID, so no frame is left in
// front.
void TEEWPanelForm::ClearLists() {
    for (TEEWFrame* frame : FEEWFrames)
        frame->ResetAll();
    SetCurrentHeader(nullptr);
    SetPriorityReportID(QString());
}

void TEEWPanelForm::AddEEWRec(const TEEWRec& Rec) {
    try {
        TEEWFrame* target = nullptr;
        for (TEEWFrame* frame : FEEWFrames)
            if (frame->EEWRec() && frame->ReportID() == Rec.ReportID) {
                target = frame;
                break;
            }
        if (target) {
            // Older or repeated report numbers of the event change nothing; a cancel always counts,
            // whatever number it carries.
            const bool cancels = Rec.IsCancel && !target->EEWRec()->IsCancel;
            // Example: stored report 5, incoming 5 returns with nothing shown; incoming 6 is
            // shown; a cancel numbered 3 is shown if the stored one is not a cancel, but a second
            // cancel is ignored.
            if (target->EEWRec()->ReportNo >= Rec.ReportNo && !cancels) return;
        } else {
            for (TEEWFrame* frame : FEEWFrames)
                if (!frame->EEWRec()) {
                    target = frame;
                    break;
                }
            if (!target) return; // a fourth event at once is not shown
        }
        target->SetActive(true);
        target->Add(Rec);
        // FLastEEWRec is replaced only after the frame has taken the report, so an ignored or
        // failed report leaves the previous copy in place.
        FLastEEWRec = std::make_unique<TEEWRec>();
        Rec.Assign(FLastEEWRec.get());
        CheckDisplayPriority();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TEEWPanelForm.AddEEWRec"), QString::fromUtf8(e.what()));
    }
}

void TEEWPanelForm::CheckDisplayPriority() {
    try {
        // Only active frames compete, so a frame whose event has ended never takes the front.
        std::vector<TEEWFrame*> active;
        // reports[i] is the report of active[i], so the index ChoosePriority returns picks the
        // frame directly from active.
        std::vector<const TEEWRec*> reports;
        for (TEEWFrame* frame : FEEWFrames)
            if (frame->Active() && frame->EEWRec()) {
                active.push_back(frame);
                reports.push_back(frame->EEWRec());
            }
        const int chosen =
            ChoosePriority(reports, TEEWPanelSettings::FromOptions().DisplayPriority, NowJST());
        // A negative index means no report was chosen (for example, no active frame), so priority
        // and the header check are cleared.
        if (chosen < 0) {
            SetPriorityReportID(QString());
            SetCurrentHeader(nullptr);
            return;
        }
        TEEWFrame* frame = active[chosen];
        SetPriorityReportID(frame->ReportID());
        SetCurrentHeader(frame->Button());
        FTabs->setCurrentIndex(frame->Index());
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TEEWPanelForm.CheckDisplayPriority"), QString::fromUtf8(e.what()));
    }
}

bool TEEWPanelForm::HasPriority(const QString& ReportID) {
    // False when no header is current or ReportID is empty; otherwise compares the current
    // button's text with ReportID.
    return FCurrentHeader && !ReportID.isEmpty() && FCurrentHeader->text() == ReportID;
}

bool TEEWPanelForm::UpdateAlarmBox(std::unique_ptr<TAlarmListRec>& Rec) {
    // On a false return Rec stays with the caller; on success it is moved into the frame and the
    // caller's pointer is left empty.
    if (!Rec) return false;
    TEEWFrame* frame = GetEEWFrameByReportID(Rec->ReportID);
    if (!frame) return false;
    frame->UpdateAlarmBox(std::move(Rec));
    return true;
}

void TEEWPanelForm::DoCapture(const TEEWRec& Rec) {
    if (TEEWFrame* frame = GetEEWFrameByReportID(Rec.ReportID)) frame->DoCapture(Rec);
}

void TEEWPanelForm::DoCancel(const TEEWRec& Rec) {
    if (TEEWFrame* frame = GetEEWFrameByReportID(Rec.ReportID)) frame->DoCancel(Rec);
}

void TEEWPanelForm::DeactivateFramesExcept(const std::vector<TEEWRec>& Active) {
    bool changed = false;
    for (TEEWFrame* frame : FEEWFrames) {
        if (!frame->Active()) continue;
        // Example: frames A and B active, list holds only A's report, so B is deactivated and
        // priority is rechecked. Inactive frames are skipped, so they cause no recheck.
        const bool listed = std::any_of(Active.begin(), Active.end(), [frame](const TEEWRec& Rec) {
            return Rec.ReportID == frame->ReportID();
        });
        if (!listed) {
            frame->SetActive(false);
            changed = true;
        }
    }
    // The event in front may have been the one that ended.
    if (changed) CheckDisplayPriority();
}

// ---- Frames

TEEWFrame* TEEWPanelForm::GetEEWFrameByReportID(const QString& ReportID) const {
    // An empty ID returns null, so frames with no ReportID never match. Unlike AddEEWRec, this
    // lookup also returns inactive frames.
    if (ReportID.isEmpty()) return nullptr;
    for (TEEWFrame* frame : FEEWFrames)
        if (frame->ReportID() == ReportID) return frame;
    return nullptr;
}

TEEWFrame* TEEWPanelForm::GetEEWFrame(int Index) const {
    return Index >= 0 && Index < FrameCount ? FEEWFrames[Index] : nullptr;
}

bool TEEWPanelForm::IsFrameActive(const QString& ReportID) const {
    const TEEWFrame* frame = GetEEWFrameByReportID(ReportID);
    return frame && frame->Active();
}

bool TEEWPanelForm::FrameExists(const QString& ReportID) const {
    return GetEEWFrameByReportID(ReportID) != nullptr;
}

void TEEWPanelForm::SetFrameDisabled(const QString& ReportID) {
    if (ReportID.isEmpty()) return;
    // Only the first active frame with this ID is disabled, and priority is rechecked only when
    // one was found.
    for (TEEWFrame* frame : FEEWFrames)
        if (frame->Active() && frame->ReportID() == ReportID) {
            frame->SetActive(false);
            CheckDisplayPriority();
            return;
        }
}

void TEEWPanelForm::AlarmTest(bool AEnabled, const QString&) {
    if (OnShowArea) OnShowArea(AEnabled);
    // Brings frame 0 to the front without changing which header is checked.
    if (AEnabled) FTabs->setCurrentIndex(0);
}

// ---- Header and copy buttons

QPushButton* TEEWPanelForm::HeaderButton(int Index) const {
    return Index >= 0 && Index < FrameCount ? FEEWHeader[Index] : nullptr;
}

void TEEWPanelForm::SetCurrentHeader(QPushButton* Button) {
    FCurrentHeader = Button;
    // A null Button leaves every header unchecked.
    for (QPushButton* header : FEEWHeader)
        header->setChecked(header == Button);
}

void TEEWPanelForm::HeaderButtonClick(int Index) {
    if (Index < 0 || Index >= FrameCount) return;
    FTabs->setCurrentIndex(Index);
    // Clicking a checkable button toggles it, so SetCurrentHeader re-checks the clicked one even
    // if the click unchecked it. The priority ID is left unchanged.
    SetCurrentHeader(FEEWHeader[Index]);
}

void TEEWPanelForm::CopyButtonClick() {
    try {
        // Copies whichever tab is in front, chosen by priority or by hand. The cast returns null
        // if the page is not a TEEWFrame.
        auto* frame = qobject_cast<TEEWFrame*>(FTabs->currentWidget());
        if (!frame) return;
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(frame->CapturePanel());
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TEEWPanelForm.SpeedButton4Click"), QString::fromUtf8(e.what()));
    }
}
