// The answer to GetPrintQueue: orders waiting to be printed, with their documents.
#pragma once

#include <string>

#include "api/generic_collection.h"
#include "api/json_data_class.h"

namespace ruvelo {

struct TDocumentItem {
    std::string printer;        // carried only
    std::string document;       // Base64 of the ticket in the tag language
    int printing_group_id = 0;  // the group whose printer prints this document
};

struct TOrderItem {
    int id = 0;               // order number, sent back by AcceptOrder
    int service_type_id = 0;  // 1 = indoor (indoor copy count), any other value = delivery
    TGenericCollection<TDocumentItem> documents;  // empty when the JSON had none
};

class TPrintQueue final : public TJsonDataClass {
public:
    TGenericCollection<TOrderItem> orders;

protected:
    void FillFromJson(const nlohmann::json& object) override;
};

}  // namespace ruvelo
