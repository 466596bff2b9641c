#include "settingsfile.h"

#include "errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include "windowssecurity.h"
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <vector>
#endif

namespace orvane {

namespace {

[[noreturn]] void refuse(const QString &path, const QString &why)
{
    throw ConfigurationError(QStringLiteral("The configuration file %1 %2").arg(QDir::toNativeSeparators(path), why));
}

QString tooLarge() { return QStringLiteral("is larger than %1 KiB").arg(kSettingsFileLimit / 1024); }

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

#ifndef _WIN32

QString lastError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The name chown wants for the user running the program.
QString userName()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(::geteuid());
}

struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int f) : fd(f) {}
    Descriptor(Descriptor &&other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        std::swap(fd, other.fd);
        return *this;
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Whoever can write to the folder holding the file can put a file or a link of their own in its
// place, so the folder must be the user's (or root's, as system folders are) and writable by no one
// else. A sticky shared folder such as /tmp is no exception: anyone may take a name there first.
// Only the folder holding the name counts: one farther up that someone else swapped would be theirs,
// or would lead to a file that is not the user's, and either is refused.
void requireSafeFolder(const QString &path, const QString &folder, int fd)
{
    struct stat status {
    };
    if (::fstat(fd, &status) != 0)
        refuse(path, QStringLiteral("cannot be read: %1").arg(lastError()));
    const bool ours = status.st_uid == ::geteuid() || status.st_uid == 0;
    const bool othersCanWrite = (status.st_mode & 022) != 0;
    if (ours && !othersCanWrite)
        return;
    const QString name = native(folder);
    if (!ours)
        refuse(path, QStringLiteral("is in the folder %1, which is not yours; the folder must be yours and "
                                    "writable by you alone: chown %2 %1%3")
                         .arg(name, userName(), othersCanWrite ? QStringLiteral("; chmod go-w ") + name : QString()));
    if (status.st_mode & S_ISVTX)
        refuse(path, QStringLiteral("is in the folder %1, which others can write to; move it to a folder "
                                    "that only you can write to")
                         .arg(name));
    refuse(path, QStringLiteral("is in the folder %1, which others can write to; the folder must be writable "
                                "by you alone: chmod go-w %1")
                     .arg(name));
}

// The refusal for a path that could not be opened or followed, from errno.
[[noreturn]] void refuseUnreadable(const QString &path)
{
    if (errno == ENOENT || errno == ENOTDIR)
        refuse(path, QStringLiteral("does not exist; create it with a [Database] group"));
    refuse(path, QStringLiteral("cannot be read: %1").arg(lastError()));
}

// The folder opened, for the file to be opened in it and nowhere else.
Descriptor openFolder(const QString &path, const QString &folder)
{
    Descriptor opened(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened.fd < 0)
        refuseUnreadable(path);
    return opened;
}

#else

// As elsewhere: whoever can write to the folder can put a file of their own in the settings' place.
void requireSafeFolder(const QString &path, const QString &folder)
{
    const windows::ObjectAccess access = windows::accessOf(folder, true);
    if (!access.readable)
        refuse(path, QStringLiteral("cannot be read: %1").arg(access.error));
    const QString name = native(folder);
    if (!access.ownedByUser)
        refuse(path, QStringLiteral("is in the folder %1, which is not yours; the folder must be yours and "
                                    "writable by you alone")
                         .arg(name));
    if (access.othersCanWrite)
        refuse(path, QStringLiteral("is in the folder %1, which others can write to; move it to a folder "
                                    "that only you can write to, such as %LOCALAPPDATA%\\Orvane")
                         .arg(name));
}

#endif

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
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        // The user's alone whatever the umask, or the file would be refused in it.
        QDir().mkpath(QFileInfo(folder).absolutePath());
        QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (!QFileInfo(folder).isDir())
            refuse(path, QStringLiteral("cannot be written: its folder cannot be made"));
    }
#ifdef _WIN32
    requireSafeFolder(path, folder);
#else
    requireSafeFolder(path, folder, openFolder(path, folder).fd);
#endif
    QSaveFile file(path);
    // The permissions go on the new file before any byte of the text does.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        refuse(path, QStringLiteral("cannot be written: %1").arg(file.errorString()));
    QByteArray bytes = text.toUtf8();
    const bool written = file.write(bytes) == bytes.size();
    wipe(bytes);
    if (!written || !file.commit())
        refuse(path, QStringLiteral("cannot be written: %1").arg(file.errorString()));
#ifdef _WIN32
    // Qt sets no access list of its own on Windows: the file gets one readable by the user alone (its
    // text is written first, under what it inherits from the user's own folder, checked above).
    if (const QString error = windows::makePrivate(path); !error.isEmpty())
        refuse(path, QStringLiteral("cannot be made private to you: %1").arg(error));
#endif
}

void requireTrusted(const QString &path, const SettingsFileText &read, bool holdsSecret)
{
    const QString name = native(path);
#ifdef _WIN32
    // One command gives the file an access list of the user's alone, and the user for owner.
    const QString icacls = QStringLiteral("icacls \"%1\" /setowner \"%USERNAME%\" && icacls \"%1\" /inheritance:r "
                                          "/grant:r \"%USERNAME%:F\"")
                               .arg(name);
    if (holdsSecret && !read.privateToUser)
        refuse(path, QStringLiteral("holds a password but is not private to you; it must be yours, readable "
                                    "and writable by you alone: %1")
                         .arg(icacls));
    if (!read.ownedByUser || read.othersCanWrite)
        refuse(path,
               QStringLiteral("can be changed by others; it must be yours and writable by you alone: %1").arg(icacls));
#else
    QString chown;
    if (!read.ownedByUser)
        chown = QStringLiteral("chown %1 %2; ").arg(userName(), name);
    // The rule PostgreSQL applies to its password file: a secret in a file that others can read, or
    // that someone else can change, is no secret.
    if (holdsSecret && !read.privateToUser)
        refuse(path, QStringLiteral("holds a password but is not private to you; it must be yours, readable "
                                    "and writable by you alone: %1chmod 600 %2")
                         .arg(chown, name));
    if (!read.ownedByUser || read.othersCanWrite)
        refuse(path, QStringLiteral("can be changed by others; it must be yours and writable by you alone: %1")
                         .arg(read.othersCanWrite ? chown + QStringLiteral("chmod go-w ") + name : chown.chopped(2)));
#endif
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
    requireSafeFolder(path, QFileInfo(path).absolutePath());
    const windows::ObjectAccess access = windows::accessOf(path, false);
    if (!access.readable)
        refuse(path, QStringLiteral("cannot be read: %1").arg(access.error));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        refuse(path, QStringLiteral("cannot be read"));
    QByteArray bytes = file.read(kSettingsFileLimit + 1);
    if (file.error() != QFileDevice::NoError)
        refuse(path, QStringLiteral("cannot be read"));
    if (bytes.size() > kSettingsFileLimit)
        refuse(path, tooLarge());
    SettingsFileText result;
    result.ownedByUser = access.ownedByUser;
    result.othersCanWrite = access.othersCanWrite;
    result.privateToUser = access.ownedByUser && !access.othersCanWrite && !access.othersCanRead;
    try {
        result.text = decoded(path, bytes);
    } catch (...) {
        wipe(bytes);
        throw;
    }
    wipe(bytes);
    return result;
}

#else

SettingsFileText readSettingsFile(const QString &path)
{
    const QFileInfo named(path);
    Descriptor folder = openFolder(path, named.absolutePath());
    requireSafeFolder(path, named.absolutePath(), folder.fd);
    QByteArray name = QFile::encodeName(named.fileName());
    struct stat link {
    };
    if (::fstatat(folder.fd, name.constData(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode)) {
        // A link: the folder of the file it leads to must be as safe as the link's.
        char *resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
        if (!resolved)
            refuseUnreadable(path);
        const QFileInfo real(QFile::decodeName(resolved));
        std::free(resolved);
        folder = openFolder(path, real.absolutePath());
        requireSafeFolder(path, real.absolutePath(), folder.fd);
        name = QFile::encodeName(real.fileName());
    }
    // Non-blocking, so that a pipe put where the file should be cannot hold the program at open();
    // for a regular file the flag changes nothing.
    const int fd = ::openat(folder.fd, name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0)
        refuseUnreadable(path);
    const Descriptor closer(fd);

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
    result.ownedByUser = status.st_uid == ::geteuid();
    result.othersCanWrite = (status.st_mode & 022) != 0;
    result.privateToUser = result.ownedByUser && (status.st_mode & 077) == 0;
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
