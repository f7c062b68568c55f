/*
 * Turns the service's ini file into a ServiceConfig and a list of the problems found on the way,
 * with their lines. loadConfig() has IniFile split the text, then one Reader goes over the result:
 * checkLayout() puts the accepted keys into tables, the read methods take their values from those
 * tables, and the listener checks compare what has been read. A wrong value is reported and
 * reading goes on, so one run can show several problems. The config can therefore be partly filled
 * or hold refused values: ConfigLoad::ok() has to be asked before it is used, and report() words
 * the problems for the user.
 */
#include "service/ServiceConfig.h"

#include "alarms/AlarmRanges.h"
#include "core/FormulaText.h"
#include "core/HistorySettings.h"
#include "core/SettingsNumber.h"
#include "publish/ListenAddress.h"
#include "publish/metrics/MetricsSettings.h"
#include "publish/modbus/ModbusAdapter.h"
#include "publish/modbus/ModbusSettings.h"
#include "publish/mqtt/MqttPassword.h"
#include "service/DefaultPaths.h"
#include "service/IniFile.h"
#include "service/KnownFolder.h"
#include "service/WebFront.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {

const QString ModulePrefix = QStringLiteral("module.");
const QString DefaultWebListen = QStringLiteral("127.0.0.1:9714");
// Counted by QString::size(), in UTF-16 units: a character outside the basic plane, such as an
// emoji, takes two of the 256.
constexpr qsizetype MaxAliasLength = 256;

// The keys each section knows; a module section's under "module".
const QHash<QString, QStringList>& knownKeys() {
    // Built once, on the first call. checkLayout() drops a key that is not listed here with a
    // warning, so a new key needs an entry here as well as its read method; without the entry
    // has() never finds it.
    static const QHash<QString, QStringList> keys{
        {QStringLiteral("module"),
         {QStringLiteral("address"), QStringLiteral("alias"), QStringLiteral("modbus_unit")}},
        {QStringLiteral("mqtt"),
         {QStringLiteral("host"), QStringLiteral("port"), QStringLiteral("base"),
          QStringLiteral("discovery"), QStringLiteral("discovery_prefix"),
          QStringLiteral("client_id"), QStringLiteral("user"), QStringLiteral("password_file"),
          QStringLiteral("tls"), QStringLiteral("ca_file"), QStringLiteral("cert_file"),
          QStringLiteral("key_file")}},
        {QStringLiteral("prometheus"), {QStringLiteral("listen")}},
        {QStringLiteral("modbus"),
         {QStringLiteral("listen"), QStringLiteral("allow"), QStringLiteral("idle_seconds")}},
        {QStringLiteral("web"),
         {QStringLiteral("listen"), QStringLiteral("tls_cert"), QStringLiteral("tls_key"),
          QStringLiteral("users_file"), QStringLiteral("public_read")}},
        {QStringLiteral("history"),
         {QStringLiteral("dir"), QStringLiteral("days"), QStringLiteral("compress")}},
        {QStringLiteral("alarms"),
         {QStringLiteral("unreachable_seconds"), QStringLiteral("reminder_minutes"),
          QStringLiteral("plausibility"), QStringLiteral("plausibility_margin"),
          QStringLiteral("flapping_switches"), QStringLiteral("flapping_minutes")}},
    };
    return keys;
}

// Folds the module sections into one kind: "module.attic" gives "module", while "mqtt" stays
// "mqtt". The kind selects the known keys; values are stored under the full section name, so the
// addresses of two modules stay apart.
QString kindOf(const QString& section) {
    return section.startsWith(ModulePrefix) ? QStringLiteral("module") : section;
}

// The node names end up in topics, metric labels and file names: kept plain.
// A broker on this machine: the user name and password never cross the network.
bool onLoopback(const QString& host) {
    // No name is looked up: a host name gives a null address here and, unless it is localhost,
    // counts as remote. A name that does lead to this machine costs at most an unneeded warning.
    const QHostAddress address(host);
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           (!address.isNull() && address.isLoopback());
}

// Neither '/' nor '.' is in the set, so a name cannot add a level to a topic or a folder to the
// history file's path.
bool nodeNameOk(const QString& node) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return pattern.match(node).hasMatch();
}

// Reads one file into a ServiceConfig, collecting every problem on the way.
class Reader {
public:
    // Both are kept as references: the environment and the result have to outlive the reader.
    Reader(const QProcessEnvironment& env, ConfigLoad& out) : env_(env), out_(out) {}

    void run(const IniFile& scan);

private:
    void error(int line, const QString& text) {
        out_.problems << ConfigProblem{ConfigProblem::Level::Error, line, text};
    }
    void warning(int line, const QString& text) {
        out_.problems << ConfigProblem{ConfigProblem::Level::Warning, line, text};
    }

    // Asks for presence, not content: a key stored with an empty value counts as given, while
    // text() returns an empty string for that and for a missing key alike. Where the difference
    // matters, ask here first.
    bool has(const QString& section, const QString& key) const {
        return lines_.contains(section + u'/' + key);
    }
    // A key that was not given falls back to its section's first line, so a complaint about a
    // default or a missing key still points into the file. With the section missing too the result
    // is 0, which report() prints without a number.
    int lineOf(const QString& section, const QString& key) const {
        return lines_.value(section + u'/' + key, sectionLines_.value(section));
    }
    QString text(const QString& section, const QString& key) const {
        return values_.value(section + u'/' + key);
    }

    std::optional<int> number(const QString& section, const QString& key, int low, int high);
    std::optional<bool> flag(const QString& section, const QString& key);

    void reportFaults(const IniFile& scan);
    void checkLayout(const IniFile& scan);
    void readModules(const IniFile& scan);
    void checkAlias(const QString& alias, int line);
    void readMqtt();
    void readPassword(MqttConfig& mqtt);
    void readPrometheus();
    void readModbus();
    void readWeb();
    void readWebAccess();
    void checkListeners();
    void checkWebListener();
    void readHistory();
    void readAlarms();

    const QProcessEnvironment& env_;
    ConfigLoad& out_;
    // These three tables are filled by checkLayout() and only looked up afterwards. values_ and
    // lines_ get their entries together, so a value has a line to report.
    QHash<QString, QString> values_;   // "section/key" -> its last value
    QHash<QString, int> lines_;        // "section/key" -> its last line
    QHash<QString, int> sectionLines_; // section -> its first line
};

// Missing and wrong both give nullopt, so the callers' "if" leaves the default in place; only the
// wrong one is also reported. With "port = 70000" and the range 1-65535 the error names the key,
// the text and the range, and the port keeps its default.
std::optional<int> Reader::number(const QString& section, const QString& key, int low, int high) {
    if (!has(section, key))
        return std::nullopt;
    const QString t = text(section, key);
    const auto v = settings::wholeNumber(t, low, high);
    if (!v) {
        error(lineOf(section, key), QStringLiteral("%1 \"%2\" is not a whole number in %3-%4")
                                        .arg(key, t)
                                        .arg(low)
                                        .arg(high));
        return std::nullopt;
    }
    return *v;
}

std::optional<bool> Reader::flag(const QString& section, const QString& key) {
    if (!has(section, key))
        return std::nullopt;
    // Lower case first, so "Yes" and "ON" are understood; the error below therefore quotes the
    // text in lower case. As with number(), nullopt stands for missing as well as for wrong.
    const QString t = text(section, key).toLower();
    if (t == u"1" || t == u"true" || t == u"yes" || t == u"on")
        return true;
    if (t == u"0" || t == u"false" || t == u"no" || t == u"off")
        return false;
    error(lineOf(section, key), QStringLiteral("%1 \"%2\" is not true or false").arg(key, t));
    return std::nullopt;
}

// The order counts: checkLayout() fills the tables the others look in, and the two listener checks
// need the Prometheus, Modbus and web settings already in the config. Run earlier, they would find
// nothing to compare and pass a clash.
void Reader::run(const IniFile& scan) {
    checkLayout(scan);
    readModules(scan);
    readMqtt();
    readPrometheus();
    readModbus();
    readWeb();
    checkListeners();
    checkWebListener();
    readHistory();
    readAlarms();
}

void Reader::reportFaults(const IniFile& scan) {
    for (const IniFile::Fault& fault : scan.faults) {
        if (fault.warning)
            warning(fault.line, fault.text);
        else
            error(fault.line, fault.text);
    }
}

// Reports what is wrong with the file's structure and decides what the read methods get to see: a
// key of an unknown section and an unknown key are left out of the tables, so a misspelt key has
// the same effect as a missing one, apart from its warning.
void Reader::checkLayout(const IniFile& scan) {
    reportFaults(scan);
    for (const IniFile::Key& key : scan.keysOutside)
        warning(key.line, QStringLiteral("key \"%1\" outside any section, ignored").arg(key.name));
    QSet<QString> seen;
    for (const IniFile::Section& section : scan.sections) {
        const QString kind = kindOf(section.name);
        // The second block is an error, but its keys are still read, over those of the first, so
        // their own problems show up in the same run. The section's line stays that of the first
        // block.
        if (seen.contains(section.name)) {
            error(section.line, QStringLiteral("section [%1] given twice").arg(section.name));
        } else {
            seen.insert(section.name);
            sectionLines_.insert(section.name, section.line);
        }
        if (!knownKeys().contains(kind)) {
            warning(section.line,
                    QStringLiteral("unknown section [%1], ignored").arg(section.name));
            continue;
        }
        QSet<QString> keysSeen;
        for (const IniFile::Key& key : section.keys) {
            // Comes before the test for unknown keys to give the better advice, and leaves the
            // loop step before the value is stored: a password written here never reaches the
            // tables, or a message quoting a value.
            if (kind == u"mqtt" && key.name == u"password") {
                warning(key.line, QStringLiteral("password is never read from this file, ignored: "
                                                 "use password_file or the credential "
                                                 "mqtt-password"));
                continue;
            }
            if (!knownKeys().value(kind).contains(key.name)) {
                warning(key.line, QStringLiteral("unknown key \"%1\" in [%2], ignored")
                                      .arg(key.name, section.name));
                continue;
            }
            // Counts within one block only, since keysSeen starts anew for each; a key repeated in
            // a second block is covered by the error for the section. A repeated address is an
            // error and not a warning because it leaves open which device is meant.
            if (keysSeen.contains(key.name)) {
                if (key.name == u"address")
                    error(key.line, QStringLiteral("duplicate address in [%1]").arg(section.name));
                else
                    warning(key.line, QStringLiteral("%1 given twice in [%2], the last counts")
                                          .arg(key.name, section.name));
            }
            keysSeen.insert(key.name);
            // insert() replaces an earlier entry, which is what makes the last value count, and
            // the line moves along with it.
            lines_.insert(section.name + u'/' + key.name, key.line);
            values_.insert(section.name + u'/' + key.name, key.value);
        }
    }
}

// Makes one ModuleConfig for each module section name, in file order. The sections give the names
// and the order; the values come from the tables, where a section given twice has already been
// merged.
void Reader::readModules(const IniFile& scan) {
    QHash<QString, QString> nodeOfAddress;
    QSet<QString> done;
    for (const IniFile::Section& section : scan.sections) {
        // A repeated section is passed over here: it would add a second module of the same name
        // and report the shared address as a clash with itself.
        if (!section.name.startsWith(ModulePrefix) || done.contains(section.name))
            continue;
        done.insert(section.name);
        ModuleConfig module;
        module.node = section.name.mid(ModulePrefix.size());
        module.line = section.line;
        if (!nodeNameOk(module.node)) {
            error(section.line, QStringLiteral("module name \"%1\" must be 1-64 letters, digits, "
                                               "'-' or '_'")
                                    .arg(module.node));
        }
        if (!has(section.name, QStringLiteral("address"))) {
            error(section.line, QStringLiteral("[%1] has no address").arg(section.name));
        } else {
            module.address = text(section.name, QStringLiteral("address"));
            const int line = lineOf(section.name, QStringLiteral("address"));
            // Only a well-formed address that is still free is entered in nodeOfAddress. When
            // three modules share one address, the second and the third are each reported, and
            // both messages name the first as its owner.
            if (!publish::isIPv4(module.address)) {
                error(line,
                      QStringLiteral("address \"%1\" is not an IPv4 address").arg(module.address));
            } else if (nodeOfAddress.contains(module.address)) {
                error(line, QStringLiteral("address %1 is already module %2's")
                                .arg(module.address, nodeOfAddress.value(module.address)));
            } else {
                nodeOfAddress.insert(module.address, module.node);
            }
        }
        module.alias = text(section.name, QStringLiteral("alias"));
        checkAlias(module.alias, lineOf(section.name, QStringLiteral("alias")));
        // Left out or refused, the unit stays as ModuleConfig has it; the check for doubles below
        // takes 0 as "no unit".
        if (const auto unit =
                number(section.name, QStringLiteral("modbus_unit"),
                       publish::ModbusSettings::LowestUnit, publish::ModbusSettings::HighestUnit))
            module.modbusUnit = *unit;
        // Added even after an error, so that the unit check below sees this module too and the
        // message about having no module stays for files without a module section.
        out_.config.modules << module;
    }
    if (out_.config.modules.isEmpty() && !scan.empty)
        error(0, QStringLiteral("no module: add a section [module.<name>] with an address"));

    // A unit stays the module's over reloads: numbering by file order would move the
    // others' units when a module is removed. A module without one is not on Modbus.
    QSet<int> units;
    // Runs over the finished list, after all modules have been read. The first module in the file
    // keeps the unit and later ones are reported: with units 3, 5, 3 the error stands at the third
    // module's modbus_unit.
    for (const ModuleConfig& m : std::as_const(out_.config.modules)) {
        if (m.modbusUnit == 0)
            continue;
        if (units.contains(m.modbusUnit))
            error(lineOf(ModulePrefix + m.node, QStringLiteral("modbus_unit")),
                  QStringLiteral("modbus_unit %1 is already another module's").arg(m.modbusUnit));
        units.insert(m.modbusUnit);
    }
}

// Control characters the file scan refuses already. The alias goes into every history
// line, topic payload and label, so it stays short.
void Reader::checkAlias(const QString& alias, int line) {
    // The length is an error, the formula only a warning: such an alias works, it just looks
    // different in the history files. An alias that is too long is not checked for a formula as
    // well.
    if (alias.size() > MaxAliasLength) {
        error(line, QStringLiteral("alias longer than %1 characters").arg(MaxAliasLength));
    } else if (formulatext::takenForFormula(alias)) {
        warning(line, QStringLiteral("alias \"%1\" starts like a spreadsheet formula: the "
                                     "history files have an apostrophe before it")
                          .arg(alias));
    }
}

// Without an [mqtt] section config.mqtt stays unset, and that is what keeps MQTT off: ModuleRunner
// makes its MQTT feed only where it is set. An empty section does switch it on, and is then
// reported for its missing host.
void Reader::readMqtt() {
    const QString s = QStringLiteral("mqtt");
    if (!sectionLines_.contains(s))
        return;
    MqttConfig mqtt;
    publish::MqttSettings& m = mqtt.settings;
    // Left out, the broker would be a guess: the desktop asks for one too.
    if (has(s, QStringLiteral("host")))
        m.host = text(s, QStringLiteral("host"));
    else
        error(sectionLines_.value(s), QStringLiteral("[mqtt] has no host"));
    if (const auto port = number(s, QStringLiteral("port"), 1, 65535))
        m.port = *port;
    if (has(s, QStringLiteral("base")))
        m.baseTopic = text(s, QStringLiteral("base"));
    if (const auto on = flag(s, QStringLiteral("discovery")))
        m.discovery = *on;
    if (has(s, QStringLiteral("discovery_prefix")))
        m.discoveryPrefix = text(s, QStringLiteral("discovery_prefix"));
    // Read without has(): a missing key gives an empty string here, the same as an empty value.
    // The keys above that have a default of their own ask has() first, so that the default is not
    // overwritten.
    m.clientId = text(s, QStringLiteral("client_id"));
    m.userName = text(s, QStringLiteral("user"));
    if (const auto on = flag(s, QStringLiteral("tls")))
        m.tls = *on;
    m.caFile = text(s, QStringLiteral("ca_file"));
    m.certFile = text(s, QStringLiteral("cert_file"));
    m.keyFile = text(s, QStringLiteral("key_file"));

    // Needs the user, host and tls read above: it refuses a password without a user and warns by
    // where the password would go.
    readPassword(mqtt);
    // The node is each module's; the check runs on a stand-in.
    m.node = QStringLiteral("zav1");
    const int line = sectionLines_.value(s);
    // The settings' own check knows no lines, so its findings go to the section's line. The
    // missing user is left out here because readPassword() reports it itself, at the line of the
    // password file.
    for (const QString& problem : m.validate()) {
        if (problem != QStringLiteral("A password file needs a user name"))
            error(line, QStringLiteral("[mqtt]: ") + problem);
    }
    out_.config.mqtt = mqtt;
}

// The password: the named file, else systemd's credential; never the file itself.
void Reader::readPassword(MqttConfig& mqtt) {
    const QString s = QStringLiteral("mqtt");
    const publish::MqttSettings& m = mqtt.settings;
    QString passwordFile = text(s, QStringLiteral("password_file"));
    int passwordLine = lineOf(s, QStringLiteral("password_file"));
    // The credential is only tried where the file names no password file, so an explicit
    // password_file wins, even when reading it then fails.
    if (passwordFile.isEmpty() && env_.contains(QStringLiteral("CREDENTIALS_DIRECTORY"))) {
        const QString credential = QDir(env_.value(QStringLiteral("CREDENTIALS_DIRECTORY")))
                                       .filePath(QStringLiteral("mqtt-password"));
        // The unit sets an empty credential where the file is missing: no password.
        if (QFileInfo(credential).size() > 0) {
            passwordFile = credential;
            // No key names the credential, so its problems are reported at the section's line.
            passwordLine = sectionLines_.value(s);
        }
    }
    if (!passwordFile.isEmpty()) {
        if (m.userName.isEmpty()) {
            error(passwordLine, QStringLiteral("a password file needs a user"));
        } else {
            const publish::PasswordRead read = publish::readPasswordFile(passwordFile);
            if (read.error.isEmpty())
                mqtt.password = read.password;
            else
                error(passwordLine, read.error);
            // Only a password that was really read can travel, so a failed read brings its error
            // without this warning. It stays a warning because an unencrypted broker in the local
            // network is a setup the service accepts.
            if (read.error.isEmpty() && !m.tls && !onLoopback(m.host))
                warning(passwordLine,
                        QStringLiteral("the user name and password go to %1 unencrypted: "
                                       "set tls = true")
                            .arg(m.host));
        }
    }
}

// The section alone switches the endpoint on: without a listen key the default of MetricsSettings
// is used, and a problem with it is reported at the section's line.
void Reader::readPrometheus() {
    const QString s = QStringLiteral("prometheus");
    if (!sectionLines_.contains(s))
        return;
    publish::MetricsSettings metrics;
    if (has(s, QStringLiteral("listen")))
        metrics.listen = text(s, QStringLiteral("listen"));
    const QString problem = publish::validate(metrics);
    if (!problem.isEmpty())
        error(lineOf(s, QStringLiteral("listen")), problem);
    out_.config.prometheusListen = metrics.listen;
}

void Reader::readModbus() {
    const QString s = QStringLiteral("modbus");
    if (!sectionLines_.contains(s))
        return;
    // A build without Modbus support refuses the section instead of passing over it. config.modbus
    // stays unset, so the listener checks have nothing to compare.
    if (!publish::modbusAvailable()) {
        error(sectionLines_.value(s), publish::noModbusText());
        return;
    }
    ModbusConfig modbus;
    if (has(s, QStringLiteral("listen")))
        modbus.listen = text(s, QStringLiteral("listen"));
    // Splits at commas and trims each part, so blanks around an address do no harm; a comma at the
    // very end adds no entry. Each bad entry gets its own error, quoting just that entry, all at
    // the line of the allow key.
    for (const QString& client : text(s, QStringLiteral("allow")).split(u',', Qt::SkipEmptyParts)) {
        modbus.allow << client.trimmed();
        if (!publish::isIPv4(client.trimmed()))
            error(lineOf(s, QStringLiteral("allow")),
                  QStringLiteral("allow: \"%1\" is not an IPv4 address").arg(client.trimmed()));
    }
    QString problem;
    if (!publish::parseListenAddress(modbus.listen, &problem))
        error(lineOf(s, QStringLiteral("listen")), QStringLiteral("listen: ") + problem);
    if (const auto idle =
            number(s, QStringLiteral("idle_seconds"), publish::ModbusSettings::LowestIdleSeconds,
                   publish::ModbusSettings::HighestIdleSeconds))
        modbus.idleSeconds = *idle;
    out_.config.modbus = modbus;
}

// webListen being set is what says the console is wanted, so it is set only when the section
// exists. The default is the loopback address: reaching the console from another machine takes an
// explicit listen.
void Reader::readWeb() {
    const QString s = QStringLiteral("web");
    if (!sectionLines_.contains(s))
        return;
    const QString listen =
        has(s, QStringLiteral("listen")) ? text(s, QStringLiteral("listen")) : DefaultWebListen;
    QString problem;
    if (!publish::parseListenAddress(listen, &problem))
        error(lineOf(s, QStringLiteral("listen")), QStringLiteral("listen: ") + problem);
    out_.config.webListen = listen;
    readWebAccess();
}

void Reader::readWebAccess() {
    const QString s = QStringLiteral("web");
    WebAccess& access = out_.config.webAccess;
    access.tlsCert = text(s, QStringLiteral("tls_cert"));
    access.tlsKey = text(s, QStringLiteral("tls_key"));
    access.usersFile = text(s, QStringLiteral("users_file"));
    // A missing and an unreadable value both end as false: reading without a login has to be asked
    // for in plain words.
    access.publicRead = flag(s, QStringLiteral("public_read")).value_or(false);
    // True when exactly one of the two is given. The error is put at that one, since the other
    // usually has no line: with only tls_cert set it reads "tls_cert without tls_key: give both or
    // neither".
    if (access.tlsCert.isEmpty() != access.tlsKey.isEmpty()) {
        const QString given =
            access.tlsCert.isEmpty() ? QStringLiteral("tls_key") : QStringLiteral("tls_cert");
        error(lineOf(s, given),
              QStringLiteral("%1 without %2: give both or neither")
                  .arg(given, access.tlsCert.isEmpty() ? QStringLiteral("tls_cert")
                                                       : QStringLiteral("tls_key")));
    } else if (!access.tlsCert.isEmpty()) {
        // tlsProblem() reports through aboutKey which of the two files its finding concerns, and
        // the error goes to that key's line.
        bool aboutKey = false;
        if (const QString problem = WebFront::tlsProblem(access.tlsCert, access.tlsKey, &aboutKey);
            !problem.isEmpty())
            error(lineOf(s, aboutKey ? QStringLiteral("tls_key") : QStringLiteral("tls_cert")),
                  QStringLiteral("tls: ") + problem);
    }
    // Leaving the key out is allowed, giving it without a value is not: an empty value would
    // otherwise pass unnoticed as "no users file".
    if (has(s, QStringLiteral("users_file")) && access.usersFile.isEmpty())
        error(lineOf(s, QStringLiteral("users_file")), QStringLiteral("users_file is empty"));
    else if (!access.usersFile.isEmpty())
        for (const QString& problem : WebFront::usersProblems(access.usersFile))
            error(lineOf(s, QStringLiteral("users_file")), problem);
}

// Two listeners on one port of one address (0.0.0.0 takes the port on every address).
bool sameSocket(const publish::ListenAddress& a, const publish::ListenAddress& b) {
    const QString any = QStringLiteral("0.0.0.0");
    return a.port == b.port && (a.host == b.host || a.host == any || b.host == any);
}

// The console must not take the scrape endpoint's port or the Modbus listener's.
void Reader::checkWebListener() {
    const auto& web = out_.config.webListen;
    if (!web)
        return;
    QString unused;
    const auto console = publish::parseListenAddress(*web, &unused);
    // An address that cannot be parsed was already reported by its read method, so it is skipped
    // here and below without a second error.
    if (!console)
        return;
    const int line = lineOf(QStringLiteral("web"), QStringLiteral("listen"));
    if (const auto& metrics = out_.config.prometheusListen) {
        const auto scrape = publish::parseListenAddress(*metrics, &unused);
        if (scrape && sameSocket(*console, *scrape)) {
            error(line, QStringLiteral("listen %1 is the [prometheus] listen address").arg(*web));
            // One clash is enough for the console's line; the Modbus listener is then not compared
            // any more.
            return;
        }
    }
    if (const auto& modbus = out_.config.modbus) {
        const auto listener = publish::parseListenAddress(modbus->listen, &unused);
        if (listener && sameSocket(*console, *listener))
            error(line, QStringLiteral("listen %1 takes the port of the Modbus listener %2")
                            .arg(*web, modbus->listen));
    }
}

// The scrape endpoint must not take the Modbus listener's port; 0.0.0.0 takes the port
// on every address.
void Reader::checkListeners() {
    const auto& metrics = out_.config.prometheusListen;
    const auto& modbus = out_.config.modbus;
    if (!metrics || !modbus)
        return;
    QString unused;
    const auto scrape = publish::parseListenAddress(*metrics, &unused);
    const auto listener = publish::parseListenAddress(modbus->listen, &unused);
    // The clash is reported at the Prometheus key, while the message names both addresses, so the
    // user can change either.
    if (!scrape || !listener || !sameSocket(*scrape, *listener))
        return;
    error(lineOf(QStringLiteral("prometheus"), QStringLiteral("listen")),
          QStringLiteral("listen %1 takes the port of the Modbus listener %2")
              .arg(*metrics, modbus->listen));
}

// Runs without a [history] section too, because the history always needs a folder: text() then
// gives an empty string and the platform's default is worked out from the service manager's
// STATE_DIRECTORY and the ProgramData folder.
void Reader::readHistory() {
    const QString s = QStringLiteral("history");
    QString dir = text(s, QStringLiteral("dir"));
    if (dir.isEmpty())
        dir = defaultpaths::historyDir(
            defaultpaths::ThisPlatform, env_.value(QStringLiteral("STATE_DIRECTORY")),
            defaultpaths::programData(knownfolder::programData(),
                                      env_.value(QStringLiteral("ProgramData"))));
    out_.config.historyDir = dir;
    if (const auto days = number(s, QStringLiteral("days"), 0, settings::HistorySettings::MaxDays))
        out_.config.historyDays = *days;
    if (const auto on = flag(s, QStringLiteral("compress")))
        out_.config.historyCompress = *on;
}

// Needs no [alarms] section either: number() and flag() find nothing and AlarmSettings keeps its
// defaults. The ranges come from AlarmRanges.h, so a changed limit reaches both the check and the
// error text.
void Reader::readAlarms() {
    const QString s = QStringLiteral("alarms");
    AlarmSettings& a = out_.config.alarms;
    constexpr auto unreachable = alarmranges::UnreachableSeconds;
    constexpr auto reminder = alarmranges::ReminderMinutes;
    constexpr auto margin = alarmranges::PlausibilityMarginCelsius;
    constexpr auto switches = alarmranges::FlappingSwitches;
    constexpr auto flapMinutes = alarmranges::FlappingMinutes;
    if (const auto v = number(s, QStringLiteral("unreachable_seconds"), unreachable.lowest,
                              unreachable.highest))
        a.unreachableSeconds = *v;
    if (const auto v =
            number(s, QStringLiteral("reminder_minutes"), reminder.lowest, reminder.highest))
        a.reminderMinutes = *v;
    if (const auto v =
            number(s, QStringLiteral("flapping_switches"), switches.lowest, switches.highest))
        a.flappingSwitches = *v;
    if (const auto v =
            number(s, QStringLiteral("flapping_minutes"), flapMinutes.lowest, flapMinutes.highest))
        a.flappingMinutes = *v;
    if (const auto v = flag(s, QStringLiteral("plausibility")))
        a.plausibility = *v;
    if (has(s, QStringLiteral("plausibility_margin"))) {
        const QString t = text(s, QStringLiteral("plausibility_margin"));
        // The only value here with a fraction, so it cannot go through number(); the has() above
        // keeps a missing key from being reported as a bad one.
        const auto v = settings::decimalNumber(t, margin.lowest, margin.highest);
        if (!v)
            error(lineOf(s, QStringLiteral("plausibility_margin")),
                  QStringLiteral("plausibility_margin \"%1\" is not a number in %2-%3")
                      .arg(t, QString::number(margin.lowest), QString::number(margin.highest)));
        else
            a.plausibilityMarginCelsius = *v;
    }
}

} // namespace

// Null for an unknown name. The pointer leads into the modules list: it holds only as long as this
// config exists and the list is not changed.
const ModuleConfig* ServiceConfig::module(const QString& node) const {
    for (const ModuleConfig& m : modules)
        if (m.node == node)
            return &m;
    return nullptr;
}

// Warnings do not count, and an empty list is fine too. One error is enough to make the whole load
// unusable.
bool ConfigLoad::ok() const {
    return std::none_of(problems.begin(), problems.end(), [](const ConfigProblem& p) {
        return p.level == ConfigProblem::Level::Error;
    });
}

QStringList ConfigLoad::report(const QString& fileName) const {
    QList<ConfigProblem> sorted = problems;
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const ConfigProblem& a, const ConfigProblem& b) { return a.line < b.line; });
    QStringList lines;
    for (const ConfigProblem& p : sorted) {
        const QString where = p.line > 0 ? fileName + u':' + QString::number(p.line) : fileName;
        const QString level = p.level == ConfigProblem::Level::Error ? QStringLiteral("error")
                                                                     : QStringLiteral("warning");
        lines << QStringLiteral("%1: %2: %3").arg(where, level, p.text);
    }
    return lines;
}

ConfigLoad loadConfig(const QString& path, const QProcessEnvironment& env) {
    ConfigLoad out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.problems << ConfigProblem{ConfigProblem::Level::Error, 0,
                                      QStringLiteral("cannot read: ") + file.errorString()};
        return out;
    }
    const IniFile scan = IniFile::parse(file.readAll());
    // Answered here with one clear message, before the Reader; readModules() would otherwise have
    // to complain about the missing module.
    if (scan.empty) {
        out.problems << ConfigProblem{ConfigProblem::Level::Error, 0,
                                      QStringLiteral("the file is empty: no module to watch")};
        return out;
    }
    Reader(env, out).run(scan);
    return out;
}
