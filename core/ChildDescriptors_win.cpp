#include "core/ChildDescriptors.h"

#include <QProcess>

// Windows hands a child only the handles marked inheritable, and the program marks none.
void inheritOnlyStandardDescriptors(QProcess& /*process*/) {}

bool startDetachedWithStandardDescriptors(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}
