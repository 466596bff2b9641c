#include "serverwaiter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <QVBoxLayout>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace orvane {

namespace {

using namespace std::chrono_literals;

// An operation this quick is over before anything could be seen: no event is handled meanwhile, so
// the program behaves exactly as if the work had run where it was called.
constexpr auto kQuietWait = 100ms;
// Then the busy cursor, and at about a second the display.
constexpr qint64 kDisplayAfterMs = 900;
// How often the user's thread looks at its events while it waits.
constexpr auto kPollEvery = 15ms;
// How long a cancelled piece of work may take to end before it is left to end on its own.
constexpr qint64 kAbandonAfterCancelMs = 2000;

// A thread for one piece of work, which it also destroys there: what the work holds (a session) is
// let go of on the thread that used it, not on the user's.
class WorkerThread final : public QThread
{
public:
    explicit WorkerThread(std::function<void()> body) : m_body(std::move(body)) {}

private:
    void run() override
    {
        const std::function<void()> body = std::move(m_body);
        body();
    }
    std::function<void()> m_body;
};

} // namespace

WaitWindow::WaitWindow(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_text(new QLabel(this)), m_elapsed(new QLabel(this)), m_cancel(new QPushButton(QStringLiteral("Cancelar"), this))
{
    setObjectName(QStringLiteral("WaitWindow"));
    setWindowTitle(QStringLiteral("Conexion SAP"));
    setWindowModality(Qt::ApplicationModal);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(340);
    auto *bar = new QProgressBar(this);
    bar->setRange(0, 0); // how long the server takes is unknown: a busy bar
    bar->setTextVisible(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_elapsed, 1);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(bar);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &WaitWindow::reject);
}

void WaitWindow::waitStarted(const QString &text)
{
    m_text->setText(text);
    m_cancelRequested = false;
    m_cancel->setEnabled(true);
    show();
}

void WaitWindow::waitLasted(int seconds)
{
    // wait() calls this on every round, so without the check the seconds would overwrite the
    // cancelling text.
    if (!m_cancelRequested)
        m_elapsed->setText(QStringLiteral("Esperando al servidor: %1 s").arg(seconds));
}

void WaitWindow::cancelling()
{
    m_elapsed->setText(QStringLiteral("Cancelando..."));
    m_cancel->setEnabled(false);
}

void WaitWindow::waitEnded() { hide(); }

// Leaves out QDialog::reject(), so the window stays up until waitEnded() hides it; wait() reads
// the flag on its next round.
void WaitWindow::reject() { m_cancelRequested = true; }

struct ThreadWaiter::Job {
    using Clock = std::chrono::steady_clock;

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread;
    Clock::time_point waitUntil = Clock::time_point::max(); // once left behind: how long to wait for it

    ~Job()
    {
        if (thread)
            thread->wait();
    }
    bool waitFor(std::chrono::milliseconds time)
    {
        std::unique_lock lock(mutex);
        return ended.wait_for(lock, time, [this] { return done; });
    }
    bool waitTill(Clock::time_point time)
    {
        std::unique_lock lock(mutex);
        return ended.wait_until(lock, time, [this] { return done; });
    }
};

std::shared_ptr<ThreadWaiter::Job> ThreadWaiter::start(std::function<void()> work)
{
    auto job = std::make_shared<Job>();
    Job *raw = job.get(); // the job outlives its thread: it waits for it when it goes
    job->thread = std::make_unique<WorkerThread>([raw, work = std::move(work)]() mutable {
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        work = nullptr;
        {
            const std::lock_guard lock(raw->mutex);
            raw->failure = failure;
            raw->done = true;
        }
        raw->ended.notify_all();
    });
    job->thread->start();
    return job;
}

void ThreadWaiter::leaveBehind(std::shared_ptr<Job> job, int timeoutSeconds)
{
    // Work with no time-out of its own may never end: closing does not wait for it at all.
    job->waitUntil = Job::Clock::now() + std::chrono::seconds(timeoutSeconds) + (timeoutSeconds > 0 ? 1s : 0s);
    m_abandoned.push_back(std::move(job));
}

ThreadWaiter::ThreadWaiter() = default;

ThreadWaiter::~ThreadWaiter()
{
    // Work still running past its time-out is left to the end of the process: it touches nothing of
    // ours, and its thread cannot be destroyed while it runs.
    static auto *const stillRunning = new std::vector<std::shared_ptr<Job>>;
    for (auto &job : m_abandoned)
        if (!job->waitTill(job->waitUntil))
            stillRunning->push_back(std::move(job));
}

QString ThreadWaiter::describe(const ServerWait &what)
{
    switch (what.task) {
    case ServerTask::Connect:
        return QStringLiteral("Conectando con el servidor de la base de datos...");
    case ServerTask::Read:
        return QStringLiteral("Leyendo la tabla %1...").arg(what.table);
    case ServerTask::Save:
        return QStringLiteral("Guardando los cambios en la tabla %1...\n"
                              "Si el servidor tarda, puede que otro usuario esté usando esa fila. "
                              "Si cancela, lo que escribió se conserva.")
            .arg(what.table);
    case ServerTask::Delete:
        return QStringLiteral("Borrando la fila de la tabla %1...").arg(what.table);
    }
    return {};
}

bool ThreadWaiter::wait(const ServerWait &what, std::function<void()> work, const std::function<void()> &cancel,
                        const std::function<void()> &abandon)
{
    // Work left behind earlier that has ended since needs no more waiting for.
    std::erase_if(m_abandoned, [](const std::shared_ptr<Job> &job) { return job->waitFor(0ms); });

    std::shared_ptr<Job> job = start(std::move(work));
    auto finish = [&job] {
        job->thread->wait();
        if (job->failure)
            std::rethrow_exception(job->failure);
        return false;
    };
    if (job->waitFor(kQuietWait))
        return finish();

    ++m_depth;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([this] {
        QApplication::restoreOverrideCursor();
        --m_depth;
    });
    std::unique_ptr<WaitWindow> ownWindow;
    WaitDisplay *display = nullptr;
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer sinceCancel;
    bool gaveUp = false;
    while (!job->waitFor(0ms)) {
        if (!display && clock.elapsed() >= kDisplayAfterMs) {
            if (m_display) {
                display = m_display;
            } else {
                ownWindow = std::make_unique<WaitWindow>(QApplication::activeWindow());
                display = ownWindow.get();
            }
            display->waitStarted(describe(what));
        }
        if (display)
            display->waitLasted(int((clock.elapsed() + std::chrono::milliseconds(kQuietWait).count()) / 1000));
        // Until the display is up the user's input waits; afterwards the display is modal.
        QCoreApplication::processEvents(display ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        if (display && !gaveUp && display->cancelRequested()) {
            gaveUp = true;
            if (!cancel) { // it cannot be stopped: leave it to end by itself
                display->waitEnded();
                leaveBehind(std::move(job), what.timeoutSeconds);
                return true;
            }
            display->cancelling();
            // A server that stopped answering may not take the cancel either: it must not hold the
            // user's thread.
            leaveBehind(start(cancel), what.timeoutSeconds);
            sinceCancel.start();
        }
        if (gaveUp && abandon && sinceCancel.elapsed() >= kAbandonAfterCancelMs) {
            abandon();
            display->waitEnded();
            leaveBehind(std::move(job), what.timeoutSeconds);
            return true;
        }
        job->waitFor(kPollEvery);
    }
    if (display)
        display->waitEnded();
    finish();
    return gaveUp;
}

} // namespace orvane
