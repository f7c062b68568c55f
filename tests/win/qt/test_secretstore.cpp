#include "config/SecretStore.h"

#include <QTest>
#include <optional>

namespace {
// Runs one call of the store and waits for its answer.
template <typename Call> std::optional<SecretStore::Result> answerOf(Call call) {
    std::optional<SecretStore::Result> got;
    call([&](const SecretStore::Result& result) { got = result; });
    if (!QTest::qWaitFor([&] { return got.has_value(); }, 5000))
        return std::nullopt;
    return got;
}
} // namespace

// The MQTT password in Windows' Credential Manager: written, read back, removed, and
// every answer on the event loop, never within the call.
class TestSecretStore : public QObject {
    Q_OBJECT
private slots:
    void init() {
        SecretStore store;
        answerOf([&](SecretStore::Done done) { store.removeMqttPassword(std::move(done)); });
    }

    void writtenReadAndRemoved() {
        SecretStore store;
        // Not ASCII, and with a blank: stored as the user typed it.
        const QString password = QStringLiteral("gr\u00fcn 42\u20ac");
        const auto written = answerOf(
            [&](SecretStore::Done done) { store.writeMqttPassword(password, std::move(done)); });
        QVERIFY(written);
        QCOMPARE(written->outcome, SecretStore::Outcome::Done);

        const auto read =
            answerOf([&](SecretStore::Done done) { store.readMqttPassword(std::move(done)); });
        QVERIFY(read);
        QCOMPARE(read->outcome, SecretStore::Outcome::Done);
        QCOMPARE(read->password, password);
        QVERIFY(!read->message.contains(password));

        const auto removed =
            answerOf([&](SecretStore::Done done) { store.removeMqttPassword(std::move(done)); });
        QVERIFY(removed);
        QCOMPARE(removed->outcome, SecretStore::Outcome::Done);
        const auto gone =
            answerOf([&](SecretStore::Done done) { store.readMqttPassword(std::move(done)); });
        QVERIFY(gone);
        QCOMPARE(gone->outcome, SecretStore::Outcome::NotFound);
        QVERIFY(gone->password.isEmpty());
    }

    // Removing what is not there is what was asked for.
    void removingNothingIsDone() {
        SecretStore store;
        const auto removed =
            answerOf([&](SecretStore::Done done) { store.removeMqttPassword(std::move(done)); });
        QVERIFY(removed);
        QCOMPARE(removed->outcome, SecretStore::Outcome::Done);
    }

    void answersComeLater() {
        SecretStore store;
        bool answered = false;
        store.readMqttPassword([&](const SecretStore::Result&) { answered = true; });
        QVERIFY(!answered);
        QTRY_VERIFY(answered);
    }

    // A store that goes before its answer takes the answer with it.
    void noAnswerAfterTheStoreIsGone() {
        bool answered = false;
        {
            SecretStore store;
            store.readMqttPassword([&](const SecretStore::Result&) { answered = true; });
        }
        QTest::qWait(100);
        QVERIFY(!answered);
    }
};

QTEST_GUILESS_MAIN(TestSecretStore)
#include "test_secretstore.moc"
