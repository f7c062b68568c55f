#pragma once

#include "app/frmMain.h"
#include "support/EventLogTexts.h"
#include "support/MsgBoxRecorder.h"
#include "support/SettingsSeed.h"

#include <QDir>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// The real main window on a temporary program folder, with a seeded settings store
// and message boxes answered at once. Its unload does not end the test process.
class GuiRig {
public:
    // The module's address, one per test executable (set by the build), so the
    // window tests running side by side never reach each other's module.
    static QString moduleAddress() {
        const QString address = qEnvironmentVariable("ZAV_TEST_MODULE_ADDRESS");
        return address.isEmpty() ? QStringLiteral("127.0.0.31") : address;
    }

    explicit GuiRig(const QString& setupDone = QStringLiteral("1"),
                    const QString& startHidden = QStringLiteral("0")) {
        StoredSettings stored = storedModule(moduleAddress(), QStringLiteral("Prüfstand"));
        stored[QStringLiteral("Settings/New")] = setupDone;
        stored[QStringLiteral("Settings/Mehide")] = startHidden;
        if (!seedSettings(stored))
            QTest::qFail("cannot seed the settings store", __FILE__, __LINE__);
        window = std::make_unique<frmMain>(folder.path(), QStringList{QStringLiteral("zav")});
        window->setProcessEnd([this] { ++processEnds; });
    }
    ~GuiRig() { window.reset(); }
    GuiRig(const GuiRig&) = delete;
    GuiRig& operator=(const GuiRig&) = delete;

    template <typename T = QWidget> T* find(const QString& name) const {
        return window->findChild<T*>(name);
    }

    // The event log's texts, without date and time.
    QStringList eventLog() const {
        return eventLogTexts(QDir(folder.path()).filePath(QStringLiteral("Log.txt")));
    }

    QTemporaryDir folder;
    MsgBoxRecorder boxes;
    std::unique_ptr<frmMain> window;
    int processEnds = 0;
};

// A module stand-in on the rig's address: accepts one connection and keeps what
// arrives. Skips the test when the port cannot be bound.
class ModulePeer {
public:
    bool listen() { return server.listen(QHostAddress(GuiRig::moduleAddress()), 50013); }
    bool accept() {
        if (!QTest::qWaitFor([this] { return server.hasPendingConnections(); }, 5000))
            return false;
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, peer,
                         [this] { received += peer->readAll(); });
        return true;
    }
    bool disconnected() const { return peer && peer->state() == QAbstractSocket::UnconnectedState; }

    QTcpServer server;
    QTcpSocket* peer = nullptr;
    QByteArray received;
};
