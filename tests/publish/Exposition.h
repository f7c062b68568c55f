#pragma once

#include <QByteArray>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The samples of a Prometheus text exposition, for assertions: one entry per series,
// keyed by the metric name and its labels other than `module`
// (zav_temperature_celsius{channel="1"}), for one module.
struct Exposition {
    // Sample lines whose module label is not the first label, or missing: none expected.
    QStringList unlabelled;
    QMap<QString, QMap<QString, QString>> byModule; // module -> key -> value text

    explicit Exposition(const QByteArray& text) {
        static const QRegularExpression sample(
            QString::fromLatin1("^([a-z_]+)\\{module=\"([^\"]*)\",?([^}]*)\\} (\\S+)$"));
        for (const QString& line : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const QRegularExpressionMatch m = sample.match(line);
            if (!m.hasMatch()) {
                unlabelled.append(line);
                continue;
            }
            const QString labels = m.captured(3);
            const QString key =
                labels.isEmpty() ? m.captured(1) : m.captured(1) + '{' + labels + '}';
            byModule[m.captured(2)].insert(key, m.captured(4));
        }
    }

    // The series of a module whose metric name is one of names.
    QMap<QString, double> series(const QString& module, const QStringList& names) const {
        QMap<QString, double> out;
        const auto all = byModule.value(module);
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (names.contains(it.key().section(QLatin1Char('{'), 0, 0)))
                out.insert(it.key(), it.value().toDouble());
        }
        return out;
    }
};
