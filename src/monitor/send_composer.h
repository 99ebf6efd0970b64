#pragma once
// The composer's rules apart from its widgets: what counts as sendable hex, how text
// becomes the bytes of the three encodings, and how a file send is echoed piece by piece.
// No Qt here, so these read (and test) as the rules they are.
#include "codec/hex_codec.h"
#include "codec/ustring.h"

#include <cstddef>

namespace tarn {

enum class TTextCoding { tcANSI, tcUnicode, tcUTF8 };

// Validates typed hex and produces its bytes; on failure `ErrMsg` says why.
bool Check_HEXText(UStringView Text, TBytes &Bytes, UString &ErrMsg);

// The text with every CR LF pair removed (lone CR or LF stay).
UString Remove_CRLF(UStringView Text);

// The box shown when there is nothing to send in `coding`.
UString Empty_Text_Message(TTextCoding coding);

// A text send: the text (with CR LF added when `autoReturn` and it does not end in one)
// as flat hex in `coding`, and the bytes of that hex.
struct TTextSend {
    UString hex;
    TBytes bytes;
};
TTextSend Text_Send(UStringView text, TTextCoding coding, bool autoReturn);

// A large file goes out in pieces, each echoed on its own. Pieces are whole display lines
// (a multiple of G_BCount bytes, the last one excepted) and their echoes together make
// exactly the lines ToHex_BYTE gives for the whole stream of `total` bytes.
std::size_t File_Piece_Size(std::size_t wanted);
UString File_Echo_Piece(ByteSpan piece, std::size_t total, bool last);

} // namespace tarn
