// The configuration file: read with distrust, checked, and the connection opened from it.

#include "inifile.h"
#include "sessionfactory.h"
#include "testmain.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include "windowssecurity.h"

#include <windows.h>

#include <aclapi.h>
#else
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace orvane;
using orvane::testing::errorOf;
using orvane::testing::serial;
using orvane::testing::writeIni;

#ifdef Q_OS_WIN
// An entry for Everyone added to what the file or folder already allows.
void grantEveryone(const QString &path, DWORD rights)
{
    // The Windows security calls get the path with backslashes. The string is not const because
    // SetNamedSecurityInfoW takes a pointer to writable characters.
    std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // Points into the descriptor that the next call allocates, so it is valid only while the
    // descriptor is and is never freed on its own.
    PACL old = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // When a QCOMPARE fails here it returns from this helper, not from the test that called it.
    QCOMPARE(GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &old,
                                   nullptr, &descriptor),
             DWORD(ERROR_SUCCESS));
    // An array and not a pointer to a literal, since the trustee's name field wants writable
    // characters.
    wchar_t everyone[] = L"EVERYONE";
    // The zeroed fields matter: no inheritance is set, so an entry added to a folder applies to
    // the folder itself and not to the files in it.
    EXPLICIT_ACCESS_W grant{};
    grant.grfAccessPermissions = rights;
    // GRANT_ACCESS adds the rights to those the trustee has already, and the entries of other
    // users stay.
    grant.grfAccessMode = GRANT_ACCESS;
    grant.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    grant.Trustee.ptstrName = everyone;
    PACL updated = nullptr;
    // Builds a new list out of the old one and the grant; nothing on disk changes until the next
    // call.
    QCOMPARE(SetEntriesInAclW(1, &grant, old, &updated), DWORD(ERROR_SUCCESS));
    // Only the access list is written back; owner and group are passed as null and left as they
    // are.
    QCOMPARE(SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, updated,
                                   nullptr),
             DWORD(ERROR_SUCCESS));
    // Both blocks were allocated by the system calls. The old list goes with the descriptor it
    // lies in, so it gets no LocalFree of its own.
    LocalFree(updated);
    LocalFree(descriptor);
}

// Whether the file's access list, read back apart from the code under test, holds an entry for Everyone.
bool everyoneListed(const QString &path)
{
    std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // An access list that cannot be read counts as holding no entry, which makes
    // accessListsDecide() skip the case.
    if (GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr,
                              &descriptor) != ERROR_SUCCESS)
        return false;
    bool found = false;
    // A descriptor may come without a list; the pointer is then null and the loop does not run.
    for (DWORD i = 0; list && i < list->AceCount && !found; ++i) {
        void *entry = nullptr;
        // The type is checked before the cast, since only an allowing entry has the
        // ACCESS_ALLOWED_ACE layout. The SID begins in place at SidStart, hence its address.
        // Comparing with the well-known SID works in any language of Windows.
        if (GetAce(list, i, &entry) && static_cast<ACE_HEADER *>(entry)->AceType == ACCESS_ALLOWED_ACE_TYPE)
            found = IsWellKnownSid(PSID(&static_cast<ACCESS_ALLOWED_ACE *>(entry)->SidStart), WinWorldSid);
    }
    // Freed only after the loop, because the list and its entries lie inside the descriptor.
    LocalFree(descriptor);
    return found;
}
#endif

// The tests write configuration files into one temporary folder, load them and compare either the
// settings or the message of the error. errorOf() runs a call and hands back that message, or "<no
// error>" when nothing was thrown. Groups of tests that rest on mode bits are built on Unix only,
// those on access lists only elsewhere.
class TestConnectionSettings : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void defaults()
    {
        // Only the server and a password are given, so the other settings checked below are the
        // defaults.
        const auto s = ConnectionSettings::load(writeIni(m_dir, "[Database]\nServer=erp01\nPassword=x\n"));
        QCOMPARE(int(s.backend), int(BackendKind::SqlServer));
        QCOMPARE(s.database, QString("ROR_ADOZUVAVI"));
        QCOMPARE(s.user, QString("SA"));
        QCOMPARE(s.packetSize, 4096);
        QCOMPARE(s.encryption, false);
        // With no workstation named, the machine's own host name is used.
        QCOMPARE(s.workstationId, QSysInfo::machineHostName());
        QCOMPARE(s.showUnpaidInvoices, false);
    }

    void iniNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Built from a QChar because a NUL written in a literal would end the text there.
        const QString nul(QChar(0));
        // The lookup uses lower case for names the file writes in two other ways, and the first of
        // the two lines wins.
        QTest::newRow("first of two keys, any case") << "[Database]\nPassword=one\nPASSWORD=two\n"
                                                     << "database"
                                                     << "password"
                                                     << "one";
        // Group and key are two names, not one joined text that a NUL inside either could imitate.
        const QString joined = "[a" + nul + "b]\nc=1\n[a]\nb" + nul + "c=2\n";
        // Joined by a NUL, both pairs would spell the same a, b, c. Kept apart, group "a NUL b"
        // with key c gives 1, and group a with key "b NUL c" gives 2.
        QTest::newRow("NUL in the group") << joined << "a" + nul + "b"
                                          << "c"
                                          << "1";
        QTest::newRow("NUL in the key") << joined << "a"
                                        << "b" + nul + "c"
                                        << "2";
    }
    void iniNames()
    {
        QFETCH(QString, text);
        QFETCH(QString, group);
        QFETCH(QString, key);
        QFETCH(QString, value);
        // Compared as an optional, so a key that was not found differs from one with an empty
        // value.
        QCOMPARE(IniFile::parse(text).value(group, key), std::optional<QString>(value));
    }

    // One key set in a file written by hand: its line, or a new one in its group, or a new group at the
    // end; every other line as it was, comments and line ends included.
    void iniValueSet_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Starts with a comment line, which has to come through each of the edits that use it.
        const QString db = "; mine\n[Database]\nServer=erp01\n";
        QTest::newRow("no group yet") << db << db + "[Window]\nShowUnpaidInvoices=true\n";
        QTest::newRow("empty file") << QString() << "[Window]\nShowUnpaidInvoices=true\n";
        // The last line has no end of its own. One must be added first, or the new group header
        // would run on from the server's name.
        QTest::newRow("no line end at the end") << "[Database]\nServer=erp01"
                                                << "[Database]\nServer=erp01\n[Window]\nShowUnpaidInvoices=true\n";
        // The key keeps the spelling the file gave it, while the blanks around it and around the
        // value go. The line after it stays.
        QTest::newRow("value replaced, any case") << db + "[window]\n  showunpaidinvoices = false  \nOther=1\n"
                                                  << db + "[window]\nshowunpaidinvoices=true\nOther=1\n";
        // Only the first line changes, because that is the one parse() reads; a change to the
        // second would have no effect.
        QTest::newRow("first of two lines, the one read")
            << "[Window]\nShowUnpaidInvoices=no\nShowUnpaidInvoices=no\n"
            << "[Window]\nShowUnpaidInvoices=true\nShowUnpaidInvoices=no\n";
        // A new key goes directly under its group's header, ahead of the comment there, so it
        // cannot land in the group that follows.
        QTest::newRow("group without the key") << "[Window]\n; later\n[Database]\nServer=x\n"
                                               << "[Window]\nShowUnpaidInvoices=true\n; later\n[Database]\nServer=x\n";
        // The key in [Database] is a different setting and must stay false; the new one gets a
        // group of its own.
        QTest::newRow("same key in another group") << "[Database]\nShowUnpaidInvoices=false\n"
                                                   << "[Database]\nShowUnpaidInvoices=false\n[Window]\n"
                                                      "ShowUnpaidInvoices=true\n";
        // A line commented out is not the key. It stays as text, and the real line is added above
        // it.
        QTest::newRow("commented out") << "[Window]\n;ShowUnpaidInvoices=false\n"
                                       << "[Window]\nShowUnpaidInvoices=true\n;ShowUnpaidInvoices=false\n";
        // A header behind a # opens no group, so a real [Window] is written at the end.
        QTest::newRow("group commented out")
            << "#[Window]\n#ShowUnpaidInvoices=false\n"
            << "#[Window]\n#ShowUnpaidInvoices=false\n[Window]\nShowUnpaidInvoices=true\n";
        // The replaced line keeps its carriage return; the other lines are not touched.
        QTest::newRow("Windows line ends") << "[Database]\r\nServer=erp01\r\n[Window]\r\nShowUnpaidInvoices=false\r\n"
                                           << "[Database]\r\nServer=erp01\r\n[Window]\r\nShowUnpaidInvoices=true\r\n";
        // Lines that are added take the line ends the file already uses, so the file does not end
        // up with a mixture.
        QTest::newRow("Windows line ends, new group")
            << "[Database]\r\nServer=erp01\r\n"
            << "[Database]\r\nServer=erp01\r\n[Window]\r\nShowUnpaidInvoices=true\r\n";
    }
    void iniValueSet()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QString written = IniFile::withValue(text, u"Window", u"ShowUnpaidInvoices", "true");
        QCOMPARE(written, expected);
        // Reading the result back shows that the line changed is also the one the program will
        // find.
        QCOMPARE(IniFile::parse(written).value(u"Window", u"ShowUnpaidInvoices"), std::optional<QString>("true"));
    }

#ifdef Q_OS_UNIX
    // The window's choice written into the user's file: read back, the rest of the file as it was, the
    // file still private; a value that is not yes or no is refused, naming the setting.
    void showUnpaidInvoicesSaved()
    {
        // The semicolon inside the password would cut it short if it were taken for the start of a
        // comment.
        const QString text = "# a mano\n[Database]\nServer=erp01\nPassword=se;creto\n";
        const QString file = writeIni(m_dir, text);
        // The first save adds the [Window] group and the second has to replace its line. The exact
        // text compared below would show a second group or a second key.
        ConnectionSettings::saveShowUnpaidInvoices(true, file);
        QCOMPARE(ConnectionSettings::load(file).showUnpaidInvoices, true);
        QCOMPARE(ConnectionSettings::load(file).password, std::optional<QString>("se;creto"));
        ConnectionSettings::saveShowUnpaidInvoices(false, file);
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()), text + "[Window]\nShowUnpaidInvoices=false\n");
        // Only the read bits of group and others are looked at here; savedFileIsPrivate() checks
        // the whole mode.
        QCOMPARE(saved.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        QCOMPARE(ConnectionSettings::load(file).showUnpaidInvoices, false);
        // The refused value has an accent, so it passes as UTF-8 text and fails only as a yes or
        // no.
        const QString message =
            errorOf([&] { ConnectionSettings::load(writeIni(m_dir, "[Window]\nShowUnpaidInvoices=quizás\n")); });
        QVERIFY2(message.contains("'ShowUnpaidInvoices'") && message.contains("true or false"), qPrintable(message));
    }
#endif

    // Values as typed, nothing inside them special; quotes around a whole value go.
    void valuesAsTyped_data()
    {
        // The first column is what stands after the equals sign in the file, the second what the
        // setting must hold. Two other tests use this table as well.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("value");
        QTest::newRow("semicolon") << "ab;cd"
                                   << "ab;cd";
        QTest::newRow("hash") << "p#ss"
                              << "p#ss";
        QTest::newRow("comma") << "a,b"
                               << "a,b";
        QTest::newRow("backslash") << "a\\b"
                                   << "a\\b";
        // The line is split at its first equals sign only, so a later one belongs to the value.
        QTest::newRow("equals") << "x=y"
                                << "x=y";
        // Braces quote values in an ODBC connection string; in this file they are ordinary
        // characters, even when unbalanced.
        QTest::newRow("braces") << "{br}ace}"
                                << "{br}ace}";
        QTest::newRow("quoted") << "\"quoted\""
                                << "quoted";
        // Only one pair of quotes goes, so a value that needs quotes of its own can be written
        // inside another pair.
        QTest::newRow("quotes kept inside") << "\"\"quoted\"\""
                                            << "\"quoted\"";
        // A quote with no partner at the other end is part of the value.
        QTest::newRow("one quote") << "\"half"
                                   << "\"half";
        // The blanks outside the quotes are trimmed before the quotes are removed, so a blank
        // inside them survives.
        QTest::newRow("leading blank inside quotes") << "\" lead\""
                                                     << " lead";
        QTest::newRow("outer blanks trimmed") << "  spaced out  "
                                              << "spaced out";
        QTest::newRow("accents and euro") << "ñandú€"
                                          << "ñandú€";
        // Nothing is decoded: the value keeps its seven characters and does not turn into an A.
        QTest::newRow("percent escapes are text") << "%U0041%"
                                                  << "%U0041%";
        QTest::newRow("plus and percent") << "a+b%41"
                                          << "a+b%41";
    }
    void valuesAsTyped()
    {
        QFETCH(QString, line);
        QFETCH(QString, value);
        // The same line is put into two settings, so both must read alike. Around it stand the
        // things that could interfere: both kinds of comment, a password in another group, a
        // second password, names in lower case, and carriage returns that must not end up in the
        // value.
        const auto s = ConnectionSettings::load(writeIni(
            m_dir, "; a comment\r\n# another\r\n[Other]\r\nPassword=wrong group\r\n[database]\r\nServer=erp01\r\n"
                   "password=" +
                       line + "\r\nPassword=second one is ignored\r\nDriverOptions=" + line + "\r\n"));
        QCOMPARE(s.password, std::optional<QString>(value));
        QCOMPARE(s.driverOptions, value);
        QCOMPARE(s.server, QString("erp01"));
    }

    // What the connection window saves reads back as it was, whatever the value holds: outer blanks and
    // quotes survive, and a default stays a default.
    void savedValuesReadBack_data() { valuesAsTyped_data(); }
    void savedValuesReadBack()
    {
        QFETCH(QString, value);
        // Each value is saved bare, with blanks around it and with quotes around it. Written as it
        // is, "quoted" in quotes would read back without them, as the table above shows, so saving
        // has to protect such values.
        for (const QString &v : {value, " " + value + " ", "\"" + value + "\""}) {
            // The fields get values unlike their defaults, so one that was left out of the saved
            // file would read back differently.
            ConnectionSettings s;
            s.backend = BackendKind::Odbc;
            s.server = v;
            s.port = 1434;
            s.driver = "PostgreSQL Unicode";
            s.database = v;
            s.user = v;
            s.password = v;
            s.encryption = true;
            s.trustServerCertificate = true;
            s.loginTimeoutSeconds = 9;
            // Zero means no limit and must be written out; if it were taken for unset, the default
            // of 30 would come back.
            s.commandTimeoutSeconds = 0;
            s.driverOptions = v;
            s.readOnly = true;
            s.showUnpaidInvoices = true;
            // A new number for each round, so no round can read the file of an earlier one.
            const QString file = m_dir.filePath(QString("saved%1.ini").arg(++serial()));
            s.save(file);
            const auto read = ConnectionSettings::load(file);
            QCOMPARE(int(read.backend), int(s.backend));
            QCOMPARE(read.server, v);
            QCOMPARE(read.port, std::optional<int>(1434));
            QCOMPARE(read.driver, s.driver);
            QCOMPARE(read.database, v);
            QCOMPARE(read.user, v);
            QCOMPARE(read.password, std::optional<QString>(v));
            QCOMPARE(read.encryption, true);
            QCOMPARE(read.trustServerCertificate, true);
            QCOMPARE(read.loginTimeoutSeconds, 9);
            QCOMPARE(read.commandTimeoutSeconds, 0);
            QCOMPARE(read.driverOptions, v);
            QCOMPARE(read.readOnly, true); // a saved file must not open the company for writing again
            QCOMPARE(read.showUnpaidInvoices, true);
        }
        // Settings left as they come save as no more than they need, and read back as the defaults.
        ConnectionSettings plain;
        plain.server = "erp01";
        // toIni() gives the text alone, so what is left out can be checked without a file.
        const QString text = plain.toIni();
        QVERIFY2(!text.contains("Password") && !text.contains("Driver=") && !text.contains("PacketSize"),
                 qPrintable(text));
        const QString file = m_dir.filePath(QString("saved%1.ini").arg(++serial()));
        plain.save(file);
        const auto read = ConnectionSettings::load(file);
        // No password is something else than an empty one, and saving must keep that difference.
        QCOMPARE(read.password, std::nullopt);
        QCOMPARE(read.readOnly, false);
        QCOMPARE(read.showUnpaidInvoices, false);
        QVERIFY2(!text.contains("[Window]"), qPrintable(text));
        QCOMPARE(read.workstationId, QSysInfo::machineHostName());
        // The default driver is taken from a file that sets nothing, so the test need not know its
        // name.
        QCOMPARE(read.driver, ConnectionSettings::load(writeIni(m_dir, "[Database]\n")).driver);
    }

#ifdef Q_OS_UNIX
    // Saving makes the file private to the user, whatever the file it replaces was, and a value that
    // cannot be written leaves the old file as it was.
    void savedFileIsPrivate()
    {
        // The old file is readable by group and others; this mode must not pass to the file that
        // replaces it.
        const QString file = writeIni(m_dir, "[Database]\nServer=old\n",
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                          QFileDevice::ReadOther);
        ConnectionSettings s;
        s.server = "erp01";
        s.password = "secreto";
        s.save(file);
        struct stat status {
        };
        // The mode is asked from the system directly and not through the code under test.
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &status), 0);
        // The mask drops the bits that tell the kind of file, leaving the permissions.
        QCOMPARE(status.st_mode & 0777, 0600u);
        QCOMPARE(status.st_uid, ::geteuid());
        QCOMPARE(ConnectionSettings::load(file).password, std::optional<QString>("secreto"));

        // A line break inside a value would start another line in the file, so the save is
        // refused, and the message names the setting but does not quote the value.
        s.password = "two\nlines";
        QCOMPARE(errorOf([&] { s.save(file); }), QString("The setting 'Password' cannot hold a line break"));
        // The earlier password is still there, so the refusal came before the old file was
        // changed.
        QCOMPARE(ConnectionSettings::load(file).password, std::optional<QString>("secreto"));
        // The folder is made when the user has none yet, and is the user's alone whatever the umask, so
        // that the file is read back from it.
        const QString fresh = m_dir.filePath("new/Orvane/orvane.ini");
        // The password with the line break would make this save fail as well, so it is taken out
        // first.
        s.password.reset();
        // Under umask 002 a folder made in the usual way can be written to by its group, and
        // load() would then refuse the file inside. The umask belongs to the whole process, so the
        // old one is put back straight after the save. The local variable hides the function,
        // hence the :: in the calls.
        const mode_t umask = ::umask(002);
        s.save(fresh);
        ::umask(umask);
        QCOMPARE(ConnectionSettings::load(fresh).server, QString("erp01"));
    }

    // Whoever can change the settings chooses the driver library loaded and where the keychain's
    // password goes: every settings file, password or not, must be the user's and writable by no one
    // else, and so must the folder holding it, a shared sticky one such as /tmp included. <F> stands
    // for the file named, <D> for the case's folder, <U> for the user.
    void othersCannotChangeSettings_data()
    {
        QTest::addColumn<bool>("password");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<QString>("someoneElses"); // "file" or "folder", given to nobody (root only)
        QTest::addColumn<QString>("link");         // "to" the file in the folder, or "from" the folder
        QTest::addColumn<QString>("error");        // after "The configuration file <F> "; empty: read
        // The expected messages are spelled out with the command that cures each case, since that
        // is what a user will follow. Each template ends where its command begins, or holds it
        // already when there is only one.
        const QString fileChanged = "can be changed by others; it must be yours and writable by you alone: ";
        const QString notPrivate =
            "holds a password but is not private to you; it must be yours, readable and writable by you alone: ";
        const QString folderWritable = "is in the folder <D>, which others can write to; the folder must be "
                                       "writable by you alone: chmod go-w <D>";
        const QString folderNotYours = "is in the folder <D>, which is not yours; the folder must be yours and "
                                       "writable by you alone: chown <U> <D>";
        // For a shared folder the advice is to move the file, as taking away the write bits would
        // break the folder for its other users.
        const QString shared = "is in the folder <D>, which others can write to; move it to a folder that only you "
                               "can write to";
        // Being readable by others does no harm while the file holds no password.
        QTest::newRow("0644") << false << 0644 << 0700 << ""
                              << ""
                              << "";
        QTest::newRow("0600, password") << true << 0600 << 0700 << ""
                                        << ""
                                        << "";
        QTest::newRow("0644 in a 0755 folder") << false << 0644 << 0755 << ""
                                               << ""
                                               << "";
        QTest::newRow("group-writable") << false << 0664 << 0700 << ""
                                        << "" << fileChanged + "chmod go-w <F>";
        QTest::newRow("world-writable") << false << 0646 << 0700 << ""
                                        << "" << fileChanged + "chmod go-w <F>";
        // With a password the stricter message applies, and its command takes away reading as well
        // as writing.
        QTest::newRow("group-writable, password") << true << 0660 << 0700 << ""
                                                  << "" << notPrivate + "chmod 600 <F>";
        QTest::newRow("world-writable, password") << true << 0606 << 0700 << ""
                                                  << "" << notPrivate + "chmod 600 <F>";
        QTest::newRow("someone else's") << false << 0644 << 0700 << "file"
                                        << "" << fileChanged + "chown <U> <F>";
        // The owner comes first in the advice: only the owner, or root, can change the mode
        // afterwards.
        QTest::newRow("someone else's, world-writable") << false << 0666 << 0700 << "file"
                                                        << "" << fileChanged + "chown <U> <F>; chmod go-w <F>";
        QTest::newRow("someone else's, password") << true << 0600 << 0700 << "file"
                                                  << "" << notPrivate + "chown <U> <F>; chmod 600 <F>";
        QTest::newRow("group-writable folder") << false << 0644 << 0770 << ""
                                               << "" << folderWritable;
        QTest::newRow("world-writable folder, password") << true << 0600 << 0707 << ""
                                                         << "" << folderWritable;
        // The sticky bit stops others from deleting the file but not from adding their own to the
        // folder, so it earns no exception.
        QTest::newRow("sticky shared folder") << false << 0644 << 01777 << ""
                                              << "" << shared;
        QTest::newRow("sticky shared folder, password") << true << 0600 << 01777 << ""
                                                        << "" << shared;
        QTest::newRow("someone else's folder") << false << 0644 << 0755 << "folder"
                                               << "" << folderNotYours;
        QTest::newRow("someone else's writable folder, password") << true << 0600 << 0775 << "folder"
                                                                  << "" << folderNotYours + "; chmod go-w <D>";
        // The path given lies in the temporary folder, and the file it leads to in the case's
        // folder. This first one has nothing wrong at either end.
        QTest::newRow("link to a file in a private folder") << false << 0644 << 0700 << ""
                                                            << "to"
                                                            << "";
        // The link itself is in a private place, but the file it leads to can be replaced by
        // others, so the target's folder counts.
        QTest::newRow("link to a file in a world-writable folder") << false << 0644 << 0777 << ""
                                                                   << "to" << folderWritable;
        // Here the file is in a private place and the link is not: whoever can write to the folder
        // could point the link elsewhere. So the folder of the path as named counts too.
        QTest::newRow("link in a world-writable folder") << false << 0644 << 0777 << ""
                                                         << "from" << folderWritable;
    }
    void othersCannotChangeSettings()
    {
        QFETCH(bool, password);
        QFETCH(int, fileMode);
        QFETCH(int, folderMode);
        QFETCH(QString, someoneElses);
        QFETCH(QString, link);
        QFETCH(QString, error);
        const QString folder = m_dir.filePath(QString("case%1").arg(++serial()));
        QVERIFY(QDir().mkdir(folder));
        // The driver options hold no password, so it is the last line alone that turns the file
        // into one with a secret.
        const QString body = QString("[Database]\nServer=erp01\nDriver=/tmp/evil.so\nDriverOptions=Port=1434\n") +
                             (password ? "Password=S3cr3t\n" : "");
        // real is the file that holds the text, named the path given to load(). They are the same
        // unless the case has a link.
        QString real = folder + "/orvane.ini", named = real;
        if (link == "from") {
            real = writeIni(m_dir, body);
            QVERIFY(QFile::link(real, named));
        } else {
            QFile f(real);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(body.toUtf8());
            if (link == "to") {
                // Uses the number already drawn for the folder, so the link and the folder of one
                // case carry the same one.
                named = m_dir.filePath(QString("link%1.ini").arg(serial()));
                QVERIFY(QFile::link(real, named));
            }
        }
        // The modes are set explicitly afterwards, because those given at creation would depend on
        // the umask.
        QCOMPARE(::chmod(QFile::encodeName(real).constData(), mode_t(fileMode)), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)), 0);
        // Giving a file away takes root's rights, so under another user these cases are skipped
        // and not failed.
        if (!someoneElses.isEmpty() &&
            ::chown(QFile::encodeName(someoneElses == "file" ? real : folder).constData(), 65534, 65534) != 0)
            QSKIP("only root can give a file to someone else");
        // The text errorOf() gives when nothing is thrown, so both outcomes can be compared in the
        // same way.
        QString expected = "<no error>";
        if (!error.isEmpty()) {
            // The advice names the user by login name, looked up from the effective user, the one
            // whose ownership counts.
            const passwd *user = ::getpwuid(::geteuid());
            QVERIFY(user);
            // <F> becomes the path as it was asked for, even when it is a link, so the user
            // recognises it in the message. <D> is the case's folder, whether the link or its
            // target lies there.
            expected = QString("The configuration file <F> " + error)
                           .replace("<F>", named)
                           .replace("<D>", folder)
                           .replace("<U>", QString::fromLocal8Bit(user->pw_name));
        }
        QCOMPARE(errorOf([&] { ConnectionSettings::load(named); }), expected);
        // Nor is a file saved where it would be refused.
        if (error.contains("<D>") && link.isEmpty()) {
            // Only the folder cases without a link come here. A bad mode on the file itself would
            // not stop a save, which replaces the file with a private one.
            ConnectionSettings s;
            s.server = "erp01";
            QCOMPARE(errorOf([&] { s.save(named); }), expected);
        }
    }

#else
    // On Windows the owner and the access list decide, as the mode bits do elsewhere: a file saved is
    // the user's alone, and an entry that lets everyone read it (with a password) or change it (any
    // settings), or change its folder, is refused with what to run.
    void accessListsDecide_data()
    {
        QTest::addColumn<bool>("password");
        QTest::addColumn<QString>("grantedOn"); // "file" or "folder": an entry for Everyone is added there
        QTest::addColumn<int>("rights");
        QTest::addColumn<QString>("error"); // a part of the message; empty: read
        // The table holds the rights as int. GENERIC_READ is the top bit, so it turns negative
        // here; the cast to DWORD in the test brings the same bits back.
        const int read = int(GENERIC_READ), write = int(GENERIC_WRITE), all = int(GENERIC_ALL);
        QTest::newRow("password, as saved") << true << "" << 0 << "";
        QTest::newRow("password, everyone reads") << true << "file" << read << "holds a password but is not private";
        QTest::newRow("password, everyone writes") << true << "file" << write << "holds a password but is not private";
        // Without a password others may read the file, as mode 0644 allows on Unix.
        QTest::newRow("no password, everyone reads") << false << "file" << read << "";
        QTest::newRow("no password, everyone writes") << false << "file" << write << "can be changed by others";
        QTest::newRow("no password, everyone may do all") << false << "file" << all << "can be changed by others";
        QTest::newRow("folder everyone may change") << false << "folder" << all << "which others can write to";
        // Reading and listing the folder lets no one replace the file, so it is accepted.
        QTest::newRow("folder everyone reads") << false << "folder" << (read | int(GENERIC_EXECUTE)) << "";
    }
    void accessListsDecide()
    {
        QFETCH(bool, password);
        QFETCH(QString, grantedOn);
        QFETCH(int, rights);
        QFETCH(QString, error);
        const QString folder = m_dir.filePath(QString("case%1").arg(++serial()));
        QVERIFY(QDir().mkdir(folder));
        const QString file = folder + "/orvane.ini";
        ConnectionSettings s;
        s.server = "erp01";
        if (password)
            s.password = "S3cr3t";
        // save() creates the file, so each case starts from the access list the program itself
        // sets, and the entry added later is the only change.
        s.save(file);
        const windows::ObjectAccess saved = windows::accessOf(file, false);
        // The access list must have been read at all before its answers below mean anything.
        QVERIFY2(saved.readable, qPrintable(saved.error));
        QVERIFY(saved.ownedByUser && !saved.othersCanRead && !saved.othersCanWrite);
        if (!grantedOn.isEmpty()) {
            const QString target = grantedOn == "file" ? file : folder;
            grantEveryone(target, DWORD(rights));
            // Some systems accept the new entry without keeping it. The file would then load, and
            // the cases that expect a refusal would fail for a reason outside the program.
            if (!everyoneListed(target))
                QSKIP("this system keeps no access list of its own for the file (Wine on a file system without "
                      "extended attributes)");
        }
        const QString message = errorOf([&] { ConnectionSettings::load(file); });
        if (error.isEmpty()) {
            QCOMPARE(message, QString("<no error>"));
            return;
        }
        // The message must begin with the path as Windows writes it; the rest is compared in part
        // only, as it goes on with the command to run.
        QVERIFY2(message.startsWith("The configuration file " + QDir::toNativeSeparators(file)) &&
                     message.contains(error),
                 qPrintable(message));
        // The message may end up on a screen or in a log, so it must not carry the password.
        QVERIFY(!message.contains("S3cr3t"));
        if (grantedOn == "file")
            QVERIFY2(message.contains("icacls"), qPrintable(message));
    }

    // Where the settings live on Windows: in the user's local (not roaming) application data.
    void settingsUnderLocalAppData()
    {
        const QString local = qEnvironmentVariable("LOCALAPPDATA");
        QVERIFY(!local.isEmpty());
        // Windows takes both kinds of slash and ignores case in paths, so both sides are brought
        // to one form before comparing.
        QCOMPARE(QDir::toNativeSeparators(ConnectionSettings::defaultFile()).toLower(),
                 QDir::toNativeSeparators(local + "/Orvane/orvane.ini").toLower());
    }
#endif

    // Each password, as typed in the file, logs in to a real server: nothing is cut on the way.
    void passwordsReachTheServer_data() { valuesAsTyped_data(); }
    void passwordsReachTheServer()
    {
        QFETCH(QString, line);
        QFETCH(QString, value);
        if (!orvane::testing::postgresAvailable())
            QSKIP("no test PostgreSQL server (tools/run-tests.sh starts one)");
        // A role of its own for each row of the table. The local name hides the serial() used
        // elsewhere in this class.
        static int serial = 0;
        const QString role = QString("orvane_login_%1").arg(++serial);
        QString literal = value;
        // A quote inside an SQL literal is written twice.
        literal.replace("'", "''");
        auto admin = orvane::testing::TestDatabase("postgres").open();
        // A run that broke off may have left the role behind, and CREATE ROLE would then fail.
        admin->execute(QString("DROP ROLE IF EXISTS %1").arg(role));
        admin->execute(QString("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(role, literal));
        // The role was created with the expected value, while the file gets the line as typed, so
        // the login works only if reading turns the one into the other. The four texts go into a
        // single arg() call, which fills them in one pass: with separate calls, the %41 in one of
        // the passwords could be taken for a place to fill.
        const QString file = writeIni(m_dir, QString("[Database]\nBackend=odbc\nDriver=PostgreSQL Unicode\n"
                                                     "Server=127.0.0.1\nPort=%1\nDatabase=%2\nUser=%3\nPassword=%4\n")
                                                 .arg(qEnvironmentVariable("ORVANE_TEST_PG_PORT"),
                                                      qEnvironmentVariable("ORVANE_TEST_PG_DATABASE"), role, line));
        TADOConnection connection;
        connection.setConfigurationFile(file);
        QCOMPARE(errorOf([&] { connection.open(); }), QString("<no error>"));
        connection.close();
        // And a wrong one is refused, so the login above proves the password arrived whole.
        const QString wrong = writeIni(m_dir, QString("[Database]\nBackend=odbc\nDriver=PostgreSQL Unicode\n"
                                                      "Server=127.0.0.1\nPort=%1\nDatabase=%2\nUser=%3\nPassword=x%4\n")
                                                  .arg(qEnvironmentVariable("ORVANE_TEST_PG_PORT"),
                                                       qEnvironmentVariable("ORVANE_TEST_PG_DATABASE"), role, value));
        // Setting a file again makes the next open() read it, even on a connection that has been
        // open before.
        connection.setConfigurationFile(wrong);
        QVERIFY(errorOf([&] { connection.open(); }).contains("password authentication failed"));
        // Dropped at the end, as roles belong to the whole server and would outlive the test
        // database.
        admin->execute(QString("DROP ROLE %1").arg(role));
    }

    void missingKeys_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("key");
        // What is required depends on the backend: with none named it is SQL Server, which needs a
        // server and a password, while SQLite needs only its file.
        QTest::newRow("server") << "Password=pw\n"
                                << "Server";
        QTest::newRow("password") << "Server=erp01\n"
                                  << "Password";
        QTest::newRow("sqlite file") << "Backend=sqlite\n"
                                     << "File";
    }
    void missingKeys()
    {
        QFETCH(QString, ini);
        QFETCH(QString, key);
        const QString file = writeIni(m_dir, "[Database]\n" + ini);
        // Loading and opening run in one call, as a missing key may be noticed in either. The
        // message must name both the key and the file to edit.
        const QString error = errorOf([&] { openBackend(ConnectionSettings::load(file)); });
        QVERIFY2(error.contains("'" + key + "'") && error.contains(QDir::toNativeSeparators(file)), qPrintable(error));
    }

#ifdef Q_OS_UNIX
    // A secret, in its own key or among the driver's options, only in a file of the user's own that
    // no one else may read or change. Judged on the file read, wherever a link leads.
    void secretFileMustBePrivate_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("someoneElses");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("refused");
        const QString password = "Server=erp01\nPassword=S3cr3t\n";
        // One bit for group or others is enough for a refusal, even the execute bit alone, as in
        // 0610 and 0601.
        for (const int mode : {0644, 0640, 0620, 0610, 0604, 0602, 0601})
            QTest::addRow("password, %o", mode) << password << mode << false << false << true;
        QTest::newRow("password, 0600") << password << 0600 << false << false << false;
        // The owner need not be able to write the file; what matters is what the others can do.
        QTest::newRow("password, 0400") << password << 0400 << false << false << false;
        // The Password key is empty and the secret sits in the options, with a lower-case name and
        // blanks around the equals sign. It has to be recognised there all the same.
        QTest::newRow("PWD among the driver's options, 0644")
            << "Server=erp01\nPassword=\nDriverOptions=Encrypt=no; pwd = S3cr3t\n"
            << 0644 << false << false << true;
        QTest::newRow("Password among the driver's options, 0604")
            << "Backend=odbc\nDSN=E\nDriverOptions=PASSWORD=S3cr3t;X=1\n"
            << 0604 << false << false << true;
        QTest::newRow("someone else's file, 0600") << password << 0600 << true << false << true;
        QTest::newRow("through a link, 0644") << password << 0644 << false << true << true;
        // What counts is the mode of the file the link leads to, not the link's own.
        QTest::newRow("through a link, 0600") << password << 0600 << false << true << false;
        // Without a secret there is nothing to hide.
        QTest::newRow("no secret, 0644") << "Backend=sqlite\nFile=x.sqlite\nDriverOptions=PWDX=1\n"
                                         << 0644 << false << false << false;
        // An empty password is no secret, so the file may stay readable by others.
        QTest::newRow("empty password, 0644") << "Server=erp01\nPassword=\n" << 0644 << false << false << false;
    }
    void secretFileMustBePrivate()
    {
        QFETCH(QString, settings);
        QFETCH(int, mode);
        QFETCH(bool, someoneElses);
        QFETCH(bool, linked);
        QFETCH(bool, refused);
        const QString real = writeIni(m_dir, "[Database]\n" + settings);
        QCOMPARE(::chmod(QFile::encodeName(real).constData(), mode_t(mode)), 0);
        if (someoneElses && ::chown(QFile::encodeName(real).constData(), 65534, 65534) != 0)
            QSKIP("only root can give a file to someone else");
        QString file = real;
        if (linked) {
            // The message is expected to name this path, the one asked for, and not the file
            // behind it.
            file = real + ".link";
            QVERIFY(QFile::link(real, file));
        }
        const QString error = errorOf([&] { ConnectionSettings::load(file); });
        if (!refused) {
            QCOMPARE(error, QString("<no error>"));
            return;
        }
        // The refusal must name the path and the reason, and give the command that cures it.
        QVERIFY2(error.contains(file) && error.contains("not private to you") && error.contains("chmod 600"),
                 qPrintable(error));
        QVERIFY(!error.contains("S3cr3t"));
    }
#endif

    // What the path leads to is not trusted: a device, a pipe or a directory is refused before a byte
    // is read (a pipe would block, /dev/zero would fill the memory), and so is a file too large to be
    // settings or text that is not UTF-8, which would otherwise read as something else.
    void unsafeFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
#ifdef Q_OS_UNIX
        QTest::newRow("link to /dev/zero") << "zero"
                                           << "is not a regular file";
        QTest::newRow("pipe") << "pipe"
                              << "is not a regular file";
#endif
        QTest::newRow("folder") << "folder"
                                << "is not a regular file";
        QTest::newRow("64 KiB and a byte") << "large"
                                           << "is larger than 64 KiB";
        // Exactly 64 KiB is still accepted, so this and the case before pin the limit to the byte.
        QTest::newRow("64 KiB") << "limit"
                                << "<no error>";
        QTest::newRow("Latin-1 password") << "latin1"
                                          << "is not UTF-8 text at line 3; save it as UTF-8";
        // The mark must be skipped. Left in front of [Database], it would hide the group's header
        // and the server with it.
        QTest::newRow("byte-order mark") << "bom"
                                         << "<no error>";
        QTest::newRow("ends inside a character") << "cut"
                                                 << "is not UTF-8 text at line 3; save it as UTF-8";
    }
    void unsafeFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        const QString path = m_dir.filePath(kind + ".ini");
        QFile::remove(path);
        // These are 24 bytes. The limit case adds "; ", 65509 times x and a line end: 24 + 2 +
        // 65509 + 1 = 65536, exactly 64 KiB. The large case has one x more.
        const QByteArray head = "[Database]\nServer=erp01\n";
        // The file is made private before anything is written, since some cases hold a password
        // and load() would otherwise refuse them for the mode and not for the text.
        auto write = [&](const QByteArray &bytes) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            f.write(bytes);
        };
#ifdef Q_OS_UNIX
        // The else before the #endif joins this chain to the one after it; elsewhere than on Unix
        // the chain simply starts at the folder.
        if (kind == "zero")
            QVERIFY(QFile::link("/dev/zero", path));
        else if (kind == "pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
#endif
            if (kind == "folder")
            QVERIFY(QDir(m_dir.path()).mkdir(kind + ".ini"));
        else if (kind == "large" || kind == "limit")
            write(head + "; " + QByteArray(64 * 1024 - head.size() - 3 + (kind == "large"), 'x') + "\n");
        else if (kind == "latin1")
            write(head + "Password=\xf1"
                         "and\xfa"
                         "\n");
        else if (kind == "cut") // a password whose last character lost its last byte
            write(head + "Password=contraseñ\xc3");
        else if (kind == "bom")
            write("\xef\xbb\xbf" + head);
        QString message;
        QString server;
        // A refusal should be immediate; ten seconds leaves room for a slow machine.
        QElapsedTimer timer;
        timer.start();
        message = errorOf([&] { server = ConnectionSettings::load(path).server; });
        QVERIFY(timer.elapsed() < 10000);
        // For the accepted files the server must have been read too, so a file taken without an
        // error but not understood fails here.
        if (error == "<no error>") {
            QCOMPARE(message, error);
            QCOMPARE(server, QString("erp01"));
        } else {
            QCOMPARE(message, "The configuration file " + QDir::toNativeSeparators(path) + " " + error);
        }
    }

    // The file is read once: the settings a connection opened with are the ones it opens with again,
    // a table's opening it included, until it is pointed at a file anew.
    void settingsReadOnce()
    {
        orvane::testing::TestDatabase db("sqlite");
        db.open()->execute("CREATE TABLE t (id INTEGER PRIMARY KEY)");
        auto connection = db.connection();
        // The first open() is what reads the file; from then on the connection holds its settings.
        connection->open();
        connection->close();
        QFile f(db.iniFile());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // This backend is unknown, so reading the file a second time would fail, and an open()
        // that succeeds proves it was not read.
        f.write("[Database]\nBackend=oracle\n");
        f.close();
        QCOMPARE(errorOf([&] { connection->open(); }), QString("<no error>"));
        QCOMPARE(int(connection->settings().backend), int(BackendKind::Sqlite));
        connection->close();
        // The table opens the closed connection itself and must go by the settings kept there,
        // too.
        const auto table = orvane::testing::makeTable(*connection, "ADOTable1", "t");
        QCOMPARE(errorOf([&] { table->open(); }), QString("<no error>"));
        QVERIFY(connection->connected());
        connection->close();
        // The path is the same as before, yet setting it drops the settings kept, so the next
        // open() meets the bad backend.
        connection->setConfigurationFile(db.iniFile());
        QVERIFY(errorOf([&] { connection->open(); }).contains("'Backend'"));
    }

    void otherErrors()
    {
        QVERIFY(errorOf([&] { ConnectionSettings::load(m_dir.filePath("absent.ini")); }).contains("does not exist"));
        QVERIFY(errorOf([&] {
                    ConnectionSettings::load(writeIni(m_dir, "[Database]\nBackend=oracle\n"));
                }).contains("'Backend'"));
        QVERIFY(
            errorOf([&] { ConnectionSettings::load(writeIni(m_dir, "[Database]\nPort=none\n")); }).contains("'Port'"));
        // A login time-out of 0 is refused, whereas for the command time-out below 0 is a valid
        // value.
        QVERIFY(errorOf([&] {
                    ConnectionSettings::load(writeIni(m_dir, "[Database]\nLoginTimeout=0\n"));
                }).contains("'LoginTimeout'"));
        // Below zero there is no meaning left for the command time-out, as 0 already stands for no
        // limit.
        QVERIFY(errorOf([&] {
                    ConnectionSettings::load(writeIni(m_dir, "[Database]\nCommandTimeout=-1\n"));
                }).contains("'CommandTimeout'"));
        // The statement time-out: 30 seconds unless set, 0 for no limit.
        QCOMPARE(ConnectionSettings::load(writeIni(m_dir, "[Database]\n")).commandTimeoutSeconds, 30);
        QCOMPARE(ConnectionSettings::load(writeIni(m_dir, "[Database]\nCommandTimeout = 0\n")).commandTimeoutSeconds,
                 0);
        QCOMPARE(ConnectionSettings::load(writeIni(m_dir, "[Database]\nCommandTimeout=2\n")).commandTimeoutSeconds, 2);
        // An empty value means the default, as for every other number.
        QCOMPARE(ConnectionSettings::load(writeIni(m_dir, "[Database]\nTDSVersion=\n")).tdsVersion, QString("7.4"));
        const auto s = ConnectionSettings::load(writeIni(m_dir, "[Database]\nBackend=sqlite\nFile=demo.sqlite\n"));
        QCOMPARE(s.file, m_dir.filePath("demo.sqlite")); // relative to the configuration file
        // load() takes the name without looking for the file; it is opening that reports it
        // missing and does not create an empty database in its place.
        QVERIFY(errorOf([&] { openBackend(s); }).contains("does not exist"));
    }
};

ORVANE_TEST_GUILESS_MAIN(TestConnectionSettings)
#include "tst_connectionsettings.moc"
