// Parsing and checking the listen address of the test servers.
#include "simulator/listen_address.h"

#include <asio/ip/address_v4.hpp>

#include "core/errors.h"

namespace ruvelo::simulator {

std::string RequireLoopback(const std::string& host) {
    const std::string address = host == "localhost" ? "127.0.0.1" : host;
    std::error_code error;
    const asio::ip::address_v4 parsed = asio::ip::make_address_v4(address, error);
    if (error || (parsed.to_uint() >> 24) != 127) {
        throw ERuveloError(Format(
            "Endereço %s recusado: os servidores de teste escutam só em 127.0.0.0/8 (loopback)",
            host.c_str()));
    }
    return address;
}

TListenAddress ParseListenAddress(const std::string& text) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        throw ERuveloError(Format("Endereço inválido: %s (use HOST:PORTA)", text.c_str()));
    }
    const std::string port = text.substr(colon + 1);
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) > 65535) {
        throw ERuveloError(
            Format("Porta inválida em %s: use um número de 0 a 65535", text.c_str()));
    }
    TListenAddress out;
    out.Host = RequireLoopback(colon == 0 ? "127.0.0.1" : text.substr(0, colon));
    out.Port = std::stoi(port);
    return out;
}

}  // namespace ruvelo::simulator
