#pragma once

#include "core/EEWTypes.h"

#include <QString>

#include <memory>
#include <vector>

// What the layer controller asks of the EEW panel, from its main-thread timer. The base class is the
// panel of a program without one (tolvo-cli render, tests): it shows nothing, so the map follows
// every report and warned-area lists find no frame.
class TEEWPanelLink {
public:
    virtual ~TEEWPanelLink() = default;
    virtual void EEWBegin() {}
    virtual void EEWEEnd() {}
    virtual void AddEEWRec(const TEEWRec&) {}
    // Whether the event ReportID is the one shown in front.
    virtual bool HasPriority(const QString&) { return true; }
    // The frame showing Rec->ReportID takes the list (Rec becomes null); without such a frame Rec is
    // left with the caller and the result is false.
    virtual bool UpdateAlarmBox(std::unique_ptr<TAlarmListRec>&) { return false; }
    // A capture request of the frame showing Rec's event.
    virtual void DoCapture(const TEEWRec&) {}
    virtual void DoCancel(const TEEWRec&) {}
    // The frames whose event is not among Active become inactive.
    virtual void DeactivateFramesExcept(const std::vector<TEEWRec>&) {}
};
