#pragma once

#include "integration/Traffic.h"
#include "integration/WindowRig.h"
#include "support/SimProcess.h"

#include <QtTest>

// A dialog opened from its menu and closed with its close box, which acts as Cancel:
// the module hangs up on "END", the link is rebuilt and measures on, and no request
// holding `notWritten` reaches the module. The caller checks QTest::currentTestFailed().
template <typename Dialog>
void closeWithCloseBox(WindowRig& rig, SimProcess& sim, const char* menu,
                       const QString& notWritten) {
    rig.trigger(menu);
    QVERIFY(!sim.waitForLine(QStringLiteral("^CLOSE \\d+ end$")).isNull());
    QTRY_COMPARE(rig.window->link().socketState(), 0);
    auto* dialog = rig.window->findChild<Dialog*>();
    QVERIFY(dialog && dialog->isVisible());

    sim.skipSeen();
    const qsizetype closed = sim.lines().size();
    dialog->close();

    QTRY_VERIFY2_WITH_TIMEOUT(
        traffic::rebuiltAndMeasuring(sim.lines(), closed),
        qPrintable(sim.lines().mid(closed).join(u'\n') + u'\n' + rig.screenLog().join(u'\n')),
        10000);
    QVERIFY(!traffic::requests(sim.lines(), closed).join(u' ').contains(notWritten));
    const qsizetype next = traffic::find(sim.lines(), QStringLiteral("^TX REL1"), closed) + 1;
    QTRY_VERIFY_WITH_TIMEOUT(traffic::measuring(sim.lines(), next), 10000);
    QVERIFY(!rig.window->findChild<Dialog*>());
}
