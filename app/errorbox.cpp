/*
 * Turns a caught exception into the texts of the program's error boxes. Both error texts take
 * their message from innermostMessage(), which follows the chain of nested exceptions; the
 * last-resort text adds the class of the outermost exception, the module and the address. Each
 * step rethrows the exception_ptr, since that is how its object can be inspected.
 */
#include "errorbox.h"

#include "errors.h"

#include <QFileInfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif
#include <memory>
#include <typeinfo>

namespace orvane {

namespace {

QString messageOf(const std::exception &e)
{
    // The program's own errors carry a QString, taken as it is; what() of the others is read as
    // UTF-8.
    if (const auto *error = dynamic_cast<const Error *>(&e))
        return error->message();
    return QString::fromUtf8(e.what());
}

// The innermost non-empty message of an error and the errors it wraps; empty when none has one.
QString innermostMessage(std::exception_ptr error)
{
    QString found;
    while (error) {
        std::exception_ptr inner;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            // Deeper messages replace outer ones, but an empty one does not: "Open failed" around
            // an error without text stays "Open failed".
            if (const QString message = messageOf(e); !message.isEmpty())
                found = message;
            try {
                std::rethrow_if_nested(e);
            } catch (...) {
                // Taken inside the handler, where the nested exception is the current one. Without
                // a nested exception, inner stays null and the loop ends.
                inner = std::current_exception();
            }
        } catch (...) {
            // Something not derived from std::exception ends the chain, and the text stands in
            // only when no outer error had a message.
            if (found.isEmpty())
                found = QStringLiteral("Unknown error");
        }
        error = inner;
    }
    return found;
}

QString className(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
#if __has_include(<cxxabi.h>)
        int status = 0;
        // The demangled name is allocated with malloc, hence std::free as the deleter. If
        // demangling fails, the raw type name is used.
        const std::unique_ptr<char, void (*)(void *)> name(
            abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), std::free);
        const QString full = QString::fromLatin1(status == 0 && name ? name.get() : typeid(e).name());
#else
        // Microsoft's compiler names types readably already, as "class orvane::DatabaseError".
        QString full = QString::fromLatin1(typeid(e).name());
        for (const auto kind : {QLatin1String("class "), QLatin1String("struct ")})
            if (full.startsWith(kind))
                full.remove(0, kind.size());
#endif
        // Drops the namespaces: "orvane::DatabaseError" gives "DatabaseError". Without "::" the
        // start is -1 and mid() returns the whole name.
        return full.mid(full.lastIndexOf(QLatin1String("::")) + (full.contains(QLatin1String("::")) ? 2 : 0));
    } catch (...) {
    }
    return QStringLiteral("Exception");
}

} // namespace

QString withFullStop(const QString &text)
{
    // The comparison is by character code, so letters and digits get a full stop: "code 5" becomes
    // "code 5.".
    if (!text.isEmpty() && text.back().unicode() > u'.')
        return text + u'.';
    return text;
}

QString errorBoxText(std::exception_ptr error) { return withFullStop(innermostMessage(error)); }

QString applicationTitle(const QString &executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0)
        name.truncate(dot);
    return name.left(1) + name.mid(1).toLower();
}

QString applicationErrorText(std::exception_ptr error, const QString &module, quintptr address)
{
    QString message = innermostMessage(error);
    // Unlike withFullStop(), this adds a full stop after any other ending, and an empty message
    // becomes ".".
    if (!message.endsWith(u'.'))
        message += u'.';
    // At least eight hexadecimal digits, padded with zeros: 0x40a000 gives "0040A000". Longer
    // addresses are not cut.
    const QString where = QStringLiteral("%1").arg(address, 8, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("Exception %1 in module %2 at %3.\n%4\n").arg(className(error), module, where, message);
}

} // namespace orvane
