// The controller configuration file (.NCFG): its checked parser and its writer, and the Save and
// Load commands of a node. A file is read and checked whole before the node changes or anything is
// sent; it is written to a temporary file that replaces the target only once complete.

#include "link/config_file.h"
#include "link/device.h"
#include "link/file_io.h"
#include "link/node.h"
#include "link/shell_services.h"

#include <algorithm>
#include <cstring>

namespace {

// Addresses from here on are gateways, hubs and loader-only nodes, which have no such file.
constexpr u8 kFirstNonControllerAddress = 17;

// Bytes of the configuration block that the file does not keep.
constexpr std::size_t kConfigAfiByte = 6;
// A save writes 0 at offsets 6 and 9, counted from 0, whatever the node holds there, so loading
// such a file decodes zeros for both.
constexpr std::size_t kConfigAcModeByte = 9;

// Pairs of description and pattern separated by bars and closed by two, the form MFC file dialogs
// use.
constexpr const char* kFileFilter = "Controller Configuration (*.NCFG)|*.NCFG||";
constexpr const char* kDefaultExtension = ".NCFG";
constexpr const char* kProposedFileName = "ControllerConfig";

// Bounded reading of an untrusted file image.
class FileCursor {
public:
    // Keeps a reference, not a copy: the vector must outlive the cursor and must not be resized
    // meanwhile, since the pointers from Take point into it.
    explicit FileCursor(const std::vector<u8>& file) : m_file(file) {}

    // m_pos moves only after a check against this value, so it never passes the size and the
    // unsigned subtraction cannot wrap.
    std::size_t Remaining() const { return m_file.size() - m_pos; }
    // On failure neither out nor the position changes, so a caller that ignores the result keeps
    // the value it initialised.
    bool Byte(u8& out) {
        if (Remaining() < 1) return false;
        out = m_file[m_pos++];
        return true;
    }
    // The next count bytes, or null when fewer remain.
    const u8* Take(std::size_t count) {
        // Comparing with what is left, instead of adding count to m_pos, leaves no sum that could
        // overflow.
        if (Remaining() < count) return nullptr;
        const u8* bytes = m_file.data() + m_pos;
        m_pos += count;
        return bytes;
    }

private:
    const std::vector<u8>& m_file;
    std::size_t m_pos = 0;
};

// The shift binds tighter than the OR: bytes 34 12 give 0x34 | 0x1200 = 0x1234. PacketData::Word
// reads the opposite order, so the two are not interchangeable.
u16 LittleEndianWord(const u8* bytes) {
    return u16(bytes[0] | bytes[1] << 8);
}

void PutLittleEndianWord(std::vector<u8>& out, u16 value) {
    out.push_back(u8(value));
    out.push_back(u8(value >> 8));
}

// The file's own trigger layout: byte 1 reserved, words low byte first.
TriggerRecord DecodeFileTrigger(const u8* bytes) {
    TriggerRecord trigger;
    trigger.m_nCondition = bytes[0];
    trigger.m_wInputMask = LittleEndianWord(bytes + 2);
    trigger.m_wInputLevels = LittleEndianWord(bytes + 4);
    trigger.m_nMode = bytes[6];
    trigger.m_nAction = bytes[7];
    trigger.m_wActionParam = LittleEndianWord(bytes + 8);
    trigger.m_wOutputLevels = LittleEndianWord(bytes + 10);
    trigger.m_wParam3 = LittleEndianWord(bytes + 12);
    trigger.m_wParam4 = LittleEndianWord(bytes + 14);
    return trigger;
}

// Writes 16 bytes at the offsets DecodeFileTrigger reads, so the two must change together. The
// reserved byte goes out as 0 because the record has no field for it; a different value in a
// loaded file is lost on the next save.
void EncodeFileTrigger(const TriggerRecord& trigger, std::vector<u8>& out) {
    out.push_back(trigger.m_nCondition);
    out.push_back(0);
    PutLittleEndianWord(out, trigger.m_wInputMask);
    PutLittleEndianWord(out, trigger.m_wInputLevels);
    out.push_back(trigger.m_nMode);
    out.push_back(trigger.m_nAction);
    PutLittleEndianWord(out, trigger.m_wActionParam);
    PutLittleEndianWord(out, trigger.m_wOutputLevels);
    PutLittleEndianWord(out, trigger.m_wParam3);
    PutLittleEndianWord(out, trigger.m_wParam4);
}

// Compares field by field, so padding inside the record cannot make equal triggers differ. A field
// added to the record has to be added here too.
bool SameTrigger(const TriggerRecord& a, const TriggerRecord& b) {
    return a.m_nCondition == b.m_nCondition && a.m_wInputMask == b.m_wInputMask &&
           a.m_wInputLevels == b.m_wInputLevels && a.m_nMode == b.m_nMode && a.m_nAction == b.m_nAction &&
           a.m_wActionParam == b.m_wActionParam && a.m_wOutputLevels == b.m_wOutputLevels &&
           a.m_wParam3 == b.m_wParam3 && a.m_wParam4 == b.m_wParam4;
}

// A length byte and at most 255 bytes of the text.
void PutShortText(std::vector<u8>& out, const CString& text) {
    // The cap keeps the length byte and the text in step: a text of 300 characters is stored as
    // 255 and its first 255 bytes. Uncapped, the byte would wrap to 44 and a reader would take the
    // other 256 bytes for the next section.
    const std::size_t length = std::min<std::size_t>(std::size_t(text.GetLength()), Ncfg::kMaxFieldLength);
    out.push_back(u8(length));
    out.insert(out.end(), text.str().begin(), text.str().begin() + std::ptrdiff_t(length));
}

// Consumes one byte. The error is a fragment without a capital or full stop, because
// ReadConfiguration puts it after "is not a controller configuration file:"; the other parser
// messages follow the same form.
bool ExpectMarker(FileCursor& cursor, u8 marker, const char* section, CString& error) {
    u8 byte = 0;
    if (!cursor.Byte(byte)) {
        error = FormatText("it ends before the marker 0x%02X after %s", marker, section);
        return false;
    }
    if (byte != marker) {
        error = FormatText("0x%02X stands where the marker 0x%02X after %s belongs", byte, marker, section);
        return false;
    }
    return true;
}

} // namespace

// Equality is by content as the file keeps it, which lets an image be compared with the one parsed
// back from its own serialised bytes.
bool operator==(const NcfgImage& a, const NcfgImage& b) {
    if (!(a.m_strName == b.m_strName) || a.m_aConfig != b.m_aConfig || a.m_aMacro != b.m_aMacro) return false;
    for (int i = 0; i < Ncfg::kTriggerCount; ++i)
        if (!SameTrigger(a.m_aTrigger[std::size_t(i)], b.m_aTrigger[std::size_t(i)])) return false;
    return true;
}

// Reads the sections in file order: format byte, name, configuration block, macros, triggers, with
// a marker after each of the last three. Everything goes into a local image that is moved out only
// at the end, so on failure the caller's image is untouched and error says where the file went
// wrong.
bool ParseNcfg(const std::vector<u8>& file, NcfgImage& image, CString& error) {
    if (file.empty()) {
        error = "the file is empty";
        return false;
    }
    // LoadConfigurationFile gives ReadWholeFile the same limit; the test here holds it for bytes
    // that come from any other caller.
    if (file.size() > Ncfg::kMaxFileSize) {
        error = FormatText("it is larger than %zu bytes", Ncfg::kMaxFileSize);
        return false;
    }
    FileCursor cursor(file);
    NcfgImage parsed;

    u8 format = 0;
    // The result needs no test: the file has at least one byte, as checked above.
    cursor.Byte(format);
    if (format != Ncfg::kFormat) {
        error = FormatText("its format byte is 0x%02X, not 0x%02X", format, Ncfg::kFormat);
        return false;
    }

    u8 nameLength = 0;
    const u8* name = nullptr;
    // The name is taken only after its length was read. A length of 0 still yields a non-null
    // pointer, since the file is not empty, so an unnamed controller is not mistaken for a
    // truncated file.
    if (!cursor.Byte(nameLength) || !(name = cursor.Take(nameLength))) {
        error = "it ends inside the controller name";
        return false;
    }
    // A stored length of 0 becomes the default name, the same replacement SerialiseNcfg makes for
    // an empty one.
    parsed.m_strName = nameLength ? CString(reinterpret_cast<const char*>(name), nameLength)
                                  : CString(Ncfg::kUnnamedController);

    // The block has a fixed size and no length byte. If the name length before it is wrong, the
    // block is read from the wrong place, and the marker check after it is what can show that.
    const u8* config = cursor.Take(kControllerConfigWireSize);
    if (!config) {
        error = "it ends inside the configuration block";
        return false;
    }
    std::memcpy(parsed.m_aConfig.data(), config, kControllerConfigWireSize);
    if (!ExpectMarker(cursor, Ncfg::kConfigEnd, "the configuration block", error)) return false;

    for (int i = 0; i < Ncfg::kMacroCount; ++i) {
        NcfgMacro& macro = parsed.m_aMacro[std::size_t(i)];
        u8 macroNameLength = 0;
        u8 bodyLength = 0;
        const u8* macroName = nullptr;
        const u8* body = nullptr;
        // A macro takes at least two bytes, its two lengths. For example 02 41 42 03 and three
        // body bytes make 7 bytes: the name "AB" and a body of 3. Each length is read before the
        // bytes it counts, and the chain stops at the first part that does not fit.
        if (!cursor.Byte(macroNameLength) || !(macroName = cursor.Take(macroNameLength)) ||
            !cursor.Byte(bodyLength) || !(body = cursor.Take(bodyLength))) {
            error = FormatText("it ends inside macro %d", i + 1);
            return false;
        }
        // An empty macro has no name (the writer stores it as 00 00): a name before an empty body
        // is dropped, so that what is loaded is what a save writes back.
        if (bodyLength) macro.m_strName = CString(reinterpret_cast<const char*>(macroName), macroNameLength);
        // The length byte bounds the body to 255 bytes, which lets ReadConfiguration store its
        // size in a u8.
        macro.m_body.assign(body, body + bodyLength);
    }
    if (!ExpectMarker(cursor, Ncfg::kMacrosEnd, "the macros", error)) return false;

    for (int i = 0; i < Ncfg::kTriggerCount; ++i) {
        const u8* record = cursor.Take(Ncfg::kTriggerRecordSize);
        if (!record) {
            error = FormatText("it ends inside trigger %d", i + 1);
            return false;
        }
        parsed.m_aTrigger[std::size_t(i)] = DecodeFileTrigger(record);
    }
    if (!ExpectMarker(cursor, Ncfg::kTriggersEnd, "the triggers", error)) return false;

    // Trailing bytes are refused, not ignored: the image has no place for them, so the next save
    // would drop them silently.
    if (cursor.Remaining()) {
        error = cursor.Remaining() == 1
                    ? FormatText("a byte follows its end marker 0x%02X", Ncfg::kTriggersEnd)
                    : FormatText("%zu bytes follow its end marker 0x%02X", cursor.Remaining(),
                                 Ncfg::kTriggersEnd);
        return false;
    }
    image = std::move(parsed);
    return true;
}

// The inverse of ParseNcfg: sections, markers and length bytes must stay in the same order in
// both. It cannot fail; fields that are too long are cut instead.
std::vector<u8> SerialiseNcfg(const NcfgImage& image) {
    std::vector<u8> out;
    out.push_back(Ncfg::kFormat);
    PutShortText(out, image.m_strName.IsEmpty() ? CString(Ncfg::kUnnamedController) : image.m_strName);
    out.insert(out.end(), image.m_aConfig.begin(), image.m_aConfig.end());
    out.push_back(Ncfg::kConfigEnd);
    for (const NcfgMacro& macro : image.m_aMacro) {
        // The body decides whether a macro exists. A name without a body is written as two zero
        // lengths, and the parser drops such a name as well.
        if (macro.m_body.empty()) {
            out.push_back(0);
            out.push_back(0);
            continue;
        }
        PutShortText(out, macro.m_strName);
        // Cut for the same reason as in PutShortText: the length byte must equal the number of
        // bytes that follow.
        const std::size_t length = std::min(macro.m_body.size(), Ncfg::kMaxFieldLength);
        out.push_back(u8(length));
        out.insert(out.end(), macro.m_body.begin(), macro.m_body.begin() + std::ptrdiff_t(length));
    }
    out.push_back(Ncfg::kMacrosEnd);
    for (const TriggerRecord& trigger : image.m_aTrigger)
        EncodeFileTrigger(trigger, out);
    out.push_back(Ncfg::kTriggersEnd);
    return out;
}

// Works from the node's record alone and sends nothing to the controller. Addresses 0 to 16 are
// accepted; from 17 on the user is asked to select a controller.
void CNode::SaveConfigurationFile() {
    if (m_nAddress >= kFirstNonControllerAddress) {
        Shell().MessageBox("Please select the controller whose configuration you wish to save.");
        return;
    }
    CString path = kProposedFileName; // the dialog's proposed name; it returns the chosen path
    // Cancelling the dialog ends the command without a message.
    if (!Shell().GetSaveFileName(kFileFilter, kDefaultExtension, path)) return;

    std::vector<u8> file;
    // Its only exit returns true, so the result is not tested; what can fail is writing the file
    // below.
    WriteConfiguration(file);
    CString error;
    if (!WriteFileReplacing(path, file, error)) {
        Shell().MessageBox(FormatText("Unable to save the controller configuration to %s: %s",
                                      path.GetString(), error.GetString()));
        return;
    }
    // Reported only now that the file is complete on disk.
    Shell().AddMiscInfo(m_nAddress, "# Controller Configuration Saved");
    Shell().MessageBox("The controller configuration has been saved.");
}

// Gathers the record into an image and serialises it into file, replacing what file held. It
// touches no disk, so its progress lines in the log say nothing yet about success.
bool CNode::WriteConfiguration(std::vector<u8>& file) {
    NcfgImage image;

    Shell().AddMiscInfo(m_nAddress, "# Saving Controller Name");
    // The default name goes into the node as well as the image, so the record matches the file
    // just saved.
    if (m_strName.IsEmpty()) m_strName = Ncfg::kUnnamedController;
    image.m_strName = m_strName;

    Shell().AddMiscInfo(m_nAddress, "# Saving Configuration Options");
    EncodeControllerConfig(m_config, m_nSpecialSw, image.m_aConfig.data());
    // Must come after the encoding, which fills the whole block.
    image.m_aConfig[kConfigAfiByte] = 0;
    image.m_aConfig[kConfigAcModeByte] = 0;

    Shell().AddMiscInfo(m_nAddress, "# Saving Macros");
    // The node counts its slots from 1 and the image from 0: slot 1 goes to m_aMacro[0].
    for (int i = 1; i <= kMacroSlots; ++i) {
        NcfgMacro& macro = image.m_aMacro[std::size_t(i - 1)];
        const u8 length = m_aMacroLength[i];
        // The image entry stays empty, name included, even if the node still holds a name for the
        // slot.
        if (length == 0) continue;
        macro.m_strName = m_aMacroName[i];
        macro.m_body.assign(m_aMacroBody[i], m_aMacroBody[i] + length);
    }

    Shell().AddMiscInfo(m_nAddress, "# Saving Triggers");
    for (int i = 1; i <= kTriggerSlots; ++i)
        image.m_aTrigger[std::size_t(i - 1)] = m_aTrigger[i];

    file = SerialiseNcfg(image);
    return true;
}

// Only chooses and reads the file; checking and applying it is left to ReadConfiguration, which
// also tells the user about a bad format, so its result is not used here.
void CNode::LoadConfigurationFile() {
    if (m_nAddress >= kFirstNonControllerAddress) {
        Shell().MessageBox("Please select the controller whose configuration you wish to load.");
        return;
    }
    CString path;
    if (!Shell().GetOpenFileName(kFileFilter, kDefaultExtension, path)) return;

    std::vector<u8> file;
    CString error;
    if (!ReadWholeFile(path, Ncfg::kMaxFileSize, file, error)) {
        Shell().MessageBox(FormatText("Unable to open %s: %s", path.GetString(), error.GetString()));
        return;
    }
    ReadConfiguration(file, path);
}

// Applies a file in a fixed order: parse, name, configuration block into the record, macros,
// triggers, and last the configuration command. False means that nothing was changed or sent. True
// means that the file was accepted and its settings were handed to the connection; no reply is
// examined here.
bool CNode::ReadConfiguration(const std::vector<u8>& file, const CString& path) {
    // A record outside a device slot has no connection to send through.
    if (!m_pDevice) return false;
    NcfgImage image;
    CString error;
    // Has to precede every change below, since there is no way back once the macros are deleted.
    if (!ParseNcfg(file, image, error)) {
        Shell().MessageBox(
            FormatText("Invalid configuration file format\n\n%s is not a controller configuration "
                       "file: %s.",
                       path.GetString(), error.GetString()));
        return false;
    }

    CDeviceConnection& connection = m_pDevice->m_connection;
    const u8 address = m_nAddress;
    const bool behindGateway = m_nLink == LINK_SUBNET;
    // The network dispatcher closes the window when the replies come.
    if (behindGateway && !connection.m_bOffline)
        Shell().OpenPleaseWait("Loading Controller Configuration... Please Wait...");

    // A direct controller has no Set Controller Name: the connection sends nothing.
    m_strName = image.m_strName;
    connection.SetControllerName(address, m_strName);

    // The block as the network configuration parser stores it (the version text from the file's
    // bytes), but the controller keeps its own type and software version.
    const u8 heldType = m_config.m_nControllerType;
    // Copied out before the decoding below overwrites them, and put back after it.
    u8 heldVersion[4];
    std::memcpy(heldVersion, m_config.m_aVersion, sizeof heldVersion);
    DecodeControllerConfig(PacketData(image.m_aConfig.data(), kControllerConfigWireSize), 0, m_config,
                           m_nSpecialSw);
    // Runs before the held version is restored, so the text shows the file's version while the
    // block ends up with the controller's own.
    m_strSoftwareVersion = FormatSoftwareVersion(m_config);
    m_strInterfaceName = GetHostInterfaceName(m_config.m_nInterface);
    // Restored before SetControllerConfiguration, which sends the type and the four version bytes
    // from this block.
    m_config.m_nControllerType = heldType;
    std::memcpy(m_config.m_aVersion, heldVersion, sizeof heldVersion);

    // Needed because empty macros are not sent: without it a slot that is empty in the file would
    // keep its old macro in the controller.
    connection.DeleteAllMacros(address);
    for (u8 i = 1; i <= kMacroSlots; ++i) {
        m_aMacroName[i].Empty();
        m_aMacroLength[i] = 0;
        // For a slot that stays empty this is the only update of its size text, as the second loop
        // skips such slots before reaching its own.
        UpdateMacroSizeText(i);
    }
    for (u8 i = 1; i <= kMacroSlots; ++i) {
        const NcfgMacro& macro = image.m_aMacro[std::size_t(i - 1)];
        m_aMacroName[i] = macro.m_strName;
        m_aMacroLength[i] = u8(macro.m_body.size());
        // Zeroes the old body first, so a shorter macro leaves no tail of the longer one it
        // replaces.
        std::memset(m_aMacroBody[i], 0, kMacroBodySize);
        std::copy(macro.m_body.begin(), macro.m_body.end(), m_aMacroBody[i]);
        // The slot was already emptied by DeleteAllMacros, so neither a macro nor a name is sent.
        if (m_aMacroLength[i] == 0) continue;
        connection.SetMacro(address, i, m_aMacroLength[i], m_aMacroBody[i]);
        // A direct controller keeps no macro names: they live in the settings.
        if (!behindGateway)
            SaveMacroName(i, m_aMacroName[i]);
        else
            connection.SetMacroName(address, i, m_aMacroName[i]);
        UpdateMacroSizeText(i);
    }

    // Plays the part DeleteAllMacros has for macros: the loop below sends only triggers with a
    // condition, and the others must end up disabled.
    connection.DisableAllTriggers(address);
    for (u8 i = 1; i <= kTriggerSlots; ++i) {
        m_aTrigger[i] = TriggerRecord{};
        m_aTriggerText[i] = GetTriggerText(i);
    }
    for (u8 i = 1; i <= kTriggerSlots; ++i) {
        m_aTrigger[i] = image.m_aTrigger[std::size_t(i - 1)];
        const TriggerRecord record = m_aTrigger[i];
        // Condition 0 means nothing to send, yet the record keeps the trigger's other fields from
        // the file, so a later save writes them back.
        if (record.m_nCondition != 0) connection.SetTrigger(address, i, record);
        m_aTriggerText[i] = GetTriggerText(i);
    }

    m_nStatus = NODE_INACTIVE;
    const ControllerConfigBlock& c = m_config;
    // Goes to the address held at the start, as did the commands before it, while the block
    // carries a node address of its own as one of the settings. The protocol and the special
    // switch are reduced to their low bytes.
    connection.SetControllerConfiguration(
        address, c.m_dwCrStart, c.m_dwCrLength, c.m_nCrDelay, c.m_nNodeAddress, c.m_nAfi, u8(c.m_dwProtocol),
        c.m_nTagType, c.m_nAcMode, c.m_nInterface, c.m_nOptions1, u8(m_nSpecialSw), c.m_nOptions2,
        c.m_nControllerType, c.m_aVersion[0], c.m_aVersion[1], c.m_aVersion[2], c.m_aVersion[3]);
    // Comes last so that the pages are redrawn from the finished record.
    Shell().RefreshPages(this);
    Shell().AddMiscInfo(address, "# Controller Configuration loaded");
    return true;
}
