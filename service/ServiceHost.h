#pragma once

#include <QString>

class ServiceControl;

// zavd.exe under the Windows Service Control Manager. attach() answers whether the
// manager started the process; started from a console, it is not a service and every
// report below does nothing. The manager's handler thread only posts to the
// ServiceControl; the reports come from the event loop's thread.
namespace servicehost {

// The name the service is registered and started under.
inline constexpr char16_t Name[] = u"zavd";

bool attach();
// Where the stop, shutdown and parameter-change controls go; nullptr before it is gone.
void setControl(ServiceControl* control);
// One more checkpoint while starting or stopping.
void reportProgress();
void reportRunning();
void reportStopping();
// The last report; exitCode 0, or the service's own code (1: it could not start).
void reportStopped(unsigned exitCode);

// Registers zavd.exe with its configuration file as an automatically started service
// that the manager restarts when it fails; the empty string, or what went wrong. A
// setting the manager refuses without making the service useless goes to *warning.
QString install(const QString& program, const QString& configPath, QString* warning);
// Stops the service when it runs, then removes it.
QString uninstall();

} // namespace servicehost
