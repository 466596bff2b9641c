// FolioHandOver::decode on any bytes a process of the user's might write to the running program's
// socket: it never fails loudly, and what it takes is a folio the search box could hold, which the
// sending side writes back as the very same line. Any folio the sending side accepts goes over and
// comes back unchanged.
//
// Input: the bytes of one message as they arrive, and read a second time as the UTF-8 of a folio
// to send.

#include "fuzzsupport.h"

#include "foliohandover.h"

using namespace orvane;
using namespace orvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView message(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<QString> folio = FolioHandOver::decode(message)) {
        if (!FolioHandOver::acceptableFolio(*folio))
            fail("a folio taken from the socket is one the box could hold", shown(*folio));
        if (FolioHandOver::encode(*folio) != message.toByteArray())
            fail("a message taken is the one its folio is sent as", shown(QString::fromLatin1(message.toByteArray())));
    }

    const QString typed = QString::fromUtf8(message);
    if (FolioHandOver::acceptableFolio(typed)) {
        const QByteArray sent = FolioHandOver::encode(typed);
        if (sent.size() > FolioHandOver::kMaxMessage)
            fail("every folio that may be sent fits in a message", shown(typed));
        const std::optional<QString> back = FolioHandOver::decode(sent);
        if (!back || *back != typed)
            fail("a folio sent arrives unchanged",
                 shown(typed) + QStringLiteral(" arrived as ") + (back ? shown(*back) : QStringLiteral("nothing")));
    }
    return 0;
}
