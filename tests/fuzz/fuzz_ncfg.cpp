// Arbitrary bytes as a controller configuration file: the parser and its round trip through the
// writer, and whole loads into controllers whose commands are logged but not written. Besides the
// raw bytes, each input also describes an image whose well-formed file is loaded and then cut short,
// so that the load's full path runs even when random bytes seldom form a file.
#include "link/app_state.h"
#include "link/config_file.h"
#include "link/device.h"
#include "tests/support/recording_shell.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Reads the input front to back; past its end every byte is 0.
class InputBytes {
public:
    InputBytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    u8 Next() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    u16 Word() { return u16(Next() | Next() << 8); }
    CString Text(std::size_t length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i)
            text += char(Next());
        return CString(text);
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

NcfgImage ImageFrom(InputBytes& in) {
    NcfgImage image;
    image.m_strName = in.Text(in.Next());
    for (u8& byte : image.m_aConfig)
        byte = in.Next();
    for (NcfgMacro& macro : image.m_aMacro) {
        macro.m_strName = in.Text(in.Next() % 8);
        macro.m_body.resize(in.Next());
        for (u8& byte : macro.m_body)
            byte = in.Next();
    }
    for (TriggerRecord& t : image.m_aTrigger) {
        t.m_nCondition = in.Next() % 7;
        t.m_wInputMask = in.Word();
        t.m_wInputLevels = in.Word();
        t.m_nMode = in.Next();
        t.m_nAction = in.Next();
        t.m_wActionParam = in.Word();
        t.m_wOutputLevels = in.Word();
        t.m_wParam3 = in.Word();
        t.m_wParam4 = in.Word();
    }
    return image;
}

CDevice* NewDevice(u8 kind) {
    auto* device = new CDevice();
    device->SetKind(kind);
    device->m_connection.m_nTransport = 0;
    return device;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static RecordingShell* shell = new RecordingShell();
    static CAppState* state = new CAppState();
    // A controller behind a gateway and a direct one: macro names go to the controller or to the
    // settings.
    static CDevice* gateway = NewDevice(13);
    static CDevice* direct = NewDevice(2);
    SetAppState(state);
    shell->Clear();
    shell->rows.shrink_to_fit();
    shell->settings.clear();
    CNode& node = size && (data[0] & 0x80) ? direct->m_aNodes[1] : gateway->m_aNodes[3];
    g_pCurrentDevice = node.m_pDevice;
    g_pCurrentNode = &node;

    const std::vector<u8> file(data, data + size);
    NcfgImage image;
    CString error;
    if (ParseNcfg(file, image, error)) {
        // What the writer makes of a parsed image parses back to the same image.
        NcfgImage again;
        if (!ParseNcfg(SerialiseNcfg(image), again, error) || !(again == image)) std::abort();
    } else if (error.IsEmpty()) {
        std::abort();
    }
    node.ReadConfiguration(file, "fuzz.NCFG");

    // The image the input describes: its file loads whole; any shorter piece of it is refused.
    InputBytes in(data, size);
    std::vector<u8> wellFormed = SerialiseNcfg(ImageFrom(in));
    if (!node.ReadConfiguration(wellFormed, "image.NCFG")) std::abort();
    const std::size_t boxes = shell->messageBoxes.size();
    wellFormed.resize((std::size_t(in.Next()) << 8 | in.Next()) % wellFormed.size());
    if (node.ReadConfiguration(wellFormed, "cut.NCFG") || shell->messageBoxes.size() != boxes + 1)
        std::abort();
    return 0;
}
