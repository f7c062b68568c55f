// The plugins the build puts beside the program, loaded as the program loads them: the
// trend window made by zav-trend, the publishers made by zav-publish serving on
// loopback; and the loader's reason for a plugin that is missing, no library, or the
// wrong one.
#include "app/TrendWindowFactory.h"
#include "core/ModuleState.h"
#include "core/PluginLoader.h"
#include "publish/PublishingPlugin.h"

#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

namespace {
// Serves both for the probe that finds a port and for the address the metrics are served on, so
// the port is free on the very address used.
const QString Host = QStringLiteral("127.0.0.42");

// ZAV_BUILD_DIR must name the folder with the built plugins: both loading tests and the copied
// plugin in reasons() depend on it.
QString buildFolder() {
    return qEnvironmentVariable("ZAV_BUILD_DIR");
}
} // namespace

class TestPlugins : public QObject {
    Q_OBJECT
private slots:
    void trendWindowFromThePlugin();
    void publishersFromThePlugin();
    void reasons_data();
    void reasons();
};

void TestPlugins::trendWindowFromThePlugin() {
    const auto plugin = plugins::load<TrendWindowFactory>(TrendPluginName, {buildFolder()});
    QVERIFY2(plugin.instance, qPrintable(plugin.error));
    ModuleState state;
    TrendSources sources;
    QTemporaryDir history;
    sources.folder = history.path();
    QWidget parent;
    // QPointer turns null when the window is deleted, which is how the end of the test sees it go.
    QPointer<QWidget> window = plugin.instance->createTrendWindow(state, sources, &parent);
    QVERIFY(window);
    QCOMPARE(window->objectName(), QStringLiteral("frmTrend"));
    // A widget with a parent is normally embedded in it; this one must still be a window of its
    // own.
    QVERIFY(window->isWindow());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Closed, it deletes itself.
    window->close();
    // The deletion may need another pass of the event loop, so the check is repeated while events
    // are processed.
    QTRY_VERIFY(!window);
}

void TestPlugins::publishersFromThePlugin() {
    const auto plugin =
        plugins::load<publish::PublishingPlugin>(publish::PublishingPluginName, {buildFolder()});
    QVERIFY2(plugin.instance, qPrintable(plugin.error));
    quint16 port = 0;
    {
        // Port 0 lets the system choose a free port. The block ends the probe's life and so
        // releases the port before the publishers bind it.
        QTcpServer probe;
        if (!probe.listen(QHostAddress(Host), 0))
            QSKIP("cannot listen on the test's loopback address");
        port = probe.serverPort();
    }
    QStringList log;
    const auto publishers =
        plugin.instance->createPublishers(4, [&log](const QString& line) { log << line; });
    publish::IntegrationSettings settings = publish::IntegrationSettings::defaults(1);
    settings.metricsEnabled = true;
    settings.metricsListen = Host + u':' + QString::number(port);
    publishers->restart(settings);
    // Asked straight after restart() with no event loop in between, so the adapter must be
    // listening by the time restart() returns. On failure the publishers' own log lines are shown.
    QVERIFY2(publishers->isRunning(publish::Publishers::Adapter::Metrics),
             qPrintable(log.join('\n')));
    QCOMPARE(publishers->statusText(publish::Publishers::Adapter::Metrics),
             QStringLiteral("Serving /metrics on ") + settings.metricsListen);
    publishers->stop();
    QVERIFY(!publishers->isRunning(publish::Publishers::Adapter::Metrics));
}

void TestPlugins::reasons_data() {
    QTest::addColumn<QByteArray>("content"); // of zav-trend.so; empty: no file
    QTest::addColumn<QString>("reason");     // a part of the loader's answer
    QTest::newRow("missing") << QByteArray() << QStringLiteral("zav-trend.so not found");
    QTest::newRow("not a library") << QByteArray("no library") << QStringLiteral("zav-trend.so");
    QTest::newRow("the other plugin")
        << QByteArray("zav-publish.so")
        << QStringLiteral("zav-trend.so is not the plugin this program needs");
}

void TestPlugins::reasons() {
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = plugins::pluginFile(folder.path(), TrendPluginName);
    // This one content is a file name, not bytes to write: the real publishing plugin is copied
    // under the trend plugin's name, so it is a proper library but has the wrong interface. Empty
    // content leaves the folder empty.
    if (content == "zav-publish.so") {
        QVERIFY(QFile::copy(QDir(buildFolder()).filePath(QString::fromLatin1(content)), file));
    } else if (!content.isEmpty()) {
        // Leaving this block closes the file, so its bytes are on disk before the loader opens it.
        QFile written(file);
        QVERIFY(written.open(QIODevice::WriteOnly) && written.write(content) == content.size());
    }
    const auto plugin = plugins::load<TrendWindowFactory>(TrendPluginName, {folder.path()});
    QVERIFY(!plugin.instance);
    QVERIFY2(plugin.error.contains(reason), qPrintable(plugin.error));
    // Whatever the reason, the answer must also name the folder that was searched.
    QVERIFY2(plugin.error.contains(folder.path()), qPrintable(plugin.error));
}

// The trend window is a widget, so this needs the application object QTEST_MAIN creates, not a
// guiless one.
QTEST_MAIN(TestPlugins)
#include "test_plugins.moc"
