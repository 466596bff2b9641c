// The keychain on Windows: the user's Credential Manager, one generic credential a password, named
// "<service>/<key>" ("Orvane/SA@erp01:1433"), kept on this machine only (a password for a company's
// server has no business roaming with the profile).
#include "keychain.h"

#include <QString>

#include <windows.h>

#include <wincred.h>

#include <memory>

namespace orvane {

namespace {

std::wstring targetName(const QString &service, const QString &key) { return (service + u'/' + key).toStdWString(); }

// Takes the code as an argument because later system calls may overwrite GetLastError.
[[noreturn]] void fail(DWORD code)
{
    wchar_t *text = nullptr;
    // The system allocates the buffer and stores its address in text, hence the cast and the
    // LocalFree. Inserts are ignored because no arguments are passed for them.
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    // Copied before the buffer is freed, and trimmed of the line break that system messages end
    // in. Without a message, code 5 reads "error 5".
    const QString message =
        length ? QString::fromWCharArray(text, int(length)).trimmed() : QStringLiteral("error %1").arg(code);
    ::LocalFree(text);
    throw KeychainError(message);
}

struct CredentialFreer {
    void operator()(CREDENTIALW *credential) const { ::CredFree(credential); }
};

} // namespace

std::optional<QString> Keychain::read(const QString &key) const
{
    CREDENTIALW *found = nullptr;
    if (!::CredReadW(targetName(m_service, key).c_str(), CRED_TYPE_GENERIC, 0, &found)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_NOT_FOUND)
            return std::nullopt;
        fail(error);
    }
    // Owns the system's block from here, releasing it after the password has been copied out.
    const std::unique_ptr<CREDENTIALW, CredentialFreer> credential(found);
    // The blob has no terminator, so its size sets the length: 16 bytes are 8 UTF-16 units.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(credential->CredentialBlob),
                              qsizetype(credential->CredentialBlobSize / sizeof(char16_t)));
}

void Keychain::write(const QString &key, const QString &password) const
{
    // The credential only points into target and user, so both must live until CredWriteW returns.
    std::wstring target = targetName(m_service, key);
    std::wstring user = key.toStdWString();
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    // Counted in bytes, as read() expects: 8 UTF-16 units take 16.
    credential.CredentialBlobSize = DWORD(password.size() * sizeof(char16_t));
    credential.CredentialBlob = reinterpret_cast<BYTE *>(const_cast<QChar *>(password.constData()));
    if (!::CredWriteW(&credential, 0))
        fail(::GetLastError());
}

void Keychain::remove(const QString &key) const
{
    if (!::CredDeleteW(targetName(m_service, key).c_str(), CRED_TYPE_GENERIC, 0)) {
        const DWORD error = ::GetLastError();
        // An entry already absent is the wanted result, so only other errors are thrown.
        if (error != ERROR_NOT_FOUND)
            fail(error);
    }
}

} // namespace orvane
