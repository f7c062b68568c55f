#pragma once

#include <QTest>
#include <QtGlobal>
#include <source_location>

// A tool that script/bootstrap installs (Xvfb, trayer, setpriv) is missing: the test
// skips on a developer's machine, but fails under CI=true, where bootstrap has run and
// a skip would hide a broken set-up. The caller returns right after:
//
//   if (!found)
//       return missingTool("needs Xvfb and trayer");
inline void missingTool(const char* what,
                        const std::source_location where = std::source_location::current()) {
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
        QTest::qFail(what, where.file_name(), int(where.line()));
    else
        QTest::qSkip(what, where.file_name(), int(where.line()));
}
