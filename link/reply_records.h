#pragma once

#include "link/node.h"
#include "link/packet.h"
#include "platform/cstring.h"
#include "platform/ctime.h"
#include "platform/types.h"

// What the reply handlers of both engines do alike to a node record and the shell: the tag-read
// and tag-write bookkeeping, the multi-tag list entries, the controller I/O and the error codes.
// The engines keep their own messages and log columns.

// Data bytes read from a tag: rendered by the display mode, played, shown in the demo window and
// made the node's last read. Returns the tag data text. The read is not counted here.
CString RecordTagDataRead(CNode& node, const PacketData& data, const CTime& time);
// A tag found by its ID (the text of the ID): shown, made the last read, counted and played.
void RecordTagIdRead(CNode& node, const CString& tagData, const CTime& time);
// A text that stands for the last read of the node; the demo window shows it too.
void NoteLastRead(CNode& node, const CString& tagData, const CTime& time);
// A write, fill, lock, AFI or EAS change: the page's pending text becomes the write result of the
// list entry it works on; one write counted and played.
void RecordTagWrite(CNode& node, const CTime& time);

// The Detail text of a tag reply too short to hold its ID.
CString ShortTagIdText(bool withData, u32 count, u32 idLength);

// The Set Controller Outputs acknowledgement's message. The UHF-power flag is one for the whole
// application: the acknowledgement after a power command names it, and every one clears it.
CString OutputsAcknowledgement(const CString& commandName);

// Error replies: the flags that end the waits, the count and the time of the last error.
void NoteErrorReply(CNode& node, const CTime& time);
// The message of an error code. Tag failures (4 to 8) play the read/write error sound; 7 and 8
// ("Tag Not Found") also end the multi-tag pages' loops. The lookup is the engine's name table.
using ErrorNameLookup = bool (*)(u8 code, CString& name);
CString ErrorCodeMessage(CNode& node, u8 code, ErrorNameLookup lookup);
