#pragma once
// Small dense numbers for C++ types: TypeIndex<Family>::of<T>() is 0, 1, 2...
// in the order the types of one family are first asked about, the same number
// for T on every call. Tables indexed by it (services by type, which component
// classes are a kind of which) replace searches by type.

#include <cstdint>

namespace warren {

template <class Family>
class TypeIndex {
public:
    template <class T>
    static uint32_t of() {
        static const uint32_t index = next();
        return index;
    }
    // How many types of the family have a number so far.
    static uint32_t count() { return counter(); }

private:
    static uint32_t& counter() {
        static uint32_t n = 0;
        return n;
    }
    static uint32_t next() { return counter()++; }
};

}  // namespace warren
