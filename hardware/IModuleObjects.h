#pragma once
// Raw reads of the objects of a node on the module's bus (the data map's columns).
#include <cstdint>

class IModuleObjects {
public:
    // 0 on success; `length` gets the number of bytes written to `data`.
    virtual int ReadObject(int node, int index, int subindex, uint16_t* length, uint8_t* data, uint32_t* errorInfo) = 0;

protected:
    ~IModuleObjects() = default;
};
