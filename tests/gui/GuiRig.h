#pragma once

#include "app/frmMain.h"
#include "core/MsgBox.h"
#include "core/Settings.h"
#include "support/EventLogTexts.h"

#include <QDir>
#include <QFile>
#include <QSettings>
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
    static constexpr auto ModuleAddress = "127.0.0.31";

    explicit GuiRig(const QString& setupDone = QStringLiteral("1"),
                    const QString& startHidden = QStringLiteral("0")) {
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("ZAV"),
                  QStringLiteral("ZAV"))
            .clear();
        settings::SaveSetting(QStringLiteral("Settings"), QStringLiteral("New"), setupDone);
        settings::SaveSetting(QStringLiteral("Settings"), QStringLiteral("Mehide"), startHidden);
        settings::SaveSetting(QStringLiteral("ZAV1"), QStringLiteral("IP"),
                              QString::fromLatin1(ModuleAddress));
        settings::SaveSetting(QStringLiteral("ZAV1"), QStringLiteral("Alias"),
                              QStringLiteral("Prüfstand"));
        previousBox_ = setMsgBoxHandler([this](const MsgBoxCall& call) { boxes << call.text; });
        window = std::make_unique<frmMain>(folder.path(), QStringList{QStringLiteral("zav")});
        window->setProcessEnd([this] { ++processEnds; });
    }
    ~GuiRig() {
        window.reset();
        setMsgBoxHandler(previousBox_);
    }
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
    std::unique_ptr<frmMain> window;
    QStringList boxes;
    int processEnds = 0;

private:
    MsgBoxHandler previousBox_;
};

// A module stand-in on the rig's address: accepts one connection and keeps what
// arrives. Skips the test when the port cannot be bound.
class ModulePeer {
public:
    bool listen() {
        return server.listen(QHostAddress(QString::fromLatin1(GuiRig::ModuleAddress)), 50013);
    }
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
