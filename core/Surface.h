#pragma once

#include "core/ScreenLog.h"

#include <QString>
#include <QtGlobal>

// The main window as the logic sees it: captions by control name, the on-screen
// log, the export switch. The window implements it over its widgets; tests use a fake.
enum class Ctl {
    // main area
    lblalias,
    lblIP,
    lblVerbindungsstatus,
    lblModus,
    lblSensorOptions, // index 0..2
    lblChannelwert,   // index 0..2
    lblMinMax,        // index 0..2
    lblSensorstatus,  // index 0..2
    lblRelaisstatus1,
    lblRelaisstatus2,
    lblgrenzWarnung,
    lblgrenzalarm,
    StatusPanel1,
    StatusPanel2,
    // service area
    btn_Status,
    Label1,
    Label3,
    Label4,
    Label5,
    Label6,
    Label7,
    chINI,
    txtInterval,
};

class Surface : public ScreenLog {
public:
    virtual void setCaption(Ctl control, const QString& text, int index = 0) = 0;
    virtual QString caption(Ctl control, int index = 0) const = 0;
    // Background of btn_Status.
    virtual void setStatusColour(quint8 red, quint8 green, quint8 blue) = 0;

    // chINI and txtInterval
    virtual bool isChecked(Ctl control) const = 0;
    virtual void setChecked(Ctl control, bool checked) = 0;
};
