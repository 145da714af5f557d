/*
 * Runs an import program as a child process and reports a failure without blocking the event loop.
 * StartWatchedImport checks and starts the program, then hands the child to a WatchedImport, which
 * from then on owns its process id and error descriptor. A timer drives that object: each poll
 * drains the error stream and then asks whether the child has ended. The poll that finds the end
 * turns the exit status and the collected text into a reason, and the object then deletes itself.
 */
#include "app/core/import_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <cerrno>
#include <string>
#include <vector>

#include "engine/io/import/run_import.h"

namespace mevix {

namespace {

// One running program: its error stream read and its end looked for every
// few tens of milliseconds. Removed with its context, the program with it.
class WatchedImport : public QObject {
public:
    WatchedImport(QObject* context, const ImportChild& child, QString program, QString shown,
                  std::function<void(const QString&)> failed)
        : QObject(context),
          child_(child),
          program_(std::move(program)),
          shown_(std::move(shown)),
          failed_(std::move(failed)) {
        // Without O_NONBLOCK the read loop would wait for more output from a quiet but running
        // program and freeze the window.
        fcntl(child_.errors, F_SETFL, fcntl(child_.errors, F_GETFL) | O_NONBLOCK);
        auto* timer = new QTimer(this);
        timer->setInterval(50);
        connect(timer, &QTimer::timeout, this, [this] { poll(); });
        timer->start();
    }
    // Still holding a process id means the child has not been reaped, so it is killed and waited
    // for, or it would stay behind as a zombie. The wait is repeated when a signal interrupts it.
    ~WatchedImport() override {
        if (child_.pid > 0) {
            kill(child_.pid, SIGKILL);
            while (waitpid(child_.pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        if (child_.errors >= 0) close(child_.errors);
    }

private:
    void read() {
        char buf[4096];
        ssize_t n;
        // Ends on end of file as well as when nothing is waiting (-1 with EAGAIN), so one call
        // takes what is there and returns.
        while ((n = ::read(child_.errors, buf, sizeof buf)) > 0) {
            errors_.append(buf, size_t(n));
            // Only its tail says why.
            if (errors_.size() > 65536) errors_.erase(0, errors_.size() - 16384);
        }
    }
    void poll() {
        // Once reaped, the process id is no longer ours to wait for.
        if (child_.pid <= 0) return;
        read();
        int status = 0;
        // WNOHANG makes this return 0 at once while the program runs; the next tick asks again.
        const pid_t done = waitpid(child_.pid, &status, WNOHANG);
        if (done == 0 || (done < 0 && errno == EINTR)) return;
        // Keeps later ticks and the destructor from waiting for, or killing, an id the system may
        // have given to another process.
        child_.pid = -1;
        // Picks up what the program wrote between the first read and its end, often the very lines
        // that give the reason.
        read();
        // When waitpid fails, status keeps its initial 0 and would look like success, hence the
        // test of done.
        const bool converted = done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        // Everything needed below moves into locals: the callback may destroy the context and this
        // object with it, so no member is touched after it is called.
        const auto failed = std::move(failed_);
        const QString program = program_, shown = shown_;
        const std::string errors = std::move(errors_);
        deleteLater();
        if (converted) return;
        QString reason = QString::fromStdString(ImportFailureReason(
            program.toLocal8Bit().constData(), shown.toLocal8Bit().constData(), errors));
        // These cases have no usable reason from the program itself, so a general text takes its
        // place.
        if (done < 0 || WIFSIGNALED(status) || reason.isEmpty())
            reason = QCoreApplication::translate("MainWindow",
                                                 "the import program stopped unexpectedly");
        failed(reason);
    }

    ImportChild child_;
    QString program_, shown_;
    std::function<void(const QString&)> failed_;
    std::string errors_;
};

}  // namespace

void StartWatchedImport(QObject* context, const QString& program, const QStringList& args,
                        const QString& folder, const QString& shown,
                        std::function<void(const QString& reason)> failed) {
    const auto cannotStart = [&] {
        const QString reason =
            QCoreApplication::translate("MainWindow", "the import program %1 cannot start")
                .arg(program);
        // Told from the event loop, as a program that fails later is.
        QTimer::singleShot(0, context, [failed, reason] { failed(reason); });
    };
    if (!QFileInfo(program).isExecutable()) return cannotStart();
    const QByteArray path = program.toLocal8Bit(), where = folder.toLocal8Bit();
    std::vector<QByteArray> bytes;
    for (const QString& a : args) bytes.push_back(a.toLocal8Bit());
    std::vector<const char*> argv;
    // argv points into the buffers of bytes, so it is filled after bytes is complete, and both
    // stay alive across the start call.
    for (const QByteArray& b : bytes) argv.push_back(b.constData());
    argv.push_back(nullptr);
    ImportChild child;
    char why[512];
    if (!StartImportProgram(path.constData(), argv.data(),
                            where.isEmpty() ? nullptr : where.constData(), &child, why, sizeof why))
        return cannotStart();
    // Not leaked: the context owns it as its parent, and it deletes itself once the program has
    // ended.
    new WatchedImport(context, child, program, shown, std::move(failed));
}

}  // namespace mevix
