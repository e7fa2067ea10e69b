// The system's exception classes. Messages are the user-facing Portuguese texts, UTF-8.
#pragma once

#include <stdexcept>
#include <string>

namespace ruvelo {

// Raw bytes with no encoding attached (document text, printer commands, device I/O). 0x00 is data.
using TBytes = std::string;

// The general exception class: every failure that no more specific class names.
class ERuveloError : public std::runtime_error {
public:
    explicit ERuveloError(const std::string& message) : std::runtime_error(message) {}
    // The class name shown in trace lines ("ERuveloError: message").
    virtual const char* ClassName() const noexcept { return "ERuveloError"; }
};

// Raised by the POS printing engine and its dialects.
class EPosPrinterException : public ERuveloError {
public:
    using ERuveloError::ERuveloError;
    const char* ClassName() const noexcept override { return "EPosPrinterException"; }
};

// Raised by the picture conversions.
class EPosImage : public ERuveloError {
public:
    using ERuveloError::ERuveloError;
    const char* ClassName() const noexcept override { return "EPosImage"; }
};

// printf-style formatting for the system's messages ("Porta %s ..."); never throws on odd input.
#if defined(__clang__)
#define RUVELO_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define RUVELO_PRINTF_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#endif
std::string Format(const char* fmt, ...) RUVELO_PRINTF_FORMAT(1, 2);

}  // namespace ruvelo
