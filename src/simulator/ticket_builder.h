// Realistic restaurant tickets in the printing engine's tag language, as the platform sends them:
// a kitchen ticket and a customer receipt per order, in Windows-1252, with a logo picture, items
// and prices in two columns, totals, a QR code, a barcode and the cut.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/errors.h"

namespace ruvelo::simulator {

struct TTicketItem {
    std::string Name;  // UTF-8
    int Quantity = 1;
    int64_t UnitCents = 0;
    std::string Note;  // UTF-8, may be empty
};

struct TTicketOrder {
    int Id = 0;
    int ServiceTypeId = 1;  // 1 = indoor (table), anything else delivery
    std::string Customer;   // UTF-8
    std::string Place;      // table ("Mesa 7") or delivery address, UTF-8
    std::string Payment;    // UTF-8
    std::string CreatedAt;  // "dd/mm/yyyy hh:MM"
    std::vector<TTicketItem> Items;
    int64_t DeliveryFeeCents = 0;
};

// A plausible order drawn from the house menu; the same generator state gives the same order.
TTicketOrder RandomTicketOrder(int id, int serviceTypeId, const std::string& createdAt,
                               std::mt19937& random);

// The tickets, in Windows-1252 bytes of the tag language. `columns` is the printer's normal-font
// width (the printing group's columns); values below 24 are taken as 24.
TBytes BuildKitchenTicket(const TTicketOrder& order, int columns);
TBytes BuildCustomerReceipt(const TTicketOrder& order, int columns);

// "R$ 1.234,50"
std::string FormatMoney(int64_t cents);

// Standard Base64 with "=" padding, on one line.
std::string Base64Encode(const TBytes& bytes);

// The house logo as rows of "0"/"1" (the "<bmp>" block's ASCII-art form) and as a one-bit BMP file
// whose palette entry 0 is black (the block's Base64 form).
std::vector<std::string> LogoBitRows();
TBytes LogoMonochromeBmp();

}  // namespace ruvelo::simulator
