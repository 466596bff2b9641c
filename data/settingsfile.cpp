#include "settingsfile.h"

#include "errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvane {

namespace {

[[noreturn]] void refuse(const QString &path, const QString &why)
{
    throw ConfigurationError(QStringLiteral("The configuration file %1 %2").arg(QDir::toNativeSeparators(path), why));
}

QString tooLarge() { return QStringLiteral("is larger than %1 KiB").arg(kSettingsFileLimit / 1024); }

// The whole text, or the number of the first line that is not UTF-8.
QString decoded(const QString &path, const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        wipe(text);
        qsizetype line = 1, start = 0;
        for (;;) {
            const qsizetype end = bytes.indexOf('\n', start);
            QStringDecoder lineDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const qsizetype length = (end < 0 ? bytes.size() : end) - start;
            QString part = lineDecoder.decode(QByteArrayView(bytes).sliced(start, length));
            wipe(part);
            if (lineDecoder.hasError() || end < 0)
                break;
            start = end + 1;
            ++line;
        }
        refuse(path, QStringLiteral("is not UTF-8 text at line %1; save it as UTF-8").arg(line));
    }
    if (text.startsWith(QChar(0xFEFF))) // a byte-order mark from editors that write one
        text.remove(0, 1);
    return text;
}

} // namespace

void writeSettingsFile(const QString &path, const QString &text)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        refuse(path, QStringLiteral("cannot be written: its folder cannot be made"));
    QSaveFile file(path);
    // The permissions go on the new file before any byte of the text does.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        refuse(path, QStringLiteral("cannot be written: %1").arg(file.errorString()));
    QByteArray bytes = text.toUtf8();
    const bool written = file.write(bytes) == bytes.size();
    wipe(bytes);
    if (!written || !file.commit())
        refuse(path, QStringLiteral("cannot be written: %1").arg(file.errorString()));
}

void wipe(QString &text)
{
    if (text.isEmpty() || !text.isDetached()) {
        text.clear();
        return;
    }
    volatile char16_t *p = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0, n = text.size(); i < n; ++i)
        p[i] = 0;
    text.clear();
}

void wipe(QByteArray &bytes)
{
    if (bytes.isEmpty() || !bytes.isDetached()) {
        bytes.clear();
        return;
    }
    volatile char *p = bytes.data();
    for (qsizetype i = 0, n = bytes.size(); i < n; ++i)
        p[i] = 0;
    bytes.clear();
}

#ifdef _WIN32

SettingsFileText readSettingsFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        refuse(path, QStringLiteral("does not exist; create it with a [Database] group"));
    if (!QFileInfo(path).isFile())
        refuse(path, QStringLiteral("is not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        refuse(path, QStringLiteral("cannot be read"));
    QByteArray bytes = file.read(kSettingsFileLimit + 1);
    if (file.error() != QFileDevice::NoError)
        refuse(path, QStringLiteral("cannot be read"));
    if (bytes.size() > kSettingsFileLimit)
        refuse(path, tooLarge());
    SettingsFileText result;
    result.text = decoded(path, bytes);
    wipe(bytes);
    return result;
}

#else

SettingsFileText readSettingsFile(const QString &path)
{
    // Non-blocking, so that a pipe put where the file should be cannot hold the program at open();
    // for a regular file the flag changes nothing.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            refuse(path, QStringLiteral("does not exist; create it with a [Database] group"));
        refuse(path, QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat status {
    };
    if (::fstat(fd, &status) != 0)
        refuse(path, QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISREG(status.st_mode))
        refuse(path, QStringLiteral("is not a regular file"));
    if (status.st_size > kSettingsFileLimit)
        refuse(path, tooLarge());

    // The file may grow between fstat and read: one byte past the limit tells.
    QByteArray bytes(kSettingsFileLimit + 1, Qt::Uninitialized);
    qsizetype total = 0;
    while (total < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + total, std::size_t(bytes.size() - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            wipe(bytes);
            refuse(path, QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        }
        if (n == 0)
            break;
        total += n;
    }
    if (total > kSettingsFileLimit) {
        wipe(bytes);
        refuse(path, tooLarge());
    }
    bytes.truncate(total);

    SettingsFileText result;
    result.privateToUser = status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
    try {
        result.text = decoded(path, bytes);
    } catch (...) {
        wipe(bytes);
        throw;
    }
    wipe(bytes);
    return result;
}

#endif

} // namespace orvane
