// The answer to GetNewOrders: the store's new orders.
#pragma once

#include "api/generic_collection.h"
#include "api/json_data_class.h"

namespace ruvelo {

struct TNewOrder {
    int id = 0;               // order number, sent back by RequestPrint
    int service_type_id = 0;  // 1 = indoor order, any other value = delivery
};

class TNewOrders final : public TJsonDataClass {
public:
    TGenericCollection<TNewOrder> orders;

protected:
    void FillFromJson(const nlohmann::json& object) override;
};

}  // namespace ruvelo
