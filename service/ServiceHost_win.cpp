#include "service/ServiceControl.h"
#include "service/ServiceHost.h"
#include "service/ServiceStatus.h"

#include <QDir>
#include <QThread>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <windows.h>

namespace servicehost {
namespace {

LPWSTR serviceName() {
    // The Win32 structures take the name as a non-const pointer and never write to it.
    return const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(Name));
}

struct Host {
    std::mutex mutex;
    SERVICE_STATUS_HANDLE handle = nullptr;
    servicestatus::Machine machine;
    ServiceControl* control = nullptr;
    HANDLE stopped = nullptr;
    std::promise<bool> attached;
    std::atomic_flag answered;
    std::thread dispatcher;
};

Host& host() {
    static Host instance;
    return instance;
}

void answer(bool service) {
    if (!host().answered.test_and_set())
        host().attached.set_value(service);
}

DWORD stateOf(servicestatus::State state) {
    switch (state) {
    case servicestatus::State::StartPending:
        return SERVICE_START_PENDING;
    case servicestatus::State::Running:
        return SERVICE_RUNNING;
    case servicestatus::State::StopPending:
        return SERVICE_STOP_PENDING;
    case servicestatus::State::Stopped:
        break;
    }
    return SERVICE_STOPPED;
}

// With the host's mutex held.
void send(const std::optional<servicestatus::Report>& report) {
    if (!report || !host().handle)
        return;
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = stateOf(report->state);
    status.dwControlsAccepted =
        report->acceptsControls
            ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_PARAMCHANGE
            : 0;
    status.dwWin32ExitCode = report->exitCode ? ERROR_SERVICE_SPECIFIC_ERROR : NO_ERROR;
    status.dwServiceSpecificExitCode = report->exitCode;
    status.dwCheckPoint = report->checkPoint;
    status.dwWaitHint = report->waitHintMs;
    SetServiceStatus(host().handle, &status);
}

void post(ServiceControl::Request request) {
    const std::lock_guard lock(host().mutex);
    if (host().control)
        host().control->post(request);
}

// The manager's thread: nothing here touches the fleet, it only posts.
DWORD WINAPI handler(DWORD control, DWORD /*type*/, LPVOID /*data*/, LPVOID /*context*/) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        post(ServiceControl::Request::Stop);
        return NO_ERROR;
    case SERVICE_CONTROL_PARAMCHANGE:
        post(ServiceControl::Request::Reload);
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI serviceMain(DWORD /*argc*/, LPWSTR* /*argv*/) {
    Host& h = host();
    {
        const std::lock_guard lock(h.mutex);
        h.handle = RegisterServiceCtrlHandlerExW(serviceName(), handler, nullptr);
        if (h.handle)
            send(h.machine.starting());
    }
    answer(h.handle != nullptr);
    // The daemon runs on the process's main thread; this one returns once it stopped.
    if (h.handle)
        WaitForSingleObject(h.stopped, INFINITE);
}

QString lastError(const QString& what) {
    return what + QStringLiteral(": ") + qt_error_string(int(GetLastError()));
}

struct ScHandle {
    SC_HANDLE handle;
    explicit ScHandle(SC_HANDLE h) : handle(h) {}
    ~ScHandle() {
        if (handle)
            CloseServiceHandle(handle);
    }
    ScHandle(const ScHandle&) = delete;
    ScHandle& operator=(const ScHandle&) = delete;
};

std::wstring wide(const QString& text) {
    return text.toStdWString();
}

} // namespace

bool attach() {
    Host& h = host();
    h.stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::future<bool> attached = h.attached.get_future();
    // The dispatcher blocks its thread while the service runs; Qt keeps the main thread.
    h.dispatcher = std::thread([] {
        static SERVICE_TABLE_ENTRYW table[] = {{serviceName(), serviceMain}, {nullptr, nullptr}};
        // From a console it fails at once, ERROR_FAILED_SERVICE_CONTROLLER_CONNECT.
        if (!StartServiceCtrlDispatcherW(table))
            answer(false);
    });
    const bool service = attached.get();
    if (!service)
        h.dispatcher.join();
    return service;
}

void setControl(ServiceControl* control) {
    const std::lock_guard lock(host().mutex);
    host().control = control;
}

void reportProgress() {
    const std::lock_guard lock(host().mutex);
    send(host().machine.progress());
}

void reportRunning() {
    const std::lock_guard lock(host().mutex);
    send(host().machine.running());
}

void reportStopping() {
    const std::lock_guard lock(host().mutex);
    send(host().machine.stopping());
}

void reportStopped(unsigned exitCode) {
    Host& h = host();
    {
        const std::lock_guard lock(h.mutex);
        if (!h.handle)
            return;
        h.control = nullptr;
        send(h.machine.stopped(exitCode));
    }
    SetEvent(h.stopped);
    if (h.dispatcher.joinable())
        h.dispatcher.join();
}

QString install(const QString& program, const QString& configPath, QString* warning) {
    const ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    if (!manager.handle)
        return lastError(QStringLiteral("cannot open the service manager"));
    const QString command =
        QStringLiteral("\"%1\" --config \"%2\"")
            .arg(QDir::toNativeSeparators(program), QDir::toNativeSeparators(configPath));
    const ScHandle service(
        CreateServiceW(manager.handle, serviceName(), L"ZAV fleet service", SERVICE_ALL_ACCESS,
                       SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                       wide(command).c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!service.handle)
        return lastError(QStringLiteral("cannot create the service"));

    // A service half made is no service: it goes again when a setting fails.
    const auto undo = [&service](const QString& problem) {
        DeleteService(service.handle);
        return problem;
    };
    std::wstring text = L"Polls a fleet of ZAV temperature modules and publishes them.";
    SERVICE_DESCRIPTIONW description{text.data()};
    if (!ChangeServiceConfig2W(service.handle, SERVICE_CONFIG_DESCRIPTION, &description))
        return undo(lastError(QStringLiteral("cannot set the service's description")));
    // Restarted 5 s after a failure, as systemd's Restart=on-failure with RestartSec=5; the
    // count of failures starts again after a day without one.
    SC_ACTION restart[3] = {
        {SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 5000}};
    SERVICE_FAILURE_ACTIONSW actions{};
    actions.dwResetPeriod = 24 * 60 * 60;
    actions.cActions = 3;
    actions.lpsaActions = restart;
    if (!ChangeServiceConfig2W(service.handle, SERVICE_CONFIG_FAILURE_ACTIONS, &actions))
        return undo(lastError(QStringLiteral("cannot set the service's restart on failure")));
    // A stop with an exit code of its own (a file that does not validate) counts as a
    // failure too. Wine's manager does not know this setting; a crash still restarts.
    SERVICE_FAILURE_ACTIONS_FLAG flag{TRUE};
    if (!ChangeServiceConfig2W(service.handle, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &flag))
        *warning = lastError(QStringLiteral("restarted after a crash only"));
    return {};
}

QString uninstall() {
    const ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager.handle)
        return lastError(QStringLiteral("cannot open the service manager"));
    const ScHandle service(
        OpenServiceW(manager.handle, serviceName(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
    if (!service.handle)
        return lastError(QStringLiteral("cannot open the service"));
    SERVICE_STATUS status{};
    if (ControlService(service.handle, SERVICE_CONTROL_STOP, &status)) {
        // END to every module takes well under its wait hint; ten seconds at most here.
        for (int i = 0; i < 100 && status.dwCurrentState != SERVICE_STOPPED; ++i) {
            QThread::msleep(100);
            if (!QueryServiceStatus(service.handle, &status))
                break;
        }
    }
    if (!DeleteService(service.handle))
        return lastError(QStringLiteral("cannot remove the service"));
    return {};
}

} // namespace servicehost
