#pragma once

#include "core/MsgBox.h"
#include "support/EventLogTexts.h"

#include <QFile>
#include <QStringList>

// Answers every message box at once and keeps its text; restores the previous
// handler when it goes.
class MsgBoxRecorder {
public:
    MsgBoxRecorder() {
        previous_ = setMsgBoxHandler([this](const MsgBoxCall& call) {
            texts << call.text;
            allCritical =
                allCritical && call.title == QLatin1String("ZAV") && call.icon == MsgIcon::Critical;
        });
        setBeepHandler([] {});
    }
    ~MsgBoxRecorder() { setMsgBoxHandler(previous_); }
    MsgBoxRecorder(const MsgBoxRecorder&) = delete;
    MsgBoxRecorder& operator=(const MsgBoxRecorder&) = delete;

    QStringList texts;
    // Every box so far had the title "ZAV" and the error icon.
    bool allCritical = true;

private:
    MsgBoxHandler previous_;
};
