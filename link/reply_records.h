#pragma once

#include "link/node.h"
#include "link/packet.h"
#include "platform/cstring.h"
#include "platform/ctime.h"
#include "platform/types.h"

// What the reply handlers of both engines do alike to a node record and the shell: the tag-read
// and tag-write bookkeeping, the multi-tag list entries, the controller I/O and the error codes.
// The engines keep their own messages and log columns.

// Each plays only while sounds are on and shows only while the demo window is open.
void PlayTagReadSound();
void AppendToDemoWindow(const CString& text);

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

// The read or write result of the list entry the multi-tag page works on; null when the page's
// index names no entry of the list.
CString* ResultOfCurrentEntry(CNode& node, CString (&results)[kMultitagEntries]);

// The tag one inventory reply reports, appended as it came (duplicates too). Empty when stored
// whole; otherwise the Detail text of what went wrong: a full list stores nothing, an ID longer than
// an entry is cut to it.
CString AppendInventoryTag(CNode& node, const PacketData& id);
// The read result of an ID-and-data reply of all tags, filed under the entry holding its ID (a new
// entry when there is none). Empty when filed; the Detail text when the ID is new and the list full.
CString FileReadResultUnderId(CNode& node, const PacketData& data, u32 idLength, const CString& dataText);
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
