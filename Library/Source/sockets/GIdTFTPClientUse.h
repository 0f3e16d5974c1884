// A TFTP client that forwards its transfer hooks to member functions of an owner object.
#pragma once

#include "GIdTFTPClient.h"

#include <cstdint>

// Lets an object of any class T receive a GIdTFTPClient's reports without deriving from the client:
// each hook calls the member function bound to it on the owner, or does nothing while none is bound.
// Handlers may be bound, rebound or unbound (with nullptr) between transfers. Exceptions from a
// handler pass into the transfer like any failure at that point. The owner must outlive every
// transfer of the client.
template <typename T> class GIdTFTPClientUse : public GIdTFTPClient {
public:
    using DirectionHandler = void (T::*)(uint8_t direction);
    using WorkHandler = void (T::*)(uint8_t direction, uint32_t block, uint32_t bytes);
    using PacketHandler = void (T::*)(uint32_t block, uint32_t packetSize);

    explicit GIdTFTPClientUse(T* ownerObject) : owner(ownerObject) {}

    void SetOnTransferBegin(DirectionHandler handler) { onTransferBegin = handler; }
    void SetOnConnected(DirectionHandler handler) { onConnected = handler; }
    void SetOnWork(WorkHandler handler) { onWork = handler; }
    void SetOnTransferEnd(DirectionHandler handler) { onTransferEnd = handler; }
    void SetOnPacket(PacketHandler handler) { onPacket = handler; }

protected:
    void DoTransferBegin(uint8_t direction) override
    {
        if (onTransferBegin)
            (owner->*onTransferBegin)(direction);
    }
    void DoConnected(uint8_t direction) override
    {
        if (onConnected)
            (owner->*onConnected)(direction);
    }
    void DoWork(uint8_t direction, uint32_t block, uint32_t bytes) override
    {
        if (onWork)
            (owner->*onWork)(direction, block, bytes);
    }
    void DoTransferEnd(uint8_t direction) override
    {
        if (onTransferEnd)
            (owner->*onTransferEnd)(direction);
    }
    void DoPacket(uint32_t block, uint32_t packetSize) override
    {
        if (onPacket)
            (owner->*onPacket)(block, packetSize);
    }

    T* const owner;
    DirectionHandler onTransferBegin = nullptr;
    DirectionHandler onConnected = nullptr;
    WorkHandler onWork = nullptr;
    DirectionHandler onTransferEnd = nullptr;
    PacketHandler onPacket = nullptr;
};
