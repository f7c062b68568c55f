/*
 * Resolves a plugin to one live instance or an error text. A plugin linked into the executable
 * wins and is matched by interface id alone; otherwise the folders are tried in order for a file
 * named after the plugin. The first file that exists settles the outcome, so a broken one ends the
 * search instead of falling through to later folders.
 */
#include "core/PluginLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>

namespace plugins {
namespace {

constexpr QLatin1StringView librarySuffix() {
#ifdef Q_OS_WIN
    return QLatin1StringView(".dll");
#else
    return QLatin1StringView(".so");
#endif
}

QObject* staticInstance(const char* iid) {
    const QString wanted = QString::fromLatin1(iid);
    const QList<QStaticPlugin> linked = QPluginLoader::staticPlugins();
    for (const QStaticPlugin& plugin : linked)
        if (plugin.metaData().value(QLatin1StringView("IID")).toString() == wanted)
            return plugin.instance();
    return nullptr;
}

} // namespace

QString pluginFile(const QString& folder, const QString& name) {
    return QDir(folder).filePath(name + librarySuffix());
}

QStringList searchFolders() {
    return {QCoreApplication::applicationDirPath()};
}

LoadedPlugin load(const QString& name, const char* iid, const QStringList& folders) {
    if (QObject* linked = staticInstance(iid))
        return {linked, {}};

    QStringList looked;
    for (const QString& folder : folders) {
        const QString file = pluginFile(folder, name);
        if (!QFileInfo::exists(file)) {
            // Missing files are only collected, so that the final message can name each path
            // tried.
            looked << QDir::toNativeSeparators(file);
            continue;
        }
        // The loader keeps the library and its instance for the rest of the run.
        QPluginLoader loader(file);
        QObject* instance = loader.instance();
        if (!instance)
            return {nullptr, loader.errorString()};
        // Checked here because the template load casts by the same id: a foreign plugin would
        // otherwise give a null instance with an empty error.
        if (!instance->qt_metacast(iid))
            return {nullptr, QStringLiteral("%1 is not the plugin this program needs")
                                 .arg(QDir::toNativeSeparators(file))};
        return {instance, {}};
    }
    return {nullptr, QStringLiteral("%1 not found").arg(looked.join(QStringLiteral(", ")))};
}

} // namespace plugins
