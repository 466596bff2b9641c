#include "connectionsecrets.h"

#include <QRegularExpression>

#if defined(__linux__) && defined(NDEBUG)
#include <sys/prctl.h>
#include <sys/resource.h>
#elif defined(_WIN32) && defined(NDEBUG)
#include "windowssecurity.h"
#endif

namespace orvane {

#ifdef _WIN32
namespace {
// Qt keeps a matcher's JIT stack in a thread_local of Qt6Core.dll; with MinGW's thread model the
// destructors of a DLL's thread_locals crash when a worker thread ends, or hang the process at exit.
// The expressions here are short and match short texts: the interpreter does as well. Set before
// main, ahead of the first match Qt would read it at.
[[maybe_unused]] const bool kNoRegexJit = qputenv("QT_ENABLE_REGEXP_JIT", "0");
} // namespace
#endif

QString scrubConnectionSecrets(const QString &message)
{
    // A braced value runs to a lone '}' before ';' or the end: "}}" is a brace inside it as ODBC writes
    // it, and a lone '}' elsewhere one as FreeTDS writes it. Where the two readings differ ("}};") the
    // longer one is taken: starring too much is the safe mistake. A plain value runs to ';'.
    // Possessive repeats: a backtracking one runs out of matcher stack on a long value, and a failed
    // match would leave the password as it stands.
    static const QRegularExpression secret(
        QStringLiteral(R"(\b(PWD|Password)(\s*=\s*)(\{(?:[^}]++|\}\}|\}(?!;|$))*+\}?|[^;]*))"),
        QRegularExpression::CaseInsensitiveOption);
    QString scrubbed = message;
    scrubbed.replace(secret, QStringLiteral("\\1\\2********"));
    return scrubbed;
}

void keepProcessMemoryPrivate()
{
#if defined(__linux__) && defined(NDEBUG)
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#elif defined(_WIN32) && defined(NDEBUG)
    windows::disableCrashDumps();
#endif
}

} // namespace orvane
