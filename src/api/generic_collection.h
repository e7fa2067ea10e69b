// An ordered collection that owns its items; the API records hold their arrays in these.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/errors.h"

namespace ruvelo {

// Items live on the heap, so a reference returned by Add() or Items() stays valid while the
// collection grows; Clear() and the destructor free them.
template <typename T>
class TGenericCollection {
public:
    TGenericCollection() = default;
    TGenericCollection(TGenericCollection&&) noexcept = default;
    TGenericCollection& operator=(TGenericCollection&&) noexcept = default;

    int Count() const { return static_cast<int>(FItems.size()); }

    // Throws ERuveloError when index lies outside 0 .. Count()-1.
    T& Items(int index) { return *FItems[CheckedIndex(index)]; }
    const T& Items(int index) const { return *FItems[CheckedIndex(index)]; }

    // Appends a new item with its defaults and returns it.
    T& Add() { return *FItems.emplace_back(std::make_unique<T>()); }

    void Clear() { FItems.clear(); }

    // Range-for over the items in order.
    class const_iterator {
    public:
        explicit const_iterator(typename std::vector<std::unique_ptr<T>>::const_iterator it)
            : FIt(it) {}
        const T& operator*() const { return **FIt; }
        const T* operator->() const { return FIt->get(); }
        const_iterator& operator++() {
            ++FIt;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return FIt == other.FIt; }

    private:
        typename std::vector<std::unique_ptr<T>>::const_iterator FIt;
    };
    const_iterator begin() const { return const_iterator(FItems.begin()); }
    const_iterator end() const { return const_iterator(FItems.end()); }

private:
    std::size_t CheckedIndex(int index) const {
        if (index < 0 || index >= Count()) {
            throw ERuveloError(Format("Índice de lista fora dos limites (%d)", index));
        }
        return static_cast<std::size_t>(index);
    }

    std::vector<std::unique_ptr<T>> FItems;
};

}  // namespace ruvelo
