#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The parts of the program that pull in large libraries (the trend window's plot, the
// publishers' network stacks) are plugins, loaded the first time they are used. A
// plugin linked into the executable itself (the tests' in-process windows) is taken
// first; otherwise the file is looked for in the program folder, where the build tree,
// the install and a Windows deployment all put it beside the executable.
struct LoadedPlugin {
    QObject* instance = nullptr; // owned by the loader, alive until the program ends
    QString error;               // why there is none
};

namespace plugins {

// The file of plugin `name` in `folder`: "zav-trend" becomes zav-trend.so or .dll.
QString pluginFile(const QString& folder, const QString& name);

// The folders searched, in order: the program folder (the folder of the executable).
QStringList searchFolders();

// The instance of the plugin `name` that implements interface `iid`, loaded on the
// first call and kept; looked for in `folders` after the executable itself.
LoadedPlugin load(const QString& name, const char* iid,
                  const QStringList& folders = searchFolders());

// As load, for an interface declared with Q_DECLARE_INTERFACE.
template <class Interface> struct Loaded {
    Interface* instance = nullptr;
    QString error;
};
template <class Interface>
Loaded<Interface> load(const QString& name, const QStringList& folders = searchFolders()) {
    const LoadedPlugin plugin = load(name, qobject_interface_iid<Interface*>(), folders);
    return {qobject_cast<Interface*>(plugin.instance), plugin.error};
}

} // namespace plugins
