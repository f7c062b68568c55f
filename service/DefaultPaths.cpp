/*
 * Makes the default paths by joining text. Nothing here reads the disk or the environment: the
 * caller passes in the folders it found, and an empty string stands for one that is not known.
 */
#include "service/DefaultPaths.h"

namespace defaultpaths {
namespace {
// The ZAV folder in the program-data folder, without a doubled separator.
QString programDataPath(const QString& programData, const QString& name) {
    QString base = programData.isEmpty() ? QStringLiteral("C:\\ProgramData") : programData;
    // Removes every trailing separator of either kind: "D:\Data\/" becomes "D:\Data", and the
    // configuration file is then "D:\Data\ZAV\zavd.conf".
    while (base.endsWith(u'\\') || base.endsWith(u'/'))
        base.chop(1);
    return base + QStringLiteral("\\ZAV\\") + name;
}
} // namespace

QString programData(const QString& knownFolder, const QString& variable) {
    return knownFolder.isEmpty() ? variable : knownFolder;
}

QString configFile(Platform platform, const QString& programData) {
    if (platform == Platform::Windows)
        return programDataPath(programData, QStringLiteral("zavd.conf"));
    return QStringLiteral("/etc/zav/zavd.conf");
}

QString historyDir(Platform platform, const QString& stateDirectory, const QString& programData) {
    if (platform == Platform::Windows)
        return stateDirectory.isEmpty() ? programDataPath(programData, QStringLiteral("history"))
                                        : stateDirectory;
    // Takes the text before the first colon: "/a:/b" gives "/a", and a value without a colon comes
    // back whole.
    return stateDirectory.isEmpty() ? QStringLiteral("/var/lib/zav")
                                    : stateDirectory.section(u':', 0, 0);
}

QString serviceLogFile(const QString& programData) {
    return programDataPath(programData, QStringLiteral("zavd.log"));
}

} // namespace defaultpaths
