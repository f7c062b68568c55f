// The plugin the build puts beside the program, loaded as the program loads it: the
// publishers made by zav-publish serving on loopback; and the loader's reason for a
// plugin that is missing, no library, or the wrong one.
#include "core/PluginLoader.h"
#include "publish/PublishingPlugin.h"

#include <QFile>
#include <QLibraryInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// An address in the loopback block, apart from the usual 127.0.0.1. Where the system does not let
// a program listen on it, the first test is skipped, not failed.
const QString Host = QStringLiteral("127.0.0.42");

// Read when the test runs, so ZAV_BUILD_DIR has to name the folder that holds the built plugin.
QString buildFolder() {
    return qEnvironmentVariable("ZAV_BUILD_DIR");
}
} // namespace

class TestPlugins : public QObject {
    Q_OBJECT
private slots:
    void publishersFromThePlugin();
    void reasons_data();
    void reasons();
};

void TestPlugins::publishersFromThePlugin() {
    const auto plugin =
        plugins::load<publish::PublishingPlugin>(publish::PublishingPluginName, {buildFolder()});
    QVERIFY2(plugin.instance, qPrintable(plugin.error));
    quint16 port = 0;
    {
        // Listening on port 0 lets the system choose a free port. The probe closes at the end of
        // this block, so that the exposer can then listen on the same port.
        QTcpServer probe;
        if (!probe.listen(QHostAddress(Host), 0))
            QSKIP("cannot listen on the test's loopback address");
        port = probe.serverPort();
    }
    // Declared before the publishers, which hold a log function referring to it, so it is
    // destroyed after them. Its lines are printed if the adapter does not start.
    QStringList log;
    const auto publishers =
        plugin.instance->createPublishers(4, [&log](const QString& line) { log << line; });
    publish::IntegrationSettings settings = publish::IntegrationSettings::defaults(1);
    settings.metricsEnabled = true;
    settings.metricsListen = Host + u':' + QString::number(port);
    publishers->restart(settings);
    QVERIFY2(publishers->isRunning(publish::Publishers::Adapter::Metrics),
             qPrintable(log.join('\n')));
    QCOMPARE(publishers->statusText(publish::Publishers::Adapter::Metrics),
             QStringLiteral("Serving /metrics on ") + settings.metricsListen);
    publishers->stop();
    QVERIFY(!publishers->isRunning(publish::Publishers::Adapter::Metrics));
}

void TestPlugins::reasons_data() {
    QTest::addColumn<QString>("content"); // the file copied to zav-publish.so; empty: no file
    QTest::addColumn<QString>("reason");  // a part of the loader's answer
    QTest::newRow("missing") << QString() << QStringLiteral("zav-publish.so not found");
    // A source file is text, so loading it as a library must fail. Just the file name is expected
    // in the answer, which leaves the wording of the load error open.
    QTest::newRow("not a library")
        << QFINDTESTDATA("test_plugins.cpp") << QStringLiteral("zav-publish.so");
    // Qt's own offscreen platform plugin is a real library and a real plugin, so it gets past the
    // load itself and has to be turned away for being the wrong kind.
    QTest::newRow("another plugin")
        << QLibraryInfo::path(QLibraryInfo::PluginsPath) +
               QStringLiteral("/platforms/libqoffscreen.so")
        << QStringLiteral("zav-publish.so is not the plugin this program needs");
}

void TestPlugins::reasons() {
    QFETCH(QString, content);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Asks the loader's own helper for the path, so the copy lies exactly where load looks for it
    // in this folder.
    const QString file = plugins::pluginFile(folder.path(), publish::PublishingPluginName);
    // QFile::copy does not overwrite, which is no concern in a fresh temporary folder. In the
    // "missing" row nothing is copied and the folder stays empty.
    if (!content.isEmpty())
        QVERIFY2(QFile::copy(content, file), qPrintable(content));
    const auto plugin =
        plugins::load<publish::PublishingPlugin>(publish::PublishingPluginName, {folder.path()});
    QVERIFY(!plugin.instance);
    QVERIFY2(plugin.error.contains(reason), qPrintable(plugin.error));
    // The answer must also name the folder that was searched, so that a user can see where the
    // plugin was expected.
    QVERIFY2(plugin.error.contains(folder.path()), qPrintable(plugin.error));
}

QTEST_MAIN(TestPlugins)
#include "test_plugins.moc"
