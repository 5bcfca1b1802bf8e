#pragma once

// Diagnostic trace on standard error, written only while QUILLMARK_TRACE is set.
bool TraceEnabled();
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
