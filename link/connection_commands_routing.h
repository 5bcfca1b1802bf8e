#pragma once

// Shared by the connection's command methods only: the one way a method picks the engine that the
// protocol byte selects, and the range check of a number that a network frame field must hold.

#include "link/connection.h"

#include <type_traits>

namespace command_routing {

// The member-pointer forms pass the method's own arguments, which must already have the builder's
// types: a narrowing conversion here would cut a number silently, so it does not compile.
template <class... Types> struct TypeList {};

template <class... Params, class... Args> constexpr bool SameTypes(TypeList<Params...>, TypeList<Args...>) {
    if constexpr (sizeof...(Params) != sizeof...(Args))
        return false;
    else
        return (std::is_same_v<std::remove_cvref_t<Params>, std::remove_cvref_t<Args>> && ...);
}

// Network builder for protocol byte 0, direct builder for 1, nothing sent for any other value.
template <class Network, class Direct>
bool RouteBoth(CDeviceConnection& connection, Network&& network, Direct&& direct) {
    switch (connection.m_nProtocol) {
    case PROTOCOL_NETWORK: return network(connection.m_ruv);
    case PROTOCOL_DIRECT: return direct(connection.m_zel);
    default: return false;
    }
}

template <class... NetworkParams, class... DirectParams, class... Args>
bool RouteBoth(CDeviceConnection& connection, bool (CRuvProtocol::*network)(NetworkParams...),
               bool (CZelProtocol::*direct)(DirectParams...), Args&&... args) {
    static_assert(SameTypes(TypeList<NetworkParams...>{}, TypeList<Args...>{}) &&
                  SameTypes(TypeList<DirectParams...>{}, TypeList<Args...>{}));
    return RouteBoth(
        connection, [&](CRuvProtocol& engine) { return (engine.*network)(args...); },
        [&](CZelProtocol& engine) { return (engine.*direct)(args...); });
}

template <class Network> bool RouteNetworkOnly(CDeviceConnection& connection, Network&& network) {
    return connection.m_nProtocol == PROTOCOL_NETWORK && network(connection.m_ruv);
}

template <class... Params, class... Args>
bool RouteNetworkOnly(CDeviceConnection& connection, bool (CRuvProtocol::*network)(Params...),
                      Args&&... args) {
    static_assert(SameTypes(TypeList<Params...>{}, TypeList<Args...>{}));
    return RouteNetworkOnly(connection, [&](CRuvProtocol& engine) { return (engine.*network)(args...); });
}

template <class... Params, class... Args>
bool RouteDirectOnly(CDeviceConnection& connection, bool (CZelProtocol::*direct)(Params...), Args&&... args) {
    static_assert(SameTypes(TypeList<Params...>{}, TypeList<Args...>{}));
    return connection.m_nProtocol == PROTOCOL_DIRECT && (connection.m_zel.*direct)(args...);
}

// Whether value fits a network frame field whose largest value is max; otherwise a Detail line
// names the field, and the caller sends nothing.
bool FitsNetworkField(CRuvProtocol& engine, u8 node, const char* field, u32 value, u32 max);
inline bool FitsNetworkU8(CRuvProtocol& engine, u8 node, const char* field, u32 value) {
    return FitsNetworkField(engine, node, field, value, 0xFF);
}
inline bool FitsNetworkU16(CRuvProtocol& engine, u8 node, const char* field, u32 value) {
    return FitsNetworkField(engine, node, field, value, 0xFFFF);
}

} // namespace command_routing
