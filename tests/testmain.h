#pragma once

// The main() of every suite: ORVANE_TEST_MAIN(Suite) for widget suites (QApplication),
// ORVANE_TEST_GUILESS_MAIN(Suite) for the others (QCoreApplication), in place of Qt's QTEST_MAIN and
// QTEST_GUILESS_MAIN.
//
// Qt Test ends the whole run at the first exception that leaves a test function: it logs "Caught
// unhandled exception", without the exception's text, and rethrows, so every case after it goes unrun
// and unreported. Here an exception leaving any call Qt Test makes into the suite (initTestCase, a
// _data function, init, the test function for one data row, cleanup...) fails that call as QFAIL
// would, with the error's message, and Qt Test goes on as after any failure: cleanup() runs, then the
// next row and the next function. initTestCase and cleanupTestCase still run once, in one qExec
// with the command line as given.

#include "errors.h"

#include <QCoreApplication>
#include <QTest>

#include <cstdio>
#include <exception>

#ifdef QT_WIDGETS_LIB
#include <QApplication>
#endif

namespace orvane::testing {

// What a failure says about the exception that caused it.
inline QString exceptionText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ProviderError &e) {
        return e.sqlState().isEmpty() ? e.message() : e.message() + QStringLiteral(" [SQLSTATE %1]").arg(e.sqlState());
    } catch (const Error &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("an exception of unknown type");
    }
}

// Calls into the suite that are under way; a call made from inside another (a slot invoked by name
// from a test) leaves its exception to the outer one, which stands for the case.
inline int &callsUnderWay()
{
    static int depth = 0;
    return depth;
}

// The suite as Qt Test sees it. Qt Test finds the slots through metaObject() and calls each through
// the static metacall of the meta-object it found; this one is the suite's own, same methods and
// indexes, with that function wrapped. (The layout of QMetaObject's data is fixed for all of Qt 6:
// every moc output fills it in. Should Qt Test ever call the slots some other way, tst_testmain fails.)
template <typename Suite>
class GuardedSuite final : public Suite
{
public:
    const QMetaObject *metaObject() const override
    {
        static const QMetaObject guarded = [] {
            QMetaObject m = Suite::staticMetaObject;
            m.d.static_metacall = &GuardedSuite::metacall;
            return m;
        }();
        return &guarded;
    }

private:
    static void metacall(QObject *object, QMetaObject::Call call, int index, void **arguments)
    {
        const auto suiteMetacall = Suite::staticMetaObject.d.static_metacall;
        if (call != QMetaObject::InvokeMetaMethod || callsUnderWay() > 0)
            return suiteMetacall(object, call, index, arguments);
        ++callsUnderWay();
        try {
            suiteMetacall(object, call, index, arguments);
        } catch (...) {
            const QByteArray text =
                (QStringLiteral("Unhandled exception: ") + exceptionText(std::current_exception())).toUtf8();
            // Where it was thrown is unknown; the log names the function and the row.
            QTest::qFail(text.constData(), nullptr, 0);
        }
        --callsUnderWay();
    }
};

// Runs the suite with the command line as given (function names, "function:row", -o, -v2...). Its
// exit code is Qt Test's: the number of failures, so non-zero when anything failed.
template <typename Suite>
int runSuite(GuardedSuite<Suite> &suite, int argc, char **argv)
{
    try {
        return QTest::qExec(&suite, argc, argv);
    } catch (...) {
        // Only a throw outside every call into the suite comes this far; Qt Test has logged the
        // failure and closed its log.
        std::fprintf(stderr, "Unhandled exception: %s\n", qUtf8Printable(exceptionText(std::current_exception())));
        return 1;
    }
}

} // namespace orvane::testing

#define ORVANE_TEST_MAIN_WITH(Application, Suite)                                                                      \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        Application app(argc, argv);                                                                                   \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        orvane::testing::GuardedSuite<Suite> suite;                                                                    \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return orvane::testing::runSuite(suite, argc, argv);                                                           \
    }

#define ORVANE_TEST_GUILESS_MAIN(Suite) ORVANE_TEST_MAIN_WITH(QCoreApplication, Suite)

#ifdef QT_WIDGETS_LIB
#define ORVANE_TEST_MAIN(Suite) ORVANE_TEST_MAIN_WITH(QApplication, Suite)
#endif
