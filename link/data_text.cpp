#include "link/data_text.h"

#include "link/app_state.h"

CString FormatTagData(const PacketData& data, u32 first, u32 count) {
    CString text;
    bool hex = App().m_bHexDisplay == 1;
    for (u32 i = 0; i < count; ++i) {
        u8 byte = data[first + i];
        if (hex)
            text.AppendFormat("%02X ", byte);
        else if (byte)
            text += char(byte); // "%c" of a zero byte adds nothing
    }
    return text;
}

CString FormatCharacters(const PacketData& data) {
    CString text;
    for (u32 i = 0; i < data.Count(); ++i)
        if (data[i] != 0) text += char(data[i]);
    return text;
}

CString FormatHexId(const PacketData& data, u32 first, u32 count) {
    CString text;
    for (u32 i = 0; i < count; ++i)
        text.AppendFormat("%02X", data[first + i]);
    return text;
}

CString FormatRawBytes(const u8* bytes, u32 count) {
    CString text;
    for (u32 i = 0; i < count; ++i)
        text.AppendFormat("%02X ", bytes[i]);
    return text;
}
