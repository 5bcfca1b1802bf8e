// Commands to one controller that both protocols offer: identity, configuration, macros,
// triggers, inputs and outputs, registers, software download, sector keys and the UHF radio.
// The network builders address the node; the direct builders always work on node record 1.

#include "link/connection_commands_routing.h"

using command_routing::FitsNetworkU16;
using command_routing::FitsNetworkU8;
using command_routing::RouteBoth;

// No direct command exists for these two: the direct builders send nothing and report success.
bool CDeviceConnection::GetControllerStatus(u8 node) {
    // On a direct connection true therefore does not prove that a request went out; under any
    // protocol byte other than the two known ones the result is false.
    return RouteBoth(*this, &CRuvProtocol::GetControllerStatus, &CZelProtocol::GetControllerStatus, node);
}
// The same holds for this method: only the network engine has a list to ask for, so a caller
// cannot take true as a sign that an answer will follow.
bool CDeviceConnection::GetMacroList(u8 node) {
    return RouteBoth(*this, &CRuvProtocol::GetMacroList, &CZelProtocol::GetMacroList, node);
}

bool CDeviceConnection::GetControllerConfiguration(u8 node) {
    // Both builders are passed as member pointers, which needs each of them to be a non-const
    // method that returns bool and takes exactly the argument types given here, a single u8.
    return RouteBoth(*this, &CRuvProtocol::GetControllerConfiguration,
                     &CZelProtocol::GetControllerConfiguration, node);
}
bool CDeviceConnection::GetControllerInfo(u8 node) {
    return RouteBoth(*this, &CRuvProtocol::GetControllerInfo, &CZelProtocol::GetControllerInfo, node);
}

// The network frame carries start and length in 16 bits and the delay in 8.
bool CDeviceConnection::SetControllerConfiguration(u8 node, u32 start, u32 length, u32 delay, u8 nodeAddress,
                                                   u8 afi, u8 protocol, u8 tagType, u8 acMode,
                                                   u8 interfaceByte, u8 options1, u8 specialSw, u8 options2,
                                                   u8 controllerType, u8 version0, u8 version1, u8 version2,
                                                   u8 version3) {
    // Lambdas stand in for member pointers because the two builders differ in width: start, length
    // and delay are cut to u16, u16 and u8 for the network, while the direct builder gets them as
    // u32. The type check of the pointer form would reject that pair.
    return RouteBoth(
        *this,
        [&](CRuvProtocol& engine) {
            // The checks must come before the casts, and && stops at the first number that does
            // not fit, so one call logs one field. With start 0, length 70000 and delay 300, Start
            // passes, Length is logged with 70000, Delay is not looked at and the builder is not
            // called. Without the check u8(300) would go out as 44.
            return FitsNetworkU16(engine, node, "Start", start) &&
                   FitsNetworkU16(engine, node, "Length", length) &&
                   FitsNetworkU8(engine, node, "Delay", delay) &&
                   engine.SetControllerConfiguration(node, u16(start), u16(length), u8(delay), nodeAddress,
                                                     afi, protocol, tagType, acMode, interfaceByte, options1,
                                                     specialSw, options2, controllerType, version0, version1,
                                                     version2, version3);
        },
        [&](CZelProtocol& engine) {
            // The full 32-bit numbers go on as they are, so a start of 70000 that the network path
            // refuses still reaches this builder.
            return engine.SetControllerConfiguration(
                node, start, length, delay, nodeAddress, afi, protocol, tagType, acMode, interfaceByte,
                options1, specialSw, options2, controllerType, version0, version1, version2, version3);
        });
}

// Macros and triggers.
bool CDeviceConnection::GetMacro(u8 node, u8 macro) {
    // A macro number is one byte here and in both builders, so no range check is needed before
    // sending.
    return RouteBoth(*this, &CRuvProtocol::GetMacro, &CZelProtocol::GetMacro, node, macro);
}
// A second copy of Get Macro; the direct protocol has only the one command.
bool CDeviceConnection::GetMacro2(u8 node, u8 macro) {
    // The pairing of different names is intended: on a direct connection this method and GetMacro
    // call the same builder with the same arguments.
    return RouteBoth(*this, &CRuvProtocol::GetMacro2, &CZelProtocol::GetMacro, node, macro);
}
bool CDeviceConnection::SetMacro(u8 node, u8 macro, u8 length, const u8* body) {
    // length and body travel as two separate arguments, so the caller keeps them in agreement;
    // routing hands on the pointer and does not read the bytes.
    return RouteBoth(*this, &CRuvProtocol::SetMacro, &CZelProtocol::SetMacro, node, macro, length, body);
}
bool CDeviceConnection::DeleteMacro(u8 node, u8 macro) {
    return RouteBoth(*this, &CRuvProtocol::DeleteMacro, &CZelProtocol::DeleteMacro, node, macro);
}
bool CDeviceConnection::DeleteAllMacros(u8 node) {
    // Takes no macro number, unlike DeleteMacro, so a mix-up of the two builders would fail the
    // type check instead of deleting the wrong thing.
    return RouteBoth(*this, &CRuvProtocol::DeleteAllMacros, &CZelProtocol::DeleteAllMacros, node);
}
bool CDeviceConnection::ExecuteMacro(u8 node, u8 macro) {
    // ExecuteMacro, DeleteMacro and GetMacro share one signature. The type check compares
    // parameter types and not names, so a wrong builder in this line would still compile.
    return RouteBoth(*this, &CRuvProtocol::ExecuteMacro, &CZelProtocol::ExecuteMacro, node, macro);
}
bool CDeviceConnection::GetTrigger(u8 node, u8 trigger) {
    return RouteBoth(*this, &CRuvProtocol::GetTrigger, &CZelProtocol::GetTrigger, node, trigger);
}
bool CDeviceConnection::SetTrigger(u8 node, u8 trigger, const TriggerRecord& record) {
    // The type check ignores const and references, so record matches a builder that takes it by
    // value or by const reference.
    return RouteBoth(*this, &CRuvProtocol::SetTrigger, &CZelProtocol::SetTrigger, node, trigger, record);
}
bool CDeviceConnection::DisableTrigger(u8 node, u8 trigger) {
    // Needs just the trigger number, where SetTrigger needs a whole record as well.
    return RouteBoth(*this, &CRuvProtocol::DisableTrigger, &CZelProtocol::DisableTrigger, node, trigger);
}
bool CDeviceConnection::DisableAllTriggers(u8 node) {
    return RouteBoth(*this, &CRuvProtocol::DisableAllTriggers, &CZelProtocol::DisableAllTriggers, node);
}

// Inputs, outputs, time and registers.
bool CDeviceConnection::GetControllerInputs(u8 node) {
    return RouteBoth(*this, &CRuvProtocol::GetControllerInputs, &CZelProtocol::GetControllerInputs, node);
}
bool CDeviceConnection::GetControllerOutputs(u8 node) {
    return RouteBoth(*this, &CRuvProtocol::GetControllerOutputs, &CZelProtocol::GetControllerOutputs, node);
}
bool CDeviceConnection::SetControllerOutputs(u8 node, u16 mask, u16 values) {
    // mask and values are both u16, so swapping them would pass the type check; their order must
    // be kept by hand.
    return RouteBoth(*this, &CRuvProtocol::SetControllerOutputs, &CZelProtocol::SetControllerOutputs, node,
                     mask, values);
}
bool CDeviceConnection::SetControllerTime(u8 node, u16 year, u8 month, u8 day, u8 hour, u8 minute,
                                          u8 second) {
    // The year is u16 and the five fields after it are u8. A misplaced year would not compile, but
    // month and day, for example, could be swapped unnoticed.
    return RouteBoth(*this, &CRuvProtocol::SetControllerTime, &CZelProtocol::SetControllerTime, node, year,
                     month, day, hour, minute, second);
}
bool CDeviceConnection::GetRegisters(u8 node) {
    return RouteBoth(*this, &CRuvProtocol::GetRegisters, &CZelProtocol::GetRegisters, node);
}
bool CDeviceConnection::SetRegisters(u8 node, u8 address, u8 value) {
    // address comes before value, and both are u8, so nothing but the order tells them apart.
    return RouteBoth(*this, &CRuvProtocol::SetRegisters, &CZelProtocol::SetRegisters, node, address, value);
}
bool CDeviceConnection::RestoreDefaultRegistersValues(u8 node) {
    return RouteBoth(*this, &CRuvProtocol::RestoreDefaultRegistersValues,
                     &CZelProtocol::RestoreDefaultRegistersValues, node);
}
bool CDeviceConnection::SaveRegisterValues(u8 node) {
    // Saving is a command of its own: SetRegisters does not call it, so a caller that wants a save
    // asks for it separately.
    return RouteBoth(*this, &CRuvProtocol::SaveRegisterValues, &CZelProtocol::SaveRegisterValues, node);
}

// Resets, flash and network address.
bool CDeviceConnection::ResetController(u8 node) {
    return RouteBoth(*this, &CRuvProtocol::ResetController, &CZelProtocol::ResetController, node);
}
bool CDeviceConnection::ResetRc632(u8 node) {
    return RouteBoth(*this, &CRuvProtocol::ResetRc632, &CZelProtocol::ResetRc632, node);
}
bool CDeviceConnection::ResetTagCounter(u8 node) {
    return RouteBoth(*this, &CRuvProtocol::ResetTagCounter, &CZelProtocol::ResetTagCounter, node);
}
bool CDeviceConnection::ReadFlash(u8 node, u16 address, u16 length) {
    // Both builders take address and length as u16, so neither number can exceed 65535 and no
    // range check is needed, unlike in SetControllerConfiguration.
    return RouteBoth(*this, &CRuvProtocol::ReadFlash, &CZelProtocol::ReadFlash, node, address, length);
}
bool CDeviceConnection::GetIpAddress(u8 node, u8 value) {
    return RouteBoth(*this, &CRuvProtocol::GetIpAddress, &CZelProtocol::GetIpAddress, node, value);
}

// Software download.
bool CDeviceConnection::DownloadSoftwareClearFlashBlock(u8 node, u8 block) {
    // Clears one block per call; the block number is a single byte in both protocols.
    return RouteBoth(*this, &CRuvProtocol::DownloadSoftwareClearFlashBlock,
                     &CZelProtocol::DownloadSoftwareClearFlashBlock, node, block);
}
bool CDeviceConnection::DownloadSoftware(u8 node, u8 blockByte, const u8* data, u8 length) {
    // The pointer comes before its length here, the reverse of SetMacro. Mixing up the two orders
    // does not compile, since a pointer and a u8 are different types.
    return RouteBoth(*this, &CRuvProtocol::DownloadSoftware, &CZelProtocol::DownloadSoftware, node, blockByte,
                     data, length);
}
// Both frames carry the check value's low 16 bits by design, so it is cut rather than refused.
bool CDeviceConnection::FinalizeDownload(u8 node, u32 checkValue) {
    // Lambdas are needed because the network builder takes a u16. For 0x12345678 it gets 0x5678,
    // while the direct builder is handed the whole number and leaves the cut to its own frame. A
    // range check here would wrongly refuse check values above 0xFFFF.
    return RouteBoth(
        *this, [&](CRuvProtocol& engine) { return engine.FinalizeDownload(node, u16(checkValue)); },
        [&](CZelProtocol& engine) { return engine.FinalizeDownload(node, checkValue); });
}

// Sector keys: the network engine always sends them as a passthrough of the direct frame.
bool CDeviceConnection::LoadMifareKey(u8 node, u8 sector, u16 timeoutMs, u8 currentKeyType,
                                      const u8* currentKey, u8 newKeyType, const u8* newKey) {
    // The current key's type and bytes come first, then the new key's. Both pairs have the same
    // types, so swapping them would compile and exchange the old key with the new one.
    return RouteBoth(*this, &CRuvProtocol::LoadMifareKey, &CZelProtocol::LoadMifareKey, node, sector,
                     timeoutMs, currentKeyType, currentKey, newKeyType, newKey);
}
bool CDeviceConnection::TestMifareKey(u8 node, u8 sector, u16 timeoutMs, u8 keyType, const u8* key) {
    // Takes a single key type and key, where LoadMifareKey takes two pairs; the timeout is already
    // u16 and needs no check.
    return RouteBoth(*this, &CRuvProtocol::TestMifareKey, &CZelProtocol::TestMifareKey, node, sector,
                     timeoutMs, keyType, key);
}

// UHF radio.
bool CDeviceConnection::SetUhfConfiguration(u8 node, const UhfConfigBlock& uhf) {
    // The whole block goes to either engine by reference through the routing, so a field added to
    // it needs no change here.
    return RouteBoth(*this, &CRuvProtocol::SetUhfConfiguration, &CZelProtocol::SetUhfConfiguration, node,
                     uhf);
}
bool CDeviceConnection::GetUhfConfiguration(u8 node) {
    return RouteBoth(*this, &CRuvProtocol::GetUhfConfiguration, &CZelProtocol::GetUhfConfiguration, node);
}
