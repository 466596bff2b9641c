/*
 * Runs blocking work on a thread of its own while the calling thread polls for its end and handles
 * events. ThreadWaiter::wait() shares a Job with that thread; its exception, if it has one, is
 * thrown again to the caller after the join. Work over within 100 ms shows nothing; after that
 * comes the busy cursor, then a WaitDisplay, by default a WaitWindow. A wait given up without a
 * cancel function leaves its Job in m_abandoned, to be joined by a later wait() or by the
 * destructor.
 */
#include "serverwaiter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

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
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr failure;
    std::thread thread;

    // Tells whether the work has ended, waiting at most the given time; 0 ms only looks. The
    // predicate also catches work that ended before the call, whose notification nobody was
    // waiting for.
    bool waitFor(std::chrono::milliseconds time)
    {
        std::unique_lock lock(mutex);
        return ended.wait_for(lock, time, [this] { return done; });
    }
};

ThreadWaiter::ThreadWaiter() = default;

ThreadWaiter::~ThreadWaiter()
{
    // Destroying a std::thread that is still joinable terminates the program, so this blocks until
    // each attempt has ended.
    for (const auto &job : m_abandoned)
        job->thread.join();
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

bool ThreadWaiter::wait(const ServerWait &what, std::function<void()> work, const std::function<void()> &cancel)
{
    // Attempts given up earlier that have ended since need no more waiting for.
    std::erase_if(m_abandoned, [](const std::shared_ptr<Job> &job) {
        if (!job->waitFor(0ms))
            return false;
        job->thread.join();
        return true;
    });

    auto job = std::make_shared<Job>();
    // The thread holds its own reference to the Job and owns the work, because both may outlive
    // this call. Without a cancel function, the work must not refer to anything that goes when
    // wait() returns.
    job->thread = std::thread([job, work = std::move(work)] {
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            // An exception that left the thread's function would terminate the program, so it is
            // carried to finish() instead.
            failure = std::current_exception();
        }
        {
            const std::lock_guard lock(job->mutex);
            job->failure = failure;
            job->done = true;
        }
        job->ended.notify_all();
    });
    // The join comes first, then the work's exception goes on in the caller's thread. The false it
    // returns means the user did not give up.
    auto finish = [&job] {
        job->thread.join();
        if (job->failure)
            std::rethrow_exception(job->failure);
        return false;
    };
    if (job->waitFor(kQuietWait))
        return finish();

    // A count and not a flag: an event handled below may start another wait, whose end must not
    // make busy() false for this one.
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
        // The clock started after the quiet wait, so its 100 ms are added: at 900 ms the display
        // says (900 + 100) / 1000 = 1 s.
        if (display)
            display->waitLasted(int((clock.elapsed() + std::chrono::milliseconds(kQuietWait).count()) / 1000));
        // Until the display is up the user's input waits; afterwards the display is modal.
        QCoreApplication::processEvents(display ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        // gaveUp keeps cancel() to a single call; the loop then goes on until the work has really
        // ended.
        if (display && !gaveUp && display->cancelRequested()) {
            gaveUp = true;
            if (!cancel) { // it cannot be stopped: leave it to end by itself
                display->waitEnded();
                // The move leaves job empty, so neither it nor finish() may be used before the
                // return.
                m_abandoned.push_back(std::move(job));
                return true;
            }
            display->cancelling();
            cancel();
        }
        job->waitFor(kPollEvery);
    }
    if (display)
        display->waitEnded();
    finish();
    // After a cancel, true is returned only if the work ended without an exception; otherwise
    // finish() has already thrown it.
    return gaveUp;
}

} // namespace orvane
