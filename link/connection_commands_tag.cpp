// Tag commands that both protocols offer: the tag in the field, one tag by ID or EPC, all tags
// that AFI, anticollision mode and tag limit select, and the continuous-read modes. Where the
// method's number is wider than its network frame field, a value that does not fit is refused
// on the network path rather than cut.

#include "link/connection_commands_routing.h"

using command_routing::FitsNetworkU16;
using command_routing::RouteBoth;

namespace {

// countField is just the name written to the log: byte commands pass "Length" and block commands
// "Count". Each number is compared with 65535 by itself, start first. With start 70000 and count
// 80000 only Start is logged, because && skips the second check.
bool FitsRange(CRuvProtocol& engine, u8 node, const char* countField, u32 start, u32 count) {
    return FitsNetworkU16(engine, node, "Start", start) && FitsNetworkU16(engine, node, countField, count);
}

// The longest timeout the network path accepts is 65535 ms, about 65 seconds. Cutting instead
// would shorten the wait silently: 70000 ms would become 4464 ms.
bool FitsTimeout(CRuvProtocol& engine, u8 node, u32 timeoutMs) {
    return FitsNetworkU16(engine, node, "Timeout", timeoutMs);
}

} // namespace

// The tag in the field.
bool CDeviceConnection::TagReadId(u8 node, u32 timeoutMs) {
    // The builders differ in the width of the timeout, u16 against u32, which rules out the
    // member-pointer form; the methods below that take u32 numbers use lambdas for the same
    // reason.
    return RouteBoth(
        *this,
        [&](CRuvProtocol& engine) {
            // The cast to u16 is reached after the check has passed, so it cannot change the
            // value. False can mean either that the check refused or that the builder failed.
            return FitsTimeout(engine, node, timeoutMs) && engine.TagReadId(node, u16(timeoutMs));
        },
        [&](CZelProtocol& engine) { return engine.TagReadId(node, timeoutMs); });
}
bool CDeviceConnection::TagSearch(u8 node, u32 timeoutMs) {
    return RouteBoth(
        *this,
        [&](CRuvProtocol& engine) {
            // The same guard as in TagReadId; a refused timeout leaves a log line and the builder
            // is not called.
            return FitsTimeout(engine, node, timeoutMs) && engine.TagSearch(node, u16(timeoutMs));
        },
        [&](CZelProtocol& engine) { return engine.TagSearch(node, timeoutMs); });
}
bool CDeviceConnection::TagRead(u8 node, u32 start, u32 length, u32 timeoutMs) {
    return RouteBoth(
        *this,
        [&](CRuvProtocol& engine) {
            // Start, length and timeout are checked in that order, and the first that does not fit
            // ends the call. Start 0, length 16 and timeout 70000 pass the range check, then log
            // Timeout and send nothing.
            return FitsRange(engine, node, "Length", start, length) && FitsTimeout(engine, node, timeoutMs) &&
                   engine.TagRead(node, u16(start), u16(length), u16(timeoutMs));
        },
        [&](CZelProtocol& engine) { return engine.TagRead(node, start, length, timeoutMs); });
}
bool CDeviceConnection::TagWrite(u8 node, u32 start, u32 length, u32 timeoutMs, const u8* data) {
    return RouteBoth(
        *this,
        [&](CRuvProtocol& engine) {
            // data is handed on only when all three numbers fit. The pointer carries no size of
            // its own, so the caller's buffer must match length.
            return FitsRange(engine, node, "Length", start, length) && FitsTimeout(engine, node, timeoutMs) &&
                   engine.TagWrite(node, u16(start), u16(length), u16(timeoutMs), data);
        },
        [&](CZelProtocol& engine) { return engine.TagWrite(node, start, length, timeoutMs, data); });
}
bool CDeviceConnection::TagFill(u8 node, u32 start, u32 length, u32 timeoutMs, u8 fill) {
    return RouteBoth(
        *this,
        [&](CRuvProtocol& engine) {
            // Takes one fill byte in place of TagWrite's buffer, so there is no buffer for the
            // caller to size; the same three checks apply.
            return FitsRange(engine, node, "Length", start, length) && FitsTimeout(engine, node, timeoutMs) &&
                   engine.TagFill(node, u16(start), u16(length), u16(timeoutMs), fill);
        },
        [&](CZelProtocol& engine) { return engine.TagFill(node, start, length, timeoutMs, fill); });
}
bool CDeviceConnection::TagLockBlocks(u8 node, u32 startBlock, u32 blockCount, u32 timeoutMs) {
    return RouteBoth(
        *this,
        [&](CRuvProtocol& engine) {
            // "Count" makes the log line match this method's own parameter, since the number
            // counts blocks and not bytes. The limit is the same as for a length, 65535.
            return FitsRange(engine, node, "Count", startBlock, blockCount) &&
                   FitsTimeout(engine, node, timeoutMs) &&
                   engine.TagLockBlocks(node, u16(startBlock), u16(blockCount), u16(timeoutMs));
        },
        [&](CZelProtocol& engine) { return engine.TagLockBlocks(node, startBlock, blockCount, timeoutMs); });
}
bool CDeviceConnection::TagGetBlockStatus(u8 node, u32 startBlock, u32 blockCount, u32 timeoutMs) {
    return RouteBoth(
        *this,
        [&](CRuvProtocol& engine) {
            // The same checks in the same order as in TagLockBlocks, so both commands accept the
            // same block ranges on the network.
            return FitsRange(engine, node, "Count", startBlock, blockCount) &&
                   FitsTimeout(engine, node, timeoutMs) &&
                   engine.TagGetBlockStatus(node, u16(startBlock), u16(blockCount), u16(timeoutMs));
        },
        [&](CZelProtocol& engine) {
            // No check is made on this path because the direct builder takes the numbers without a
            // cast.
            return engine.TagGetBlockStatus(node, startBlock, blockCount, timeoutMs);
        });
}
// Length 0 is the stop form; the ID flag picks 0x0F over 0x0D in both engines.
bool CDeviceConnection::ContinuousRead(u8 node, u32 start, u32 length, u8 delay, u8 withId, u8 extra) {
    return RouteBoth(
        *this,
        [&](CRuvProtocol& engine) {
            // Length 0 passes the check, so the stop form gets through. Start is still checked
            // then: a stop with start 70000 is refused on the network. delay is already u8 and
            // there is no timeout, so nothing else needs a check.
            return FitsRange(engine, node, "Length", start, length) &&
                   engine.ContinuousRead(node, u16(start), u16(length), delay, withId, extra);
        },
        [&](CZelProtocol& engine) {
            // Both engines receive withId itself and choose the command code on their own; this
            // method does not test the flag.
            return engine.ContinuousRead(node, start, length, delay, withId, extra);
        });
}
bool CDeviceConnection::TagReadTid(u8 node, u16 timeoutMs) {
    // The timeout is u16 in the method itself, so it cannot exceed the network field and the
    // pointer form is enough. Widening the parameter to u32 would stop the type check from
    // compiling until a range check and a cast are added.
    return RouteBoth(*this, &CRuvProtocol::TagReadTid, &CZelProtocol::TagReadTid, node, timeoutMs);
}
bool CDeviceConnection::TagReadEpc(u8 node, u16 timeoutMs) {
    return RouteBoth(*this, &CRuvProtocol::TagReadEpc, &CZelProtocol::TagReadEpc, node, timeoutMs);
}
bool CDeviceConnection::TagReadEpcAll(u8 node, u16 timeoutMs) {
    // Has the same signature as TagReadEpc, so the type check would not notice the two builders
    // exchanged.
    return RouteBoth(*this, &CRuvProtocol::TagReadEpcAll, &CZelProtocol::TagReadEpcAll, node, timeoutMs);
}
bool CDeviceConnection::TagWriteEpc(u8 node, const u8* epc, u16 timeoutMs) {
    // epc comes before the timeout, and no length goes with it.
    return RouteBoth(*this, &CRuvProtocol::TagWriteEpc, &CZelProtocol::TagWriteEpc, node, epc, timeoutMs);
}

// One tag by its ID (8 bytes) or EPC (12 bytes).
bool CDeviceConnection::TagFillDataById(u8 node, const u8* id, u16 start, u16 length, u16 timeoutMs,
                                        u8 fill) {
    // Start, length and timeout are u16 here, while TagFill takes u32. A caller with wider numbers
    // must check them before the call, because the conversion happens there, before routing could
    // refuse anything.
    return RouteBoth(*this, &CRuvProtocol::TagFillDataById, &CZelProtocol::TagFillDataById, node, id, start,
                     length, timeoutMs, fill);
}
bool CDeviceConnection::TagReadDataById(u8 node, const u8* id, u16 start, u16 length, u16 timeoutMs) {
    return RouteBoth(*this, &CRuvProtocol::TagReadDataById, &CZelProtocol::TagReadDataById, node, id, start,
                     length, timeoutMs);
}
bool CDeviceConnection::TagWriteDataById(u8 node, const u8* id, u16 start, u16 length, u16 timeoutMs,
                                         const u8* data) {
    // id and data are both byte pointers, so exchanging them would compile; id comes first and
    // data last.
    return RouteBoth(*this, &CRuvProtocol::TagWriteDataById, &CZelProtocol::TagWriteDataById, node, id, start,
                     length, timeoutMs, data);
}
bool CDeviceConnection::TagFillDataByEpc(u8 node, const u8* epc, u16 start, u16 length, u16 timeoutMs,
                                         u8 fill) {
    // The ID and EPC variants have identical parameter types. Pairing an EPC method with an ID
    // builder would therefore compile, and the builder would take the 12-byte EPC for an 8-byte
    // ID.
    return RouteBoth(*this, &CRuvProtocol::TagFillDataByEpc, &CZelProtocol::TagFillDataByEpc, node, epc,
                     start, length, timeoutMs, fill);
}
bool CDeviceConnection::TagReadDataByEpc(u8 node, const u8* epc, u16 start, u16 length, u16 timeoutMs) {
    return RouteBoth(*this, &CRuvProtocol::TagReadDataByEpc, &CZelProtocol::TagReadDataByEpc, node, epc,
                     start, length, timeoutMs);
}
bool CDeviceConnection::TagWriteDataByEpc(u8 node, const u8* epc, u16 start, u16 length, u16 timeoutMs,
                                          const u8* data) {
    // Two byte pointers again: the EPC that picks the tag comes first and the bytes to write come
    // last.
    return RouteBoth(*this, &CRuvProtocol::TagWriteDataByEpc, &CZelProtocol::TagWriteDataByEpc, node, epc,
                     start, length, timeoutMs, data);
}
bool CDeviceConnection::TagReadTidByEpc(u8 node, const u8* epc, u16 timeoutMs) {
    // Needs only the EPC and a timeout, with no start or length, unlike the data commands by EPC.
    return RouteBoth(*this, &CRuvProtocol::TagReadTidByEpc, &CZelProtocol::TagReadTidByEpc, node, epc,
                     timeoutMs);
}
bool CDeviceConnection::TagGetInfoById(u8 node, const u8* id, u16 timeoutMs) {
    return RouteBoth(*this, &CRuvProtocol::TagGetInfoById, &CZelProtocol::TagGetInfoById, node, id,
                     timeoutMs);
}
bool CDeviceConnection::TagLockBlocksById(u8 node, const u8* id, u8 startBlock, u8 blockCount,
                                          u16 timeoutMs) {
    // Block number and count are one byte each here, against u32 in TagLockBlocks, so neither can
    // exceed 255 when a tag is named by ID.
    return RouteBoth(*this, &CRuvProtocol::TagLockBlocksById, &CZelProtocol::TagLockBlocksById, node, id,
                     startBlock, blockCount, timeoutMs);
}
bool CDeviceConnection::TagGetBlockStatusById(u8 node, const u8* id, u8 startBlock, u8 blockCount,
                                              u16 timeoutMs) {
    // Has the same one-byte block fields, and the same signature, as TagLockBlocksById.
    return RouteBoth(*this, &CRuvProtocol::TagGetBlockStatusById, &CZelProtocol::TagGetBlockStatusById, node,
                     id, startBlock, blockCount, timeoutMs);
}

// By ID, or the tag in the field when id is null.
bool CDeviceConnection::TagWriteAfi(u8 node, const u8* id, u16 timeoutMs, u8 newAfi) {
    // A null id is passed on as it is; this method does not branch on it, so the choice between
    // the two forms is made in the builders.
    return RouteBoth(*this, &CRuvProtocol::TagWriteAfi, &CZelProtocol::TagWriteAfi, node, id, timeoutMs,
                     newAfi);
}
bool CDeviceConnection::TagLockAfi(u8 node, const u8* id, u16 timeoutMs) {
    return RouteBoth(*this, &CRuvProtocol::TagLockAfi, &CZelProtocol::TagLockAfi, node, id, timeoutMs);
}
// set picks Set (0xB0) or Clear (0xB1) EAS Bit.
bool CDeviceConnection::TagSetEasBit(u8 node, const u8* id, u16 timeoutMs, u8 set) {
    // set goes to the builder unchanged; one method covers both commands, so a caller must not
    // read the name as setting the bit in all cases.
    return RouteBoth(*this, &CRuvProtocol::TagSetEasBit, &CZelProtocol::TagSetEasBit, node, id, timeoutMs,
                     set);
}
bool CDeviceConnection::TagLockEasBit(u8 node, const u8* id, u16 timeoutMs) {
    // Locks the bit and takes no value for it; TagSetEasBit is the separate command that sets or
    // clears it.
    return RouteBoth(*this, &CRuvProtocol::TagLockEasBit, &CZelProtocol::TagLockEasBit, node, id, timeoutMs);
}
bool CDeviceConnection::TagEasAlarm(u8 node, const u8* id, u16 timeoutMs) {
    return RouteBoth(*this, &CRuvProtocol::TagEasAlarm, &CZelProtocol::TagEasAlarm, node, id, timeoutMs);
}
bool CDeviceConnection::TagIncrementMemory(u8 node, const u8* id, u16 address, u8 byteCount, u32 step,
                                           u16 timeoutMs) {
    // step stays 32 bits wide in both builders, as the type check demands, so even a large step
    // needs no network range check. address is u16 and byteCount u8 for the same reason.
    return RouteBoth(*this, &CRuvProtocol::TagIncrementMemory, &CZelProtocol::TagIncrementMemory, node, id,
                     address, byteCount, step, timeoutMs);
}
bool CDeviceConnection::TagDecrementMemory(u8 node, const u8* id, u16 address, u8 byteCount, u32 step,
                                           u16 timeoutMs) {
    // Differs from TagIncrementMemory in nothing but the builders named, and both pairs have the
    // same signature, so a mix-up would count the wrong way without a compile error.
    return RouteBoth(*this, &CRuvProtocol::TagDecrementMemory, &CZelProtocol::TagDecrementMemory, node, id,
                     address, byteCount, step, timeoutMs);
}

// All tags that AFI, anticollision mode and tag limit select.
bool CDeviceConnection::Inventory(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u32 timeoutMs) {
    return RouteBoth(
        *this,
        [&](CRuvProtocol& engine) {
            // Only the timeout is wider than its network field. AFI, mode and tag limit are
            // already u8 and go through unchanged.
            return FitsTimeout(engine, node, timeoutMs) &&
                   engine.Inventory(node, afi, anticollisionMode, tagLimit, u16(timeoutMs));
        },
        [&](CZelProtocol& engine) {
            // The direct builder gets the 32-bit timeout, so a wait above 65535 ms is refused only
            // on the network.
            return engine.Inventory(node, afi, anticollisionMode, tagLimit, timeoutMs);
        });
}
bool CDeviceConnection::MultitagSearchAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u32 timeoutMs) {
    return RouteBoth(
        *this,
        [&](CRuvProtocol& engine) {
            // The same split as in Inventory, with the same parameters in the same order.
            return FitsTimeout(engine, node, timeoutMs) &&
                   engine.MultitagSearchAll(node, afi, anticollisionMode, tagLimit, u16(timeoutMs));
        },
        [&](CZelProtocol& engine) {
            return engine.MultitagSearchAll(node, afi, anticollisionMode, tagLimit, timeoutMs);
        });
}
bool CDeviceConnection::TagGetInfoAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 timeoutMs) {
    // Takes a u16 timeout, unlike Inventory, which is why it needs no check or lambda.
    return RouteBoth(*this, &CRuvProtocol::TagGetInfoAll, &CZelProtocol::TagGetInfoAll, node, afi,
                     anticollisionMode, tagLimit, timeoutMs);
}
// withId picks Read ID and Data All (network 0x92, direct 0x82) over Read All (0x95, 0x85).
bool CDeviceConnection::TagReadAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 start, u16 length,
                                   u16 timeoutMs, u8 withId) {
    // withId is the last argument in both builders, and each engine maps it to its own pair of
    // codes.
    return RouteBoth(*this, &CRuvProtocol::TagReadAll, &CZelProtocol::TagReadAll, node, afi,
                     anticollisionMode, tagLimit, start, length, timeoutMs, withId);
}
bool CDeviceConnection::TagWriteAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 start, u16 length,
                                    u16 timeoutMs, const u8* data) {
    // One buffer serves the whole selection: no tag ID is passed, so different tags cannot be
    // given different data in one call.
    return RouteBoth(*this, &CRuvProtocol::TagWriteAll, &CZelProtocol::TagWriteAll, node, afi,
                     anticollisionMode, tagLimit, start, length, timeoutMs, data);
}
bool CDeviceConnection::TagFillAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 start, u16 length,
                                   u16 timeoutMs, u8 fill) {
    return RouteBoth(*this, &CRuvProtocol::TagFillAll, &CZelProtocol::TagFillAll, node, afi,
                     anticollisionMode, tagLimit, start, length, timeoutMs, fill);
}
bool CDeviceConnection::TagWriteAfiAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 timeoutMs,
                                       u8 newAfi) {
    // afi selects the tags and newAfi is the value to write. Both are u8, so exchanging them would
    // compile and address another set of tags.
    return RouteBoth(*this, &CRuvProtocol::TagWriteAfiAll, &CZelProtocol::TagWriteAfiAll, node, afi,
                     anticollisionMode, tagLimit, timeoutMs, newAfi);
}
bool CDeviceConnection::TagLockAfiAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 timeoutMs) {
    // There is no newAfi here: afi is part of the selection and not a value to be locked in.
    return RouteBoth(*this, &CRuvProtocol::TagLockAfiAll, &CZelProtocol::TagLockAfiAll, node, afi,
                     anticollisionMode, tagLimit, timeoutMs);
}
// set picks Set (0xB4) or Clear (0xB5) EAS Bit ALL.
bool CDeviceConnection::TagSetEasBitAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 timeoutMs,
                                        u8 set) {
    // The selection comes first and set comes last, after the timeout; set is u8 like the
    // selection bytes, so position alone separates them.
    return RouteBoth(*this, &CRuvProtocol::TagSetEasBitAll, &CZelProtocol::TagSetEasBitAll, node, afi,
                     anticollisionMode, tagLimit, timeoutMs, set);
}
bool CDeviceConnection::TagLockEasBitAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 timeoutMs) {
    // Takes the same arguments as TagEasAlarmAll and TagLockAfiAll, so the builder names in this
    // line are what decides which command goes out.
    return RouteBoth(*this, &CRuvProtocol::TagLockEasBitAll, &CZelProtocol::TagLockEasBitAll, node, afi,
                     anticollisionMode, tagLimit, timeoutMs);
}
bool CDeviceConnection::TagEasAlarmAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 timeoutMs) {
    return RouteBoth(*this, &CRuvProtocol::TagEasAlarmAll, &CZelProtocol::TagEasAlarmAll, node, afi,
                     anticollisionMode, tagLimit, timeoutMs);
}
bool CDeviceConnection::TagLockBlocksAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u8 startBlock,
                                         u8 blockCount, u16 timeoutMs) {
    // After node come five u8 arguments: three that select the tags, then the first block and the
    // count. A slip in their order would not be caught by the type check.
    return RouteBoth(*this, &CRuvProtocol::TagLockBlocksAll, &CZelProtocol::TagLockBlocksAll, node, afi,
                     anticollisionMode, tagLimit, startBlock, blockCount, timeoutMs);
}
bool CDeviceConnection::TagGetBlockStatusAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit,
                                             u8 startBlock, u8 blockCount, u16 timeoutMs) {
    // Exactly the same parameter list as TagLockBlocksAll; naming that builder here by mistake
    // would compile and lock blocks instead of reading their status.
    return RouteBoth(*this, &CRuvProtocol::TagGetBlockStatusAll, &CZelProtocol::TagGetBlockStatusAll, node,
                     afi, anticollisionMode, tagLimit, startBlock, blockCount, timeoutMs);
}
// withId picks the ID form (network 0x9E, direct 0x8E) over the data form (0x9D, 0x8D).
bool CDeviceConnection::MultitagContinuousReadData(u8 node, u8 afi, u8 anticollisionMode, u16 start,
                                                   u16 length, u8 delay, u8 withId, u8 extra) {
    // Unlike the other commands in this section it takes neither a tag limit nor a timeout. Start
    // and length are u16, so the range check that ContinuousRead makes on its u32 numbers is not
    // needed.
    return RouteBoth(*this, &CRuvProtocol::MultitagContinuousReadData,
                     &CZelProtocol::MultitagContinuousReadData, node, afi, anticollisionMode, start, length,
                     delay, withId, extra);
}
