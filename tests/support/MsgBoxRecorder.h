#pragma once

#include "core/MsgBox.h"

#include <QList>
#include <QStringList>
#include <functional>

// Answers every message box at once, as if OK were pressed, and keeps it; counts the
// beeps of rejected input. The previous box handler comes back when it goes; beeps
// are silent again then. One recorder at a time.
class MsgBoxRecorder {
public:
    MsgBoxRecorder() {
        previous_ = setMsgBoxHandler([this](const MsgBoxCall& call) {
            calls << call;
            texts << call.text;
            allCritical =
                allCritical && call.title == QLatin1String("ZAV") && call.icon == MsgIcon::Critical;
            if (onBox)
                onBox(call);
        });
        setBeepHandler([this] { ++beeps; });
    }
    ~MsgBoxRecorder() {
        setMsgBoxHandler(previous_);
        setBeepHandler({});
    }
    MsgBoxRecorder(const MsgBoxRecorder&) = delete;
    MsgBoxRecorder& operator=(const MsgBoxRecorder&) = delete;

    // Every box so far, in order, and their texts alone.
    QList<MsgBoxCall> calls;
    QStringList texts;
    // Every box so far had the title "ZAV" and the error icon.
    bool allCritical = true;
    int beeps = 0;
    // Runs while the box stands, after it is recorded: what the program has done by
    // then, or an error the box raises.
    std::function<void(const MsgBoxCall&)> onBox;

private:
    MsgBoxHandler previous_;
};
