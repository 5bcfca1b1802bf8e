#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <algorithm>
#include <iterator>

// The lookups both engines make in their name tables.
struct ErrorName {
    u8 code;
    const char* name;
};

// The entry of a table whose entries carry an `opcode`, or null.
template <typename Entry, std::size_t N> const Entry* FindByOpcode(const Entry (&table)[N], u8 opcode) {
    auto entry = std::find_if(std::begin(table), std::end(table),
                              [opcode](const Entry& e) { return e.opcode == opcode; });
    return entry == std::end(table) ? nullptr : entry;
}

// The name of an error code; "Error Code %02X" and false for a code without one.
template <std::size_t N> bool LookupErrorName(const ErrorName (&table)[N], u8 code, CString& name) {
    auto entry = std::find_if(std::begin(table), std::end(table),
                              [code](const ErrorName& e) { return e.code == code; });
    if (entry == std::end(table)) {
        name.Format("Error Code %02X", code);
        return false;
    }
    name = entry->name;
    return true;
}

// A command's wording: the UHF one while the node the pages show is a UHF reader.
const char* CommandWording(const char* name, const char* uhfName);
