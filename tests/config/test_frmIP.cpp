/*
 * Exercises the dialog that asks for a new module address, with a real state and event log but
 * recorded message boxes. The dialog splits the current address into four boxes when it is
 * constructed; OK checks them, writes the octets to the shared state and raises the connect flags
 * with the address-change mode, while Cancel raises the same flags with the read mode. Tests fill
 * the state, call open(), act on the widgets and then compare the state and the log file.
 */
#include "config/frmIP.h"
#include "core/EventLog.h"
#include "core/ModuleState.h"
#include "support/EventLogTexts.h"
#include "support/MsgBoxRecorder.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <array>
#include <memory>

using Octets = std::array<quint8, 4>;

class TestFrmIP : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder;
    // Must come before log, which is constructed from it. init() assigns a new value in place, so
    // the log stays bound to the same object.
    ModuleState state;
    EventLog log{state};
    // Owns the dialog as its parent, so a dialog still open at the end of a test goes with it.
    std::unique_ptr<QWidget> host;
    QPointer<frmIP> dlg;
    std::unique_ptr<MsgBoxRecorder> boxes;

    void open() { dlg = new frmIP(state, log, host.get()); }
    // Aborts the program when the dialog is already deleted or the name is unknown, so the result
    // is never null.
    template <typename W> W* w(const QString& name) const {
        W* found = dlg ? dlg->findChild<W*>(name) : nullptr;
        QTEST_ASSERT(found);
        return found;
    }
    QLineEdit* octetBox(int i) const { return w<QLineEdit>(QStringLiteral("Text1_%1").arg(i)); }
    QStringList octetTexts() const {
        QStringList texts;
        for (int i = 0; i < 4; ++i)
            texts << octetBox(i)->text();
        return texts;
    }
    void typeOctets(const QStringList& texts) {
        for (int i = 0; i < 4; ++i)
            octetBox(i)->setText(texts[i]);
    }
    // A failed QCOMPARE returns from this helper only; the calling test is marked as failed but
    // runs on.
    void verifyNoFlags() const {
        QCOMPARE(state.ConnectRequest, quint8(0));
        QCOMPARE(state.OperationMode, quint8(0));
        QCOMPARE(state.StartSequence, quint8(0));
        QCOMPARE(state.LinkEnabled, quint8(0));
    }

private slots:
    void init() {
        QVERIFY(folder.isValid());
        state = ModuleState{};
        state.LogFilePath = folder.filePath(QStringLiteral("Log.txt"));
        // The folder outlives the single test, so lines logged by the test before must be removed.
        QFile::remove(state.LogFilePath);
        state.ModuleIP = QStringLiteral("127.0.0.21");
        // Recognisable start values: an octet that was not written shows up as its own position, 1
        // to 4.
        state.NewIPOctets = {1, 2, 3, 4};
        host = std::make_unique<QWidget>();
        boxes = std::make_unique<MsgBoxRecorder>();
    }
    void cleanup() {
        // Host first: the dialog is destroyed while the message box recorder is still in place.
        host.reset();
        boxes.reset();
    }

    void window() {
        open();
        QCOMPARE(dlg->windowTitle(), QStringLiteral("IP-Address"));
        QVERIFY(dlg->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(!(dlg->windowFlags() & Qt::WindowMinMaxButtonsHint));
        // 4695 x 2295 twips at 15 twips a pixel.
        QCOMPARE(dlg->minimumSize(), QSize(313, 153));
        QCOMPARE(dlg->maximumSize(), QSize(313, 153));
        QCOMPARE(w<QLabel>("Label1")->text(), QStringLiteral("IP-Address:"));
        QCOMPARE(w<QLabel>("Label2")->text(), QStringLiteral("Change in"));
        QCOMPARE(w<QLabel>("lbloldIP")->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        // family() returns the requested name, so this holds without that font being installed.
        QCOMPARE(w<QLabel>("Label1")->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(octetBox(0)->font().pointSizeF(), 13.5);
        for (int i = 1; i < 4; ++i)
            QVERIFY(octetBox(i - 1)->geometry().right() < octetBox(i)->geometry().left());
        // Push buttons in a dialog are auto-default unless told otherwise, which would let Enter
        // press one; enterAndEscapeDoNothing relies on this being off.
        for (auto* button : dlg->findChildren<QPushButton*>())
            QVERIFY(!button->isDefault() && !button->autoDefault());
        // Every control lies inside the form.
        for (auto* child : dlg->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            QVERIFY2(dlg->rect().contains(child->geometry()), qPrintable(child->objectName()));
    }

    void load_data() {
        QTest::addColumn<QString>("moduleIP");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("logged");
        QTest::newRow("address") << "127.0.0.21" << QStringList{"127", "0", "0", "21"}
                                 << QStringList{};
        QTest::newRow("padded parts")
            << "127.000.010.022" << QStringList{"127", "0", "10", "22"} << QStringList{};
        // A bad part ends the load before the boxes: they keep their design texts.
        QTest::newRow("part not a number")
            << "127.0.x.1" << QStringList{"192", "168", "100", "200"}
            << QStringList{"IPCHANCE open Sub", "[13] Type mismatch"};
        // Each part must fit a byte: x is no number (13), 256 is one too many (6).
        QTest::newRow("part above 255") << "127.0.0.256" << QStringList{"192", "168", "100", "200"}
                                        << QStringList{"IPCHANCE open Sub", "[6] Overflow"};
    }
    void load() {
        QFETCH(QString, moduleIP);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, logged);
        state.ModuleIP = moduleIP;
        open();
        // The label takes the address unparsed, so it shows even a malformed one.
        QCOMPARE(w<QLabel>("lbloldIP")->text(), moduleIP);
        QCOMPARE(octetTexts(), shown);
        QCOMPARE(eventLogTexts(state.LogFilePath), logged);
        QCOMPARE(state.NewIPOctets, (Octets{1, 2, 3, 4})); // untouched until OK
        verifyNoFlags();
    }

    void okRejected_data() {
        QTest::addColumn<QString>("third");
        QTest::newRow("256") << "256";
        QTest::newRow("-1") << "-1";
        QTest::newRow("letter") << "a";
        QTest::newRow("empty") << "";
        QTest::newRow("digits and letters") << "12abc";
    }
    void okRejected() {
        QFETCH(QString, third);
        open();
        typeOctets({"127", "0", third, "22"});
        w<QPushButton>("cmdOK")->click();
        QCOMPARE(boxes->texts, QStringList{"Invalid input"});
        QVERIFY(boxes->allCritical);
        // The valid boxes are taken, the invalid one keeps its old octet.
        QCOMPARE(state.NewIPOctets, (Octets{127, 0, 3, 22}));
        verifyNoFlags();
        QVERIFY(eventLogTexts(state.LogFilePath).isEmpty());
        // Lets a deferred deletion happen, so a dialog that had closed would be caught by the next
        // line.
        QTest::qWait(0);
        QVERIFY(!dlg.isNull());
    }

    // Passes the check, but rounds to 256 when converted: the trap takes it.
    void okOverflowIsTrapped() {
        open();
        typeOctets({"127", "255.5", "0", "22"});
        w<QPushButton>("cmdOK")->click();
        QCOMPARE(boxes->texts, QStringList{});
        QCOMPARE(eventLogTexts(state.LogFilePath),
                 (QStringList{"IPCHANCE OK Sub", "[6] Overflow"}));
        // Unlike a refused box, the trapped one ends the work: 127 was stored, 255.5 failed, and
        // the valid 0 and 22 after it were not reached.
        QCOMPARE(state.NewIPOctets, (Octets{127, 2, 3, 4}));
        verifyNoFlags();
    }

    void okAccepted() {
        open();
        // Leading blanks and zeros are accepted: " 0" becomes 0 and "010" becomes 10, not an octal
        // 8.
        typeOctets({"127", "0", " 0", "010"});
        w<QPushButton>("cmdOK")->click();
        QCOMPARE(boxes->texts, QStringList{});
        QCOMPARE(state.NewIPOctets, (Octets{127, 0, 0, 10}));
        QCOMPARE(state.ConnectRequest, quint8(1));
        QCOMPARE(state.OperationMode, quint8(ModuleState::ModeIPChange));
        QCOMPARE(state.StartSequence, quint8(1));
        QCOMPARE(state.LinkEnabled, quint8(1));
        QCOMPARE(state.ModuleIP, QStringLiteral("127.0.0.21")); // until the module confirms
        // The dialog is deleted through the event loop, not within click(), hence the wait.
        QTRY_VERIFY(dlg.isNull());
    }

    void cancel_data() {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Cancel") << false;
        QTest::newRow("close box acts as Cancel") << true;
    }
    void cancel() {
        QFETCH(bool, closeBox);
        open();
        dlg->show();
        typeOctets({"127", "0", "0", "99"});
        if (closeBox)
            dlg->close();
        else
            w<QPushButton>("cmdCancel")->click();
        // Cancel reconnects as well; just the mode differs from OK, and the typed 99 is dropped.
        QCOMPARE(state.ConnectRequest, quint8(1));
        QCOMPARE(state.OperationMode, quint8(ModuleState::ModeReadSettings));
        QCOMPARE(state.StartSequence, quint8(1));
        QCOMPARE(state.LinkEnabled, quint8(1));
        QCOMPARE(state.NewIPOctets, (Octets{1, 2, 3, 4}));
        QTRY_VERIFY(dlg.isNull());
    }

    // QDialog itself would close on Escape and press a button on Enter. The rows also put the
    // focus on the buttons, where Enter must not click either.
    void enterAndEscapeDoNothing_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::newRow("Enter in a box") << "Text1_3" << int(Qt::Key_Return);
        QTest::newRow("keypad Enter in a box") << "Text1_0" << int(Qt::Key_Enter);
        QTest::newRow("Esc in a box") << "Text1_1" << int(Qt::Key_Escape);
        QTest::newRow("Enter on OK") << "cmdOK" << int(Qt::Key_Return);
        QTest::newRow("Enter on Cancel") << "cmdCancel" << int(Qt::Key_Return);
        QTest::newRow("Esc on Cancel") << "cmdCancel" << int(Qt::Key_Escape);
    }
    void enterAndEscapeDoNothing() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        open();
        dlg->show();
        // Without an active window setFocus() would not give the widget the focus.
        QVERIFY(QTest::qWaitForWindowActive(dlg));
        auto* target = w<QWidget>(focus);
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key));
        QTest::qWait(0);
        QVERIFY(!dlg.isNull());
        QVERIFY(dlg->isVisible());
        verifyNoFlags();
        QCOMPARE(boxes->texts, QStringList{});
    }
};

QTEST_MAIN(TestFrmIP)
#include "test_frmIP.moc"
