// Mail as servers hand it over: a header block, its addresses and encoded
// words, a body in each transfer encoding and charset, a mailbox name, and
// the first line read as a body structure.
#include "FuzzInput.h"
#include "Services/Mail/IMAPGrammar.h"
#include "Services/Mail/MIME.h"
#include "Services/Mail/MailHTML.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzInput::bytes(data, size);
    const QHash<QString, QString> headers = MIME::headers(bytes);
    (void)MIME::addresses(headers.value(QStringLiteral("from")));
    const QString text = FuzzInput::text(data, size);
    (void)MIME::decodeWords(text);
    (void)MIME::modifiedUTF7(text);
    (void)MailHTML::rewritten(text);
    for (const char *encoding : {"base64", "quoted-printable"})
        (void)MIME::decodeTransfer(bytes, QString::fromLatin1(encoding));
    for (const char *charset : {"utf-8", "us-ascii", "windows-1252", "shift_jis", "koi8-r"})
        (void)MIME::decode(bytes, QString::fromLatin1(charset));
    try {
        const IMAPResponse response = IMAPResponse::parse("* 1 FETCH (BODYSTRUCTURE " + bytes.left(bytes.indexOf('\n')) + ")\r\n");
        if (response.values.size() > 2 && response.values[2].items.size() > 1) {
            const QList<MIME::Part> parts = MIME::parts(response.values[2].items[1]);
            (void)MIME::attachments(parts, MIME::bodyPart(parts));
        }
    } catch (const IMAPError &) {
    }
    return 0;
}
