/*
 * Reads and sets the Windows access control of files, tells whether a pipe's peer is the same
 * user, and turns off the fault box for this process. The checks rest on one cached SID, the user
 * this process runs as, against which owners, access entries and pipe peers are compared. When
 * that SID cannot be obtained it stays empty and matches nobody. File functions report failure as
 * the system's message text, while the pipe check answers false.
 */
#include "windowssecurity.h"

#include <QDir>

#include <windows.h>

#include <aclapi.h>

#include <memory>
#include <vector>

namespace orvane::windows {

namespace {

// unique_ptr skips a null handle by itself, but CreateFileW fails with INVALID_HANDLE_VALUE, which
// is not null and so reaches this deleter.
struct HandleCloser {
    void operator()(HANDLE handle) const
    {
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// For memory the system allocates on the caller's behalf: message texts, security descriptors and
// access lists.
struct LocalFreer {
    void operator()(void *memory) const { ::LocalFree(memory); }
};

QString systemMessage(DWORD code)
{
    wchar_t *text = nullptr;
    // With ALLOCATE_BUFFER the text argument is really the address of a pointer that the call
    // fills in, hence the cast. IGNORE_INSERTS leaves placeholders such as %1 alone, since no
    // arguments are passed for them.
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    const std::unique_ptr<wchar_t, LocalFreer> owner(text);
    if (length == 0)
        return QStringLiteral("error %1").arg(code);
    return QString::fromWCharArray(text, int(length)).trimmed();
}

// The user a process runs as, as a copy of the SID; empty when the process cannot be asked.
std::vector<BYTE> userOf(HANDLE process)
{
    HANDLE opened = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &opened))
        return {};
    const Handle token(opened);
    // The first call has no buffer and is expected to fail; it only reports the size needed. The
    // SID's length varies, so it cannot be fixed beforehand.
    DWORD size = 0;
    ::GetTokenInformation(opened, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !::GetTokenInformation(opened, TokenUser, buffer.data(), size, &size))
        return {};
    // This points into the buffer, which dies with the function, so the SID is copied out before
    // returning.
    const PSID sid = reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid;
    std::vector<BYTE> copy(::GetLengthSid(sid));
    if (!::CopySid(DWORD(copy.size()), copy.data(), sid))
        return {};
    return copy;
}

// Asked once, on first use, and kept for the life of the process, an empty result included.
const std::vector<BYTE> &currentUser()
{
    static const std::vector<BYTE> user = userOf(::GetCurrentProcess());
    return user;
}

bool isUser(PSID sid)
{
    const std::vector<BYTE> &user = currentUser();
    return !user.empty() && ::EqualSid(sid, PSID(user.data()));
}

bool isMachine(PSID sid)
{
    return ::IsWellKnownSid(sid, WinLocalSystemSid) || ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

// WRITE_DAC and WRITE_OWNER count as writing because their holder can grant itself the rest.
constexpr DWORD kWriteRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER;
constexpr DWORD kReadRights = FILE_READ_DATA | FILE_READ_EA;

} // namespace

ObjectAccess accessOf(const QString &path, bool folder)
{
    ObjectAccess access;
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // READ_CONTROL is enough to read the descriptor and asks for none of the contents. Full
    // sharing keeps this from blocking other openers, and a folder can only be opened with
    // FILE_FLAG_BACKUP_SEMANTICS.
    const Handle object(::CreateFileW(name.c_str(), READ_CONTROL,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      folder ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr));
    if (object.get() == INVALID_HANDLE_VALUE) {
        access.error = systemMessage(::GetLastError());
        return access;
    }
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD status =
        ::GetSecurityInfo(object.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                          nullptr, &dacl, nullptr, &descriptor);
    if (status != ERROR_SUCCESS) {
        access.error = systemMessage(status);
        return access;
    }
    // Owner and dacl point into the descriptor, so it has to outlive the loop below.
    const std::unique_ptr<void, LocalFreer> freeDescriptor(descriptor);
    access.readable = true;
    access.ownedByUser = owner && (isUser(owner) || isMachine(owner));
    if (!dacl) { // no list at all: everyone may do everything
        access.othersCanWrite = access.othersCanRead = true;
        return access;
    }
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void *entry = nullptr;
        if (!::GetAce(dacl, i, &entry))
            continue;
        const auto *header = static_cast<const ACE_HEADER *>(entry);
        // An entry only for what is made inside later applies to nobody here.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        auto *allowed = static_cast<ACCESS_ALLOWED_ACE *>(entry);
        const PSID sid = PSID(&allowed->SidStart);
        // The owner-rights SID stands for whoever owns the object, so it is passed over only when
        // that owner is already accepted.
        if (isUser(sid) || isMachine(sid) || (::IsWellKnownSid(sid, WinCreatorOwnerRightsSid) && access.ownedByUser))
            continue;
        // An entry may hold generic bits that the masks below would miss: GENERIC_READ,
        // 0x80000000, maps to 0x120089, which includes FILE_READ_DATA.
        DWORD mask = allowed->Mask;
        ::MapGenericMask(&mask, &mapping);
        access.othersCanWrite = access.othersCanWrite || (mask & kWriteRights) != 0;
        access.othersCanRead = access.othersCanRead || (mask & kReadRights) != 0;
    }
    return access;
}

// An empty string means success. The owner is left as it is; only the access list is replaced.
QString makePrivate(const QString &path)
{
    const std::vector<BYTE> &user = currentUser();
    if (user.empty())
        return systemMessage(::GetLastError());
    DWORD systemSize = SECURITY_MAX_SID_SIZE, adminsSize = SECURITY_MAX_SID_SIZE;
    BYTE system[SECURITY_MAX_SID_SIZE], admins[SECURITY_MAX_SID_SIZE];
    if (!::CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &systemSize) ||
        !::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &adminsSize))
        return systemMessage(::GetLastError());
    EXPLICIT_ACCESS_W grants[3] = {};
    const PSID sids[3] = {PSID(user.data()), PSID(system), PSID(admins)};
    for (int i = 0; i < 3; ++i) {
        grants[i].grfAccessPermissions = FILE_ALL_ACCESS;
        grants[i].grfAccessMode = SET_ACCESS;
        grants[i].grfInheritance = NO_INHERITANCE;
        grants[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
        grants[i].Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
        grants[i].Trustee.ptstrName = static_cast<LPWSTR>(sids[i]);
    }
    PACL list = nullptr;
    // No old list is passed in, so the new one holds just these three entries.
    if (const DWORD status = ::SetEntriesInAclW(3, grants, nullptr, &list); status != ERROR_SUCCESS)
        return systemMessage(status);
    const std::unique_ptr<void, LocalFreer> freeList(list);
    std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // The PROTECTED flag cuts off inheritance; without it, entries from the parent folder would be
    // added to the list.
    const DWORD status = ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                                 nullptr, nullptr, list, nullptr);
    return status == ERROR_SUCCESS ? QString() : systemMessage(status);
}

bool pipePeerIsUser(std::intptr_t pipeHandle)
{
    const HANDLE pipe = reinterpret_cast<HANDLE>(pipeHandle);
    // Either end asks for both processes; the one that is not this process is the peer.
    ULONG client = 0, server = 0;
    if (!::GetNamedPipeClientProcessId(pipe, &client) || !::GetNamedPipeServerProcessId(pipe, &server))
        return false;
    const DWORD self = ::GetCurrentProcessId();
    // If the client is 10 and the server 20, process 10 gets 20 as its peer and process 20 gets
    // 10.
    const DWORD peer = client == self ? server : client;
    if (peer == self)
        return true;
    // OpenProcess fails with null, unlike CreateFileW, so a plain test of the handle suffices.
    const Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, peer));
    if (!process)
        return false; // a process of another user's we may not even look at
    const std::vector<BYTE> user = userOf(process.get());
    return !user.empty() && isUser(PSID(user.data()));
}

void disableCrashDumps()
{
    // No fault box and no call to Windows Error Reporting, whose dump would hold the process's memory.
    // (A machine-wide LocalDumps policy an administrator sets still applies: that is theirs to choose.)
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

// Looks at the process's current mode, so it is true whoever set the flag.
bool crashDumpsDisabled() { return (::GetErrorMode() & SEM_NOGPFAULTERRORBOX) != 0; }

} // namespace orvane::windows
