// One IMAP response as a server frames it: read, or refused with one of the
// grammar's phrases; never a crash, a hang or a stack overflow.
#include "FuzzInput.h"
#include "Services/Mail/IMAPGrammar.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const IMAPResponse response = IMAPResponse::parse(FuzzInput::bytes(data, size));
        (void)response.keyword();
        for (const IMAPValue &value : response.values) {
            (void)value.number();
            (void)value.text();
        }
    } catch (const IMAPError &error) {
        if (error.kind() != IMAPError::Kind::unreadable)
            std::abort();
    }
    return 0;
}
