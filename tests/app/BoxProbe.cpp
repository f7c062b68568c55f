// A widget style that the program loads when a test asks for it (QT_STYLE_OVERRIDE
// "zavboxprobe", found through QT_PLUGIN_PATH): it looks like the default style and
// reports each message box the program shows as one line on standard output,
//   BOX {"title": ..., "text": ..., "icon": "Critical", "buttons": ["Ok"]}
// so a test reads the real box of the real program. Closing the box is left to the
// test, as a user would close it.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPointer>
#include <QProxyStyle>
#include <QStylePlugin>
#include <QTimer>
#include <cstdio>

namespace {
void report(const QMessageBox& box) {
    const QMetaObject& meta = QMessageBox::staticMetaObject;
    const QMetaEnum standardButtons = meta.enumerator(meta.indexOfEnumerator("StandardButtons"));
    QJsonArray buttons;
    for (QAbstractButton* button : box.buttons())
        buttons << QString::fromLatin1(standardButtons.valueToKey(box.standardButton(button)));
    const QJsonObject shown{
        {QStringLiteral("title"), box.windowTitle()},
        {QStringLiteral("text"), box.text()},
        {QStringLiteral("icon"),
         QString::fromLatin1(QMetaEnum::fromType<QMessageBox::Icon>().valueToKey(box.icon()))},
        {QStringLiteral("buttons"), buttons}};
    std::printf("BOX %s\n", QJsonDocument(shown).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

class BoxProbeStyle : public QProxyStyle {
public:
    using QProxyStyle::polish;
    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            // Polished on its way to the screen; reported once it stands.
            QTimer::singleShot(0, box, [shown = QPointer<QMessageBox>(box)] {
                if (shown && shown->isVisible())
                    report(*shown);
            });
        }
    }
};
} // namespace

class BoxProbePlugin : public QStylePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QStyleFactoryInterface_iid FILE "boxprobe.json")
public:
    // The application takes the style over.
    QStyle* create(const QString& key) override {
        return key.compare(QLatin1String("zavboxprobe"), Qt::CaseInsensitive) == 0
                   ? new BoxProbeStyle
                   : nullptr;
    }
};

#include "BoxProbe.moc"
