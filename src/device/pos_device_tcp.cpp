// TCP transport over standalone asio (the same code on Linux and Windows).
#include "device/pos_device_tcp.h"

#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <thread>

#include "core/stop_token.h"
#include "device/os_support.h"
#include "device/pos_device.h"
#include "device/read_buffer.h"

namespace ruvelo {

struct TPosDeviceTCP::TSocket {
    asio::io_context Io;
    asio::ip::tcp::socket Socket{Io};
    TBytes Pendente;  // received and not returned yet

    // Runs the operation started by `start` for at most `ms`; on expiry `cancel` aborts it and the
    // result is asio::error::timed_out. Handlers never outlive the call.
    template <class Start, class Cancel>
    asio::error_code RunFor(int ms, Start start, Cancel cancel) {
        asio::error_code result = asio::error::would_block;
        Io.restart();
        start(result);
        Io.run_for(std::chrono::milliseconds(std::max(ms, 0)));
        if (result == asio::error::would_block) {
            cancel();
            Io.restart();
            Io.run();
            return asio::error::timed_out;
        }
        return result;
    }
};

namespace {

[[noreturn]] void ThrowSocketError(const asio::error_code& ec, const std::string& ip,
                                   const std::string& port) {
    // System errors get the same description as every other OS error of the device layer;
    // resolver and asio's own errors keep asio's text.
    const std::string description =
        ec.category() == asio::system_category() ? device::OsErrorText(ec.value()) : ec.message();
    throw ERuveloError(Format("Erro de socket %d: %s (%s:%s)", ec.value(), description.c_str(),
                              ip.c_str(), port.c_str()));
}

}  // namespace

TPosDeviceTCP::TPosDeviceTCP(TPosDevice* dono)
    : TPosDeviceClass(dono), FSocket(std::make_unique<TSocket>()) {}

TPosDeviceTCP::~TPosDeviceTCP() { Fechar(); }

void TPosDeviceTCP::Fechar() noexcept {
    if (!FSocket->Socket.is_open()) return;
    // A socket closed with unread input resets the connection, and the reset throws away the
    // part of the ticket still queued for sending. So the sending side is shut down first (the
    // queued bytes go out before it), then whatever the printer sent is read and dropped, and
    // only then is the socket closed.
    asio::error_code ignored;
    FSocket->Socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    Limpar();
    FSocket->Socket.close(ignored);
}

void TPosDeviceTCP::SepararPorta(const std::string& APorta, std::string& ip,
                                 std::string& numeroPorta) {
    const std::string s = APorta.size() > 4 ? APorta.substr(4, 255) : std::string();
    const size_t colon = s.find(':');
    ip = s.substr(0, colon);
    numeroPorta = colon == std::string::npos ? std::string() : s.substr(colon + 1, 5);
    if (numeroPorta.empty()) numeroPorta = "9100";
}

void TPosDeviceTCP::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
    TPosDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
    SepararPorta(APorta, FIP, FNumeroPorta);
    Desconectar(true);
    Dono().GravaLog("  IP:" + FIP + ", Porta:" + FNumeroPorta + ")");
    FTimeOut = ATimeOutMilissegundos;

    TSocket& s = *FSocket;
    asio::ip::tcp::resolver resolver(s.Io);
    const asio::error_code ec = s.RunFor(
        FTimeOut > 0 ? FTimeOut : 3000,
        [&](asio::error_code& result) {
            resolver.async_resolve(FIP, FNumeroPorta,
                                   [&](const asio::error_code& resolveError,
                                       const asio::ip::tcp::resolver::results_type& endpoints) {
                                       if (resolveError) {
                                           result = resolveError;
                                           return;
                                       }
                                       asio::async_connect(s.Socket, endpoints,
                                                           [&](const asio::error_code& connectError,
                                                               const asio::ip::tcp::endpoint&) {
                                                               result = connectError;
                                                           });
                                   });
        },
        [&] {
            resolver.cancel();
            asio::error_code ignored;
            s.Socket.close(ignored);
        });
    if (ec) {
        asio::error_code ignored;
        s.Socket.close(ignored);
        ThrowSocketError(ec, FIP, FNumeroPorta);
    }
    asio::error_code ignored;
    s.Socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    Limpar();
}

void TPosDeviceTCP::Desconectar(bool IgnorarErros) {
    TPosDeviceClass::Desconectar(IgnorarErros);
    FSocket->Pendente.clear();
    if (!FSocket->Socket.is_open()) return;
    // In the order of Fechar, so that closing never resets the connection.
    asio::error_code ec;
    FSocket->Socket.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
    Limpar();
    FSocket->Socket.close(ec);
    if (ec && !IgnorarErros) ThrowSocketError(ec, FIP, FNumeroPorta);
}

int TPosDeviceTCP::BytesDisponiveis() {
    asio::error_code ec;
    const size_t waiting = FSocket->Socket.is_open() ? FSocket->Socket.available(ec) : 0;
    return static_cast<int>(FSocket->Pendente.size() + (ec ? 0 : waiting));
}

void TPosDeviceTCP::EnviaString(const TBytes& AString) {
    Dono().GravaLog("  TPosDeviceTCP.EnviaString");
    EnviaEmBlocos(AString, [this](const char* data, int size) {
        EnviaComPrazo(data, static_cast<size_t>(size));
        // A bandwidth limit spaces the writes so the socket never carries more per second.
        if (FMaxBandwidth > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000LL * size / FMaxBandwidth));
        }
    });
}

void TPosDeviceTCP::EnviaComPrazo(const char* data, size_t size) {
    TSocket& s = *FSocket;
    // A printer that stops reading fills the socket buffers and a plain write would wait for it
    // forever, stopping the whole service. So each piece waits in short slices: no progress for
    // kSemProgressoMs fails the send, and a stop request ends it.
    using TClock = std::chrono::steady_clock;
    auto ultimoProgresso = TClock::now();
    size_t enviado = 0;
    while (enviado < size) {
        if (StopRequested()) {
            Abortar();
            throw ERuveloError(Format("Envio interrompido: o serviço está encerrando (%s:%s)",
                                      FIP.c_str(), FNumeroPorta.c_str()));
        }
        size_t n = 0;
        const asio::error_code ec = s.RunFor(
            static_cast<int>(kStopPollInterval.count()),
            [&](asio::error_code& result) {
                s.Socket.async_write_some(asio::buffer(data + enviado, size - enviado),
                                          [&](const asio::error_code& e, size_t k) {
                                              n = k;
                                              result = e;
                                          });
            },
            [&] {
                asio::error_code ignored;
                s.Socket.cancel(ignored);
            });
        enviado += n;
        if (n > 0) ultimoProgresso = TClock::now();
        if (ec == asio::error::timed_out || ec == asio::error::operation_aborted) {
            if (TClock::now() - ultimoProgresso >= std::chrono::milliseconds(FSemProgressoMs)) {
                Abortar();
                ThrowSocketError(asio::error::timed_out, FIP, FNumeroPorta);
            }
            continue;
        }
        if (ec) {
            Abortar();
            ThrowSocketError(ec, FIP, FNumeroPorta);
        }
    }
}

void TPosDeviceTCP::Abortar() noexcept {
    // The ticket is broken anyway: no orderly close that would wait for a printer that reads
    // nothing.
    asio::error_code ignored;
    FSocket->Pendente.clear();
    FSocket->Socket.close(ignored);
}

TBytes TPosDeviceTCP::LeString(int ATimeOutMilissegundos, int NumBytes, const TBytes& Terminador) {
    TSocket& s = *FSocket;
    return device::ReadAnswer(
        s.Pendente, ATimeOutMilissegundos, NumBytes, Terminador,
        [&](char* buffer, int capacity, int timeoutMs) -> int {
            const auto target = asio::buffer(buffer, static_cast<size_t>(capacity));
            asio::error_code ec;
            const size_t waiting = s.Socket.available(ec);
            if (ec) ThrowSocketError(ec, FIP, FNumeroPorta);
            if (waiting > 0) {
                const size_t got = s.Socket.read_some(target, ec);
                if (ec) ThrowSocketError(ec, FIP, FNumeroPorta);
                return static_cast<int>(got);
            }
            if (timeoutMs <= 0) return 0;
            size_t got = 0;
            ec = s.RunFor(
                timeoutMs,
                [&](asio::error_code& result) {
                    s.Socket.async_read_some(target, [&](const asio::error_code& e, size_t n) {
                        got = n;
                        result = e;
                    });
                },
                [&] {
                    asio::error_code ignored;
                    s.Socket.cancel(ignored);
                });
            // Time-out, or the printer closed its side: nothing more to read now.
            if (ec == asio::error::timed_out || ec == asio::error::eof)
                return static_cast<int>(got);
            if (ec) ThrowSocketError(ec, FIP, FNumeroPorta);
            return static_cast<int>(got);
        });
}

void TPosDeviceTCP::Limpar() {
    TSocket& s = *FSocket;
    s.Pendente.clear();
    if (!s.Socket.is_open()) return;
    char buffer[4096];
    asio::error_code ec;
    while (s.Socket.available(ec) > 0 && !ec) {
        s.Socket.read_some(asio::buffer(buffer), ec);
    }
}

}  // namespace ruvelo
