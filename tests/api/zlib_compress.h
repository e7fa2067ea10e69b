// Compresses test bodies: windowBits 16 + 15 gives gzip, 15 a zlib stream, -15 raw deflate.
#pragma once

#include <zlib.h>

#include <string>

namespace ruvelo::test {

// Compresses all input in one deflate call; memLevel 8 and the default strategy are fixed, so
// windowBits alone picks the container.
inline std::string Compress(const std::string& data, int windowBits,
                            int level = Z_BEST_COMPRESSION) {
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // Sized to deflateBound plus 32 spare bytes so that a single Z_FINISH call can end the stream.
    std::string out(deflateBound(&stream, data.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // Keeps only the total_out bytes actually written.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace ruvelo::test
