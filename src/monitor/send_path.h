#pragma once
// The one way the window's sends reach the port: composer hex and text, files, the
// periodic senders and script replies. Each send is queued on the port writer; its echo in
// the monitor and its share of the send counter follow the bytes the device accepted, so
// neither runs ahead of the device, and a send that stops part way shows what got out.
#include "codec/hex_codec.h"
#include "serial/port_writer.h"

#include <functional>

namespace tarn {

enum class TSendEcho {
    seNone,     // nothing is echoed
    seText,     // the given text once every byte is out; the hex of what got out otherwise
    seHexLines, // hex lines of the bytes as they get out (a file, a script's reply)
};

class TSendPath {
public:
    struct TSinks {
        std::function<void(const UString &line)> echo; // one monitor line, in lime
        std::function<void(std::size_t bytes)> count;  // added to the send counter
        // Every piece any send got out, counted or not (capture, reply latency).
        std::function<void(std::span<const std::uint8_t> piece)> accepted;
    };
    using TEnded = std::function<void(TPortWriter::TSendEnd how, std::size_t sent, std::size_t total)>;

    TSendPath(TPortWriter &writer, TSinks sinks) : FWriter(writer), FSinks(std::move(sinks)) {}

    TPortWriter::TJobId send(TBytes bytes, TSendEcho echo, UString text, bool counted, TEnded ended = {},
                             std::function<void(std::size_t sent)> progress = {});

    TPortWriter &writer() const { return FWriter; }

private:
    TPortWriter &FWriter;
    TSinks FSinks;
};

} // namespace tarn
